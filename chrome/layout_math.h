// Relayout of the main window's size-dependent controls, as plain arithmetic over their
// geometries so that it can be checked without a window.
#pragma once

#include <array>
#include <cstdint>

#include "platform/twips.h"

namespace lumetra::chrome {

using platform::TwipRect;

// The controls that LayoutWindow moves or stretches. FmeTab[i - 1] holds panel FmeTab(i).
struct LayoutGeometry {
    TwipRect ImgBG0;
    TwipRect picClose;
    TwipRect picMax;
    TwipRect picMin;
    TwipRect lblTitle1;
    TwipRect ImgBG2;
    TwipRect ImgResize;
    TwipRect FmeMain;
    TwipRect ImgBG1;
    TwipRect lblProg;
    TwipRect lblPercent;
    TwipRect ImgProgress;
    TwipRect ImgSep;
    std::array<TwipRect, 4> FmeTab;
    TwipRect lvKW;
    TwipRect txtLog;
    TwipRect cmdClear;
    TwipRect lblAbt;
};

// The window's design size, which is also its smallest size.
inline constexpr std::int32_t kMinWindowWidth = 9210;
inline constexpr std::int32_t kMinWindowHeight = 6915;

struct WindowSize {
    std::int32_t width = 0;
    std::int32_t height = 0;
};

// The design geometry of the controls above, as the window is composed.
LayoutGeometry DesignLayoutGeometry();

// Raises a requested window size to the minimum; no maximum applies.
WindowSize ClampToMinimumSize(std::int32_t width, std::int32_t height);

// Moves and stretches the controls for a window of W x H twips (the size read back from the
// window after it was sized). Rows run in a fixed order and each one reads what the earlier
// ones set, e.g. picMax is placed from picClose's new left edge.
void LayoutControls(LayoutGeometry& g, float W, float H);

}  // namespace lumetra::chrome
