// The web browser component: one headless Chromium in its own process, driven over the
// DevTools protocol on a private pipe.
//
// What the class guarantees:
// - Creation returns within milliseconds (no wait for the browser): it finds it, sweeps the
//   profile folders that dead owners left behind, makes a new private profile folder (mode
//   0700, see ProfileFolder in browser_profile.h) and starts the process; the handshake runs
//   on the event loop, and Ready() is emitted once when it has finished. A Navigate before
//   then is kept (only the latest) and sent when the browser is ready.
// - The browser runs headless in its own session and process group with only fds 0-4 open;
//   commands go to its fd 3, replies come from its fd 4. It never opens a TCP debugging port.
//   It dies with this process: the pipe closing ends it, and so does SIGKILL from the kernel
//   when this process dies. SIGPIPE is ignored process-wide from the first creation on.
// - All pipe I/O is non-blocking on the creating thread's event loop; the only thread started
//   is the one that removes a closed browser's profile folder. Create, use and destroy an
//   instance on one thread (the UI thread).
// - Every navigation ends in exactly one of DocumentComplete, NavigationFailed and Lost, or
//   in none when its load never finishes, the body read gives no answer, or a later Navigate
//   or StopPage supersedes it.
// - DocumentComplete is an ordinary signal, emitted when the top-level document that this
//   navigation committed (its frame and loader ids) has fired its load event or stopped
//   loading (a page that calls window.stop() fires none), and its body mark-up has been read.
//   Frames, earlier pages and a superseded navigation never raise it. BodyMarkup() then holds
//   the body's children in the legacy serialised form (see legacy_markup.h), BodyTokenText()
//   the token text it was made from, DocumentAddress() the document's address (after
//   redirects) and HttpStatus() the status it was answered with (read in the page, from its
//   navigation timing entry); all keep their values until the next completion. The body is
//   read in an isolated world, so the page's scripts cannot change what is read. The target
//   of a redirect and an anchor of the current document complete like any page.
// - NavigationFailed(reason) is emitted when the browser refuses the navigation or it fails
//   (invalid address, a network error such as "net::ERR_NAME_NOT_RESOLVED", a download:
//   downloads are denied and nothing is written); for a document whose answer stopped short
//   (a body cut off by the server) as "the page arrived incomplete"; for a document
//   answered with an error status, with a page of its own or without, in any form, as
//   "HTTP 429 Too Many Requests" (http_status.h); for a document without a body to read (an
//   image, an SVG document) as "the page has no body"; and with "the page navigated away"
//   when the committed document is replaced (a script, a meta refresh) before its body could
//   be read. The document that replaced it is never reported, and a document's own
//   navigation after it has completed is never blamed on the next Navigate: when it commits
//   over the next navigation, that one is sent again (once).
// - StopPage() ends what the current page does (its loading, its scripts) by leaving it for
//   an empty page; the navigation under way, if any, then ends in no signal.
// - JavaScript alert, confirm, prompt and beforeunload dialogs are accepted at once.
// - When the browser cannot be found or started, IsAvailable() is false and FailureReason()
//   says why; navigations then never complete. When the browser process or its page renderer
//   goes away later (killed, crashed, out of memory; a start-up that fails or does not finish
//   within 30 s included), Lost(reason) is emitted once, as soon as the pipe closes or the
//   browser reports the renderer gone; the navigation under way, if any, ends with it. The
//   browser is then ended and reaped, and the instance stays unavailable: make a new one.
// - Destruction returns at once and leaves the close to the event loop (CloseInBackground in
//   browser_closer.h): a close command and the pipe closed, then SIGKILL to its process
//   group after a short grace; the browser is reaped, so no zombie and no process of it
//   remains, and then the profile folder is deleted. What is still closing when the program
//   exits is ended then.
// - The browser writes nothing outside its profile folder: its temp folder (TMPDIR), home
//   and configuration folders lie inside, and so its crash reports do too (Chromium writes
//   them whatever its flags say). The profile lies in the temp folder, or in /tmp when the
//   temp folder is missing or its path too long for the sockets the browser makes in it.
// - A page's scripts get a bounded heap (BrowserArguments): a page that allocates without end
//   makes its renderer run out of memory, which loses the browser, instead of growing it by
//   gigabytes.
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
    // What the last completed top-level document gave (empty, or 0, before the first).
    QString BodyMarkup() const { return markup_; }
    QString BodyTokenText() const { return tokenText_; }
    QString DocumentAddress() const { return address_; }
    // Its HTTP status, below 400 (an error status fails the navigation); 0 when it came
    // without one (a data: address). An anchor in the same document gives that document's.
    int HttpStatus() const { return status_; }
    // Leaves the current page for an empty one, so that nothing of it keeps running.
    void StopPage();
    // False when no browser could be found or started, or it was lost.
    bool IsAvailable() const { return state_ == State::kStarting || state_ == State::kReady; }
    // True while the browser has not yet finished its start-up handshake.
    bool IsStarting() const { return state_ == State::kStarting; }
    // A short text for the log when not available; empty otherwise.
    QString FailureReason() const { return failure_; }

  signals:
    void Ready();
    void DocumentComplete();
    void NavigationFailed(const QString& reason);
    void Lost(const QString& reason);

  private:
    friend class BrowserInstanceTestPeer;

    enum class State { kStarting, kReady, kFailed, kLost };

    // The navigation whose document counts. Each Navigate (and each StopPage) takes a new
    // serial, so that what the browser still says about an older one counts for nothing.
    struct Navigation {
        enum class Phase {
            kDone,       // none under way: ended, superseded, or none asked for yet
            kHeld,       // waiting for the browser or for a new tab
            kSent,       // sent; the browser has not answered yet
            kCommitted,  // answered with its frame and loader; waiting for its load
            kLoaded,     // loaded (or stopped loading); a world to read it in is being made
            kReading,    // its body is being read
        };
        quint64 serial = 0;
        Phase phase = Phase::kDone;
        QString address;
        bool resent = false;  // sent again, as the page before it navigated itself over it
        QString frameId;
        QString loaderId;    // empty for a navigation within the current document
        bool shown = false;  // the top-level frame has committed its loader
        // The browser's reason when the answer was an error status without a body (the page
        // then committed is the browser's own); empty otherwise.
        QString failure;
        // Before the answer: "frame/loader" of the loads seen, and the top-level loaders
        // committed, since it was sent.
        QSet<QString> earlyLoads;
        QSet<QString> committedLoaders;

        bool UnderWay() const { return phase != Phase::kDone && phase != Phase::kHeld; }
        // The next navigation, which supersedes this one.
        Navigation Next(Phase next, const QString& to = {}) const {
            Navigation n;
            n.serial = serial + 1;
            n.phase = next;
            n.address = to;
            return n;
        }
    };

    void Start();
    void Handshake();
    void OpenPage();
    void AttachToPage(const QString& targetId);
    void BecomeReady();
    void Hold(const QString& address);
    void SendNavigate(const QString& address, bool resend = false);
    void OnNavigateReply(quint64 serial, const QJsonObject& reply);
    void OnLoaded(const QString& frameId, const QString& loaderId);
    void OnTopLevelCommit(const QString& loaderId);
    void ReadBody(quint64 serial, const QString& frameId);
    void Evaluate(quint64 serial, int contextId, const QString& retryFrameId);
    void OnBodyRead(const QJsonObject& evaluated, int contextId);
    void EndNavigation();
    void Fail(const QString& reason);
    void OnEvent(const QJsonObject& message);
    void Lose(const QString& reason);
    void CheckProcess();

    const PageRendering rendering_;
    State state_ = State::kStarting;
    QString failure_;
    QString markup_;
    QString tokenText_;
    QString address_;
    int status_ = 0;
    std::unique_ptr<ProfileFolder> profile_;
    std::unique_ptr<BrowserProcess> process_;
    DevToolsPipe* pipe_ = nullptr;
    QString sessionId_;
    QString targetId_;       // the tab in use
    bool renewing_ = false;  // a new tab is being opened to replace it
    int pagesInTab_ = 0;     // navigations sent in that tab
    int pagesPerTab_;        // then the next navigation goes to a new tab
    QTimer startTimer_;      // ends a handshake that never finishes
    QTimer reapTimer_;       // follows a lost browser until it has exited
    int reapWaitedMs_ = 0;

    Navigation navigation_;
    QString topLoader_;           // the loader of the document that the top-level frame holds now
    QHash<QString, int> worlds_;  // frame id -> execution context of our isolated world
};

}  // namespace lumetra::platform
