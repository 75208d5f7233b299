// What the rank run writes to the rank history, through three calls: BeginRun when the run
// starts, RecordPage when a results page of a keyword has been read (or has failed), EndRun
// when the run ends. Each page is one transaction: a crash or a kill loses at most the page
// being read.
//
// The history never stops a run. Every call returns a reason text the first time recording
// fails (the run logs "Note: the rank history was not recorded: <reason>." once); from then
// on the recorder is off and its calls do nothing and return empty.
#pragma once

#include <QDateTime>
#include <QList>
#include <QString>

#include <memory>
#include <optional>

#include "history/database_location.h"
#include "results/result_row.h"

namespace lumetra {

class HistoryDatabase;

// What became of one results page of a keyword.
enum class CheckStatus {
    kRead,       // the page was read (it may have listed no row of the target)
    kNoResults,  // the service had no results for the keyword
    kLastPage,   // the service had no more pages
    kFailed,     // the page could not be read or was refused: the reason says why
};
// The status's stored and printed name: "read", "no results", "last page", "failed".
QString CheckStatusName(CheckStatus status);
std::optional<CheckStatus> CheckStatusNamed(const QString& name);

enum class StoredOutcome { kCompleted, kAborted, kFailed };
// "completed", "aborted", "failed".
QString StoredOutcomeName(StoredOutcome outcome);

struct RunStart {
    QDateTime startedAt;
    QString searchHost;
    QString target;  // the URL box's text
    int pagesAsked = 1;
};

// The status log line for a recording failure: "Note: the rank history was not recorded:
// <reason>."
QString HistoryNote(const QString& reason);

// Whether a history that cannot be opened stops a run on the command line before its first
// page (exit code 2): a PostgreSQL server that is down or refuses the login does, so that a
// schedule notices; a local file that cannot be written does not (the run goes on, noted).
bool OpenFailureStopsBatch(const DatabaseLocation& location);

class HistoryRecorder {
  public:
    // Opens the history for writing. Null with *reason when it cannot be opened: a file that
    // is not a database, a read-only folder, a newer schema, a server that is down or refuses
    // the login, a missing driver. The file is left as it is.
    static std::unique_ptr<HistoryRecorder> Open(const DatabaseLocation& location, QString* reason,
                                                 int busyTimeoutMs = 10000);
    ~HistoryRecorder();

    QString BeginRun(const RunStart& start);
    // rows: the page's listed rows (those of the target), in the list's order.
    QString RecordPage(const QString& keyword, int page, CheckStatus status, const QString& reason,
                       const QList<ResultRow>& rows, const QDateTime& checkedAt);
    QString EndRun(const QDateTime& endedAt, StoredOutcome outcome, const QString& reason);

    bool Recording() const { return database_ != nullptr; }
    qint64 RunId() const { return runId_; }

  private:
    explicit HistoryRecorder(std::unique_ptr<HistoryDatabase> database);
    QString Fail(const QString& reason);
    QString WritePage(const QString& keyword, int page, CheckStatus status, const QString& reason,
                      const QList<ResultRow>& rows, const QDateTime& checkedAt);

    std::unique_ptr<HistoryDatabase> database_;
    qint64 runId_ = -1;
    QDateTime runStart_;
    QString target_;
};

}  // namespace lumetra
