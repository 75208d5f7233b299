// A termination signal ends the read of a keyword file that waits for input (a named pipe,
// standard input from a pipe or a terminal): a separate process, blocked in the read.
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

TEST(KeywordFileSignals, ATerminationSignalEndsAReadThatWaitsForInput) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString fifo = dir.filePath(QStringLiteral("keywords"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const struct {
        const char* path;  // nullptr: the named pipe
        int signal;
    } cases[] = {{nullptr, SIGTERM}, {nullptr, SIGHUP}, {"-", SIGINT}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.signal);
        // A writer that stays and has sent part of a line: the reader waits for the rest.
        const int writer = ::open(QFile::encodeName(fifo).constData(), O_RDWR);
        ASSERT_GE(writer, 0);
        ASSERT_EQ(::write(writer, "alpha", 5), 5);
        QProcess helper;
        helper.start(QStringLiteral(KEYWORD_READ_HELPER),
                     {c.path ? QString::fromLatin1(c.path) : fifo});
        ASSERT_TRUE(helper.waitForStarted(30000));
        helper.write("beta");  // standard input stays open too
        QByteArray out;
        while (!out.contains("reading\n") && helper.waitForReadyRead(60000)) {
            out += helper.readAllStandardOutput();
        }
        ASSERT_TRUE(out.contains("reading\n")) << out.toStdString();
        ::kill(static_cast<pid_t>(helper.processId()), c.signal);
        ASSERT_TRUE(helper.waitForFinished(60000)) << "the read went on after the signal";
        out += helper.readAllStandardOutput();
        EXPECT_EQ(helper.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(helper.exitCode(), 5) << out.toStdString();
        EXPECT_TRUE(out.endsWith("interrupted by a signal\n")) << out.toStdString();
        ::close(writer);
    }
}

TEST(KeywordFileSignals, WithoutASignalTheReadEndsWhenTheWriterCloses) {
    QProcess helper;
    helper.start(QStringLiteral(KEYWORD_READ_HELPER), {QStringLiteral("-")});
    ASSERT_TRUE(helper.waitForStarted(30000));
    helper.write("alpha\nbeta\n");
    helper.closeWriteChannel();
    ASSERT_TRUE(helper.waitForFinished(60000));
    EXPECT_EQ(helper.exitCode(), 0);
    EXPECT_EQ(helper.readAllStandardOutput(), QByteArray("reading\nread 11 bytes\n"));
}

}  // namespace
