/*
 * Combines page results into run results and run results into a keyword's summary, using values
 * alone and no database. WithPage picks the run a page belongs to by comparing run numbers and
 * leaves pages of the same run to MergePages.
 */
#include "history/rank_history.h"

namespace lumetra {

RunResult MergePages(const RunResult& a, const RunResult& b) {
    if (a.state == RankState::kRanked && b.state == RankState::kRanked) {
        return b.position < a.position ? b : a;
    }
    // The order of this list is the priority: ranked beats failed, and failed beats not ranked.
    // When b wins it still takes a's time.
    for (const RankState state : {RankState::kRanked, RankState::kFailed}) {
        if (a.state == state) {
            return a;
        }
        if (b.state == state) {
            RunResult merged = b;
            merged.at = a.at;
            return merged;
        }
    }
    return a;
}

KeywordSummary WithPage(std::optional<KeywordSummary> summary, const QString& keyword,
                        const RunResult& page) {
    if (!summary) {
        summary = KeywordSummary{keyword, page, std::nullopt, std::nullopt, {}, {}};
    } else if (page.run == summary->latest.run) {
        summary->latest = MergePages(summary->latest, page);
    } else if (page.run > summary->latest.run) {
        summary->previous = summary->latest;
        summary->latest = page;
    } else if (summary->previous && page.run == summary->previous->run) {
        summary->previous = MergePages(*summary->previous, page);
    } else if (!summary->previous || page.run > summary->previous->run) {
        // With latest 9 and previous 5, a page of run 8 replaces 5, while one of run 4 changes
        // neither.
        summary->previous = page;
    }
    // Also runs for a new summary. An equal position keeps the earlier link and time.
    if (page.state == RankState::kRanked &&
        (!summary->bestPosition || page.position < *summary->bestPosition)) {
        summary->bestPosition = page.position;
        summary->bestLink = page.link;
        summary->bestAt = page.at;
    }
    return *summary;
}

QString RankChangeText(const std::optional<RunResult>& previous, const RunResult& latest) {
    if (latest.state == RankState::kFailed) {
        return QStringLiteral("failed");
    }
    const bool before = previous && previous->state == RankState::kRanked;
    if (latest.state != RankState::kRanked) {
        return before ? QStringLiteral("lost") : QString();
    }
    if (!before) {
        return QStringLiteral("new");
    }
    // Smaller is better, so from 8 to 5 gives 3, a rise.
    const qint64 up = previous->position - latest.position;
    if (up == 0) {
        return QStringLiteral("=");
    }
    return (up > 0 ? QStringLiteral("\u25B2") : QStringLiteral("\u25BC")) +
           QString::number(up > 0 ? up : -up);
}

}  // namespace lumetra
