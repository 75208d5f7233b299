/*
 * Passes a run's events on to a HistoryRecorder, translating the run's own status and outcome
 * types into the stored ones and failure reasons into log notes. RunStarted opens the recorder if
 * Open has not already done so, PageChecked feeds it, and RunEnded closes the run and drops it.
 * The running_ flag ties them together: pages and endings are ignored unless a start got past
 * opening.
 */
#include "history/run_history.h"

#include <utility>

namespace lumetra {

RunHistory::RunHistory(DatabaseLocation location) : location_(std::move(location)) {}

RunHistory::~RunHistory() = default;

// Does nothing when a recorder is already open. After a failure a new call clears the old text and
// tries again.
QString RunHistory::Open() {
    if (!recorder_) {
        openFailure_.clear();
        recorder_ = HistoryRecorder::Open(location_, &openFailure_);
    }
    return recorder_ ? QString() : openFailure_;
}

QString RunHistory::RunStarted(const RunStartInfo& start) {
    // Each run of the window opens the history anew: one that failed may work now.
    const QString failure = running_ || recorder_ ? QString() : Open();
    if (!failure.isEmpty()) {
        return HistoryNote(failure);
    }
    // Set before BeginRun, whose failure leaves a recorder that is switched off but still there.
    // Later pages reach it and get empty answers, so no second note appears.
    running_ = true;
    const QString reason =
        recorder_->BeginRun({start.startedAt, start.searchHost, start.target, start.pagesAsked});
    return reason.isEmpty() ? QString() : HistoryNote(reason);
}

QString RunHistory::PageChecked(const PageCheck& check) {
    if (!running_) {
        return {};
    }
    const QString reason =
        recorder_->RecordPage(check.keyword, check.page, StoredStatus(check.status), check.reason,
                              check.rows, check.checkedAt);
    return reason.isEmpty() ? QString() : HistoryNote(reason);
}

QString RunHistory::RunEnded(const RunOutcome& outcome) {
    if (!running_) {
        return {};
    }
    running_ = false;
    const QString reason = recorder_->EndRun(QDateTime::currentDateTimeUtc(),
                                             StoredOutcomeOf(outcome), outcome.reason);
    // The next run opens the history again.
    recorder_.reset();
    return reason.isEmpty() ? QString() : HistoryNote(reason);
}

// Breaking out for kFailed makes failed the fallback as well.
CheckStatus StoredStatus(PageCheck::Status status) {
    switch (status) {
        case PageCheck::Status::kRead:
            return CheckStatus::kRead;
        case PageCheck::Status::kNoResults:
            return CheckStatus::kNoResults;
        case PageCheck::Status::kLastPage:
            return CheckStatus::kLastPage;
        case PageCheck::Status::kFailed:
            break;
    }
    return CheckStatus::kFailed;
}

// A timeout is stored as aborted, like a stop by the user; a refusal or an unavailable browser is
// stored as failed.
StoredOutcome StoredOutcomeOf(const RunOutcome& outcome) {
    switch (outcome.kind) {
        case RunOutcome::Kind::kCompleted:
            return StoredOutcome::kCompleted;
        case RunOutcome::Kind::kAbortedByUser:
        case RunOutcome::Kind::kTimedOut:
            return StoredOutcome::kAborted;
        case RunOutcome::Kind::kFailed:
        case RunOutcome::Kind::kRefused:
        case RunOutcome::Kind::kBrowserUnavailable:
            break;
    }
    return StoredOutcome::kFailed;
}

}  // namespace lumetra
