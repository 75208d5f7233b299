// Resizing with the grip, maximizing and the relayout of the window.
#include "window/frmMain.h"

namespace lumetra {

void frmMain::ImgResize_MouseDown(int, int, float, float) {}
void frmMain::ImgResize_MouseUp(int, int, float, float) {}
void frmMain::tmrResize_Timer() {}
void frmMain::LayoutWindow(std::int32_t, std::int32_t, std::int32_t, std::int32_t) {}

}  // namespace lumetra
