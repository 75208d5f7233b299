// The rank history's costs, each beside an anchor measured in the same run:
// - BM_RecordingPerPage: the real window run (real Chromium, the local search service) over
//   pages of 100 results, recording into an SQLite history through the run's recorder; the
//   recorder's calls are timed where they happen, and the same runs without that share are
//   the anchor. /0: an empty target, every result listed (100 rows a page); /1: the target
//   "0.test/", a tenth of them.
// - BM_OpenHistoryWindow: a history of 1,000 keywords x 1,095 daily runs (1,095,000 checks);
//   opening the window on it (its table and the first keyword's chart), beside the naive
//   query that reads every check of the target.
// - BM_ChartThreeYears: drawing a keyword's chart of 1,095 daily checks (its query, the
//   arithmetic, the series), beside the query alone.
// Run: bench/history/history_bench   (BENCH_PAGES=50 by default for the first)
#include <QElapsedTimer>
#include <QSqlQuery>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QVariant>

#include <benchmark/benchmark.h>

#include <memory>

#include "app/frmMain.h"
#include "history/history_database.h"
#include "history/history_queries.h"
#include "history/history_recorder.h"
#include "history/run_history.h"
#include "history_window/history_window.h"
#include "platform/system.h"
#include "tests/support/search_service.h"

namespace {

using namespace lumetra;
using lumetra::testing::SearchService;

// qEnvironmentVariableIntValue gives 0 when the variable is unset or not a number, so those cases
// fall back to 50 just as zero and negative values do.
const int kPages = qEnvironmentVariableIntValue("BENCH_PAGES") > 0
                       ? qEnvironmentVariableIntValue("BENCH_PAGES")
                       : 50;
constexpr int kKeywords = 1000;
constexpr int kDays = 1095;
// Fixed in UTC, so days added to it are exactly 24 hours apart; day index 1094, the last, is
// 2026-12-30 07:00.
const QDateTime kFirstDay(QDate(2024, 1, 1), QTime(7, 0), Qt::UTC);

// Reads nanoseconds because QElapsedTimer::elapsed() gives whole milliseconds, which would round
// short spans down to 0.
double Ms(const QElapsedTimer& timer) {
    return static_cast<double>(timer.nsecsElapsed()) / 1e6;
}

// The run's recorder, timed: the history's share of each run, measured where it is spent.
class TimedRecorder : public RunRecorder {
  public:
    // The wrapped recorder is held by reference and not owned, so it has to outlive this object.
    explicit TimedRecorder(RunRecorder& inner) : inner_(inner) {}
    QString RunStarted(const RunStartInfo& start) override {
        return Timed([&] { return inner_.RunStarted(start); });
    }
    QString PageChecked(const PageCheck& check) override {
        return Timed([&] { return inner_.PageChecked(check); });
    }
    QString RunEnded(const RunOutcome& outcome) override {
        return Timed([&] { return inner_.RunEnded(outcome); });
    }
    double Ms() const { return static_cast<double>(ns_) / 1e6; }
    QString Notes() const { return notes_; }

  private:
    // The three overrides all go through here, so ns_ is the sum over every recorder call since
    // construction. The clock is read before the note is appended, which keeps this class's own
    // bookkeeping out of the figure. The note is passed on unchanged, so the caller sees what the
    // inner recorder returned.
    template <typename Call>
    QString Timed(Call call) {
        QElapsedTimer timer;
        timer.start();
        const QString note = call();
        ns_ += timer.nsecsElapsed();
        notes_ += note;
        return note;
    }
    RunRecorder& inner_;
    qint64 ns_ = 0;
    QString notes_;
};

// The window, service and history are set up once per argument and shared by the three iterations,
// so later runs record into a database that already holds the earlier ones. Both runMs and the
// recorder's time are sums over all iterations, which is what lets one be subtracted from the
// other afterwards.
void BM_RecordingPerPage(benchmark::State& state) {
    SearchService service;
    service.SetTotalResults(kPages * 100);
    // Installed before the window exists, so that a message box raised during a run is swallowed
    // instead of waiting for someone to answer it.
    platform::SetMessageBoxHandlerForTesting([](const auto&) {});
    QTemporaryDir folder;
    DatabaseLocation location;
    location.path = folder.filePath(QStringLiteral("history.sqlite"));
    RunHistory history(location);
    // Declared before the window, as is the history: locals are destroyed in reverse order, so the
    // recorder pointer handed to the window stays valid for the window's whole life.
    TimedRecorder timed(history);
    auto window = std::make_unique<frmMain>();
    window->SearchHost = service.Origin();
    window->Run.SetRecorder(&timed);
    window->Form_Load();
    window->txtKeyWordkw->SetText(QStringLiteral("scale"));
    window->txtPagekw->SetText(QString::number(kPages));
    window->txtURLkw->SetText(state.range(0) == 0 ? QString() : QStringLiteral("0.test/"));
    double runMs = 0;
    for (auto _ : state) {
        QElapsedTimer run;
        run.start();
        window->cmdKW->click();
        runMs += Ms(run);
    }
    // With the defaults this is 3 iterations x 50 pages = 150. If the runs took 3000 ms and the
    // recorder 150 ms of that, page_ms is 2850 / 150 = 19, recording_per_page_ms is 1 and
    // with_history_to_without is 3000 / 2850, about 1.05.
    const double pages = static_cast<double>(state.iterations()) * kPages;
    // The same runs without the history's share: the anchor.
    state.counters["page_ms"] = (runMs - timed.Ms()) / pages;
    state.counters["recording_per_page_ms"] = timed.Ms() / pages;
    state.counters["with_history_to_without"] = runMs / (runMs - timed.Ms());
    // Divided by the pages of one run, not of all iterations, since the list is read once, after
    // the last run.
    state.counters["rows_per_page"] = static_cast<double>(window->lvKW->ItemCount()) / kPages;
    // A note from any recorder call marks the whole benchmark as failed, so timings of a history
    // that reported trouble don't pass for a result.
    if (!timed.Notes().isEmpty()) {
        state.SkipWithError(qPrintable(timed.Notes()));
    }
    window->close();
    platform::SetMessageBoxHandlerForTesting({});
}
BENCHMARK(BM_RecordingPerPage)->Arg(0)->Arg(1)->Iterations(3)->Unit(benchmark::kMillisecond);

// A large history, written once in one transaction straight into the schema: every keyword
// checked once a day for three years, a failure now and then, "not ranked" now and then.
class LargeHistory {
  public:
    LargeHistory() {
        location_.path = folder_.filePath(QStringLiteral("large.sqlite"));
        auto database =
            HistoryDatabase::Open(location_, HistoryDatabase::Purpose::kRecording).database;
        // Everything up to Commit() is one transaction. Without it SQLite would commit each of the
        // million inserts on its own, and the build would take far longer.
        database->BeginWrite();
        QSqlQuery runs(database->Connection());
        runs.prepare(
            QStringLiteral("INSERT INTO runs (id, started_at, ended_at, search_host, "
                           "target, pages_asked, outcome, reason) "
                           "VALUES (?, ?, ?, 'https://www.google.com', 'example.com', "
                           "1, 'completed', '')"));
        QSqlQuery checks(database->Connection());
        checks.prepare(QStringLiteral(
            "INSERT INTO checks (run_id, target, keyword, page, checked_at, status, reason, "
            "position, link) VALUES (?, 'example.com', ?, 1, ?, ?, ?, ?, ?)"));
        // Summaries are folded in memory, one per keyword, and written once after the last day:
        // 1,000 writes instead of one for each check.
        QHash<QString, KeywordSummary> summaries;
        for (int day = 0; day < kDays; ++day) {
            const QDateTime at = kFirstDay.addDays(day);
            // Run ids start at 1, and the checks below use the same day + 1 as their run_id.
            // Values are bound by position, so the order of these calls must follow the
            // placeholders.
            runs.addBindValue(day + 1);
            runs.addBindValue(at.toMSecsSinceEpoch());
            runs.addBindValue(at.addSecs(600).toMSecsSinceEpoch());
            runs.exec();
            for (int k = 0; k < kKeywords; ++k) {
                const QString keyword = Keyword(k);
                RunResult result;
                result.run = day + 1;
                result.at = at;
                // Failure is tested first and wins where both patterns meet: day 0, keyword 0
                // fails. Day 0, keyword 19 passes this test but 19 % 19 is 0, so its result keeps
                // its default state, with no position or link. Day 0, keyword 1 is ranked.
                if ((day + k) % 53 == 0) {
                    result.state = RankState::kFailed;
                    result.reason = QStringLiteral("The page timed out.");
                } else if ((day * 7 + k) % 19 != 0) {
                    result.state = RankState::kRanked;
                    // Stays within 1 to 90 and shifts from day to day, so the charts have
                    // movement: day 1, keyword 2 gives 1 + 27 = 28, and day 0, keyword 13 wraps to
                    // 1 + 91 % 90 = 2.
                    result.position = 1 + (day * 13 + k * 7) % 90;
                    result.link = QStringLiteral("https://example.com/%1").arg(k);
                }
                const bool ranked = result.state == RankState::kRanked;
                checks.addBindValue(day + 1);
                checks.addBindValue(keyword);
                checks.addBindValue(at.addSecs(k).toMSecsSinceEpoch());
                // The table has no status for "not ranked": such a check is stored as read with a
                // NULL position, which sets it apart from a failed one.
                checks.addBindValue(result.state == RankState::kFailed ? QStringLiteral("failed")
                                                                       : QStringLiteral("read"));
                checks.addBindValue(NotNull(result.reason));
                // A typed but empty QVariant is bound as SQL NULL, which MIN(position) passes
                // over; a 0 here would become every keyword's best position.
                checks.addBindValue(ranked ? QVariant(result.position)
                                           : QVariant(QMetaType::fromType<qint64>()));
                checks.addBindValue(ranked ? QVariant(result.link)
                                           : QVariant(QMetaType::fromType<QString>()));
                checks.exec();
                const auto found = summaries.constFind(keyword);
                // The old summary is copied into the optional before operator[] can insert and
                // rehash, because the right side of an assignment is evaluated first. A keyword's
                // first day passes nullopt.
                summaries[keyword] =
                    WithPage(found == summaries.constEnd() ? std::nullopt
                                                           : std::optional<KeywordSummary>(*found),
                             keyword, result);
            }
        }
        for (const KeywordSummary& summary : summaries) {
            WriteSummary(*database, QStringLiteral("example.com"), summary, false);
        }
        database->Commit();
    }
    static QString Keyword(int k) {
        // Padded to four digits, so 7 becomes "keyword 0007" and text order equals numeric order
        // for all 1,000 keywords.
        return QStringLiteral("keyword %1").arg(k, 4, 10, QChar(u'0'));
    }
    const DatabaseLocation& Location() const { return location_; }

  private:
    // Deletes the folder and the database in it when destroyed, so the object must live as long as
    // anyone opens the location.
    QTemporaryDir folder_;
    DatabaseLocation location_;
};

// Built on the first call and then shared until the program exits. Both callers ask for it before
// their timed loop, so the build is not measured, and a run filtered to other benchmarks never
// pays for it.
LargeHistory& Large() {
    static LargeHistory history;
    return history;
}

// The benchmark's own time covers the naive query and the window together; the separate costs are
// in the counters, which are overwritten each time and so show the last iteration.
void BM_OpenHistoryWindow(benchmark::State& state) {
    const DatabaseLocation& location = Large().Location();
    for (auto _ : state) {
        QElapsedTimer naive;
        naive.start();
        {
            auto database =
                HistoryDatabase::Open(location, HistoryDatabase::Purpose::kReading).database;
            QSqlQuery query(database->Connection());
            query.setForwardOnly(true);
            query.exec(
                QStringLiteral("SELECT keyword, MIN(position), MAX(run_id) FROM checks "
                               "WHERE target = 'example.com' GROUP BY keyword"));
            int keywords = 0;
            // SQLite produces rows as they are stepped through, so the loop is part of the query's
            // cost and has to stay inside the timer.
            while (query.next()) {
                ++keywords;
            }
            benchmark::DoNotOptimize(keywords);
        }
        const double naiveMs = Ms(naive);
        QElapsedTimer open;
        open.start();
        auto window = std::make_unique<HistoryWindow>(location);
        const double openMs = Ms(open);
        state.counters["open_ms"] = openMs;
        state.counters["every_check_query_ms"] = naiveMs;
        state.counters["open_to_every_check_query"] = openMs / naiveMs;
        state.counters["keywords"] = window->Table()->rowCount();
    }
}
BENCHMARK(BM_OpenHistoryWindow)->Iterations(5)->Unit(benchmark::kMillisecond);

void BM_ChartThreeYears(benchmark::State& state) {
    HistoryWindow window(Large().Location());
    window.resize(900, 640);
    auto database =
        HistoryDatabase::Open(Large().Location(), HistoryDatabase::Purpose::kReading).database;
    int row = 0;
    for (auto _ : state) {
        // Flips between keywords 0 and 1. The first pass queries keyword 0 and draws keyword 1,
        // the second does the reverse, so each draw changes the keyword shown and never follows a
        // query for the same one.
        row = 1 - row;
        QElapsedTimer query;
        query.start();
        QString error;
        const auto series = KeywordSeries(*database, QStringLiteral("example.com"),
                                          LargeHistory::Keyword(1 - row), &error);
        const double queryMs = Ms(query);
        QElapsedTimer draw;
        draw.start();
        window.ShowKeyword(LargeHistory::Keyword(row));
        const double drawMs = Ms(draw);
        state.counters["chart_ms"] = drawMs;
        state.counters["series_query_ms"] = queryMs;
        state.counters["chart_to_query"] = drawMs / queryMs;
        state.counters["points"] = static_cast<double>(window.Series().size());
        benchmark::DoNotOptimize(series->size());
    }
}
BENCHMARK(BM_ChartThreeYears)->Iterations(10)->Unit(benchmark::kMillisecond);

}  // namespace
