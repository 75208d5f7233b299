/*
 * Gives the drag entry point and two mouse-move handlers empty bodies, so calling them changes
 * nothing.
 */
#include "chrome/modMain.h"

#include <QWidget>

#include "window/frmMain.h"

namespace lumetra {

namespace modMain {

void DragWindow(QWidget*) {}

}  // namespace modMain

void frmMain::lblTitle_MouseMove(std::int16_t, int, int, float, float) {}
void frmMain::ImgBG_MouseMove(std::int16_t, int, int, float, float) {}

}  // namespace lumetra
