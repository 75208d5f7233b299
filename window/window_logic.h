// The arithmetic of the main window, free of widgets: the product-name token, the panel
// title's slide-in, the About line's colour fade and the texts written at start-up.
#pragma once

#include <QString>

#include <cstdint>
#include <vector>

namespace lumetra {

// The token that stands for the product name in the window's texts.
inline constexpr char16_t kProductNameToken[] = u"%dummy%";

// Replaces every occurrence of the token (case matters) by the product name, scanning on
// from where each replacement was put.
QString SubstituteProductName(QString text, const QString& productName);

QString WelcomeLine(const QString& loginName);
QString VersionLine(int major, int minor);

// ---- Title slide-in ----------------------------------------------------------------------

inline constexpr float kSlideEndLeft = 120.0f;
inline constexpr int kSlideStepMs = 20;

struct SlideMotion {
    double speed;   // twips per step
    double change;  // added to the speed before each step
};

// The motion for a title of the given width: first speed a tenth of it, slowing by a
// thousandth of it per step. The title starts at Left = -width.
SlideMotion BeginSlide(float width);

// One step: the speed changes, then the title moves by it. Returns the new Left.
float SlideStep(float left, SlideMotion& motion);

// True when the slide is over for a title at this Left: it has reached the end, or it can
// no longer get there because it has stopped moving forwards.
bool SlideDone(float left, const SlideMotion& motion);

// Every Left the title takes from the first step to the final 120.
std::vector<float> SlideInPositions(float width);

// ---- About fade --------------------------------------------------------------------------

struct FadeRgb {
    float red = 0;
    float green = 0;
    float blue = 0;
};

// Steps of a fade: the duration in whole intervals, at least one.
std::int32_t FadeStepCount(std::int32_t duration, std::int32_t interval);

// Per-step change of each channel, computed in double and kept in single precision.
FadeRgb FadeStepDelta(const FadeRgb& from, const FadeRgb& to, std::int32_t steps);

// A channel as shown: the nearest whole number, halves to even, within 0 to 255.
int ShownChannel(float value);

// The colour as a number: red + 256 * green + 65536 * blue.
std::int32_t ShownColor(const FadeRgb& color);

}  // namespace lumetra
