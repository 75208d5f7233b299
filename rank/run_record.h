// What a rank run tells whoever keeps a record of it (the rank history): its start, each
// results page checked and its end. Plain values (Qt Core), so that a recorder needs nothing of
// the engine but this header.
#pragma once

#include <QDateTime>
#include <QList>
#include <QString>

#include <cstdint>
#include <utility>

#include "results/result_row.h"

namespace lumetra {

// How a run ended. kFailed carries the reason of the page that could not be loaded, kRefused
// that of a page by which the search service declined to answer (an error status such as 429
// or 503), kBrowserUnavailable the browser's. keyword and page name the page the run ended
// on (empty and 0 when it ended before one).
struct RunOutcome {
    enum class Kind {
        kCompleted,
        kAbortedByUser,
        kTimedOut,
        kFailed,
        kRefused,
        kBrowserUnavailable
    };
    RunOutcome() = default;
    RunOutcome(Kind k, QString why, QString onKeyword = {}, std::int32_t onPage = 0)
        : kind(k), reason(std::move(why)), keyword(std::move(onKeyword)), page(onPage) {}

    Kind kind = Kind::kCompleted;
    QString reason;
    QString keyword;
    std::int32_t page = 0;
    // Keywords given up on while the run went on with the next (RankRunPolicy::keepGoing).
    int failedKeywords = 0;

    friend bool operator==(const RunOutcome&, const RunOutcome&) = default;
};

struct RunStartInfo {
    QDateTime startedAt;  // UTC
    QString searchHost;
    QString target;  // the URL box's text
    std::int32_t pagesAsked = 0;
};

// One results page of a keyword, once it has been read or has failed. A failed or refused
// page is a failure, never "not ranked".
struct PageCheck {
    enum class Status { kRead, kNoResults, kLastPage, kFailed };
    QString keyword;
    std::int32_t page = 0;
    Status status = Status::kRead;
    QString reason;         // kFailed: why
    QList<ResultRow> rows;  // the rows the page listed
    QDateTime checkedAt;    // UTC
};

// Each call returns a status log line for the run to show (a note that recording failed), or
// nothing. Calls come on the run's thread, in order: RunStarted, PageChecked for each page,
// RunEnded.
class RunRecorder {
  public:
    virtual ~RunRecorder() = default;
    virtual QString RunStarted(const RunStartInfo& start) = 0;
    virtual QString PageChecked(const PageCheck& check) = 0;
    virtual QString RunEnded(const RunOutcome& outcome) = 0;
};

}  // namespace lumetra
