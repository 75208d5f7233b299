// The arithmetic of a keyword's chart, free of widgets: the position axis (rank 1 at the top,
// down to the worst position seen plus a margin, never a fixed 100), the lines between
// consecutive ranked runs, a failed check as a gap with a marker, "not in the first N pages"
// below the positions, and each point's tool tip.
#pragma once

#include <QList>
#include <QPointF>
#include <QString>

#include "history/history_queries.h"

namespace lumetra {

struct ChartLayout {
    // The position axis, drawn reversed: axisTop (1) at the top, axisBottom at the bottom.
    double axisTop = 1;
    double axisBottom = 1;
    // Where "not in the first N pages" is drawn: the bottom line, below every position.
    double notRankedLevel = 1;
    // Points are (milliseconds since the epoch, position); one line per run of consecutive
    // ranked checks. Each point's index in the series is kept to find its tool tip.
    struct Point {
        QPointF at;
        qsizetype index = 0;
    };
    QList<QList<Point>> lines;
    QList<Point> failed;     // drawn where the line would have passed
    QList<Point> notRanked;  // drawn at notRankedLevel
    qint64 firstMs = 0;      // the time axis
    qint64 lastMs = 0;
};

ChartLayout LayOutChart(const QList<SeriesPoint>& series);

// "2026-01-05 08:00 · position 3 · https://..." (local time), "… · not in the first 2
// pages", "… · failed: The page timed out."
QString PointToolTip(const SeriesPoint& point);

}  // namespace lumetra
