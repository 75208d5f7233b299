// The command line of the rank history: --history, --history-window, --database and
// --no-history as the parser takes them, and the --history query on a stored history.
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "batch/command_line.h"
#include "batch/history_command.h"
#include "history/history_recorder.h"
#include "tests/support/qt_printers.h"
#include "tests/support/scoped_env.h"

namespace lumetra {
namespace {

QStringList Args(std::initializer_list<const char*> list) {
    QStringList args{QStringLiteral("lumetra")};
    for (const char* a : list) {
        args << QString::fromUtf8(a);
    }
    return args;
}

TEST(HistoryCommandLine, OptionsAndTheirConflicts) {
    CommandLine line = ParseCommandLine(Args({"--history"}));
    ASSERT_EQ(line.mode, CommandLine::Mode::kHistory);
    EXPECT_FALSE(line.history.url || line.history.keyword || line.history.since);
    EXPECT_EQ(line.history.output, QStringLiteral("-"));
    EXPECT_EQ(line.history.format, ResultsFormat::kCsv);

    line = ParseCommandLine(
        Args({"--history", "--url", "example.com", "--keyword", "seo tools", "--since",
              "2026-01-31", "--output", "h.tsv", "--database", "postgresql://u@db/ranks"}));
    ASSERT_EQ(line.mode, CommandLine::Mode::kHistory) << qPrintable(line.error);
    EXPECT_EQ(line.history.url, QStringLiteral("example.com"));
    EXPECT_EQ(line.history.keyword, QStringLiteral("seo tools"));
    EXPECT_EQ(line.history.since, QDateTime(QDate(2026, 1, 31), QTime(0, 0)));
    EXPECT_EQ(line.history.format, ResultsFormat::kTsv);
    EXPECT_EQ(line.database, QStringLiteral("postgresql://u@db/ranks"));
    line = ParseCommandLine(Args({"--history", "--since", "2026-01-31T10:30:00Z", "--format",
                                  "jsonl", "--output", "h.csv"}));
    EXPECT_EQ(line.history.since, QDateTime(QDate(2026, 1, 31), QTime(10, 30), Qt::UTC));
    EXPECT_EQ(line.history.format, ResultsFormat::kJsonLines);

    line = ParseCommandLine(Args({"--keywords", "k.txt", "--no-history"}));
    ASSERT_EQ(line.mode, CommandLine::Mode::kBatch);
    EXPECT_TRUE(line.batch.noHistory);
    EXPECT_FALSE(ParseCommandLine(Args({"--keywords", "k.txt"})).batch.noHistory);

    line = ParseCommandLine(Args({"--history-window", "--url", "example.com"}));
    ASSERT_EQ(line.mode, CommandLine::Mode::kHistoryWindow);
    EXPECT_EQ(line.historyTarget, QStringLiteral("example.com"));
    line = ParseCommandLine(Args({"--database", "/srv/h.sqlite"}));
    EXPECT_EQ(line.mode, CommandLine::Mode::kWindow);
    EXPECT_EQ(line.database, QStringLiteral("/srv/h.sqlite"));

    const struct {
        std::initializer_list<const char*> args;
        const char* error;
    } errors[] = {
        {{"--history", "--keywords", "k.txt"},
         "--history prints the stored history; it does not take --keywords."},
        {{"--history", "--no-history"},
         "--history prints the stored history; it does not take --no-history."},
        {{"--history", "--since", "yesterday"},
         "--since takes a date such as 2026-01-31, not 'yesterday'."},
        {{"--history", "--format", "xml"}, "Unknown format 'xml': use csv, jsonl or tsv."},
        {{"--history", "--output", ""}, "--output needs a file name or -."},
        {{"--keyword", "seo"}, "--keyword goes with --history."},
        {{"--keywords", "k.txt", "--since", "2026-01-01"}, "--since goes with --history."},
        {{"--history-window", "--pages", "3"},
         "--history-window opens the history window; it does not take --pages."},
        {{"--no-history"}, "A run on the command line needs --keywords FILE."},
        {{"--history", "--database", "a", "--database", "b"},
         "The option --database is given more than once."},
    };
    for (const auto& c : errors) {
        line = ParseCommandLine(Args(c.args));
        EXPECT_EQ(line.mode, CommandLine::Mode::kUsageError) << *c.args.begin();
        EXPECT_EQ(line.error, QString::fromUtf8(c.error));
    }
    const QString help = HelpText(QStringLiteral("lumetra"));
    for (const char* option : {"--history\n", "--history-window\n", "--database URL\n",
                               "--no-history\n", "--keyword TEXT\n", "--since DATE\n"}) {
        EXPECT_TRUE(help.contains(QString::fromLatin1(option))) << option;
    }
}

class HistoryQueryCommand : public ::testing::Test {
  protected:
    QString Path(const char* name) const { return folder_.filePath(QString::fromLatin1(name)); }
    static QByteArray Read(const QString& path) {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(none)");
    }
    QTemporaryDir folder_;
};

TEST_F(HistoryQueryCommand, PrintsTheChecksChosen) {
    const QDateTime start(QDate(2026, 2, 1), QTime(6, 0), Qt::UTC);
    {
        QString reason;
        auto recorder =
            HistoryRecorder::Open(*ParseDatabaseUrl(Path("h.sqlite"), &reason), &reason);
        ASSERT_TRUE(recorder) << qPrintable(reason);
        for (const char* target : {"a.test", "b.test"}) {
            ASSERT_EQ(recorder->BeginRun({start, QStringLiteral("https://www.google.com"),
                                          QString::fromLatin1(target), 2}),
                      QString());
            recorder->RecordPage(QStringLiteral("seo, tools"), 1, CheckStatus::kRead, {},
                                 {{QStringLiteral("seo, tools"), 4, 1, QStringLiteral("T"),
                                   QStringLiteral("D"), QStringLiteral("https://a.test/x")}},
                                 start.addSecs(5));
            recorder->RecordPage(QStringLiteral("seo, tools"), 2, CheckStatus::kFailed,
                                 QStringLiteral("The page timed out."), {}, start.addSecs(9));
            recorder->RecordPage(QStringLiteral("other"), 1, CheckStatus::kNoResults, {}, {},
                                 start.addSecs(12));
            recorder->EndRun(start.addSecs(20), StoredOutcome::kCompleted, {});
        }
    }
    // The time in ISO 8601 with the local offset.
    const testing::ScopedEnv zone("TZ", QByteArray("Europe/Berlin"));
    const QByteArray at5 = "2026-02-01T07:00:05+01:00";
    const QByteArray at9 = "2026-02-01T07:00:09+01:00";
    HistoryQuery query;
    query.url = QStringLiteral("a.test");
    query.keyword = QStringLiteral("seo, tools");
    query.output = Path("out.csv");
    QString message;
    EXPECT_EQ(RunHistoryQuery(query, Path("h.sqlite"), &message), kExitCompleted);
    EXPECT_EQ(message, QString());
    EXPECT_EQ(Read(query.output), "Time,Target,Keyword,Page,Status,Reason,Position,Link\r\n" + at5 +
                                      ",a.test,\"seo, tools\",1,read,,4,https://a.test/x\r\n" +
                                      at9 +
                                      ",a.test,\"seo, tools\",2,failed,The page timed out.,,\r\n");
    query.format = ResultsFormat::kJsonLines;
    query.url.reset();
    query.keyword = QStringLiteral("other");
    query.since = start.addSecs(10);
    query.output = Path("out.jsonl");
    EXPECT_EQ(RunHistoryQuery(query, Path("h.sqlite"), &message), kExitCompleted);
    const QByteArray at12 = "2026-02-01T07:00:12+01:00";
    EXPECT_EQ(Read(query.output),
              "{\"Time\":\"" + at12 +
                  "\",\"Target\":\"a.test\",\"Keyword\":\"other\",\"Page\":1,\"Status\":\"no "
                  "results\",\"Reason\":\"\",\"Position\":\"\",\"Link\":\"\"}\n"
                  "{\"Time\":\"" +
                  at12 +
                  "\",\"Target\":\"b.test\",\"Keyword\":\"other\",\"Page\":1,\"Status\":\"no "
                  "results\",\"Reason\":\"\",\"Position\":\"\",\"Link\":\"\"}\n");
}

TEST_F(HistoryQueryCommand, NothingStoredABadHistoryAndABadOutput) {
    HistoryQuery query;
    query.output = Path("out.csv");
    QString message;
    // Nothing stored yet: the header, and no history file made by asking.
    EXPECT_EQ(RunHistoryQuery(query, Path("none.sqlite"), &message), kExitCompleted);
    EXPECT_EQ(message,
              QStringLiteral("No rank history is stored at %1 yet.").arg(Path("none.sqlite")));
    EXPECT_EQ(Read(query.output), "Time,Target,Keyword,Page,Status,Reason,Position,Link\r\n");
    EXPECT_FALSE(QFile::exists(Path("none.sqlite")));

    QFile notes(Path("notes.sqlite"));
    ASSERT_TRUE(notes.open(QIODevice::WriteOnly));
    notes.write(QByteArray("not a database\n").repeated(100));
    notes.close();
    query.output = Path("second.csv");
    EXPECT_EQ(RunHistoryQuery(query, Path("notes.sqlite"), &message), kExitUsage);
    EXPECT_TRUE(
        message.startsWith(QStringLiteral("The rank history cannot be read: file is not "
                                          "a database")))
        << qPrintable(message);
    EXPECT_FALSE(QFile::exists(query.output));
    EXPECT_EQ(RunHistoryQuery(query, QStringLiteral("mysql://u:pw@h/d"), &message), kExitUsage);
    EXPECT_TRUE(message.startsWith(QStringLiteral("Unknown database scheme 'mysql'")));

    query.output = Path("missing/folder/out.csv");
    EXPECT_EQ(RunHistoryQuery(query, Path("none.sqlite"), &message), kExitUsage);
    EXPECT_TRUE(
        message.startsWith(QStringLiteral("The output %1 cannot be written").arg(query.output)))
        << qPrintable(message);
}

TEST_F(HistoryQueryCommand, TheProgramPrintsTheHistory) {
    {
        QString reason;
        auto recorder =
            HistoryRecorder::Open(*ParseDatabaseUrl(Path("h.sqlite"), &reason), &reason);
        ASSERT_TRUE(recorder) << qPrintable(reason);
        recorder->BeginRun({QDateTime::currentDateTimeUtc(), QStringLiteral("https://x.test"),
                            QStringLiteral("a.test"), 1});
        recorder->RecordPage(QStringLiteral("k"), 1, CheckStatus::kLastPage, {}, {},
                             QDateTime::currentDateTimeUtc());
    }
    QProcess program;
    program.start(QStringLiteral(LUMETRA_PROGRAM),
                  {QStringLiteral("--history"), QStringLiteral("--database"), Path("h.sqlite"),
                   QStringLiteral("--format"), QStringLiteral("tsv")});
    ASSERT_TRUE(program.waitForFinished(60000));
    EXPECT_EQ(program.exitCode(), kExitCompleted) << program.readAllStandardError().constData();
    const QList<QByteArray> lines = program.readAllStandardOutput().split('\n');
    ASSERT_EQ(lines.size(), 3);
    EXPECT_EQ(lines[0], "Time\tTarget\tKeyword\tPage\tStatus\tReason\tPosition\tLink");
    EXPECT_TRUE(lines[1].endsWith("\ta.test\tk\t1\tlast page\t\t\t")) << lines[1].constData();

    // A server that is not there: said, exit code 2, the password never shown.
    program.start(QStringLiteral(LUMETRA_PROGRAM),
                  {QStringLiteral("--history"), QStringLiteral("--database"),
                   QStringLiteral("postgresql://rank:Hunter2x@127.0.0.1:1/ranks")});
    ASSERT_TRUE(program.waitForFinished(60000));
    EXPECT_EQ(program.exitCode(), kExitUsage);
    const QByteArray error = program.readAllStandardError();
    EXPECT_TRUE(error.contains("Lumetra: The rank history cannot be read: ")) << error.constData();
    EXPECT_TRUE(error.contains("(postgresql://rank@127.0.0.1:1/ranks)")) << error.constData();
    EXPECT_FALSE(error.contains("Hunter2x"));
    EXPECT_TRUE(program.readAllStandardOutput().isEmpty());
}

}  // namespace
}  // namespace lumetra
