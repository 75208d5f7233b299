// The rank history as the real program keeps it: runs on the command line (the stand-in
// browser, the test search service on 127.0.0.1) recorded into an SQLite file, read back with
// --history; a history that cannot be written, or a server that is down.
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <signal.h>

#include <functional>
#include <memory>

#include "tests/support/search_service.h"

namespace lumetra {
namespace {

using testing::Fault;
using testing::SearchService;

struct Ended {
    int exitCode = -1;
    QByteArray out;
    QByteArray err;
};

class HistoryRunTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(service.IsListening());
        ASSERT_TRUE(dir.isValid());
        QFile keywords(Path("k.txt"));
        ASSERT_TRUE(keywords.open(QIODevice::WriteOnly));
        keywords.write("k\nbroken\n");
    }

    QString Path(const QString& name) const { return dir.filePath(name); }

    QProcess* Start(const QStringList& args) {
        auto* program = new QProcess;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("CHROME_PATH"), QStringLiteral(STAND_IN_BROWSER));
        env.insert(QStringLiteral("XDG_DATA_HOME"), Path(QStringLiteral("data")));
        env.remove(QStringLiteral("LUMETRA_DATABASE"));
        program->setProcessEnvironment(env);
        program->start(QStringLiteral(LUMETRA_PROGRAM), args);
        EXPECT_TRUE(program->waitForStarted(10000));
        program->closeWriteChannel();
        return program;
    }
    Ended Finish(QProcess* program) {
        EXPECT_TRUE(
            QTest::qWaitFor([&] { return program->state() == QProcess::NotRunning; }, 120000));
        Ended ended{program->exitStatus() == QProcess::NormalExit ? program->exitCode() : -1,
                    program->readAllStandardOutput(), program->readAllStandardError()};
        delete program;
        return ended;
    }
    Ended Check(const QStringList& more = {}, const QString& database = {}) {
        return Finish(
            Start(QStringList{"--keywords", Path("k.txt"), "--pages", "2", "--url",
                              "example-3.test", "--search-host", service.Origin(), "--database",
                              database.isEmpty() ? Path("history.sqlite") : database} +
                  more));
    }
    // The stored checks, one TSV line each without the time: target, keyword, page, status,
    // reason, position, link.
    QStringList Checks(const QString& database) {
        const Ended history =
            Finish(Start({"--history", "--database", database, "--format", "tsv"}));
        EXPECT_EQ(history.exitCode, 0) << history.err.toStdString();
        QStringList lines = QString::fromUtf8(history.out).split(u'\n', Qt::SkipEmptyParts);
        if (!lines.isEmpty()) {
            lines.removeFirst();  // the header
        }
        for (QString& line : lines) {
            line = line.section(u'\t', 1);
        }
        return lines;
    }

    SearchService service;
    QTemporaryDir dir;
};

// Page 2 of "broken" cannot be loaded: with --keep-going the run goes on, and the history
// keeps that page as a failure with its reason, apart from pages that listed no row.
TEST_F(HistoryRunTest, EachPageIsKeptAsReadOrFailedAndANoHistoryRunLeavesNoTrace) {
    service.SetFault(QStringLiteral("broken"), 100, Fault::kStatus, 404);
    const Ended run = Check({"--keep-going"});
    EXPECT_EQ(run.exitCode, 1) << run.err.toStdString();
    const QStringList expected = {
        "example-3.test\tk\t1\tread\t\t3\thttp://example-3.test/",
        "example-3.test\tk\t2\tread\t\t\t",
        "example-3.test\tbroken\t1\tread\t\t3\thttp://example-3.test/",
        "example-3.test\tbroken\t2\tfailed\tHTTP 404 Not Found\t\t",
    };
    EXPECT_EQ(Checks(Path("history.sqlite")), expected);

    EXPECT_EQ(Check({"--keep-going", "--no-history"}).exitCode, 1);
    EXPECT_EQ(Checks(Path("history.sqlite")), expected);
    // Without --database the history is in the user's data folder; --no-history made none.
    EXPECT_FALSE(QFile::exists(Path("data/Lumetra/history.sqlite")));
}

TEST_F(HistoryRunTest, AFileThatIsNoDatabaseIsNotedAndLeftAsItIs) {
    const QByteArray text = "not a database\n";
    QFile file(Path("history.sqlite"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(text);
    file.close();
    const Ended run = Check({"--log", Path("run.log")});
    EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
    EXPECT_EQ(run.out.count("\r\n"), 1 + 2) << run.out.toStdString();  // the rows still come
    QFile log(Path("run.log"));
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    EXPECT_EQ(log.readAll().count("Note: the rank history was not recorded: "), 1);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), text);
}

TEST_F(HistoryRunTest, AServerThatIsDownStopsTheRunBeforeItsFirstPage) {
    const QString down =
        QStringLiteral("postgresql://lumetra@127.0.0.1:%1/ranks").arg(SearchService::ClosedPort());
    const Ended refused = Check({}, down);
    EXPECT_EQ(refused.exitCode, 2);
    EXPECT_TRUE(refused.err.contains("the rank history cannot be opened"))
        << refused.err.toStdString();
    EXPECT_TRUE(service.SearchRequests().isEmpty());
    EXPECT_EQ(Check({"--no-history"}, down).exitCode, 0);
}

// Four runs at once into one file lose nothing; a run killed while it waits for a page keeps
// every page read before it.
TEST_F(HistoryRunTest, RunsAtOnceAndAKilledRunLoseNoPageThatWasRead) {
    QList<QProcess*> runs;
    for (int i = 0; i < 4; ++i) {
        runs << Start({"--keywords", Path("k.txt"), "--pages", "2", "--url", "example-3.test",
                       "--search-host", service.Origin(), "--database", Path("history.sqlite")});
    }
    for (QProcess* run : runs) {
        EXPECT_EQ(Finish(run).exitCode, 0);
    }
    EXPECT_EQ(Checks(Path("history.sqlite")).size(), 4 * 4);

    service.SetFault(QStringLiteral("k"), 200, Fault::kNeverComplete);
    QProcess* killed = Start({"--keywords", Path("k.txt"), "--pages", "3", "--search-host",
                              service.Origin(), "--database", Path("killed.sqlite")});
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return service.SearchRequests().size() >= 4 * 4 + 3; }, 120000));
    ::kill(static_cast<pid_t>(killed->processId()), SIGKILL);
    Finish(killed);
    const QStringList checks = Checks(Path("killed.sqlite"));
    ASSERT_EQ(checks.size(), 2);
    EXPECT_TRUE(checks[1].startsWith(QStringLiteral("\tk\t2\tread\t"))) << checks[1].toStdString();
}

}  // namespace
}  // namespace lumetra
