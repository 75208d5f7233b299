/*
 * Answers HTTP requests on a loopback port with search pages planned by the test, or with
 * generated ones where nothing is planned. Arriving bytes go to Process, which cuts whole requests
 * out of the connection's buffer, records them, asks Handle for an Answer and writes it at once or
 * through SendChunks. Faults alter a search answer just before it is sent, by added mark-up, a
 * delay, another status or a cut. Delays are timers on the event loop, and a connection's busy
 * flag keeps its answers in the order of its requests.
 */
#include "tests/support/search_service.h"

#include "platform/browser/http_status.h"

#include <QFile>
#include <QHostAddress>
#include <QPointer>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <QUrl>

namespace lumetra::testing {

namespace {

// A page's key ends in a number, as in "cats\n100", so it cannot meet the "\n*" key that stands
// for all pages of a query.
QString PageKey(const QString& q, int start) {
    return q + QLatin1Char('\n') + QString::number(start);
}
QString AllPagesKey(const QString& q) {
    return q + QLatin1String("\n*");
}

QString EscapeHtml(const QString& text) {
    return text.toHtmlEscaped();
}

// Plus signs turn into spaces before the percent codes are decoded; the other way round, an
// encoded plus would be lost. "c%2B%2B+qt" gives "c++ qt".
QString DecodeComponent(QByteArray raw) {
    raw.replace('+', ' ');
    return QString::fromUtf8(QByteArray::fromPercentEncoding(raw));
}

QByteArray ReasonPhrase(int status) {
    const char* const phrase = lumetra::platform::HttpReasonPhrase(status);
    return *phrase != '\0' ? QByteArray(phrase) : QByteArray("Status");
}

// Puts text right after the opening body tag, or before its end tag.
QByteArray IntoBody(QByteArray html, const QByteArray& atStart, const QByteArray& atEnd) {
    if (!atStart.isEmpty()) {
        // The search leaves out the closing bracket because the tag may carry attributes. Without
        // a body tag the text goes to the very front.
        const qsizetype body = html.indexOf("<body");
        const qsizetype close = body < 0 ? -1 : html.indexOf('>', body);
        html.insert(close < 0 ? 0 : close + 1, atStart);
    }
    if (!atEnd.isEmpty()) {
        const qsizetype end = html.lastIndexOf("</body>");
        html.insert(end < 0 ? html.size() : end, atEnd);
    }
    return html;
}

// An image that is never answered: the page's load never finishes.
QByteArray HangingImage(const QString& q) {
    // Handle leaves /hang unanswered; the query only shows in the recorded request which search it
    // belongs to.
    return "<img src=\"/hang?q=" + QUrl::toPercentEncoding(q) + "\" width=1 height=1>";
}

QByteArray HugeFiller(qsizetype size) {
    static const QByteArray kLine =
        "lorem ipsum dolor sit amet, consectetur adipisici elit, sed eiusmod tempor incidunt "
        "ut labore et dolore magna aliqua. ";
    QByteArray filler;
    // Whole paragraphs are added, so the result may pass size by part of one. Eight lines of 118
    // bytes with their tags stay under the spare 1024.
    filler.reserve(size + 1024);
    int paragraph = 0;
    while (filler.size() < size) {
        filler += "<p>paragraph " + QByteArray::number(++paragraph) + ": ";
        for (int i = 0; i < 8; ++i) {
            filler += kLine;
        }
        filler += "</p>\n";
    }
    return filler;
}

}  // namespace

// Owned by connections_ through a plain pointer: deleted when the socket disconnects, or by the
// service's destructor.
struct SearchService::Connection {
    // Bytes not yet taken as a request: part of one, or several in a row.
    QByteArray buffer;
    bool busy = false;  // an answer is still to come; later requests wait
};

SearchService::SearchService(QObject* parent) : QObject(parent), server_(new QTcpServer(this)) {
    connect(server_, &QTcpServer::newConnection, this, &SearchService::OnNewConnection);
    // The system picks the port. A failure shows only in IsListening.
    server_->listen(QHostAddress::LocalHost, 0);
}

SearchService::~SearchService() {
    for (auto it = connections_.begin(); it != connections_.end(); ++it) {
        // abort emits disconnected, and the handler from OnNewConnection would then remove the
        // entry that this loop stands on. The sockets themselves belong to server_.
        it.key()->disconnect(this);
        it.key()->abort();
        delete it.value();
    }
    connections_.clear();
}

bool SearchService::IsListening() const {
    return server_->isListening();
}
quint16 SearchService::Port() const {
    return server_->serverPort();
}
QString SearchService::Origin() const {
    return QStringLiteral("http://127.0.0.1:%1").arg(Port());
}
QString SearchService::Url(const QString& pathAndQuery) const {
    return Origin() + pathAndQuery;
}

// For tests of a refused connection: the number was free a moment ago, and nothing of this service
// listens there.
quint16 SearchService::ClosedPort() {
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();  // closed again when probe goes
}

QString SearchService::GeneratedLink(int position) {
    return QStringLiteral("http://example-%1.test/").arg(position);
}

SearchResult SearchService::GeneratedResult(const QString& q, int position) {
    const QString term = EscapeHtml(q);
    // Title and snippet are HTML, hence the escaped term. It is filled in last, so a query that
    // holds "%1" stays as it is.
    return {GeneratedLink(position),
            QStringLiteral("Example %1 for <b>%2</b>").arg(position).arg(term),
            QStringLiteral("Snippet of result %1 about <b>%2</b> on example %1. ")
                .arg(position)
                .arg(term)};
}

void SearchService::SetResultsPerPage(int count) {
    perPage_ = count;
}
void SearchService::SetTotalResults(int count) {
    total_ = count;
}

QList<SearchResult> SearchService::ResultsFor(const QString& q, int start) const {
    // A planned list wins even when it is empty, which gives the page without matches.
    const auto own = pages_.constFind(PageKey(q, start));
    if (own != pages_.constEnd()) {
        return *own;
    }
    QList<SearchResult> results;
    // start counts from 0, positions from 1. With 100 a page and 250 in total, start 200 gives
    // positions 201 to 250, and start 250 gives none.
    for (int i = 0; i < perPage_ && start + i < total_; ++i) {
        results << GeneratedResult(q, start + i + 1);
    }
    return results;
}

void SearchService::SetPage(const QString& q, int start, const QList<SearchResult>& results) {
    pages_.insert(PageKey(q, start), results);
    // SearchAnswer looks for a fixture first, so one left from an earlier call would hide these
    // results.
    fixtures_.remove(PageKey(q, start));
}

void SearchService::SetPageLinks(const QString& q, int start, const QStringList& links) {
    QList<SearchResult> results;
    for (qsizetype i = 0; i < links.size(); ++i) {
        results << SearchResult{links[i], QStringLiteral("Title %1").arg(i + 1),
                                QStringLiteral("Snippet %1 ").arg(i + 1)};
    }
    SetPage(q, start, results);
}

void SearchService::SetPageFixture(const QString& q, int start, const QString& fileName) {
    fixtures_.insert(PageKey(q, start), fileName);
}

// The bytes are served as given, faults aside, unless the same page also has a fixture.
void SearchService::SetPageHtml(const QString& q, int start, const QByteArray& html) {
    htmlPages_.insert(PageKey(q, start), html);
}

// The meaning of param depends on the fault: milliseconds for kDelay and kLateAway, seconds for
// kRefreshAway, the status code for kStatus, bytes for kHuge. A fault set for a single page goes
// before this one.
void SearchService::SetFault(const QString& q, Fault fault, int param) {
    faults_.insert(AllPagesKey(q), {fault, param});
}

void SearchService::SetFault(const QString& q, int start, Fault fault, int param) {
    faults_.insert(PageKey(q, start), {fault, param});
}

// The path is matched exactly and without its query. Handle tries its built-in paths first, so a
// document stored under /search or /frame is not reached.
void SearchService::SetDocument(const QString& path, const Document& document) {
    documents_.insert(path, document);
}

void SearchService::SetDocument(const QString& path, const QByteArray& html) {
    Document document;
    document.body = html;
    SetDocument(path, document);
}

QByteArray SearchService::ResultsPageHtml(const QString& q, int start,
                                          const QList<SearchResult>& results) {
    const QString term = EscapeHtml(q);
    QString page = QStringLiteral(
                       "<html><head><meta http-equiv=\"content-type\" content=\"text/html; "
                       "charset=UTF-8\"><title>%1 - Google Search</title></head>"
                       "<body bgcolor=#ffffff topmargin=3 marginheight=3>"
                       "<table border=0 cellpadding=0 cellspacing=0 width=100%><tr>"
                       "<td class=t bgcolor=#e5ecf9><b>Web</b></td></tr></table>\n")
                       .arg(term);
    if (results.isEmpty()) {
        page += QStringLiteral("<p>Your search - <b>%1</b> - did not match any documents.</p>")
                    .arg(term);
    }
    page += QStringLiteral("<div id=res>\n");
    for (const SearchResult& r : results) {
        QString display = r.link;
        display.remove(QRegularExpression(QStringLiteral("^[a-z]+://")));
        // Link, title and snippet go in unescaped, so that they can carry mark-up. All five are
        // filled in by a single arg call, so a percent code in a link is not taken for a place.
        page += QStringLiteral(
                    "<div class=g><h2 class=r><a href=\"%1\" class=l>%2</a></h2>"
                    "<table border=0 cellpadding=0 cellspacing=0><tr><td class=j>"
                    "<font size=-1>%3<br><span class=a>%4 - 12k - </span><nobr>"
                    "<a class=fl href=\"/search?q=cache:%4+%5&hl=en\">Cached</a></nobr></font>"
                    "</td></tr></table></div>\n")
                    .arg(r.link, r.title, r.snippet, display, term);
    }
    // The link is on every page, an empty one too, and steps by 100 whatever the number of results
    // per page.
    page += QStringLiteral(
                "</div>\n<div id=navbar class=n>"
                "<a href=\"/search?q=%1&hl=en&num=100&start=%2&sa=N\">Next</a>"
                "</div></body></html>\n")
                .arg(QString::fromUtf8(QUrl::toPercentEncoding(q)))
                .arg(start + 100);
    return page.toUtf8();
}

QByteArray SearchService::FixturePage(const QString& fileName) {
    // The name can come from a request's path, so only a plain file name is looked up. An empty
    // result stands for a refused or unreadable file, which Handle answers with 404 under
    // /fixture/.
    if (fileName.contains(QLatin1Char('/')) || fileName.startsWith(QLatin1Char('.'))) {
        return {};
    }
    QFile file(QStringLiteral(LUMETRA_FIXTURES_DIR "/serp/") + fileName);
    if (!file.open(QIODevice::ReadOnly)) {
        return {};
    }
    return file.readAll();
}

// In order of arrival, including requests that never got an answer, since Process records before
// it answers.
QList<ReceivedRequest> SearchService::SearchRequests() const {
    QList<ReceivedRequest> out;
    for (const ReceivedRequest& r : requests_) {
        if (r.path == QLatin1String("/search")) {
            out << r;
        }
    }
    return out;
}

QStringList SearchService::SearchTargets() const {
    QStringList out;
    for (const ReceivedRequest& r : SearchRequests()) {
        out << r.target;
    }
    return out;
}

void SearchService::OnNewConnection() {
    // One signal can stand for several waiting connections, so all of them are taken.
    while (QTcpSocket* socket = server_->nextPendingConnection()) {
        connections_.insert(socket, new Connection);
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { Process(socket); });
        connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
            delete connections_.take(socket);
            // The socket is still emitting its signal here, so it may only be deleted later.
            socket->deleteLater();
        });
    }
}

QByteArray SearchService::Head(int status, const QByteArray& contentType, qsizetype length,
                               const QList<QPair<QByteArray, QByteArray>>& extra) {
    // length is what the head announces, which may differ from what is sent, as kCutOff needs.
    // no-store makes the browser ask again on each load, so that each one is recorded.
    QByteArray head = "HTTP/1.1 " + QByteArray::number(status) + ' ' + ReasonPhrase(status) +
                      "\r\nContent-Type: " + contentType +
                      "\r\nContent-Length: " + QByteArray::number(length) +
                      "\r\nCache-Control: no-store\r\nConnection: keep-alive\r\n";
    for (const auto& [name, value] : extra) {
        head += name + ": " + value + "\r\n";
    }
    return head + "\r\n";
}

SearchService::Answer SearchService::Html(const QByteArray& body, int status) {
    return {Head(status, "text/html; charset=utf-8", body.size()), body};
}

void SearchService::Process(QTcpSocket* socket) {
    Connection* connection = connections_.value(socket);
    if (connection == nullptr) {
        return;
    }
    connection->buffer += socket->readAll();
    // One read may bring several requests, or only part of one. The loop ends when the buffer
    // holds no whole request or an answer is still to come.
    while (!connection->busy) {
        const qsizetype end = connection->buffer.indexOf("\r\n\r\n");
        if (end < 0) {
            return;
        }
        const QByteArray head = connection->buffer.left(end);
        const QList<QByteArray> lines = head.split('\n');
        qsizetype bodyLength = 0;
        for (const QByteArray& line : lines) {
            if (line.toLower().startsWith("content-length:")) {
                bodyLength = line.mid(15).trimmed().toLongLong();
            }
        }
        // The 4 is the blank line after the head: a head of 90 bytes with a body of 10 needs 104
        // bytes in the buffer.
        if (connection->buffer.size() < end + 4 + bodyLength) {
            return;  // the body is still coming
        }
        connection->buffer.remove(0, end + 4 + bodyLength);

        // value gives an empty entry for a missing part, so a malformed request line ends up as an
        // empty target and not as an access out of range.
        const QList<QByteArray> requestLine = lines.value(0).trimmed().split(' ');
        ReceivedRequest request;
        request.method = QString::fromLatin1(requestLine.value(0));
        request.target = QString::fromUtf8(requestLine.value(1));
        const QByteArray rawTarget = requestLine.value(1);
        const qsizetype question = rawTarget.indexOf('?');
        request.path = QString::fromUtf8(question < 0 ? rawTarget : rawTarget.left(question));
        if (question >= 0) {
            // The raw bytes are split before they are decoded, so "q=a%26b" stays one pair with
            // the value "a&b". Of a repeated name the last one counts, and a start that is no
            // number becomes 0.
            for (const QByteArray& pair : rawTarget.mid(question + 1).split('&')) {
                const qsizetype equals = pair.indexOf('=');
                const QByteArray name = equals < 0 ? pair : pair.left(equals);
                const QByteArray value = equals < 0 ? QByteArray() : pair.mid(equals + 1);
                if (name == "q") {
                    request.q = DecodeComponent(value);
                } else if (name == "start") {
                    request.start = DecodeComponent(value).toInt();
                }
            }
        }
        requests_ << request;
        QPointer<QTcpSocket> alive(socket);
        emit RequestReceived(request.target);
        // A slot of the signal may have closed the connection, and then the Connection that this
        // loop points to is already deleted.
        if (!alive || !connections_.contains(socket)) {
            return;
        }

        const Answer answer = Handle(request);
        if (answer.never) {
            connection->busy = true;  // this connection is never answered again
            return;
        }
        QList<QPair<int, QByteArray>> chunks;
        // HEAD gets the same head, length included, but no body.
        if (request.method == QLatin1String("HEAD")) {
            chunks << qMakePair(answer.delayMs, answer.head);
        } else if (answer.splitAt >= 0) {
            chunks << qMakePair(answer.delayMs, answer.head + answer.body.left(answer.splitAt))
                   << qMakePair(answer.tailDelayMs, answer.body.mid(answer.splitAt));
        } else {
            chunks << qMakePair(answer.delayMs, answer.head + answer.body);
        }
        if (chunks.size() == 1 && chunks[0].first <= 0) {
            socket->write(chunks[0].second);
            if (answer.cutOff) {
                socket->disconnectFromHost();  // after what was written has gone out
                return;
            }
            continue;
        }
        // Set before the timer starts: requests that arrive meanwhile only fill the buffer.
        connection->busy = true;
        SendChunks(socket, chunks, request.target);
        return;
    }
}

// Writes each chunk after its delay; then the connection takes its next request.
void SearchService::SendChunks(QTcpSocket* socket, QList<QPair<int, QByteArray>> chunks,
                               const QString& target) {
    QPointer<QTcpSocket> alive(socket);
    const QPair<int, QByteArray> chunk = chunks.takeFirst();
    const QByteArray bytes = chunk.second;
    // With this as context, the timer's call is dropped if the service is destroyed first.
    QTimer::singleShot(std::max(chunk.first, 0), this, [this, alive, bytes, chunks, target] {
        Connection* c = alive ? connections_.value(alive.data()) : nullptr;
        // The client left before its turn. The remaining chunks are dropped, but the signal still
        // comes, so a test that waits for it can go on.
        if (c == nullptr) {
            emit DelayedAnswerEnded(target);
            return;
        }
        alive->write(bytes);
        if (!chunks.isEmpty()) {
            // The next delay starts only now, so the delays of the chunks add up.
            SendChunks(alive.data(), chunks, target);
            return;
        }
        c->busy = false;
        emit DelayedAnswerEnded(target);
        // Requests buffered while the connection was busy bring no new readyRead, so they must be
        // looked at here. If a slot closed the socket, Process gets null and returns.
        Process(alive.data());
    });
}

SearchService::Answer SearchService::Handle(const ReceivedRequest& request) {
    if (request.path == QLatin1String("/search")) {
        return SearchAnswer(request);
    }
    if (request.path == QLatin1String("/hang")) {
        Answer never;
        never.never = true;
        return never;
    }
    if (request.path.startsWith(QLatin1String("/fixture/"))) {
        const QByteArray page = FixturePage(request.path.mid(9));
        return page.isEmpty() ? Html("<html><body>no such fixture</body></html>", 404) : Html(page);
    }
    if (request.path == QLatin1String("/frame")) {
        // Without a question mark indexOf gives -1 and the whole target is searched; no pair then
        // matches, and n and ms stay 0.
        const QString query = request.target.mid(request.target.indexOf(QLatin1Char('?')) + 1);
        int n = 0;
        int ms = 0;
        for (const QString& pair : query.split(QLatin1Char('&'))) {
            if (pair.startsWith(QLatin1String("n="))) {
                n = pair.mid(2).toInt();
            } else if (pair.startsWith(QLatin1String("ms="))) {
                ms = pair.mid(3).toInt();
            }
        }
        Answer frame = Html(ResultsPageHtml(
            QStringLiteral("frame"), 0,
            {{QStringLiteral("http://frame-%1.test/").arg(n), QStringLiteral("Frame %1").arg(n),
              QStringLiteral("Inside frame %1 ").arg(n)}}));
        frame.delayMs = ms;
        return frame;
    }
    const auto document = documents_.constFind(request.path);
    if (document != documents_.constEnd()) {
        Answer answer{
            Head(document->status, document->contentType, document->body.size(), document->headers),
            document->body, document->delayMs};
        return answer;
    }
    return Html("<html><body>not found</body></html>", 404);
}

SearchService::Answer SearchService::SearchAnswer(const ReceivedRequest& request) {
    const QString key = PageKey(request.q, request.start);
    // The page's own entry goes before the one for all pages, so kNone set for one page frees it
    // from the query's fault.
    QPair<Fault, int> fault =
        faults_.value(key, faults_.value(AllPagesKey(request.q), {Fault::kNone, 0}));
    QByteArray page;
    // A fixture goes before planned HTML, and that before planned or generated results.
    const auto fixture = fixtures_.constFind(key);
    if (fixture != fixtures_.constEnd()) {
        page = FixturePage(*fixture);
    } else if (htmlPages_.contains(key)) {
        page = htmlPages_.value(key);
    } else {
        page = ResultsPageHtml(request.q, request.start, ResultsFor(request.q, request.start));
    }
    Answer answer;
    // Cases that break share the ending below, which builds the head from the altered page.
    // kCutOff and kDownload need a head of their own and return directly.
    switch (fault.first) {
        case Fault::kNone:
            break;
        case Fault::kDelay:
            answer.delayMs = fault.second;
            break;
        case Fault::kNeverComplete:
            // The results are there to read, but the load event does not come while the image is
            // pending.
            page = IntoBody(page, {}, HangingImage(request.q));
            break;
        case Fault::kStatus:
            break;
        case Fault::kBlank:
            page = "<html><head></head><body></body></html>";
            break;
        case Fault::kScriptAway:
            // The script runs while the page is still being read, before the results; the image
            // keeps the load from finishing meanwhile.
            page = IntoBody(page,
                            QByteArray("<script>location.replace(\"") + kElsewhere + "\")</script>",
                            HangingImage(request.q));
            break;
        case Fault::kLoadAway:
            // Unlike kScriptAway, this leaves only once the page has loaded completely.
            page = IntoBody(page,
                            QByteArray("<script>window.onload = function () {"
                                       " location.replace(\"") +
                                kElsewhere + "\"); };</script>",
                            {});
            break;
        case Fault::kRefreshAway:
            page = IntoBody(page,
                            "<meta http-equiv=\"refresh\" content=\"" +
                                QByteArray::number(fault.second) + ";url=" + kElsewhere + "\">",
                            {});
            break;
        case Fault::kStopsLoading:
            page = IntoBody(page, {}, "<script>window.stop()</script>");
            break;
        case Fault::kLateAway:
            page = IntoBody(page,
                            "<script>window.onload = function () { setTimeout(function () {"
                            " location.replace(\"" +
                                QByteArray(kElsewhere) + "\"); }, " +
                                QByteArray::number(fault.second) + "); };</script>",
                            {});
            break;
        case Fault::kCutOff: {
            // Half of the page, announced whole.
            answer.head = Head(200, "text/html; charset=utf-8", page.size());
            answer.body = page.left(page.size() / 2);
            answer.cutOff = true;
            return answer;
        }
        case Fault::kBusyLoop:
            // The script stands before the results, so the parser never gets as far as them.
            page = IntoBody(page, "<script>for (;;) {}</script>", {});
            break;
        case Fault::kAlert:
            page = IntoBody(page, "<script>alert(\"Lumetra test alert\")</script>", {});
            break;
        case Fault::kConfirm:
            page = IntoBody(page, "<script>confirm(\"Lumetra test confirm\")</script>", {});
            break;
        case Fault::kBeforeUnload:
            page = IntoBody(page,
                            "<script>window.onbeforeunload = function (e) {"
                            " e.preventDefault(); e.returnValue = \"Leave?\"; return \"Leave?\";"
                            " };</script>",
                            {});
            break;
        case Fault::kDownload: {
            const QByteArray body(64 * 1024, 'D');
            answer.head = Head(200, "application/octet-stream", body.size(),
                               {{"Content-Disposition",
                                 QByteArray("attachment; filename=\"") + kDownloadFileName + '"'}});
            answer.body = body;
            return answer;
        }
        case Fault::kHuge: {
            // Without a param the page is filled up to 20 MiB, 20971520 bytes.
            const qsizetype size = fault.second > 0 ? fault.second : 20 << 20;
            const QByteArray end = kHugeEndMarker;
            // The marker comes after the filler, so finding it shows that the whole page was read.
            // A page already larger than size gets the marker alone.
            page = IntoBody(page, {}, HugeFiller(size - page.size() - end.size()) + end);
            break;
        }
        case Fault::kFrames: {
            const QByteArray frames =
                "<iframe src=\"/frame?n=1&ms=0\"></iframe>"
                "<iframe src=\"/frame?n=2&ms=50\"></iframe>";
            page = IntoBody(page, frames, {});
            // The first part ends right after the frames and goes out at once, the rest 500 ms
            // later. Frame 2 takes 50 ms, so both frames can be answered while the results of the
            // outer page are still to come.
            answer.splitAt = page.indexOf(frames) + frames.size();
            answer.tailDelayMs = 500;
            break;
        }
    }
    // Built last, so that the length fits the altered page. Only head and body are copied over,
    // which keeps the delays and the split set above.
    const Answer html = Html(page, fault.first == Fault::kStatus ? fault.second : 200);
    answer.head = html.head;
    answer.body = html.body;
    return answer;
}

}  // namespace lumetra::testing
