/*
 * Rounds by how far a value lies above its floor; on an exact half the floor's parity decides.
 */
#include "core/rounding.h"

namespace lumetra::core {

double RoundHalfEven(double x) {
    if (!std::isfinite(x)) {
        return x;
    }
    const double down = std::floor(x);
    const double diff = x - down;  // exact for every finite double
    if (diff < 0.5) {
        return down;
    }
    if (diff > 0.5) {
        return down + 1.0;
    }
    // 2.5 stays at 2, 3.5 goes up to 4, and -2.5, whose floor is -3, goes up to -2.
    return std::fmod(down, 2.0) == 0.0 ? down : down + 1.0;
}

}  // namespace lumetra::core
