#include "platform/browser/browser_profile.h"

#include "platform/browser/process_support.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <csignal>
#include <filesystem>
#include <system_error>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace lumetra::platform {

namespace {

constexpr char kLockFileName[] = ".lumetra-owner";
constexpr char kTempFolderName[] = "tmp";
constexpr char kHomeFolderName[] = "home";
constexpr char kFallbackBase[] = "/tmp";
// Chromium's singleton socket <temp>/org.chromium.Chromium.XXXXXX/SingletonSocket must fit
// a socket address of 107 bytes, or the browser will not start.
constexpr qsizetype kLongestBrowserTemp =
    107 - qsizetype(sizeof "/org.chromium.Chromium.XXXXXX/SingletonSocket") + 1;

void RemoveTree(const QString& path) {
    std::error_code error;
    // remove_all deletes symbolic links themselves, never what they point to.
    std::filesystem::remove_all(std::filesystem::path(QFile::encodeName(path).toStdString()),
                                error);
    if (error) {
        qCWarning(lcProcess) << "could not remove" << path << ":" << error.message().c_str();
    }
}

// The longest temp folder path that a profile in base gets (the pid at its widest).
qsizetype LongestTempFolderIn(const QString& base) {
    return QFile::encodeName(base).size() +
           qsizetype(sizeof "/lumetra-browser-4194304-XXXXXX/tmp") - 1;
}

}  // namespace

QString ProfileBaseFolder(const QString& tempDir) {
    // Qt names no temp folder (an empty path) when TMPDIR names a missing one: that must not
    // become the current folder.
    const QFileInfo base(tempDir);
    return base.isAbsolute() && base.isDir() &&
                   LongestTempFolderIn(QDir::cleanPath(tempDir)) <= kLongestBrowserTemp
               ? QDir::cleanPath(tempDir)
               : QString::fromLatin1(kFallbackBase);
}

std::unique_ptr<ProfileFolder> ProfileFolder::Create(const QString& tempDir, QString* failure) {
    QByteArray pattern = QFile::encodeName(QDir(tempDir).absoluteFilePath(
        QStringLiteral("%1%2-XXXXXX").arg(QLatin1String(kProfilePrefix)).arg(::getpid())));
    if (::mkdtemp(pattern.data()) == nullptr) {  // mode 0700
        *failure = QStringLiteral("could not create the browser's profile folder in %1: %2.")
                       .arg(tempDir, ErrnoText(errno));
        return nullptr;
    }
    const QString path = QFile::decodeName(pattern);
    const QByteArray lockPath = pattern + '/' + kLockFileName;
    const int lockFd =
        ::open(lockPath.constData(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (lockFd < 0 || ::flock(lockFd, LOCK_EX | LOCK_NB) != 0) {
        *failure = QStringLiteral("could not lock the browser's profile folder %1: %2.")
                       .arg(path, ErrnoText(errno));
        if (lockFd >= 0) {
            ::close(lockFd);
        }
        RemoveTree(path);
        return nullptr;
    }
    const QByteArray tempPath = pattern + '/' + kTempFolderName;
    const QByteArray homePath = pattern + '/' + kHomeFolderName;
    if (::mkdir(tempPath.constData(), 0700) != 0 || ::mkdir(homePath.constData(), 0700) != 0) {
        *failure = QStringLiteral("could not create the browser's temp folder in %1: %2.")
                       .arg(path, ErrnoText(errno));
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

EnvironmentOverrides ProfileFolder::BrowserEnvironment() const {
    const QByteArray home = QFile::encodeName(path_) + '/' + kHomeFolderName;
    EnvironmentOverrides environment = {
        {"HOME", home},
        {"XDG_CONFIG_HOME", home + "/.config"},
        {"XDG_CACHE_HOME", home + "/.cache"},
    };
    const QString temp = BrowserTempFolder();
    if (!temp.isEmpty()) {
        environment.append({"TMPDIR", QFile::encodeName(temp)});
    }
    return environment;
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

}  // namespace lumetra::platform
