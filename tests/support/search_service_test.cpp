// The stand-in search service, over real HTTP on 127.0.0.1.
#include "tests/support/search_service.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSignalSpy>

#include <gtest/gtest.h>

namespace lumetra::testing {
namespace {

// One finished answer. The status stays 0 when no HTTP answer came, because the missing attribute
// converts to 0, and disposition is empty when the header is absent.
struct Fetched {
    int status = 0;
    QByteArray body;
    QByteArray disposition;
};

// Fetches one address and blocks until the reply finishes. The wait turns this thread's event
// loop, which is also what lets the service answer, so a wait without an event loop would get
// nothing. A timeout after 10 s marks the test failed but still returns whatever has arrived.
Fetched Get(QNetworkAccessManager& network, const QString& url) {
    QNetworkReply* reply = network.get(QNetworkRequest(QUrl(url)));
    QSignalSpy finished(reply, &QNetworkReply::finished);
    EXPECT_TRUE(finished.wait(10000)) << url.toStdString();
    Fetched out{reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(),
                reply->readAll(), reply->rawHeader("Content-Disposition")};
    reply->deleteLater();
    return out;
}

// Counts result blocks by their exact opening tag, attribute unquoted as in the old layout. Blocks
// inside an iframe are not counted, since a frame's document is a separate fetch.
int Blocks(const QByteArray& page) {
    return int(page.count("<div class=g>"));
}

TEST(SearchService, AnswersQueriesAndRecordsThemInOrder) {
    SearchService service;
    ASSERT_TRUE(service.IsListening());
    QNetworkAccessManager network;

    struct Case {
        const char* target;
        int status;
        const char* q;
        int start;
        int blocks;
        const char* contains;
    };
    // The expected q is the decoded one: each "+" gives a space, so "seo++tools" holds two, and a
    // bare "&" ends the value, so "a&b" arrives as "a". With 1000 results in total, start=950
    // leaves positions 951 to 1000, hence 50 blocks, and start=1000 leaves none.
    const Case cases[] = {
        {"/search?hl=en&num=100&q=seo++tools", 200, "seo  tools", 0, 100,
         "<div class=g><h2 class=r><a href=\"http://example-1.test/\" class=l>Example 1 for "
         "<b>seo  tools</b></a></h2>"},
        {"/search?q=seo++tools&hl=en&num=100&lr=&start=100&sa=N", 200, "seo  tools", 100, 100,
         "<font size=-1>Snippet of result 101 about <b>seo  tools</b> on example 101. "
         "<br><span class=a>example-101.test/ - 12k - </span>"},
        {"/search?hl=en&num=100&q=a&b", 200, "a", 0, 100, "http://example-100.test/"},
        {"/search?hl=en&num=100&q=%C3%BCber%20%26%3C", 200, "über &<", 0, 100,
         "<title>über &amp;&lt; - Google Search</title>"},
        {"/search?q=x&start=950", 200, "x", 950, 50, "http://example-1000.test/"},
        {"/search?q=x&start=1000", 200, "x", 1000, 0, "did not match any documents"},
        {"/elsewhere?q=x", 404, "x", 0, 0, "not found"},
    };
    for (const Case& c : cases) {
        const Fetched page = Get(network, service.Url(QString::fromUtf8(c.target)));
        EXPECT_EQ(page.status, c.status) << c.target;
        EXPECT_EQ(Blocks(page.body), c.blocks) << c.target;
        EXPECT_TRUE(page.body.contains(c.contains)) << c.target;
        // Stops the test here, because constLast() must not be called on an empty list.
        ASSERT_FALSE(service.Requests().isEmpty());
        const ReceivedRequest last = service.Requests().constLast();
        EXPECT_EQ(last.target, QString::fromUtf8(c.target));
        EXPECT_EQ(last.q, QString::fromUtf8(c.q)) << c.target;
        EXPECT_EQ(last.start, c.start) << c.target;
    }
    // Seven requests were made, but the one for /elsewhere is recorded without counting as a
    // search.
    EXPECT_EQ(service.SearchTargets().size(), 6);
    EXPECT_EQ(service.SearchTargets().first(), QString("/search?hl=en&num=100&q=seo++tools"));
}

TEST(SearchService, ServesPagesOfTheTestsOwnAndSavedPages) {
    SearchService service;
    QNetworkAccessManager network;
    // Titles are numbered within the page, not by position: the second link is "Title 2" although
    // start is 100.
    service.SetPageLinks("foo", 100, {"http://a.test/x", "http://b.test/y"});
    service.SetPageFixture("python", 0, "2007-03-python-num100.html");
    service.SetTotalResults(150);

    const Fetched own = Get(network, service.Url("/search?q=foo&start=100"));
    EXPECT_EQ(Blocks(own.body), 2);
    EXPECT_TRUE(own.body.contains("<a href=\"http://b.test/y\" class=l>Title 2</a>"));
    EXPECT_EQ(service.ResultsFor("foo", 100).size(), 2);

    // The other pages of the same query stay generated, up to the total.
    EXPECT_EQ(Blocks(Get(network, service.Url("/search?q=foo")).body), 100);
    // Only 150 results exist now, so the page at 0 is full and the one at 200 lies past the end.
    EXPECT_EQ(Blocks(Get(network, service.Url("/search?q=foo&start=200")).body), 0);
    EXPECT_EQ(service.ResultsFor("foo", 100 + 100).size(), 0);

    const QByteArray saved = SearchService::FixturePage("2007-03-python-num100.html");
    // An unreadable fixture comes back empty; without this check two empty bodies could compare
    // equal below.
    ASSERT_GT(saved.size(), 80000);
    EXPECT_EQ(Get(network, service.Url("/search?hl=en&num=100&q=python")).body, saved);
    EXPECT_EQ(Get(network, service.Url("/fixture/2007-03-python-num100.html")).body, saved);
    // A name with a directory step in it must be refused, even one that leads back into the serp
    // folder.
    EXPECT_EQ(Get(network, service.Url("/fixture/../serp/README.md")).status, 404);
}

TEST(SearchService, FaultModesShapeTheAnswer) {
    SearchService service;
    QNetworkAccessManager network;
    struct Case {
        Fault fault;
        // Its meaning depends on the fault: bytes for kHuge, the HTTP status for kStatus, seconds
        // for kRefreshAway.
        int param;
        const char* contains;
        int status = 200;
    };
    // The fetch neither runs scripts nor loads images or frames, so even the endless loop and the
    // page with the unanswered image arrive as plain text to search.
    const Case cases[] = {
        {Fault::kNeverComplete, 0, "<img src=\"/hang?q=q"},
        {Fault::kAlert, 0, "<script>alert("},
        {Fault::kConfirm, 0, "<script>confirm("},
        {Fault::kBeforeUnload, 0, "window.onbeforeunload"},
        {Fault::kFrames, 0, "<iframe src=\"/frame?n=1&ms=0\">"},
        {Fault::kHuge, 3 << 20, SearchService::kHugeEndMarker},
        {Fault::kStatus, 429, "<div class=g>", 429},
        {Fault::kScriptAway, 0, "<script>location.replace(\"/search?q=elsewhere\")"},
        {Fault::kLoadAway, 0, "window.onload = function () { location.replace("},
        {Fault::kRefreshAway, 1, "content=\"1;url=/search?q=elsewhere\""},
        {Fault::kBusyLoop, 0, "<script>for (;;) {}</script>"},
    };
    for (const Case& c : cases) {
        // Replaces the fault set for q by the previous row, so no reset is needed between rows.
        service.SetFault("q", c.fault, c.param);
        const Fetched page = Get(network, service.Url("/search?q=q"));
        EXPECT_TRUE(page.body.contains(c.contains)) << int(c.fault);
        EXPECT_EQ(Blocks(page.body), 100) << int(c.fault);
        EXPECT_EQ(page.status, c.status) << int(c.fault);
        if (c.fault == Fault::kHuge) {
            // The padding must reach 3 << 20 = 3145728 bytes and may overshoot by less than 4096.
            EXPECT_GE(page.body.size(), 3 << 20);
            EXPECT_LT(page.body.size(), (3 << 20) + 4096);
        }
    }

    // Kept out of the table because a blank page has no result blocks, while each row there
    // expects 100.
    service.SetFault("q", Fault::kBlank);
    EXPECT_EQ(Get(network, service.Url("/search?q=q")).body,
              "<html><head></head><body></body></html>");

    // A fault for one page leaves the other pages alone.
    service.SetFault("q", Fault::kNone);
    service.SetFault("q", 100, Fault::kDownload);
    const Fetched download = Get(network, service.Url("/search?q=q&start=100"));
    EXPECT_EQ(download.disposition,
              QByteArray("attachment; filename=\"") + SearchService::kDownloadFileName + '"');
    // No fault is set for start 200 itself, so it falls back to the kNone of the whole query.
    EXPECT_EQ(Blocks(Get(network, service.Url("/search?q=q&start=200")).body), 100);

    const Fetched frame = Get(network, service.Url("/frame?n=2&ms=0"));
    EXPECT_TRUE(frame.body.contains("<a href=\"http://frame-2.test/\" class=l>Frame 2</a>"));
}

}  // namespace
}  // namespace lumetra::testing
