/*
 * Builds log records and appends them to a file through POSIX calls, or tests beforehand whether
 * that could work. LogRecord's bytes are meant for AppendToLogFile, which opens, checks, writes
 * and closes in one call, so no descriptor is kept between records. Both the append and the test
 * refuse file kinds through NotRegular and report system errors through Failure.
 */
#include "log/log_file.h"

#include <QFile>
#include <QFileInfo>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace lumetra {
namespace {

AppendResult Failure(int error) {
    return {false, QString::fromLocal8Bit(std::strerror(error))};
}

// The reason a file of this kind is refused; empty for a regular file.
QString NotRegular(mode_t mode) {
    if (S_ISREG(mode)) {
        return {};
    }
    const char* kind = S_ISFIFO(mode)   ? "a named pipe"
                       : S_ISCHR(mode)  ? "a device"
                       : S_ISBLK(mode)  ? "a device"
                       : S_ISSOCK(mode) ? "a socket"
                       : S_ISDIR(mode)  ? "a folder"
                                        : "not a file";
    return QStringLiteral("it is %1, not a regular file").arg(QLatin1String(kind));
}

}  // namespace

QString LogFilePath(const QString& programFolder) {
    return programFolder + QStringLiteral("/progress.log");
}

QByteArray LogRecord(const QString& logText) {
    if (logText.isEmpty()) {
        return {};
    }
    // "abc" gives five bytes, the last two being CR and LF.
    return (logText + QStringLiteral("\r\n")).toLocal8Bit();
}

AppendResult AppendToLogFile(const QString& path, const QByteArray& bytes) {
    const QByteArray name = QFile::encodeName(path);
    // Non-blocking, so that a named pipe without a reader cannot hold the window in open().
    const int fd =
        ::open(name.constData(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC | O_NONBLOCK, 0666);
    if (fd < 0) {
        const int error = errno;
        // A pipe without a reader fails to open with a vague system error; stat finds the kind of
        // file and gives the clearer reason. The open's errno is saved first because stat may
        // overwrite it.
        struct stat existing {};
        if (::stat(name.constData(), &existing) == 0 && !NotRegular(existing.st_mode).isEmpty()) {
            return {false, NotRegular(existing.st_mode)};
        }
        return Failure(error);
    }
    // Examines the opened file itself, which also catches a pipe that does have a reader. The size
    // is kept as the point to cut back to.
    struct stat before {};
    if (::fstat(fd, &before) != 0) {
        const int error = errno;
        ::close(fd);
        return Failure(error);
    }
    if (const QString refused = NotRegular(before.st_mode); !refused.isEmpty()) {
        ::close(fd);
        return {false, refused};
    }
    ::fcntl(fd, F_SETFL, O_APPEND);  // back to plain blocking writes
    qsizetype written = 0;
    while (written < bytes.size()) {
        const ssize_t n =
            ::write(fd, bytes.constData() + written, static_cast<size_t>(bytes.size() - written));
        // Interrupted before anything was written, so the same bytes are tried again.
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            // A write of 0 bytes sets no errno, so it is reported as a full disk.
            const int error = n < 0 ? errno : ENOSPC;
            // Take back a partial record rather than leave half of it in the file.
            [[maybe_unused]] const int undone = ::ftruncate(fd, before.st_size);
            ::close(fd);
            return Failure(error);
        }
        // A write may take only part: after 6 of 10 bytes, the next starts at offset 6 with 4
        // left.
        written += n;
    }
    // Some file systems report a failed write only on close.
    if (::close(fd) != 0) {
        return Failure(errno);
    }
    return {true, {}};
}

AppendResult CheckLogFileTarget(const QString& path) {
    const QByteArray name = QFile::encodeName(path);
    struct stat existing {};
    if (::stat(name.constData(), &existing) == 0) {
        if (const QString refused = NotRegular(existing.st_mode); !refused.isEmpty()) {
            return {false, refused};
        }
        return ::access(name.constData(), W_OK) == 0 ? AppendResult{true, {}} : Failure(errno);
    }
    // Only a missing file is judged by its folder; other errors are final.
    if (errno != ENOENT) {
        return Failure(errno);
    }
    const QByteArray folder = QFile::encodeName(QFileInfo(path).path());
    if (::stat(folder.constData(), &existing) != 0) {
        return Failure(errno);
    }
    if (!S_ISDIR(existing.st_mode)) {
        return Failure(ENOTDIR);
    }
    // Creating a file needs both write and search permission on the folder.
    return ::access(folder.constData(), W_OK | X_OK) == 0 ? AppendResult{true, {}} : Failure(errno);
}

}  // namespace lumetra
