/*
 * Computes the rounded outline row by row as horizontal pixel runs, joins the runs into a QRegion
 * and sets that region as a widget's mask. An empty or inverted rectangle yields no runs and so an
 * empty region.
 */
#include "platform/window_region.h"

#include <QWidget>

#include <algorithm>
#include <cmath>

namespace lumetra::platform {

std::vector<RegionSpan> RoundRectSpans(int left, int top, int right, int bottom, int ellipseWidth,
                                       int ellipseHeight) {
    std::vector<RegionSpan> spans;
    const int width = right - left;
    const int height = bottom - top;
    if (width <= 0 || height <= 0) {
        return spans;
    }
    // An ellipse larger than the rectangle is cut down to it, as GDI does.
    const double rx = std::min(ellipseWidth, width) / 2.0;
    const double ry = std::min(ellipseHeight, height) / 2.0;
    spans.reserve(static_cast<size_t>(height));
    for (int row = 0; row < height; ++row) {
        // Distance of the row's centre from the nearer horizontal edge.
        const double fromEdge = std::min(row, height - 1 - row) + 0.5;
        int inset = 0;
        // Rows are measured at their centre, and those nearer to an edge than ry are drawn in on
        // both sides. For a 10 x 10 rectangle and a 4 x 4 ellipse, rx = ry = 2: row 0 has fromEdge
        // 0.5 and dy 0.75, so its inset is 0.68, rounded to 1; row 1 gives 0.06, rounded to 0.
        if (ry > 0 && fromEdge < ry) {
            const double dy = (ry - fromEdge) / ry;
            inset = static_cast<int>(std::lround(rx - rx * std::sqrt(std::max(0.0, 1 - dy * dy))));
        }
        if (width - 2 * inset > 0) {
            spans.push_back({top + row, left + inset, right - inset});
        }
    }
    return spans;
}

QRegion CreateRoundRectRegion(int left, int top, int right, int bottom, int ellipseWidth,
                              int ellipseHeight) {
    QRegion region;
    for (const RegionSpan& span :
         RoundRectSpans(left, top, right, bottom, ellipseWidth, ellipseHeight)) {
        region += QRect(span.x0, span.y, span.x1 - span.x0, 1);
    }
    return region;
}

void SetWindowRegion(QWidget* window, const QRegion& region) {
    window->setMask(region);
    window->update();
}

}  // namespace lumetra::platform
