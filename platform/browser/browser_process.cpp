/*
 * Forks and execs the browser with two pipes on fixed descriptors, then follows and ends it as a
 * process group. Start prepares the arguments and environment, forks, and learns through a third
 * pipe whether the exec worked. Only then does it create the object, which owns the parent's two
 * pipe ends until they are taken. HasExited, KillGroup and Terminate share reaped_: once the
 * process is reaped, its number may be given to another, so they send no more kills to it.
 */
#include "platform/browser/browser_process.h"

#include "platform/browser/process_support.h"

#include <QFile>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace lumetra::platform {

std::unique_ptr<BrowserProcess> BrowserProcess::Start(const QString& executable,
                                                      const QStringList& arguments,
                                                      QString* failure,
                                                      const EnvironmentOverrides& overrides) {
    // Everything the child needs is prepared here: between fork and exec only
    // async-signal-safe calls are allowed (other threads may hold locks, malloc's among them).
    std::vector<std::string> strings;
    strings.push_back(QFile::encodeName(executable).toStdString());
    for (const QString& argument : arguments) {
        strings.push_back(argument.toLocal8Bit().toStdString());
    }
    // The pointers are taken only after the last push_back: growing the vector moves the strings,
    // and a short string's characters move with it. The strings must also outlive the execve in
    // the child.
    std::vector<char*> argv;
    for (std::string& s : strings) {
        argv.push_back(s.data());
    }
    argv.push_back(nullptr);
    std::vector<std::string> environment;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        const char* equals = std::strchr(*entry, '=');
        // The name is the part before the first '='; an entry without one counts as a name as a
        // whole. Overridden entries are left out rather than followed by a second one, since which
        // duplicate a program reads is up to that program.
        const QByteArray name(*entry, equals == nullptr ? qsizetype(std::strlen(*entry))
                                                        : qsizetype(equals - *entry));
        bool overridden = false;
        for (const auto& [key, value] : overrides) {
            overridden = overridden || key == name;
        }
        if (!overridden) {
            environment.emplace_back(*entry);
        }
    }
    for (const auto& [key, value] : overrides) {
        environment.push_back((key + '=' + value).toStdString());
    }
    std::vector<char*> envp;
    for (std::string& s : environment) {
        envp.push_back(s.data());
    }
    envp.push_back(nullptr);

    rlimit limit{};
    // Upper bound for the descriptor loop in the child, worked out before the fork. It stays 1024
    // when the limit is unknown or infinite, and is capped at 1048576 so that the loop stays
    // finite in practice.
    int maxFd = 1024;
    if (::getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY) {
        maxFd = static_cast<int>(std::min<rlim_t>(limit.rlim_cur, 1 << 20));
    }

    int commands[2];  // browser reads [0] as fd 3
    int replies[2];   // browser writes [1] as fd 4
    // Carries an errno from the child to the parent. Its write end is close-on-exec, so a
    // successful exec shows up as end of file and a failed one as an int.
    int execError[2];
    if (::pipe2(commands, O_CLOEXEC) != 0) {
        *failure = QStringLiteral("could not create the browser's pipe: %1.").arg(ErrnoText(errno));
        return nullptr;
    }
    if (::pipe2(replies, O_CLOEXEC) != 0) {
        *failure = QStringLiteral("could not create the browser's pipe: %1.").arg(ErrnoText(errno));
        ::close(commands[0]);
        ::close(commands[1]);
        return nullptr;
    }
    if (::pipe2(execError, O_CLOEXEC) != 0) {
        *failure = QStringLiteral("could not create the browser's pipe: %1.").arg(ErrnoText(errno));
        for (int fd : {commands[0], commands[1], replies[0], replies[1]}) {
            ::close(fd);
        }
        return nullptr;
    }
    const int devNull = ::open("/dev/null", O_RDWR | O_CLOEXEC);
    const pid_t parent = ::getpid();

    const pid_t pid = ::fork();
    if (pid == 0) {
        // Reads execError[1] by reference, so the two reassignments below redirect it to whichever
        // descriptor is valid at that point. _exit skips the exit handlers and stdio buffers
        // copied from the parent.
        auto die = [&](int error) {
            while (::write(execError[1], &error, sizeof error) < 0 && errno == EINTR) {
            }
            ::_exit(127);
        };
        // Its own session and process group, so the group can be ended as one.
        if (::setsid() < 0) {
            die(errno);
        }
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        // The death signal covers only a parent that dies after the prctl call. If it died before,
        // the child already has another parent, and it must leave by itself.
        if (::getppid() != parent) {
            ::_exit(127);
        }
        // Move every source above the target numbers first, then place them.
        const int in = ::fcntl(commands[0], F_DUPFD, 6);
        // F_DUPFD with 6 returns the lowest free number from 6 up. Without this, a replies[0] or
        // commands[0] that happened to be 4 would be overwritten when fd 4 is placed.
        const int out = ::fcntl(replies[1], F_DUPFD, 6);
        const int err = ::fcntl(execError[1], F_DUPFD, 6);
        const int null = devNull >= 0 ? ::fcntl(devNull, F_DUPFD, 6) : -1;
        if (in < 0 || out < 0 || err < 0 || null < 0) {
            die(errno);
        }
        // The original write end may itself be one of 0 to 5 and be replaced by the calls below,
        // so errors go through the high copy until fd 5 is in place.
        execError[1] = err;
        // dup2 leaves close-on-exec off, so 0 to 4 survive the exec. dup3 sets it on 5, which the
        // parent's read depends on.
        if (::dup2(null, 0) < 0 || ::dup2(null, 1) < 0 || ::dup2(null, 2) < 0 ||
            ::dup2(in, 3) < 0 || ::dup2(out, 4) < 0 || ::dup3(err, 5, O_CLOEXEC) < 0) {
            die(errno);
        }
        execError[1] = 5;  // closed by a successful exec
#ifdef SYS_close_range
        // Closes everything from 6 up in one call. The block below runs when the kernel refuses
        // the call, or without a condition where the call number is not defined.
        if (::syscall(SYS_close_range, 6U, ~0U, 0U) != 0)
#endif
        {
            for (int fd = 6; fd < maxFd; ++fd) {
                ::close(fd);
            }
        }
        // Dispositions that this process set (SIGPIPE ignored) must not reach the browser.
        struct sigaction defaults {};
        defaults.sa_handler = SIG_DFL;
        // Exec resets caught signals to the default but keeps ignored ones, hence the explicit
        // loop. SIGKILL and SIGSTOP cannot be changed.
        for (int sig = 1; sig < NSIG; ++sig) {
            if (sig != SIGKILL && sig != SIGSTOP) {
                ::sigaction(sig, &defaults, nullptr);
            }
        }
        // The mask of blocked signals also survives fork and exec; an inherited one could keep the
        // browser from seeing SIGTERM.
        sigset_t none;
        sigemptyset(&none);
        ::sigprocmask(SIG_SETMASK, &none, nullptr);
        ::execve(argv[0], argv.data(), envp.data());
        // Reached only when execve failed, as it does not return on success.
        die(errno);
    }

    // Saved at once, because the close calls below may overwrite errno.
    const int forkError = errno;
    // The parent must drop its copies of the child's ends. With execError[1] still open here, the
    // read below would never see end of file.
    for (int fd : {commands[0], replies[1], execError[1]}) {
        ::close(fd);
    }
    if (devNull >= 0) {
        ::close(devNull);
    }
    if (pid < 0) {
        ::close(execError[0]);
        ::close(commands[1]);
        ::close(replies[0]);
        *failure = QStringLiteral("could not start %1: %2.").arg(executable, ErrnoText(forkError));
        return nullptr;
    }
    // Blocks only until the exec: the pipe closes there, or carries the exec's errno.
    int childError = 0;
    ssize_t n;
    do {
        n = ::read(execError[0], &childError, sizeof childError);
    } while (n < 0 && errno == EINTR);
    ::close(execError[0]);
    // A whole int means that the child failed before or at the exec. It is exiting by then, so the
    // wait is short and leaves no zombie.
    if (n == static_cast<ssize_t>(sizeof childError)) {
        int status = 0;
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
        ::close(commands[1]);
        ::close(replies[0]);
        *failure = QStringLiteral("could not start %1: %2.").arg(executable, ErrnoText(childError));
        return nullptr;
    }
    qCDebug(lcProcess) << "started" << executable << "as" << pid;
    return std::unique_ptr<BrowserProcess>(new BrowserProcess(pid, commands[1], replies[0]));
}

BrowserProcess::~BrowserProcess() {
    if (commandFd_ >= 0) {
        ::close(commandFd_);
    }
    if (replyFd_ >= 0) {
        ::close(replyFd_);
    }
    // With no grace the wait loop is skipped, so a browser that still runs is killed at once.
    Terminate(0);
}

int BrowserProcess::TakeCommandFd() {
    // After this the destructor leaves the descriptor alone, and a second call returns -1.
    const int fd = commandFd_;
    commandFd_ = -1;
    return fd;
}

int BrowserProcess::TakeReplyFd() {
    const int fd = replyFd_;
    replyFd_ = -1;
    return fd;
}

bool BrowserProcess::HasExited() {
    if (reaped_) {
        return true;
    }
    siginfo_t info{};
    // WNOWAIT keeps the exited leader as a zombie, so its pid (the group id) cannot be reused
    // while the rest of the group is killed.
    if (::waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOHANG | WNOWAIT) != 0) {
        if (errno == ECHILD) {
            reaped_ = true;  // reaped by someone else; nothing left to do
            return true;
        }
        return false;
    }
    // With WNOHANG, waitid also succeeds when nothing has exited yet; a zero si_pid tells that
    // case apart.
    if (info.si_pid == 0) {
        return false;
    }
    ::killpg(pid_, SIGKILL);
    int status = 0;
    while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
    reaped_ = true;
    qCDebug(lcProcess) << "browser" << pid_ << "exited";
    return true;
}

bool BrowserProcess::GroupExists() const {
    // Signal 0 only probes. EPERM means that the group has members which may not be signalled, so
    // it still exists.
    if (::killpg(pid_, 0) != 0 && errno != EPERM) {
        return false;
    }
    // Killed members may stay zombies until init reaps them; those count as gone.
    DIR* proc = ::opendir("/proc");
    if (proc == nullptr) {
        // Without /proc zombies cannot be told apart, so the answer of killpg stands.
        return true;
    }
    bool live = false;
    while (const dirent* entry = ::readdir(proc)) {
        if (entry->d_name[0] < '1' || entry->d_name[0] > '9') {
            continue;
        }
        char path[300];
        std::snprintf(path, sizeof path, "/proc/%s/stat", entry->d_name);
        const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
        // The process may have ended between the listing and this open.
        if (fd < 0) {
            continue;
        }
        char stat[512];
        const ssize_t n = ::read(fd, stat, sizeof stat - 1);
        ::close(fd);
        if (n <= 0) {
            continue;
        }
        stat[n] = '\0';
        // "pid (name) state ppid pgrp ...": the name may hold anything but ends at the last ')'.
        const char* close = std::strrchr(stat, ')');
        char state = 0;
        int ppid = 0;
        int pgrp = 0;
        if (close != nullptr && std::sscanf(close + 1, " %c %d %d", &state, &ppid, &pgrp) == 3 &&
            pgrp == pid_ && state != 'Z' && state != 'X') {
            live = true;
            break;
        }
    }
    ::closedir(proc);
    return live;
}

void BrowserProcess::WaitForGroupToEnd(int timeoutMs) const {
    // Counts only the sleeps, so 1000 allows up to 200 rounds, and the time spent scanning /proc
    // comes on top.
    for (int waited = 0; waited < timeoutMs && GroupExists(); waited += 5) {
        SleepMs(5);
    }
}

void BrowserProcess::KillGroup() {
    if (!reaped_) {
        ::killpg(pid_, SIGKILL);
    }
}

void BrowserProcess::Terminate(int graceMs) {
    if (reaped_) {
        return;
    }
    // Moves in steps of 10 ms: a grace of 25 gives up to three sleeps. HasExited does the killing
    // and reaping itself when it sees the exit.
    for (int waited = 0; waited < graceMs && !HasExited(); waited += 10) {
        SleepMs(10);
    }
    // Asked again because the browser may have exited during the last sleep. SIGKILL cannot be
    // caught, so the blocking wait that follows needs no time limit of its own.
    if (!HasExited()) {
        ::killpg(pid_, SIGKILL);
        int status = 0;
        while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
        }
        reaped_ = true;
    }
    // The other processes of the group were killed; let them go before the profile goes.
    WaitForGroupToEnd(1000);
}

}  // namespace lumetra::platform
