#include "log/log_file.h"

#include <QFile>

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

}  // namespace

QString LogFilePath(const QString& programFolder) {
    return programFolder + QStringLiteral("/progress.log");
}

QByteArray LogRecord(const QString& logText) {
    if (logText.isEmpty()) {
        return {};
    }
    return (logText + QStringLiteral("\r\n")).toLocal8Bit();
}

AppendResult AppendToLogFile(const QString& path, const QByteArray& bytes) {
    const QByteArray name = QFile::encodeName(path);
    const int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0666);
    if (fd < 0) {
        return Failure(errno);
    }
    struct stat before {};
    if (::fstat(fd, &before) != 0) {
        const int error = errno;
        ::close(fd);
        return Failure(error);
    }
    qsizetype written = 0;
    while (written < bytes.size()) {
        const ssize_t n =
            ::write(fd, bytes.constData() + written, static_cast<size_t>(bytes.size() - written));
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            const int error = n < 0 ? errno : ENOSPC;
            // Take back a partial record rather than leave half of it in the file.
            [[maybe_unused]] const int undone = ::ftruncate(fd, before.st_size);
            ::close(fd);
            return Failure(error);
        }
        written += n;
    }
    if (::close(fd) != 0) {
        return Failure(errno);
    }
    return {true, {}};
}

}  // namespace lumetra
