// The rank history's queries: the targets, a target's keyword summary (latest, previous and
// best), a keyword's series of runs, and the check records that --history prints. Small
// functions over fixed SQL with bound values; errors come back as reason texts.
#pragma once

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

#include "history/rank_history.h"
#include "results/results_format.h"

namespace lumetra {

class HistoryDatabase;

// The targets with a stored history, in text order.
std::optional<QStringList> HistoryTargets(HistoryDatabase& database, QString* error);

// Every keyword of the target, in text order.
std::optional<QList<KeywordSummary>> TargetSummary(HistoryDatabase& database, const QString& target,
                                                   QString* error);

// One keyword's summary, nothing when it has none; false with *error when the query fails.
bool ReadSummary(HistoryDatabase& database, const QString& target, const QString& keyword,
                 std::optional<KeywordSummary>* summary, QString* error);
// Stores a summary (inserted, or replacing the stored one). Empty when done, else the reason.
QString WriteSummary(HistoryDatabase& database, const QString& target,
                     const KeywordSummary& summary, bool replace);

// One run of a keyword, for the chart.
struct SeriesPoint {
    RunResult result;
    int pagesAsked = 1;  // "not in the first N pages"
    friend bool operator==(const SeriesPoint&, const SeriesPoint&) = default;
};
// The keyword's runs, oldest first, their pages merged.
std::optional<QList<SeriesPoint>> KeywordSeries(HistoryDatabase& database, const QString& target,
                                                const QString& keyword, QString* error);

// One stored check, as --history prints it.
struct CheckRecord {
    QDateTime checkedAt;
    QString target;
    QString keyword;
    int page = 0;
    QString status;  // CheckStatusName
    QString reason;
    std::optional<qint64> position;  // the page's best listed row
    QString link;
};
struct CheckFilter {
    std::optional<QString> target;   // exactly this target
    std::optional<QString> keyword;  // exactly this keyword
    std::optional<QDateTime> since;  // checked at or after
};
// Calls visit with each matching check, oldest first, until it returns false.
bool ForEachCheck(HistoryDatabase& database, const CheckFilter& filter,
                  const std::function<bool(const CheckRecord&)>& visit, QString* error);

// The columns of a check record (Time, Target, Keyword, Page, Status, Reason, Position, Link;
// page and position are numbers), and its fields in that order: the time in ISO 8601 with
// the local offset, the position empty when the page listed no row.
const RecordLayout& CheckLayout();
QStringList CheckFields(const CheckRecord& record);

}  // namespace lumetra
