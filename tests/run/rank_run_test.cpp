// The rank run end to end: the real window (offscreen), the test search service on
// 127.0.0.1 and a browser: the stand-in (tests/support/stand_in_browser.cpp), which starts in
// milliseconds and can be told to misbehave, or, for the RankRunOnChromium cases, the real
// Chromium.
#include <QApplication>
#include <QDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <unistd.h>

#include <csignal>
#include <functional>

#include <memory>
#include <optional>

#include "platform/system.h"
#include "tests/support/browser_instance_peer.h"
#include "tests/support/process_info.h"
#include "tests/support/qt_printers.h"
#include "tests/support/scoped_env.h"
#include "tests/support/search_service.h"
#include "tests/support/window_fixture.h"
#include "window/frmMain.h"

namespace lumetra {
namespace {

using namespace platform;
using testing::Fault;
using testing::ScopedEnv;
using testing::SearchService;

// Child processes of this test (the browser is started as one).
int ChildProcesses() {
    return int(testing::LiveChildrenOf(getpid()).size());
}

class RankRunTest : public testing::WindowFixture {
  protected:
    // The browser of the runs: the stand-in, unless a suite asks for the real Chromium.
    virtual bool OnChromium() const { return false; }

    void BeforeWindow() override {
        chromePath.emplace("CHROME_PATH", OnChromium()
                                              ? std::nullopt
                                              : std::optional<QByteArray>(STAND_IN_BROWSER));
        faults.emplace("LUMETRA_STAND_IN_FAULTS", std::nullopt);
    }
    void SetUp() override {
        ASSERT_TRUE(service.IsListening());
        WindowFixture::SetUp();
        window->SearchHost = service.Origin();
        window->Form_Load();
    }
    void AfterWindow() override {
        testTime.reset();
        faults.reset();
        chromePath.reset();
    }

    // From now on time is test time: the run's wait under way ends at its deadline at once,
    // as if the page had taken its whole time-out.
    void TimeOutNow() {
        if (!testTime) {
            testTime.emplace(MonotonicMs());
        }
    }

    // Tells the stand-in browsers started from now on to misbehave (see stand_in_browser.cpp).
    static void StandInFaults(const QByteArray& rules) {
        qputenv("LUMETRA_STAND_IN_FAULTS", rules);
    }

    // Runs fn from the event loop, inside the run's next yield, once the log has gained a
    // line equal to line for the count-th time.
    void AtLogLine(const QString& line, int count, std::function<void()> fn) {
        auto seen = std::make_shared<int>(0);
        auto connection = std::make_shared<QMetaObject::Connection>();
        *connection = QObject::connect(
            window->txtLog, &QPlainTextEdit::textChanged, window.get(),
            [this, line, count, fn, seen, connection] {
                if (!window->txtLog->Text().endsWith(line + QStringLiteral("\r\n"))) {
                    return;
                }
                if (++*seen == count) {
                    QObject::disconnect(*connection);
                    QTimer::singleShot(0, window.get(), fn);
                }
            });
    }

    // Starts a run; it returns when the run has ended (it runs in nested event loops).
    void Run(const QString& keywords, const QString& pages, const QString& target) {
        window->txtKeyWordkw->SetText(keywords);
        window->txtPagekw->SetText(pages);
        window->txtURLkw->SetText(target);
        window->txtLog->SetText(QString());
        window->cmdKW->click();
    }

    QStringList LogLines() const {
        QStringList lines = window->txtLog->Text().split(QStringLiteral("\r\n"));
        if (!lines.isEmpty() && lines.last().isEmpty()) {
            lines.removeLast();
        }
        return lines;
    }

    QStringList Row(int row) const {
        QStringList texts;
        for (int column = 0; column < 6; ++column) {
            texts << window->lvKW->ItemText(row, column);
        }
        return texts;
    }

    QStringList Column(int column) const {
        QStringList texts;
        for (int row = 0; row < window->lvKW->ItemCount(); ++row) {
            texts << window->lvKW->ItemText(row, column);
        }
        return texts;
    }

    void ExpectIdle() const {
        EXPECT_FALSE(window->blnRunning);
        EXPECT_FALSE(window->blnAbortRequested);
        EXPECT_EQ(window->cmdKW->Caption(), QStringLiteral("&Start"));
        EXPECT_TRUE(window->txtPagekw->isEnabled());
    }

    std::optional<TestTime> testTime;
    std::optional<ScopedEnv> chromePath;
    std::optional<ScopedEnv> faults;
    SearchService service;
};

// The end-to-end cases on the real Chromium: one run, the time-out, the killed browser,
// closing the window mid-run.
class RankRunOnChromium : public RankRunTest {
  protected:
    bool OnChromium() const override { return true; }
};

const QStringList kFetchLines = {"Preparing data feed...", "Data feed preparing completed.",
                                 "Querying Google...", "Data retrieved. Parsing...",
                                 "Parsing completed."};

TEST_F(RankRunOnChromium, OneKeywordOnePageLogsNineLinesAndListsTheMatch) {
    Run(QStringLiteral("seo tools"), QStringLiteral("1"), QStringLiteral("example-5.test"));
    QStringList expected = {"Initializing...", "Analyzing keyword: seo tools",
                            "Analyzing page 1..."};
    expected << kFetchLines << "Operation Completed.";
    EXPECT_EQ(LogLines(), expected);
    ASSERT_EQ(window->lvKW->ItemCount(), 1);
    // Bold tags go from title and snippet, line breaks become CR LF.
    // The snippet ends five characters before the element after it: its last blank and
    // the line break go.
    EXPECT_EQ(Row(0), (QStringList{"seo tools", "5", "1", "Example 5 for seo tools",
                                   "Snippet of result 5 about seo tools on example 5.",
                                   SearchService::GeneratedLink(5)}));
    EXPECT_EQ(service.SearchTargets(), QStringList{"/search?hl=en&num=100&q=seo+tools"});
    ExpectIdle();
    EXPECT_EQ(window->SelectedOption, 1);
    EXPECT_EQ(window->lblPercent->Caption(), QStringLiteral("Completed"));
    EXPECT_TRUE(boxes.isEmpty());
}

TEST_F(RankRunTest, TwoKeywordsThreePagesProgressAndPositions) {
    QStringList shown;
    QObject::connect(&service, &SearchService::RequestReceived, window.get(),
                     [&](const QString& target) {
                         if (target.startsWith(QStringLiteral("/search"))) {
                             shown << window->lblPercent->Caption();
                         }
                     });
    Run(QStringLiteral("alpha\r\nbeta"), QStringLiteral("3"), QStringLiteral("example-201.test"));
    // What each page's request found shown: the share after the page before it.
    EXPECT_EQ(shown, (QStringList{"Idle", "17%", "33%", "50%", "67%", "83%"}));
    EXPECT_EQ(window->lblPercent->Caption(), QStringLiteral("Completed"));
    EXPECT_EQ(window->ImgProgress->Width(), 3855.0f);
    // The first result of page 3 stands at position 201.
    ASSERT_EQ(window->lvKW->ItemCount(), 2);
    EXPECT_EQ(Row(0).mid(0, 3), (QStringList{"alpha", "201", "3"}));
    EXPECT_EQ(Row(1).mid(0, 3), (QStringList{"beta", "201", "3"}));
    EXPECT_EQ(
        service.SearchTargets(),
        (QStringList{
            "/search?hl=en&num=100&q=alpha", "/search?q=alpha&hl=en&num=100&lr=&start=100&sa=N",
            "/search?q=alpha&hl=en&num=100&lr=&start=200&sa=N", "/search?hl=en&num=100&q=beta",
            "/search?q=beta&hl=en&num=100&lr=&start=100&sa=N",
            "/search?q=beta&hl=en&num=100&lr=&start=200&sa=N"}));
}

TEST_F(RankRunTest, TargetMatchingCases) {
    const struct {
        const char* target;
        QStringList positions;
    } cases[] = {
        {"EXAMPLE-7.TEST", {"7"}},  // letter case ignored on both sides
        {"example-7.test ", {}},    // a trailing space is part of the target
        {"example-9", {"9", "90", "91", "92", "93", "94", "95", "96", "97", "98", "99"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.target);
        Run(QStringLiteral("k"), QStringLiteral("1"), QString::fromLatin1(c.target));
        EXPECT_EQ(Column(1), c.positions);
    }
}

TEST_F(RankRunTest, EmptyTargetListsEveryResult) {
    Run(QStringLiteral("k"), QStringLiteral("2"), QString());
    ASSERT_EQ(window->lvKW->ItemCount(), 200);
    EXPECT_EQ(Row(0)[1], QStringLiteral("1"));
    EXPECT_EQ(Row(199).mid(1, 2), (QStringList{"200", "2"}));
    EXPECT_EQ(Row(150)[5], SearchService::GeneratedLink(151));
}

TEST_F(RankRunTest, KeywordsGoIntoTheAddressEncoded) {
    Run(QStringLiteral("  AT&T c++  caf\u00E9 "), QStringLiteral("1"), QStringLiteral("x"));
    ASSERT_EQ(service.SearchRequests().size(), 1);
    const auto request = service.SearchRequests().first();
    EXPECT_EQ(request.target, QStringLiteral("/search?hl=en&num=100&q=AT%26T+c%2B%2B++caf%C3%A9"));
    EXPECT_EQ(request.q, QStringLiteral("AT&T c++  caf\u00E9"));
}

TEST_F(RankRunTest, SavedRealPagesGiveTheirRows) {
    const struct {
        const char* fixture;
        int rows;
    } cases[] = {{"2007-03-python-num100.html", 85}, {"2003-08-us-senate.html", 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fixture);
        service.SetPageFixture(QStringLiteral("python"), 0, QString::fromLatin1(c.fixture));
        Run(QStringLiteral("python"), QStringLiteral("1"), QString());
        EXPECT_EQ(window->lvKW->ItemCount(), c.rows);
    }
    // The old layout has no result block: its one row is the parser's empty entry.
    EXPECT_EQ(Row(0), (QStringList{"python", "1", "1", "", "", ""}));
}

TEST_F(RankRunTest, RunsWithoutPagesOrKeywords) {
    Run(QString(), QStringLiteral("3"), QString());
    EXPECT_EQ(LogLines(), (QStringList{"Initializing...", "Operation Completed."}));
    Run(QStringLiteral("a\r\n\r\nb"), QStringLiteral("0"), QString());
    EXPECT_EQ(LogLines(),
              (QStringList{"Initializing...", "Analyzing keyword: a",
                           "Analyzing keyword: ", "Analyzing keyword: b", "Operation Completed."}));
    Run(QStringLiteral("a"), QStringLiteral("pages"), QString());
    EXPECT_EQ(LogLines().size(), 3);
    EXPECT_TRUE(service.SearchRequests().isEmpty());
    EXPECT_EQ(window->SelectedOption, 1);
    ExpectIdle();
}

TEST_F(RankRunOnChromium, PageThatNeverComesTimesOutAndAborts) {
    service.SetFault(QStringLiteral("k"), 100, Fault::kNeverComplete);
    QObject::connect(&service, &SearchService::RequestReceived, window.get(),
                     [&](const QString& target) {
                         if (target.contains(QStringLiteral("start=100"))) {
                             TimeOutNow();
                         }
                     });
    Run(QStringLiteral("k"), QStringLiteral("3"), QStringLiteral("example-3.test"));
    const QStringList lines = LogLines();
    ASSERT_GE(lines.size(), 6);
    EXPECT_EQ(lines.mid(lines.size() - 6),
              (QStringList{"Preparing data feed...", "Data feed preparing completed.",
                           "Querying Google...", "Error: Client-side time out. Procedure aborted.",
                           "Aborting operation...", "Operation aborted by user."}));
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_EQ(boxes[0].text, QStringLiteral("Error: Client-side time out."));
    EXPECT_EQ(boxes[0].icon, MessageIcon::Critical);
    EXPECT_EQ(boxes[0].caption, QStringLiteral("Lumetra"));
    EXPECT_EQ(Column(1), QStringList{"3"});  // page 1's row stays
    EXPECT_EQ(window->SelectedOption, 3);    // the Status Log stays in view
    ExpectIdle();
    EXPECT_EQ(service.SearchRequests().size(), 2);  // no page after the time-out
}

TEST_F(RankRunTest, AbortWhileWaitingKeepsThatPageOutThenStartRunsInFull) {
    service.SetFault(QStringLiteral("k"), 0, Fault::kDelay, 400);
    bool aborted = false;
    QObject::connect(
        &service, &SearchService::RequestReceived, window.get(), [&](const QString& target) {
            if (!aborted && target.startsWith(QStringLiteral("/search"))) {
                aborted = true;
                // The click is handled inside the run's wait, as a user's would be.
                QTimer::singleShot(0, window->cmdKW, [this] { window->cmdKW->click(); });
            }
        });
    Run(QStringLiteral("k"), QStringLiteral("2"), QString());
    EXPECT_TRUE(aborted);
    QStringList tail = LogLines().mid(LogLines().size() - 2);
    EXPECT_EQ(tail, (QStringList{"Parsing completed.", "Operation aborted by user."}));
    EXPECT_TRUE(LogLines().contains(QStringLiteral("Aborting operation...")));
    EXPECT_EQ(window->lvKW->ItemCount(), 0);
    ExpectIdle();

    Run(QStringLiteral("k"), QStringLiteral("2"), QString());
    EXPECT_EQ(window->lvKW->ItemCount(), 200);
    EXPECT_EQ(LogLines().last(), QStringLiteral("Operation Completed."));
}

TEST_F(RankRunOnChromium, ClosingTheWindowMidRunEndsItQuietly) {
    const int before = ChildProcesses();
    service.SetFault(QStringLiteral("k"), Fault::kNeverComplete);
    QObject::connect(&service, &SearchService::RequestReceived, window.get(),
                     [&](const QString& target) {
                         if (target.startsWith(QStringLiteral("/search"))) {
                             QTimer::singleShot(0, window.get(), [this] { window->close(); });
                         }
                     });
    Run(QStringLiteral("k"), QStringLiteral("5"), QString());
    EXPECT_TRUE(window->Unloaded());
    EXPECT_EQ(window->objIE, nullptr);
    EXPECT_TRUE(boxes.isEmpty());
    EXPECT_EQ(LogLines().last(), QStringLiteral("Querying Google..."));
    EXPECT_EQ(ChildProcesses(), before);  // the browser is gone, and reaped
}

TEST_F(RankRunTest, AltSPressesStart) {
    window->txtKeyWordkw->SetText(QString());
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    // Through the window system, where access keys are matched.
    QTest::keyClick(window->windowHandle(), Qt::Key_S, Qt::AltModifier);
    // An access key presses the button as a click would, a moment later.
    EXPECT_TRUE(QTest::qWaitFor([this] { return LogLines().size() >= 2; }, 5000));
    EXPECT_EQ(LogLines(), (QStringList{"Initializing...", "Operation Completed."}));
}

TEST_F(RankRunTest, MissingBrowserIsLoggedAndThePageTimesOut) {
    chromePath.emplace("CHROME_PATH", QByteArray("/nonexistent/chromium"));
    AtLogLine(QStringLiteral("Querying Google..."), 1, [this] { TimeOutNow(); });
    Run(QStringLiteral("k"), QStringLiteral("1"), QString());
    const QStringList lines = LogLines();
    ASSERT_GE(lines.size(), 2);
    EXPECT_TRUE(lines[1].startsWith(QStringLiteral("Error: web browser could not be started: ")))
        << lines[1].toStdString();
    EXPECT_TRUE(lines.contains(QStringLiteral("Error: Client-side time out. Procedure aborted.")));
    EXPECT_EQ(boxes.size(), 1);
    ExpectIdle();
}

TEST_F(RankRunOnChromium, KilledBrowserIsLoggedAndThePageTimesOut) {
    const int before = ChildProcesses();
    service.SetFault(QStringLiteral("k"), 100, Fault::kNeverComplete);
    QObject::connect(&service, &SearchService::RequestReceived, window.get(),
                     [&](const QString& target) {
                         if (target.startsWith(QStringLiteral("/hang")) && window->objIE) {
                             ::kill(BrowserInstanceTestPeer::ProcessId(*window->objIE), SIGKILL);
                         }
                     });
    const QString stopped =
        QStringLiteral("Error: web browser stopped: the browser process ended.");
    AtLogLine(stopped, 1, [this] { TimeOutNow(); });
    Run(QStringLiteral("k"), QStringLiteral("3"), QString());
    const QStringList lines = LogLines();
    ASSERT_GE(lines.size(), 4);
    EXPECT_TRUE(lines.contains(stopped)) << lines.join(u'|').toStdString();
    EXPECT_EQ(lines.mid(lines.size() - 3),
              (QStringList{"Error: Client-side time out. Procedure aborted.",
                           "Aborting operation...", "Operation aborted by user."}));
    EXPECT_EQ(boxes.size(), 1);
    EXPECT_EQ(window->lvKW->ItemCount(), 100);  // page 1's rows stay
    ExpectIdle();
    window->close();
    EXPECT_EQ(ChildProcesses(), before);
}

// What the browser does on page 2 of 3: a browser that goes away or stops answering ends
// in the time-out; one that answers late or twice gives the pages as they are.
TEST_F(RankRunTest, BrowserFaultsOnAPageEndInATimeOutOrAreAbsorbed) {
    const struct {
        const char* fault;
        const char* logged;  // the line the browser's end adds; nullptr when none
        bool timesOut;
    } cases[] = {
        {"crash", "Error: web browser stopped: the browser process ended.", true},
        {"lose-pipe", "Error: web browser stopped: the browser process ended.", true},
        {"renderer", "Error: web browser stopped: the browser's page renderer crashed.", true},
        {"hang", nullptr, true},
        {"late:300", nullptr, false},
        {"twice", nullptr, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fault);
        testTime.reset();
        boxes.clear();
        StandInFaults(QByteArray("start=100=") + c.fault);
        // The wait for page 2 ends at once once the browser has shown what it does.
        AtLogLine(c.logged ? QString::fromLatin1(c.logged) : QStringLiteral("Querying Google..."),
                  c.logged ? 1 : 2, [&] {
                      if (c.timesOut) {
                          TimeOutNow();
                      }
                  });
        Run(QStringLiteral("k"), QStringLiteral("3"), QString());
        const QStringList lines = LogLines();
        if (c.logged) {
            EXPECT_TRUE(lines.contains(QString::fromLatin1(c.logged)));
        }
        if (c.timesOut) {
            EXPECT_TRUE(lines.contains("Error: Client-side time out. Procedure aborted."));
            EXPECT_EQ(lines.last(), QStringLiteral("Operation aborted by user."));
            EXPECT_EQ(boxes.size(), 1);
            EXPECT_EQ(window->lvKW->ItemCount(), 100);
        } else {
            EXPECT_EQ(lines.last(), QStringLiteral("Operation Completed."));
            EXPECT_TRUE(boxes.isEmpty());
            EXPECT_EQ(window->lvKW->ItemCount(), 300);
            EXPECT_EQ(Row(299)[1], QStringLiteral("300"));
        }
        ExpectIdle();
    }
}

// Abort, then Start again while the first run still waits: the second run starts at once,
// nested in the first's wait, and runs in full (the request belonged to no check of it);
// the first run's page can no longer come, and its wait ends in the time-out.
TEST_F(RankRunTest, AClickWhileAbortingStartsANestedRun) {
    AtLogLine(QStringLiteral("Querying Google..."), 1, [&] {
        window->cmdKW->click();  // Abort
        EXPECT_EQ(window->cmdKW->Caption(), QStringLiteral("&Start"));
        window->txtKeyWordkw->SetText(QStringLiteral("inner"));
        window->txtPagekw->SetText(QStringLiteral("1"));
        window->cmdKW->click();  // Start, nested
        EXPECT_EQ(LogLines().last(), QStringLiteral("Operation Completed."));
        EXPECT_EQ(window->lvKW->ItemCount(), 100);
        TimeOutNow();
    });
    Run(QStringLiteral("outer"), QStringLiteral("2"), QString());
    const QStringList lines = LogLines();
    const qsizetype nested = lines.indexOf(QStringLiteral("Analyzing keyword: inner"));
    ASSERT_GT(nested, 0) << lines.join(u'|').toStdString();
    EXPECT_EQ(lines.mid(nested - 2, 2), (QStringList{"Aborting operation...", "Initializing..."}));
    EXPECT_EQ(lines.mid(lines.size() - 5),
              (QStringList{"Parsing completed.", "Operation Completed.",
                           "Error: Client-side time out. Procedure aborted.",
                           "Aborting operation...", "Operation aborted by user."}));
    EXPECT_EQ(lines.count(QStringLiteral("Initializing...")), 2);
    EXPECT_EQ(boxes.size(), 1);
    EXPECT_EQ(Column(0), QStringList(100, QStringLiteral("inner")));  // the nested run's rows
    ExpectIdle();
    ASSERT_FALSE(service.SearchRequests().isEmpty());
    EXPECT_EQ(service.SearchRequests().constLast().q, QStringLiteral("inner"));
}

// An Abort during the yield after the last page finds no check after it: the run completes
// and the request stays set; the next run does not act on it.
TEST_F(RankRunTest, AbortAfterTheLastPageStaysPendingAndTheNextRunDropsIt) {
    AtLogLine(QStringLiteral("Parsing completed."), 2, [&] { window->cmdKW->click(); });
    Run(QStringLiteral("k"), QStringLiteral("2"), QString());
    EXPECT_EQ(LogLines().mid(LogLines().size() - 3),
              (QStringList{"Parsing completed.", "Aborting operation...", "Operation Completed."}));
    EXPECT_EQ(window->lvKW->ItemCount(), 200);
    EXPECT_TRUE(window->blnAbortRequested);
    EXPECT_FALSE(window->blnRunning);
    EXPECT_EQ(window->cmdKW->Caption(), QStringLiteral("&Start"));

    Run(QStringLiteral("k"), QStringLiteral("2"), QString());
    EXPECT_EQ(LogLines().last(), QStringLiteral("Operation Completed."));
    EXPECT_EQ(window->lvKW->ItemCount(), 200);
    ExpectIdle();
}

// Clear and Reset stay available during a run. The run keeps its keyword list and its page
// count for the keyword, but reads the target and the page-count text anew after each page.
TEST_F(RankRunTest, ClearAndResetDuringARun) {
    AtLogLine(QStringLiteral("Querying Google..."), 1, [&] { window->cmdClear->click(); });
    AtLogLine(QStringLiteral("Querying Google..."), 2, [&] {
        EXPECT_EQ(LogLines().value(0), QStringLiteral("Data retrieved. Parsing..."));  // Cleared
        window->cmdReset->click();
        EXPECT_EQ(window->lvKW->ItemCount(), 0);
        EXPECT_EQ(window->txtPagekw->Text(), QStringLiteral("10"));
    });
    Run(QStringLiteral("k"), QStringLiteral("2"), QStringLiteral("example-5.test"));
    // Reset emptied the log while page 2 was awaited; the run went on writing it.
    EXPECT_EQ(LogLines(), (QStringList{"Data retrieved. Parsing...", "Parsing completed.",
                                       "Operation Completed."}));
    // Page 1's match went with the results; page 2 ran with the target Reset emptied.
    ASSERT_EQ(window->lvKW->ItemCount(), 100);
    EXPECT_EQ(Row(0).mid(0, 3), (QStringList{"k", "101", "2"}));
    EXPECT_TRUE(window->txtKeyWordkw->Text().isEmpty());
    // Page 2 of 2 against the new count of 10: 20 %.
    EXPECT_EQ(window->lblPercent->Caption(), QStringLiteral("20%"));
    ExpectIdle();
}

}  // namespace
}  // namespace lumetra
