// Test access to a BrowserInstance's insides: its process, its profile folder, and raw
// commands to its page (to crash the renderer, or to give the page a user gesture).
#pragma once

#include "platform/browser/browser_closer.h"
#include "platform/browser/browser_instance.h"
#include "platform/browser/browser_process.h"
#include "platform/browser/browser_profile.h"
#include "platform/browser/devtools_pipe.h"

#include <QJsonObject>
#include <QString>

#include <sys/types.h>

namespace lumetra::platform {

class BrowserInstanceTestPeer {
  public:
    // The browser's pid, which is also its process group id; 0 when none was started.
    static pid_t ProcessId(const BrowserInstance& b) { return b.process_ ? b.process_->Pid() : 0; }
    static QString ProfileFolder(const BrowserInstance& b) {
        return b.profile_ ? b.profile_->Path() : QString();
    }
    static bool IsReady(const BrowserInstance& b) {
        return b.state_ == BrowserInstance::State::kReady;
    }
    // The latest navigation has been sent and the browser has answered it (committed or not).
    static bool NavigationAnswered(const BrowserInstance& b) {
        using Phase = BrowserInstance::Navigation::Phase;
        return b.state_ == BrowserInstance::State::kReady && b.navigation_.phase != Phase::kHeld &&
               b.navigation_.phase != Phase::kSent;
    }
    // The number of navigations after which the next one goes to a new tab.
    static void SetPagesPerTab(BrowserInstance& b, int pages) { b.pagesPerTab_ = pages; }
    static QString TargetId(const BrowserInstance& b) { return b.targetId_; }
    // Sends a command to the browser itself (no session).
    static void SendBrowserCommand(BrowserInstance& b, const QString& method,
                                   const QJsonObject& params = {}, DevToolsPipe::Reply reply = {}) {
        if (b.pipe_ != nullptr) {
            b.pipe_->Send(method, params, {}, std::move(reply));
        }
    }
    // Sends a command on the page's session; reply (if any) gets the browser's answer.
    static void SendPageCommand(BrowserInstance& b, const QString& method,
                                const QJsonObject& params = {}, DevToolsPipe::Reply reply = {}) {
        if (b.pipe_ != nullptr && !b.sessionId_.isEmpty()) {
            b.pipe_->Send(method, params, b.sessionId_, std::move(reply));
        }
    }
};

}  // namespace lumetra::platform
