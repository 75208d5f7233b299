// Conversions to whole numbers as the classic runtime makes them: the nearest whole number,
// a half going to the even neighbour, with values beyond the target range clamped to it
// (and NaN taken as 0) instead of overflowing.
#pragma once

#include <cmath>
#include <limits>

namespace lumetra::core {

// Rounds half to even, whatever the floating-point environment's rounding mode is; the
// result is still a double.
double RoundHalfEven(double value);

// value made whole (half to even) and clamped to Int's range; NaN gives 0.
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

}  // namespace lumetra::core
