/*
 * Works out where the points of a keyword's chart go and which of them the pointer means.
 * LayOutChart first fixes both axes, then walks the series and puts each run into lines, failed or
 * notRanked together with its index. NearestPoint returns an index into the same series, and
 * PointToolTip words the entry found there. The series has to be in time order, because its first
 * and last entries are taken as the ends of the time axis and adjacent ranked entries are joined.
 */
#include "history/history_chart.h"

#include <algorithm>
#include <cmath>

namespace lumetra {

ChartLayout LayOutChart(const QList<SeriesPoint>& series) {
    ChartLayout layout;
    // Starting at 1 gives a series without a ranked run a usable axis, from 1 to 3.
    qint64 worst = 1;
    for (const SeriesPoint& point : series) {
        if (point.result.state == RankState::kRanked) {
            worst = std::max(worst, point.result.position);
        }
    }
    // A tenth of the range, at least two places, keeps the worst point off the bottom line.
    const qint64 margin = std::max<qint64>(2, (worst + 9) / 10);
    // A worst position of 95 gets a margin of 10 and ends the axis at 105; a worst of 3 gets the
    // minimum of 2 and ends it at 5.
    layout.axisBottom = static_cast<double>(worst + margin);
    layout.notRankedLevel = layout.axisBottom;
    if (!series.isEmpty()) {
        constexpr qint64 kHalfDay = 12 * 3600 * 1000;
        const qint64 first = series.first().result.at.toMSecsSinceEpoch();
        const qint64 last = series.last().result.at.toMSecsSinceEpoch();
        // The half day wins up to a span of 25 days; 100 days get 2 days on each side. A single
        // run has span 0 and still gets an axis one day wide.
        const qint64 pad = std::max(kHalfDay, (last - first) / 50);
        layout.firstMs = first - pad;
        layout.lastMs = last + pad;
    }
    // True while the last list in lines may still grow. Any run that is not ranked clears it, so
    // the next ranked one starts a new list: ranked, failed, ranked gives two lines of one point
    // each.
    bool lineOpen = false;
    for (qsizetype i = 0; i < series.size(); ++i) {
        const RunResult& result = series[i].result;
        const double x = static_cast<double>(result.at.toMSecsSinceEpoch());
        switch (result.state) {
            case RankState::kRanked:
                if (!lineOpen) {
                    layout.lines.append(QList<ChartLayout::Point>());
                    lineOpen = true;
                }
                layout.lines.last().append(
                    ChartLayout::Point{{x, static_cast<double>(result.position)}, i});
                break;
            case RankState::kNotRanked:
                lineOpen = false;
                layout.notRanked.append(ChartLayout::Point{{x, layout.notRankedLevel}, i});
                break;
            case RankState::kFailed: {
                lineOpen = false;
                // Between the nearest ranked neighbours, or on the one there is.
                std::optional<double> before;
                std::optional<double> after;
                // Both searches pass over failed and not ranked runs, so a neighbour may be
                // several runs away. Positions 4 and 9 put the marker at 6.5.
                for (qsizetype j = i - 1; j >= 0 && !before; --j) {
                    if (series[j].result.state == RankState::kRanked) {
                        before = static_cast<double>(series[j].result.position);
                    }
                }
                for (qsizetype j = i + 1; j < series.size() && !after; ++j) {
                    if (series[j].result.state == RankState::kRanked) {
                        after = static_cast<double>(series[j].result.position);
                    }
                }
                // With no ranked run at all the axis is 1 to 3, and the marker lands in the middle
                // at 2.
                const double y = before && after ? (*before + *after) / 2
                                 : before        ? *before
                                 : after         ? *after
                                                 : (layout.axisTop + layout.axisBottom) / 2;
                layout.failed.append(ChartLayout::Point{{x, y}, i});
                break;
            }
        }
    }
    return layout;
}

qsizetype NearestPoint(const QList<SeriesPoint>& series, double ms) {
    qsizetype nearest = -1;
    double distance = 0;
    for (qsizetype i = 0; i < series.size(); ++i) {
        const double d =
            std::abs(static_cast<double>(series[i].result.at.toMSecsSinceEpoch()) - ms);
        // The first point is taken whatever its distance; after that only a strictly smaller one
        // wins, so the earlier of two equally near points is kept.
        if (nearest < 0 || d < distance) {
            nearest = i;
            distance = d;
        }
    }
    return nearest;
}

QString PointToolTip(const SeriesPoint& point) {
    const QString when = point.result.at.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm"));
    switch (point.result.state) {
        case RankState::kRanked:
            // The link goes in last, since a later arg call could take a percent sequence inside
            // it for a placeholder.
            return QStringLiteral("%1 \u00B7 position %2 \u00B7 %3")
                .arg(when)
                .arg(point.result.position)
                .arg(point.result.link);
        case RankState::kFailed:
            // Both texts are filled in by one call, so a %1 or %2 inside the reason stays as it
            // is.
            return QStringLiteral("%1 \u00B7 failed: %2").arg(when, point.result.reason);
        case RankState::kNotRanked:
            break;
    }
    return QStringLiteral("%1 \u00B7 not in the first %2 %3")
        .arg(when)
        .arg(point.pagesAsked)
        .arg(point.pagesAsked == 1 ? QStringLiteral("page") : QStringLiteral("pages"));
}

}  // namespace lumetra
