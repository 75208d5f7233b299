// The caption buttons: close, minimize and maximize. All three share one logic and differ in
// their images, hook, flag and action.
#include "app/frmMain.h"
#include "chrome/caption_button_logic.h"
#include "chrome/resize_drag.h"
#include "platform/message_hook.h"
#include "platform/system.h"

namespace lumetra {

using chrome::CaptionButton;
using chrome::CaptionImagesOf;
using chrome::CaptionStep;

namespace {

// Carries out what the chrome logic decided for one mouse event. The handlers below differ only in
// the button, hover flag and image set they pass, so a change here affects all three buttons.
void Show(const frmMain& window, platform::PictureBox* button, const CaptionStep& step) {
    // Image numbers start at 1, which leaves 0 free to mean that the picture stays as it is.
    if (step.image != 0) {
        button->SetPicture(window.ImgLst.Image(step.image));
    }
    if (step.requestLeave) {
        // Uses the button's own native handle, the same one Form_Load attaches the button's
        // message hook to.
        platform::TrackMouseLeave(platform::WindowHandle(button));
    }
}

}  // namespace

void frmMain::picClose_MouseMove(int, int, float, float) {
    Show(*this, picClose,
         chrome::CaptionMouseMove(blnHoverClose, CaptionImagesOf(CaptionButton::Close)));
}
void frmMain::picClose_MouseDown(int, int, float, float) {
    // Press and release choose their image without the hover flag; only moves and hook messages
    // pass it on.
    Show(*this, picClose, chrome::CaptionMouseDown(CaptionImagesOf(CaptionButton::Close)));
}
void frmMain::picClose_MouseUp(int, int, float, float) {
    Show(*this, picClose, chrome::CaptionMouseUp(CaptionImagesOf(CaptionButton::Close)));
}
void frmMain::hkpicClose_WindowMessage(qint32, qint32 uMsg, qint32, qint32) {
    // Of the four message values only uMsg affects the outcome. Form_Load connects this handler
    // after the hook has been attached.
    Show(*this, picClose,
         chrome::CaptionWindowMessage(blnHoverClose, uMsg, CaptionImagesOf(CaptionButton::Close)));
}
void frmMain::picClose_Click() {
    // Unloading the window runs the shutdown; with the last window gone the program ends.
    close();
}

void frmMain::picMin_MouseMove(int, int, float, float) {
    Show(*this, picMin, chrome::CaptionMouseMove(blnHoverMin, CaptionImagesOf(CaptionButton::Min)));
}
void frmMain::picMin_MouseDown(int, int, float, float) {
    Show(*this, picMin, chrome::CaptionMouseDown(CaptionImagesOf(CaptionButton::Min)));
}
void frmMain::picMin_MouseUp(int, int, float, float) {
    Show(*this, picMin, chrome::CaptionMouseUp(CaptionImagesOf(CaptionButton::Min)));
}
void frmMain::hkpicMin_WindowMessage(qint32, qint32 uMsg, qint32, qint32) {
    Show(*this, picMin,
         chrome::CaptionWindowMessage(blnHoverMin, uMsg, CaptionImagesOf(CaptionButton::Min)));
}
void frmMain::picMin_Click() {
    showMinimized();
}

void frmMain::picMax_MouseMove(int, int, float, float) {
    Show(*this, picMax, chrome::CaptionMouseMove(blnHoverMax, CaptionImagesOf(CaptionButton::Max)));
}
void frmMain::picMax_MouseDown(int, int, float, float) {
    Show(*this, picMax, chrome::CaptionMouseDown(CaptionImagesOf(CaptionButton::Max)));
}
void frmMain::picMax_MouseUp(int, int, float, float) {
    Show(*this, picMax, chrome::CaptionMouseUp(CaptionImagesOf(CaptionButton::Max)));
}
void frmMain::hkPicMax_WindowMessage(qint32, qint32 uMsg, qint32, qint32) {
    Show(*this, picMax,
         chrome::CaptionWindowMessage(blnHoverMax, uMsg, CaptionImagesOf(CaptionButton::Max)));
}
void frmMain::picMax_Click() {
    // The whole primary screen, taskbar included; nothing is saved, so there is no restore.
    const platform::ScreenMetrics screen = platform::Screen();
    // The layout works in twips, so the pixel size is converted first: 1920 pixels at 15 twips
    // each give a width of 28800.
    const chrome::LayoutRequest r = chrome::MaximizeRequest(
        screen.widthPx * screen.twipsPerPixelX, screen.heightPx * screen.twipsPerPixelY);
    // Goes through the window's own layout instead of showMaximized(), so Qt's window state does
    // not become maximized.
    LayoutWindow(r.left, r.top, r.width, r.height);
}

}  // namespace lumetra
