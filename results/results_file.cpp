/*
 * Writes delimited or JSON records to a path, either in place or through a temporary file that is
 * renamed over the target. ResolveOutputTarget follows links and decides which way applies, and
 * Open acts on that decision, then writes the header. Write sends a stream's records straight to
 * WriteBytes but collects a temporary file's records in pending_, which Flush empties. Commit
 * finishes the job, while Discard, also run by the destructor, removes a temporary file that was
 * not committed. The first error sticks in error_ and errorNumber_ and makes later writes return
 * false. GuardStandardStreams has to run before other descriptors are opened, because its record
 * of closed streams is what Descriptor consults.
 */
#include "results/results_file.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QRegularExpression>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <ctime>
#include <utility>

namespace lumetra {
namespace {

QString SystemError(int errorNumber) {
    return QString::fromLocal8Bit(std::strerror(errorNumber));
}

// The returned bytes must outlive the system call that reads them. Calling constData() on the
// temporary inside the call's argument list is enough, since it lives until the full expression
// ends.
QByteArray Native(const QString& path) {
    return QFile::encodeName(path);
}

// A descriptor of this process named by a path: /dev/stdout, /dev/fd/1, /proc/self/fd/1 and
// the like. -1 for any other path.
int DescriptorNamed(const QString& path) {
    // Group 1 is set only for the /proc/<number>/fd form, and group 2 is the descriptor number.
    static const QRegularExpression named(
        QStringLiteral("^/(?:dev/fd|proc/(?:self|thread-self|(\\d+))/fd)/(\\d+)$"));
    if (path == QStringLiteral("/dev/stdout")) {
        return STDOUT_FILENO;
    }
    if (path == QStringLiteral("/dev/stderr")) {
        return STDERR_FILENO;
    }
    const QRegularExpressionMatch match = named.match(path);
    // A numeric process ID must be this process's own, as another process's descriptor numbers
    // mean nothing here. Digits too long for toLongLong convert to 0, which never equals getpid().
    if (!match.hasMatch() ||
        (match.hasCaptured(1) && match.captured(1).toLongLong() != ::getpid())) {
        return -1;
    }
    bool ok = false;
    const int fd = match.captured(2).toInt(&ok);
    // A descriptor number too large for int clears ok and is treated as an ordinary path.
    return ok ? fd : -1;
}

// The standard streams GuardStandardStreams found closed, one bit per descriptor.
int closedStandardStreams = 0;

OutputTarget Refused(const QString& file, const QString& error) {
    return {OutputTarget::Kind::kRefused, file, -1, error};
}

// Accepts a descriptor only if it is open and writable. Nothing is duplicated here; Open does that
// later.
OutputTarget Descriptor(int fd, const QString& path) {
    // This has to come before fcntl: a guarded descriptor is now open on /dev/null and would pass
    // the checks below, so the rows would vanish silently. For descriptor 1 the bit tested is 1 <<
    // 1 = 2. The comparison with STDERR_FILENO also keeps the shift small.
    if (fd <= STDERR_FILENO && (closedStandardStreams & (1 << fd)) != 0) {
        return Refused(path, SystemError(EBADF));
    }
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags < 0) {
        return Refused(path, SystemError(errno));
    }
    // The access mode is a field of several values rather than a single bit, so it is masked out
    // and compared. Write-only and read-write both pass.
    if ((flags & O_ACCMODE) == O_RDONLY) {
        return Refused(path, QStringLiteral("it is open for reading only"));
    }
    return {OutputTarget::Kind::kStream, path, fd, {}};
}

// A file is replaced by renaming over it, which needs the folder's permission, not the file's.
QString FolderRefuses(const QString& file) {
    // For a bare file name path() gives ".", so the current folder is checked.
    const QString folder = QFileInfo(file).path();
    struct stat info {};
    if (::stat(Native(folder).constData(), &info) != 0) {
        return SystemError(errno);
    }
    if (!S_ISDIR(info.st_mode)) {
        return SystemError(ENOTDIR);
    }
    // Creating and renaming entries in a folder needs both write and search permission on it.
    if (::access(Native(folder).constData(), W_OK | X_OK) != 0) {
        return QStringLiteral("the folder %1 cannot be written: %2")
            .arg(folder, SystemError(errno));
    }
    return {};
}

OutputTarget ReplaceOrRefuse(const QString& file) {
    const QString refused = FolderRefuses(file);
    if (!refused.isEmpty()) {
        return Refused(file, refused);
    }
    return {OutputTarget::Kind::kReplace, file, -1, {}};
}

// The name is in the target's own folder so that the final rename stays within one file system.
// For example, /data/out.csv may give /data/.out.csv.k3x9ab07.part. Uniqueness is not promised
// here; Open's O_EXCL detects a clash and asks for another name.
QString TemporaryName(const QString& file) {
    const QFileInfo info(file);
    static constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    QString suffix;
    for (int i = 0; i < 8; ++i) {
        // The bound is exclusive and sizeof counts the terminating NUL, so subtracting 1 leaves
        // the 36 letters and digits.
        suffix += QChar::fromLatin1(
            kLetters[QRandomGenerator::global()->bounded(int(sizeof kLetters - 1))]);
    }
    return info.path() + QStringLiteral("/.") + info.fileName() + QChar(u'.') + suffix +
           QStringLiteral(".part");
}

}  // namespace

void GuardStandardStreams() {
    for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
        // Only EBADF means that the descriptor is closed; any other result leaves it alone.
        if (::fcntl(fd, F_GETFD) >= 0 || errno != EBADF) {
            continue;
        }
        closedStandardStreams |= 1 << fd;
        // The lowest free number: fd itself, as the lower ones are open by now.
        const int opened = ::open("/dev/null", fd == STDIN_FILENO ? O_RDONLY : O_WRONLY);
        if (opened >= 0 && opened != fd) {
            ::dup2(opened, fd);
            ::close(opened);
        }
    }
}

OutputTarget ResolveOutputTarget(const QString& path) {
    if (path == QStringLiteral("-")) {
        return Descriptor(STDOUT_FILENO, path);
    }
    if (path.isEmpty()) {
        return Refused(path, SystemError(ENOENT));
    }
    // Each pass looks at one path: it either returns a verdict or replaces current with what the
    // link points to. Up to 40 links are followed, the 41st pass being there to look at what the
    // last one names. A loop of links ends in ELOOP.
    QString current = path;
    // As many links as the system follows itself.
    for (int hop = 0; hop <= 40; ++hop) {
        // Tested before lstat, because the link text behind a descriptor path may be something
        // like "pipe:[1234]", which cannot be followed as a path.
        if (const int fd = DescriptorNamed(current); fd >= 0) {
            return Descriptor(fd, current);
        }
        struct stat info {};
        if (::lstat(Native(current).constData(), &info) != 0) {
            // Nothing exists under this name, which is fine for a new file or the target of a
            // dangling link. A missing folder gives ENOENT too, and FolderRefuses then reports it.
            if (errno == ENOENT) {
                return ReplaceOrRefuse(current);
            }
            return Refused(current, SystemError(errno));
        }
        if (S_ISLNK(info.st_mode)) {
            char buffer[PATH_MAX];
            const ssize_t n = ::readlink(Native(current).constData(), buffer, sizeof buffer);
            if (n <= 0) {
                return Refused(current, SystemError(n < 0 ? errno : ENOENT));
            }
            const QString text = QFile::decodeName(QByteArray(buffer, static_cast<int>(n)));
            // A relative link counts from the folder that holds the link, not from the current
            // folder: /a/b/link pointing to ../out.csv becomes /a/b/../out.csv.
            current =
                QDir::isAbsolutePath(text) ? text : QFileInfo(current).path() + QChar(u'/') + text;
            continue;
        }
        if (S_ISREG(info.st_mode)) {
            // The rename would succeed without write permission on the file itself, so this check
            // is what makes a read-only file refuse.
            if (::access(Native(current).constData(), W_OK) != 0) {
                return Refused(current, SystemError(errno));
            }
            return ReplaceOrRefuse(current);
        }
        if (S_ISFIFO(info.st_mode) || S_ISCHR(info.st_mode)) {
            // The descriptor stays -1, which tells Open to open the path itself.
            return {OutputTarget::Kind::kStream, current, -1, {}};
        }
        return Refused(current, S_ISDIR(info.st_mode)    ? QStringLiteral("it is a folder")
                                : S_ISBLK(info.st_mode)  ? QStringLiteral("it is a block device")
                                : S_ISSOCK(info.st_mode) ? QStringLiteral("it is a socket")
                                                         : QStringLiteral("it is not a file"));
    }
    return Refused(current, SystemError(ELOOP));
}

ResultsFile::ResultsFile(const QString& path, ResultsFormat format, const RecordLayout& layout)
    : path_(path), format_(format), layout_(layout) {}

ResultsFile::~ResultsFile() {
    Discard();
}

// Keeps the first error, as later ones are usually consequences of it. Returns false so that
// callers can fail and return in one statement.
bool ResultsFile::Fail(int errorNumber) {
    if (!Failed()) {
        errorNumber_ = errorNumber;
        error_ = SystemError(errorNumber);
    }
    return false;
}

bool ResultsFile::Open() {
    target_ = ResolveOutputTarget(path_);
    switch (target_.kind) {
        case OutputTarget::Kind::kRefused:
            // Only the text is set, and errorNumber_ stays 0. Failed() therefore tests both
            // fields.
            error_ = target_.error;
            return false;
        case OutputTarget::Kind::kStream:
            // Numbers from 3 up keep the duplicate off the standard streams. Closing it later
            // leaves the process's own descriptor open.
            if (target_.fd >= 0) {
                // Shares the offset and flags: standard output appends where the shell said so.
                fd_ = ::fcntl(target_.fd, F_DUPFD_CLOEXEC, 3);
            } else {
                // Without a reader a named pipe refuses at once rather than waiting for one.
                fd_ = ::open(Native(target_.file).constData(),
                             O_WRONLY | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
                if (fd_ < 0 && errno == ENXIO) {
                    error_ = QStringLiteral("no program reads from the named pipe");
                    return false;
                }
                // Back to blocking mode once open: otherwise a full pipe would give EAGAIN, which
                // WriteBytes treats as a failure.
                if (fd_ >= 0) {
                    ::fcntl(fd_, F_SETFL, ::fcntl(fd_, F_GETFL) & ~O_NONBLOCK);
                }
            }
            if (fd_ < 0) {
                return Fail(errno);
            }
            break;
        case OutputTarget::Kind::kReplace: {
            struct stat existing {};
            const bool replaces = ::stat(Native(target_.file).constData(), &existing) == 0;
            // O_EXCL never opens an existing file, so a name already taken gives EEXIST and
            // another is tried; any other error ends the loop at once.
            for (int attempt = 0; attempt < 100 && fd_ < 0; ++attempt) {
                temporary_ = TemporaryName(target_.file);
                fd_ = ::open(Native(temporary_).constData(),
                             O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, 0666);
                if (fd_ < 0 && errno != EEXIST) {
                    break;
                }
            }
            if (fd_ < 0) {
                // The name was not created by this object, so it is forgotten before Discard could
                // unlink somebody else's file.
                temporary_.clear();
                return Fail(errno);
            }
            if (replaces) {
                // Owner first: changing it clears the set-user-ID and set-group-ID bits. Only
                // root may give a file away; anyone else's copy is their own.
                [[maybe_unused]] const int owned =
                    ::fchown(fd_, existing.st_uid, existing.st_gid) == 0 ||
                    ::fchown(fd_, static_cast<uid_t>(-1), existing.st_gid) == 0;
                // The mask keeps the permission, set-ID and sticky bits and drops the file type.
                // errno is saved first because the close and unlink in Discard may change it.
                if (::fchmod(fd_, existing.st_mode & 07777) != 0) {
                    const int error = errno;
                    Discard();
                    return Fail(error);
                }
            }
            break;
        }
    }
    // For JSON lines the header is empty, and WriteBytes then succeeds without a system call.
    return WriteBytes(RecordHeader(format_, layout_));
}

bool ResultsFile::WriteBytes(const QByteArray& bytes) {
    if (fd_ < 0 || Failed()) {
        return false;
    }
    // A reader that left gives EPIPE here instead of a SIGPIPE that ends the program.
    sigset_t pipeSignal;
    sigset_t previous;
    sigemptyset(&pipeSignal);
    sigaddset(&pipeSignal, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipeSignal, &previous);
    sigset_t pending;
    sigpending(&pending);
    // A SIGPIPE that was pending before the write belongs to someone else and must not be consumed
    // below.
    const bool wasPending = sigismember(&pending, SIGPIPE) == 1;
    qsizetype written = 0;
    int error = 0;
    // write() may take only part of the bytes, so the loop continues from where it stopped. A
    // result of 0 is turned into ENOSPC, since retrying it could go on forever.
    while (written < bytes.size()) {
        const ssize_t n =
            ::write(fd_, bytes.constData() + written, static_cast<size_t>(bytes.size() - written));
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            error = n < 0 ? errno : ENOSPC;
            break;
        }
        written += n;
    }
    // Takes the SIGPIPE this write raised off the pending set while it is still blocked; restoring
    // the mask first would deliver it. The zero timeout means no waiting.
    if (error == EPIPE && !wasPending) {
        const timespec now{};
        sigtimedwait(&pipeSignal, nullptr, &now);
    }
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    return error == 0 || Fail(error);
}

bool ResultsFile::Write(const QStringList& row) {
    if (Streams()) {
        return WriteBytes(Record(format_, layout_, row));
    }
    // A temporary file has no reader to wait for a record: it gets them in large writes.
    if (fd_ < 0 || Failed()) {
        return false;
    }
    pending_ += Record(format_, layout_, row);
    // Below 64 KiB the record is only buffered, so true does not yet mean written. A failed write
    // shows up at the Flush that reaches the limit, or in Commit.
    return pending_.size() < kPendingLimit || Flush();
}

bool ResultsFile::Flush() {
    // Empties the buffer whether or not the write succeeds, so no record is sent twice.
    const QByteArray bytes = std::exchange(pending_, {});
    return WriteBytes(bytes);
}

// The order matters: flush, sync, close, then rename. The target's name changes hands only after
// every step that can report lost data has passed. A second call after success fails, as the
// descriptor is gone.
bool ResultsFile::Commit() {
    if (fd_ < 0 && !Failed()) {
        error_ = QStringLiteral("the file was not opened");
    }
    if (fd_ >= 0) {
        Flush();
    }
    if (Failed()) {
        Discard();
        return false;
    }
    // Syncing before the rename keeps a crash from leaving the target's name on a file whose data
    // never reached the disk. Streams are not synced.
    if (!temporary_.isEmpty() && ::fdatasync(fd_) != 0) {
        const int error = errno;
        Discard();
        return Fail(error);
    }
    const int fd = fd_;
    // Cleared before close so that Discard cannot close the same number again, by which time it
    // may belong to another file.
    fd_ = -1;
    if (::close(fd) != 0 && errno != EINTR) {
        const int error = errno;
        Discard();
        return Fail(error);
    }
    if (!temporary_.isEmpty()) {
        if (::rename(Native(temporary_).constData(), Native(target_.file).constData()) != 0) {
            const int error = errno;
            Discard();
            return Fail(error);
        }
        // The file now lives under its final name; with this cleared, the destructor's Discard has
        // nothing to remove.
        temporary_.clear();
    }
    return true;
}

// Can be called repeatedly, as each resource is forgotten once released. error_ is left untouched,
// so the reason survives for the caller.
void ResultsFile::Discard() {
    pending_.clear();
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
    }
    if (!temporary_.isEmpty()) {
        ::unlink(Native(temporary_).constData());
        temporary_.clear();
    }
}

QString WriteResultsFile(const QString& path, ResultsFormat format, const QList<QStringList>& rows,
                         const RecordLayout& layout) {
    ResultsFile file(path, format, layout);
    if (!file.Open()) {
        return file.Error();
    }
    for (const QStringList& row : rows) {
        // Stopping early needs no handling of its own: Commit sees the stored error, discards the
        // temporary file and returns false.
        if (!file.Write(row)) {
            break;
        }
    }
    return file.Commit() ? QString() : file.Error();
}

}  // namespace lumetra
