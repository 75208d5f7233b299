/*
 * Computes the layout requests for a grip drag and for maximizing. ResizeTick takes the reference
 * on the first tick and measures later ticks against it, until ResizeMouseUp clears the flag.
 */
#include "chrome/resize_drag.h"

#include "core/rounding.h"

namespace lumetra::chrome {

std::int32_t RoundToInt32(double value) {
    return core::ToWholeClamped<std::int32_t>(value);
}

bool ResizeMouseDown(int button) {
    return button == 1;
}

bool ResizeMouseUp(ResizeReference& state, int button) {
    if (button != 1) {
        return false;
    }
    state.ResizeActive = false;
    return true;
}

LayoutRequest ResizeTick(ResizeReference& state, CursorPos cursor, const WindowFrame& window,
                         double twipsPerPixelX, double twipsPerPixelY) {
    // The first tick finds no travel and so asks for the window's present size.
    if (!state.ResizeActive) {
        state.ResizeActive = true;
        state.ResizeStartCursor = cursor;
        state.ResizeStartWidth = RoundToInt32(window.Width);
        state.ResizeStartHeight = RoundToInt32(window.Height);
    }
    // Travel in 64 bits and products in double: exact for any screen coordinates.
    const auto travelX = static_cast<std::int64_t>(cursor.x) - state.ResizeStartCursor.x;
    const auto travelY = static_cast<std::int64_t>(cursor.y) - state.ResizeStartCursor.y;
    // Rounded before it is added: 10 pixels at 15 twips each widen a 9000 start to 9150.
    const double dx = RoundToInt32(static_cast<double>(travelX) * twipsPerPixelX);
    const double dy = RoundToInt32(static_cast<double>(travelY) * twipsPerPixelY);
    // The sums are doubles, so an oversized result is clamped instead of overflowing. The minimum
    // size is not applied here.
    return {RoundToInt32(window.Left), RoundToInt32(window.Top),
            RoundToInt32(state.ResizeStartWidth + dx), RoundToInt32(state.ResizeStartHeight + dy)};
}

LayoutRequest MaximizeRequest(double screenWidthTwips, double screenHeightTwips) {
    return {0, 0, RoundToInt32(screenWidthTwips), RoundToInt32(screenHeightTwips)};
}

}  // namespace lumetra::chrome
