/*
 * Turns rows of keyword_summary, checks and runs into the history's structs, and a KeywordSummary
 * back into its row. The query functions prepare SQL on the database's connection, bind values in
 * placeholder order, run it through ExecOrFail and read columns by number, so a column list and
 * the indexes that read it must change together. ResultAt and BindResult are the two directions of
 * the same six columns, with nulls for an absent result. HistoryRecorder calls ReadSummary and
 * WriteSummary within one page's transaction.
 */
#include "history/history_queries.h"

#include <QSqlQuery>
#include <QVariant>

#include "history/history_database.h"

namespace lumetra {
namespace {

// The summary's columns after keyword, in the order SummaryAt reads them.
constexpr char kSummaryColumns[] =
    "keyword, latest_run, latest_at, latest_state, latest_position, latest_link, "
    "latest_reason, previous_run, previous_at, previous_state, previous_position, "
    "previous_link, previous_reason, best_position, best_link, best_at";

// Null and 0 stay apart: null gives an invalid QDateTime, while 0 is a real time, the start of
// 1970 in UTC. TimeValue is the reverse.
QDateTime TimeAt(const QVariant& value) {
    return value.isNull() ? QDateTime() : QDateTime::fromMSecsSinceEpoch(value.toLongLong());
}

QVariant TimeValue(const QDateTime& time) {
    return time.isValid() ? QVariant(time.toMSecsSinceEpoch())
                          : QVariant(QMetaType::fromType<qint64>());
}

// When present is false, value is ignored and a null of its type is bound, so callers can pass a
// default instead of branching.
template <typename T>
QVariant OrNull(bool present, const T& value) {
    return present ? QVariant::fromValue(value) : QVariant(QMetaType::fromType<T>());
}

// Reads six adjacent columns, starting at first. A null position comes back as 0, so position
// means something only when state is kRanked. The state is stored as its number: renumbering
// RankState would change what stored rows say.
RunResult ResultAt(const QSqlQuery& query, int first) {
    RunResult result;
    result.run = query.value(first).toLongLong();
    result.at = TimeAt(query.value(first + 1));
    result.state = static_cast<RankState>(query.value(first + 2).toInt());
    result.position = query.value(first + 3).toLongLong();
    result.link = query.value(first + 4).toString();
    result.reason = query.value(first + 5).toString();
    return result;
}

// Adds six values whether or not there is a result, since leaving one out would shift the later
// values to the wrong placeholders. An absent result becomes six nulls, and SummaryAt takes the
// null run as no previous run.
void BindResult(QSqlQuery& query, const std::optional<RunResult>& result) {
    const bool present = result.has_value();
    const RunResult value = result.value_or(RunResult{});
    query.addBindValue(OrNull(present, value.run));
    query.addBindValue(present ? TimeValue(value.at) : TimeValue({}));
    query.addBindValue(OrNull(present, static_cast<int>(value.state)));
    // A failed or unranked result stores a null position, so the struct's default 0 never looks
    // like a rank.
    query.addBindValue(OrNull(present && value.state == RankState::kRanked, value.position));
    query.addBindValue(OrNull(present, value.link));
    query.addBindValue(OrNull(present, value.reason));
}

// The indexes follow kSummaryColumns: keyword at 0, the latest result at 1 to 6, the previous one
// at 7 to 12, the best at 13 to 15.
KeywordSummary SummaryAt(const QSqlQuery& query) {
    KeywordSummary summary;
    summary.keyword = query.value(0).toString();
    summary.latest = ResultAt(query, 1);
    if (!query.value(7).isNull()) {
        summary.previous = ResultAt(query, 7);
    }
    if (!query.value(13).isNull()) {
        summary.bestPosition = query.value(13).toLongLong();
        summary.bestLink = query.value(14).toString();
        summary.bestAt = TimeAt(query.value(15));
    }
    return summary;
}

}  // namespace

std::optional<QStringList> HistoryTargets(HistoryDatabase& database, QString* error) {
    QSqlQuery query(database.Connection());
    query.setForwardOnly(true);
    query.prepare(QStringLiteral("SELECT DISTINCT target FROM keyword_summary ORDER BY target"));
    if (!ExecOrFail(database, query, error)) {
        return std::nullopt;
    }
    QStringList targets;
    while (query.next()) {
        targets << query.value(0).toString();
    }
    return targets;
}

std::optional<QList<KeywordSummary>> TargetSummary(HistoryDatabase& database, const QString& target,
                                                   QString* error) {
    QSqlQuery query(database.Connection());
    query.setForwardOnly(true);
    query.prepare(QStringLiteral("SELECT %1 FROM keyword_summary WHERE target = ? "
                                 "ORDER BY keyword")
                      .arg(QLatin1String(kSummaryColumns)));
    query.addBindValue(NotNull(target));
    if (!ExecOrFail(database, query, error)) {
        return std::nullopt;
    }
    QList<KeywordSummary> summaries;
    while (query.next()) {
        summaries.append(SummaryAt(query));
    }
    return summaries;
}

bool ReadSummary(HistoryDatabase& database, const QString& target, const QString& keyword,
                 std::optional<KeywordSummary>* summary, QString* error) {
    QSqlQuery query(database.Connection());
    query.setForwardOnly(true);
    query.prepare(QStringLiteral("SELECT %1 FROM keyword_summary WHERE target = ? AND "
                                 "keyword = ?")
                      .arg(QLatin1String(kSummaryColumns)));
    query.addBindValue(NotNull(target));
    query.addBindValue(NotNull(keyword));
    if (!ExecOrFail(database, query, error)) {
        return false;
    }
    // Cleared only once the query has run: a failed query leaves the caller's value as it was, and
    // no matching row leaves it empty.
    summary->reset();
    if (query.next()) {
        *summary = SummaryAt(query);
    }
    return true;
}

// The caller must know whether the row exists; WritePage passes what ReadSummary found. Both
// statements have their 17 placeholders in the same order, target and keyword last, so one series
// of bindings serves either. A new column has to go into the same place in both.
QString WriteSummary(HistoryDatabase& database, const QString& target,
                     const KeywordSummary& summary, bool replace) {
    QSqlQuery query(database.Connection());
    if (replace) {
        query.prepare(QStringLiteral(
            "UPDATE keyword_summary SET latest_run = ?, latest_at = ?, latest_state = ?, "
            "latest_position = ?, latest_link = ?, latest_reason = ?, previous_run = ?, "
            "previous_at = ?, previous_state = ?, previous_position = ?, previous_link = ?, "
            "previous_reason = ?, best_position = ?, best_link = ?, best_at = ? "
            "WHERE target = ? AND keyword = ?"));
    } else {
        query.prepare(QStringLiteral(
            "INSERT INTO keyword_summary (latest_run, latest_at, latest_state, "
            "latest_position, latest_link, latest_reason, previous_run, previous_at, "
            "previous_state, previous_position, previous_link, previous_reason, "
            "best_position, best_link, best_at, target, keyword) "
            "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"));
    }
    BindResult(query, summary.latest);
    BindResult(query, summary.previous);
    query.addBindValue(OrNull(summary.bestPosition.has_value(), summary.bestPosition.value_or(0)));
    query.addBindValue(OrNull(summary.bestPosition.has_value(), summary.bestLink));
    query.addBindValue(TimeValue(summary.bestAt));
    query.addBindValue(NotNull(target));
    query.addBindValue(NotNull(summary.keyword));
    QString error;
    ExecOrFail(database, query, &error);
    return error;
}

// Folds the rows of a run's pages into one point. If page 1 of run 7 has no position and page 2
// has 14, the first row starts an unranked point and the second merges into it, which leaves one
// point at 14.
std::optional<QList<SeriesPoint>> KeywordSeries(HistoryDatabase& database, const QString& target,
                                                const QString& keyword, QString* error) {
    QSqlQuery query(database.Connection());
    query.setForwardOnly(true);
    // Ordering by run_id keeps a run's pages together. The loop compares each row with the last
    // point only, so scattered rows would split a run into several points.
    query.prepare(QStringLiteral(
        "SELECT c.run_id, r.started_at, r.pages_asked, c.status, c.reason, c.position, c.link "
        "FROM checks c JOIN runs r ON r.id = c.run_id WHERE c.target = ? AND c.keyword = ? "
        "ORDER BY c.run_id, c.page"));
    query.addBindValue(NotNull(target));
    query.addBindValue(NotNull(keyword));
    if (!ExecOrFail(database, query, error)) {
        return std::nullopt;
    }
    QList<SeriesPoint> series;
    while (query.next()) {
        SeriesPoint point;
        point.result.run = query.value(0).toLongLong();
        point.result.at = TimeAt(query.value(1));
        point.pagesAsked = query.value(2).toInt();
        // CheckStatusName stores this same text for kFailed, so the two must change together. A
        // row neither failed nor with a position keeps the default kNotRanked.
        if (query.value(3).toString() == QLatin1String("failed")) {
            point.result.state = RankState::kFailed;
            point.result.reason = query.value(4).toString();
        } else if (!query.value(5).isNull()) {
            point.result.state = RankState::kRanked;
            point.result.position = query.value(5).toLongLong();
            point.result.link = query.value(6).toString();
        }
        if (!series.isEmpty() && series.last().result.run == point.result.run) {
            series.last().result = MergePages(series.last().result, point.result);
        } else {
            series.append(point);
        }
    }
    return series;
}

// Hands over each record while the query is still open and collects no list. A visit that returns
// false ends the loop early, yet the result is still true: false means that the query failed.
bool ForEachCheck(HistoryDatabase& database, const CheckFilter& filter,
                  const std::function<bool(const CheckRecord&)>& visit, QString* error) {
    // Fixed fragments for the filters given; the values are bound.
    QString where = QStringLiteral(" WHERE 1 = 1");
    if (filter.target) {
        where += QStringLiteral(" AND target = ?");
    }
    if (filter.keyword) {
        where += QStringLiteral(" AND keyword = ?");
    }
    if (filter.since) {
        where += QStringLiteral(" AND checked_at >= ?");
    }
    QSqlQuery query(database.Connection());
    query.setForwardOnly(true);
    query.prepare(QStringLiteral("SELECT checked_at, target, keyword, page, status, reason, "
                                 "position, link FROM checks") +
                  where + QStringLiteral(" ORDER BY checked_at, id"));
    // Placeholders are filled by position, so these tests must keep the order of those that built
    // the WHERE clause. With just keyword and since given, the keyword takes the first one and the
    // time the second.
    if (filter.target) {
        query.addBindValue(NotNull(*filter.target));
    }
    if (filter.keyword) {
        query.addBindValue(NotNull(*filter.keyword));
    }
    if (filter.since) {
        query.addBindValue(filter.since->toMSecsSinceEpoch());
    }
    if (!ExecOrFail(database, query, error)) {
        return false;
    }
    while (query.next()) {
        CheckRecord record;
        record.checkedAt = TimeAt(query.value(0));
        record.target = query.value(1).toString();
        record.keyword = query.value(2).toString();
        record.page = query.value(3).toInt();
        record.status = query.value(4).toString();
        record.reason = query.value(5).toString();
        if (!query.value(6).isNull()) {
            record.position = query.value(6).toLongLong();
        }
        record.link = query.value(7).toString();
        if (!visit(record)) {
            break;
        }
    }
    return true;
}

// 3 and 6 are the zero-based places of Page and Position. Moving a column means changing them and
// the order in CheckFields as well.
const RecordLayout& CheckLayout() {
    static const RecordLayout layout = {
        {QStringLiteral("Time"), QStringLiteral("Target"), QStringLiteral("Keyword"),
         QStringLiteral("Page"), QStringLiteral("Status"), QStringLiteral("Reason"),
         QStringLiteral("Position"), QStringLiteral("Link")},
        {3, 6},
        {}};
    return layout;
}

QStringList CheckFields(const CheckRecord& record) {
    // Qt's ISO text leaves out the offset for a plain local time. Converting to the same moment
    // with that offset fixed makes it appear, so the printed time stays unambiguous.
    const QDateTime local = record.checkedAt.toLocalTime();
    return {local.toOffsetFromUtc(local.offsetFromUtc()).toString(Qt::ISODate),
            record.target,
            record.keyword,
            QString::number(record.page),
            record.status,
            record.reason,
            record.position ? QString::number(*record.position) : QString(),
            record.link};
}

}  // namespace lumetra
