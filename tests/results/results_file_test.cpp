// What writing a results file does to whatever is at its path: regular files replaced whole
// (keeping mode, owner and the other names of a hard link apart), links followed, pipes and
// devices written in place with their errors kept, standard output as the shell set it up.
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

#include "results/results_file.h"
#include "results/results_format.h"
#include "tests/support/qt_printers.h"

namespace lumetra {
namespace {

using Kind = OutputTarget::Kind;

// One record of six fields. The expected bytes are built with ResultsHeader and ResultsRecord, so
// these tests check where the bytes go, not how a record is formatted.
const QStringList kRow = {"k", "1", "1", "t", "d", "l"};

// The marker keeps a file that cannot be opened from passing for an empty one.
QByteArray Read(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(unreadable)");
}

// A failed ASSERT leaves only this helper, not the calling test. The file is closed on return, so
// the bytes are there for the system calls that follow.
void Put(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// The result is a temporary: constData() on it is valid only until the end of the full expression,
// which is long enough for one system call.
QByteArray Native(const QString& path) {
    return QFile::encodeName(path);
}

// The word struct is needed because the function stat hides the type of the same name. Links are
// followed. EXPECT is used since ASSERT cannot stand in a function that returns a value; on
// failure the caller gets a zeroed struct.
struct stat Stat(const QString& path) {
    struct stat info {};
    EXPECT_EQ(::stat(Native(path).constData(), &info), 0) << path.toStdString();
    return info;
}

// Each test gets a temporary folder of its own, removed with its contents when the fixture is
// destroyed.
class ResultsFileTest : public ::testing::Test {
  protected:
    void SetUp() override { ASSERT_TRUE(dir.isValid()); }
    QString Path(const char* name) const { return dir.filePath(QString::fromUtf8(name)); }
    // Nothing but the names given: no temporary file is left beside them.
    QStringList Entries() const {
        // Hidden lets names with a leading dot show up, and System adds pipes, sockets and broken
        // links. The list comes sorted by name, so expected lists must be sorted too.
        return QDir(dir.path())
            .entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
    }
    QTemporaryDir dir;
};

// Links are followed to their end, even when nothing exists there yet, and the target names that
// final file. Resolving must not depend on a reader at the pipe, as none is open here.
TEST_F(ResultsFileTest, EachKindOfTargetIsReplacedStreamedOrRefused) {
    Put(Path("ranks.csv"), "old\n");
    // Link texts are relative, so they resolve inside the temporary folder; chain.csv takes two
    // steps to reach ranks.csv.
    ASSERT_EQ(::symlink("ranks.csv", Native(Path("link.csv")).constData()), 0);
    ASSERT_EQ(::symlink("link.csv", Native(Path("chain.csv")).constData()), 0);
    ASSERT_EQ(::symlink("new.csv", Native(Path("dangling.csv")).constData()), 0);
    ASSERT_EQ(::mkfifo(Native(Path("pipe")).constData(), 0600), 0);
    ASSERT_EQ(::symlink("/dev/null", Native(Path("null")).constData()), 0);
    ASSERT_TRUE(QDir().mkdir(Path("folder")));
    const int socketFd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const QByteArray socketPath = Native(Path("socket"));
    // sun_path is a short fixed array, so a long temporary path may not fit. Strictly less leaves
    // room for the terminating null, which the zeroed struct supplies.
    ASSERT_LT(socketPath.size(), qsizetype(sizeof address.sun_path));
    std::memcpy(address.sun_path, socketPath.constData(), socketPath.size());
    // Binding is what creates the socket's entry in the folder.
    ASSERT_EQ(::bind(socketFd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    const int readOnly = ::open("/dev/null", O_RDONLY);
    // Duplicating and then closing gives a number known to be closed. Any descriptor opened and
    // kept open before the cases run could take that number and spoil the "Bad file descriptor"
    // case.
    const int closed = ::dup(readOnly);
    ::close(closed);
    const struct {
        QString path;
        Kind kind;
        QString file;  // where the records end up
        const char* error;
    } cases[] = {
        {Path("ranks.csv"), Kind::kReplace, Path("ranks.csv"), ""},
        {Path("new.csv"), Kind::kReplace, Path("new.csv"), ""},
        {Path("chain.csv"), Kind::kReplace, Path("ranks.csv"), ""},
        {Path("dangling.csv"), Kind::kReplace, Path("new.csv"), ""},
        {Path("pipe"), Kind::kStream, Path("pipe"), ""},
        {Path("null"), Kind::kStream, QStringLiteral("/dev/null"), ""},
        {QStringLiteral("/dev/full"), Kind::kStream, QStringLiteral("/dev/full"), ""},
        {QStringLiteral("-"), Kind::kStream, QStringLiteral("-"), ""},
        {QStringLiteral("/dev/stdout"), Kind::kStream, QStringLiteral("/dev/stdout"), ""},
        {QStringLiteral("/dev/fd/%1").arg(closed), Kind::kRefused, {}, "Bad file descriptor"},
        {QStringLiteral("/proc/self/fd/%1").arg(readOnly),
         Kind::kRefused,
         {},
         "it is open for reading only"},
        {Path("folder"), Kind::kRefused, {}, "it is a folder"},
        {Path("socket"), Kind::kRefused, {}, "it is a socket"},
        {Path("missing/ranks.csv"), Kind::kRefused, {}, "No such file or directory"},
        {Path("ranks.csv/x"), Kind::kRefused, {}, "Not a directory"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        const OutputTarget target = ResolveOutputTarget(c.path);
        EXPECT_EQ(target.kind, c.kind);
        EXPECT_EQ(target.error, QString::fromUtf8(c.error));
        // A refused target promises only its error text, so its file is left unchecked.
        if (c.kind != Kind::kRefused) {
            EXPECT_EQ(target.file, c.file);
        }
    }
    // The standard streams must resolve to the process's own descriptors 1 and 2.
    EXPECT_EQ(ResolveOutputTarget(QStringLiteral("/dev/stdout")).fd, STDOUT_FILENO);
    EXPECT_EQ(ResolveOutputTarget(QStringLiteral("/dev/stderr")).fd, STDERR_FILENO);
    ::close(socketFd);
    ::close(readOnly);
}

TEST_F(ResultsFileTest, AReplacedFileKeepsItsModeAndItsOtherNamesTheOldContents) {
    Put(Path("ranks.csv"), "old\n");
    // 0640 differs from both the usual 0644 of a new file and the 0600 of a temporary one, so a
    // mode that was not carried over shows.
    ASSERT_EQ(::chmod(Native(Path("ranks.csv")).constData(), 0640), 0);
    // A second name for the same inode: writing in place would change snapshot.csv too, while
    // replacing the file leaves it with the old contents.
    ASSERT_EQ(
        ::link(Native(Path("ranks.csv")).constData(), Native(Path("snapshot.csv")).constData()), 0);
    ASSERT_EQ(::symlink("ranks.csv", Native(Path("link.csv")).constData()), 0);
    const struct stat before = Stat(Path("ranks.csv"));
    {
        // Opened through the link, so the replacement has to land on ranks.csv and not on link.csv
        // itself.
        ResultsFile file(Path("link.csv"), ResultsFormat::kCsv);
        ASSERT_TRUE(file.Open()) << file.Error().toStdString();
        EXPECT_FALSE(file.Streams());
        EXPECT_TRUE(file.Write(kRow));
        EXPECT_EQ(Read(Path("ranks.csv")), "old\n");  // nothing shows before Commit
        ASSERT_TRUE(file.Commit()) << file.Error().toStdString();
    }
    const QByteArray rows =
        ResultsHeader(ResultsFormat::kCsv) + ResultsRecord(ResultsFormat::kCsv, kRow);
    EXPECT_EQ(Read(Path("ranks.csv")), rows);
    const struct stat after = Stat(Path("ranks.csv"));
    // The mask drops the file type and keeps the permission bits with set-user-ID, set-group-ID
    // and sticky.
    EXPECT_EQ(after.st_mode & 07777, 0640u);
    EXPECT_EQ(after.st_uid, before.st_uid);
    EXPECT_EQ(after.st_gid, before.st_gid);
    // The link stays a link; the hard link's other name keeps what it held.
    EXPECT_TRUE(QFileInfo(Path("link.csv")).isSymLink());
    EXPECT_EQ(Read(Path("snapshot.csv")), "old\n");
    EXPECT_EQ(Entries(), (QStringList{"link.csv", "ranks.csv", "snapshot.csv"}));
}

// Mode 0444 does not stop root from writing, so the replacement must succeed and still end up
// read-only and owned by 65534.
TEST_F(ResultsFileTest, AsRootAReplacedFileKeepsItsOwnerAndReadOnlyMode) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "only root can give a file to another owner";
    }
    Put(Path("ranks.csv"), "old\n");
    ASSERT_EQ(::chown(Native(Path("ranks.csv")).constData(), 65534, 65534), 0);
    ASSERT_EQ(::chmod(Native(Path("ranks.csv")).constData(), 0444), 0);
    // WriteResultsFile returns the error text; an empty string means success.
    ASSERT_EQ(WriteResultsFile(Path("ranks.csv"), ResultsFormat::kTsv, {kRow}), QString());
    const struct stat after = Stat(Path("ranks.csv"));
    EXPECT_EQ(after.st_mode & 07777, 0444u);
    EXPECT_EQ(after.st_uid, 65534u);
    EXPECT_EQ(after.st_gid, 65534u);
    EXPECT_EQ(Read(Path("ranks.csv")),
              ResultsHeader(ResultsFormat::kTsv) + ResultsRecord(ResultsFormat::kTsv, kRow));
}

TEST_F(ResultsFileTest, DiscardAndAFailedWriteLeaveTheTargetAsItWas) {
    Put(Path("ranks.csv"), "old\n");
    {
        ResultsFile file(Path("ranks.csv"), ResultsFormat::kCsv);
        ASSERT_TRUE(file.Open());
        // A row is written first so that Discard has pending output to throw away.
        file.Write(kRow);
        file.Discard();
        EXPECT_FALSE(file.Commit());  // nothing left to commit
    }
    EXPECT_EQ(Read(Path("ranks.csv")), "old\n");
    // Discard also removes whatever was written beside the target.
    EXPECT_EQ(Entries(), QStringList{"ranks.csv"});
}

TEST_F(ResultsFileTest, DevicesAndPipesAreWrittenInPlaceAndTheirErrorsKept) {
    // /dev/null stays a device, and nothing lands beside it.
    EXPECT_EQ(WriteResultsFile(QStringLiteral("/dev/null"), ResultsFormat::kCsv, {kRow}),
              QString());
    EXPECT_TRUE(QFileInfo(QStringLiteral("/dev/null")).exists());
    // The type is checked because a rename over the path, possible for root, would leave a regular
    // file where the device was.
    EXPECT_EQ(Stat(QStringLiteral("/dev/null")).st_mode & S_IFMT, S_IFCHR);

    // Every write to /dev/full fails with ENOSPC. Open already writes the header, so the error
    // appears there, and later Write and Commit calls keep returning false.
    ResultsFile full(QStringLiteral("/dev/full"), ResultsFormat::kCsv);
    EXPECT_FALSE(full.Open());  // the header does not fit
    EXPECT_TRUE(full.Failed());
    EXPECT_EQ(full.ErrorNumber(), ENOSPC);
    EXPECT_EQ(full.Error(), "No space left on device");
    EXPECT_FALSE(full.Write(kRow));
    EXPECT_FALSE(full.Commit());

    // A named pipe: its reader gets each record as it is written; the pipe stays.
    ASSERT_EQ(::mkfifo(Native(Path("pipe")).constData(), 0600), 0);
    {
        // A plain blocking open for writing would wait until a reader came. Open has to return
        // false with its own message instead.
        ResultsFile none(Path("pipe"), ResultsFormat::kCsv);
        EXPECT_FALSE(none.Open());
        EXPECT_EQ(none.Error(), "no program reads from the named pipe");
    }
    // O_NONBLOCK lets the reading end open before there is a writer. Without it this call would
    // block forever, as the writer is opened later in the same thread.
    const int reader = ::open(Native(Path("pipe")).constData(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    {
        ResultsFile file(Path("pipe"), ResultsFormat::kTsv);
        ASSERT_TRUE(file.Open()) << file.Error().toStdString();
        EXPECT_TRUE(file.Streams());
        ASSERT_TRUE(file.Write(kRow));
        char buffer[256];
        // Header and record must be in the pipe before Commit; both are small enough for one read.
        const ssize_t n = ::read(reader, buffer, sizeof buffer);
        // A failed read returns -1, and a negative size would make QByteArray look for a
        // terminating null in the buffer. Raising it to 0 gives an empty array, and the comparison
        // simply fails.
        EXPECT_EQ(QByteArray(buffer, static_cast<int>(std::max<ssize_t>(n, 0))),
                  ResultsHeader(ResultsFormat::kTsv) + ResultsRecord(ResultsFormat::kTsv, kRow));
        // The reader leaves: the next record fails with EPIPE, and no SIGPIPE ends the test.
        ::close(reader);
        EXPECT_FALSE(file.Write(kRow));
        EXPECT_EQ(file.ErrorNumber(), EPIPE);
        EXPECT_EQ(file.Error(), "Broken pipe");
        EXPECT_FALSE(file.Commit());
    }
    EXPECT_EQ(Stat(Path("pipe")).st_mode & S_IFMT, S_IFIFO);
}

TEST_F(ResultsFileTest, StandardOutputIsWrittenWhereTheShellPointsItAppendingWhereItAppends) {
    // The shell's ">> ranks.csv": what the file held stays, the rows follow.
    Put(Path("ranks.csv"), "kept\n");
    // O_APPEND without O_TRUNC is how a shell opens the file for ">>".
    const int appending = ::open(Native(Path("ranks.csv")).constData(), O_WRONLY | O_APPEND);
    ASSERT_GE(appending, 0);
    // The descriptor refers to a regular file, yet it must be written through and not replaced, or
    // "kept" would be lost.
    ASSERT_EQ(
        WriteResultsFile(QStringLiteral("/dev/fd/%1").arg(appending), ResultsFormat::kTsv, {kRow}),
        QString());
    EXPECT_EQ(Read(Path("ranks.csv")), "kept\n" + ResultsHeader(ResultsFormat::kTsv) +
                                           ResultsRecord(ResultsFormat::kTsv, kRow));
    ::close(appending);
    EXPECT_EQ(Entries(), QStringList{"ranks.csv"});

    // A pipe: written, not refused.
    int ends[2];
    ASSERT_EQ(::pipe(ends), 0);
    // Both ends belong to this one thread. That works because the record fits in the pipe's
    // buffer, so the write does not wait for the read below. The expected bytes hold the record
    // alone, with no header before it.
    ASSERT_EQ(WriteResultsFile(QStringLiteral("/proc/self/fd/%1").arg(ends[1]),
                               ResultsFormat::kJsonLines, {kRow}),
              QString());
    ::close(ends[1]);
    char buffer[256];
    const ssize_t n = ::read(ends[0], buffer, sizeof buffer);
    EXPECT_EQ(QByteArray(buffer, static_cast<int>(std::max<ssize_t>(n, 0))),
              ResultsRecord(ResultsFormat::kJsonLines, kRow));
    ::close(ends[0]);
}

// A separate process is used because closing descriptor 1 here would cut off the test runner's own
// output.
TEST(StandardStreams, AClosedStandardOutputIsRefusedAndNoFileTakesItsNumber) {
    // In a child: it closes its own standard output.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::close(STDOUT_FILENO);
        GuardStandardStreams();
        // Failed expectations in the child would stay in its own memory, so it counts them and
        // passes the count as its exit status. There are at most five, well within the 255 a
        // status can carry.
        int failures = 0;
        failures += ::fcntl(STDOUT_FILENO, F_GETFD) < 0;  // taken by /dev/null
        // The system hands out the lowest free number, so this open would get 1 if the guard had
        // left it free.
        const int next = ::open("/dev/null", O_RDONLY);
        failures += next == STDOUT_FILENO;
        for (const char* path : {"-", "/dev/stdout"}) {
            // Descriptor 1 is open on /dev/null by now, but the target must still be refused as if
            // closed; otherwise the rows would vanish without an error.
            const OutputTarget target = ResolveOutputTarget(QString::fromLatin1(path));
            failures += target.kind != Kind::kRefused || target.error != "Bad file descriptor";
        }
        // Standard error was not closed, so the guard must leave it usable.
        failures += ResolveOutputTarget(QStringLiteral("/dev/stderr")).kind != Kind::kStream;
        ::_exit(failures);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    // A child ended by a signal has no exit status to read, so this is checked before the count.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

}  // namespace
}  // namespace lumetra
