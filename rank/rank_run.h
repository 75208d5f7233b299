// The rank run as an engine of its own: Start/Abort, the results-page fetch through the
// browser, the rows, the status and the progress, behind a narrow view. The main window is one
// view (its Start button forwards here); the command line is another, with no window at all.
//
// What the engine guarantees:
// - Click() is the Start/Abort button: while no run is going it starts one and returns when
//   that run has ended; while one is going it asks it to abort and returns at once. The run
//   yields to the event loop while it waits (for a page, for the view's panel slide), so a
//   Click() may come inside a run's yield: it aborts that run, and a further one starts a
//   nested run, which replaces the browser. The abort request is shared: one left over after a
//   run's last page is dropped by the next run's start.
// - It reads the view's inputs when the design reads the boxes: the keywords once at the
//   start, the page count at each keyword and each page, the target at each page.
// - Every run that starts ends with exactly one Ended(outcome) call on the view, after its last
//   log line. A run whose view has closed under it (Closed()) ends without another line.
// - The run holds one browser instance from its start to the next run's start or Release().
#pragma once

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <utility>

#include "platform/system.h"
#include "rank/keyword_pages.h"
#include "rank/run_record.h"
#include "results/result_row.h"

namespace lumetra {

namespace platform {
class BrowserInstance;
}

// Whether a failure reason is the search service declining to answer, which asking again
// only makes worse: "HTTP 429 ..." and "HTTP 503 ...".
bool IsRefusal(const QString& reason);

enum class PageLayout;
// Why a page that is no results ends the run: a captcha, a consent wall, a JavaScript wall.
QString RefusalReason(PageLayout layout);

// What a run shows and reads. Every call comes on the run's thread, possibly nested in
// another one of the run's yields.
class RankRunView {
  public:
    virtual ~RankRunView() = default;

    // The inputs, read when the run needs them.
    virtual QString KeywordsText() const = 0;
    virtual QString TargetText() const = 0;
    virtual QString PagesText() const = 0;

    virtual void LogStatus(const QString& line) = 0;
    virtual void ShowProgress(std::int16_t percent) = 0;
    // Start shows the Abort caption and locks the page count; the end undoes both.
    virtual void ShowRunning(bool running) = 0;
    virtual void ClearRows() = 0;
    // One page's matching rows, in page order; never empty.
    virtual void AddRows(const QList<ResultRow>& rows) = 0;
    // The option panel to show (the run shows the Status Log while it runs); may yield.
    virtual void SelectPanel(std::int16_t index) = 0;
    // A box the user closes; returns when closed.
    virtual void ShowMessage(const QString& text, platform::MessageIcon icon) = 0;
    // True once the view is gone: the run then ends without showing anything more.
    virtual bool Closed() const = 0;
    virtual void Ended(const RunOutcome& outcome) = 0;
};

// What a run that nobody watches wants different from the window's.
struct RankRunPolicy {
    // End the run at once when the browser cannot be started or is lost, instead of waiting
    // for the page's time-out (nobody is there to read the log meanwhile).
    bool endWhenBrowserUnavailable = false;
    // Start the browser with the first page, so that a run with nothing to fetch needs none,
    // and start a page's wait only once the browser can take its navigation (the browser's
    // start has a limit of its own).
    bool browserOnDemand = false;
    // A keyword whose page fails on its own (a load error, a page that navigated away, a
    // time-out) is logged and the run goes on with the next keyword; a refusal still ends it.
    bool keepGoing = false;
};

class RankRun : public QObject {
    Q_OBJECT
  public:
    explicit RankRun(RankRunView& view, RankRunPolicy policy = {}, QObject* parent = nullptr);
    ~RankRun() override;

    void Click();
    // Whoever keeps a record of the runs (the rank history); none by default.
    void SetRecorder(RunRecorder* recorder) { recorder_ = recorder; }
    // Abort that does not wait for the page under way: the run logs its abort at once and
    // ends with kAbortedByUser (a run on the command line stopped by a signal).
    void Interrupt();
    // The process goes on after it was stopped: the page's wait does not count the time it
    // spent stopped (it would end in a time-out although the page had arrived meanwhile).
    void Resumed() { resumed_ = true; }
    // The browser goes (a closing window); a run under way then ends at its next check.
    void Release();
    int RunsActive() const { return runsActive_; }

    // How a page fetch ended: with its results, with a page that holds no result block,
    // without a page in time, with a page that could not be loaded, or without a browser.
    enum class FetchOutcome {
        Results,
        NoResults,
        TimedOut,
        Failed,
        BrowserUnavailable,
        Interrupted,
        Refused,      // a page by which the service declines to answer (a captcha, say)
        BrowserLost,  // the browser went away while the page was awaited
        LastPage,     // a page of today's layout past the keyword's last results
    };

    FetchOutcome FetchResultsPage(const QString& keyword, std::int32_t page, std::int32_t timeout);
    // How long a results page may take, in milliseconds.
    static constexpr std::int32_t kPageTimeoutMs = 10000;
    void objIE_DocumentComplete();
    void objIE_NavigationFailed(const QString& reason);

    // The run's state, under the names the window's design gives it.
    bool blnRunning = false;
    bool blnAbortRequested = false;
    QString strPageHTML;
    // Set with strPageHTML when a page has arrived, however empty its body: the completion.
    bool blnPageComplete = false;
    // Why the awaited page could not be loaded; empty while nothing failed.
    QString strPageError;
    platform::BrowserInstance* objIE = nullptr;
    QStringList arrLinks;
    QStringList arrTitles;
    QStringList arrDescriptions;
    QList<std::int32_t> arrMatches;
    // Scheme and host of the search service.
    QString SearchHost;

  private:
    void StartBrowser();
    // How the run ends without a browser, on that keyword and page (none: "", 0).
    RunOutcome BrowserOutcome(const QString& keyword, std::int32_t page) const;
    // How the run ends on a page that did not come or could not be read.
    RunOutcome FailureOutcome(FetchOutcome fetched, const QString& keyword,
                              std::int32_t page) const;
    void EndSilently(const RunOutcome& outcome);
    void End(const RunOutcome& outcome);
    void Log(const QString& line) { view_.LogStatus(line); }
    // Tells the recorder of a page that was read or failed.
    void RecordPage(const QString& keyword, std::int32_t page, PageCheck::Status status,
                    const QString& reason, const QList<ResultRow>& rows);
    // Shows what the recorder has to say, if anything.
    void Note(const QString& line);

    RankRunView& view_;
    const RankRunPolicy policy_;
    RunRecorder* recorder_ = nullptr;
    // Whether the run's browser had finished its start before it went: lost, not unstarted.
    bool browserWasReady_ = false;
    QString pageFailure_;        // why the last page could not be loaded
    KeywordPages keywordPages_;  // how the keyword's pages follow each other
    QString pageTokens_;         // the body of the page that arrived, as the browser built it
    QString pageAddress_;        // and its address
    // Position of the first result of the page read last.
    std::int64_t firstPosition_ = 0;
    bool interruptWait_ = false;  // Interrupt() asked the page's wait to end
    bool resumed_ = false;        // the process went on after it was stopped
    int runsActive_ = 0;          // runs under way, nested ones included
};

}  // namespace lumetra
