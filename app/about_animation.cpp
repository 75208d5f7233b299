// The About panel's rotating line and its fade from white to black.
#include "app/frmMain.h"

namespace lumetra {

namespace {

// Red sits in the lowest byte and blue in the third, so 0x0000FF gives pure red and 0xFF0000 pure
// blue; the top byte is ignored.
QColor AsQColor(std::int32_t rgb) {
    return QColor(rgb & 0xFF, (rgb >> 8) & 0xFF, (rgb >> 16) & 0xFF);
}

}  // namespace

void frmMain::tmrAbt_Timer() {
    lblAbt->SetCaption(AboutLines.value(AboutLineIndex));
    AboutLineIndex += 1;
    if (AboutLineIndex > AboutLines.size() - 1) {
        AboutLineIndex = 0;
    }
    BeginAboutFade({255, 255, 255}, {0, 0, 0}, 2000);
}

void frmMain::BeginAboutFade(FadeRgb from, FadeRgb to, std::int32_t duration) {
    FadeInterval = tmrFade->Interval();
    FadeSteps = FadeStepCount(duration, FadeInterval);
    FadeDelta = FadeStepDelta(from, to, FadeSteps);
    FadeColor = from;
    lblAbt->SetForeColor(AsQColor(ShownColor(FadeColor)));
    tmrFade->SetEnabled(true);
}

void frmMain::tmrFade_Timer() {
    // Counting from 0 with FadeSteps at 40, ticks 1 to 41 paint a colour, the last one 40 deltas
    // from the start, and tick 42 resets the count and stops the timer.
    if (FadeCount > FadeSteps) {
        FadeCount = 0;
        tmrFade->SetEnabled(false);
        return;
    }
    FadeCount += 1;
    lblAbt->SetForeColor(AsQColor(ShownColor(FadeColor)));
    FadeColor.red += FadeDelta.red;
    FadeColor.green += FadeDelta.green;
    FadeColor.blue += FadeDelta.blue;
}

}  // namespace lumetra
