// The rank run: the Start/Abort operation, the results-page fetch through the browser,
// and the status and progress it reports.
#include <QPointer>
#include <QScopeGuard>

#include <algorithm>
#include <limits>
#include <utility>

#include "core/window_design.h"
#include "platform/browser/browser_instance.h"
#include "platform/system.h"
#include "rank/query_address.h"
#include "rank/results_page_parser.h"
#include "rank/run_input.h"
#include "rank/target_match.h"
#include "window/frmMain.h"

namespace lumetra {

using namespace platform;
using core::kProgressTrackTwips;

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

void frmMain::LogStatus(const QString& message) {
    txtLog->AppendAtEnd(message + QStringLiteral("\r\n"));
    emit StatusLogged(message);
}

void frmMain::ShowProgress(std::int16_t percent) {
    lblPercent->SetCaption(QString::number(percent) + QStringLiteral("%"));
    if (percent >= 100) {
        lblPercent->SetCaption(QStringLiteral("Completed"));
    }
    // Never wider than the track, whatever share the run computed.
    const float width = std::clamp(static_cast<float>(percent) / 100.0f * kProgressTrackTwips, 0.0f,
                                   kProgressTrackTwips);
    ImgProgress->Move(ImgProgress->Left(), ImgProgress->Top(), width, ImgProgress->Height());
    emit ProgressShown(percent);
}

void frmMain::cmdKW_Click() {
    blnRunning = !blnRunning;
    cmdKW->SetCaption(blnRunning ? QStringLiteral("&Abort") : QStringLiteral("&Start"));
    txtPagekw->setEnabled(!blnRunning);

    if (!blnRunning) {
        LogStatus(QStringLiteral("Aborting operation..."));
        blnAbortRequested = true;
        return;
    }

    ++runsActive_;
    const auto ended = qScopeGuard([this] { --runsActive_; });
    const QStringList keywords = SplitKeywords(txtKeyWordkw->Text());
    // A request that no check of an earlier run acted on is not this run's.
    blnAbortRequested = false;

    ReleaseBrowser();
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
        if (sender == objIE && !unloaded_ && runsActive_ > 0) {
            LogStatus(QStringLiteral("Error: web browser stopped: ") + reason);
        }
    });

    lblOpt_Click(3);
    if (unloaded_) {
        return EndRunSilently();
    }
    LogStatus(QStringLiteral("Initializing..."));
    if (BrowserInstance* const held = browser.data(); held && !held->IsAvailable()) {
        LogStatus(QStringLiteral("Error: web browser could not be started: ") +
                  held->FailureReason());
    }
    lvKW->ClearItems();

    const qint64 keywordCount = keywords.size();
    for (qint64 i = 0; i < keywordCount; ++i) {
        const QString& keyword = keywords[i];
        LogStatus(QStringLiteral("Analyzing keyword: ") + keyword);
        const std::int32_t pageCount = PageCount(txtPagekw->Text());
        for (qint64 p = 1; p <= pageCount; ++p) {
            const auto page = static_cast<std::int32_t>(p);
            LogStatus(QStringLiteral("Analyzing page ") + QString::number(page) +
                      QStringLiteral("..."));
            const FetchOutcome fetched = FetchResultsPage(keyword, page, kPageTimeoutMs);
            if (unloaded_) {
                return EndRunSilently();
            }
            if (fetched == FetchOutcome::TimedOut || fetched == FetchOutcome::Failed) {
                ShowMessageBox(this,
                               fetched == FetchOutcome::TimedOut
                                   ? QStringLiteral("Error: Client-side time out.")
                                   : QStringLiteral("Error: the results page could not be loaded."),
                               MessageIcon::Critical);
                if (unloaded_) {
                    return EndRunSilently();
                }
                blnRunning = false;
                cmdKW->SetCaption(QStringLiteral("&Start"));
                txtPagekw->setEnabled(true);
                LogStatus(QStringLiteral("Aborting operation..."));
                blnAbortRequested = true;
            }
            if (blnAbortRequested) {
                LogStatus(QStringLiteral("Operation aborted by user."));
                blnAbortRequested = false;
                // The page given up on, or a hostile one, must not go on loading or running.
                if (objIE) {
                    objIE->StopPage();
                }
                return;
            }
            // A page without a result block lists nothing: its one empty entry is no result.
            arrMatches = fetched == FetchOutcome::Results ? FindMatches(arrLinks, txtURLkw->Text())
                                                          : QList<std::int32_t>{-1};
            if (!arrMatches.isEmpty() && arrMatches.first() != -1) {
                const qint64 firstPosition = (static_cast<qint64>(page) - 1) * kResultsPerPage + 1;
                for (const std::int32_t m : std::as_const(arrMatches)) {
                    lvKW->AddItem({keyword, QString::number(firstPosition + m),
                                   QString::number(page), arrTitles.value(m),
                                   arrDescriptions.value(m), arrLinks.value(m)});
                }
            }
            DoEvents();
            if (unloaded_) {
                return EndRunSilently();
            }
            ShowProgress(
                AsShare(ProgressPercent(i, page, keywordCount, PageCountValue(txtPagekw->Text()))));
        }
    }

    blnRunning = false;
    LogStatus(QStringLiteral("Operation Completed."));
    cmdKW->SetCaption(QStringLiteral("&Start"));
    txtPagekw->setEnabled(true);
    lblOpt_Click(1);
}

frmMain::FetchOutcome frmMain::FetchResultsPage(const QString& keyword, std::int32_t page,
                                                std::int32_t timeout) {
    LogStatus(QStringLiteral("Preparing data feed..."));
    const QString address = QueryAddress(SearchHost, keyword, page);
    LogStatus(QStringLiteral("Data feed preparing completed."));
    LogStatus(QStringLiteral("Querying Google..."));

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
            LogStatus(QStringLiteral("Error: the results page could not be loaded: ") +
                      strPageError + QStringLiteral(". Procedure aborted."));
            strPageError.clear();
            return FetchOutcome::Failed;
        }
        // Sleeps until the next event or until the deadline has passed.
        WaitForEventsUntil(deadline + 1);
        if (unloaded_) {
            return FetchOutcome::TimedOut;
        }
        if (MonotonicMs() > deadline) {
            if (objIE && objIE->IsStarting()) {
                LogStatus(QStringLiteral("Error: web browser did not start in time."));
            }
            LogStatus(QStringLiteral("Error: Client-side time out. Procedure aborted."));
            return FetchOutcome::TimedOut;
        }
    }
    const QString pageText = strPageHTML;
    strPageHTML.clear();
    blnPageComplete = false;
    LogStatus(QStringLiteral("Data retrieved. Parsing..."));
    const qsizetype blocks = ParseResultsPage(pageText, arrLinks, arrTitles, arrDescriptions);
    LogStatus(QStringLiteral("Parsing completed."));
    if (blocks == 0) {
        // Past the last results page, or no results page at all (a consent page, say).
        LogStatus(QStringLiteral("Note: page %1 holds no results.").arg(page));
        return FetchOutcome::NoResults;
    }
    return FetchOutcome::Results;
}

void frmMain::objIE_DocumentComplete() {
    if (!objIE) {
        return;
    }
    strPageHTML = objIE->BodyMarkup();
    blnPageComplete = true;
}

void frmMain::objIE_NavigationFailed(const QString& reason) {
    strPageError = reason;
}

void frmMain::EndRunSilently() {
    // The window has closed under the run: nothing more is shown, and the browser goes.
    blnRunning = false;
    blnAbortRequested = false;
    ReleaseBrowser();
}

void frmMain::ReleaseBrowser() {
    if (!objIE) {
        return;
    }
    BrowserInstance* old = objIE;
    objIE = nullptr;
    old->disconnect(this);
    delete old;
}

}  // namespace lumetra
