// The rank history as a run's recorder: the run's start, each page checked and its end go to
// the history through a HistoryRecorder, opened when asked for or when the run starts. A
// history that cannot be opened or written is noted once in the run's log, and the run goes
// on without it.
#pragma once

#include <QString>

#include <memory>

#include "history/database_location.h"
#include "history/history_recorder.h"
#include "rank/run_record.h"

namespace lumetra {

class RunHistory : public RunRecorder {
  public:
    explicit RunHistory(DatabaseLocation location);
    ~RunHistory() override;

    // Opens the history now (a run on the command line checks it before its first page).
    // Empty when it is open, else the reason; the run's start then notes it.
    QString Open();
    const DatabaseLocation& Location() const { return location_; }

    QString RunStarted(const RunStartInfo& start) override;
    QString PageChecked(const PageCheck& check) override;
    QString RunEnded(const RunOutcome& outcome) override;

  private:
    DatabaseLocation location_;
    std::unique_ptr<HistoryRecorder> recorder_;
    QString openFailure_;
    bool running_ = false;  // a run has begun in the history and not yet ended
};

// How the history stores a page's status and a run's outcome.
CheckStatus StoredStatus(PageCheck::Status status);
StoredOutcome StoredOutcomeOf(const RunOutcome& outcome);

}  // namespace lumetra
