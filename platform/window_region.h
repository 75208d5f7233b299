// The outline of a window as a region: CreateRoundRectRegion builds the rounded rectangle
// that GDI's round-rect region gives, SetWindowRegion makes it the window's shape.
#pragma once

#include <QRegion>

#include <vector>

class QWidget;

namespace lumetra::platform {

// One run of pixels inside the region: row y, columns [x0, x1).
struct RegionSpan {
    int y;
    int x0;
    int x1;
};

// The pixels of the rounded rectangle from (left, top) to (right, bottom), the right and
// bottom edges excluded, with corners cut by an ellipse of ellipseWidth x ellipseHeight.
std::vector<RegionSpan> RoundRectSpans(int left, int top, int right, int bottom, int ellipseWidth,
                                       int ellipseHeight);

QRegion CreateRoundRectRegion(int left, int top, int right, int bottom, int ellipseWidth,
                              int ellipseHeight);

// Shapes the top-level window: only the region's pixels belong to it and are drawn.
void SetWindowRegion(QWidget* window, const QRegion& region);

}  // namespace lumetra::platform
