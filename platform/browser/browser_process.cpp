#include "platform/browser/browser_process.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QPointer>
#include <QTimer>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <future>
#include <string>
#include <system_error>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>
#include <cstdio>

extern char** environ;

Q_LOGGING_CATEGORY(lcProcess, "lumetra.browser.process", QtWarningMsg)

namespace lumetra::platform {

namespace {

constexpr char kLockFileName[] = ".lumetra-owner";
constexpr char kTempFolderName[] = "tmp";
// Chromium's singleton socket <temp>/org.chromium.Chromium.XXXXXX/SingletonSocket must fit
// a socket address of 107 bytes, or the browser will not start.
constexpr qsizetype kLongestBrowserTemp =
    107 - qsizetype(sizeof "/org.chromium.Chromium.XXXXXX/SingletonSocket") + 1;

bool IsExecutableFile(const QString& path) {
    const QFileInfo info(path);
    return info.isFile() && info.isExecutable();
}

QString Errno(int error) {
    return QString::fromLocal8Bit(strerror(error));
}

void SleepMs(int ms) {
    timespec t{ms / 1000, (ms % 1000) * 1000000L};
    while (nanosleep(&t, &t) != 0 && errno == EINTR) {
    }
}

void RemoveTree(const QString& path) {
    std::error_code error;
    // remove_all deletes symbolic links themselves, never what they point to.
    std::filesystem::remove_all(std::filesystem::path(QFile::encodeName(path).toStdString()),
                                error);
    if (error) {
        qCWarning(lcProcess) << "could not remove" << path << ":" << error.message().c_str();
    }
}

}  // namespace

BrowserLookup FindBrowserExecutable(const QString& chromePath, const QString& pathVariable) {
    const QStringList folders = pathVariable.split(QLatin1Char(':'), Qt::SkipEmptyParts);
    auto onPath = [&folders](const QString& name) -> QString {
        for (const QString& folder : folders) {
            const QString candidate = QDir(folder).absoluteFilePath(name);
            if (IsExecutableFile(candidate)) {
                return QFileInfo(candidate).absoluteFilePath();
            }
        }
        return {};
    };
    if (!chromePath.isEmpty()) {
        const QString path =
            chromePath.contains(QLatin1Char('/'))
                ? (IsExecutableFile(chromePath) ? QFileInfo(chromePath).absoluteFilePath()
                                                : QString())
                : onPath(chromePath);
        if (path.isEmpty()) {
            return {{},
                    QStringLiteral("CHROME_PATH names no executable file: %1.").arg(chromePath)};
        }
        return {path, {}};
    }
    for (const char* name : {"chromium", "chromium-browser", "google-chrome",
                             "google-chrome-stable", "microsoft-edge"}) {
        const QString path = onPath(QString::fromLatin1(name));
        if (!path.isEmpty()) {
            return {path, {}};
        }
    }
    return {{}, QStringLiteral("no Chromium found on PATH or in CHROME_PATH.")};
}

QStringList BrowserArguments(const QString& profileFolder, bool runningAsRoot) {
    // The browser's own background hosts answer "not found" at once instead of being tried.
    static const char* const kQuietHosts[] = {
        "accounts.google.com",
        "update.googleapis.com",
        "clients*.google.com",
        "clientservices.googleapis.com",
        "*.gvt1.com",
        "safebrowsing*.googleapis.com",
        "optimizationguide-pa.googleapis.com",
        "content-autofill.googleapis.com",
    };
    QStringList rules;
    for (const char* host : kQuietHosts) {
        rules << QStringLiteral("MAP %1 ~NOTFOUND").arg(QLatin1String(host));
    }
    QStringList arguments = {
        "--headless=new",
        "--disable-gpu",
        "--no-first-run",
        "--no-default-browser-check",
        "--disable-background-networking",
        "--disable-component-update",
        "--disable-sync",
        "--disable-default-apps",
        "--disable-extensions",
        "--mute-audio",
        "--password-store=basic",
        "--host-resolver-rules=" + rules.join(QStringLiteral(", ")),
        "--user-data-dir=" + profileFolder,
        "--remote-debugging-pipe",
    };
    if (runningAsRoot) {
        arguments << "--no-sandbox";
    }
    arguments << "about:blank";
    return arguments;
}

std::unique_ptr<ProfileFolder> ProfileFolder::Create(const QString& tempDir, QString* failure) {
    QByteArray pattern = QFile::encodeName(QDir(tempDir).absoluteFilePath(
        QStringLiteral("%1%2-XXXXXX").arg(QLatin1String(kProfilePrefix)).arg(::getpid())));
    if (::mkdtemp(pattern.data()) == nullptr) {  // mode 0700
        *failure = QStringLiteral("could not create the browser's profile folder in %1: %2.")
                       .arg(tempDir, Errno(errno));
        return nullptr;
    }
    const QString path = QFile::decodeName(pattern);
    const QByteArray lockPath = pattern + '/' + kLockFileName;
    const int lockFd =
        ::open(lockPath.constData(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (lockFd < 0 || ::flock(lockFd, LOCK_EX | LOCK_NB) != 0) {
        *failure = QStringLiteral("could not lock the browser's profile folder %1: %2.")
                       .arg(path, Errno(errno));
        if (lockFd >= 0) {
            ::close(lockFd);
        }
        RemoveTree(path);
        return nullptr;
    }
    const QByteArray tempPath = pattern + '/' + kTempFolderName;
    if (::mkdir(tempPath.constData(), 0700) != 0) {
        *failure = QStringLiteral("could not create the browser's temp folder in %1: %2.")
                       .arg(path, Errno(errno));
        ::close(lockFd);
        RemoveTree(path);
        return nullptr;
    }
    return std::unique_ptr<ProfileFolder>(new ProfileFolder(path, lockFd));
}

QString ProfileFolder::BrowserTempFolder() const {
    const QString temp = path_ + QLatin1Char('/') + QLatin1String(kTempFolderName);
    return QFile::encodeName(temp).size() <= kLongestBrowserTemp ? temp : QString();
}

ProfileFolder::~ProfileFolder() {
    RemoveTree(path_);
    ::close(lockFd_);
}

QStringList SweepOrphanedProfiles(const QString& tempDir) {
    QStringList removed;
    const QDir dir(tempDir);
    // A plain look at the names: a wildcard filter would start Qt's regular-expression engine,
    // half a megabyte of the window's start-up memory.
    const QStringList names =
        dir.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    const qsizetype prefixLength = qsizetype(sizeof kProfilePrefix) - 1;
    for (const QString& name : names) {
        if (!name.startsWith(QLatin1String(kProfilePrefix))) {
            continue;
        }
        const QString path = dir.absoluteFilePath(name);
        const QByteArray encoded = QFile::encodeName(path);
        struct stat st {};
        if (::lstat(encoded.constData(), &st) != 0 || !S_ISDIR(st.st_mode) ||
            st.st_uid != ::geteuid()) {
            continue;
        }
        const QString rest = name.mid(prefixLength);
        bool ok = false;
        const qint64 owner = rest.left(rest.indexOf(QLatin1Char('-'))).toLongLong(&ok);
        if (!ok || owner <= 0 || owner == ::getpid()) {
            continue;
        }
        if (::kill(static_cast<pid_t>(owner), 0) == 0 || errno == EPERM) {
            continue;  // the owner still runs (or its pid was reused: swept another time)
        }
        const QByteArray lockPath = encoded + '/' + kLockFileName;
        const int lockFd = ::open(lockPath.constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
        if (lockFd < 0 && errno != ENOENT) {
            continue;
        }
        if (lockFd >= 0 && ::flock(lockFd, LOCK_EX | LOCK_NB) != 0) {
            ::close(lockFd);  // held: an owner in another pid namespace still uses it
            continue;
        }
        RemoveTree(path);
        if (lockFd >= 0) {
            ::close(lockFd);
        }
        removed << path;
    }
    return removed;
}

std::unique_ptr<BrowserProcess> BrowserProcess::Start(const QString& executable,
                                                      const QStringList& arguments,
                                                      QString* failure, const QString& tempFolder) {
    // Everything the child needs is prepared here: between fork and exec only
    // async-signal-safe calls are allowed (other threads may hold locks, malloc's among them).
    std::vector<std::string> strings;
    strings.push_back(QFile::encodeName(executable).toStdString());
    for (const QString& argument : arguments) {
        strings.push_back(argument.toLocal8Bit().toStdString());
    }
    std::vector<char*> argv;
    for (std::string& s : strings) {
        argv.push_back(s.data());
    }
    argv.push_back(nullptr);
    std::vector<std::string> environment;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        if (tempFolder.isEmpty() || std::strncmp(*entry, "TMPDIR=", 7) != 0) {
            environment.emplace_back(*entry);
        }
    }
    if (!tempFolder.isEmpty()) {
        environment.push_back("TMPDIR=" + QFile::encodeName(tempFolder).toStdString());
    }
    std::vector<char*> envp;
    for (std::string& s : environment) {
        envp.push_back(s.data());
    }
    envp.push_back(nullptr);

    rlimit limit{};
    int maxFd = 1024;
    if (::getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY) {
        maxFd = static_cast<int>(std::min<rlim_t>(limit.rlim_cur, 1 << 20));
    }

    int commands[2];  // browser reads [0] as fd 3
    int replies[2];   // browser writes [1] as fd 4
    int execError[2];
    if (::pipe2(commands, O_CLOEXEC) != 0) {
        *failure = QStringLiteral("could not create the browser's pipe: %1.").arg(Errno(errno));
        return nullptr;
    }
    if (::pipe2(replies, O_CLOEXEC) != 0) {
        *failure = QStringLiteral("could not create the browser's pipe: %1.").arg(Errno(errno));
        ::close(commands[0]);
        ::close(commands[1]);
        return nullptr;
    }
    if (::pipe2(execError, O_CLOEXEC) != 0) {
        *failure = QStringLiteral("could not create the browser's pipe: %1.").arg(Errno(errno));
        for (int fd : {commands[0], commands[1], replies[0], replies[1]}) {
            ::close(fd);
        }
        return nullptr;
    }
    const int devNull = ::open("/dev/null", O_RDWR | O_CLOEXEC);
    const pid_t parent = ::getpid();

    const pid_t pid = ::fork();
    if (pid == 0) {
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
        if (::getppid() != parent) {
            ::_exit(127);
        }
        // Move every source above the target numbers first, then place them.
        const int in = ::fcntl(commands[0], F_DUPFD, 6);
        const int out = ::fcntl(replies[1], F_DUPFD, 6);
        const int err = ::fcntl(execError[1], F_DUPFD, 6);
        const int null = devNull >= 0 ? ::fcntl(devNull, F_DUPFD, 6) : -1;
        if (in < 0 || out < 0 || err < 0 || null < 0) {
            die(errno);
        }
        execError[1] = err;
        if (::dup2(null, 0) < 0 || ::dup2(null, 1) < 0 || ::dup2(null, 2) < 0 ||
            ::dup2(in, 3) < 0 || ::dup2(out, 4) < 0 || ::dup3(err, 5, O_CLOEXEC) < 0) {
            die(errno);
        }
        execError[1] = 5;  // closed by a successful exec
#ifdef SYS_close_range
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
        for (int sig = 1; sig < NSIG; ++sig) {
            if (sig != SIGKILL && sig != SIGSTOP) {
                ::sigaction(sig, &defaults, nullptr);
            }
        }
        sigset_t none;
        sigemptyset(&none);
        ::sigprocmask(SIG_SETMASK, &none, nullptr);
        ::execve(argv[0], argv.data(), envp.data());
        die(errno);
    }

    const int forkError = errno;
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
        *failure = QStringLiteral("could not start %1: %2.").arg(executable, Errno(forkError));
        return nullptr;
    }
    // Blocks only until the exec: the pipe closes there, or carries the exec's errno.
    int childError = 0;
    ssize_t n;
    do {
        n = ::read(execError[0], &childError, sizeof childError);
    } while (n < 0 && errno == EINTR);
    ::close(execError[0]);
    if (n == static_cast<ssize_t>(sizeof childError)) {
        int status = 0;
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
        ::close(commands[1]);
        ::close(replies[0]);
        *failure = QStringLiteral("could not start %1: %2.").arg(executable, Errno(childError));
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
    Terminate(0);
}

int BrowserProcess::TakeCommandFd() {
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
    if (::killpg(pid_, 0) != 0 && errno != EPERM) {
        return false;
    }
    // Killed members may stay zombies until init reaps them; those count as gone.
    DIR* proc = ::opendir("/proc");
    if (proc == nullptr) {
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
    for (int waited = 0; waited < graceMs && !HasExited(); waited += 10) {
        SleepMs(10);
    }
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

namespace {

// How often a closing browser is looked at.
constexpr int kClosePollMs = 10;
// How often its group's members are looked for in /proc, a look that takes a while.
constexpr std::int64_t kGroupLookMs = 50;
// How long the killed members of a group may take to go before the profile goes all the same.
constexpr std::int64_t kGroupEndMs = 3000;

std::int64_t NowMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

struct ClosingBrowser {
    // Declared first, destroyed last: the folder goes after the process.
    std::unique_ptr<ProfileFolder> profile;
    std::unique_ptr<BrowserProcess> process;
    std::int64_t killAt = 0;         // the group is killed from here on
    std::int64_t removeBy = 0;       // set once it has exited: the folder goes by then
    std::int64_t nextGroupLook = 0;  // when the group's members are looked for next
};

class BrowserCloser {
  public:
    // Logging is used at destruction, so its category must outlive this object.
    BrowserCloser() { lcProcess(); }
    // At the program's exit.
    ~BrowserCloser() { FinishAll(); }

    void Add(ClosingBrowser browser) {
        closing_.push_back(std::move(browser));
        if (!timer_ && QCoreApplication::instance() != nullptr) {
            timer_ = new QTimer(QCoreApplication::instance());
            timer_->setInterval(kClosePollMs);
            QObject::connect(timer_, &QTimer::timeout, [this] { Poll(); });
            // Once per application object: it forgets its routines when they have run.
            qAddPostRoutine([] { Instance().FinishAll(); });
        }
        if (timer_) {
            timer_->start();
        } else {
            FinishAll();  // no event loop to do it later
        }
    }

    // Kills, reaps and removes everything still closing, blocking.
    void FinishAll() {
        for (ClosingBrowser& browser : closing_) {
            browser.process->Terminate(0);
        }
        closing_.clear();
        removals_.clear();  // each waits for its removal to end
        if (timer_) {
            timer_->stop();
        }
    }

    int Count() const { return static_cast<int>(closing_.size() + removals_.size()); }

    static BrowserCloser& Instance() {
        static BrowserCloser closer;
        return closer;
    }

  private:
    void Poll() {
        const std::int64_t now = NowMs();
        for (auto it = closing_.begin(); it != closing_.end();) {
            BrowserProcess& process = *it->process;
            if (it->removeBy == 0) {
                if (process.HasExited()) {  // reaps it and kills what is left of the group
                    it->removeBy = now + kGroupEndMs;
                } else if (now >= it->killAt) {
                    process.KillGroup();  // the exit follows at once; a later look reaps it
                }
            }
            if (it->removeBy != 0 && now >= it->nextGroupLook) {
                it->nextGroupLook = now + kGroupLookMs;
                if (now >= it->removeBy || !process.GroupExists()) {
                    qCDebug(lcProcess) << "browser" << process.Pid() << "closed";
                    // Removing thousands of files can take a good part of a second: off this
                    // thread, so that the event loop goes on meanwhile.
                    try {
                        removals_.push_back(std::async(
                            std::launch::async,
                            [folder = std::move(it->profile)]() mutable { folder.reset(); }));
                    } catch (const std::system_error&) {
                        // No thread to be had: the folder went here, with the task.
                    }
                    it = closing_.erase(it);
                    continue;
                }
            }
            ++it;
        }
        for (auto it = removals_.begin(); it != removals_.end();) {
            it = it->wait_for(std::chrono::seconds(0)) == std::future_status::ready
                     ? removals_.erase(it)
                     : std::next(it);
        }
        if (Count() == 0 && timer_) {
            timer_->stop();
        }
    }

    std::vector<ClosingBrowser> closing_;
    std::vector<std::future<void>> removals_;  // profile folders being removed
    QPointer<QTimer> timer_;
};

}  // namespace

void CloseInBackground(std::unique_ptr<BrowserProcess> process,
                       std::unique_ptr<ProfileFolder> profile, int graceMs) {
    if (!process) {
        return;  // the profile, if any, goes at once: no browser uses it
    }
    ClosingBrowser browser;
    browser.profile = std::move(profile);
    browser.process = std::move(process);
    browser.killAt = NowMs() + graceMs;
    BrowserCloser::Instance().Add(std::move(browser));
}

int BrowsersStillClosing() {
    return BrowserCloser::Instance().Count();
}

}  // namespace lumetra::platform
