// The log file writer: records, appending, and failures that keep the file as it was.
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <clocale>
#include <cstring>
#include <string>

#include "log/log_file.h"

namespace lumetra {
namespace {

QByteArray Contents(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

TEST(LogRecord, IsTheTextThenOneCrLf) {
    EXPECT_EQ(LogRecord(QStringLiteral("Initializing...\r\nOperation Completed.\r\n")),
              QByteArray("Initializing...\r\nOperation Completed.\r\n\r\n"));
    EXPECT_EQ(LogRecord(QStringLiteral("no break at the end")),
              QByteArray("no break at the end\r\n"));
    EXPECT_EQ(LogRecord(QString()), QByteArray());
    // The locale's 8-bit encoding is UTF-8 on this platform, whatever the locale says.
    EXPECT_EQ(LogRecord(QStringLiteral("caf\u00E9")), QByteArray("caf\xC3\xA9\r\n"));
    const std::string old = std::setlocale(LC_ALL, nullptr);
    std::setlocale(LC_ALL, "C");
    EXPECT_EQ(LogRecord(QStringLiteral("caf\u00E9")), QByteArray("caf\xC3\xA9\r\n"));
    std::setlocale(LC_ALL, old.c_str());
}

TEST(LogFile, CreatesThenAppends) {
    QTemporaryDir dir;
    const QString path = LogFilePath(dir.path());
    EXPECT_EQ(path, dir.path() + QStringLiteral("/progress.log"));
    EXPECT_TRUE(AppendToLogFile(path, {}).ok);
    EXPECT_TRUE(QFile::exists(path));
    EXPECT_EQ(Contents(path), QByteArray());
    EXPECT_TRUE(AppendToLogFile(path, "a\r\n").ok);
    EXPECT_TRUE(AppendToLogFile(path, "a\r\n").ok);
    EXPECT_EQ(Contents(path), QByteArray("a\r\na\r\n"));
}

// Anything but a regular file is refused at once, with what it is; a named pipe does not
// hold the caller in open(), with or without a reader. A link to a regular file is followed.
TEST(LogFile, OnlyARegularFileIsWritten) {
    QTemporaryDir dir;
    const QString fifo = dir.filePath(QStringLiteral("fifo.log"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    QDir(dir.path()).mkdir(QStringLiteral("folder.log"));
    const QString device = dir.filePath(QStringLiteral("device.log"));
    ASSERT_TRUE(QFile::link(QStringLiteral("/dev/full"), device));
    const QString pipeLink = dir.filePath(QStringLiteral("pipe-link.log"));
    ASSERT_TRUE(QFile::link(fifo, pipeLink));
    const struct {
        QString path;
        const char* reason;
    } refused[] = {
        {fifo, "it is a named pipe, not a regular file"},
        {pipeLink, "it is a named pipe, not a regular file"},
        {dir.filePath(QStringLiteral("folder.log")), "it is a folder, not a regular file"},
        {device, "it is a device, not a regular file"},
    };
    for (const auto& c : refused) {
        const AppendResult result = AppendToLogFile(c.path, "x\r\n");
        EXPECT_FALSE(result.ok) << c.path.toStdString();
        EXPECT_EQ(result.error, QLatin1String(c.reason)) << c.path.toStdString();
    }
    // With a reader at the other end the pipe is refused all the same, and gets nothing.
    const int reader = ::open(QFile::encodeName(fifo).constData(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    EXPECT_EQ(AppendToLogFile(fifo, "x\r\n").error, QLatin1String(refused[0].reason));
    char byte = 0;
    EXPECT_LE(::read(reader, &byte, 1), 0);
    ::close(reader);

    const QString target = dir.filePath(QStringLiteral("real.log"));
    const QString link = dir.filePath(QStringLiteral("link.log"));
    ASSERT_TRUE(QFile::link(target, link));  // dangling until the first record creates it
    EXPECT_TRUE(AppendToLogFile(link, "a\r\n").ok);
    EXPECT_TRUE(AppendToLogFile(link, "b\r\n").ok);
    EXPECT_EQ(Contents(target), QByteArray("a\r\nb\r\n"));
}

TEST(LogFile, AWriteThatStopsPartWayIsTakenBack) {
    QTemporaryDir dir;
    const QString path = LogFilePath(dir.path());
    ASSERT_TRUE(AppendToLogFile(path, "earlier\r\n").ok);
    // Let the file grow by 4 bytes only: the record is cut off part way.
    signal(SIGXFSZ, SIG_IGN);
    rlimit old{};
    getrlimit(RLIMIT_FSIZE, &old);
    rlimit small = old;
    small.rlim_cur = 9 + 4;
    setrlimit(RLIMIT_FSIZE, &small);
    const AppendResult result = AppendToLogFile(path, QByteArray(100, 'x'));
    setrlimit(RLIMIT_FSIZE, &old);
    signal(SIGXFSZ, SIG_DFL);
    EXPECT_FALSE(result.ok);
    EXPECT_EQ(result.error, QString::fromLocal8Bit(std::strerror(EFBIG)));  // the system's reason
    EXPECT_EQ(Contents(path), QByteArray("earlier\r\n"));
}

TEST(LogFile, TheCheckCreatesNothing) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString existing = dir.filePath(QStringLiteral("run.log"));
    QFile file(existing);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    const QString fifo = dir.filePath(QStringLiteral("pipe"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const struct {
        QString path;
        bool ok;
        const char* error;
    } cases[] = {
        {existing, true, ""},
        {dir.filePath(QStringLiteral("new.log")), true, ""},
        {dir.filePath(QStringLiteral("missing/run.log")), false, "No such file or directory"},
        {existing + QStringLiteral("/run.log"), false, "Not a directory"},
        {fifo, false, "it is a named pipe, not a regular file"},
        {dir.path(), false, "it is a folder, not a regular file"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        const AppendResult check = CheckLogFileTarget(c.path);
        EXPECT_EQ(check.ok, c.ok);
        EXPECT_EQ(check.error, QString::fromUtf8(c.error));
    }
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System),
              (QStringList{"pipe", "run.log"}));
}

}  // namespace
}  // namespace lumetra
