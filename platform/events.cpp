/*
 * Turns Qt mouse events into MouseSignals emissions, with bit masks for buttons and keys and
 * positions in twips. RelayMouseEvent first turns away other event types, then converts the values
 * and emits. The press flag in the MouseSignals object carries state from a press to its release,
 * which is how a click is recognised.
 */
#include "platform/events.h"

#include <QMouseEvent>
#include <QPointer>
#include <QWidget>

#include "platform/system.h"

namespace lumetra::platform {
namespace {

int ButtonBits(Qt::MouseButtons buttons) {
    int bits = 0;
    if (buttons & Qt::LeftButton) {
        bits |= kLeftButton;
    }
    if (buttons & Qt::RightButton) {
        bits |= kRightButton;
    }
    if (buttons & Qt::MiddleButton) {
        bits |= kMiddleButton;
    }
    return bits;
}

// The bits add up, so Shift with Alt gives 1 + 4 = 5.
int ShiftState(Qt::KeyboardModifiers modifiers) {
    int bits = 0;
    if (modifiers & Qt::ShiftModifier) {
        bits |= kShiftKey;
    }
    if (modifiers & Qt::ControlModifier) {
        bits |= kCtrlKey;
    }
    if (modifiers & Qt::AltModifier) {
        bits |= kAltKey;
    }
    return bits;
}

}  // namespace

bool RelayMouseEvent(QWidget* widget, QEvent* event, MouseSignals& out) {
    switch (event->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseMove:
            break;
        default:
            return false;
    }
    // The cast is valid only because the switch above let through just the mouse event types.
    auto* mouse = static_cast<QMouseEvent*>(event);
    const ScreenMetrics screen = Screen();
    const float x = static_cast<float>(mouse->position().x() * screen.twipsPerPixelX);
    const float y = static_cast<float>(mouse->position().y() * screen.twipsPerPixelY);
    const int shift = ShiftState(mouse->modifiers());
    // A handler may close the window and so delete the control; stop touching it then.
    QPointer<QWidget> alive(widget);
    switch (event->type()) {
        case QEvent::MouseButtonPress:
            if (mouse->button() == Qt::LeftButton) {
                out.leftPressed_ = true;
            }
            emit out.MouseDown(ButtonBits(mouse->button()), shift, x, y);
            break;
        case QEvent::MouseButtonDblClick:
            // The second press of a double click, in the classic order: MouseDown and then
            // MouseUp, but no second Click.
            if (mouse->button() == Qt::LeftButton) {
                out.leftPressed_ = false;
            }
            emit out.MouseDown(ButtonBits(mouse->button()), shift, x, y);
            break;
        case QEvent::MouseButtonRelease: {
            // Decided before MouseUp is emitted, as a handler may delete the widget. The position
            // is rounded first: on a widget 100 pixels wide, 99.6 becomes 100 and lies outside.
            const bool click = mouse->button() == Qt::LeftButton && out.leftPressed_ &&
                               widget->rect().contains(mouse->position().toPoint());
            if (mouse->button() == Qt::LeftButton) {
                out.leftPressed_ = false;
            }
            emit out.MouseUp(ButtonBits(mouse->button()), shift, x, y);
            // The controls hold their MouseSignals as a member, so once the widget is gone, out is
            // gone too.
            if (click && alive) {
                emit out.Click();
            }
            break;
        }
        default:
            // A move has no single changed button, so buttons() supplies the held ones: left and
            // right together give 3.
            emit out.MouseMove(ButtonBits(mouse->buttons()), shift, x, y);
            break;
    }
    if (alive) {
        event->accept();
    }
    return true;
}

}  // namespace lumetra::platform
