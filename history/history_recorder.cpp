/*
 * Writes a run to the database as it goes: a row in runs, then for each page a row in checks, its
 * listed_rows and the updated keyword summary. Two members steer the calls: database_ is null once
 * recording has failed, and runId_ is negative while no run is open. BeginRun sets the run's id,
 * start and target, which RecordPage then uses for its rows, and EndRun completes the run's row
 * and clears the id. An error in any of the three passes through Fail, which drops the database.
 */
#include "history/history_recorder.h"

#include <QSqlQuery>
#include <QVariant>

#include <array>

#include "history/history_database.h"
#include "history/history_queries.h"
#include "history/rank_history.h"

namespace lumetra {
namespace {

// CheckStatusNamed searches this list, so a status left out of it could be stored by name but not
// found again.
constexpr std::array<CheckStatus, 4> kStatuses = {CheckStatus::kRead, CheckStatus::kNoResults,
                                                  CheckStatus::kLastPage, CheckStatus::kFailed};

// A page's own result: its best listed row, or failed, or not ranked.
RunResult PageResult(qint64 run, const QDateTime& runStart, CheckStatus status,
                     const QString& reason, const QList<ResultRow>& rows) {
    RunResult result;
    result.run = run;
    result.at = runStart;
    if (status == CheckStatus::kFailed) {
        result.state = RankState::kFailed;
        result.reason = reason;
        return result;
    }
    for (const ResultRow& row : rows) {
        // The state test takes the first row whatever its position, because the default position 0
        // would otherwise beat every real one. After that only a smaller position wins: rows at
        // 14, 11 and 11 give 11 with the link of the first 11.
        if (result.state != RankState::kRanked || row.position < result.position) {
            result.state = RankState::kRanked;
            result.position = row.position;
            result.link = row.link;
        }
    }
    return result;
}

}  // namespace

// These names are stored in checks.status, and KeywordSeries compares with "failed", so changing
// one leaves older rows with a name that no longer matches.
QString CheckStatusName(CheckStatus status) {
    switch (status) {
        case CheckStatus::kNoResults:
            return QStringLiteral("no results");
        case CheckStatus::kLastPage:
            return QStringLiteral("last page");
        case CheckStatus::kFailed:
            return QStringLiteral("failed");
        case CheckStatus::kRead:
            break;
    }
    return QStringLiteral("read");
}

std::optional<CheckStatus> CheckStatusNamed(const QString& name) {
    for (const CheckStatus status : kStatuses) {
        if (CheckStatusName(status) == name) {
            return status;
        }
    }
    return std::nullopt;
}

QString StoredOutcomeName(StoredOutcome outcome) {
    switch (outcome) {
        case StoredOutcome::kAborted:
            return QStringLiteral("aborted");
        case StoredOutcome::kFailed:
            return QStringLiteral("failed");
        case StoredOutcome::kCompleted:
            break;
    }
    return QStringLiteral("completed");
}

// Strips the reason's final full stops because the sentence adds its own: "Disk full." ends the
// note as "Disk full." and not with two stops.
QString HistoryNote(const QString& reason) {
    QString text = reason.trimmed();
    while (text.endsWith(QChar(u'.'))) {
        text.chop(1);
    }
    return QStringLiteral("Note: the rank history was not recorded: %1.").arg(text);
}

// Goes by the kind of location alone, not by why opening failed.
bool OpenFailureStopsBatch(const DatabaseLocation& location) {
    return location.kind == DatabaseLocation::Kind::kPostgres;
}

HistoryRecorder::HistoryRecorder(std::unique_ptr<HistoryDatabase> database)
    : database_(std::move(database)) {}

// Defined here because the header only declares HistoryDatabase, and unique_ptr needs the complete
// type to delete it.
HistoryRecorder::~HistoryRecorder() = default;

std::unique_ptr<HistoryRecorder> HistoryRecorder::Open(const DatabaseLocation& location,
                                                       QString* reason, int busyTimeoutMs) {
    HistoryDatabase::Opened opened =
        HistoryDatabase::Open(location, HistoryDatabase::Purpose::kRecording, busyTimeoutMs);
    if (!opened.database) {
        *reason = opened.error;
        return nullptr;
    }
    return std::unique_ptr<HistoryRecorder>(new HistoryRecorder(std::move(opened.database)));
}

// Dropping the database is what turns recording off: the later calls see the null pointer and
// return empty, so the reason is reported once.
QString HistoryRecorder::Fail(const QString& reason) {
    database_.reset();
    return reason;
}

// The insert returns the new id as a result row, hence the next() after running it. The members
// are set only when that id has been read, so a run that could not be stored leaves runId_
// unchanged.
QString HistoryRecorder::BeginRun(const RunStart& start) {
    if (!database_) {
        return {};
    }
    QSqlQuery query(database_->Connection());
    query.prepare(QStringLiteral(
        "INSERT INTO runs (started_at, search_host, target, pages_asked) VALUES (?, ?, ?, ?) "
        "RETURNING id"));
    query.addBindValue(start.startedAt.toMSecsSinceEpoch());
    query.addBindValue(NotNull(start.searchHost));
    query.addBindValue(NotNull(start.target));
    query.addBindValue(start.pagesAsked);
    QString error;
    if (!ExecOrFail(*database_, query, &error)) {
        return Fail(error);
    }
    if (!query.next()) {
        return Fail(database_->Failure(QStringLiteral("The new run got no number.")));
    }
    runId_ = query.value(0).toLongLong();
    runStart_ = start.startedAt;
    target_ = start.target;
    return {};
}

QString HistoryRecorder::RecordPage(const QString& keyword, int page, CheckStatus status,
                                    const QString& reason, const QList<ResultRow>& rows,
                                    const QDateTime& checkedAt) {
    if (!database_ || runId_ < 0) {
        return {};
    }
    QString error = database_->BeginWrite();
    if (error.isEmpty()) {
        error = WritePage(keyword, page, status, reason, rows, checkedAt);
        // The comma expression rolls back first and then yields the error from WritePage, so the
        // reason reported is the one that stopped the page. Commit runs only when WritePage
        // returned no error, and its own error goes to Fail too.
        error = error.isEmpty() ? database_->Commit() : (database_->Rollback(), error);
    }
    return error.isEmpty() ? QString() : Fail(error);
}

// Needs the transaction that RecordPage opens, since it returns at the first error and may leave a
// check without its rows or summary; the rollback removes those.
QString HistoryRecorder::WritePage(const QString& keyword, int page, CheckStatus status,
                                   const QString& reason, const QList<ResultRow>& rows,
                                   const QDateTime& checkedAt) {
    const RunResult result = PageResult(runId_, runStart_, status, reason, rows);
    QString error;
    QSqlQuery query(database_->Connection());
    query.prepare(QStringLiteral(
        "INSERT INTO checks (run_id, target, keyword, page, checked_at, status, reason, "
        "position, link) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?) RETURNING id"));
    query.addBindValue(runId_);
    query.addBindValue(NotNull(target_));
    query.addBindValue(NotNull(keyword));
    query.addBindValue(page);
    query.addBindValue(checkedAt.toMSecsSinceEpoch());
    query.addBindValue(CheckStatusName(status));
    query.addBindValue(NotNull(reason));
    const bool ranked = result.state == RankState::kRanked;
    query.addBindValue(ranked ? QVariant(result.position)
                              : QVariant(QMetaType::fromType<qint64>()));
    query.addBindValue(ranked ? QVariant(result.link) : QVariant(QMetaType::fromType<QString>()));
    if (!ExecOrFail(*database_, query, &error)) {
        return error;
    }
    if (!query.next()) {
        return database_->Failure(QStringLiteral("The new check got no number."));
    }
    const qint64 check = query.value(0).toLongLong();
    // Releases the result holding the returned id before the same query object is prepared again.
    // The id has to be copied out first.
    query.finish();
    query.prepare(QStringLiteral(
        "INSERT INTO listed_rows (check_id, keyword, position, page, title, description, link) "
        "VALUES (?, ?, ?, ?, ?, ?, ?)"));
    for (const ResultRow& row : rows) {
        query.addBindValue(check);
        query.addBindValue(NotNull(row.keyword));
        query.addBindValue(static_cast<qlonglong>(row.position));
        query.addBindValue(row.page);
        query.addBindValue(NotNull(row.title));
        query.addBindValue(NotNull(row.description));
        query.addBindValue(NotNull(row.link));
        if (!ExecOrFail(*database_, query, &error)) {
            return error;
        }
    }
    // The stored summary is read, moved on by this page and written back. Whether one was found
    // also decides between update and insert, so a keyword's first page inserts the row and later
    // pages update it.
    std::optional<KeywordSummary> before;
    if (!ReadSummary(*database_, target_, keyword, &before, &error)) {
        return error;
    }
    return WriteSummary(*database_, target_, WithPage(before, keyword, result), before.has_value());
}

QString HistoryRecorder::EndRun(const QDateTime& endedAt, StoredOutcome outcome,
                                const QString& reason) {
    if (!database_ || runId_ < 0) {
        return {};
    }
    QSqlQuery query(database_->Connection());
    query.prepare(
        QStringLiteral("UPDATE runs SET ended_at = ?, outcome = ?, reason = ? "
                       "WHERE id = ?"));
    query.addBindValue(endedAt.toMSecsSinceEpoch());
    query.addBindValue(StoredOutcomeName(outcome));
    query.addBindValue(NotNull(reason));
    query.addBindValue(runId_);
    QString error;
    if (!ExecOrFail(*database_, query, &error)) {
        return Fail(error);
    }
    // With the id cleared, a further RecordPage or EndRun does nothing until BeginRun opens
    // another run.
    runId_ = -1;
    return {};
}

}  // namespace lumetra
