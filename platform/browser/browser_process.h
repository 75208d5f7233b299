// The browser's process and its private profile folder: finding the executable, the
// command line, starting it with the DevTools pipe on fds 3 and 4, ending it and its whole
// process group, and sweeping the profile folders that dead owners left behind.
#pragma once

#include <QString>
#include <QStringList>

#include <sys/types.h>
#include <memory>

namespace lumetra::platform {

struct BrowserLookup {
    QString path;     // absolute path of the executable; empty when none was found
    QString failure;  // why none was found, for the log
};

// chromePath is CHROME_PATH's value (empty when unset); when set it alone decides. Otherwise
// the names chromium, chromium-browser, google-chrome, google-chrome-stable and microsoft-edge
// are looked for, in this order, in the folders of pathVariable.
BrowserLookup FindBrowserExecutable(const QString& chromePath, const QString& pathVariable);

// The command line after the executable: headless, quiet, private profile, the pipe and never
// a TCP debugging port. --no-sandbox only when running as root, where Chromium needs it.
QStringList BrowserArguments(const QString& profileFolder, bool runningAsRoot);

inline constexpr char kProfilePrefix[] = "lumetra-browser-";

// A new folder <tempDir>/lumetra-browser-<pid>-XXXXXX, mode 0700, with a lock file that this
// process holds while the folder lives, and a temp folder inside for the browser (its
// TMPDIR), so that what the browser makes there goes with the profile. Removed with
// everything in it on destruction.
class ProfileFolder {
  public:
    static std::unique_ptr<ProfileFolder> Create(const QString& tempDir, QString* failure);
    ~ProfileFolder();
    ProfileFolder(const ProfileFolder&) = delete;
    ProfileFolder& operator=(const ProfileFolder&) = delete;

    const QString& Path() const { return path_; }
    // The browser's temp folder inside; empty when its path is too long for the sockets that
    // the browser makes there (the browser then keeps the system's temp folder).
    QString BrowserTempFolder() const;

  private:
    ProfileFolder(QString path, int lockFd) : path_(std::move(path)), lockFd_(lockFd) {}
    QString path_;
    int lockFd_;
};

// Removes the profile folders in tempDir whose owner is gone: a real folder (no symbolic
// link) of this user, named with the prefix, whose owning process no longer exists and whose
// lock nobody holds. Returns the removed paths.
QStringList SweepOrphanedProfiles(const QString& tempDir);

class BrowserProcess;

// Ends a released browser without blocking this thread: the browser has graceMs to exit by
// itself (its pipe closed, it was asked to close), then its whole process group is killed;
// once it has exited it is reaped, and once no process of its group is left (or after a few
// seconds for members that will not go) its profile folder is removed, on a thread of its
// own. The other steps run from a timer of this thread's event loop. Whatever is still
// closing when the application object is destroyed or the program exits is killed, reaped
// and removed then, blocking.
void CloseInBackground(std::unique_ptr<BrowserProcess> process,
                       std::unique_ptr<ProfileFolder> profile, int graceMs);

// How many browsers CloseInBackground has not finished with yet.
int BrowsersStillClosing();

// A started browser: its own session and process group (group id = pid), stdin, stdout and
// stderr on /dev/null, fd 3 reading commands, fd 4 writing replies, no other descriptor, and
// SIGKILL when this process dies (besides the pipe closing, which ends Chromium too).
class BrowserProcess {
  public:
    // Returns null with *failure set when the process could not be started (exec failure
    // included: it is reported before Start returns). A tempFolder becomes its TMPDIR; the
    // rest of the environment is this process's.
    static std::unique_ptr<BrowserProcess> Start(const QString& executable,
                                                 const QStringList& arguments, QString* failure,
                                                 const QString& tempFolder = QString());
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
