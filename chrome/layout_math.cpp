/*
 * Raises requested sizes to the minimum and recomputes the control rectangles in place for a new
 * window size. Sizes flow from the window to FmeMain, from there to the tabs, and from the tabs to
 * the controls inside them, so the order of the assignments matters. Fields that are not assigned,
 * such as FmeMain.Top, are inputs and keep their values.
 */
#include "chrome/layout_math.h"

namespace lumetra::chrome {

WindowSize ClampToMinimumSize(std::int32_t width, std::int32_t height) {
    return {width < kMinWindowWidth ? kMinWindowWidth : width,
            height < kMinWindowHeight ? kMinWindowHeight : height};
}

void LayoutControls(LayoutGeometry& g, float W, float H) {
    // Window-relative controls: anchored to the right and bottom edges, backgrounds stretch.
    g.ImgBG0.Width = W;
    // With W = 10000 and buttons 300 wide, picClose lands at 9625, picMax at 9280 and picMin at
    // 8935.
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
    // FmeMain's height plus top is H - 1380, so this edge is always H - 2235.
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
    // The log's bottom is the panel height less 600, which puts the button at the panel height
    // less 495.
    g.cmdClear.Top = g.txtLog.Top + g.txtLog.Height + 105;
    g.lblAbt.Width = about.Width - g.lblAbt.Left - 180;
    g.lblAbt.Height = about.Height - g.lblAbt.Top - 240;
}

}  // namespace lumetra::chrome
