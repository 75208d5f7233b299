// The rank history on real databases: an SQLite file in a temporary data folder and a
// PostgreSQL server the test starts itself. The same two runs give the same history on both;
// several writer processes at once lose nothing; a kill in the middle of a page, a full disk,
// a locked file, a stopped server lose at most the page being written; bad files and bad
// logins are refused with a reason and left as they are.
#include <QCoreApplication>
#include <QFile>
#include <QHostAddress>
#include <QProcess>
#include <QSqlQuery>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QVariant>

#include <gtest/gtest.h>

#include <csignal>
#include <memory>

#include "history/history_database.h"
#include "history/history_queries.h"
#include "history/history_recorder.h"
#include "tests/support/postgres_server.h"
#include "tests/support/qt_printers.h"
#include "tests/support/scoped_env.h"

namespace lumetra {
namespace {

using testing::PostgresServer;

// Writes runs into real databases and checks what can be read back. Data goes in through a
// HistoryRecorder, in the order BeginRun, RecordPage for each page, EndRun, or through a separate
// writer process when a test needs several writers, a kill or a size limit. It comes back through
// a HistoryDatabase, by the history queries or by plain SQL counts. HistoryStore runs the same
// tests on both backends, while SqliteHistory and PostgresHistory cover faults that belong to one
// of them. Recorder calls return a reason as text, and an empty one means there is nothing to
// report.
const QString kTarget = QStringLiteral("example.com");
const QDateTime kRun1 = QDateTime(QDate(2026, 1, 5), QTime(8, 0), Qt::UTC);
const QDateTime kRun2 = QDateTime(QDate(2026, 1, 6), QTime(8, 0), Qt::UTC);
// Written with the failed pages and expected again when reading, so a changed reason shows up as a
// difference.
const QString kTimedOut = QStringLiteral("The page timed out.");

// The description holds a CRLF and double quotes to show that text comes back exactly as stored.
// The link follows the same pattern as in Ranked, so expected results match rows made here.
ResultRow Row(const QString& keyword, qint64 position, int page) {
    return {keyword,
            position,
            page,
            QStringLiteral("Title %1").arg(position),
            QStringLiteral("Line one\r\nline \"two\""),
            QStringLiteral("https://example.com/%1/%2").arg(keyword).arg(position)};
}

// One keyword's page in a run.
struct Page {
    const char* keyword;
    int page;
    CheckStatus status;
    // Empty for a page that was read but listed no row, as well as for a failed one.
    QList<qint64> positions;  // the listed rows
};

// Two runs of two pages: alpha climbs 3 -> 1, eta falls 2 -> 6, beta is new, zeta is lost,
// gamma's first check failed (not "not ranked"), delta's latest check failed.
const QList<Page> kFirstRun = {
    {"alpha", 1, CheckStatus::kRead, {3, 7}}, {"alpha", 2, CheckStatus::kRead, {12}},
    {"beta", 1, CheckStatus::kRead, {}},      {"beta", 2, CheckStatus::kLastPage, {}},
    {"gamma", 1, CheckStatus::kFailed, {}},   {"gamma", 2, CheckStatus::kRead, {}},
    {"delta", 1, CheckStatus::kRead, {5}},    {"eta", 1, CheckStatus::kRead, {2}},
    {"zeta", 1, CheckStatus::kRead, {4}},
};
// Eight checks with three rows, after nine checks with six rows in the first run. The row for eta
// is on page 2 while its page 1 is empty, so its result depends on merging both pages.
const QList<Page> kSecondRun = {
    {"alpha", 1, CheckStatus::kRead, {1}},     {"beta", 1, CheckStatus::kRead, {9}},
    {"gamma", 1, CheckStatus::kNoResults, {}}, {"delta", 1, CheckStatus::kFailed, {}},
    {"eta", 1, CheckStatus::kRead, {}},        {"eta", 2, CheckStatus::kRead, {16}},
    {"zeta", 1, CheckStatus::kRead, {}},       {"zeta", 2, CheckStatus::kLastPage, {}},
};

// Returns void because the ASSERT macros need it. A fatal failure leaves just this function, and
// the calling test goes on.
void RecordRun(HistoryRecorder& recorder, const QDateTime& start, const QList<Page>& pages) {
    ASSERT_EQ(recorder.BeginRun({start, QStringLiteral("https://www.google.com"), kTarget, 2}),
              QString());
    int second = 0;
    for (const Page& page : pages) {
        QList<ResultRow> rows;
        for (const qint64 position : page.positions) {
            rows.append(Row(QString::fromLatin1(page.keyword), position, page.page));
        }
        const QString reason = page.status == CheckStatus::kFailed ? kTimedOut : QString();
        // Page n is stamped n seconds after the start, which gives each check of a run its own
        // time. A later test relies on this: delta is fourth in the second run, so its time is
        // start plus 4 seconds.
        ASSERT_EQ(recorder.RecordPage(QString::fromLatin1(page.keyword), page.page, page.status,
                                      reason, rows, start.addSecs(++second)),
                  QString());
    }
    ASSERT_EQ(recorder.EndRun(start.addSecs(60), StoredOutcome::kCompleted, {}), QString());
}

// Builds an expected result. The run number keeps its default, because the database hands out the
// real one; the comparing test sets that to -1 first.
RunResult Ranked(const QDateTime& at, qint64 position, const QString& keyword) {
    RunResult result;
    result.at = at;
    result.state = RankState::kRanked;
    result.position = position;
    result.link = QStringLiteral("https://example.com/%1/%2").arg(keyword).arg(position);
    return result;
}
// Sets no state and so relies on "not ranked" being the default state of a RunResult.
RunResult NotRanked(const QDateTime& at) {
    RunResult result;
    result.at = at;
    return result;
}
RunResult Failed(const QDateTime& at) {
    RunResult result;
    result.at = at;
    result.state = RankState::kFailed;
    result.reason = kTimedOut;
    return result;
}

// Gives -1 when the query fails or has no row. No real count can equal that, so a broken query
// cannot pass for an empty table.
int Count(HistoryDatabase& database, const QString& sql) {
    QSqlQuery query(database.Connection());
    EXPECT_TRUE(query.exec(sql)) << qPrintable(database.ErrorOf(query));
    return query.next() ? query.value(0).toInt() : -1;
}

// One backend per parameter: where a fresh history is, for each test.
class HistoryStore : public ::testing::TestWithParam<const char*> {
  protected:
    // The server is static and outlives the single tests, so it is released here, after the last
    // test of the suite.
    static void TearDownTestSuite() { server_.reset(); }

    // Wrapping both sides compares the characters; comparing the const char pointers would compare
    // addresses.
    bool Postgres() const { return QLatin1String(GetParam()) == QLatin1String("postgres"); }

    void SetUp() override {
        ASSERT_TRUE(folder_.isValid());
        if (!Postgres()) {
            // The folders data/Lumetra do not exist yet, so opening the history for recording has
            // to create them.
            location_.path = folder_.filePath(QStringLiteral("data/Lumetra/history.sqlite"));
            return;
        }
        // The server object is kept even when Start fails: serverUp_ stops later tests from trying
        // again, and Error() still has the reason to show them.
        if (!server_) {  // one server for the suite's PostgreSQL cases
            server_ = std::make_unique<PostgresServer>();
            serverUp_ = server_->Start();
        }
        if (!serverUp_) {
            // Without PostgreSQL installed the tests can only be skipped, and only off CI.
            if (PostgresServer::BinaryFolder().isEmpty() && qEnvironmentVariableIsEmpty("CI")) {
                // Skipping needs both a missing installation and no CI variable. A server that is
                // installed but does not start is a failure everywhere.
                GTEST_SKIP() << "PostgreSQL is not installed";
            }
            FAIL() << qPrintable(server_->Error());
        }
        // The counter is shared by the suite, giving history_1, history_2 and so on. Each test
        // thus begins with an empty history although the server is shared.
        const QString name = QStringLiteral("history_%1").arg(++databases_);
        ASSERT_TRUE(server_->CreateDatabase(name)) << qPrintable(server_->Error());
        location_ = server_->Location(name);
        url_ = server_->Url(name);
    }

    // On failure this notes the reason and returns null, so a caller must assert the pointer
    // before using it. Recorder works the same way.
    std::unique_ptr<HistoryDatabase> Read() {
        HistoryDatabase::Opened opened =
            HistoryDatabase::Open(location_, HistoryDatabase::Purpose::kReading);
        EXPECT_TRUE(opened.database) << qPrintable(opened.error);
        return std::move(opened.database);
    }
    std::unique_ptr<HistoryRecorder> Recorder() {
        QString reason;
        auto recorder = HistoryRecorder::Open(location_, &reason);
        EXPECT_TRUE(recorder) << qPrintable(reason);
        return recorder;
    }
    // What the writer helper gets as its first argument: a URL for PostgreSQL, the bare file path
    // for SQLite.
    QString Url() const { return Postgres() ? url_ : location_.path; }

    // Runs the writer helper; its output lines.
    static QProcess* StartWriter(const QStringList& arguments) {
        // The caller owns the process and gets it without waiting, so several can run side by
        // side.
        auto* process = new QProcess;
        // Errors go straight to the test's own error output, which leaves standard output with
        // just the lines the tests compare.
        process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process->start(QStringLiteral(LUMETRA_WRITER_HELPER), arguments);
        return process;
    }

    // Google Test makes a new fixture object for each test, so what must last across tests has to
    // be static. The folder and location below are new each time.
    static inline std::unique_ptr<PostgresServer> server_;
    static inline bool serverUp_ = false;
    static inline int databases_ = 0;
    QTemporaryDir folder_;
    DatabaseLocation location_;
    QString url_;
};

TEST_P(HistoryStore, TwoRunsTheirChecksRowsAndChanges) {
    {
        // The inner scope destroys the recorder before reading starts, so the results must come
        // from the database and not from an object still at work.
        auto recorder = Recorder();
        ASSERT_TRUE(recorder);
        RecordRun(*recorder, kRun1, kFirstRun);
        RecordRun(*recorder, kRun2, kSecondRun);
    }
    auto database = Read();
    ASSERT_TRUE(database);
    QString error;
    const auto summary = TargetSummary(*database, kTarget, &error);
    ASSERT_TRUE(summary) << qPrintable(error);
    struct Expected {
        const char* keyword;
        RunResult latest;
        RunResult previous;
        std::optional<qint64> best;
        const char* change;
    };
    // The summary comes sorted by keyword, and this table follows that order. In the first run
    // alpha has rows 3, 7 and 12 and counts as 3; the second gives 1, a rise of 2. For eta, 2 to
    // 16 is a fall of 14. gamma has never had a position, so its best is empty, and a failure
    // followed by "not ranked" shows no change text.
    const Expected expected[] = {
        {"alpha", Ranked(kRun2, 1, "alpha"), Ranked(kRun1, 3, "alpha"), 1, "\u25B22"},
        {"beta", Ranked(kRun2, 9, "beta"), NotRanked(kRun1), 9, "new"},
        {"delta", Failed(kRun2), Ranked(kRun1, 5, "delta"), 5, "failed"},
        {"eta", Ranked(kRun2, 16, "eta"), Ranked(kRun1, 2, "eta"), 2, "\u25BC14"},
        {"gamma", NotRanked(kRun2), Failed(kRun1), std::nullopt, ""},
        {"zeta", NotRanked(kRun2), Ranked(kRun1, 4, "zeta"), 4, "lost"},
    };
    // Checked before the loop, which uses the summary's index on the expected table.
    ASSERT_EQ(summary->size(), std::size(expected));
    for (qsizetype i = 0; i < summary->size(); ++i) {
        const KeywordSummary& got = summary->at(i);
        const Expected& want = expected[i];
        SCOPED_TRACE(want.keyword);
        EXPECT_EQ(got.keyword, QString::fromLatin1(want.keyword));
        RunResult latest = got.latest;
        // The database chose the run number, so it is replaced by the default that the expected
        // results carry.
        latest.run = -1;
        EXPECT_EQ(latest, want.latest);
        ASSERT_TRUE(got.previous.has_value());
        RunResult previous = *got.previous;
        previous.run = -1;
        EXPECT_EQ(previous, want.previous);
        EXPECT_EQ(got.bestPosition, want.best);
        EXPECT_EQ(RankChangeText(got.previous, got.latest), QString::fromUtf8(want.change));
    }

    // The series: one point per run, pages merged; gamma's failure stays apart.
    const auto alpha = KeywordSeries(*database, kTarget, QStringLiteral("alpha"), &error);
    ASSERT_TRUE(alpha) << qPrintable(error);
    ASSERT_EQ(alpha->size(), 2);
    // The two pages of the first run make one point with the best of their three rows. The 2 for
    // pagesAsked is what RecordRun passed to BeginRun.
    EXPECT_EQ(alpha->at(0).result.position, 3);
    EXPECT_EQ(alpha->at(0).pagesAsked, 2);
    EXPECT_EQ(alpha->at(1).result.position, 1);
    const auto gamma = KeywordSeries(*database, kTarget, QStringLiteral("gamma"), &error);
    ASSERT_TRUE(gamma && gamma->size() == 2);
    // Page 2 of gamma was read without a row, yet the failed page 1 decides the point. Otherwise
    // an unread page would look like a lost rank.
    EXPECT_EQ(gamma->at(0).result.state, RankState::kFailed);
    EXPECT_EQ(gamma->at(0).result.reason, kTimedOut);
    EXPECT_EQ(gamma->at(1).result.state, RankState::kNotRanked);

    // Every check and every row is kept as it was listed.
    EXPECT_EQ(Count(*database, QStringLiteral("SELECT COUNT(*) FROM checks")),
              kFirstRun.size() + kSecondRun.size());
    EXPECT_EQ(Count(*database, QStringLiteral("SELECT COUNT(*) FROM listed_rows")), 9);
    EXPECT_EQ(Count(*database, QStringLiteral("SELECT COUNT(*) FROM runs WHERE outcome = "
                                              "'completed' AND ended_at IS NOT NULL")),
              2);
    // Plain SQL goes past the history queries, so this sees the columns as stored, line breaks and
    // quotes included.
    QSqlQuery rows(database->Connection());
    ASSERT_TRUE(rows.exec(QStringLiteral(
        "SELECT r.keyword, r.position, r.page, r.title, r.description, r.link FROM listed_rows r "
        "JOIN checks c ON c.id = r.check_id WHERE c.keyword = 'alpha' ORDER BY r.position")));
    QList<ResultRow> alphaRows;
    while (rows.next()) {
        alphaRows.append({rows.value(0).toString(), rows.value(1).toLongLong(),
                          rows.value(2).toInt(), rows.value(3).toString(), rows.value(4).toString(),
                          rows.value(5).toString()});
    }
    EXPECT_EQ(alphaRows, (QList<ResultRow>{Row("alpha", 1, 1), Row("alpha", 3, 1),
                                           Row("alpha", 7, 1), Row("alpha", 12, 2)}));

    // The records of --history: filtered by keyword and time, oldest first.
    QList<QStringList> records;
    // Just the keyword is set; the fields left empty do not narrow the result, so both runs come
    // back.
    CheckFilter filter;
    filter.keyword = QStringLiteral("delta");
    ASSERT_TRUE(ForEachCheck(
        *database, filter,
        [&](const CheckRecord& record) {
            records.append(CheckFields(record));
            // Returning true asks for the next record.
            return true;
        },
        &error))
        << qPrintable(error);
    ASSERT_EQ(records.size(), 2);
    // The first field is the time, left out here and checked on its own below. A position or link
    // that does not exist is an empty field, not a 0.
    EXPECT_EQ(records[0].mid(1), (QStringList{"example.com", "delta", "1", "read", "", "5",
                                              "https://example.com/delta/5"}));
    EXPECT_EQ(records[1].mid(1),
              (QStringList{"example.com", "delta", "1", "failed", kTimedOut, "", ""}));
    // The text is parsed because QDateTime compares moments in time, whatever offset the text is
    // written with.
    EXPECT_EQ(QDateTime::fromString(records[1][0], Qt::ISODate), kRun2.addSecs(4));
    records.clear();
    // Clears the keyword from the query before. The first run's checks are a day older than kRun2,
    // so the eight checks of the second run remain.
    filter = {};
    filter.target = kTarget;
    filter.since = kRun2;
    ASSERT_TRUE(ForEachCheck(
        *database, filter,
        [&](const CheckRecord& record) {
            records.append(CheckFields(record));
            return true;
        },
        &error));
    EXPECT_EQ(records.size(), kSecondRun.size());
    filter.target = QStringLiteral("example");  // a target is matched whole
    records.clear();
    ASSERT_TRUE(ForEachCheck(
        *database, filter,
        [&](const CheckRecord& record) {
            records.append(CheckFields(record));
            return true;
        },
        &error));
    // The call itself succeeded: finding nothing is an empty result and not an error.
    EXPECT_TRUE(records.isEmpty());
    // Two runs for one target still list it once.
    EXPECT_EQ(HistoryTargets(*database, &error), QStringList{kTarget});
}

TEST_P(HistoryStore, FourWritersAtOnceLoseNothing) {
    std::vector<std::unique_ptr<QProcess>> writers;
    // All four are started before the first is waited for, so that their writes overlap. Each has
    // its own target and writes 6 keywords times 5 pages, 30 pages in all.
    for (int i = 0; i < 4; ++i) {
        writers.emplace_back(StartWriter({Url(), QStringLiteral("site%1.test").arg(i),
                                          QStringLiteral("6"), QStringLiteral("5")}));
    }
    for (auto& writer : writers) {
        ASSERT_TRUE(writer->waitForFinished(120000));
        const QByteArray output = writer->readAllStandardOutput();
        EXPECT_EQ(writer->exitCode(), 0) << output.constData();
        // The exit code alone proves little, since a writer that had to stop recording also ends
        // with 0. A missing "note:" line shows that no write was given up.
        EXPECT_FALSE(output.contains("note:")) << output.constData();
        EXPECT_TRUE(output.endsWith("page 30\ndone\n")) << output.constData();
    }
    auto database = Read();
    ASSERT_TRUE(database);
    EXPECT_EQ(Count(*database, QStringLiteral("SELECT COUNT(*) FROM checks")), 4 * 30);
    // Each page carries two rows, so 30 pages make 60 rows per writer.
    EXPECT_EQ(Count(*database, QStringLiteral("SELECT COUNT(*) FROM listed_rows")), 4 * 60);
    QString error;
    for (int i = 0; i < 4; ++i) {
        const auto summary = TargetSummary(*database, QStringLiteral("site%1.test").arg(i), &error);
        ASSERT_TRUE(summary) << qPrintable(error);
        // The size is asserted before first() is called, which needs a list that is not empty.
        ASSERT_EQ(summary->size(), 6);
        EXPECT_EQ(summary->first().latest.position, 3);  // the best of five pages
    }
}

TEST_P(HistoryStore, KillInTheMiddleOfAPageLosesOnlyThatPage) {
    // Three keywords of two pages would make six pages. The helper stops inside the fourth, after
    // it has reported three as done.
    std::unique_ptr<QProcess> writer(
        StartWriter({Url(), kTarget, QStringLiteral("3"), QStringLiteral("2"),
                     QStringLiteral("--hang-after"), QStringLiteral("3")}));
    QByteArray output;
    // Output may arrive in pieces, so it is gathered until the word appears. The loop also ends
    // when the writer exits or stays silent too long, and the assertion below then shows what had
    // arrived.
    while (!output.contains("hanging") && writer->waitForReadyRead(120000)) {
        output += writer->readAllStandardOutput();
    }
    ASSERT_TRUE(output.contains("page 3\nhanging")) << output.constData();
    ::kill(static_cast<pid_t>(writer->processId()), SIGKILL);
    // SIGKILL gives the writer no chance to clean up, so the database itself has to drop the
    // half-written page. Waiting makes sure the process is gone before the history is opened.
    ASSERT_TRUE(writer->waitForFinished(120000));

    auto database = Read();
    ASSERT_TRUE(database);
    // Three finished pages with two rows each; nothing of the fourth may be visible.
    EXPECT_EQ(Count(*database, QStringLiteral("SELECT COUNT(*) FROM checks")), 3);
    EXPECT_EQ(Count(*database, QStringLiteral("SELECT COUNT(*) FROM listed_rows")), 6);
    // EndRun was never reached, so the killed run is kept with an empty end time.
    EXPECT_EQ(Count(*database, QStringLiteral("SELECT COUNT(*) FROM runs WHERE ended_at IS "
                                              "NULL")),
              1);
    // A new run goes on writing into the same history.
    auto recorder = Recorder();
    ASSERT_TRUE(recorder);
    // The assertions inside RecordRun show that the dead writer left no lock behind that would
    // block a new one.
    RecordRun(*recorder, kRun2, kSecondRun);
}

INSTANTIATE_TEST_SUITE_P(Backends, HistoryStore, ::testing::Values("sqlite", "postgres"),
                         [](const ::testing::TestParamInfo<const char*>& backend) {
                             // The backend name becomes part of the test name, which may hold just
                             // letters, digits and underscores.
                             return std::string(backend.param);
                         });

// SQLite's own faults: files that are no history, folders that cannot hold one, a lock held
// by another writer, a disk that fills.
class SqliteHistory : public ::testing::Test {
  protected:
    QString Path(const QString& name) const { return folder_.filePath(name); }
    static QByteArray ReadFile(const QString& path) {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    // Sets the path alone, so the kind must default to SQLite.
    static DatabaseLocation At(const QString& path) {
        DatabaseLocation location;
        location.path = path;
        return location;
    }
    QTemporaryDir folder_;
};

TEST_F(SqliteHistory, FilesThatAreNoHistoryAreRefusedAndLeftAsTheyAre) {
    // A newer schema: made by this program, then moved on by a later one.
    const QString newer = Path(QStringLiteral("newer.sqlite"));
    {
        QString reason;
        // The recorder is a temporary that closes at once and leaves an empty history with a valid
        // schema.
        ASSERT_TRUE(HistoryRecorder::Open(At(newer), &reason)) << qPrintable(reason);
    }
    {
        // The inner scope ends the connection and its query before removeDatabase below; Qt warns
        // about a connection that is still in use when it is removed.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), "later");
        db.setDatabaseName(newer);
        ASSERT_TRUE(db.open());
        QSqlQuery query(db);
        ASSERT_TRUE(query.exec(QStringLiteral("UPDATE lumetra_schema SET version = 7")));
        // Moves everything from the write-ahead log into the main file. The copy made below takes
        // just that one file and would otherwise lack the changes still in the log.
        ASSERT_TRUE(query.exec(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)")));
    }
    QSqlDatabase::removeDatabase("later");
    const QString text = Path(QStringLiteral("notes.sqlite"));
    {
        QFile file(text);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QByteArray("These are notes, not a database.\n").repeated(200));
    }
    const QString truncated = Path(QStringLiteral("truncated.sqlite"));
    ASSERT_TRUE(QFile::copy(newer, truncated));
    {
        QFile file(truncated);  // the header of an SQLite file, the rest cut off and garbled
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        // An SQLite header is 100 bytes long. Leaving it whole makes the file pass as a database,
        // so the damage is found when its content is read and the message is "malformed", unlike
        // that of the text file.
        file.seek(100);
        file.write(QByteArray(4000, '\xA5'));
    }
    const struct {
        QString path;
        const char* reason;
    } cases[] = {
        {newer, "schema version 7, newer than this program knows (1); it was left as it is"},
        {text, "file is not a database"},
        {truncated, "malformed"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(qPrintable(c.path));
        // Taken before the open and compared afterwards, so a refused file must keep the same
        // bytes: no upgrade, no repair, no new schema.
        const QByteArray before = ReadFile(c.path);
        QString reason;
        EXPECT_FALSE(HistoryRecorder::Open(At(c.path), &reason));
        EXPECT_TRUE(reason.contains(QString::fromLatin1(c.reason))) << qPrintable(reason);
        EXPECT_TRUE(reason.contains(c.path)) << qPrintable(reason);
        EXPECT_EQ(ReadFile(c.path), before);
    }
}

TEST_F(SqliteHistory, AFolderThatCannotHoldTheHistory) {
    // An ordinary file stands where a folder is needed, so no folder can be made below it,
    // whatever rights the user has.
    QFile file(Path(QStringLiteral("plain")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    QString reason;
    EXPECT_FALSE(
        HistoryRecorder::Open(At(Path(QStringLiteral("plain/Lumetra/history.sqlite"))), &reason));
    EXPECT_EQ(reason, QStringLiteral("The folder %1 cannot be created.")
                          .arg(Path(QStringLiteral("plain/Lumetra"))));
    EXPECT_FALSE(HistoryRecorder::Open(At(folder_.path()), &reason));
    EXPECT_EQ(reason, QStringLiteral("The rank history %1 is a folder.").arg(folder_.path()));
    EXPECT_EQ(HistoryNote(reason),
              QStringLiteral("Note: the rank history was not recorded: The rank history %1 is a "
                             "folder.")
                  .arg(folder_.path()));
    // An SQLite history that cannot be opened does not stop the batch, whereas a PostgreSQL one
    // does, as the login test further down expects.
    EXPECT_FALSE(OpenFailureStopsBatch(At(folder_.path())));
    // Reading does not create a history.
    const HistoryDatabase::Opened opened = HistoryDatabase::Open(
        At(Path(QStringLiteral("none.sqlite"))), HistoryDatabase::Purpose::kReading);
    // The missing flag lets a reader tell "no history yet" from a history that could not be
    // opened.
    EXPECT_TRUE(opened.missing);
    EXPECT_FALSE(QFile::exists(Path(QStringLiteral("none.sqlite"))));
}

TEST_F(SqliteHistory, ALockHeldTooLongStopsRecordingButNotTheRun) {
    const DatabaseLocation location = At(Path(QStringLiteral("history.sqlite")));
    QString reason;
    auto recorder = HistoryRecorder::Open(location, &reason, 50);
    ASSERT_TRUE(recorder) << qPrintable(reason);
    ASSERT_EQ(recorder->BeginRun({kRun1, QStringLiteral("https://www.google.com"), kTarget, 1}),
              QString());
    // Stored before the lock is taken; this is the one check the final count finds.
    ASSERT_EQ(recorder->RecordPage(QStringLiteral("alpha"), 1, CheckStatus::kRead, {},
                                   {Row("alpha", 2, 1)}, kRun1),
              QString());
    auto other = HistoryDatabase::Open(location, HistoryDatabase::Purpose::kRecording).database;
    ASSERT_TRUE(other);
    // Takes the write lock on a second connection and holds it until the rollback, so the
    // recorder's next page cannot be written.
    ASSERT_EQ(other->BeginWrite(), QString());
    reason = recorder->RecordPage(QStringLiteral("beta"), 1, CheckStatus::kRead, {},
                                  {Row("beta", 4, 1)}, kRun1);
    EXPECT_TRUE(reason.contains(QStringLiteral("database is locked"))) << qPrintable(reason);
    // Frees the lock, so from here on the recorder could write again. That it still stores nothing
    // shows it has turned itself off.
    other->Rollback();
    // Said once; the recorder is off from then on.
    EXPECT_FALSE(recorder->Recording());
    // An empty reason does not mean the page was stored: once recording is off, calls do nothing
    // and report nothing, so the user sees the problem once.
    EXPECT_EQ(recorder->RecordPage(QStringLiteral("gamma"), 1, CheckStatus::kRead, {}, {}, kRun1),
              QString());
    EXPECT_EQ(recorder->EndRun(kRun1, StoredOutcome::kCompleted, {}), QString());
    // Just alpha is there. The page for beta met the lock, and the one for gamma came after
    // recording had stopped.
    EXPECT_EQ(Count(*other, QStringLiteral("SELECT COUNT(*) FROM checks")), 1);
}

TEST_F(SqliteHistory, ADiskThatFillsKeepsThePagesBefore) {
    const QString path = Path(QStringLiteral("history.sqlite"));
    {
        QString reason;
        // Creates the schema without a size limit, so that the limit strikes while pages are being
        // written and not during setup.
        ASSERT_TRUE(HistoryRecorder::Open(At(path), &reason)) << qPrintable(reason);
    }
    QProcess writer;
    // Asks for 400 keywords times 5 pages, 2000 in all, more than the file limit leaves room for.
    writer.start(QStringLiteral(LUMETRA_WRITER_HELPER),
                 {path, kTarget, QStringLiteral("400"), QStringLiteral("5"),
                  QStringLiteral("--file-limit"), QStringLiteral("400000")});
    ASSERT_TRUE(writer.waitForFinished(120000));
    const QString output = QString::fromUtf8(writer.readAllStandardOutput());
    EXPECT_EQ(writer.exitCode(), 0);  // the run goes on
    const qsizetype note = output.indexOf(QStringLiteral("note: "));
    // Asserted because the position is used below to cut the output; -1 would not mark the place
    // of the failure.
    ASSERT_GE(note, 0) << qPrintable(output.right(300));
    EXPECT_EQ(output.count(QStringLiteral("note: ")), 1);
    // The writer reaches its last page although recording ended long before.
    EXPECT_TRUE(output.endsWith(QStringLiteral("page 2000\ndone\n")));
    // The pages before the failure are all there, each with its rows.
    const QStringList before = output.left(note).split(QChar(u'\n'), Qt::SkipEmptyParts);
    auto database = HistoryDatabase::Open(At(path), HistoryDatabase::Purpose::kReading).database;
    ASSERT_TRUE(database);
    // The writer prints one line per page, so the lines ahead of the note number the pages that
    // were stored. Two rows for each of them shows that no page was kept by half.
    EXPECT_EQ(Count(*database, QStringLiteral("SELECT COUNT(*) FROM checks")), before.size());
    EXPECT_EQ(Count(*database, QStringLiteral("SELECT COUNT(*) FROM listed_rows")),
              2 * before.size());
}

// PostgreSQL's own faults: a server that is down, a login refused, a server stopped while a
// run writes; the password taken from .pgpass and never shown.
class PostgresHistory : public ::testing::Test {
  protected:
    void SetUp() override {
        if (PostgresServer::BinaryFolder().isEmpty() && qEnvironmentVariableIsEmpty("CI")) {
            GTEST_SKIP() << "PostgreSQL is not installed";
        }
        ASSERT_TRUE(server_.Start()) << qPrintable(server_.Error());
        ASSERT_TRUE(server_.CreateDatabase(QStringLiteral("ranks")));
    }
    // Not static, unlike the server of HistoryStore: a test here may stop its server without
    // harming another, and the database name can stay the same.
    PostgresServer server_;
    QTemporaryDir folder_;
};

TEST_F(PostgresHistory, RefusedLoginsAndDownServersSayWhyWithoutThePassword) {
    DatabaseLocation wrong = server_.Location(QStringLiteral("ranks"));
    wrong.password = QStringLiteral("Wr0ng-pass");
    DatabaseLocation down = server_.Location(QStringLiteral("ranks"));
    QTcpServer probe;
    // Port 0 lets the system pick a free port. Closing the probe leaves a port where nothing
    // listens, so the connection is refused at once and does not have to time out.
    ASSERT_TRUE(probe.listen(QHostAddress::LocalHost, 0));
    down.port = probe.serverPort();
    probe.close();
    // The login is right but this database was never created, so the refusal comes after the
    // password was accepted.
    DatabaseLocation noDatabase = server_.Location(QStringLiteral("nothing_here"));
    const struct {
        DatabaseLocation location;
        const char* reason;
    } cases[] = {
        {wrong, "password authentication failed"},
        {down, "Connection refused"},
        {noDatabase, "does not exist"},
    };
    for (const auto& c : cases) {
        QString reason;
        EXPECT_FALSE(HistoryRecorder::Open(c.location, &reason));
        EXPECT_TRUE(reason.contains(QString::fromLatin1(c.reason))) << qPrintable(reason);
        // The display name tells the user which server was meant, while the next check makes sure
        // that the password is not part of the message.
        EXPECT_TRUE(reason.contains(c.location.DisplayName())) << qPrintable(reason);
        EXPECT_FALSE(reason.contains(c.location.password)) << qPrintable(reason);
        EXPECT_TRUE(OpenFailureStopsBatch(c.location));
    }
}

TEST_F(PostgresHistory, ThePasswordFromPgpass) {
    const QString pgpass = folder_.filePath(QStringLiteral("pgpass"));
    QFile file(pgpass);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // The format is host:port:database:user:password. An entry is used when its first four fields
    // match the connection, so the port has to be the one this server got.
    file.write(QStringLiteral("127.0.0.1:%1:ranks:%2:%3\n")
                   .arg(server_.Port())
                   .arg(QString::fromLatin1(PostgresServer::kUser),
                        QString::fromLatin1(PostgresServer::kPassword))
                   .toUtf8());
    // Closing writes out the buffered text, which must be in the file before the login reads it.
    file.close();
    // libpq ignores a password file that the group or others can access, so the login would fail
    // without this.
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    const testing::ScopedEnv env("PGPASSFILE", pgpass.toUtf8());
    QString reason;
    // The false leaves the password out of the location, so the file is the source the login has
    // to draw on.
    EXPECT_TRUE(HistoryRecorder::Open(server_.Location(QStringLiteral("ranks"), false), &reason))
        << qPrintable(reason);
}

TEST_F(PostgresHistory, AServerStoppedMidRunKeepsThePagesBefore) {
    const DatabaseLocation location = server_.Location(QStringLiteral("ranks"));
    QString reason;
    auto recorder = HistoryRecorder::Open(location, &reason);
    ASSERT_TRUE(recorder) << qPrintable(reason);
    ASSERT_EQ(recorder->BeginRun({kRun1, QStringLiteral("https://www.google.com"), kTarget, 1}),
              QString());
    // Finished before the server stops, so it must survive the restart.
    ASSERT_EQ(recorder->RecordPage(QStringLiteral("alpha"), 1, CheckStatus::kRead, {},
                                   {Row("alpha", 2, 1)}, kRun1),
              QString());
    ASSERT_TRUE(server_.Stop()) << qPrintable(server_.Error());
    reason = recorder->RecordPage(QStringLiteral("beta"), 1, CheckStatus::kRead, {},
                                  {Row("beta", 4, 1)}, kRun1);
    EXPECT_FALSE(reason.isEmpty());
    EXPECT_FALSE(reason.contains(location.password)) << qPrintable(reason);
    // The failed page has turned the recorder off, so ending the run reports nothing further, even
    // with the server gone.
    EXPECT_EQ(recorder->EndRun(kRun1, StoredOutcome::kCompleted, {}), QString());
    ASSERT_TRUE(server_.Restart()) << qPrintable(server_.Error());
    // Opens a new connection, as the recorder's own was lost with the server.
    auto database = HistoryDatabase::Open(location, HistoryDatabase::Purpose::kReading).database;
    ASSERT_TRUE(database);
    // One check and one row, both for alpha: the page for beta left nothing behind.
    EXPECT_EQ(Count(*database, QStringLiteral("SELECT COUNT(*) FROM checks")), 1);
    EXPECT_EQ(Count(*database, QStringLiteral("SELECT COUNT(*) FROM listed_rows")), 1);
}

}  // namespace
}  // namespace lumetra
