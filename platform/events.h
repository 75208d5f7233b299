// Mouse events of the window's controls in the classic form: a button state of
// 1 left, 2 right, 4 middle, a shift state of 1 Shift, 2 Ctrl, 4 Alt, and the pointer's
// position in twips relative to the control.
#pragma once

#include <QObject>

class QEvent;
class QWidget;

namespace lumetra::platform {

enum MouseButtonBits : int { kLeftButton = 1, kRightButton = 2, kMiddleButton = 4 };
enum ShiftBits : int { kShiftKey = 1, kCtrlKey = 2, kAltKey = 4 };

class MouseSignals : public QObject {
    Q_OBJECT
  public:
    using QObject::QObject;

  signals:
    // button: the one button that went down or up.
    void MouseDown(int button, int shift, float x, float y);
    void MouseUp(int button, int shift, float x, float y);
    // button: every button held during the move (0 when none).
    void MouseMove(int button, int shift, float x, float y);
    // A press and release of the left button over the control. The second press of a double
    // click gives MouseDown and MouseUp only.
    void Click();

  private:
    friend bool RelayMouseEvent(QWidget* widget, QEvent* event, MouseSignals& out);
    bool leftPressed_ = false;
};

// Turns a widget's mouse event into the signals above. Returns true when the event was a
// mouse event (the caller then accepts it so that it does not reach the container).
bool RelayMouseEvent(QWidget* widget, QEvent* event, MouseSignals& out);

}  // namespace lumetra::platform
