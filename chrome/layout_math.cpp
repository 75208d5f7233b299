#include "chrome/layout_math.h"

namespace lumetra::chrome {

LayoutGeometry DesignLayoutGeometry() {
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

WindowSize ClampToMinimumSize(std::int32_t width, std::int32_t height) {
    return {width < kMinWindowWidth ? kMinWindowWidth : width,
            height < kMinWindowHeight ? kMinWindowHeight : height};
}

void LayoutControls(LayoutGeometry& g, float W, float H) {
    // Window-relative controls: anchored to the right and bottom edges, backgrounds stretch.
    g.ImgBG0.Width = W;
    g.picClose.Left = W - g.picClose.Width - 75;
    g.picMax.Left = g.picClose.Left - g.picMax.Width - 45;
    g.picMin.Left = g.picMax.Left - g.picMin.Width - 45;
    g.lblTitle1.Left = W - g.lblTitle1.Width - 75;
    g.ImgBG2.Left = W - g.ImgBG2.Width;
    g.ImgResize.Left = W - g.ImgResize.Width;
    g.ImgResize.Top = H - g.ImgResize.Height;
    g.FmeMain.Left = 0;
    g.FmeMain.Width = W - 15;
    g.FmeMain.Height = H - g.FmeMain.Top - 1380;
    g.ImgBG1.Top = g.FmeMain.Height + g.FmeMain.Top - 855;
    g.ImgBG1.Width = W;
    g.lblProg.Top = H - g.lblProg.Height - 60;
    g.lblPercent.Top = H - g.lblPercent.Height - 60;
    g.ImgProgress.Top = H - g.ImgProgress.Height - 60;

    // Inside FmeMain.
    g.ImgSep.Height = g.FmeMain.Height - g.ImgSep.Top - 120;
    for (TwipRect& tab : g.FmeTab) {
        tab.Width = g.FmeMain.Width - tab.Left - 120;
        tab.Height = g.FmeMain.Height - tab.Top - 120;
    }

    // Inside the panels, from their new sizes.
    const TwipRect& ranking = g.FmeTab[0];
    const TwipRect& statusLog = g.FmeTab[2];
    const TwipRect& about = g.FmeTab[3];
    g.lvKW.Width = ranking.Width - g.lvKW.Left - 240;
    g.lvKW.Height = ranking.Height - g.lvKW.Top - 120;
    g.txtLog.Width = statusLog.Width - g.txtLog.Left - 360;
    g.txtLog.Height = statusLog.Height - g.txtLog.Top - 600;
    g.cmdClear.Left = statusLog.Width - g.cmdClear.Width - 360;
    g.cmdClear.Top = g.txtLog.Top + g.txtLog.Height + 105;
    g.lblAbt.Width = about.Width - g.lblAbt.Left - 180;
    g.lblAbt.Height = about.Height - g.lblAbt.Top - 240;
}

}  // namespace lumetra::chrome
