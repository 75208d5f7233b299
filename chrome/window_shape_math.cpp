/*
 * Turns a size in twips into whole pixels, each axis on its own with its own factor.
 */
#include "chrome/window_shape_math.h"

#include <cstdint>

#include "core/rounding.h"

namespace lumetra {
namespace {

int WholePixels(float twips, double twipsPerPixel) {
    const auto size = core::ToWholeClamped<std::int32_t>(static_cast<double>(twips));
    auto factor = core::ToWholeClamped<std::int32_t>(twipsPerPixel);
    if (factor <= 0) {
        factor = 1;
    }
    // 9220 twips at 15 twips per pixel give 614, the same as 9210 do.
    return size / factor;
}

}  // namespace

PixelSize OutlinePixelSize(float widthTwips, float heightTwips, double twipsPerPixelX,
                           double twipsPerPixelY) {
    return {WholePixels(widthTwips, twipsPerPixelX), WholePixels(heightTwips, twipsPerPixelY)};
}

}  // namespace lumetra
