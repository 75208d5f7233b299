#include "platform/browser/browser_instance.h"

#include "platform/browser/browser_closer.h"
#include "platform/browser/browser_lookup.h"
#include "platform/browser/browser_process.h"
#include "platform/browser/browser_profile.h"
#include "platform/browser/devtools_pipe.h"
#include "platform/browser/http_status.h"
#include "platform/browser/legacy_markup.h"

#include <QDir>
#include <QJsonArray>
#include <QLoggingCategory>
#include <QPointer>

#include <unistd.h>

Q_LOGGING_CATEGORY(lcBrowser, "lumetra.browser", QtWarningMsg)

namespace lumetra::platform {

namespace {

constexpr int kStartTimeoutMs = 30000;
constexpr int kCloseGraceMs = 3000;
constexpr int kReapPollMs = 50;
constexpr int kLostGraceMs = 3000;
constexpr char kWorldName[] = "lumetra";
// A tab's renderer gets slower with every document it has shown, while a new tab is as quick
// as the first (bench/browser, BM_LongRun), so the component moves to a new tab after this
// many pages.
constexpr int kPagesPerTab = 100;
// Run in the isolated world as each document starts: with its root hidden the document is
// neither laid out nor painted. The sheet is the world's own, out of the page scripts' reach.
constexpr char kHideRootScript[] =
    "{ const sheet = new CSSStyleSheet();"
    " sheet.replaceSync(':root { display: none !important; }');"
    " document.adoptedStyleSheets = [...document.adoptedStyleSheets, sheet]; }";
constexpr char kNavigatedAway[] = "the page navigated away";
constexpr char kNoBody[] = "the page has no body";
constexpr char kCutOff[] = "the page arrived incomplete";
// What the browser says when it shows its own page for an error status without a body.
constexpr char kStatusFailure[] = "net::ERR_HTTP_RESPONSE_CODE_FAILURE";
// What is read of a document besides its body, from its navigation timing entry: its HTTP
// status, which the entry has also for the browser's own page that stands in for an error
// status without a body (taking it there spares the Network domain, whose bookkeeping of every
// request made each page dearer), and whether its answer arrived whole: a document that
// stopped loading before its answer ended was cut off.
constexpr char kDocumentTimingEntry[] =
    "(performance.getEntriesByType('navigation')[0] || {responseStatus: 0, responseEnd: 1})";

// [status, the body text, the document's address, whether its answer arrived whole]
const QString& PageReadScript() {
    static const QString script =
        QStringLiteral(
            "(function (timing) { return [timing.responseStatus, %1, location.href,"
            " timing.responseEnd > 0]; })(%2)")
            .arg(QString::fromUtf8(kBodyTokenScript), QLatin1String(kDocumentTimingEntry));
    return script;
}

QString ErrorText(const QJsonObject& reply) {
    return reply.value("error").toObject().value("message").toString();
}

}  // namespace

BrowserInstance::BrowserInstance(QObject* parent, PageRendering rendering)
    : QObject(parent), rendering_(rendering), pagesPerTab_(kPagesPerTab) {
    IgnoreSigpipe();
    startTimer_.setSingleShot(true);
    connect(&startTimer_, &QTimer::timeout, this, [this] {
        Lose(QStringLiteral("the browser did not answer within %1 s.").arg(kStartTimeoutMs / 1000));
    });
    reapTimer_.setInterval(kReapPollMs);
    connect(&reapTimer_, &QTimer::timeout, this, &BrowserInstance::CheckProcess);
    Start();
}

BrowserInstance::~BrowserInstance() {
    startTimer_.stop();
    reapTimer_.stop();
    if (pipe_ != nullptr) {
        if (pipe_->IsOpen()) {
            pipe_->Send(QStringLiteral("Browser.close"));
        }
        // The pipe closing ends the browser as well, should the command not have reached it.
        delete pipe_;
        pipe_ = nullptr;
    }
    // The rest happens on the event loop, so that a new instance can start meanwhile.
    CloseInBackground(std::move(process_), std::move(profile_), kCloseGraceMs);
}

void BrowserInstance::Start() {
    // A temp folder that is missing or too deep gives way to /tmp, so that the browser's
    // sockets and temp files still go into its profile.
    const QString temp = ProfileBaseFolder(QDir::tempPath());
    const QStringList swept = SweepOrphanedProfiles(temp);
    if (!swept.isEmpty()) {
        qCInfo(lcBrowser) << "removed orphaned profile folders" << swept;
    }
    const BrowserLookup lookup =
        FindBrowserExecutable(qEnvironmentVariable("CHROME_PATH"), qEnvironmentVariable("PATH"));
    if (lookup.path.isEmpty()) {
        state_ = State::kFailed;
        failure_ = lookup.failure;
        return;
    }
    QString failure;
    profile_ = ProfileFolder::Create(temp, &failure);
    if (profile_) {
        process_ =
            BrowserProcess::Start(lookup.path, BrowserArguments(profile_->Path(), ::geteuid() == 0),
                                  &failure, profile_->BrowserEnvironment());
    }
    if (!process_) {
        profile_.reset();
        state_ = State::kFailed;
        failure_ = failure;
        return;
    }
    pipe_ = new DevToolsPipe(process_->TakeReplyFd(), process_->TakeCommandFd(), this);
    connect(pipe_, &DevToolsPipe::EventReceived, this, &BrowserInstance::OnEvent);
    connect(pipe_, &DevToolsPipe::Closed, this, [this](const QString& reason) {
        qCDebug(lcBrowser) << reason;
        Lose(state_ == State::kStarting ? QStringLiteral("the browser exited during start-up.")
                                        : QStringLiteral("the browser process ended."));
    });
    startTimer_.start(kStartTimeoutMs);
    Handshake();
}

void BrowserInstance::Handshake() {
    pipe_->Send(QStringLiteral("Browser.setDownloadBehavior"), {{"behavior", "deny"}}, {},
                [this](const QJsonObject& reply) {
                    if (reply.contains("error")) {
                        Lose(QStringLiteral("the browser would not deny downloads: %1")
                                 .arg(ErrorText(reply)));
                    }
                });
    // The browser opens one empty tab at start; use it rather than open another.
    pipe_->Send(QStringLiteral("Target.getTargets"), {}, {}, [this](const QJsonObject& reply) {
        for (const QJsonValue& info :
             reply.value("result").toObject().value("targetInfos").toArray()) {
            const QJsonObject target = info.toObject();
            if (target.value("type").toString() == QLatin1String("page") &&
                !target.value("attached").toBool()) {
                AttachToPage(target.value("targetId").toString());
                return;
            }
        }
        OpenPage();
    });
}

void BrowserInstance::OpenPage() {
    pipe_->Send(QStringLiteral("Target.createTarget"), {{"url", "about:blank"}}, {},
                [this](const QJsonObject& created) {
                    const QString id =
                        created.value("result").toObject().value("targetId").toString();
                    if (id.isEmpty()) {
                        Lose(QStringLiteral("the browser would not open a page: %1")
                                 .arg(ErrorText(created)));
                        return;
                    }
                    AttachToPage(id);
                });
}

void BrowserInstance::AttachToPage(const QString& targetId) {
    pipe_->Send(
        QStringLiteral("Target.attachToTarget"), {{"targetId", targetId}, {"flatten", true}}, {},
        [this, targetId](const QJsonObject& reply) {
            if (state_ != State::kStarting && state_ != State::kReady) {
                return;
            }
            sessionId_ = reply.value("result").toObject().value("sessionId").toString();
            if (sessionId_.isEmpty()) {
                Lose(QStringLiteral("the browser would not attach to its page: %1")
                         .arg(ErrorText(reply)));
                return;
            }
            // The tab left behind, if any, goes once this one is attached; its events
            // carry its own session and count for nothing from here on.
            if (!targetId_.isEmpty()) {
                pipe_->Send(QStringLiteral("Target.closeTarget"), {{"targetId", targetId_}});
            }
            targetId_ = targetId;
            worlds_.clear();
            topLoader_.clear();
            auto check = [this](const QJsonObject& answer) {
                if (answer.contains("error")) {
                    Lose(QStringLiteral("the browser would not set up its page: %1")
                             .arg(ErrorText(answer)));
                }
            };
            pipe_->Send(QStringLiteral("Page.enable"), {}, sessionId_, check);
            pipe_->Send(QStringLiteral("Inspector.enable"), {}, sessionId_, check);
            pipe_->Send(QStringLiteral("Runtime.enable"), {}, sessionId_, check);
            // Gives every new document its isolated world.
            const QString start = rendering_ == PageRendering::kOff
                                      ? QString::fromLatin1(kHideRootScript)
                                      : QString();
            pipe_->Send(QStringLiteral("Page.addScriptToEvaluateOnNewDocument"),
                        {{"source", start}, {"worldName", kWorldName}}, sessionId_, check);
            pipe_->Send(QStringLiteral("Page.setLifecycleEventsEnabled"), {{"enabled", true}},
                        sessionId_, [this, check](const QJsonObject& answer) {
                            check(answer);
                            if (state_ == State::kStarting || renewing_) {
                                BecomeReady();
                            }
                        });
        });
}

void BrowserInstance::BecomeReady() {
    const bool started = state_ == State::kStarting;
    state_ = State::kReady;
    renewing_ = false;
    pagesInTab_ = 0;
    startTimer_.stop();
    qCDebug(lcBrowser) << "ready";
    if (navigation_.phase == Navigation::Phase::kHeld) {
        const QString address = navigation_.address;  // the navigation sent replaces it
        SendNavigate(address);
    }
    if (started) {
        emit Ready();
    }
}

void BrowserInstance::Navigate(const QString& address) {
    if (state_ == State::kStarting || renewing_) {
        Hold(address);  // a later Navigate supersedes an earlier one
        return;
    }
    if (state_ == State::kReady) {
        SendNavigate(address);
    }
}

void BrowserInstance::StopPage() {
    EndNavigation();  // whatever the navigation under way brings counts for nothing
    if (state_ == State::kReady && !renewing_) {
        // A script that never returns would hold up the navigation's commit in its renderer:
        // end it first. A new document then ends the old one's timers and loading.
        pipe_->Send(QStringLiteral("Runtime.terminateExecution"), {}, sessionId_);
        pipe_->Send(QStringLiteral("Page.navigate"), {{"url", "about:blank"}}, sessionId_);
    }
}

void BrowserInstance::Hold(const QString& address) {
    navigation_ = navigation_.Next(Navigation::Phase::kHeld, address);
}

void BrowserInstance::SendNavigate(const QString& address, bool resend) {
    if (pagesInTab_ >= pagesPerTab_) {
        // The navigation waits for the new tab, as the first one waits for the browser.
        renewing_ = true;
        Hold(address);
        OpenPage();
        return;
    }
    ++pagesInTab_;
    navigation_ = navigation_.Next(Navigation::Phase::kSent, address);
    navigation_.resent = resend;
    const quint64 serial = navigation_.serial;
    pipe_->Send(QStringLiteral("Page.navigate"), {{"url", address}}, sessionId_,
                [this, serial](const QJsonObject& reply) { OnNavigateReply(serial, reply); });
}

void BrowserInstance::OnNavigateReply(quint64 serial, const QJsonObject& reply) {
    Navigation& n = navigation_;
    if (serial != n.serial || n.phase != Navigation::Phase::kSent || state_ != State::kReady) {
        return;
    }
    const QJsonObject result = reply.value("result").toObject();
    const QString errorText = result.value("errorText").toString();
    const bool statusFailure = errorText == QLatin1String(kStatusFailure) &&
                               !result.value("loaderId").toString().isEmpty();
    if (reply.contains("error") || (!errorText.isEmpty() && !statusFailure)) {
        // Refused, failed or a download.
        qCDebug(lcBrowser) << "navigation failed:" << ErrorText(reply) << errorText;
        Fail(reply.contains("error") ? ErrorText(reply) : errorText);
        return;
    }
    // An error status without a body commits the browser's own page for it: its status is
    // read like a page's, and then the navigation fails.
    n.failure = statusFailure ? errorText : QString();
    n.frameId = result.value("frameId").toString();
    n.loaderId = result.value("loaderId").toString();
    n.phase = Navigation::Phase::kCommitted;
    const bool loaded = n.earlyLoads.contains(n.frameId + QLatin1Char('/') + n.loaderId);
    n.earlyLoads.clear();
    if (n.loaderId.isEmpty()) {
        OnLoaded(n.frameId, n.loaderId);  // same document (an anchor): nothing new will load
        return;
    }
    n.shown = n.committedLoaders.contains(n.loaderId);
    n.committedLoaders.clear();
    if (n.shown && topLoader_ != n.loaderId) {
        Fail(QString::fromLatin1(kNavigatedAway));  // replaced before this answer came
    } else if (loaded) {
        OnLoaded(n.frameId, n.loaderId);
    }
}

void BrowserInstance::OnLoaded(const QString& frameId, const QString& loaderId) {
    Navigation& n = navigation_;
    if (n.phase == Navigation::Phase::kSent) {
        n.earlyLoads.insert(frameId + QLatin1Char('/') + loaderId);
    } else if (n.phase == Navigation::Phase::kCommitted && frameId == n.frameId &&
               loaderId == n.loaderId) {
        n.phase = Navigation::Phase::kLoaded;
        ReadBody(n.serial, frameId);
    }
}

void BrowserInstance::OnTopLevelCommit(const QString& loaderId) {
    topLoader_ = loaderId;
    Navigation& n = navigation_;
    if (n.phase == Navigation::Phase::kSent) {
        n.committedLoaders.insert(loaderId);
    } else if (n.UnderWay() && !n.loaderId.isEmpty()) {
        if (loaderId == n.loaderId) {
            n.shown = true;
        } else if (n.shown) {
            Fail(QString::fromLatin1(kNavigatedAway));
        } else if (!n.resent) {
            // The document before it navigated by itself and got in first, which may have
            // cancelled this navigation: no fault of it, so it is sent again.
            qCDebug(lcBrowser) << "displaced by the page before; sending again";
            const QString address = n.address;  // the navigation sent replaces it
            SendNavigate(address, true);
        }
    }
}

void BrowserInstance::ReadBody(quint64 serial, const QString& frameId) {
    // The page's own world is left alone: an isolated world sees the same DOM but none of the
    // page scripts' changes to the built-ins. Each new document gets one (set up at attach);
    // a document whose world is not known yet gets one made for it.
    const auto known = worlds_.constFind(frameId);
    if (known != worlds_.constEnd()) {
        Evaluate(serial, *known, frameId);
        return;
    }
    pipe_->Send(QStringLiteral("Page.createIsolatedWorld"),
                {{"frameId", frameId}, {"worldName", kWorldName}}, sessionId_,
                [this, serial](const QJsonObject& world) {
                    if (serial != navigation_.serial || state_ != State::kReady) {
                        return;
                    }
                    const QJsonValue context =
                        world.value("result").toObject().value("executionContextId");
                    if (!context.isDouble()) {
                        qCDebug(lcBrowser) << "no world to read the body in:" << ErrorText(world);
                        if (!navigation_.failure.isEmpty()) {
                            Fail(navigation_.failure);
                        }
                        return;
                    }
                    Evaluate(serial, context.toInt(), {});
                });
}

void BrowserInstance::Evaluate(quint64 serial, int contextId, const QString& retryFrameId) {
    navigation_.phase = Navigation::Phase::kReading;
    pipe_->Send(QStringLiteral("Runtime.evaluate"),
                {{"expression", PageReadScript()},
                 {"contextId", contextId},
                 {"returnByValue", true},
                 {"silent", true}},
                sessionId_, [this, serial, contextId, retryFrameId](const QJsonObject& evaluated) {
                    if (serial != navigation_.serial || state_ != State::kReady) {
                        return;
                    }
                    if (evaluated.contains("error") && !retryFrameId.isEmpty()) {
                        // That world had gone with its document already: make a new one.
                        worlds_.remove(retryFrameId);
                        ReadBody(serial, retryFrameId);
                        return;
                    }
                    OnBodyRead(evaluated, contextId);
                });
}

void BrowserInstance::OnBodyRead(const QJsonObject& evaluated, int contextId) {
    const QJsonObject result = evaluated.value("result").toObject();
    const QJsonArray read = result.value("result").toObject().value("value").toArray();
    const int status = read.at(0).toInt();
    // The one place where an error status fails the navigation, whatever came with it.
    if (IsErrorStatus(status)) {
        Fail(HttpStatusReason(status));
        return;
    }
    if (!navigation_.failure.isEmpty()) {
        Fail(navigation_.failure);
        return;
    }
    const bool answered = !evaluated.contains("error") && !result.contains("exceptionDetails");
    if (answered && !read.at(3).toBool(true)) {
        Fail(QString::fromLatin1(kCutOff));
        return;
    }
    if (answered && read.at(1).isNull()) {
        Fail(QString::fromLatin1(kNoBody));
        return;
    }
    QString tokenText;
    if (!answered || !read.at(1).isString() || !DecodeBodyText(read.at(1).toString(), &tokenText)) {
        // The body could not be read: store nothing.
        qCDebug(lcBrowser) << "body not readable in context" << contextId << ":"
                           << ErrorText(evaluated);
        return;
    }
    markup_ = SerializeLegacyMarkup(tokenText);
    tokenText_ = std::move(tokenText);
    address_ = read.at(2).toString();
    status_ = status;
    EndNavigation();  // completes once; later events of this page count for nothing
    // Nothing ever goes back to a page, so the tab's history is dropped: it is part of what
    // makes a long run's pages slower (BM_LongRun).
    pipe_->Send(QStringLiteral("Page.resetNavigationHistory"), {}, sessionId_);
    emit DocumentComplete();
}

void BrowserInstance::OnEvent(const QJsonObject& message) {
    const QString method = message.value("method").toString();
    const QJsonObject params = message.value("params").toObject();
    if (method == QLatin1String("Target.detachedFromTarget")) {
        if (params.value("sessionId").toString() == sessionId_ && !sessionId_.isEmpty()) {
            Lose(QStringLiteral("the browser closed its page."));
        }
        return;
    }
    if (message.value("sessionId").toString() != sessionId_ || sessionId_.isEmpty()) {
        return;
    }
    if (method == QLatin1String("Page.lifecycleEvent")) {
        if (params.value("name").toString() == QLatin1String("load")) {
            OnLoaded(params.value("frameId").toString(), params.value("loaderId").toString());
        }
    } else if (method == QLatin1String("Page.frameStoppedLoading")) {
        // A document that stops loading before its load event (window.stop()) never fires
        // it. The event names the frame only: it is the top-level frame's current document.
        OnLoaded(params.value("frameId").toString(), topLoader_);
    } else if (method == QLatin1String("Page.frameNavigated")) {
        const QJsonObject frame = params.value("frame").toObject();
        if (!frame.contains("parentId")) {
            OnTopLevelCommit(frame.value("loaderId").toString());
        }
    } else if (method == QLatin1String("Page.javascriptDialogOpening")) {
        pipe_->Send(QStringLiteral("Page.handleJavaScriptDialog"),
                    {{"accept", true}, {"promptText", params.value("defaultPrompt").toString()}},
                    sessionId_);
    } else if (method == QLatin1String("Runtime.executionContextCreated")) {
        const QJsonObject context = params.value("context").toObject();
        if (context.value("name").toString() == QLatin1String(kWorldName)) {
            worlds_.insert(context.value("auxData").toObject().value("frameId").toString(),
                           context.value("id").toInt());
        }
    } else if (method == QLatin1String("Runtime.executionContextDestroyed")) {
        const int id = params.value("executionContextId").toInt();
        for (auto it = worlds_.begin(); it != worlds_.end();) {
            it = it.value() == id ? worlds_.erase(it) : std::next(it);
        }
    } else if (method == QLatin1String("Runtime.executionContextsCleared")) {
        worlds_.clear();
    } else if (method == QLatin1String("Inspector.targetCrashed")) {
        Lose(QStringLiteral("the browser's page renderer crashed."));
    } else if (method == QLatin1String("Inspector.detached")) {
        Lose(QStringLiteral("the browser detached from its page (%1).")
                 .arg(params.value("reason").toString()));
    }
}

void BrowserInstance::EndNavigation() {
    navigation_ = navigation_.Next(Navigation::Phase::kDone);
}

void BrowserInstance::Fail(const QString& reason) {
    EndNavigation();  // nothing more of this navigation counts
    emit NavigationFailed(reason);
}

void BrowserInstance::Lose(const QString& reason) {
    if (state_ == State::kFailed || state_ == State::kLost) {
        return;
    }
    qCDebug(lcBrowser) << "lost:" << reason;
    state_ = State::kLost;
    failure_ = reason;
    startTimer_.stop();
    EndNavigation();  // the navigation under way, if any, ends with this signal
    // Without its pipe the browser ends itself; the timer reaps it, or kills it if it lingers.
    if (pipe_ != nullptr) {
        pipe_->Close();
    }
    reapWaitedMs_ = 0;
    reapTimer_.start();
    emit Lost(reason);
}

void BrowserInstance::CheckProcess() {
    if (!process_ || process_->HasExited()) {
        reapTimer_.stop();
        return;
    }
    reapWaitedMs_ += kReapPollMs;
    if (reapWaitedMs_ >= kLostGraceMs) {
        process_->KillGroup();  // the next look sees the exit and reaps it
    }
}

}  // namespace lumetra::platform
