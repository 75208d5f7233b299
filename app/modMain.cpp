// modMain: the window drag, the one procedure that lives outside the window.
#include "app/modMain.h"

#include <QEvent>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QPointer>
#include <QWidget>
#include <QWindow>

#include "app/frmMain.h"
#include "chrome/drag_rule.h"
#include "platform/pointer_state.h"
#include "platform/system.h"

namespace lumetra {

namespace modMain {
namespace {

// How often the drag looks at the pointer while it waits for the release.
constexpr int kPollMs = 10;

// While our own move loop runs: notes the left button's release and keeps mouse moves from
// the controls, as a system move loop does (a move with the button held would start another
// drag).
class MoveLoopFilter : public QObject {
  public:
    bool released = false;

  protected:
    bool eventFilter(QObject*, QEvent* event) override {
        switch (event->type()) {
            case QEvent::MouseButtonRelease:
                if (static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
                    released = true;
                }
                return false;
            case QEvent::MouseMove:
                return true;
            default:
                return false;
        }
    }
};

// Where the window system offers no move loop: the window follows the pointer until the left
// button is released, dispatching events meanwhile.
void FollowPointerUntilRelease(QWidget* target) {
    QPointer<QWidget> window(target);
    MoveLoopFilter filter;
    qApp->installEventFilter(&filter);
    const QPoint startCursor = platform::CursorPosition();
    const QPoint startPosition = target->pos();
    while (!filter.released && platform::LeftButtonHeld()) {
        platform::WaitForEventsUntil(platform::MonotonicMs() + kPollMs);
        QWidget* alive = window.data();  // events may have closed it meanwhile
        if (!alive || !alive->isVisible()) {
            break;
        }
        alive->move(startPosition + (platform::CursorPosition() - startCursor));
    }
    qApp->removeEventFilter(&filter);
}

// The window manager runs the move; wait, dispatching events, until the button is up.
void WaitForSystemMoveToEnd(QWidget* target) {
    QPointer<QWidget> window(target);
    for (QWidget* alive = target; alive && alive->isVisible(); alive = window.data()) {
        if (!platform::LeftButtonHeld()) {
            return;
        }
        platform::WaitForEventsUntil(platform::MonotonicMs() + kPollMs);
    }
}

bool dragging = false;

}  // namespace

void DragWindow(QWidget* window) {
    // One drag at a time: a move that arrives while a drag runs belongs to it. A move that
    // was queued before the release still says the button is held: only the window system
    // knows that it is up, and a system move started now would glue the window to the pointer.
    if (!window || dragging || !window->isVisible() || !platform::LeftButtonHeld()) {
        return;
    }
    dragging = true;
    // Qt's system move releases the pointer grab that the press gave the control, as the
    // classic ReleaseCapture does, and hands the window to the window manager.
    QWindow* handle = window->windowHandle();
    if (handle && handle->startSystemMove()) {
        WaitForSystemMoveToEnd(window);
    } else {
        FollowPointerUntilRelease(window);
    }
    dragging = false;
}

}  // namespace modMain

void frmMain::lblTitle_MouseMove(std::int16_t, int Button, int, float, float) {
    if (chrome::StartsWindowDrag(Button)) {
        modMain::DragWindow(this);
    }
}

void frmMain::ImgBG_MouseMove(std::int16_t, int Button, int, float, float) {
    if (chrome::StartsWindowDrag(Button)) {
        modMain::DragWindow(this);
    }
}

}  // namespace lumetra
