// Conversions to whole numbers as the classic runtime makes them: the nearest whole number,
// a half going to the even neighbour, with values beyond the target range clamped to it
// (and NaN taken as 0) instead of overflowing.
#pragma once

#include <cmath>
#include <cstdint>
#include <limits>

namespace lumetra {

// Rounds half to even; the result is still a double.
inline double RoundHalfEven(double value) {
    // nearbyint rounds to nearest-even in the default rounding mode.
    return std::nearbyint(value);
}

template <typename Int>
Int ToWholeClamped(double value) {
    if (std::isnan(value)) {
        return 0;
    }
    const double rounded = RoundHalfEven(value);
    if (rounded <= static_cast<double>(std::numeric_limits<Int>::min())) {
        return std::numeric_limits<Int>::min();
    }
    if (rounded >= static_cast<double>(std::numeric_limits<Int>::max())) {
        return std::numeric_limits<Int>::max();
    }
    return static_cast<Int>(rounded);
}

}  // namespace lumetra
