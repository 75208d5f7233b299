// Window messages for the skinned window: a 32-bit handle per control window, mouse-leave
// tracking with one notice per request, and MsgPeek, the hook that reports the messages
// reaching one watched window.
#pragma once

#include "core/window_messages.h"

#include <QObject>
#include <QPointer>

#include <cstdint>

class QWidget;

namespace lumetra::platform {

// Message numbers the hooks report.
using core::WM_LBUTTONDOWN;
using core::WM_LBUTTONUP;
using core::WM_MBUTTONDOWN;
using core::WM_MBUTTONUP;
using core::WM_MOUSELEAVE;
using core::WM_MOUSEMOVE;
using core::WM_RBUTTONDOWN;
using core::WM_RBUTTONUP;

// A stable, non-zero 32-bit handle for a control's window; 0 for none.
qint32 WindowHandle(QWidget* widget);
QWidget* WindowFromHandle(qint32 handle);

// Requests one mouse-leave notice for the window: when the pointer next leaves it as a
// whole (moving onto one of its children does not count), a WM_MOUSELEAVE reaches it.
// A request while one is pending is the same request. Returns false for no window.
bool TrackMouseLeave(qint32 handle);

// True while a request for the window waits for the pointer to leave.
bool MouseLeavePending(qint32 handle);

// Watches the messages reaching one window and raises WindowMessage for each, on the UI
// thread, before the window handles it. The window still gets every message.
class MsgPeek : public QObject {
    Q_OBJECT
  public:
    explicit MsgPeek(QObject* parent = nullptr);
    ~MsgPeek() override;

    bool Active() const { return active_; }
    void SetActive(bool active) { active_ = active; }

    // Watches the window from now on; returns non-zero when it could.
    qint32 Attach(qint32 handle);
    void Detach();
    bool Attached() const { return !watched_.isNull(); }

  signals:
    void WindowMessage(qint32 hwnd, qint32 uMsg, qint32 wParam, qint32 lParam);

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    QPointer<QWidget> watched_;
    qint32 handle_ = 0;
    bool active_ = false;
};

}  // namespace lumetra::platform
