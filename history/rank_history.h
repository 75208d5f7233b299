// The rank history's values and their pure arithmetic: what a keyword's check came to in one
// run (ranked at a position, not in the checked pages, or failed: a failure is never "not
// ranked"), how the pages of a run merge, how a keyword's summary moves on with each page,
// and the change shown between two runs.
#pragma once

#include <QDateTime>
#include <QString>

#include <optional>

namespace lumetra {

enum class RankState { kRanked = 0, kNotRanked = 1, kFailed = 2 };

// A keyword's result in one run (or, before merging, on one page of it).
struct RunResult {
    qint64 run = -1;
    QDateTime at;  // when the run started
    RankState state = RankState::kNotRanked;
    qint64 position = 0;  // kRanked: the best position
    QString link;         // kRanked: the link at that position
    QString reason;       // kFailed: why
    friend bool operator==(const RunResult&, const RunResult&) = default;
};

// Two pages of one run: the best position wins; without any, a failed page makes the run's
// result failed (the keyword may have been on it), else it is not ranked.
RunResult MergePages(const RunResult& a, const RunResult& b);

// What the history keeps per target and keyword, so the window need not read every check.
struct KeywordSummary {
    QString keyword;
    RunResult latest;
    std::optional<RunResult> previous;
    std::optional<qint64> bestPosition;
    QString bestLink;
    QDateTime bestAt;
    friend bool operator==(const KeywordSummary&, const KeywordSummary&) = default;
};

// The summary after one more page (page.run is its run): a page of the latest or previous
// run merges into it, a page of a newer run makes it the latest and the latest the previous;
// a page of an older run only counts for the best position.
KeywordSummary WithPage(std::optional<KeywordSummary> summary, const QString& keyword,
                        const RunResult& page);

// The change column: "▲3" (three places up), "▼2", "=" (the same), "new" (ranked now, not
// before or never checked), "lost" (ranked before, not now), "failed" (the latest check
// failed), "" (not ranked either time).
QString RankChangeText(const std::optional<RunResult>& previous, const RunResult& latest);

}  // namespace lumetra
