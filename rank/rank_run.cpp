// The rank run: the Start/Abort operation, the results-page fetch through the browser,
// and the status and progress it reports.
#include <algorithm>
#include <limits>
#include <utility>

#include "platform/browser/browser_instance.h"
#include "platform/system.h"
#include "rank/query_address.h"
#include "rank/results_page_parser.h"
#include "rank/run_input.h"
#include "rank/target_match.h"
#include "window/frmMain.h"

namespace lumetra {

using namespace platform;

namespace {

// The progress bar's full width in twips.
constexpr float kProgressTrackTwips = 3855;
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

    const QStringList keywords = SplitKeywords(txtKeyWordkw->Text());
    // A request that no check of an earlier run acted on is not this run's.
    blnAbortRequested = false;

    ReleaseBrowser();
    objIE = new BrowserInstance(this);
    BrowserInstance* browser = objIE;
    connect(browser, &BrowserInstance::DocumentComplete, this, [this, browser] {
        if (browser == objIE) {
            objIE_DocumentComplete();
        }
    });
    connect(browser, &BrowserInstance::Lost, this, [this, browser](const QString& reason) {
        if (browser == objIE && !unloaded_) {
            LogStatus(QStringLiteral("Error: web browser stopped: ") + reason);
        }
    });

    lblOpt_Click(3);
    if (unloaded_) {
        return EndRunSilently();
    }
    LogStatus(QStringLiteral("Initializing..."));
    if (!browser->IsAvailable()) {
        LogStatus(QStringLiteral("Error: web browser could not be started: ") +
                  browser->FailureReason());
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
            const bool arrived = FetchResultsPage(keyword, page, kPageTimeoutMs);
            if (unloaded_) {
                return EndRunSilently();
            }
            if (!arrived) {
                ShowMessageBox(this, QStringLiteral("Error: Client-side time out."),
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
                return;
            }
            arrMatches = FindMatches(arrLinks, txtURLkw->Text());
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

bool frmMain::FetchResultsPage(const QString& keyword, std::int32_t page, std::int32_t timeout) {
    LogStatus(QStringLiteral("Preparing data feed..."));
    const QString address = QueryAddress(SearchHost, keyword, page);
    LogStatus(QStringLiteral("Data feed preparing completed."));
    LogStatus(QStringLiteral("Querying Google..."));

    const std::int64_t deadline = MonotonicMs() + timeout;
    // Whatever arrived while nobody waited belongs to no page of this fetch.
    strPageHTML.clear();
    if (objIE) {
        objIE->Navigate(address);
    }
    for (;;) {
        if (!strPageHTML.isEmpty()) {
            break;
        }
        // Sleeps until the next event or until the deadline has passed.
        WaitForEventsUntil(deadline + 1);
        if (unloaded_) {
            return false;
        }
        if (MonotonicMs() > deadline) {
            LogStatus(QStringLiteral("Error: Client-side time out. Procedure aborted."));
            return false;
        }
    }
    const QString pageText = strPageHTML;
    strPageHTML.clear();
    LogStatus(QStringLiteral("Data retrieved. Parsing..."));
    ParseResultsPage(pageText, arrLinks, arrTitles, arrDescriptions);
    LogStatus(QStringLiteral("Parsing completed."));
    return true;
}

void frmMain::objIE_DocumentComplete() {
    if (objIE) {
        strPageHTML = objIE->BodyMarkup();
    }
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
