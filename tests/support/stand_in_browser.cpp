// A stand-in for headless Chromium, for the tests that drive the browser component through
// a run: started through CHROME_PATH like the real one, it speaks the part of the DevTools
// protocol that BrowserInstance uses on fd 3 (commands) and fd 4 (replies and events),
// NUL-delimited JSON. It fetches each page itself over HTTP and answers the body read with
// the token text the component's page script would give (see html_tokens.h). It starts in
// milliseconds and behaves the same on any machine.
//
// It can be told to misbehave: LUMETRA_STAND_IN_FAULTS holds rules "PATTERN=ACTION" separated
// by ";". A navigation whose address contains PATTERN meets ACTION. Actions:
//   crash       the process dies at once (SIGKILL)
//   renderer    the page's renderer crashes (Inspector.targetCrashed)
//   hang        nothing is answered from then on; the pipe stays open
//   lose-pipe   the pipe is closed; the process lives on until it is killed
//   late:MS     the body is read MS ms after it was asked for
//   twice       every reply and event of the navigation comes twice
//   displaced   the navigation is answered, but before it commits the page before it
//               navigates itself (a document of its own commits and loads); the navigation
//               never commits
// Each rule acts once per process. A page that cannot be fetched fails as in Chromium: the
// navigation's reply carries an errorText (net::ERR_NAME_NOT_RESOLVED, ...), and so does an
// error status without a page, after which the browser's own page for it commits; the body
// read gives the document's status with its tokens and its address.
#include "platform/browser/devtools_pipe.h"
#include "platform/browser/legacy_markup.h"
#include "tests/support/html_tokens.h"
#include "tests/support/token_encoding.h"

#include <QCoreApplication>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPointer>
#include <QSocketNotifier>
#include <QTimer>
#include <QUrl>

#include <cerrno>
#include <csignal>

#include <fcntl.h>
#include <unistd.h>

namespace {

using lumetra::testing::BodyTokenText;

constexpr int kCommandFd = 3;
constexpr int kReplyFd = 4;
const QString kFrameId = QStringLiteral("STAND-IN-FRAME");
const QString kTargetId = QStringLiteral("STAND-IN-TARGET");
const QString kSessionId = QStringLiteral("STAND-IN-SESSION");

// The name Chromium gives a failed fetch.
const char* NetworkErrorText(QNetworkReply::NetworkError error) {
    switch (error) {
        case QNetworkReply::HostNotFoundError:
            return "net::ERR_NAME_NOT_RESOLVED";
        case QNetworkReply::ConnectionRefusedError:
            return "net::ERR_CONNECTION_REFUSED";
        default:
            return "net::ERR_FAILED";
    }
}

struct Rule {
    QString pattern;
    QString action;
    int ms = 0;
    bool used = false;
};

QList<Rule> ReadRules() {
    QList<Rule> rules;
    for (const QString& entry :
         qEnvironmentVariable("LUMETRA_STAND_IN_FAULTS").split(u';', Qt::SkipEmptyParts)) {
        const qsizetype equals = entry.lastIndexOf(u'=');
        if (equals <= 0) {
            continue;
        }
        Rule rule{entry.left(equals), entry.mid(equals + 1)};
        if (rule.action.startsWith(QLatin1String("late:"))) {
            rule.ms = rule.action.mid(5).toInt();
            rule.action = QStringLiteral("late");
        }
        rules << rule;
    }
    return rules;
}

class StandIn : public QObject {
  public:
    StandIn() : rules_(ReadRules()), notifier_(kCommandFd, QSocketNotifier::Read) {
        // Blocking writes: a reply is written whole before the next command is read.
        ::fcntl(kReplyFd, F_SETFL, ::fcntl(kReplyFd, F_GETFL) & ~O_NONBLOCK);
        connect(&notifier_, &QSocketNotifier::activated, this, &StandIn::Read);
        network_.setRedirectPolicy(QNetworkRequest::NoLessSafeRedirectPolicy);
    }

  private:
    void Read() {
        char buffer[65536];
        const ssize_t n = ::read(kCommandFd, buffer, sizeof buffer);
        if (n < 0 && (errno == EINTR || errno == EAGAIN)) {
            return;
        }
        if (n <= 0) {
            ::_exit(0);  // the owner closed the pipe: end, as the browser does
        }
        framer_.Append(buffer, n);
        QByteArray message;
        while (!hung_ && framer_.Next(&message)) {
            Handle(QJsonDocument::fromJson(message).object());
        }
    }

    void Write(const QJsonObject& message) {
        if (hung_ || pipeLost_) {
            return;
        }
        const QByteArray bytes = QJsonDocument(message).toJson(QJsonDocument::Compact) + '\0';
        for (int copy = 0; copy < (twice_ ? 2 : 1); ++copy) {
            qsizetype at = 0;
            while (at < bytes.size()) {
                const ssize_t n =
                    ::write(kReplyFd, bytes.constData() + at, size_t(bytes.size() - at));
                if (n < 0 && errno == EINTR) {
                    continue;
                }
                if (n <= 0) {
                    ::_exit(0);
                }
                at += n;
            }
        }
    }
    void Reply(int id, const QJsonObject& result) { Write({{"id", id}, {"result", result}}); }
    void Error(int id, const QString& text) {
        Write({{"id", id}, {"error", QJsonObject{{"code", -32000}, {"message", text}}}});
    }
    void Event(const QString& method, const QJsonObject& params) {
        Write({{"method", method}, {"params", params}, {"sessionId", kSessionId}});
    }

    QString NewLoader() { return QStringLiteral("STAND-IN-LOADER-%1").arg(++lastLoader_); }

    // The rule that the address meets, once.
    QString Fault(const QString& address, int* ms = nullptr) {
        for (Rule& rule : rules_) {
            if (!rule.used && address.contains(rule.pattern)) {
                rule.used = true;
                if (ms != nullptr) {
                    *ms = rule.ms;
                }
                return rule.action;
            }
        }
        return {};
    }

    // Acts on the faults that end the conversation; true when one did.
    bool Misbehave(const QString& action) {
        if (action == QLatin1String("crash")) {
            ::raise(SIGKILL);
        }
        if (action == QLatin1String("hang")) {
            hung_ = true;
            return true;
        }
        if (action == QLatin1String("lose-pipe")) {
            pipeLost_ = true;
            notifier_.setEnabled(false);
            ::close(kCommandFd);
            ::close(kReplyFd);
            return true;
        }
        if (action == QLatin1String("renderer")) {
            Event(QStringLiteral("Inspector.targetCrashed"), {});
            return true;
        }
        return false;
    }

    void Handle(const QJsonObject& command) {
        const int id = command.value("id").toInt();
        const QString method = command.value("method").toString();
        const QJsonObject params = command.value("params").toObject();
        if (method == QLatin1String("Target.getTargets")) {
            Reply(id, {{"targetInfos", QJsonArray{QJsonObject{{"targetId", kTargetId},
                                                              {"type", "page"},
                                                              {"url", "about:blank"},
                                                              {"attached", false}}}}});
        } else if (method == QLatin1String("Target.createTarget")) {
            // One tab at a time: a new one takes the place of the old, empty.
            document_ = {};
            Reply(id, {{"targetId", QStringLiteral("%1-%2").arg(kTargetId).arg(++tabs_)}});
        } else if (method == QLatin1String("Target.attachToTarget")) {
            Reply(id, {{"sessionId", kSessionId}});
        } else if (method == QLatin1String("Page.navigate")) {
            Navigate(id, params.value("url").toString());
        } else if (method == QLatin1String("Page.createIsolatedWorld")) {
            Reply(id, {{"executionContextId", ++lastContext_}});
            contexts_.insert(lastContext_, document_);
        } else if (method == QLatin1String("Runtime.evaluate")) {
            Evaluate(id, params);
        } else if (method == QLatin1String("Browser.close")) {
            Reply(id, {});
            ::_exit(0);
        } else if (method == QLatin1String("Page.crash")) {
            Misbehave(QStringLiteral("renderer"));
        } else {
            // Enabling domains, the download behaviour, dialogs: accepted.
            Reply(id, {});
        }
    }

    void Navigate(int id, const QString& address) {
        if (fetch_) {
            // A newer navigation supersedes one still loading.
            const int old = fetchId_;
            QNetworkReply* const superseded = fetch_.data();
            fetch_.clear();
            superseded->disconnect(this);
            superseded->abort();
            superseded->deleteLater();
            Reply(old,
                  {{"frameId", kFrameId}, {"loaderId", ""}, {"errorText", "net::ERR_ABORTED"}});
        }
        twice_ = false;
        int ms = 0;
        const QString action = Fault(address, &ms);
        if (Misbehave(action)) {
            return;
        }
        if (address == QLatin1String("about:blank")) {
            Commit(id, NewLoader(), 0, {}, action, ms, address);  // an empty page, at once
            return;
        }
        const QUrl url(address);
        if (!url.isValid() || url.scheme().isEmpty() ||
            (url.scheme() != QLatin1String("http") && url.scheme() != QLatin1String("https"))) {
            Error(id, QStringLiteral("Cannot navigate to invalid URL"));
            return;
        }
        twice_ = action == QLatin1String("twice");
        fetchId_ = id;
        fetch_ = network_.get(QNetworkRequest(url));
        connect(fetch_, &QNetworkReply::finished, this, [this, id, action, ms] {
            QNetworkReply* reply = fetch_;
            fetch_ = nullptr;
            reply->deleteLater();
            const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
            if (status == 0) {
                Reply(id, {{"frameId", kFrameId},
                           {"loaderId", ""},
                           {"errorText", NetworkErrorText(reply->error())}});
                return;
            }
            const QString loader = NewLoader();
            const QByteArray body = reply->readAll();
            // A download fails as Chromium fails it.
            if (reply->rawHeader("Content-Disposition").startsWith("attachment")) {
                Reply(id, {{"frameId", kFrameId},
                           {"loaderId", loader},
                           {"errorText", "net::ERR_ABORTED"}});
                return;
            }
            if (status >= 400 && body.isEmpty()) {
                // So does an error status without a page: the navigation's reply says so, and
                // then the browser's own page for it commits, with the status in its timing.
                Reply(id, {{"frameId", kFrameId},
                           {"loaderId", loader},
                           {"errorText", "net::ERR_HTTP_RESPONSE_CODE_FAILURE"}});
                Commit(-1, loader, status, BodyTokenText(QStringLiteral("<p>HTTP ERROR</p>")), {},
                       0, reply->url().toString());
                return;
            }
            if (action == QLatin1String("displaced")) {
                Reply(id, {{"frameId", kFrameId}, {"loaderId", loader}});
                const QString other = NewLoader();
                document_ = {};
                Event(QStringLiteral("Page.frameNavigated"),
                      {{"frame", QJsonObject{{"id", kFrameId}, {"loaderId", other}}}});
                Event(QStringLiteral("Page.lifecycleEvent"),
                      {{"frameId", kFrameId}, {"loaderId", other}, {"name", "load"}});
                return;
            }
            Commit(id, loader, status, BodyTokenText(QString::fromUtf8(body)), action, ms,
                   reply->url().toString());
        });
    }

    // The navigation commits its document, which then loads at once; id < 0: it has been
    // answered already.
    void Commit(int id, const QString& loader, int status, const QString& tokens,
                const QString& action, int ms, const QString& address) {
        document_ = {status, tokens, action == QLatin1String("late") ? ms : 0, address};
        Event(QStringLiteral("Page.frameNavigated"),
              {{"frame", QJsonObject{{"id", kFrameId}, {"loaderId", loader}}}});
        if (id >= 0) {
            Reply(id, {{"frameId", kFrameId}, {"loaderId", loader}});
        }
        Event(QStringLiteral("Runtime.executionContextsCleared"), {});
        Event(QStringLiteral("Page.lifecycleEvent"),
              {{"frameId", kFrameId}, {"loaderId", loader}, {"name", "load"}});
    }

    void Evaluate(int id, const QJsonObject& params) {
        const auto context = contexts_.constFind(params.value("contextId").toInt(-1));
        if (context == contexts_.constEnd()) {
            Reply(id, {{"result", QJsonObject{{"type", "number"}, {"value", 1}}}});
            return;
        }
        // The status, the body text, the address and that the answer came whole, by value.
        const QJsonObject result{
            {"result",
             QJsonObject{{"type", "object"},
                         {"value", QJsonArray{context->status,
                                              lumetra::testing::EncodeBodyText(context->tokens),
                                              context->address, true}}}}};
        if (context->lateMs <= 0) {
            Reply(id, result);
            return;
        }
        QTimer::singleShot(context->lateMs, this, [this, id, result] { Reply(id, result); });
    }

    struct Document {
        int status = 0;
        QString tokens;  // the token text
        int lateMs = 0;
        QString address;
    };

    QList<Rule> rules_;
    QSocketNotifier notifier_;
    lumetra::platform::MessageFramer framer_;
    QNetworkAccessManager network_;
    QPointer<QNetworkReply> fetch_;
    int fetchId_ = 0;
    Document document_;
    int tabs_ = 0;
    QHash<int, Document> contexts_;
    int lastContext_ = 0;
    int lastLoader_ = 0;
    bool hung_ = false;
    bool pipeLost_ = false;
    bool twice_ = false;
};

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    StandIn standIn;
    return app.exec();
}
