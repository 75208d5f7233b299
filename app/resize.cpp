// Resizing with the grip and the relayout of the window.
#include "app/frmMain.h"
#include "chrome/layout_math.h"
#include "chrome/resize_drag.h"
#include "platform/pointer_state.h"
#include "platform/system.h"

#include <vector>

namespace lumetra {

namespace {

using chrome::LayoutGeometry;
using chrome::TwipRect;

// Which control each field of the layout stands for.
struct LayoutControl {
    TwipRect LayoutGeometry::*field;
    platform::Control* control;
};

std::vector<LayoutControl> SizeDependentControls(const frmMain& w) {
    return {
        {&LayoutGeometry::ImgBG0, w.ImgBG(0)},       {&LayoutGeometry::picClose, w.picClose},
        {&LayoutGeometry::picMax, w.picMax},         {&LayoutGeometry::picMin, w.picMin},
        {&LayoutGeometry::lblTitle1, w.lblTitle(1)}, {&LayoutGeometry::ImgBG2, w.ImgBG(2)},
        {&LayoutGeometry::ImgResize, w.ImgResize},   {&LayoutGeometry::FmeMain, w.FmeMain},
        {&LayoutGeometry::ImgBG1, w.ImgBG(1)},       {&LayoutGeometry::lblProg, w.lblProg},
        {&LayoutGeometry::lblPercent, w.lblPercent}, {&LayoutGeometry::ImgProgress, w.ImgProgress},
        {&LayoutGeometry::ImgSep, w.ImgSep},         {&LayoutGeometry::lvKW, w.lvKW},
        {&LayoutGeometry::txtLog, w.txtLog},         {&LayoutGeometry::cmdClear, w.cmdClear},
        {&LayoutGeometry::lblAbt, w.lblAbt}};
}

chrome::ResizeReference ReferenceOf(const frmMain& w) {
    return {w.ResizeActive,
            {w.ResizeStartCursor.x(), w.ResizeStartCursor.y()},
            w.ResizeStartWidth,
            w.ResizeStartHeight};
}

void Store(frmMain& w, const chrome::ResizeReference& r) {
    w.ResizeActive = r.ResizeActive;
    w.ResizeStartCursor = QPoint(r.ResizeStartCursor.x, r.ResizeStartCursor.y);
    w.ResizeStartWidth = r.ResizeStartWidth;
    w.ResizeStartHeight = r.ResizeStartHeight;
}

}  // namespace

void frmMain::ImgResize_MouseDown(int Button, int, float, float) {
    if (chrome::ResizeMouseDown(Button)) {
        tmrResize->SetEnabled(true);
    }
}

void frmMain::ImgResize_MouseUp(int Button, int, float, float) {
    chrome::ResizeReference state = ReferenceOf(*this);
    if (chrome::ResizeMouseUp(state, Button)) {
        Store(*this, state);
        tmrResize->SetEnabled(false);
    }
}

void frmMain::tmrResize_Timer() {
    // A release that never reached the grip (a message box opened meanwhile, say) would leave
    // the window following the pointer with no button held: end the drag as the release would.
    if (!platform::LeftButtonHeld()) {
        ImgResize_MouseUp(1, 0, 0, 0);
        return;
    }
    chrome::ResizeReference state = ReferenceOf(*this);
    const QPoint cursor = platform::CursorPosition();
    const platform::ScreenMetrics screen = platform::Screen();
    const chrome::LayoutRequest r =
        chrome::ResizeTick(state, {cursor.x(), cursor.y()}, {Left(), Top(), Width(), Height()},
                           screen.twipsPerPixelX, screen.twipsPerPixelY);
    Store(*this, state);
    LayoutWindow(r.left, r.top, r.width, r.height);
}

void frmMain::LayoutWindow(std::int32_t left, std::int32_t top, std::int32_t width,
                           std::int32_t height) {
    const chrome::WindowSize size = chrome::ClampToMinimumSize(width, height);
    Move(static_cast<float>(left), static_cast<float>(top), static_cast<float>(size.width),
         static_cast<float>(size.height));

    // The controls' values read back exactly as written, so laying out a copy and writing it
    // back is the same as running the rows on the controls themselves.
    const std::vector<LayoutControl> controls = SizeDependentControls(*this);
    LayoutGeometry g;
    for (const LayoutControl& c : controls) {
        g.*c.field = c.control->Rect();
    }
    for (int i = 1; i <= 4; ++i) {
        g.FmeTab[static_cast<size_t>(i - 1)] = FmeTab(i)->Rect();
    }
    chrome::LayoutControls(g, Width(), Height());
    for (const LayoutControl& c : controls) {
        const TwipRect& r = g.*c.field;
        c.control->Move(r.Left, r.Top, r.Width, r.Height);
    }
    for (int i = 1; i <= 4; ++i) {
        const TwipRect& r = g.FmeTab[static_cast<size_t>(i - 1)];
        FmeTab(i)->Move(r.Left, r.Top, r.Width, r.Height);
    }

    ApplyRoundedRegion();
}

}  // namespace lumetra
