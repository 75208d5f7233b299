// The screen: its twips-per-pixel factors and size, and the pointer's position on it; each
// with a seam for tests.
#pragma once

#include <QPoint>

#include <functional>

namespace lumetra::platform {

struct ScreenMetrics {
    double twipsPerPixelX = 15.0;
    double twipsPerPixelY = 15.0;
    int widthPx = 1024;  // primary screen, whole, in pixels
    int heightPx = 768;
};

ScreenMetrics Screen();
void SetScreenForTesting(const ScreenMetrics* metrics);  // nullptr restores the real one

// The pointer's position in screen pixels.
QPoint CursorPosition();
void SetCursorForTesting(std::function<QPoint()> source);

}  // namespace lumetra::platform
