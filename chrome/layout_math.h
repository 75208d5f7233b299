// Relayout of the main window's size-dependent controls, as plain arithmetic over their
// geometries so that it can be checked without a window.
#pragma once

#include <array>
#include <cstdint>

#include "core/window_design.h"

namespace lumetra::chrome {

using core::DesignLayoutGeometry;
using core::LayoutGeometry;
using core::TwipRect;

// The window's design size is also its smallest size.
inline constexpr std::int32_t kMinWindowWidth = core::kDesignWidth;
inline constexpr std::int32_t kMinWindowHeight = core::kDesignHeight;

struct WindowSize {
    std::int32_t width = 0;
    std::int32_t height = 0;
};

// Raises a requested window size to the minimum; no maximum applies.
WindowSize ClampToMinimumSize(std::int32_t width, std::int32_t height);

// Moves and stretches the controls for a window of W x H twips (the size read back from the
// window after it was sized). Rows run in a fixed order and each one reads what the earlier
// ones set, e.g. picMax is placed from picClose's new left edge.
void LayoutControls(LayoutGeometry& g, float W, float H);

}  // namespace lumetra::chrome
