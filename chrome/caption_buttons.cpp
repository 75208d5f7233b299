// The caption buttons: close, minimize and maximize.
#include "window/frmMain.h"

namespace lumetra {

void frmMain::picClose_MouseMove(int, int, float, float) {}
void frmMain::picClose_MouseDown(int, int, float, float) {}
void frmMain::picClose_MouseUp(int, int, float, float) {}
// Sends a close event first, so a handler that ignores the event keeps the window open.
void frmMain::picClose_Click() {
    close();
}
void frmMain::picMin_MouseMove(int, int, float, float) {}
void frmMain::picMin_MouseDown(int, int, float, float) {}
void frmMain::picMin_MouseUp(int, int, float, float) {}
// A minimized Qt window still counts as visible: isVisible() stays true, and isMinimized() is what
// tells the two states apart.
void frmMain::picMin_Click() {
    showMinimized();
}
void frmMain::picMax_MouseMove(int, int, float, float) {}
void frmMain::picMax_MouseDown(int, int, float, float) {}
void frmMain::picMax_MouseUp(int, int, float, float) {}
void frmMain::picMax_Click() {}
void frmMain::hkpicClose_WindowMessage(qint32, qint32, qint32, qint32) {}
void frmMain::hkpicMin_WindowMessage(qint32, qint32, qint32, qint32) {}
void frmMain::hkPicMax_WindowMessage(qint32, qint32, qint32, qint32) {}

}  // namespace lumetra
