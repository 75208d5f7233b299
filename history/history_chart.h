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
    // The time axis: the first and last run, widened by a fiftieth of the span and at least
    // twelve hours on each side so that no marker sits on the frame.
    qint64 firstMs = 0;
    qint64 lastMs = 0;
};

ChartLayout LayOutChart(const QList<SeriesPoint>& series);

// The index of the point nearest in time to ms (for the tool tip of what the pointer is on);
// -1 for an empty series.
qsizetype NearestPoint(const QList<SeriesPoint>& series, double ms);

// "2026-01-05 08:00 · position 3 · https://..." (local time), "… · not in the first 2
// pages", "… · failed: The page timed out."
QString PointToolTip(const SeriesPoint& point);

}  // namespace lumetra
