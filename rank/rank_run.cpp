#include "rank/rank_run.h"

#include <QScopeGuard>

#include <algorithm>
#include <limits>
#include <utility>

#include "platform/browser/browser_instance.h"
#include "platform/system.h"
#include "rank/query_address.h"
#include "rank/results_page_parser.h"
#include "rank/run_input.h"
#include "rank/target_match.h"

namespace lumetra {

using namespace platform;

namespace {

// How long a results page may take before the run gives up, in milliseconds.
constexpr std::int32_t kPageTimeoutMs = 10000;
// Results per page that the query asks for; positions rest on it.
constexpr std::int64_t kResultsPerPage = 100;

std::int16_t AsShare(int percent) {
    return static_cast<std::int16_t>(std::clamp<int>(percent,
                                                     std::numeric_limits<std::int16_t>::min(),
                                                     std::numeric_limits<std::int16_t>::max()));
}

}  // namespace

RankRun::RankRun(RankRunView& view, RankRunPolicy policy, QObject* parent)
    : QObject(parent),
      SearchHost(QStringLiteral(LUMETRA_SEARCH_HOST)),
      view_(view),
      policy_(policy) {}

RankRun::~RankRun() {
    Release();
}

void RankRun::Click() {
    blnRunning = !blnRunning;
    view_.ShowRunning(blnRunning);

    if (!blnRunning) {
        Log(QStringLiteral("Aborting operation..."));
        blnAbortRequested = true;
        return;
    }

    ++runsActive_;
    const auto ended = qScopeGuard([this] { --runsActive_; });
    const QStringList keywords = SplitKeywords(view_.KeywordsText());
    // A request that no check of an earlier run acted on is not this run's.
    blnAbortRequested = false;

    Release();
    objIE = new BrowserInstance(this);
    // What this run holds across its yields: a run started inside one of them replaces and
    // deletes the instance, and the pointer then reads null.
    const QPointer<BrowserInstance> browser = objIE;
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
            Log(QStringLiteral("Error: web browser stopped: ") + reason);
        }
    });

    view_.SelectPanel(3);
    if (view_.Closed()) {
        return EndSilently({RunOutcome::Kind::kAbortedByUser, {}});
    }
    Log(QStringLiteral("Initializing..."));
    if (BrowserInstance* const held = browser.data(); held && !held->IsAvailable()) {
        const QString reason = held->FailureReason();
        Log(QStringLiteral("Error: web browser could not be started: ") + reason);
        if (policy_.endWhenBrowserUnavailable) {
            return EndSilently({RunOutcome::Kind::kBrowserUnavailable, reason});
        }
    }
    view_.ClearRows();

    const qint64 keywordCount = keywords.size();
    for (qint64 i = 0; i < keywordCount; ++i) {
        const QString& keyword = keywords[i];
        Log(QStringLiteral("Analyzing keyword: ") + keyword);
        const std::int32_t pageCount = PageCount(view_.PagesText());
        for (qint64 p = 1; p <= pageCount; ++p) {
            const auto page = static_cast<std::int32_t>(p);
            Log(QStringLiteral("Analyzing page ") + QString::number(page) + QStringLiteral("..."));
            const FetchOutcome fetched = FetchResultsPage(keyword, page, kPageTimeoutMs);
            if (view_.Closed()) {
                return EndSilently({RunOutcome::Kind::kAbortedByUser, {}});
            }
            if (fetched == FetchOutcome::BrowserUnavailable) {
                return EndSilently({RunOutcome::Kind::kBrowserUnavailable,
                                    objIE ? objIE->FailureReason() : QString()});
            }
            RunOutcome outcome{RunOutcome::Kind::kAbortedByUser, {}};
            if (fetched == FetchOutcome::TimedOut || fetched == FetchOutcome::Failed) {
                outcome = fetched == FetchOutcome::TimedOut
                              ? RunOutcome{RunOutcome::Kind::kTimedOut, {}}
                              : RunOutcome{RunOutcome::Kind::kFailed, strPageError};
                strPageError.clear();
                // A browser that never started, or that was lost, is why nothing came.
                if (objIE && objIE->IsStarting()) {
                    outcome = {RunOutcome::Kind::kBrowserUnavailable,
                               QStringLiteral("it did not start in time")};
                } else if (objIE && !objIE->IsAvailable()) {
                    outcome = {RunOutcome::Kind::kBrowserUnavailable, objIE->FailureReason()};
                }
                view_.ShowMessage(
                    fetched == FetchOutcome::TimedOut
                        ? QStringLiteral("Error: Client-side time out.")
                        : QStringLiteral("Error: the results page could not be loaded."),
                    MessageIcon::Critical);
                if (view_.Closed()) {
                    return EndSilently(outcome);
                }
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
                return End(outcome);
            }
            // A page without a result block lists nothing: its one empty entry is no result.
            arrMatches = fetched == FetchOutcome::Results
                             ? FindMatches(arrLinks, view_.TargetText())
                             : QList<std::int32_t>{-1};
            if (!arrMatches.isEmpty() && arrMatches.first() != -1) {
                const qint64 firstPosition = (static_cast<qint64>(page) - 1) * kResultsPerPage + 1;
                QList<ResultRow> rows;
                rows.reserve(arrMatches.size());
                for (const std::int32_t m : std::as_const(arrMatches)) {
                    rows.append({keyword, firstPosition + m, page, arrTitles.value(m),
                                 arrDescriptions.value(m), arrLinks.value(m)});
                }
                view_.AddRows(rows);
            }
            DoEvents();
            if (view_.Closed()) {
                return EndSilently({RunOutcome::Kind::kAbortedByUser, {}});
            }
            view_.ShowProgress(
                AsShare(ProgressPercent(i, page, keywordCount, PageCountValue(view_.PagesText()))));
        }
    }

    blnRunning = false;
    Log(QStringLiteral("Operation Completed."));
    view_.ShowRunning(false);
    view_.SelectPanel(1);
    End({RunOutcome::Kind::kCompleted, {}});
}

RankRun::FetchOutcome RankRun::FetchResultsPage(const QString& keyword, std::int32_t page,
                                                std::int32_t timeout) {
    Log(QStringLiteral("Preparing data feed..."));
    const QString address = QueryAddress(SearchHost, keyword, page);
    Log(QStringLiteral("Data feed preparing completed."));
    Log(QStringLiteral("Querying Google..."));

    const std::int64_t deadline = MonotonicMs() + timeout;
    // Whatever arrived while nobody waited belongs to no page of this fetch.
    strPageHTML.clear();
    blnPageComplete = false;
    strPageError.clear();
    if (objIE) {
        objIE->Navigate(address);
    }
    for (;;) {
        if (blnPageComplete) {
            break;
        }
        if (!strPageError.isEmpty()) {
            Log(QStringLiteral("Error: the results page could not be loaded: ") + strPageError +
                QStringLiteral(". Procedure aborted."));
            return FetchOutcome::Failed;
        }
        if (policy_.endWhenBrowserUnavailable && objIE && !objIE->IsAvailable()) {
            return FetchOutcome::BrowserUnavailable;
        }
        // Sleeps until the next event or until the deadline has passed.
        WaitForEventsUntil(deadline + 1);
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
    const qsizetype blocks = ParseResultsPage(pageText, arrLinks, arrTitles, arrDescriptions);
    Log(QStringLiteral("Parsing completed."));
    if (blocks == 0) {
        // Past the last results page, or no results page at all (a consent page, say).
        Log(QStringLiteral("Note: page %1 holds no results.").arg(page));
        return FetchOutcome::NoResults;
    }
    return FetchOutcome::Results;
}

void RankRun::objIE_DocumentComplete() {
    if (!objIE) {
        return;
    }
    // A service that refuses a query answers with an error status and a page of its own.
    if (objIE->HttpStatus() >= 400) {
        strPageError = HttpStatusReason(objIE->HttpStatus(), objIE->HttpStatusText());
        return;
    }
    strPageHTML = objIE->BodyMarkup();
    blnPageComplete = true;
}

void RankRun::objIE_NavigationFailed(const QString& reason) {
    strPageError = reason;
}

void RankRun::EndSilently(const RunOutcome& outcome) {
    // The view has gone under the run (or nobody reads on): nothing more is shown, and the
    // browser goes.
    blnRunning = false;
    blnAbortRequested = false;
    Release();
    view_.Ended(outcome);
}

void RankRun::End(const RunOutcome& outcome) {
    view_.Ended(outcome);
}

void RankRun::Release() {
    if (!objIE) {
        return;
    }
    BrowserInstance* old = objIE;
    objIE = nullptr;
    old->disconnect(this);
    delete old;
}

}  // namespace lumetra
