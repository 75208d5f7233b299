#include "chrome/resize_drag.h"

#include <cmath>
#include <limits>

namespace lumetra::chrome {

std::int32_t RoundToInt32(double value) {
    if (std::isnan(value)) {
        return 0;
    }
    // nearbyint rounds halves to even in the default rounding mode.
    const double r = std::nearbyint(value);
    constexpr double lo = std::numeric_limits<std::int32_t>::min();
    constexpr double hi = std::numeric_limits<std::int32_t>::max();
    if (r <= lo) {
        return std::numeric_limits<std::int32_t>::min();
    }
    if (r >= hi) {
        return std::numeric_limits<std::int32_t>::max();
    }
    return static_cast<std::int32_t>(r);
}

void ResizeDrag::MouseDown(int button) {
    if (button == 1) {
        timerEnabled_ = true;
    }
}

void ResizeDrag::MouseUp(int button) {
    if (button == 1) {
        ResizeActive = false;
        timerEnabled_ = false;
    }
}

std::optional<LayoutRequest> ResizeDrag::Tick(CursorPos cursor, const WindowFrame& window,
                                              float twipsPerPixelX, float twipsPerPixelY) {
    if (!timerEnabled_) {
        return std::nullopt;
    }
    if (!ResizeActive) {
        ResizeActive = true;
        ResizeStartCursor = cursor;
        ResizeStartWidth = RoundToInt32(window.Width);
        ResizeStartHeight = RoundToInt32(window.Height);
    }
    // Differences in 64 bits and products in double: exact for any screen coordinates.
    const auto travelX = static_cast<std::int64_t>(cursor.x) - ResizeStartCursor.x;
    const auto travelY = static_cast<std::int64_t>(cursor.y) - ResizeStartCursor.y;
    const double dx = RoundToInt32(static_cast<double>(travelX) * twipsPerPixelX);
    const double dy = RoundToInt32(static_cast<double>(travelY) * twipsPerPixelY);
    return LayoutRequest{RoundToInt32(window.Left), RoundToInt32(window.Top),
                         RoundToInt32(ResizeStartWidth + dx), RoundToInt32(ResizeStartHeight + dy)};
}

LayoutRequest MaximizeRequest(double screenWidthTwips, double screenHeightTwips) {
    return {0, 0, RoundToInt32(screenWidthTwips), RoundToInt32(screenHeightTwips)};
}

}  // namespace lumetra::chrome
