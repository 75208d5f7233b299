// The log file writer: records, appending, and failures that keep the file as it was.
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>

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
    // The system's 8-bit encoding: UTF-8 here.
    EXPECT_EQ(LogRecord(QStringLiteral("caf\u00E9")), QByteArray("caf\xC3\xA9\r\n"));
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

TEST(LogFile, FailuresSayWhyAndLeaveTheFileAlone) {
    QTemporaryDir dir;
    // A folder where the file should be.
    QDir(dir.path()).mkdir(QStringLiteral("progress.log"));
    AppendResult result = AppendToLogFile(LogFilePath(dir.path()), "x\r\n");
    EXPECT_FALSE(result.ok);
    EXPECT_FALSE(result.error.isEmpty());

    // A full disk.
    const QString full = dir.filePath(QStringLiteral("full.log"));
    ASSERT_TRUE(QFile::link(QStringLiteral("/dev/full"), full));
    result = AppendToLogFile(full, "x\r\n");
    EXPECT_FALSE(result.ok);
    EXPECT_TRUE(result.error.contains(QStringLiteral("space"), Qt::CaseInsensitive))
        << result.error.toStdString();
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
    EXPECT_EQ(Contents(path), QByteArray("earlier\r\n"));
}

}  // namespace
}  // namespace lumetra
