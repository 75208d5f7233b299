// A stand-in for the old search service, for tests: a small HTTP/1.1 server on 127.0.0.1 at
// an ephemeral port that answers "/search?..." with result pages in the old raw layout.
//
// It runs on the thread that creates it and answers from that thread's event loop, so a test
// must keep the loop turning (QSignalSpy::wait, QTest::qWaitFor, a run's own yields).
//
// What it serves:
//   /search?...      a results page for the query's q and start (see below), or its fault
//   /fixture/NAME    the saved real page NAME of the fixtures' serp folder, as it is
//   /hang            never answered (the sub-resource of Fault::kNeverComplete)
//   /frame?n=N&ms=M  a small frame document with a result block of its own, after M ms
//   a path given to SetDocument: that answer; anything else: 404.
// Every answer carries "Cache-Control: no-store", so a page asked for twice is fetched twice.
//
// Results pages. By default every page of every query is generated: ResultsPerPage()
// results (100), result i (0-based) of the page with start S at position N = S + i + 1,
// with link GeneratedLink(N) = "http://example-N.test/", so a target "example-N.test" sits
// at position N for every keyword. Positions past TotalResults() (1000) are not generated;
// a page with none left says the search matched nothing. SetPage, SetPageLinks and
// SetPageFixture replace one page (q and start) with results or a saved page of their own.
//
// The layout, per result (raw HTML as the old service sent it):
//   <div class=g><h2 class=r><a href="LINK" class=l>TITLE</a></h2><table border=0
//   cellpadding=0 cellspacing=0><tr><td class=j><font size=-1>SNIPPET<br><span
//   class=a>DISPLAY - 12k - </span><nobr><a class=fl href="/search?q=cache:...">Cached</a>
//   </nobr></font></td></tr></table></div>
// LINK, TITLE and SNIPPET are written as given (HTML, unescaped); DISPLAY is LINK without
// its scheme.
//
// The q parameter is decoded the way a server does: "+" is a space, %XX are UTF-8 bytes.
#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPair>
#include <QString>
#include <QStringList>

class QTcpServer;
class QTcpSocket;

namespace lumetra::testing {

struct SearchResult {
    QString link;
    QString title;    // HTML; may hold <b>
    QString snippet;  // HTML; may hold <b> and <br>
    bool operator==(const SearchResult&) const = default;
};

// One request, in the order received.
struct ReceivedRequest {
    QString method;
    QString target;  // path and query exactly as sent, e.g. "/search?hl=en&num=100&q=seo++tools"
    QString path;    // the part before "?"
    QString q;       // decoded; empty when absent
    int start = 0;   // 0 when absent or not a number
};

enum class Fault {
    kNone,
    kDelay,          // the answer comes after param ms
    kNeverComplete,  // the page arrives, but an image on it (/hang) is never answered
    kAlert,          // the page calls alert() while it loads
    kConfirm,        // the page calls confirm() while it loads
    kBeforeUnload,   // the page asks before it is left (a beforeunload handler)
    kDownload,       // the answer is an attachment named kDownloadFileName, not a page
    kHuge,           // the results page padded with paragraphs to param bytes (20 MiB if 0),
                     // ending with kHugeEndMarker
    kFrames,         // two frames at the top of the page, each with a result block of its own
                     // (links http://frame-1.test/ and http://frame-2.test/), answered at
                     // once and after 50 ms; the rest of the page follows 500 ms later, so
                     // the frames have loaded before the page itself has
    kStatus,         // the results page, answered with the HTTP status param
    kBlank,          // a page with an empty body
    kScriptAway,     // the page replaces itself by kElsewhere from a script while it loads;
                     // an image on it (/hang) keeps its own load from ever finishing
    kLoadAway,       // the page replaces itself by kElsewhere from its load handler
    kRefreshAway,    // a meta refresh to kElsewhere, param seconds after the page's load
    kBusyLoop,       // a script at the top of the body that loops for ever
    kStopsLoading,   // the whole page, whose last script calls window.stop()
    kLateAway,       // the page replaces itself by kElsewhere param ms after its load
    kCutOff,         // the head announces more body than is sent; then the connection closes
};

class SearchService : public QObject {
    Q_OBJECT
  public:
    static constexpr char kDownloadFileName[] = "lumetra-download-probe.bin";
    static constexpr char kHugeEndMarker[] = "<p id=lumetra-end>end of the huge page</p>";
    // Where the self-navigating pages go: a generated results page of its own.
    static constexpr char kElsewhere[] = "/search?q=elsewhere";

    // Listens at once on 127.0.0.1 with a port of the system's choice.
    explicit SearchService(QObject* parent = nullptr);
    ~SearchService() override;

    bool IsListening() const;
    quint16 Port() const;
    QString Origin() const;                          // "http://127.0.0.1:PORT"
    QString Url(const QString& pathAndQuery) const;  // Origin() + pathAndQuery

    // Generated pages.
    static QString GeneratedLink(int position);  // "http://example-N.test/"
    // A port on 127.0.0.1 that nothing listens on: a connection to it is refused.
    static quint16 ClosedPort();
    static SearchResult GeneratedResult(const QString& q, int position);
    void SetResultsPerPage(int count);
    int ResultsPerPage() const { return perPage_; }
    void SetTotalResults(int count);
    int TotalResults() const { return total_; }
    // The results the page (q, start) lists, as it would be served now.
    QList<SearchResult> ResultsFor(const QString& q, int start) const;

    // One page of its own; the other pages of q stay generated.
    void SetPage(const QString& q, int start, const QList<SearchResult>& results);
    // The same with titles and snippets generated ("Title N", "Snippet N").
    void SetPageLinks(const QString& q, int start, const QStringList& links);
    // The saved real page (a file name of the fixtures' serp folder) instead of a generated one.
    void SetPageFixture(const QString& q, int start, const QString& fileName);
    // A page of its own mark-up.
    void SetPageHtml(const QString& q, int start, const QByteArray& html);

    // A fault for every page of q, or for one page; the one for the page wins.
    void SetFault(const QString& q, Fault fault, int param = 0);
    void SetFault(const QString& q, int start, Fault fault, int param = 0);

    // A fixed answer for a path (without query).
    struct Document {
        QByteArray body;
        QByteArray contentType = "text/html; charset=utf-8";
        int status = 200;
        QList<QPair<QByteArray, QByteArray>> headers;
        int delayMs = 0;
    };
    void SetDocument(const QString& path, const Document& document);
    void SetDocument(const QString& path, const QByteArray& html);

    // Building blocks, for tests that compare or serve pages themselves.
    static QByteArray ResultsPageHtml(const QString& q, int start,
                                      const QList<SearchResult>& results);
    static QByteArray FixturePage(const QString& fileName);  // empty when it cannot be read

    QList<ReceivedRequest> Requests() const { return requests_; }
    QList<ReceivedRequest> SearchRequests() const;  // only those for /search
    QStringList SearchTargets() const;              // their targets
    void ClearRequests() { requests_.clear(); }

  signals:
    // After a request has been recorded, before it is answered.
    void RequestReceived(const QString& target);
    // After a delayed answer has been written whole, or dropped because its connection closed.
    void DelayedAnswerEnded(const QString& target);

  private:
    struct Connection;
    struct Answer {
        QByteArray head;  // status line and headers
        QByteArray body;
        int delayMs = 0;
        bool never = false;
        qsizetype splitAt = -1;  // when set, the body from here on comes tailDelayMs later
        int tailDelayMs = 0;
        bool cutOff = false;  // the connection closes after the body, short of its length
    };

    void OnNewConnection();
    void Process(QTcpSocket* socket);
    void SendChunks(QTcpSocket* socket, QList<QPair<int, QByteArray>> chunks,
                    const QString& target);
    Answer Handle(const ReceivedRequest& request);
    Answer SearchAnswer(const ReceivedRequest& request);
    static Answer Html(const QByteArray& body, int status = 200);
    static QByteArray Head(int status, const QByteArray& contentType, qsizetype length,
                           const QList<QPair<QByteArray, QByteArray>>& extra = {});

    QTcpServer* server_;
    QHash<QTcpSocket*, Connection*> connections_;
    QList<ReceivedRequest> requests_;
    int perPage_ = 100;
    int total_ = 1000;
    QHash<QString, QList<SearchResult>> pages_;  // key: q + '\n' + start
    QHash<QString, QString> fixtures_;
    QHash<QString, QByteArray> htmlPages_;
    QHash<QString, QPair<Fault, int>> faults_;  // key: q + '\n' + start, or q + '\n' + "*"
    QHash<QString, Document> documents_;
};

}  // namespace lumetra::testing
