/*
 * Gives widgets 32-bit handles and reports the Qt mouse events of a watched widget as window
 * messages with packed parameters. One registry for the process maps handles to widgets and back,
 * and remembers which of them wait for a leave notice. TrackMouseLeave sets that mark; the next Qt
 * leave clears it and posts a private event to the widget, which an active MsgPeek attached there
 * reports as WM_MOUSELEAVE. Both event filters return false, so they observe without consuming
 * anything.
 */
#include "platform/message_hook.h"

#include <QCoreApplication>
#include <QEvent>
#include <QHash>
#include <QMouseEvent>
#include <QWidget>

namespace lumetra::platform {
namespace {

// The event that carries a mouse-leave notice to a window.
const QEvent::Type kMouseLeaveEvent = static_cast<QEvent::Type>(QEvent::registerEventType());

// Hands out handles on first request, counting up from 0x10: 0 stays free to mean no window, and
// the number of a destroyed widget is not given to the next one. The two private maps hold the
// same pairs in opposite directions and must change together.
class Handles : public QObject {
  public:
    qint32 HandleOf(QWidget* widget) {
        auto found = handles_.constFind(widget);
        if (found != handles_.constEnd()) {
            return *found;
        }
        const qint32 handle = next_++;
        handles_.insert(widget, handle);
        windows_.insert(handle, widget);
        // Forget a window once it is gone, so a handle never names a dead one.
        connect(widget, &QObject::destroyed, this, [this, widget, handle] {
            // The widget is being destroyed at this point, so its pointer serves only as a key.
            handles_.remove(widget);
            windows_.remove(handle);
            pending_.remove(handle);
        });
        return handle;
    }

    QWidget* WindowOf(qint32 handle) const { return windows_.value(handle, nullptr); }

    QHash<qint32, bool> pending_;

  private:
    QHash<QWidget*, qint32> handles_;
    QHash<qint32, QWidget*> windows_;
    qint32 next_ = 0x10;
};

Handles& Registry() {
    static Handles* registry = new Handles;  // lives as long as the process
    return *registry;
}

// Turns the Qt leave of a tracked window into the notice.
class LeaveWatcher : public QObject {
  protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Leave) {
            // The cast holds because TrackMouseLeave installs this filter on widgets only.
            auto* widget = static_cast<QWidget*>(watched);
            const qint32 handle = Registry().HandleOf(widget);
            // take reads and erases the mark in one step, so a second leave without a new request
            // posts nothing. Posting delivers the notice from the event loop, after the current
            // leave has been dealt with.
            if (Registry().pending_.take(handle)) {
                QCoreApplication::postEvent(widget, new QEvent(kMouseLeaveEvent));
            }
        }
        return false;
    }
};

LeaveWatcher& Watcher() {
    static LeaveWatcher* watcher = new LeaveWatcher;
    return *watcher;
}

qint32 MouseKeys(Qt::MouseButtons buttons) {
    qint32 keys = 0;
    if (buttons & Qt::LeftButton) {
        keys |= 0x0001;
    }
    if (buttons & Qt::RightButton) {
        keys |= 0x0002;
    }
    if (buttons & Qt::MiddleButton) {
        keys |= 0x0010;
    }
    return keys;
}

// Packs y into the high 16 bits and x into the low 16. The masks keep a negative coordinate, as in
// a drag beyond the window's edge, from spilling into the other half: x = -1, y = 5 gives
// 0x0005FFFF.
qint32 PointParam(const QMouseEvent* mouse) {
    const QPoint p = mouse->position().toPoint();
    return static_cast<qint32>((static_cast<quint32>(p.y() & 0xFFFF) << 16) |
                               static_cast<quint32>(p.x() & 0xFFFF));
}

qint32 ButtonMessage(Qt::MouseButton button, bool down) {
    switch (button) {
        case Qt::LeftButton:
            return down ? WM_LBUTTONDOWN : WM_LBUTTONUP;
        case Qt::RightButton:
            return down ? WM_RBUTTONDOWN : WM_RBUTTONUP;
        case Qt::MiddleButton:
            return down ? WM_MBUTTONDOWN : WM_MBUTTONUP;
        // Other buttons give 0, which MsgPeek::eventFilter takes as nothing to report.
        default:
            return 0;
    }
}

}  // namespace

qint32 WindowHandle(QWidget* widget) {
    return widget ? Registry().HandleOf(widget) : 0;
}

QWidget* WindowFromHandle(qint32 handle) {
    return Registry().WindowOf(handle);
}

bool TrackMouseLeave(qint32 handle) {
    QWidget* widget = WindowFromHandle(handle);
    if (!widget) {
        return false;
    }
    // However often tracking is requested, the watcher ends up installed once.
    widget->removeEventFilter(&Watcher());
    widget->installEventFilter(&Watcher());
    Registry().pending_.insert(handle, true);
    return true;
}

bool MouseLeavePending(qint32 handle) {
    return Registry().pending_.value(handle, false);
}

MsgPeek::MsgPeek(QObject* parent) : QObject(parent) {}

MsgPeek::~MsgPeek() {
    Detach();
}

// Detaches first, so a failed attach leaves nothing watched. The active flag is not touched: it
// starts false, and nothing is reported until SetActive(true).
qint32 MsgPeek::Attach(qint32 handle) {
    Detach();
    QWidget* widget = WindowFromHandle(handle);
    if (!widget) {
        return 0;
    }
    watched_ = widget;
    handle_ = handle;
    widget->installEventFilter(this);
    return 1;
}

void MsgPeek::Detach() {
    // The QPointer turns null when the widget dies, so a late Detach does not reach for a dead
    // one.
    if (watched_) {
        watched_->removeEventFilter(this);
    }
    watched_.clear();
    handle_ = 0;
}

bool MsgPeek::eventFilter(QObject* watched, QEvent* event) {
    if (watched != watched_ || !active_) {
        return false;
    }
    qint32 message = 0;
    qint32 wParam = 0;
    qint32 lParam = 0;
    switch (event->type()) {
        case QEvent::MouseMove: {
            auto* mouse = static_cast<QMouseEvent*>(event);
            message = WM_MOUSEMOVE;
            wParam = MouseKeys(mouse->buttons());
            lParam = PointParam(mouse);
            break;
        }
        // Qt sends the second press of a double click as MouseButtonDblClick; it is reported as
        // one more button down.
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick:
        case QEvent::MouseButtonRelease: {
            auto* mouse = static_cast<QMouseEvent*>(event);
            message = ButtonMessage(mouse->button(), event->type() != QEvent::MouseButtonRelease);
            wParam = MouseKeys(mouse->buttons());
            lParam = PointParam(mouse);
            break;
        }
        // The leave event's number is only assigned at run time, so it cannot be a case label.
        default:
            if (event->type() == kMouseLeaveEvent) {
                message = WM_MOUSELEAVE;
            }
            break;
    }
    if (message != 0) {
        emit WindowMessage(handle_, message, wParam, lParam);
    }
    return false;  // the window handles every message as usual
}

}  // namespace lumetra::platform
