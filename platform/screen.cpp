// The primary screen's metrics and the pointer's position, from Qt.
#include "platform/screen.h"

#include <QCursor>
#include <QGuiApplication>
#include <QScreen>

namespace lumetra::platform {
namespace {

std::function<QPoint()>& CursorOverride() {
    static std::function<QPoint()> source;
    return source;
}

// Holds a pointer, not a copy: the metrics given to SetScreenForTesting must stay alive until they
// are replaced or reset.
const ScreenMetrics*& ScreenOverride() {
    static const ScreenMetrics* metrics = nullptr;
    return metrics;
}

}  // namespace

ScreenMetrics Screen() {
    if (ScreenOverride()) {
        return *ScreenOverride();
    }
    // The struct's defaults stand when there is no primary screen; a factor also keeps its default
    // when the dpi of its axis is not positive.
    ScreenMetrics metrics;
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        const double dpiX = screen->logicalDotsPerInchX();
        const double dpiY = screen->logicalDotsPerInchY();
        if (dpiX > 0) {
            // An inch has 1440 twips, so 96 dpi gives 15 twips per pixel and 144 dpi gives 10.
            metrics.twipsPerPixelX = 1440.0 / dpiX;
        }
        if (dpiY > 0) {
            metrics.twipsPerPixelY = 1440.0 / dpiY;
        }
        metrics.widthPx = screen->geometry().width();
        metrics.heightPx = screen->geometry().height();
    }
    return metrics;
}

void SetScreenForTesting(const ScreenMetrics* metrics) {
    ScreenOverride() = metrics;
}

QPoint CursorPosition() {
    return CursorOverride() ? CursorOverride()() : QCursor::pos();
}

// An empty source brings back the real pointer position.
void SetCursorForTesting(std::function<QPoint()> source) {
    CursorOverride() = std::move(source);
}

}  // namespace lumetra::platform
