/*
 * Reads the keyword list from a file or standard input and turns it into the keyword box's text.
 * ReadKeywordFile prepares a non-blocking descriptor and hands it to ReadAll, which collects raw
 * bytes up to the limit; ParseKeywordFile then works on bytes alone, without any I/O. Both report
 * trouble in an error string, to be checked before the result is used.
 */
#include "batch/keyword_file.h"

#include <QFile>
#include <QStringDecoder>
#include <QStringList>

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace lumetra {
namespace {

QString SystemError(int errorNumber) {
    return QString::fromLocal8Bit(std::strerror(errorNumber));
}

KeywordFileRead Failed(QString error) {
    KeywordFileRead read;
    read.error = std::move(error);
    return read;
}

// Reads fd to its end; the descriptor is non-blocking, so a wait happens only in poll.
KeywordFileRead ReadAll(int fd, int cancelFd) {
    KeywordFileRead read;
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n > 0) {
            // Tested before appending, so bytes never exceeds the limit: 16 full buffers of 65536
            // make exactly 1 MiB and pass, one byte more is refused.
            if (read.bytes.size() + n > kKeywordFileLimit) {
                return Failed(QStringLiteral("it is larger than %1 MiB")
                                  .arg(kKeywordFileLimit / (1024 * 1024)));
            }
            read.bytes.append(buffer, n);
            continue;
        }
        if (n == 0) {
            return read;
        }
        if (errno == EINTR) {
            continue;
        }
        // Only a read that would block goes on to poll; other errors end the read, and what was
        // collected so far is dropped.
        if (errno != EAGAIN && errno != EWOULDBLOCK) {
            return Failed(SystemError(errno));
        }
        pollfd fds[2] = {{fd, POLLIN, 0}, {cancelFd, POLLIN, 0}};
        // Without a cancelFd only the first entry is polled. The timeout of -1 waits without
        // limit.
        const int ready = ::poll(fds, cancelFd >= 0 ? 2 : 1, -1);
        if (ready < 0 && errno != EINTR) {
            return Failed(SystemError(errno));
        }
        // After an EINTR from poll, revents still holds its initial 0, so the loop simply tries
        // the read again.
        if (cancelFd >= 0 && (fds[1].revents & POLLIN) != 0) {
            KeywordFileRead stopped = Failed(QStringLiteral("interrupted by a signal"));
            stopped.interrupted = true;
            return stopped;
        }
    }
}

}  // namespace

KeywordFileRead ReadKeywordFile(const QString& path, int cancelFd) {
    if (path == QStringLiteral("-")) {
        const int flags = ::fcntl(STDIN_FILENO, F_GETFL);
        if (flags < 0) {
            return Failed(SystemError(errno));
        }
        // Standard input may be shared with other programs: its flags are put back.
        ::fcntl(STDIN_FILENO, F_SETFL, flags | O_NONBLOCK);
        // ReadAll has several ways out; going through one result here lets the flags be restored
        // after each of them.
        KeywordFileRead read = ReadAll(STDIN_FILENO, cancelFd);
        ::fcntl(STDIN_FILENO, F_SETFL, flags);
        return read;
    }
    // Non-blocking: a named pipe opens without waiting for its writer.
    const int fd =
        ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) {
        return Failed(SystemError(errno));
    }
    struct stat info {};
    // Opening a folder read-only succeeds, so it has to be recognised here to get its own message.
    if (::fstat(fd, &info) == 0 && S_ISDIR(info.st_mode)) {
        ::close(fd);
        return Failed(QStringLiteral("it is a folder"));
    }
    KeywordFileRead read = ReadAll(fd, cancelFd);
    ::close(fd);
    return read;
}

KeywordFileText ParseKeywordFile(const QByteArray& bytes) {
    KeywordFileText result;
    QStringList keywords;
    const QList<QByteArray> lines = bytes.split('\n');
    for (qsizetype index = 0; index < lines.size(); ++index) {
        QByteArray line = lines[index];
        // For "a\r\n\r\nb\n" the split gives "a\r", "\r", "b" and an empty piece; the result is
        // two keywords, "a" and "b".
        if (line.endsWith('\r')) {
            line.chop(1);
        }
        if (index == 0 && line.startsWith("\xEF\xBB\xBF")) {
            line.remove(0, 3);
        }
        // Blank lines count too, so the number matches the line in the file.
        const QString number = QString::number(index + 1);
        if (line.contains('\0')) {
            result.error = QStringLiteral("line %1 holds a NUL character").arg(number);
            return result;
        }
        // Stateless makes a sequence cut off at the line's end an error, where a stateful decoder
        // would wait for more bytes.
        QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        const QString keyword = decoder(line);
        if (decoder.hasError()) {
            result.error = QStringLiteral("line %1 is not UTF-8 text").arg(number);
            return result;
        }
        // An empty line counts as blank as well, since all_of holds for an empty range.
        const bool blank = std::all_of(keyword.begin(), keyword.end(),
                                       [](QChar c) { return c == u' ' || c == u'\t'; });
        if (!blank) {
            keywords << keyword;
        }
    }
    if (keywords.isEmpty()) {
        result.error = QStringLiteral("it holds no keyword");
        return result;
    }
    result.keywords = static_cast<int>(keywords.size());
    result.boxText = keywords.join(QStringLiteral("\r\n"));
    return result;
}

}  // namespace lumetra
