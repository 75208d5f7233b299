/*
 * Runs a rank check keyword by keyword and page by page, on one thread that keeps handling events
 * while it waits. Click holds the whole run: for each page it calls FetchResultsPage, turns the
 * matching links into rows for the view and passes the page to the recorder. The fetch sends the
 * browser off and sleeps in a loop until objIE_DocumentComplete or objIE_NavigationFailed has
 * filled the members it polls. Because slots and even a nested Click run inside those waits, the
 * members are shared state, and the view's Closed() is asked again after calls that may yield.
 * Runs finish through End, which keeps the browser, or EndSilently, which deletes it.
 */
#include "rank/rank_run.h"

#include <QDateTime>
#include <QScopeGuard>

#include <algorithm>
#include <limits>
#include <utility>

#include "platform/browser/browser_instance.h"
#include "platform/system.h"
#include "rank/current_layout.h"
#include "rank/query_address.h"
#include "rank/results_page_parser.h"
#include "rank/run_input.h"
#include "rank/target_match.h"

namespace lumetra {

using namespace platform;

namespace {

// Clamps before narrowing, so that a percentage beyond 16 bits sticks at the limit instead of
// wrapping: 40000 becomes 32767.
std::int16_t AsShare(int percent) {
    return static_cast<std::int16_t>(std::clamp<int>(percent,
                                                     std::numeric_limits<std::int16_t>::min(),
                                                     std::numeric_limits<std::int16_t>::max()));
}

}  // namespace

// The texts are used inside a longer line, "Error: " before and ". Procedure aborted." after, so
// they carry no capital and no full stop. The two layouts that hold results give an empty string.
QString RefusalReason(PageLayout layout) {
    switch (layout) {
        case PageLayout::kCaptcha:
            return QStringLiteral(
                "the search service asked to confirm that a person is searching (captcha)");
        case PageLayout::kConsent:
            return QStringLiteral("the search service showed a consent page (consent wall)");
        case PageLayout::kJavaScript:
            return QStringLiteral("the search service asked for JavaScript (JavaScript wall)");
        case PageLayout::kClassic:
        case PageLayout::kCurrent:
            break;
    }
    return {};
}

// Tests the start of the text only, so the outcome depends on how the browser words its failures.
// The space after the number keeps a longer number from matching.
bool IsRefusal(const QString& reason) {
    return reason.startsWith(QStringLiteral("HTTP 429 ")) ||
           reason.startsWith(QStringLiteral("HTTP 503 "));
}

RankRun::RankRun(RankRunView& view, RankRunPolicy policy, QObject* parent)
    : QObject(parent),
      SearchHost(QStringLiteral(LUMETRA_SEARCH_HOST)),
      view_(view),
      policy_(policy) {}

// Release cuts the signal connections before it deletes the browser, so no handler runs on a
// half-destroyed run.
RankRun::~RankRun() {
    Release();
}

// Replaces whatever browser is there, so at most one is held. browserWasReady_ describes the
// current instance and has to start again with it.
void RankRun::StartBrowser() {
    Release();
    browserWasReady_ = false;
    objIE = new BrowserInstance(this);
    // The captured pointer is only compared, never followed. A signal from an instance that has
    // since been replaced no longer equals objIE and is dropped, so an old page cannot complete a
    // newer wait.
    connect(objIE, &BrowserInstance::DocumentComplete, this, [this, sender = objIE] {
        if (sender == objIE) {
            objIE_DocumentComplete();
        }
    });
    connect(objIE, &BrowserInstance::NavigationFailed, this,
            [this, sender = objIE](const QString& reason) {
                if (sender == objIE) {
                    objIE_NavigationFailed(reason);
                }
            });
    connect(objIE, &BrowserInstance::Lost, this, [this, sender = objIE](const QString& reason) {
        // Between runs nobody waits for the browser, and the next run starts a new one.
        if (sender == objIE && !view_.Closed() && runsActive_ > 0) {
            // Only a browser started on demand can be reported as never started here; under the
            // other policy the line says "stopped" whether or not it had been ready.
            Log((browserWasReady_ || !policy_.browserOnDemand
                     ? QStringLiteral("Error: web browser stopped: ")
                     : QStringLiteral("Error: web browser could not be started: ")) +
                reason);
        }
    });
}

// Reads the reason from the live instance, so the outcome has to be built before Release.
// EndSilently's callers do this by passing the finished outcome as its argument.
RunOutcome RankRun::BrowserOutcome(const QString& keyword, std::int32_t page) const {
    const QString reason = objIE ? objIE->FailureReason() : QString();
    return {RunOutcome::Kind::kBrowserUnavailable,
            (browserWasReady_ ? QStringLiteral("the web browser stopped: ")
                              : QStringLiteral("the web browser could not be started: ")) +
                reason,
            keyword, page};
}

// The order of the tests decides the kind. A browser still starting or already gone also shows up
// as a time-out, so both are ruled out before kTimedOut is given.
RunOutcome RankRun::FailureOutcome(FetchOutcome fetched, const QString& keyword,
                                   std::int32_t page) const {
    // A browser that never started, or that was lost, is why nothing came.
    if (objIE && objIE->IsStarting()) {
        return {RunOutcome::Kind::kBrowserUnavailable,
                QStringLiteral("the web browser did not start in time."), keyword, page};
    }
    if (fetched == FetchOutcome::BrowserLost || (objIE && !objIE->IsAvailable())) {
        return BrowserOutcome(keyword, page);
    }
    if (fetched == FetchOutcome::TimedOut) {
        return {RunOutcome::Kind::kTimedOut, {}, keyword, page};
    }
    // A load failure whose text begins with "HTTP 429 " counts as a refusal just like a captcha
    // page, which keeps keepGoing from moving on to the next keyword. Both fetch results that
    // reach this line have set pageFailure_ before returning.
    const bool refused = fetched == FetchOutcome::Refused || IsRefusal(pageFailure_);
    return {refused ? RunOutcome::Kind::kRefused : RunOutcome::Kind::kFailed, pageFailure_, keyword,
            page};
}

// Does nothing between runs, where the Click below would start one. Click raises the abort
// request, and interruptWait_ then makes the page's wait return at its next pass; Click alone lets
// the page finish or time out first.
void RankRun::Interrupt() {
    if (!blnRunning) {
        return;
    }
    Click();
    interruptWait_ = true;
}

void RankRun::Click() {
    // The flag after the flip selects the branch: false means a run was going and is asked to
    // stop, true means this call becomes the run and returns at its end.
    blnRunning = !blnRunning;
    view_.ShowRunning(blnRunning);

    if (!blnRunning) {
        Log(QStringLiteral("Aborting operation..."));
        blnAbortRequested = true;
        return;
    }

    ++runsActive_;
    // Lowers the count on every way out of the run. The handler for a lost browser relies on it to
    // stay quiet between runs.
    const auto ended = qScopeGuard([this] { --runsActive_; });
    const QStringList keywords = SplitKeywords(view_.KeywordsText());
    // A request that no check of an earlier run acted on is not this run's.
    blnAbortRequested = false;
    interruptWait_ = false;

    // Leaves objIE null, which is the sign the page loop uses to start a browser with the first
    // page.
    if (policy_.browserOnDemand) {
        Release();
    } else {
        StartBrowser();
    }
    // What this run holds across its yields: a run started inside one of them replaces and
    // deletes the instance, and the pointer then reads null.
    QPointer<BrowserInstance> browser = objIE;

    view_.SelectPanel(3);
    if (view_.Closed()) {
        return EndSilently({RunOutcome::Kind::kAbortedByUser, {}});
    }
    Log(QStringLiteral("Initializing..."));
    if (recorder_) {
        Note(recorder_->RunStarted({QDateTime::currentDateTimeUtc(), SearchHost, view_.TargetText(),
                                    PageCount(view_.PagesText())}));
    }
    // The browser is checked when it is made: at the start, or with the first page.
    const auto browserStarted = [&]() -> bool {
        // A null pointer here means a nested run has replaced the browser; that is not a failed
        // start, so the run goes on.
        if (BrowserInstance* const held = browser.data(); held && !held->IsAvailable()) {
            Log(QStringLiteral("Error: web browser could not be started: ") +
                held->FailureReason());
            // Without that policy the run continues although the browser failed, and the first
            // page's fetch waits out its full time.
            return !policy_.endWhenBrowserUnavailable;
        }
        return true;
    };
    if (!policy_.browserOnDemand && !browserStarted()) {
        return EndSilently(BrowserOutcome({}, 0));
    }
    view_.ClearRows();

    int failedKeywords = 0;
    // With no keywords the loop is skipped and the run completes normally; on demand, no browser
    // is started at all.
    const qint64 keywordCount = keywords.size();
    for (qint64 i = 0; i < keywordCount; ++i) {
        const QString& keyword = keywords[i];
        Log(QStringLiteral("Analyzing keyword: ") + keyword);
        // Paging state belongs to one keyword; kept over, the next keyword's addresses and
        // positions would build on the previous one's pages.
        keywordPages_ = {};
        const std::int32_t pageCount = PageCount(view_.PagesText());
        // The counter is 64 bits wide so that stepping past the largest 32-bit page count cannot
        // overflow. It never exceeds pageCount inside the loop, so the narrowing below loses
        // nothing.
        for (qint64 p = 1; p <= pageCount; ++p) {
            const auto page = static_cast<std::int32_t>(p);
            Log(QStringLiteral("Analyzing page ") + QString::number(page) + QStringLiteral("..."));
            if (policy_.browserOnDemand && !objIE) {
                StartBrowser();
                browser = objIE;
                if (!browserStarted()) {
                    return EndSilently(BrowserOutcome(keyword, page));
                }
            }
            const FetchOutcome fetched = FetchResultsPage(keyword, page, kPageTimeoutMs);
            // Asked before the result is looked at, because the fetch reports a closed view as
            // TimedOut and that must not bring up a message box.
            if (view_.Closed()) {
                return EndSilently({RunOutcome::Kind::kAbortedByUser, {}, keyword, page});
            }
            if (fetched == FetchOutcome::BrowserUnavailable) {
                return EndSilently(BrowserOutcome(keyword, page));
            }
            // Stands for the case where the page itself did not fail. An interrupted fetch skips
            // the failure branch and reaches the abort check with this outcome, since Interrupt
            // raised the request through Click.
            RunOutcome outcome{RunOutcome::Kind::kAbortedByUser, {}, keyword, page};
            if (fetched == FetchOutcome::TimedOut || fetched == FetchOutcome::Failed ||
                fetched == FetchOutcome::Refused || fetched == FetchOutcome::BrowserLost) {
                outcome = FailureOutcome(fetched, keyword, page);
                RecordPage(keyword, page, PageCheck::Status::kFailed,
                           fetched == FetchOutcome::TimedOut
                               ? QStringLiteral("Client-side time out.")
                               : outcome.reason,
                           {});
                // A refusal or a missing browser would meet the next keyword too, so those two end
                // the run even under keepGoing. Other failures give up the keyword's remaining
                // pages and count it once.
                if (policy_.keepGoing && outcome.kind != RunOutcome::Kind::kRefused &&
                    outcome.kind != RunOutcome::Kind::kBrowserUnavailable) {
                    ++failedKeywords;
                    Log(QStringLiteral("Note: keyword \"%1\" was given up on at page %2; going on "
                                       "with the next keyword.")
                            .arg(keyword)
                            .arg(page));
                    if (objIE) {
                        objIE->StopPage();
                    }
                    break;
                }
                // Whatever the page does (a busy script, say) ends before the box waits for the
                // user.
                if (objIE) {
                    objIE->StopPage();
                }
                view_.ShowMessage(
                    fetched == FetchOutcome::TimedOut
                        ? QStringLiteral("Error: Client-side time out.")
                        : QStringLiteral("Error: the results page could not be loaded."),
                    MessageIcon::Critical);
                if (view_.Closed()) {
                    return EndSilently(outcome);
                }
                // Puts the run in the state an abort by Click leaves, so that both share the exit
                // below. The outcome keeps the kind of the failure, although the log speaks of the
                // user.
                blnRunning = false;
                view_.ShowRunning(false);
                Log(QStringLiteral("Aborting operation..."));
                blnAbortRequested = true;
            }
            if (blnAbortRequested) {
                Log(QStringLiteral("Operation aborted by user."));
                blnAbortRequested = false;
                // The page given up on, or a hostile one, must not go on loading or running.
                if (objIE) {
                    objIE->StopPage();
                }
                outcome.failedKeywords = failedKeywords;
                return End(outcome);
            }
            // A page without a result block lists nothing: its one empty entry is no result.
            arrMatches = fetched == FetchOutcome::Results
                             ? FindMatches(arrLinks, view_.TargetText())
                             : QList<std::int32_t>{-1};
            QList<ResultRow> rows;
            // A first entry of -1 means that no link matched, so AddRows is never called with an
            // empty list.
            if (!arrMatches.isEmpty() && arrMatches.first() != -1) {
                rows.reserve(arrMatches.size());
                for (const std::int32_t m : std::as_const(arrMatches)) {
                    // m is the index from 0 within the page: with firstPosition_ 11 and m 3 the
                    // row gets position 14. value() gives an empty string where a list is shorter,
                    // instead of reading past its end.
                    rows.append({keyword, firstPosition_ + m, page, arrTitles.value(m),
                                 arrDescriptions.value(m), arrLinks.value(m)});
                }
                view_.AddRows(rows);
            }
            // Recorded before the events below are handled, so the page is kept even if the view
            // closes during them.
            RecordPage(keyword, page,
                       fetched == FetchOutcome::Results    ? PageCheck::Status::kRead
                       : fetched == FetchOutcome::LastPage ? PageCheck::Status::kLastPage
                                                           : PageCheck::Status::kNoResults,
                       {}, rows);
            // Lets clicks and repaints through between pages. An abort that arrives here is acted
            // on after the next page's fetch.
            DoEvents();
            if (view_.Closed()) {
                return EndSilently({RunOutcome::Kind::kAbortedByUser, {}, keyword, page});
            }
            // The page count is read from the view again, so the share follows an edited box while
            // the loop keeps the count it began with.
            view_.ShowProgress(
                AsShare(ProgressPercent(i, page, keywordCount, PageCountValue(view_.PagesText()))));
            if (fetched == FetchOutcome::LastPage) {
                break;  // on with the next keyword
            }
        }
    }

    // Cleared before SelectPanel, which may yield: a Click arriving there starts a new run instead
    // of aborting this finished one.
    blnRunning = false;
    Log(QStringLiteral("Operation Completed."));
    view_.ShowRunning(false);
    view_.SelectPanel(1);
    RunOutcome completed{RunOutcome::Kind::kCompleted, {}};
    completed.failedKeywords = failedKeywords;
    End(completed);
}

RankRun::FetchOutcome RankRun::FetchResultsPage(const QString& keyword, std::int32_t page,
                                                std::int32_t timeout) {
    Log(QStringLiteral("Preparing data feed..."));
    const QString address = keywordPages_.Address(SearchHost, keyword, page);
    Log(QStringLiteral("Data feed preparing completed."));
    Log(QStringLiteral("Querying Google..."));

    std::int64_t deadline = MonotonicMs() + timeout;
    // Whatever arrived while nobody waited belongs to no page of this fetch.
    strPageHTML.clear();
    blnPageComplete = false;
    strPageError.clear();
    if (objIE) {
        objIE->Navigate(address);
    }
    for (;;) {
        // Completion is tested before failure, so a page that has arrived wins when both were
        // signalled during one sleep.
        if (blnPageComplete) {
            break;
        }
        if (!strPageError.isEmpty()) {
            Log(QStringLiteral("Error: the results page could not be loaded: ") + strPageError +
                QStringLiteral(". Procedure aborted."));
            pageFailure_ = strPageError;
            strPageError.clear();
            return FetchOutcome::Failed;
        }
        if (interruptWait_) {
            interruptWait_ = false;
            if (objIE) {
                objIE->StopPage();
            }
            return FetchOutcome::Interrupted;
        }
        // Remembered while it can be seen: once the browser is gone, its state no longer tells a
        // lost one from one that never started.
        if (objIE && objIE->IsAvailable() && !objIE->IsStarting()) {
            browserWasReady_ = true;
        }
        if (objIE && !objIE->IsAvailable()) {
            // A browser that goes away mid-run sends nothing more: waiting on is no use.
            if (browserWasReady_) {
                return FetchOutcome::BrowserLost;
            }
            if (policy_.endWhenBrowserUnavailable) {
                return FetchOutcome::BrowserUnavailable;
            }
        }
        if (policy_.browserOnDemand && objIE && objIE->IsStarting()) {
            // The page's time starts once the browser can take its navigation.
            deadline = MonotonicMs() + timeout;
        }
        // Sleeps until the next event or until the deadline has passed.
        const std::int64_t asleepSince = MonotonicMs();
        // The time-out test below is a strict "later than", so waking exactly at the deadline
        // would cost another pass; one millisecond more avoids it.
        WaitForEventsUntil(deadline + 1);
        if (resumed_) {
            // The wait wakes often, so the time since it went to sleep is the time stopped.
            resumed_ = false;
            // Example: with a deadline of 10000, asleep since 4000 and woken at 64000, the
            // deadline moves by 60000 to 70000, and the page still has its 6000 ms.
            deadline += MonotonicMs() - asleepSince;
        }
        if (view_.Closed()) {
            return FetchOutcome::TimedOut;
        }
        if (MonotonicMs() > deadline) {
            if (objIE && objIE->IsStarting()) {
                Log(QStringLiteral("Error: web browser did not start in time."));
            }
            Log(QStringLiteral("Error: Client-side time out. Procedure aborted."));
            return FetchOutcome::TimedOut;
        }
    }
    const QString pageText = strPageHTML;
    strPageHTML.clear();
    blnPageComplete = false;
    Log(QStringLiteral("Data retrieved. Parsing..."));
    // Layout detection works on the body's token text; the markup in pageText is needed only by
    // the classic parser further down.
    const ResultsLayoutPage read = ReadResultsLayout(pageTokens_, QUrl(pageAddress_));
    pageTokens_.clear();
    switch (read.layout) {
        case PageLayout::kCaptcha:
        case PageLayout::kConsent:
        case PageLayout::kJavaScript:
            pageFailure_ = RefusalReason(read.layout);
            Log(QStringLiteral("Error: ") + pageFailure_ + QStringLiteral(". Procedure aborted."));
            return FetchOutcome::Refused;
        case PageLayout::kCurrent: {
            // The three lists are parallel: one index names the same result in each, and Click
            // looks rows up that way.
            arrLinks.clear();
            arrTitles.clear();
            arrDescriptions.clear();
            for (const LayoutResult& result : read.results) {
                arrLinks << result.link;
                arrTitles << result.title;
                arrDescriptions << result.description;
            }
            firstPosition_ = keywordPages_.CurrentPageRead(
                page, static_cast<std::int64_t>(read.results.size()), read.nextPage);
            Log(QStringLiteral("Parsing completed."));
            // Only a page with neither results nor a next link ends the keyword. An empty page
            // that has a next link counts as NoResults, and the loop asks for the following page.
            if (read.results.empty() && read.nextPage.isEmpty()) {
                Log(QStringLiteral("Note: page %1 is the last results page.").arg(page));
                return FetchOutcome::LastPage;
            }
            return read.results.empty() ? FetchOutcome::NoResults : FetchOutcome::Results;
        }
        case PageLayout::kClassic:
            break;
    }
    keywordPages_.ClassicPageRead();
    firstPosition_ = KeywordPages::ClassicFirstPosition(page);
    const qsizetype blocks = ParseResultsPage(pageText, arrLinks, arrTitles, arrDescriptions);
    Log(QStringLiteral("Parsing completed."));
    // The block count is tested, not the list size, because the parser leaves one empty entry in
    // each list even when it found no block.
    if (blocks == 0) {
        // Past the last results page, or no results page at all (a consent page, say).
        Log(QStringLiteral("Note: page %1 holds no results.").arg(page));
        return FetchOutcome::NoResults;
    }
    return FetchOutcome::Results;
}

// Copies the page out of the browser at once, so that the waiting fetch depends on the members
// alone. The flag, not the text, marks arrival, since a body may be empty.
void RankRun::objIE_DocumentComplete() {
    if (!objIE) {
        return;
    }
    strPageHTML = objIE->BodyMarkup();
    pageTokens_ = objIE->BodyTokenText();
    pageAddress_ = objIE->DocumentAddress();
    blnPageComplete = true;
}

// The waiting loop takes an empty string as "no failure", so only a reason with text ends the
// wait.
void RankRun::objIE_NavigationFailed(const QString& reason) {
    strPageError = reason;
}

void RankRun::RecordPage(const QString& keyword, std::int32_t page, PageCheck::Status status,
                         const QString& reason, const QList<ResultRow>& rows) {
    if (recorder_) {
        Note(recorder_->PageChecked(
            {keyword, page, status, reason, rows, QDateTime::currentDateTimeUtc()}));
    }
}

void RankRun::Note(const QString& line) {
    if (!line.isEmpty() && !view_.Closed()) {
        Log(line);
    }
}

void RankRun::EndSilently(const RunOutcome& outcome) {
    // The view has gone under the run (or nobody reads on): nothing more is shown, and the
    // browser goes.
    blnRunning = false;
    blnAbortRequested = false;
    // Comes before the recorder and the view are told, so no browser signal can reach the run
    // while they react.
    Release();
    if (recorder_) {
        recorder_->RunEnded(outcome);  // nothing more is shown
    }
    view_.Ended(outcome);
}

// Leaves the browser alive for the next start or Release to remove. The recorder's line is shown
// first, which keeps Ended the last call of the run.
void RankRun::End(const RunOutcome& outcome) {
    if (recorder_) {
        Note(recorder_->RunEnded(outcome));
    }
    view_.Ended(outcome);
}

void RankRun::Release() {
    if (!objIE) {
        return;
    }
    BrowserInstance* old = objIE;
    // The member is cleared before the deletion, so code that runs during it finds no browser
    // rather than one half destroyed.
    objIE = nullptr;
    old->disconnect(this);
    delete old;
}

}  // namespace lumetra
