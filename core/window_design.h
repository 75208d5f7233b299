// The main window's design geometry, in twips: its design size (also its smallest size) and
// the design rectangles of the 21 controls that the layout moves or stretches. The window is
// composed from these, the layout starts from them and the run's progress bar is as wide as
// the design's bar at the most.
#pragma once

#include "core/twips.h"

#include <array>
#include <cstdint>

namespace lumetra::core {

inline constexpr std::int32_t kDesignWidth = 9210;
inline constexpr std::int32_t kDesignHeight = 6915;

// The controls that the layout moves or stretches. FmeTab[i - 1] holds panel FmeTab(i).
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

// Their design rectangles, as the window is composed.
constexpr LayoutGeometry DesignLayoutGeometry() {
    LayoutGeometry g;
    g.ImgBG0 = {0, 0, 9255, 2235};
    g.picClose = {8820, 0, 315, 315};
    g.picMax = {8460, 0, 315, 315};
    g.picMin = {8100, 0, 315, 315};
    g.lblTitle1 = {6120, 660, 3015, 195};
    g.ImgBG2 = {4440, 900, 4815, 15};
    g.ImgResize = {8940, 6660, 270, 225};
    g.FmeMain = {0, 1260, 9195, 4275};
    g.ImgBG1 = {0, 4680, 9255, 2235};
    g.lblProg = {60, 6600, 4695, 255};
    g.lblPercent = {2040, 6600, 1395, 255};
    g.ImgProgress = {900, 6600, 3855, 255};
    g.ImgSep = {1980, 660, 30, 3495};
    g.FmeTab = {TwipRect{2100, 540, 6975, 3615}, TwipRect{2100, 660, 6975, 3495},
                TwipRect{2100, 660, 6975, 3495}, TwipRect{2100, 660, 6975, 3495}};
    g.lvKW = {240, 2010, 6495, 1455};
    g.txtLog = {420, 1020, 6195, 1875};
    g.cmdClear = {5460, 3000, 1155, 375};
    g.lblAbt = {240, 1440, 6555, 1815};
    return g;
}

// The progress bar's full width: the design width of ImgProgress.
inline constexpr float kProgressTrackTwips = DesignLayoutGeometry().ImgProgress.Width;

}  // namespace lumetra::core
