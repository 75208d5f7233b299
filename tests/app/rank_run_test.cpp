// The rank run end to end: the real window (offscreen), the test search service on
// 127.0.0.1 and a browser: the stand-in (tests/support/stand_in_browser.cpp), which starts in
// milliseconds and can be told to misbehave, or, for the RankRunOnChromium cases, the real
// Chromium.
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <unistd.h>

#include <csignal>
#include <functional>

#include <memory>
#include <optional>

#include "app/frmMain.h"
#include "platform/system.h"
#include "tests/support/browser_instance_peer.h"
#include "tests/support/fake_clock.h"
#include "tests/support/process_info.h"
#include "tests/support/qt_printers.h"
#include "tests/support/scoped_env.h"
#include "tests/support/search_service.h"
#include "tests/support/window_fixture.h"

namespace lumetra {
namespace {

using namespace platform;
using Peer = BrowserInstanceTestPeer;
using testing::CpuTicksOfGroup;
using testing::FakeClock;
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
        faults.reset();
        chromePath.reset();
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

    // A run of one page with the browser that CHROME_PATH names; time skips on while it waits.
    void RunWithBrowser(const QByteArray& executable) {
        FakeClock clock(FakeClock::kRealTime);
        const ScopedEnv browser("CHROME_PATH", executable);
        QTimer skip;
        QObject::connect(&skip, &QTimer::timeout, [&] { clock.Advance(2000); });
        skip.start(20);
        Run(QStringLiteral("k"), QStringLiteral("1"), QString());
    }

    // Each case: a run of two pages whose first cannot be loaded aborts at once and says why.
    struct LoadFailure {
        const char* what;
        QString host;  // empty: the test service
        const char* keyword;
        QString reason;
    };
    void ExpectLoadFailuresAbort(const QList<LoadFailure>& cases) {
        for (const LoadFailure& c : cases) {
            SCOPED_TRACE(c.what);
            boxes.clear();
            window->SearchHost = c.host.isEmpty() ? service.Origin() : c.host;
            // The real clock: a wait that went on to the time-out would log its own lines.
            Run(QString::fromLatin1(c.keyword), QStringLiteral("2"), QString());
            const QStringList lines = LogLines();
            ASSERT_GE(lines.size(), 4);
            EXPECT_EQ(lines.mid(lines.size() - 4),
                      (QStringList{"Querying Google...",
                                   "Error: the results page could not be loaded: " + c.reason +
                                       ". Procedure aborted.",
                                   "Aborting operation...", "Operation aborted by user."}));
            ASSERT_EQ(boxes.size(), 1);
            EXPECT_EQ(boxes[0].text,
                      QStringLiteral("Error: the results page could not be loaded."));
            EXPECT_EQ(boxes[0].icon, MessageIcon::Critical);
            EXPECT_EQ(window->lvKW->ItemCount(), 0);
            ExpectIdle();
        }
        window->SearchHost = service.Origin();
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

    std::optional<ScopedEnv> chromePath;
    std::optional<ScopedEnv> faults;
    SearchService service;
};

// The end-to-end cases on the real Chromium: one run, the time-out, the killed browser,
// closing the window mid-run; and what rests on what Chromium itself does: failed loads and
// their reasons, pages that navigate away or keep the processor busy, a page's sub-resource
// that never comes.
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

TEST_F(RankRunTest, SavedRealPageGivesItsRows) {
    service.SetPageFixture(QStringLiteral("python"), 0,
                           QStringLiteral("2007-03-python-num100.html"));
    Run(QStringLiteral("python"), QStringLiteral("1"), QString());
    EXPECT_EQ(window->lvKW->ItemCount(), 85);
}

// A page of today's layout: results in the results column, each a heading in its link and a
// snippet; a next-page link where nextLink is given.
QByteArray TodaysPage(int first, int count, const QByteArray& nextLink = {}) {
    QByteArray html = "<html><body><div id=\"search\"><div id=\"rso\">";
    for (int n = first; n < first + count; ++n) {
        const QByteArray number = QByteArray::number(n);
        html += "<div><a href=\"http://example-" + number + ".test/\"><br><h3>Result " + number +
                "</h3></a><div data-sncf=\"1\">About result " + number + ".</div></div>";
    }
    html += "</div></div>";
    if (!nextLink.isEmpty()) {
        html += "<a id=\"pnnext\" href=\"" + nextLink + "\">Next</a>";
    }
    return html + "</body></html>";
}

TEST_F(RankRunTest, TodaysLayoutPositionsRunOnAcrossPagesOfTen) {
    // Page 1 links to page 2 itself; page 2 has no link, so page 3 is asked with start=20;
    // page 3 holds nothing and ends the keyword, though five pages were asked for.
    service.SetPageHtml(QStringLiteral("k"), 0,
                        TodaysPage(1, 10, "/search?q=k&amp;start=10&amp;own=1"));
    service.SetPageHtml(QStringLiteral("k"), 10, TodaysPage(11, 10));
    service.SetPageHtml(QStringLiteral("k"), 20, TodaysPage(0, 0));
    Run(QStringLiteral("k\r\nk"), QStringLiteral("5"), QStringLiteral("example-1"));
    // example-1, example-10..example-19 on each keyword's pages.
    ASSERT_EQ(window->lvKW->ItemCount(), 2 * 11);
    EXPECT_EQ(Row(0), (QStringList{"k", "1", "1", "Result 1", "About result 1.",
                                   "http://example-1.test/"}));
    EXPECT_EQ(Row(1), (QStringList{"k", "10", "1", "Result 10", "About result 10.",
                                   "http://example-10.test/"}));
    EXPECT_EQ(Row(2), (QStringList{"k", "11", "2", "Result 11", "About result 11.",
                                   "http://example-11.test/"}));
    EXPECT_EQ(Row(11)[1], QStringLiteral("1"));  // the second keyword counts from 1 again
    const QStringList page3 = {"/search?hl=en&num=100&q=k", "/search?q=k&start=10&own=1",
                               "/search?q=k&hl=en&num=100&lr=&start=20&sa=N"};
    EXPECT_EQ(service.SearchTargets(), page3 + page3);
    const QStringList lines = LogLines();
    EXPECT_EQ(lines.filter(QStringLiteral("Note: page 3 is the last results page.")).size(), 2);
    EXPECT_EQ(lines.last(), QStringLiteral("Operation Completed."));
    EXPECT_TRUE(boxes.isEmpty());
}

QByteArray SavedPage(const char* path) {
    QFile file(QStringLiteral(LUMETRA_FIXTURES_DIR "/serp-today/") + QLatin1String(path));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Saved real pages of today's service in the real Chromium: the organic results as a person
// reads them off the page, and the pages that are no results named for what they are.
TEST_F(RankRunOnChromium, SavedPagesOfTodayListTheirResultsOrNameTheRefusal) {
    service.SetPageHtml(QStringLiteral("google"), 0, SavedPage("2023/google.html"));
    Run(QStringLiteral("google"), QStringLiteral("1"), QString());
    ASSERT_EQ(window->lvKW->ItemCount(), 9);
    EXPECT_EQ(Row(0).mid(0, 4), (QStringList{"google", "1", "1", "Google"}));
    EXPECT_EQ(Row(0)[5], QStringLiteral("https://google.com/"));
    EXPECT_EQ(Column(1), (QStringList{"1", "2", "3", "4", "5", "6", "7", "8", "9"}));

    const struct {
        const char* page;
        QString line;
    } walls[] = {
        {"2023/recaptcha.html",
         "Error: the search service asked to confirm that a person is searching (captcha). "
         "Procedure aborted."},
        {"2026/soft_block.html",
         "Error: the search service asked for JavaScript (JavaScript wall). Procedure aborted."},
    };
    for (const auto& wall : walls) {
        SCOPED_TRACE(wall.page);
        boxes.clear();
        service.SetPageHtml(QStringLiteral("wall"), 0, SavedPage(wall.page));
        Run(QStringLiteral("wall"), QStringLiteral("2"), QString());
        const QStringList lines = LogLines();
        ASSERT_GE(lines.size(), 3);
        EXPECT_EQ(lines.mid(lines.size() - 3),
                  (QStringList{wall.line, "Aborting operation...", "Operation aborted by user."}));
        ASSERT_EQ(boxes.size(), 1);
        EXPECT_EQ(window->lvKW->ItemCount(), 0);
    }
}

TEST_F(RankRunTest, PagesWithoutResultsAreNotedAndListNothing) {
    // Page 2 of each keyword holds no result block.
    service.SetPage(QStringLiteral("past"), 100, {});  // past the last results page
    service.SetPageFixture(QStringLiteral("layout"), 100,
                           QStringLiteral("2003-08-us-senate.html"));  // another layout
    service.SetFault(QStringLiteral("blank"), 100, Fault::kBlank);     // an empty body
    for (const char* keyword : {"past", "layout", "blank"}) {
        SCOPED_TRACE(keyword);
        Run(QString::fromLatin1(keyword), QStringLiteral("3"), QString());  // every result
        const QStringList lines = LogLines();
        const qsizetype note = lines.indexOf(QStringLiteral("Note: page 2 holds no results."));
        ASSERT_GT(note, 0);
        EXPECT_EQ(lines[note - 1], QStringLiteral("Parsing completed."));
        EXPECT_EQ(lines[note + 1], QStringLiteral("Analyzing page 3..."));  // the run goes on
        EXPECT_EQ(lines.filter(QStringLiteral("Note:")).size(), 1);
        EXPECT_EQ(lines.last(), QStringLiteral("Operation Completed."));
        // Pages 1 and 3 list theirs; page 2 lists no row, not even an empty one.
        EXPECT_EQ(window->lvKW->ItemCount(), 200);
        EXPECT_FALSE(Column(2).contains(QStringLiteral("2")));
        EXPECT_TRUE(boxes.isEmpty());
    }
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
    FakeClock clock(FakeClock::kRealTime);
    service.SetFault(QStringLiteral("k"), 100, Fault::kNeverComplete);
    QObject::connect(&service, &SearchService::RequestReceived, window.get(),
                     [&](const QString& target) {
                         if (target.contains(QStringLiteral("start=100"))) {
                             clock.Advance(10001);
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

// Runs fn after the given number of event-loop passes (1: the next).
void AfterPasses(QObject* context, int passes, const std::function<void()>& fn) {
    QTimer::singleShot(0, context, [=] {
        if (passes > 1) {
            AfterPasses(context, passes - 1, fn);
        } else {
            fn();
        }
    });
}

// Clicks in quick succession, each `passes` event-loop passes after the one before, as a
// hurried user or a double click gives them. Each next click is queued before the one before
// it is made, so it lands in the yields of whatever that click started: a Start's own panel
// slide-in.
void ClickInTurn(platform::PushButton* button, int clicks, int passes,
                 const std::function<void()>& done) {
    AfterPasses(button, passes, [=] {
        if (clicks > 1) {
            ClickInTurn(button, clicks - 1, passes, done);
        }
        button->click();
        if (clicks == 1) {
            done();
        }
    });
}

TEST_F(RankRunTest, RapidClicksDuringTheSlideInAndThePageWait) {
    enum class When { kSlideIn, kPageWait };
    // The first click is an Abort; from there they alternate, so every second one starts a
    // run nested inside the yield of the one before, which replaces the browser instance.
    const struct {
        const char* name;
        When when;
        int clicks;
        int passes;        // between one click and the next
        int searches;      // pages asked for, by all runs together
        int rows;          // rows listed at the end
        int boxes;         // time-outs: a page whose instance a nested run replaced
        const char* last;  // the log's last line
    } cases[] = {
        {"abort in the slide-in", When::kSlideIn, 1, 1, 1, 0, 0, "Operation aborted by user."},
        {"abort, start in the slide-in", When::kSlideIn, 2, 1, 2, 1, 0, "Operation Completed."},
        {"abort, start spread over the slide-in", When::kSlideIn, 2, 5, 2, 1, 0,
         "Operation Completed."},
        {"abort, start, abort", When::kSlideIn, 3, 1, 2, 1, 0, "Operation Completed."},
        {"two nested starts", When::kSlideIn, 4, 1, 3, 1, 0, "Operation Completed."},
        {"two nested starts, spread", When::kSlideIn, 4, 3, 3, 1, 0, "Operation Completed."},
        {"ten nested starts", When::kSlideIn, 20, 1, 11, 1, 0, "Operation Completed."},
        {"abort, start in the wait", When::kPageWait, 2, 1, 2, 1, 1, "Operation aborted by user."},
        {"abort, start spread over the wait", When::kPageWait, 2, 5, 2, 1, 1,
         "Operation aborted by user."},
        {"two nested starts in the wait", When::kPageWait, 4, 1, 3, 1, 1,
         "Operation aborted by user."},
    };
    const int before = ChildProcesses();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FakeClock clock(FakeClock::kRealTime);
        service.ClearRequests();
        boxes.clear();
        service.SetFault(QStringLiteral("k"), 0, Fault::kDelay, 300);
        bool fired = false;
        // A nested run replaced the page the run under it waits for: let that wait time out
        // now rather than in ten seconds.
        const auto burst = [&] {
            fired = true;
            ClickInTurn(window->cmdKW, c.clicks, c.passes, [&] { clock.Advance(10001); });
        };
        QMetaObject::Connection onRequest;
        if (c.when == When::kPageWait) {
            onRequest = QObject::connect(&service, &SearchService::RequestReceived, window.get(),
                                         [&](const QString& target) {
                                             if (!fired && target.startsWith("/search")) {
                                                 burst();
                                             }
                                         });
        } else {
            burst();  // the Start below yields first in its slide-in
        }
        Run(QStringLiteral("k"), QStringLiteral("1"), QStringLiteral("example-5.test"));
        QObject::disconnect(onRequest);
        EXPECT_TRUE(fired);
        EXPECT_EQ(service.SearchRequests().size(), c.searches);
        EXPECT_EQ(window->lvKW->ItemCount(), c.rows);
        EXPECT_EQ(boxes.size(), c.boxes);
        EXPECT_EQ(LogLines().value(LogLines().size() - 1), QString::fromLatin1(c.last));
        EXPECT_EQ(LogLines().count(QStringLiteral("Initializing...")), (c.clicks + 2) / 2);
        ExpectIdle();
        // The last run's instance stays; every one it replaced is gone, and reaped.
        EXPECT_NE(window->objIE, nullptr);
        EXPECT_EQ(ChildProcesses(), before + 1);
    }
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
    // The browser goes, and is reaped, while the event loop runs.
    EXPECT_TRUE(QTest::qWaitFor([&] { return ChildProcesses() == before; }, 30000));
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
    RunWithBrowser("/nonexistent/chromium");
    const QStringList lines = LogLines();
    ASSERT_GE(lines.size(), 2);
    EXPECT_TRUE(lines[1].startsWith(QStringLiteral("Error: web browser could not be started: ")))
        << lines[1].toStdString();
    EXPECT_TRUE(lines.contains(QStringLiteral("Error: Client-side time out. Procedure aborted.")));
    EXPECT_EQ(boxes.size(), 1);
    ExpectIdle();
}

TEST_F(RankRunTest, APageThatCannotBeLoadedAbortsAtOnceAndSaysWhy) {
    service.SetFault(QStringLiteral("busy"), Fault::kStatus, 429);  // with a results page
    service.SetFault(QStringLiteral("down"), Fault::kStatus, 503);
    service.SetFault(QStringLiteral("gone"), Fault::kStatus, 404);
    ExpectLoadFailuresAbort({
        {"an unresolvable host", "http://lumetra-test.invalid", "k", "net::ERR_NAME_NOT_RESOLVED"},
        {"a refused connection",
         QStringLiteral("http://127.0.0.1:%1").arg(SearchService::ClosedPort()), "k",
         "net::ERR_CONNECTION_REFUSED"},
        {"429 with a results page", {}, "busy", "HTTP 429 Too Many Requests"},
        {"503", {}, "down", "HTTP 503 Service Unavailable"},
        {"404", {}, "gone", "HTTP 404 Not Found"},
    });
}

TEST_F(RankRunOnChromium, APageThatNavigatesItselfWhileItLoadsAbortsAtOnce) {
    service.SetFault(QStringLiteral("away"), Fault::kScriptAway);
    ExpectLoadFailuresAbort(
        {{"a page that navigates itself while it loads", {}, "away", "the page navigated away"}});
}

TEST_F(RankRunOnChromium, APageThatNavigatesOnLoadNeverListsAnotherPagesRows) {
    service.SetFault(QStringLiteral("onload"), Fault::kLoadAway);
    service.SetFault(QStringLiteral("refresh"), Fault::kRefreshAway, 0);
    for (const char* keyword : {"onload", "refresh"}) {
        SCOPED_TRACE(keyword);
        Run(QString::fromLatin1(keyword), QStringLiteral("1"), QString());
        // Read before it went, it lists its own rows; else the fetch failed.
        const QStringList titles = Column(3);
        EXPECT_TRUE(titles.filter(QStringLiteral("elsewhere")).isEmpty());
        if (LogLines().last() == QStringLiteral("Operation Completed.")) {
            EXPECT_EQ(titles.filter(QString::fromLatin1(keyword)).size(), 100);
        } else {
            EXPECT_TRUE(LogLines().contains(QStringLiteral(
                "Error: the results page could not be loaded: the page navigated away. "
                "Procedure aborted.")));
            EXPECT_TRUE(titles.isEmpty());
        }
    }
}

TEST_F(RankRunOnChromium, ALostBrowserIsLoggedOnlyWhileARunIsGoing) {
    service.SetFault(QStringLiteral("hang"), Fault::kNeverComplete);
    QObject::connect(&service, &SearchService::RequestReceived, window.get(),
                     [&](const QString& target) {
                         if (target.startsWith(QStringLiteral("/hang"))) {
                             ::kill(Peer::ProcessId(*window->objIE), SIGKILL);
                         }
                     });
    // The run's wait ends with the loss, without a time-out.
    Run(QStringLiteral("hang"), QStringLiteral("1"), QString());
    EXPECT_TRUE(LogLines().contains(
        QStringLiteral("Error: web browser stopped: the browser process ended.")));
    EXPECT_FALSE(
        LogLines().contains(QStringLiteral("Error: Client-side time out. Procedure aborted.")));

    // The same loss after the run: nobody waits for the browser, and the log says nothing.
    Run(QStringLiteral("k"), QStringLiteral("1"), QString());
    ASSERT_EQ(LogLines().last(), QStringLiteral("Operation Completed."));
    const QString log = window->txtLog->Text();
    QSignalSpy lost(window->objIE, &BrowserInstance::Lost);
    ::kill(Peer::ProcessId(*window->objIE), SIGKILL);
    ASSERT_TRUE(lost.wait(30000));
    EXPECT_EQ(window->txtLog->Text(), log);
}

TEST_F(RankRunTest, ABrowserThatHangsAtStartUpIsNamedBeforeTheTimeOut) {
    QTemporaryDir dir;
    const QString fake = dir.filePath(QStringLiteral("chromium"));
    {
        QFile script(fake);
        ASSERT_TRUE(script.open(QIODevice::WriteOnly));
        script.write("#!/bin/sh\nexec sleep 600\n");
    }
    QFile::setPermissions(fake, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    RunWithBrowser(QFile::encodeName(fake));
    const QStringList lines = LogLines();
    ASSERT_GE(lines.size(), 4);
    EXPECT_EQ(lines.mid(lines.size() - 4),
              (QStringList{"Error: web browser did not start in time.",
                           "Error: Client-side time out. Procedure aborted.",
                           "Aborting operation...", "Operation aborted by user."}));
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_EQ(boxes[0].text, QStringLiteral("Error: Client-side time out."));
}

// The busy page is stopped before the time-out's box waits for the user, not after it.
TEST_F(RankRunOnChromium, AHostilePageIsStoppedBeforeTheTimeOutBox) {
    FakeClock clock(FakeClock::kRealTime);
    service.SetFault(QStringLiteral("loop"), Fault::kBusyLoop);
    QObject::connect(&service, &SearchService::RequestReceived, window.get(),
                     [&](const QString& target) {
                         if (target.contains(QStringLiteral("q=loop"))) {
                             clock.Advance(10001);
                         }
                     });
    // While the box is open, the browser's processes come to rest: less than a quarter of a
    // core over half a second.
    double share = 1.0;
    bool rested = false;
    SetMessageBoxHandlerForTesting([&](const MessageBoxCall& call) {
        boxes << call;
        ASSERT_NE(window->objIE, nullptr);
        const pid_t group = Peer::ProcessId(*window->objIE);
        const double ticksPerMs = double(sysconf(_SC_CLK_TCK)) / 1000.0;
        QElapsedTimer since;
        since.start();
        long long ticks = CpuTicksOfGroup(group);
        rested = QTest::qWaitFor(
            [&] {
                if (since.elapsed() < 500) {
                    return false;
                }
                const long long now = CpuTicksOfGroup(group);
                share = double(now - ticks) / (double(since.restart()) * ticksPerMs);
                ticks = now;
                return share < 0.25;
            },
            30000);
    });
    Run(QStringLiteral("loop"), QStringLiteral("1"), QString());
    ASSERT_TRUE(
        LogLines().contains(QStringLiteral("Error: Client-side time out. Procedure aborted.")));
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_TRUE(rested) << share;
    ASSERT_NE(window->objIE, nullptr);
    EXPECT_TRUE(window->objIE->IsAvailable());  // the instance itself stays
    // And it loads the next page.
    Run(QStringLiteral("k"), QStringLiteral("1"), QStringLiteral("example-5.test"));
    EXPECT_EQ(window->lvKW->ItemCount(), 1);
}

// Start, Start, Start: each run replaces the browser of the one before, whose close goes on
// in the background; in the end no browser process and no profile folder is left.
TEST_F(RankRunTest, StartStartStartLeavesNoBrowserBehind) {
    QTemporaryDir temp("/tmp/lt-XXXXXX");
    ASSERT_TRUE(temp.isValid());
    const QByteArray oldTemp = qgetenv("TMPDIR");
    qputenv("TMPDIR", QFile::encodeName(temp.path()));
    const int before = ChildProcesses();
    for (int run = 0; run < 3; ++run) {
        Run(QString(), QStringLiteral("1"), QString());
        EXPECT_EQ(LogLines(), (QStringList{"Initializing...", "Operation Completed."}));
    }
    window->close();
    window.reset();
    EXPECT_TRUE(QTest::qWaitFor([&] { return ChildProcesses() == before; }, 30000));
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            return QDir(temp.path())
                .isEmpty(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
        },
        30000));
    if (oldTemp.isEmpty()) {
        qunsetenv("TMPDIR");
    } else {
        qputenv("TMPDIR", oldTemp);
    }
}

// Alt+A is "&Abort" while a run offers it, whichever panel shows, and "&About " otherwise.
TEST_F(RankRunOnChromium, AltAPressesAbortDuringARunAndSelectsAboutOtherwise) {
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    auto altA = [this] { QTest::keyClick(window->windowHandle(), Qt::Key_A, Qt::AltModifier); };
    altA();
    EXPECT_EQ(window->SelectedOption, 4);
    EXPECT_TRUE(LogLines().isEmpty());

    FakeClock clock(FakeClock::kRealTime);
    service.SetFault(QStringLiteral("k"), Fault::kNeverComplete);
    for (const std::int16_t panel : {3, 1}) {  // the run's own panel; the one with cmdKW
        SCOPED_TRACE(panel);
        bool pressed = false;
        QObject::connect(&service, &SearchService::RequestReceived, window.get(),
                         [&](const QString& target) {
                             if (!pressed && target.startsWith(QStringLiteral("/search"))) {
                                 pressed = true;
                                 QTimer::singleShot(0, window.get(), [&] {
                                     window->lblOpt_Click(panel);
                                     altA();
                                 });
                             }
                         });
        // Once the abort is logged, the page's wait is let run out at once.
        QTimer skip;
        QObject::connect(&skip, &QTimer::timeout, [&] {
            if (LogLines().contains(QStringLiteral("Aborting operation..."))) {
                clock.Advance(20000);
                skip.stop();
            }
        });
        skip.start(10);
        Run(QStringLiteral("k"), QStringLiteral("1"), QString());
        service.disconnect(window.get());
        const QStringList lines = LogLines();
        const qsizetype aborting = lines.indexOf(QStringLiteral("Aborting operation..."));
        ASSERT_GE(aborting, 0) << lines.join('|').toStdString();
        EXPECT_LT(aborting,
                  lines.indexOf(QStringLiteral("Error: Client-side time out. Procedure aborted.")));
        EXPECT_EQ(lines.last(), QStringLiteral("Operation aborted by user."));
        EXPECT_EQ(window->SelectedOption, panel);
        ExpectIdle();
        boxes.clear();
    }
}

// A browser that goes away mid-run ends the page's wait at once: nothing more can come.
TEST_F(RankRunOnChromium, KilledBrowserIsLoggedAndTheRunAbortsAtOnce) {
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
    Run(QStringLiteral("k"), QStringLiteral("3"), QString());
    const QStringList lines = LogLines();
    ASSERT_GE(lines.size(), 4);
    EXPECT_EQ(lines.mid(lines.size() - 3),
              (QStringList{stopped, "Aborting operation...", "Operation aborted by user."}));
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_EQ(boxes[0].text, QStringLiteral("Error: the results page could not be loaded."));
    EXPECT_EQ(window->lvKW->ItemCount(), 100);  // page 1's rows stay
    ExpectIdle();
    window->close();
    EXPECT_EQ(ChildProcesses(), before);
}

// What the browser does on page 2 of 3: a browser that goes away ends the run at once, one
// that stops answering in the time-out; one that answers late or twice gives the pages as
// they are.
TEST_F(RankRunTest, BrowserFaultsOnAPageEndInATimeOutOrAreAbsorbed) {
    const struct {
        const char* fault;
        const char* logged;  // the line the browser's end adds; nullptr when none
        bool timesOut;       // without an end that the run is told of
    } cases[] = {
        {"crash", "Error: web browser stopped: the browser process ended.", false},
        {"lose-pipe", "Error: web browser stopped: the browser process ended.", false},
        {"renderer", "Error: web browser stopped: the browser's page renderer crashed.", false},
        {"hang", nullptr, true},
        {"late:300", nullptr, false},
        {"twice", nullptr, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fault);
        FakeClock clock(FakeClock::kRealTime);
        boxes.clear();
        StandInFaults(QByteArray("start=100=") + c.fault);
        // The wait for page 2 ends at once once the browser has shown what it does.
        AtLogLine(c.logged ? QString::fromLatin1(c.logged) : QStringLiteral("Querying Google..."),
                  c.logged ? 1 : 2, [&] {
                      if (c.timesOut) {
                          clock.Advance(10001);
                      }
                  });
        Run(QStringLiteral("k"), QStringLiteral("3"), QString());
        const QStringList lines = LogLines();
        if (c.logged) {
            EXPECT_TRUE(lines.contains(QString::fromLatin1(c.logged)));
        }
        if (c.logged || c.timesOut) {
            EXPECT_EQ(lines.contains("Error: Client-side time out. Procedure aborted."),
                      c.timesOut);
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
    FakeClock clock(FakeClock::kRealTime);
    AtLogLine(QStringLiteral("Querying Google..."), 1, [&] {
        window->cmdKW->click();  // Abort
        EXPECT_EQ(window->cmdKW->Caption(), QStringLiteral("&Start"));
        window->txtKeyWordkw->SetText(QStringLiteral("inner"));
        window->txtPagekw->SetText(QStringLiteral("1"));
        window->cmdKW->click();  // Start, nested
        EXPECT_EQ(LogLines().last(), QStringLiteral("Operation Completed."));
        EXPECT_EQ(window->lvKW->ItemCount(), 100);
        clock.Advance(10001);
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
