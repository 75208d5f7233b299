// The rank history's pure parts: database URLs and their passwords, how the pages of a run
// and the runs of a keyword add up (a failure is never "not ranked"), the change column, and
// the chart's arithmetic.
#include <gtest/gtest.h>

#include "history/database_location.h"
#include "history/history_chart.h"
#include "history/rank_history.h"
#include "tests/support/qt_printers.h"
#include "tests/support/scoped_env.h"

namespace lumetra {
namespace {

// Checks, through tables of inputs and expected values, the functions behind the rank history that
// need no open database: reading and choosing its location, merging results, wording a change and
// laying out a chart. The helpers At and Point turn a run number into a dated result, so expected
// positions, links and times can be worked out by hand. The merging test builds up one summary,
// where each step depends on those before it. Environment variables are set through scoped
// objects, whose lifetimes decide which value is in force.
TEST(DatabaseUrl, PostgresUrlsAndFiles) {
    const auto postgres = [](const char* host, int port, const char* user, const char* password,
                             const char* database) {
        DatabaseLocation location;
        location.kind = DatabaseLocation::Kind::kPostgres;
        location.host = QString::fromUtf8(host);
        location.port = port;
        location.user = QString::fromUtf8(user);
        location.password = QString::fromUtf8(password);
        location.database = QString::fromUtf8(database);
        return location;
    };
    // The shown form spells out the port (5432 when the URL gives none) and leaves out the
    // password. In "rank:p%40ss:w" the first colon ends the user and the rest decodes to "p@ss:w".
    // A host written as %2Fvar%2Frun%2Fpostgresql is decoded to a folder path and encoded again
    // for display.
    const struct {
        const char* url;
        DatabaseLocation location;
        const char* shown;
    } cases[] = {
        {"postgresql://rank@db.example:5433/lumetra",
         postgres("db.example", 5433, "rank", "", "lumetra"),
         "postgresql://rank@db.example:5433/lumetra"},
        {"postgres://rank:p%40ss:w@db/ranks", postgres("db", 5432, "rank", "p@ss:w", "ranks"),
         "postgresql://rank@db:5432/ranks"},
        {"postgresql://%2Fvar%2Frun%2Fpostgresql/r",
         postgres("/var/run/postgresql", 5432, "", "", "r"),
         "postgresql://%2Fvar%2Frun%2Fpostgresql:5432/r"},
        {"postgresql://u@[::1]:6000/r", postgres("::1", 6000, "u", "", "r"),
         "postgresql://u@::1:6000/r"},
    };
    for (const auto& c : cases) {
        QString error;
        const auto location = ParseDatabaseUrl(QString::fromUtf8(c.url), &error);
        ASSERT_TRUE(location) << c.url << ": " << qPrintable(error);
        EXPECT_EQ(*location, c.location) << c.url;
        EXPECT_EQ(location->DisplayName(), QString::fromUtf8(c.shown));
    }
    QString error;
    // Text without a scheme is taken as the path of an SQLite file and kept unchanged.
    const auto file = ParseDatabaseUrl(QStringLiteral("/srv/ranks/history.sqlite"), &error);
    ASSERT_TRUE(file);
    EXPECT_EQ(file->kind, DatabaseLocation::Kind::kSqlite);
    EXPECT_EQ(file->path, QStringLiteral("/srv/ranks/history.sqlite"));

    // Errors name what is wrong and never the password.
    const struct {
        const char* url;
        const char* error;
    } bad[] = {
        {"mysql://u:hunter2@db/r", "Unknown database scheme 'mysql'"},
        {"postgresql://u:hunter2@db", "names no database"},
        {"postgresql://u:hunter2@db:99999/r", "port '99999' is not a port number"},
        {"postgresql://u:hunter2@:5432/r", "names no host"},
        {"postgresql://u:hunter2@db/r?sslmode=require", "options are not taken"},
        {"  ", "The database is empty"},
    };
    for (const auto& c : bad) {
        // The error string is shared by all cases, so looking for the text of this case also shows
        // that the call replaced the previous message.
        EXPECT_FALSE(ParseDatabaseUrl(QString::fromUtf8(c.url), &error)) << c.url;
        EXPECT_TRUE(error.contains(QString::fromUtf8(c.error))) << qPrintable(error);
        EXPECT_FALSE(error.contains(QStringLiteral("hunter2"))) << qPrintable(error);
    }
    // The space makes the plain and the percent-encoded password differ, and both spellings must
    // be masked.
    DatabaseLocation secret = postgres("db", 5432, "u", "s3cr t", "r");
    EXPECT_EQ(RedactPassword(QStringLiteral("login s3cr t / s3cr%20t failed"), secret),
              QStringLiteral("login *** / *** failed"));
}

TEST(DatabaseUrl, TheOptionWinsOverTheVariableOverTheDataFolder) {
    const testing::ScopedEnv home("XDG_DATA_HOME", QByteArray("/tmp/lumetra-data"));
    {
        const testing::ScopedEnv unset("LUMETRA_DATABASE", std::nullopt);
        QString error;
        // With neither option nor variable, the path is XDG_DATA_HOME plus Lumetra/history.sqlite.
        EXPECT_EQ(ChooseDatabase(std::nullopt, &error)->path,
                  QStringLiteral("/tmp/lumetra-data/Lumetra/history.sqlite"));
    }
    const testing::ScopedEnv variable("LUMETRA_DATABASE", QByteArray("postgresql://v@h/d"));
    QString error;
    EXPECT_EQ(ChooseDatabase(std::nullopt, &error)->host, QStringLiteral("h"));
    // The variable still names host h here, so getting k shows that the option is looked at first.
    EXPECT_EQ(ChooseDatabase(QStringLiteral("postgresql://o@k/d"), &error)->host,
              QStringLiteral("k"));
    // A variable that cannot be parsed is an error and does not fall back to the data folder. The
    // message starts with the variable's name, which tells the user where the bad value came from.
    const testing::ScopedEnv bad("LUMETRA_DATABASE", QByteArray("ftp://x/y"));
    EXPECT_FALSE(ChooseDatabase(std::nullopt, &error));
    EXPECT_TRUE(error.startsWith(QStringLiteral("LUMETRA_DATABASE: Unknown database scheme")));
}

const QDateTime kDay = QDateTime(QDate(2026, 3, 1), QTime(7, 0), Qt::UTC);

// Both the number and the time come from the run: run 2 is 2026-03-03 07:00 UTC. Two results of
// the same run and state therefore differ just in position and link, and a merge has to carry both
// over together.
RunResult At(qint64 run, RankState state, qint64 position = 0) {
    RunResult result;
    result.run = run;
    result.at = kDay.addDays(run);
    result.state = state;
    result.position = position;
    if (state == RankState::kRanked) {
        result.link = QStringLiteral("https://a.test/%1").arg(position);
    }
    if (state == RankState::kFailed) {
        result.reason = QStringLiteral("timed out");
    }
    return result;
}

TEST(RankHistory, PagesOfARunAndRunsOfAKeyword) {
    constexpr RankState kRanked = RankState::kRanked;
    constexpr RankState kNot = RankState::kNotRanked;
    constexpr RankState kFailed = RankState::kFailed;
    // Pages of one run: the best position wins; a failure without any position fails the run.
    const struct {
        RunResult a, b, merged;
    } pages[] = {
        {At(1, kRanked, 8), At(1, kRanked, 3), At(1, kRanked, 3)},
        {At(1, kNot), At(1, kRanked, 14), At(1, kRanked, 14)},
        {At(1, kFailed), At(1, kRanked, 14), At(1, kRanked, 14)},
        {At(1, kNot), At(1, kFailed), At(1, kFailed)},
        {At(1, kFailed), At(1, kNot), At(1, kFailed)},
        {At(1, kNot), At(1, kNot), At(1, kNot)},
    };
    for (const auto& c : pages) {
        // A failure beside a "not ranked" page gives a failure in either order, because the unread
        // page might have held the link. Once any page has a position, a failed page no longer
        // matters.
        EXPECT_EQ(MergePages(c.a, c.b), c.merged);
    }

    // Runs: a newer run moves the latest to previous; pages of the previous run still merge
    // into it (two runs at once); an older run only counts for the best.
    std::optional<KeywordSummary> summary;
    summary = WithPage(summary, QStringLiteral("k"), At(2, kRanked, 9));
    // Same run as before, so the pages merge: 7 beats 9, and there is still no previous run.
    summary = WithPage(summary, QStringLiteral("k"), At(2, kRanked, 7));
    EXPECT_EQ(summary->latest, At(2, kRanked, 7));
    EXPECT_FALSE(summary->previous);
    // Run 4 is newer, so run 2 with position 7 becomes the previous one. The late page of run 2
    // then improves it to 5, and run 1 changes neither slot but sets the best position, 2, with
    // its link.
    summary = WithPage(summary, QStringLiteral("k"), At(4, kFailed));
    summary = WithPage(summary, QStringLiteral("k"), At(2, kRanked, 5));
    summary = WithPage(summary, QStringLiteral("k"), At(1, kRanked, 2));
    EXPECT_EQ(summary->latest, At(4, kFailed));
    EXPECT_EQ(summary->previous, At(2, kRanked, 5));
    EXPECT_EQ(summary->bestPosition, 2);
    EXPECT_EQ(summary->bestLink, QStringLiteral("https://a.test/2"));
    // Run 3 falls between the previous run 2 and the latest run 4, so it takes over the previous
    // slot although it arrives last.
    summary = WithPage(summary, QStringLiteral("k"), At(3, kNot));
    EXPECT_EQ(summary->previous, At(3, kNot));

    // A smaller position is better, so 5 to 2 is a rise of 3 and 2 to 4 a fall of 2. "new" covers
    // both no earlier run and an earlier run without a position; a failed latest run says "failed"
    // whatever came before.
    const struct {
        std::optional<RunResult> previous;
        RunResult latest;
        const char* change;
    } changes[] = {
        {At(1, kRanked, 5), At(2, kRanked, 2), "\u25B23"},
        {At(1, kRanked, 2), At(2, kRanked, 4), "\u25BC2"},
        {At(1, kRanked, 4), At(2, kRanked, 4), "="},
        {std::nullopt, At(2, kRanked, 4), "new"},
        {At(1, kNot), At(2, kRanked, 4), "new"},
        {At(1, kRanked, 4), At(2, kNot), "lost"},
        {At(1, kRanked, 4), At(2, kFailed), "failed"},
        {At(1, kNot), At(2, kNot), ""},
    };
    for (const auto& c : changes) {
        EXPECT_EQ(RankChangeText(c.previous, c.latest), QString::fromUtf8(c.change));
    }
}

// The 3 is the number of pages asked for, which the tooltip of a "not ranked" point prints.
SeriesPoint Point(qint64 run, RankState state, qint64 position = 0) {
    return {At(run, state, position), 3};
}

TEST(HistoryChart, AxisGapsAndTheBottomLine) {
    // Run numbers equal list indexes here, so series[5] is run 5.
    const QList<SeriesPoint> series = {
        Point(0, RankState::kRanked, 4), Point(1, RankState::kRanked, 8),
        Point(2, RankState::kFailed),    Point(3, RankState::kRanked, 40),
        Point(4, RankState::kNotRanked), Point(5, RankState::kRanked, 6),
        Point(6, RankState::kFailed),
    };
    const ChartLayout layout = LayOutChart(series);
    // Rank 1 at the top, down to the worst position (40) plus a tenth.
    EXPECT_EQ(layout.axisTop, 1);
    // The worst position is 40 and a tenth of it is 4, which gives 44. "Not ranked" points are
    // drawn on that same bottom level.
    EXPECT_EQ(layout.axisBottom, 44);
    EXPECT_EQ(layout.notRankedLevel, 44);
    const auto x = [](qint64 run) {
        return static_cast<double>(kDay.addDays(run).toMSecsSinceEpoch());
    };
    // Lines break at the failure and at "not ranked".
    ASSERT_EQ(layout.lines.size(), 3);
    ASSERT_EQ(layout.lines[0].size(), 2);
    EXPECT_EQ(layout.lines[0][1].at, QPointF(x(1), 8));
    ASSERT_EQ(layout.lines[1].size(), 1);
    EXPECT_EQ(layout.lines[1][0].at, QPointF(x(3), 40));
    EXPECT_EQ(layout.lines[2][0].index, 5);
    // A failure sits where the line would have passed, or on its one neighbour.
    ASSERT_EQ(layout.failed.size(), 2);
    // Run 2 lies halfway in time between position 8 and position 40, hence (8 + 40) / 2 = 24. Run
    // 6 has no later neighbour and takes the 6 of run 5.
    EXPECT_EQ(layout.failed[0].at, QPointF(x(2), 24));
    EXPECT_EQ(layout.failed[1].at, QPointF(x(6), 6));
    ASSERT_EQ(layout.notRanked.size(), 1);
    EXPECT_EQ(layout.notRanked[0].at, QPointF(x(4), 44));
    // Half a day beside the first and the last run (a fiftieth of six days is less).
    EXPECT_EQ(layout.firstMs, kDay.addSecs(-12 * 3600).toMSecsSinceEpoch());
    // A fiftieth of six days is under three hours, so the half day is the larger margin and
    // applies at both ends.
    EXPECT_EQ(layout.lastMs, kDay.addSecs(6 * 86400 + 12 * 3600).toMSecsSinceEpoch());
    EXPECT_EQ(NearestPoint(series, x(2) + 3600e3), 2);
    // A place far past the last run still picks the last point; an empty series gives -1, which
    // callers must not use as an index.
    EXPECT_EQ(NearestPoint(series, x(6) + 86400e3 * 9), 6);
    EXPECT_EQ(NearestPoint({}, x(0)), -1);

    // Small positions keep a margin of two; no position at all still gives an axis.
    EXPECT_EQ(LayOutChart({Point(0, RankState::kRanked, 1)}).axisBottom, 3);
    // A tenth of 100 is 10, more than the minimum margin of two, so the axis ends at 110.
    EXPECT_EQ(LayOutChart({Point(0, RankState::kRanked, 100)}).axisBottom, 110);
    const ChartLayout none = LayOutChart({Point(0, RankState::kFailed)});
    EXPECT_EQ(none.axisBottom, 3);
    // Without any ranked neighbour the failure goes to the middle of the axis, (1 + 3) / 2 = 2.
    EXPECT_EQ(none.failed[0].at.y(), 2);

    // Fixes the time zone so that the expected 07:00 holds on a machine set to any other zone.
    const testing::ScopedEnv tz("TZ", QByteArray("UTC"));
    EXPECT_EQ(PointToolTip(series[1]),
              QStringLiteral("2026-03-02 07:00 \u00B7 position 8 \u00B7 https://a.test/8"));
    EXPECT_EQ(PointToolTip(series[2]), QStringLiteral("2026-03-03 07:00 \u00B7 failed: timed out"));
    EXPECT_EQ(PointToolTip(series[4]),
              QStringLiteral("2026-03-05 07:00 \u00B7 not in the first 3 pages"));
}

}  // namespace
}  // namespace lumetra
