/*
 * Computes the window's texts, title slide and colour fade from plain values, keeping no state of
 * its own. A slide's state is the SlideMotion its caller holds: BeginSlide fills it, then
 * SlideDone is asked before each SlideStep. For a fade, FadeStepCount supplies the divisor of
 * FadeStepDelta.
 */
#include "window/window_logic.h"

#include <algorithm>

#include "core/rounding.h"

namespace lumetra {

QString SubstituteProductName(QString text, const QString& productName) {
    const QString token = QString::fromUtf16(kProductNameToken);
    qsizetype position = 0;
    while ((position = text.indexOf(token, position, Qt::CaseSensitive)) >= 0) {
        text.replace(position, token.size(), productName);
        // The search goes on where the name was put. A name that itself holds the token
        // is stepped over, or it would be expanded for ever.
        if (productName.contains(token)) {
            position += productName.size();
        }
    }
    return text;
}

QString WelcomeLine(const QString& loginName) {
    return QStringLiteral("Welcome, ") + loginName;
}

QString VersionLine(int major, int minor) {
    return QStringLiteral("Version %1.%2").arg(major).arg(minor);
}

SlideMotion BeginSlide(float width) {
    return {static_cast<double>(width) * 0.1, -(static_cast<double>(width) * 0.001)};
}

float SlideStep(float left, SlideMotion& motion) {
    motion.speed += motion.change;
    return static_cast<float>(left + motion.speed);
}

bool SlideDone(float left, const SlideMotion& motion) {
    // Looks at the speed the next step would use, since SlideStep changes it before moving. A
    // width of 0 is therefore over at once.
    return left >= kSlideEndLeft || motion.speed + motion.change <= 0;
}

std::vector<float> SlideInPositions(float width) {
    std::vector<float> positions;
    SlideMotion motion = BeginSlide(width);
    float left = -width;
    while (!SlideDone(left, motion)) {
        left = SlideStep(left, motion);
        positions.push_back(left);
    }
    // The last step may overshoot 120 or stop short of it, so the end place is added in either
    // case.
    positions.push_back(kSlideEndLeft);
    return positions;
}

std::int32_t FadeStepCount(std::int32_t duration, std::int32_t interval) {
    if (interval <= 0) {
        return 1;
    }
    return std::max<std::int32_t>(1, duration / interval);
}

FadeRgb FadeStepDelta(const FadeRgb& from, const FadeRgb& to, std::int32_t steps) {
    // Must not be zero; FadeStepCount never returns less than 1.
    const double n = steps;
    return {static_cast<float>((static_cast<double>(to.red) - from.red) / n),
            static_cast<float>((static_cast<double>(to.green) - from.green) / n),
            static_cast<float>((static_cast<double>(to.blue) - from.blue) / n)};
}

int ShownChannel(float value) {
    // Rounds first, then limits: 178.5 shows as 178, -3 as 0.
    return std::clamp(core::ToWholeClamped<int>(static_cast<double>(value)), 0, 255);
}

std::int32_t ShownColor(const FadeRgb& color) {
    return ShownChannel(color.red) + 256 * ShownChannel(color.green) +
           65536 * ShownChannel(color.blue);
}

}  // namespace lumetra
