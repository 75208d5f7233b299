// The rank run's engine without a window: a QCoreApplication, a view that records what the run
// shows, the stand-in browser and the test search service on 127.0.0.1. Each way a run ends.
#include <QCoreApplication>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>
#include <optional>

#include "platform/browser/browser_instance.h"
#include "rank/rank_run.h"
#include "tests/support/fake_clock.h"
#include "tests/support/qt_printers.h"
#include "tests/support/scoped_env.h"
#include "tests/support/search_service.h"

namespace lumetra {
namespace {

using testing::FakeClock;
using testing::Fault;
using testing::ScopedEnv;
using testing::SearchService;

// Stands in for the window: the first group of fields is what the run reads and a test sets before
// Click, the second is what the run reported, in order. Each call of Ended adds an entry, so a run
// that ended twice shows up as a list of two.
class RecordingView : public RankRunView {
  public:
    QString KeywordsText() const override { return keywords; }
    QString TargetText() const override { return target; }
    QString PagesText() const override { return pages; }
    void LogStatus(const QString& line) override {
        EXPECT_TRUE(ended.isEmpty()) << "a line after the end: " << line.toStdString();
        lines << line;
        // The line is already stored when the hook runs, so a hook that looks at lines finds it
        // there.
        if (onLine) {
            onLine(line);
        }
    }
    void ShowProgress(std::int16_t percent) override { progress << percent; }
    void ShowRunning(bool running) override { runningShown << running; }
    void ClearRows() override { rows.clear(); }
    void AddRows(const QList<ResultRow>& page) override { rows << page; }
    void SelectPanel(std::int16_t index) override { panels << index; }
    void ShowMessage(const QString& text, platform::MessageIcon) override { boxes << text; }
    bool Closed() const override { return closed; }
    void Ended(const RunOutcome& outcome) override { ended << outcome; }

    QString keywords = QStringLiteral("k");
    QString target;
    QString pages = QStringLiteral("1");
    std::function<void(const QString&)> onLine;
    bool closed = false;

    QStringList lines;
    QList<std::int16_t> progress;
    QList<bool> runningShown;
    QList<ResultRow> rows;
    QList<std::int16_t> panels;
    QStringList boxes;
    QList<RunOutcome> ended;
};

class RankRunEngine : public ::testing::Test {
  protected:
    // A fatal failure here keeps the test body from running, so no test waits on a service that is
    // not there.
    void SetUp() override { ASSERT_TRUE(service.IsListening()); }

    // Runs fn inside the run's next yield once the view has logged line.
    static void OnLine(RecordingView& view, const QString& line, std::function<void()> fn) {
        // The hook outlives this call, so line and fn are captured by value; the view is captured
        // by reference and must outlive the hook, which it does as its owner.
        view.onLine = [&view, line, fn](const QString& logged) {
            if (logged == line) {
                // Queued rather than called, so fn runs from the event loop and not from within
                // LogStatus, where the run is still in the middle of its own step. Clearing the
                // hook makes it fire once: a second equal line, as for a later page, does not
                // start fn again.
                QTimer::singleShot(0, fn);
                view.onLine = {};  // destroys this function: nothing of it is used after
            }
        };
    }

    // Members are built in this order and destroyed in reverse, so the environment is set before
    // the service starts and restored after it is gone.
    const ScopedEnv browser{"CHROME_PATH", QByteArray(STAND_IN_BROWSER)};
    const ScopedEnv faults{"LUMETRA_STAND_IN_FAULTS", std::nullopt};
    SearchService service;
};

using Kind = RunOutcome::Kind;
// What the test does while the first page is awaited.
enum class During { kNothing, kAbort, kSkipPastTheTimeOut, kSkipOnceAsked, kCloseTheView };

TEST_F(RankRunEngine, ACompletedRunShowsRowsPanelsAndProgressWithoutAWindow) {
    RecordingView view;
    view.pages = QStringLiteral("2");
    // Matches each link whose number ends in 3, which is ten of the hundred results on a page and
    // so twenty rows over two pages.
    view.target = QStringLiteral("3.test");
    RankRun run(view);
    run.SearchHost = service.Origin();
    // Click returns only when the run is over: it handles events itself while it waits, which is
    // why the recorded outcome can be checked on the next line.
    run.Click();
    ASSERT_EQ(view.ended, (QList<RunOutcome>{{Kind::kCompleted, {}}}));
    EXPECT_EQ(view.lines.first(), QStringLiteral("Initializing..."));
    EXPECT_EQ(view.lines.last(), QStringLiteral("Operation Completed."));
    EXPECT_EQ(view.panels, (QList<std::int16_t>{3, 1}));
    EXPECT_EQ(view.runningShown, (QList<bool>{true, false}));
    // One report for each finished page: one of two is 50, two of two is 100.
    EXPECT_EQ(view.progress, (QList<std::int16_t>{50, 100}));
    // 3, 13, ..., 93 on page 1; page 2 starts at position 101.
    ASSERT_EQ(view.rows.size(), 20);
    EXPECT_EQ(view.rows[0],
              (ResultRow{"k", 3, 1, "Example 3 for k", "Snippet of result 3 about k on example 3.",
                         "http://example-3.test/"}));
    EXPECT_EQ(view.rows[10].position, 103);
    EXPECT_EQ(view.rows[10].page, 2);
    EXPECT_EQ(view.rows[10].link, QStringLiteral("http://example-103.test/"));
    EXPECT_FALSE(run.blnRunning);
}

// The faults are keyed by keyword, so each case picks its fault through the keyword it searches
// for. An empty lastLine in the table means that the last line is only checked for its beginning,
// since the rest of it depends on the system.
TEST_F(RankRunEngine, EachWayARunEndsIsOneOutcome) {
    service.SetFault(QStringLiteral("slow"), Fault::kDelay, 300);
    service.SetFault(QStringLiteral("never"), Fault::kNeverComplete);
    service.SetFault(QStringLiteral("busy"), Fault::kStatus, 429);
    service.SetFault(QStringLiteral("gone"), Fault::kStatus, 404);
    const struct {
        const char* what;
        QString keyword;
        std::optional<QByteArray> browser;  // CHROME_PATH; nothing: the stand-in
        RankRunPolicy policy;
        During during;
        RunOutcome outcome;
        QString lastLine;
        QStringList boxes;
    } cases[] = {
        {"Abort while a page is awaited",
         "slow",
         {},
         {},
         During::kAbort,
         {Kind::kAbortedByUser, {}},
         "Operation aborted by user.",
         {}},
        {"a page that never comes",
         "never",
         {},
         {},
         During::kSkipOnceAsked,
         {Kind::kTimedOut, {}},
         "Operation aborted by user.",
         {"Error: Client-side time out."}},
        {"a page that cannot be loaded",
         "gone",
         {},
         {},
         During::kNothing,
         {Kind::kFailed, "HTTP 404 Not Found"},
         "Operation aborted by user.",
         {"Error: the results page could not be loaded."}},
        {"a page by which the service refuses to answer",
         "busy",
         {},
         {},
         During::kNothing,
         {Kind::kRefused, "HTTP 429 Too Many Requests"},
         "Operation aborted by user.",
         {"Error: the results page could not be loaded."}},
        {"the view closed under the run",
         "never",
         {},
         {},
         During::kCloseTheView,
         {Kind::kAbortedByUser, {}},
         "Querying Google...",
         {}},
        {"no browser, as the window waits",
         "k",
         "/nonexistent/chromium",
         {},
         During::kSkipPastTheTimeOut,
         {Kind::kBrowserUnavailable, {}},
         "Operation aborted by user.",
         {"Error: Client-side time out."}},
        {"no browser, ended at once",
         "k",
         "/nonexistent/chromium",
         {.endWhenBrowserUnavailable = true},
         During::kNothing,
         {Kind::kBrowserUnavailable, {}},
         {},
         {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::optional<ScopedEnv> otherBrowser;
        if (c.browser) {
            otherBrowser.emplace("CHROME_PATH", *c.browser);
        }
        FakeClock clock(FakeClock::kRealTime);
        RecordingView view;
        view.keywords = c.keyword;
        view.pages = QStringLiteral("2");
        RankRun run(view, c.policy);
        run.SearchHost = service.Origin();
        // Must be set before Click, which does not return until the run has ended. Capturing the
        // locals by reference works because the queued action runs inside that call.
        OnLine(view, QStringLiteral("Querying Google..."), [&] {
            switch (c.during) {
                case During::kAbort:
                    // The same button starts and aborts: this second Click arrives while the first
                    // is still waiting further up the call stack.
                    run.Click();
                    break;
                // Without a browser no request reaches the service, so the clock has to be moved
                // from the log line instead of from RequestReceived.
                case During::kSkipPastTheTimeOut:
                    clock.Advance(60000);
                    break;
                // Nothing to do yet: the handler of RequestReceived below moves the clock, so that
                // the time-out strikes while the page is really pending.
                case During::kSkipOnceAsked:
                    break;
                case During::kCloseTheView:
                    view.closed = true;
                    break;
                case During::kNothing:
                    break;
            }
        });
        // The page is on its way once the service has been asked for it.
        const QMetaObject::Connection asked =
            QObject::connect(&service, &SearchService::RequestReceived, [&] {
                if (c.during == During::kSkipOnceAsked) {
                    clock.Advance(60000);
                }
            });
        run.Click();
        // The service belongs to the fixture and outlives this round, while the handler refers to
        // the round's clock and case; left connected, it would use them after they are gone when
        // the next case sends a request.
        QObject::disconnect(asked);
        // Fatal, because the checks below index the first outcome.
        ASSERT_EQ(view.ended.size(), 1) << view.lines.join(QStringLiteral("\n")).toStdString();
        EXPECT_EQ(view.ended[0].kind, c.outcome.kind)
            << view.lines.join(QStringLiteral("|")).toStdString();
        // The reason text comes from the failed start and is not fixed, so it only has to be
        // present; the empty reason in the table is not compared.
        if (c.outcome.kind == Kind::kBrowserUnavailable) {
            EXPECT_FALSE(view.ended[0].reason.isEmpty());
        } else {
            EXPECT_EQ(view.ended[0].reason, c.outcome.reason);
        }
        if (!c.lastLine.isEmpty()) {
            EXPECT_EQ(view.lines.last(), c.lastLine);
        } else {
            EXPECT_TRUE(view.lines.last().startsWith(
                QStringLiteral("Error: web browser could not be started: ")))
                << view.lines.last().toStdString();
        }
        EXPECT_EQ(view.boxes, c.boxes);
        EXPECT_TRUE(view.rows.isEmpty());
        EXPECT_FALSE(run.blnRunning);
    }
}

// A process stopped while it waits for a page (Ctrl+Z, SIGSTOP) finds the time-out passed
// when it goes on, though the page has come meanwhile: the time stopped does not count.
TEST_F(RankRunEngine, TimeSpentStoppedIsNotTakenForTimeWaited) {
    // The answer comes 300 ms after the request, but the clock jumps a minute as soon as the
    // request arrives, so the time-out has passed before the page is there. Only the call to
    // Resumed differs between the rounds, and it alone turns a time-out into a completed run.
    service.SetFault(QStringLiteral("k"), Fault::kDelay, 300);
    for (const bool resumed : {true, false}) {
        SCOPED_TRACE(resumed);
        FakeClock clock(FakeClock::kRealTime);
        RecordingView view;
        RankRun run(view);
        run.SearchHost = service.Origin();
        const QMetaObject::Connection asked =
            QObject::connect(&service, &SearchService::RequestReceived, [&] {
                // The jump comes first, since Resumed is to discount time that has already passed.
                clock.Advance(60000);  // a minute stopped
                if (resumed) {
                    run.Resumed();
                }
            });
        run.Click();
        QObject::disconnect(asked);
        ASSERT_EQ(view.ended.size(), 1);
        EXPECT_EQ(view.ended[0].kind, resumed ? Kind::kCompleted : Kind::kTimedOut);
    }
}

}  // namespace
}  // namespace lumetra

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "none-at-all");  // a window or a screen would fail to start
    // Has to exist before the tests run, as the timers and the waiting inside Click need its event
    // loop.
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
