// The browser component with the real Chromium, loading pages from the test search service.
#include "platform/browser/browser_instance.h"

#include "platform/browser/legacy_markup.h"
#include "tests/support/browser_instance_peer.h"
#include "tests/support/pending_events.h"
#include "tests/support/process_info.h"
#include "tests/support/scoped_env.h"
#include "tests/support/search_service.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonObject>
#include <QProcess>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <csignal>
#include <optional>
#include <utility>

#include <unistd.h>

namespace lumetra::platform {
namespace {

using lumetra::testing::Fault;
using lumetra::testing::HandlePendingEvents;
using lumetra::testing::IsUnreapedChild;
using lumetra::testing::LiveProcessesInGroup;
using lumetra::testing::ScopedEnv;
using lumetra::testing::SearchService;
using Peer = BrowserInstanceTestPeer;

// Generous: under the sanitizers several browsers start at once on a small machine.
constexpr int kPageMs = 60000;

std::optional<QString> Load(BrowserInstance& browser, const QString& url, int ms = kPageMs) {
    QSignalSpy done(&browser, &BrowserInstance::DocumentComplete);
    browser.Navigate(url);
    if (!done.wait(ms)) {
        return std::nullopt;
    }
    return browser.BodyMarkup();
}

// An ordering marker with the browser, for checks that a page did not complete. Each round
// trip's answer comes after every event the browser sent before it, so once it is in, those
// events have been handled and any command they led to has been sent. Reading a body takes
// up to two commands after the load event (a world, then the read): three round trips see
// any completion that was on its way.
bool RoundTrips(BrowserInstance& browser, int count = 3) {
    for (int i = 0; i < count; ++i) {
        bool answered = false;
        Peer::SendPageCommand(browser, "Runtime.evaluate", {{"expression", "1"}},
                              [&](const QJsonObject&) { answered = true; });
        if (!QTest::qWaitFor([&] { return answered; }, kPageMs)) {
            return false;
        }
    }
    return true;
}

bool WaitForRequest(const SearchService& service, const QString& path) {
    return QTest::qWaitFor(
        [&] {
            for (const auto& r : service.Requests()) {
                if (r.path == path) {
                    return true;
                }
            }
            return false;
        },
        kPageMs);
}

// The browser is gone: the child reaped and no process of its group left.
bool Gone(pid_t pid, int ms = 20000) {
    return QTest::qWaitFor(
        [&] { return !IsUnreapedChild(pid) && LiveProcessesInGroup(pid).empty(); }, ms);
}

// A released browser is closed on the event loop: wait for it and its profile to go.
bool ClosedAndRemoved(pid_t pid, const QString& profile) {
    return Gone(pid) && QTest::qWaitFor([&] { return !QFileInfo::exists(profile); }, 20000);
}

QStringList EntriesOf(const QString& folder) {
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System |
                                  QDir::NoDotAndDotDot);
}

int Count(const QString& text, const QString& part) {
    return int(text.count(part));
}

TEST(BrowserInstance, LoadsPagesAndGivesTheirBodyInTheLegacyForm) {
    SearchService service;
    service.SetDocument("/example",
                        "<html><body><div class=\"g\"><a href=x>T <b>b</b></a><br>"
                        "<font size=\"-1\"></body></html>");
    SearchService::Document moved;
    moved.status = 302;
    moved.headers = {{"Location", "/example"}};
    service.SetDocument("/moved", moved);
    // The page's scripts change the built-ins that a walk of the DOM would use.
    service.SetDocument(
        "/tampered",
        "<html><body><script>JSON.stringify = function () { return '[]'; };"
        "Array.prototype.push = function () {};"
        "Object.defineProperty(Node.prototype, 'firstChild', {get() { return null; }});"
        "</script><p>kept</p></body></html>");

    BrowserInstance browser;
    ASSERT_TRUE(browser.IsAvailable()) << browser.FailureReason().toStdString();
    EXPECT_TRUE(browser.BodyMarkup().isEmpty());
    QSignalSpy completions(&browser, &BrowserInstance::DocumentComplete);
    // Ready comes once, when the browser can take a navigation, before the first completes.
    QSignalSpy ready(&browser, &BrowserInstance::Ready);
    bool readyFirst = false;
    QObject::connect(&browser, &BrowserInstance::Ready, &browser,
                     [&] { readyFirst = completions.isEmpty() && Peer::IsReady(browser); });

    const QString example =
        "<DIV class=g><A href=\"x\">T <B>b</B></A><BR><FONT size=-1></FONT></DIV>";
    struct Case {
        const char* what;
        QString path;
        std::function<void(const QString&)> check;
    };
    const Case cases[] = {
        // The first Navigate comes before the browser is ready: it waits for it.
        {"the layout example", "/example", [&](const QString& m) { EXPECT_EQ(m, example); }},
        {"a saved real page", "/fixture/2007-03-python-num100.html",
         [](const QString& m) {
             EXPECT_EQ(Count(m, "<DIV class=g>"), 85);
             EXPECT_TRUE(
                 m.contains("<A href=\"http://www.python.org/\" class=l><B>Python</B> "
                            "Programming Language -- Official Website</A>"));
             EXPECT_TRUE(m.contains("<BR><SPAN class=a>www.<B>python</B>.org/ - 13k - </SPAN>"));
             EXPECT_FALSE(m.contains("<BODY"));
         }},
        {"a generated results page", "/search?hl=en&num=100&q=seo++tools",
         [](const QString& m) {
             EXPECT_EQ(Count(m, "<DIV class=g>"), 100);
             EXPECT_TRUE(m.contains(
                 "<DIV class=g><H2 class=r><A href=\"http://example-1.test/\" class=l>Example 1 "
                 "for <B>seo  tools</B></A></H2><TABLE border=0 cellpadding=0 cellspacing=0>"
                 "<TBODY><TR><TD class=j><FONT size=-1>Snippet of result 1 about <B>seo  "
                 "tools</B> on example 1. <BR><SPAN class=a>example-1.test/ - 12k - </SPAN>"));
             EXPECT_TRUE(m.contains("width=\"100%\""));
         }},
        {"a redirect", "/moved",
         [&](const QString& m) {
             EXPECT_EQ(m, example);
             EXPECT_EQ(browser.HttpStatus(), 200);  // the target's
             EXPECT_EQ(browser.DocumentAddress(), service.Url("/example"));
         }},
        {"an anchor in the same document", "/example#here",
         [&](const QString& m) {
             EXPECT_EQ(m, example);
             EXPECT_EQ(browser.DocumentAddress(), service.Url("/example#here"));
         }},
        {"a page that tampers with the built-ins", "/tampered",
         [](const QString& m) {
             EXPECT_TRUE(m.endsWith("</SCRIPT><P>kept</P>")) << m.toStdString();
         }},
    };
    int expected = 0;
    for (const Case& c : cases) {
        const std::optional<QString> markup = Load(browser, service.Url(c.path));
        ASSERT_TRUE(markup) << c.what;
        c.check(*markup);
        EXPECT_EQ(SerializeLegacyMarkup(browser.BodyTokenText()), *markup) << c.what;
        EXPECT_EQ(completions.size(), ++expected) << c.what;  // once per navigation
    }
    ASSERT_TRUE(RoundTrips(browser));
    EXPECT_EQ(completions.size(), expected);
    EXPECT_EQ(ready.size(), 1);
    EXPECT_TRUE(readyFirst);
}

// Pages are not rendered, yet they read byte for byte as rendered ones do, every saved page and
// every kind of test-service page, and complete once per navigation; the page's scripts still
// run, and they see the root hidden.
TEST(BrowserInstance, PagesReadTheSameWithoutRendering) {
    SearchService service;
    service.SetDocument("/scripted",
                        "<html><body><p>static</p><script>document.body.appendChild("
                        "document.createElement('p')).textContent = 'made by the page';"
                        "</script></body></html>");
    service.SetFault("framed", Fault::kFrames);
    QStringList paths = {"/scripted", "/search?hl=en&num=100&q=seo++tools",
                         "/search?q=seo&hl=en&num=100&lr=&start=100&sa=N", "/search?q=framed",
                         "/search?q=nothing&start=2000"};
    for (const QString& file :
         QDir(QStringLiteral(LUMETRA_FIXTURES_DIR "/serp")).entryList({"*.html"}, QDir::Files)) {
        paths << "/fixture/" + file;
    }
    ASSERT_GE(paths.size(), 9);

    BrowserInstance rendered(nullptr, PageRendering::kOn);
    BrowserInstance unrendered;  // the default
    QSignalSpy renderedDone(&rendered, &BrowserInstance::DocumentComplete);
    QSignalSpy unrenderedDone(&unrendered, &BrowserInstance::DocumentComplete);
    int navigations = 0;
    for (const QString& path : paths) {
        SCOPED_TRACE(path.toStdString());
        const std::optional<QString> seen = Load(rendered, service.Url(path));
        const std::optional<QString> read = Load(unrendered, service.Url(path));
        ASSERT_TRUE(seen && read);
        EXPECT_FALSE(read->isEmpty());
        EXPECT_EQ(*read, *seen);
        ++navigations;
        EXPECT_EQ(renderedDone.size(), navigations);
        EXPECT_EQ(unrenderedDone.size(), navigations);
    }

    ASSERT_TRUE(Load(unrendered, service.Url("/scripted")));
    EXPECT_TRUE(unrendered.BodyMarkup().endsWith("<P>made by the page</P>"));
    const auto rootDisplay = [](BrowserInstance& browser) {
        QString display;
        Peer::SendPageCommand(
            browser, "Runtime.evaluate",
            {{"expression", "getComputedStyle(document.documentElement).display"},
             {"returnByValue", true}},
            [&](const QJsonObject& reply) {
                display = reply["result"]["result"]["value"].toString(QStringLiteral("?"));
            });
        EXPECT_TRUE(QTest::qWaitFor([&] { return !display.isEmpty(); }, kPageMs));
        return display;
    };
    EXPECT_EQ(rootDisplay(unrendered), "none");
    EXPECT_EQ(rootDisplay(rendered), "block");
}

TEST(BrowserInstance, OnlyTheCurrentTopLevelDocumentCounts) {
    SearchService service;
    service.SetFault("framed", Fault::kFrames);
    service.SetFault("slow", Fault::kDelay, 1500);
    BrowserInstance browser;
    QSignalSpy completions(&browser, &BrowserInstance::DocumentComplete);

    // Frames load and complete on their own; only the top-level document is reported.
    const std::optional<QString> framed = Load(browser, service.Url("/search?q=framed"));
    ASSERT_TRUE(framed);
    EXPECT_EQ(Count(*framed, "<DIV class=g>"), 100);
    EXPECT_TRUE(framed->contains("<IFRAME src=\"/frame?n=1&amp;ms=0\"></IFRAME>"));
    EXPECT_FALSE(framed->contains("frame-1.test"));
    int frames = 0;
    for (const auto& r : service.Requests()) {
        frames += r.path == "/frame" ? 1 : 0;
    }
    EXPECT_EQ(frames, 2);
    ASSERT_TRUE(RoundTrips(browser));
    EXPECT_EQ(completions.size(), 1);

    // A navigation superseded by the next one never completes, even when its page comes.
    QSignalSpy delayed(&service, &SearchService::DelayedAnswerEnded);
    browser.Navigate(service.Url("/search?q=slow"));
    ASSERT_TRUE(WaitForRequest(service, "/search") &&
                QTest::qWaitFor([&] { return service.SearchRequests().constLast().q == "slow"; }));
    const std::optional<QString> fast = Load(browser, service.Url("/search?q=fast"));
    ASSERT_TRUE(fast);
    EXPECT_TRUE(fast->contains("<B>fast</B>"));
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            for (const QList<QVariant>& answer : delayed) {
                if (answer[0].toString().contains("q=slow")) {
                    return true;
                }
            }
            return false;
        },
        kPageMs));
    ASSERT_TRUE(RoundTrips(browser));
    EXPECT_EQ(completions.size(), 2);
    EXPECT_TRUE(browser.BodyMarkup().contains("<B>fast</B>"));
}

// The page targets the browser has open.
QStringList PageTargets(BrowserInstance& browser) {
    QStringList pages;
    bool answered = false;
    Peer::SendBrowserCommand(browser, "Target.getTargets", {}, [&](const QJsonObject& reply) {
        for (const QJsonValue& target : reply["result"]["targetInfos"].toArray()) {
            if (target["type"].toString() == "page") {
                pages << target["targetId"].toString();
            }
        }
        answered = true;
    });
    EXPECT_TRUE(QTest::qWaitFor([&] { return answered; }, kPageMs));
    return pages;
}

// After a number of pages the next navigation goes to a new tab, and the old one is closed;
// what is asked for meanwhile waits for the new tab, the latest only, or is stopped.
TEST(BrowserInstance, EveryFewPagesTheNextGoesToANewTab) {
    SearchService service;
    BrowserInstance browser;
    Peer::SetPagesPerTab(browser, 2);
    QSignalSpy completions(&browser, &BrowserInstance::DocumentComplete);
    QSignalSpy ready(&browser, &BrowserInstance::Ready);  // a new tab is no new start
    const auto page = [&](const QString& q) { return service.Url("/search?num=100&q=" + q); };
    QStringList tabs;
    for (const QString q : {"one", "two", "three", "four"}) {
        SCOPED_TRACE(q.toStdString());
        const std::optional<QString> markup = Load(browser, page(q));
        ASSERT_TRUE(markup);
        EXPECT_TRUE(markup->contains("<B>" + q + "</B>"));
        EXPECT_EQ(browser.HttpStatus(), 200);
        if (!tabs.contains(Peer::TargetId(browser))) {
            tabs << Peer::TargetId(browser);
        }
        // The old tab is closed by the time the new one is in use, or soon after.
        EXPECT_TRUE(QTest::qWaitFor(
            [&] { return PageTargets(browser) == QStringList{Peer::TargetId(browser)}; }, kPageMs));
    }
    EXPECT_EQ(tabs.size(), 2);
    EXPECT_EQ(completions.size(), 4);

    // The fifth opens a third tab; the sixth, asked for before it is open, supersedes it.
    service.ClearRequests();
    browser.Navigate(page("superseded"));
    const std::optional<QString> latest = Load(browser, page("latest"));
    ASSERT_TRUE(latest);
    EXPECT_TRUE(latest->contains("<B>latest</B>"));
    ASSERT_TRUE(RoundTrips(browser));
    EXPECT_EQ(completions.size(), 5);
    ASSERT_EQ(service.SearchRequests().size(), 1);
    EXPECT_EQ(service.SearchRequests().constFirst().q, "latest");

    // Stopped while the fourth tab opens: nothing is loaded, and the tab works after.
    ASSERT_TRUE(Load(browser, page("six")));
    service.ClearRequests();
    browser.Navigate(page("stopped"));
    browser.StopPage();
    ASSERT_TRUE(QTest::qWaitFor([&] { return Peer::NavigationAnswered(browser); }, kPageMs));
    ASSERT_TRUE(RoundTrips(browser));
    EXPECT_TRUE(service.SearchRequests().isEmpty());
    EXPECT_EQ(completions.size(), 6);
    const std::optional<QString> after = Load(browser, page("after"));
    ASSERT_TRUE(after);
    EXPECT_TRUE(after->contains("<B>after</B>"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return PageTargets(browser).size() == 1; }, kPageMs));
    EXPECT_EQ(ready.size(), 1);
}

TEST(BrowserInstance, AnswersDialogsAndTheirPagesComplete) {
    SearchService service;
    service.SetFault("alert", Fault::kAlert);
    service.SetFault("confirm", Fault::kConfirm);
    service.SetFault("leave", Fault::kBeforeUnload);
    BrowserInstance browser;
    for (const char* q : {"alert", "confirm", "leave"}) {
        const std::optional<QString> markup = Load(browser, service.Url(QString("/search?q=") + q));
        ASSERT_TRUE(markup) << q;
        EXPECT_EQ(Count(*markup, "<DIV class=g>"), 100) << q;
    }
    // The browser asks before leaving a page only after a user gesture on it.
    bool gestured = false;
    Peer::SendPageCommand(browser, "Runtime.evaluate", {{"expression", "1"}, {"userGesture", true}},
                          [&](const QJsonObject&) { gestured = true; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return gestured; }, kPageMs));
    const std::optional<QString> next = Load(browser, service.Url("/search?q=next"));
    ASSERT_TRUE(next);
    EXPECT_TRUE(next->contains("<B>next</B>"));
}

// Files whose name shows a download, anywhere below the folders.
QStringList DownloadTraces(const QStringList& folders) {
    QStringList found;
    for (const QString& folder : folders) {
        QDirIterator it(folder,
                        QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                        QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            const QString name = it.fileName();
            if (name.contains(SearchService::kDownloadFileName) || name.endsWith(".crdownload") ||
                name.startsWith("Unconfirmed")) {
                found << path;
            }
        }
    }
    return found;
}

TEST(BrowserInstance, FailingNavigationsSayWhyAndOthersNeverComplete) {
    QTemporaryDir home;
    const ScopedEnv homeEnv("HOME", QFile::encodeName(home.path()));
    const ScopedEnv downloads("XDG_DOWNLOAD_DIR", QFile::encodeName(home.filePath("Downloads")));
    SearchService service;
    service.SetFault("download", Fault::kDownload);
    service.SetFault("hang", Fault::kNeverComplete);
    SearchService::Document refusing;
    refusing.status = 503;
    refusing.body = "";
    service.SetDocument("/refusing", refusing);
    SearchService::Document missing;
    missing.status = 404;
    missing.body = "<html><body><p>gone &amp; lost</p></body></html>";
    service.SetDocument("/missing", missing);
    BrowserInstance browser;
    QSignalSpy completions(&browser, &BrowserInstance::DocumentComplete);
    QSignalSpy failures(&browser, &BrowserInstance::NavigationFailed);
    struct Case {
        const char* what;
        QString url;
        QString reason;  // the failure's reason begins with it; empty: it never completes
    };
    const Case cases[] = {
        {"an unresolvable host", "http://lumetra-test.invalid/search?q=x",
         "net::ERR_NAME_NOT_RESOLVED"},
        {"a refused connection",
         QStringLiteral("http://127.0.0.1:%1/search?q=x").arg(SearchService::ClosedPort()),
         "net::ERR_CONNECTION_REFUSED"},
        {"an address the browser refuses", "notascheme:/x", "net::"},
        {"an error status without a page", service.Url("/refusing"),
         "HTTP 503 Service Unavailable"},
        {"an error status with a page", service.Url("/missing"), "HTTP 404 Not Found"},
        {"an anchor in a document with an error status", service.Url("/missing#here"),
         "HTTP 404 Not Found"},
        {"a download", service.Url("/search?q=download"), "net::ERR_ABORTED"},
        {"a sub-resource that never answers", service.Url("/search?q=hang"), ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        service.ClearRequests();
        const qsizetype failed = failures.size();
        browser.Navigate(c.url);
        if (c.reason.isEmpty()) {
            ASSERT_TRUE(WaitForRequest(service, "/hang"));
        } else {
            ASSERT_TRUE(QTest::qWaitFor([&] { return failures.size() > failed; }, kPageMs));
            const QString reason = failures.constLast().value(0).toString();
            EXPECT_TRUE(reason.startsWith(c.reason)) << reason.toStdString();
        }
        // Until the browser has answered the navigation and every event before a later marker.
        ASSERT_TRUE(QTest::qWaitFor([&] { return Peer::NavigationAnswered(browser); }, kPageMs));
        ASSERT_TRUE(RoundTrips(browser));
        EXPECT_EQ(failures.size(), failed + (c.reason.isEmpty() ? 0 : 1));
        EXPECT_EQ(completions.size(), 0);
        EXPECT_TRUE(browser.IsAvailable());
    }
    const QStringList traces =
        DownloadTraces({home.path(), Peer::ProfileFolder(browser), QDir::currentPath()});
    EXPECT_TRUE(traces.isEmpty()) << traces.join(", ").toStdString();
    // The instance still works, and each navigation ended once.
    const std::optional<QString> markup = Load(browser, service.Url("/search?q=after"));
    ASSERT_TRUE(markup);
    EXPECT_TRUE(markup->contains("<B>after</B>"));
    EXPECT_EQ(failures.size(), 7);
}

TEST(BrowserInstance, ASelfNavigatingPageNeverReportsAnotherDocument) {
    SearchService service;
    service.SetFault("script", Fault::kScriptAway);
    service.SetFault("onload", Fault::kLoadAway);
    service.SetFault("refresh0", Fault::kRefreshAway, 0);
    service.SetFault("refresh1", Fault::kRefreshAway, 1);
    // Goes two seconds after its load, long after it was read.
    service.SetDocument("/later",
                        "<html><body><script>window.onload = function () { setTimeout("
                        "function () { location.replace('/search?q=elsewhere'); }, 2000); };"
                        "</script><p>stays</p></body></html>");
    BrowserInstance browser;
    QSignalSpy completions(&browser, &BrowserInstance::DocumentComplete);
    QSignalSpy failures(&browser, &BrowserInstance::NavigationFailed);
    enum class Ends { kOwnPage, kNavigatedAway, kEither };
    const struct {
        const char* what;
        QString path;
        Ends ends;
        const char* own;  // a piece of the page's own mark-up
    } cases[] = {
        {"from a script while it loads", "/search?q=script", Ends::kNavigatedAway, ""},
        {"from its load handler", "/search?q=onload", Ends::kEither, "<B>onload</B>"},
        {"two seconds after its load", "/later", Ends::kOwnPage, "<P>stays</P>"},
        {"by a meta refresh at once", "/search?q=refresh0", Ends::kEither, "<B>refresh0</B>"},
        {"by a meta refresh after 1 s", "/search?q=refresh1", Ends::kOwnPage, "<B>refresh1</B>"},
    };
    int completed = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const qsizetype failed = failures.size();
        browser.Navigate(service.Url(c.path));
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return completions.size() > completed || failures.size() > failed; }, kPageMs));
        const bool own = completions.size() > completed;
        if (own) {
            ++completed;
            EXPECT_NE(c.ends, Ends::kNavigatedAway);
            EXPECT_TRUE(browser.BodyMarkup().contains(c.own)) << browser.BodyMarkup().toStdString();
            EXPECT_FALSE(browser.BodyMarkup().contains("<B>elsewhere</B>"));
        } else {
            EXPECT_NE(c.ends, Ends::kOwnPage);
            EXPECT_EQ(failures.constLast().value(0).toString(), "the page navigated away");
        }
        // The document that replaced it is never reported, not even later.
        const std::optional<QString> next = Load(browser, service.Url("/search?q=next"));
        ASSERT_TRUE(next);
        EXPECT_TRUE(next->contains("<B>next</B>"));
        ++completed;
        EXPECT_EQ(completions.size(), completed);
        EXPECT_EQ(failures.size(), failed + (own ? 0 : 1));
    }
}

// Pages that stop their own loading, come cut off or come in a form without a body: each ends
// in its signal at once, not in the run's time-out.
TEST(BrowserInstance, HostilePagesEndInTheirSignal) {
    SearchService service;
    service.SetFault("stopped", Fault::kStopsLoading);
    service.SetFault("cut", Fault::kCutOff);
    SearchService::Document svg;
    svg.contentType = "image/svg+xml";
    svg.body = "<svg xmlns=\"http://www.w3.org/2000/svg\"><text y=\"20\">busy</text></svg>";
    service.SetDocument("/fine.svg", svg);
    svg.status = 429;
    service.SetDocument("/busy.svg", svg);
    BrowserInstance browser;
    QSignalSpy completions(&browser, &BrowserInstance::DocumentComplete);
    QSignalSpy failures(&browser, &BrowserInstance::NavigationFailed);
    const struct {
        const char* what;
        QString path;
        QString reason;  // empty: it completes
    } cases[] = {
        {"a page that calls window.stop()", "/search?q=stopped", ""},
        {"a body cut off by the server", "/search?q=cut", "the page arrived incomplete"},
        {"429 answered as SVG", "/busy.svg", "HTTP 429 Too Many Requests"},
        {"an SVG document", "/fine.svg", "the page has no body"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const qsizetype completed = completions.size();
        const qsizetype failed = failures.size();
        browser.Navigate(service.Url(c.path));
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return completions.size() > completed || failures.size() > failed; }, kPageMs));
        if (c.reason.isEmpty()) {
            EXPECT_EQ(failures.size(), failed);
            EXPECT_EQ(Count(browser.BodyMarkup(), "<DIV class=g>"), 100);
        } else {
            EXPECT_EQ(completions.size(), completed);
            EXPECT_EQ(failures.constLast().value(0).toString(), c.reason);
        }
    }
}

// A page that navigates itself a little after its load, just as the next navigation is sent:
// that one completes with its own page; it is never blamed for the page before.
TEST(BrowserInstance, ALateSelfNavigationBlamesNoLaterNavigation) {
    SearchService service;
    service.SetFault("late", Fault::kLateAway, 20);
    BrowserInstance browser;
    QSignalSpy failures(&browser, &BrowserInstance::NavigationFailed);
    QSignalSpy completions(&browser, &BrowserInstance::DocumentComplete);
    QString innocent;
    qsizetype failed = 0;
    qsizetype completed = 0;
    // The next navigation goes as the page's own reaches the server, before it is answered.
    QObject::connect(&service, &SearchService::RequestReceived, &browser,
                     [&](const QString& target) {
                         if (!innocent.isEmpty() && target.contains("elsewhere")) {
                             failed = failures.size();
                             completed = completions.size();
                             browser.Navigate(std::exchange(innocent, QString()));
                         }
                     });
    for (int round = 0; round < 30; ++round) {
        SCOPED_TRACE(round);
        const QString q = QStringLiteral("innocent%1").arg(round);
        innocent = service.Url("/search?q=" + q);
        // What the page itself ends in does not matter here: on a loaded machine it may go
        // before it was read.
        browser.Navigate(service.Url("/search?q=late"));
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                return innocent.isEmpty() &&
                       (completions.size() > completed || failures.size() > failed);
            },
            kPageMs));
        ASSERT_EQ(failures.size(), failed)
            << failures.constLast().value(0).toString().toStdString();
        EXPECT_TRUE(browser.BodyMarkup().contains("<B>" + q + "</B>"));
    }
}

// The race above, made certain with the stand-in browser: the next navigation is answered, and
// before it commits the page before it navigates itself, which cancels it. It is sent again
// and completes with its own page.
TEST(BrowserInstance, ANavigationDisplacedByThePageBeforeIsSentAgain) {
    const ScopedEnv chrome("CHROME_PATH", QByteArray(STAND_IN_BROWSER));
    const ScopedEnv faults("LUMETRA_STAND_IN_FAULTS", QByteArray("q=innocent=displaced"));
    SearchService service;
    BrowserInstance browser;
    QSignalSpy failures(&browser, &BrowserInstance::NavigationFailed);
    ASSERT_TRUE(Load(browser, service.Url("/search?q=before")));
    const std::optional<QString> markup = Load(browser, service.Url("/search?q=innocent"));
    ASSERT_TRUE(markup);
    EXPECT_TRUE(markup->contains("<B>innocent</B>"));
    EXPECT_TRUE(failures.isEmpty());
    EXPECT_EQ(service.SearchRequests().size(), 3)
        << service.SearchTargets().join(" ").toStdString();  // the innocent one twice
}

// Whatever the temp folder, the browser starts and writes nothing outside its profile: no
// folder of its own left in the temp folder, no crash report in the home folder when its
// renderer crashes (they go into the profile), nothing in the current folder. Its pages get a
// bounded heap.
TEST(BrowserInstance, WritesNothingOutsideItsProfile) {
    QTemporaryDir home("/tmp/lh-XXXXXX");
    const ScopedEnv homeEnv("HOME", QFile::encodeName(home.path()));
    const ScopedEnv config("XDG_CONFIG_HOME", std::nullopt);
    // 78 characters: the browser's sockets would not fit there; 39: they would, but not in
    // a profile there.
    QTemporaryDir deep("/tmp/" + QString(66, 'd') + "-XXXXXX");
    QTemporaryDir middle("/tmp/" + QString(27, 'm') + "-XXXXXX");
    ASSERT_TRUE(home.isValid() && deep.isValid() && middle.isValid());
    SearchService service;
    const struct {
        const char* what;
        QString temp;
    } cases[] = {
        {"a temp folder of 78 characters", deep.path()},
        {"one of 39", middle.path()},
        {"a missing one", home.filePath("missing")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const ScopedEnv tmpdir("TMPDIR", QFile::encodeName(c.temp));
        const QStringList here = EntriesOf(QDir::currentPath());
        auto browser = std::make_unique<BrowserInstance>();
        QSignalSpy lost(browser.get(), &BrowserInstance::Lost);
        ASSERT_TRUE(Load(*browser, service.Url("/search?q=x")))
            << browser->FailureReason().toStdString();
        const pid_t pid = Peer::ProcessId(*browser);
        const QString profile = Peer::ProfileFolder(*browser);
        EXPECT_TRUE(profile.startsWith(QStringLiteral("/tmp/lumetra-browser-")))
            << profile.toStdString();

        double heapLimit = 0;
        Peer::SendPageCommand(
            *browser, "Runtime.evaluate",
            {{"expression", "performance.memory.jsHeapSizeLimit"}, {"returnByValue", true}},
            [&](const QJsonObject& reply) {
                heapLimit = reply["result"]["result"]["value"].toDouble(-1);
            });
        ASSERT_TRUE(QTest::qWaitFor([&] { return heapLimit != 0; }, kPageMs));
        EXPECT_GT(heapLimit, 0);
        EXPECT_LE(heapLimit, 1024.0 * 1024 * 1024);  // without a cap, about 4 GiB

        Peer::SendPageCommand(*browser, "Page.crash");
        ASSERT_TRUE(lost.wait(kPageMs));
        // Chromium writes its crash reports below XDG_CONFIG_HOME whatever its flags say.
        EXPECT_TRUE(QTest::qWaitFor(
            [&] { return QFileInfo(profile + "/home/.config/chromium/Crash Reports").isDir(); },
            kPageMs));
        browser.reset();
        EXPECT_TRUE(ClosedAndRemoved(pid, profile));
        EXPECT_EQ(EntriesOf(c.temp), QStringList());
        EXPECT_EQ(EntriesOf(home.path()), QStringList());
        EXPECT_EQ(EntriesOf(QDir::currentPath()), here);
    }
}

TEST(BrowserInstance, HugePageCompletesWhole) {
    SearchService service;
    service.SetFault("huge", Fault::kHuge);  // 20 MiB
    BrowserInstance browser;
    const std::optional<QString> markup = Load(browser, service.Url("/search?q=huge"), 240000);
    ASSERT_TRUE(markup);
    EXPECT_GE(markup->size(), 20 << 20);
    EXPECT_EQ(Count(*markup, "<DIV class=g>"), 100);
    EXPECT_TRUE(markup->contains("<P id=lumetra-end>end of the huge page</P>"));
    // Every paragraph is there: the count equals the number of the last one.
    const qsizetype at = markup->lastIndexOf("<P>paragraph ");
    ASSERT_GT(at, 0);
    const int number = markup->mid(at + 13, markup->indexOf(':', at) - at - 13).toInt();
    EXPECT_GT(number, 10000);
    EXPECT_EQ(Count(*markup, "<P>paragraph "), number);
}

TEST(BrowserInstance, LosingTheBrowserIsReportedAndCleanedUp) {
    SearchService service;
    service.SetFault("hang", Fault::kNeverComplete);
    service.SetDocument("/greedy",
                        "<html><body><script>const kept = []; for (;;) kept.push(new Array(1e6)"
                        ".fill(kept.length));</script></body></html>");
    struct Case {
        const char* what;
        std::function<void(BrowserInstance&)> fault;
        QString reason;
    };
    const Case cases[] = {
        {"the renderer crashes", [](BrowserInstance& b) { Peer::SendPageCommand(b, "Page.crash"); },
         "the browser's page renderer crashed."},
        {"the browser process is killed",
         [](BrowserInstance& b) { ::kill(Peer::ProcessId(b), SIGKILL); },
         "the browser process ended."},
        {"the renderer is killed",
         [](BrowserInstance& b) {
             for (const pid_t member : LiveProcessesInGroup(Peer::ProcessId(b))) {
                 QFile cmdline(QStringLiteral("/proc/%1/cmdline").arg(member));
                 if (cmdline.open(QIODevice::ReadOnly) &&
                     cmdline.readAll().contains("--type=renderer")) {
                     ::kill(member, SIGKILL);
                 }
             }
         },
         "the browser's page renderer crashed."},
        // Its heap is capped: it does not grow the renderer by gigabytes first.
        {"a page runs out of memory",
         [&service](BrowserInstance& b) { b.Navigate(service.Url("/greedy")); },
         "the browser's page renderer crashed."},
    };
    for (const Case& c : cases) {
        service.ClearRequests();
        auto browser = std::make_unique<BrowserInstance>();
        QSignalSpy completions(browser.get(), &BrowserInstance::DocumentComplete);
        QSignalSpy lost(browser.get(), &BrowserInstance::Lost);
        browser->Navigate(service.Url("/search?q=hang"));
        ASSERT_TRUE(WaitForRequest(service, "/hang")) << c.what;
        const pid_t pid = Peer::ProcessId(*browser);
        const QString profile = Peer::ProfileFolder(*browser);
        c.fault(*browser);

        ASSERT_TRUE(lost.wait(kPageMs)) << c.what;
        EXPECT_EQ(lost[0][0].toString(), c.reason) << c.what;
        EXPECT_FALSE(browser->IsAvailable()) << c.what;
        EXPECT_EQ(browser->FailureReason(), c.reason) << c.what;
        EXPECT_TRUE(Gone(pid)) << c.what;  // reaped while the instance still exists
        browser->Navigate(service.Url("/search?q=later"));
        ASSERT_TRUE(HandlePendingEvents()) << c.what;
        EXPECT_EQ(completions.size(), 0) << c.what;
        EXPECT_EQ(lost.size(), 1) << c.what;
        browser.reset();
        EXPECT_TRUE(ClosedAndRemoved(pid, profile)) << c.what;

        BrowserInstance fresh;
        EXPECT_TRUE(Load(fresh, service.Url("/search?q=fresh"))) << c.what;
    }
}

TEST(BrowserInstance, ReleaseLeavesNothingBehind) {
    // A temp folder of its own, to see everything the browser makes there; short, so that the
    // browser's own temp folder can lie in its profile.
    QTemporaryDir temp("/tmp/lt-XXXXXX");
    ASSERT_TRUE(temp.isValid());
    const ScopedEnv tmpdir("TMPDIR", QFile::encodeName(temp.path()));
    auto tempEntries = [&] {
        return QDir(temp.path())
            .entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    };
    // Crash reports of a browser that crashes at its close would go to the home folder.
    QTemporaryDir home("/tmp/lh-XXXXXX");
    const ScopedEnv homeEnv("HOME", QFile::encodeName(home.path()));
    const ScopedEnv config("XDG_CONFIG_HOME", std::nullopt);
    SearchService service;
    service.SetFault("hang", Fault::kNeverComplete);
    service.SetDocument("/alerts",
                        "<html><body><script>for (;;) alert('again');</script></body></html>");
    enum class At { kDone, kMidPage, kInAnAlertLoop };
    for (const At at : {At::kDone, At::kMidPage, At::kInAnAlertLoop}) {
        const int step = int(at);
        auto browser = std::make_unique<BrowserInstance>();
        if (at == At::kMidPage) {
            browser->Navigate(service.Url("/search?q=hang"));
            ASSERT_TRUE(WaitForRequest(service, "/hang"));
        } else if (at == At::kInAnAlertLoop) {
            browser->Navigate(service.Url("/alerts"));
            ASSERT_TRUE(WaitForRequest(service, "/alerts"));
        } else {
            ASSERT_TRUE(Load(*browser, service.Url("/search?q=done")));
        }
        const pid_t pid = Peer::ProcessId(*browser);
        const QString profile = Peer::ProfileFolder(*browser);
        ASSERT_GT(pid, 0);
        ASSERT_TRUE(QFileInfo(profile).isDir());

        // No process of the browser listens on TCP: the pipe is its only channel.
        const std::set<QString> listening = lumetra::testing::ListeningTcpInodes();
        const std::vector<pid_t> group = LiveProcessesInGroup(pid);
        EXPECT_GE(group.size(), 2u);
        for (const pid_t member : group) {
            for (const QString& inode : lumetra::testing::SocketInodesOf(member)) {
                EXPECT_EQ(listening.count(inode), 0u) << "process " << member;
            }
        }

        // All the browser made in the temp folder lies in its profile.
        EXPECT_EQ(tempEntries(), QStringList{QFileInfo(profile).fileName()}) << step;

        browser.reset();
        EXPECT_TRUE(ClosedAndRemoved(pid, profile)) << step;
        EXPECT_EQ(tempEntries(), QStringList()) << step;
        EXPECT_EQ(EntriesOf(home.path()), QStringList()) << step;
    }
}

// The program ends while a released browser is still closing: it ends the browser and
// removes its profile on the way out.
TEST(BrowserInstance, AProgramThatExitsWhileABrowserClosesLeavesNothing) {
    QTemporaryDir temp("/tmp/lt-XXXXXX");
    ASSERT_TRUE(temp.isValid());
    const ScopedEnv tmpdir("TMPDIR", QFile::encodeName(temp.path()));
    SearchService service;
    QProcess owner;
    owner.start(BROWSER_OWNER_HELPER, {service.Url("/search?q=owner"), "release-and-exit"});
    ASSERT_TRUE(owner.waitForStarted(10000));
    // The event loop runs meanwhile: the search service answers the owner's page from it.
    ASSERT_TRUE(QTest::qWaitFor([&] { return owner.state() == QProcess::NotRunning; }, kPageMs));
    const QStringList ready = QString::fromLocal8Bit(owner.readLine()).trimmed().split(' ');
    ASSERT_EQ(ready.value(0), "ready") << ready.join(' ').toStdString();
    EXPECT_EQ(owner.exitCode(), 0);
    const pid_t pid = ready.value(1).toInt();
    EXPECT_TRUE(LiveProcessesInGroup(pid).empty());
    EXPECT_FALSE(QFileInfo::exists(ready.value(2)));
    EXPECT_EQ(QDir(temp.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList());
}

TEST(BrowserInstance, BrowsersOfAKilledOwnerEndAndTheirProfileIsSwept) {
    // A temp folder of its own: browsers that other tests start at the same time sweep the
    // shared one, and would take the left-behind profile away before it is looked at. Short,
    // so that the profile can lie in it.
    QTemporaryDir temp("/tmp/lt-XXXXXX");
    ASSERT_TRUE(temp.isValid());
    const QByteArray oldTemp = qgetenv("TMPDIR");
    qputenv("TMPDIR", QFile::encodeName(temp.path()));
    const auto restoreTemp = qScopeGuard([&] {
        if (oldTemp.isEmpty()) {
            qunsetenv("TMPDIR");
        } else {
            qputenv("TMPDIR", oldTemp);
        }
    });
    SearchService service;
    QProcess owner;
    owner.start(BROWSER_OWNER_HELPER, {service.Url("/search?q=owner")});
    ASSERT_TRUE(owner.waitForStarted(10000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return owner.canReadLine(); }, kPageMs));
    const QStringList ready = QString::fromLocal8Bit(owner.readLine()).trimmed().split(' ');
    ASSERT_EQ(ready.value(0), "ready") << ready.join(' ').toStdString();
    const pid_t pid = ready.value(1).toInt();
    const QString profile = ready.value(2);
    ASSERT_FALSE(LiveProcessesInGroup(pid).empty());

    ::kill(pid_t(owner.processId()), SIGKILL);
    ASSERT_TRUE(owner.waitForFinished(10000));
    EXPECT_TRUE(QTest::qWaitFor([&] { return LiveProcessesInGroup(pid).empty(); }, 20000));
    EXPECT_TRUE(QFileInfo(profile).isDir());  // left behind

    ASSERT_TRUE(profile.startsWith(temp.path()));
    BrowserInstance next;  // the next start sweeps it
    EXPECT_FALSE(QFileInfo::exists(profile));
}

TEST(BrowserInstance, SaysWhyWhenNoBrowserRuns) {
    QTemporaryDir emptyPath;
    SearchService service;
    struct Case {
        const char* what;
        std::optional<QByteArray> chromePath;
        std::optional<QByteArray> path;
        QString reason;
        bool failsAtOnce;
    };
    const Case cases[] = {
        {"CHROME_PATH names nothing", QByteArray("/nonexistent/chromium"), std::nullopt,
         "CHROME_PATH names no executable file: /nonexistent/chromium.", true},
        {"nothing on PATH", std::nullopt, QFile::encodeName(emptyPath.path()),
         "no Chromium found on PATH or in CHROME_PATH.", true},
        {"the browser exits at once", QByteArray("/bin/true"), std::nullopt,
         "the browser exited during start-up.", false},
    };
    for (const Case& c : cases) {
        const ScopedEnv chrome("CHROME_PATH", c.chromePath);
        const ScopedEnv path("PATH", c.path ? c.path : qgetenv("PATH"));
        BrowserInstance browser;
        QSignalSpy completions(&browser, &BrowserInstance::DocumentComplete);
        QSignalSpy lost(&browser, &BrowserInstance::Lost);
        browser.Navigate(service.Url("/search?q=x"));
        if (c.failsAtOnce) {
            EXPECT_FALSE(browser.IsAvailable()) << c.what;
            ASSERT_TRUE(HandlePendingEvents()) << c.what;
            EXPECT_EQ(lost.size(), 0) << c.what;
        } else {
            ASSERT_TRUE(lost.wait(kPageMs)) << c.what;
            EXPECT_EQ(lost[0][0].toString(), c.reason) << c.what;
            EXPECT_FALSE(browser.IsAvailable()) << c.what;
        }
        EXPECT_EQ(browser.FailureReason(), c.reason) << c.what;
        EXPECT_EQ(completions.size(), 0) << c.what;
        EXPECT_TRUE(service.Requests().isEmpty()) << c.what;
    }
    // Nothing of this process is left in the temp folder, once the closes have run.
    EXPECT_TRUE(QTest::qWaitFor([] { return BrowsersStillClosing() == 0; }, 20000));
    EXPECT_TRUE(QDir::temp()
                    .entryList({QString("lumetra-browser-%1-*").arg(getpid())},
                               QDir::AllEntries | QDir::Hidden)
                    .isEmpty());
}

}  // namespace
}  // namespace lumetra::platform
