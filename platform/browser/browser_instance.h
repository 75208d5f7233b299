// The web browser component: one headless Chromium in its own process, driven over the
// DevTools protocol on a private pipe.
//
// What the class guarantees:
// - Creation returns within milliseconds (no wait for the browser): it finds it, sweeps the
//   profile folders that dead owners left behind, makes a new private profile folder (mode
//   0700 under the temp folder) and starts the process; the handshake runs on the event loop.
//   A Navigate before the browser is ready is kept (only the latest) and sent when it is.
// - The browser runs headless in its own session and process group with only fds 0-4 open;
//   commands go to its fd 3, replies come from its fd 4. It never opens a TCP debugging port.
//   It dies with this process: the pipe closing ends it, and so does SIGKILL from the kernel
//   when this process dies. SIGPIPE is ignored process-wide from the first creation on.
// - All pipe I/O is non-blocking on the creating thread's event loop; the only thread started
//   is the one that removes a closed browser's profile folder. Create, use and destroy an
//   instance on one thread (the UI thread).
// - Every navigation ends in exactly one of DocumentComplete and NavigationFailed, or in
//   neither when its load never finishes, the body cannot be read, a later Navigate or
//   StopPage supersedes it, or the browser is lost.
// - DocumentComplete is an ordinary signal, emitted when the top-level document that this
//   navigation committed (its frame and loader ids) has fired its load event and its body
//   mark-up has been read. Frames, earlier pages and a superseded navigation never raise it.
//   BodyMarkup() then holds the body's children in the legacy serialised form (see
//   legacy_markup.h), and HttpStatus() the status the document was answered with (read in the
//   page, from its navigation timing entry) and HttpStatusText() that status's standard
//   phrase; both keep their values until the next completion. The body is read in an isolated
//   world, so the page's scripts cannot change what is read. A page sent with an error status,
//   the target of a redirect and an anchor of the current document complete like any page.
// - NavigationFailed(reason) is emitted when the browser refuses the navigation or it fails
//   (invalid address, a network error such as "net::ERR_NAME_NOT_RESOLVED", an error status
//   without a page of its own as "HTTP 503 Service Unavailable", a download: downloads are
//   denied and nothing is written), and with "the page navigated away" when the committed
//   document is replaced (a script, a meta refresh) before its body could be read. The
//   document that replaced it is never reported.
// - StopPage() ends what the current page does (its loading, its scripts) by leaving it for
//   an empty page; the navigation under way, if any, then ends in neither signal.
// - JavaScript alert, confirm, prompt and beforeunload dialogs are accepted at once.
// - When the browser cannot be found or started, IsAvailable() is false and FailureReason()
//   says why; navigations then never complete. When the browser process or its page renderer
//   goes away later (a start-up that fails or does not finish within 30 s included),
//   Lost(reason) is emitted once, the browser is ended and reaped, and the instance stays
//   unavailable: make a new one.
// - Destruction returns at once and leaves the close to the event loop (CloseInBackground in
//   browser_process.h): a close command and the pipe closed, then SIGKILL to its process
//   group after a short grace; the browser is reaped, so no zombie and no process of it
//   remains, and then the profile folder is deleted. What is still closing when the program
//   exits is ended then. The browser's TMPDIR is a folder inside its profile, so the
//   browser's own temp files go with the profile.
// - Pages are not laid out or painted (PageRendering::kOff, the default): a style sheet that
//   hides the document's root is adopted in the isolated world as each document starts,
//   before any script of the page. The page's scripts still run and the body reads the same;
//   the page completes sooner, as nothing is rendered after its load event. The tab's
//   history is dropped after each completion, and every hundred navigations the next one goes
//   to a new tab (the old one is closed), because a tab's renderer slows down with every
//   document it has shown.
// - Deleting the instance from a slot connected to its own signals is safe.
#pragma once

#include <QHash>
#include <QJsonObject>
#include <QObject>
#include <QSet>
#include <QString>
#include <QTimer>

#include <memory>

namespace lumetra::platform {

class BrowserProcess;
class DevToolsPipe;
class ProfileFolder;

enum class PageRendering { kOff, kOn };

class BrowserInstance : public QObject {
    Q_OBJECT
  public:
    explicit BrowserInstance(QObject* parent = nullptr,
                             PageRendering rendering = PageRendering::kOff);
    ~BrowserInstance() override;

    // Returns at once; the document loads in the background.
    void Navigate(const QString& address);
    // The body mark-up of the last completed top-level document (empty before the first).
    QString BodyMarkup() const { return markup_; }
    // The HTTP status of the last completed document and its standard reason phrase (see
    // core/http_status.h); 0 and empty when it came without one (a data: address). An anchor
    // in the same document gives that document's status.
    int HttpStatus() const { return status_; }
    QString HttpStatusText() const { return statusText_; }
    // Leaves the current page for an empty one, so that nothing of it keeps running.
    void StopPage();
    // False when no browser could be found or started, or it was lost.
    bool IsAvailable() const { return state_ == State::kStarting || state_ == State::kReady; }
    // True while the browser has not yet finished its start-up handshake.
    bool IsStarting() const { return state_ == State::kStarting; }
    // A short text for the log when not available; empty otherwise.
    QString FailureReason() const { return failure_; }

  signals:
    void DocumentComplete();
    void NavigationFailed(const QString& reason);
    void Lost(const QString& reason);

  private:
    friend class BrowserInstanceTestPeer;

    enum class State { kStarting, kReady, kFailed, kLost };

    void Start();
    void Handshake();
    void OpenPage();
    void AttachToPage(const QString& targetId);
    void BecomeReady();
    void SendNavigate(const QString& address);
    void OnNavigateReply(quint64 serial, const QJsonObject& reply);
    void ReadBody(quint64 serial, const QString& frameId);
    void Fail(const QString& reason);
    void Evaluate(quint64 serial, int contextId, const QString& retryFrameId);
    void OnEvent(const QJsonObject& message);
    void Lose(const QString& reason);
    void CheckProcess();

    const PageRendering rendering_;
    State state_ = State::kStarting;
    QString failure_;
    QString markup_;
    int status_ = 0;
    QString statusText_;
    std::unique_ptr<ProfileFolder> profile_;
    std::unique_ptr<BrowserProcess> process_;
    DevToolsPipe* pipe_ = nullptr;
    QString sessionId_;
    QString targetId_;       // the tab in use
    bool renewing_ = false;  // a new tab is being opened to replace it
    int pagesInTab_ = 0;     // navigations sent in that tab
    int pagesPerTab_;        // then the next navigation goes to a new tab
    QString pendingAddress_;
    bool hasPending_ = false;
    QTimer startTimer_;  // ends a handshake that never finishes
    QTimer reapTimer_;   // follows a lost browser until it has exited
    int reapWaitedMs_ = 0;

    // The navigation whose document counts: its serial (every Navigate gets a new one) and,
    // once the browser has answered, the frame and loader ids it committed.
    quint64 serial_ = 0;
    QString frameId_;
    QString loaderId_;
    bool awaitingReply_ = false;
    bool awaitingLoad_ = false;
    bool committed_ = false;    // the reply named this navigation's document; not yet ended
    QSet<QString> earlyLoads_;  // "frame/loader" loads seen before the navigate reply
    // The top-level frame's documents as the browser commits them: the loader of the one it
    // holds now, and every loader committed since the last navigation was sent.
    QString topLoader_;
    QSet<QString> committedLoaders_;
    // The browser's reason when this navigation's answer was an error status without a body
    // (the page then committed is the browser's own); empty otherwise.
    QString statusFailure_;
    QHash<QString, int> worlds_;  // frame id -> execution context of our isolated world
};

// The failure text for a document answered with an error status: "HTTP 429 Too Many
// Requests", or "HTTP 599" for a code without a standard phrase.
QString HttpStatusReason(int status, const QString& statusText);

}  // namespace lumetra::platform
