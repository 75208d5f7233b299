// The browser's process: starting it with the DevTools pipe on fds 3 and 4, and ending it and
// its whole process group.
#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

#include <sys/types.h>
#include <memory>

namespace lumetra::platform {

// Variables set (name, value) in the browser's environment over this process's own.
using EnvironmentOverrides = QList<QPair<QByteArray, QByteArray>>;

// A started browser: its own session and process group (group id = pid), stdin, stdout and
// stderr on /dev/null, fd 3 reading commands, fd 4 writing replies, no other descriptor, and
// SIGKILL when this process dies (besides the pipe closing, which ends Chromium too).
class BrowserProcess {
  public:
    // Returns null with *failure set when the process could not be started (exec failure
    // included: it is reported before Start returns). The overrides replace or add variables; the
    // rest of the environment is this process's.
    static std::unique_ptr<BrowserProcess> Start(const QString& executable,
                                                 const QStringList& arguments, QString* failure,
                                                 const EnvironmentOverrides& overrides = {});
    // Kills the group if it is still running and reaps the process.
    ~BrowserProcess();
    BrowserProcess(const BrowserProcess&) = delete;
    BrowserProcess& operator=(const BrowserProcess&) = delete;

    pid_t Pid() const { return pid_; }
    // The parent's ends of the pipe; the caller takes ownership (each call once).
    int TakeCommandFd();
    int TakeReplyFd();

    // Non-blocking: true once the browser has exited. The first time it sees the exit it
    // kills what is left of the group and reaps the process, so no zombie stays.
    bool HasExited();
    // Waits up to graceMs for the browser to exit by itself, then kills the group; reaps it
    // and waits a little for the group's other processes to go. Blocks for all that.
    void Terminate(int graceMs);
    // Non-blocking: kills the whole group; HasExited then reaps the process.
    void KillGroup();
    // Whether a process of the group still runs (zombies waiting for their reaper do not).
    bool GroupExists() const;

  private:
    BrowserProcess(pid_t pid, int commandFd, int replyFd)
        : pid_(pid), commandFd_(commandFd), replyFd_(replyFd) {}
    void WaitForGroupToEnd(int timeoutMs) const;

    pid_t pid_;
    int commandFd_;
    int replyFd_;
    bool reaped_ = false;
};

}  // namespace lumetra::platform
