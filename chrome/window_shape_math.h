// Pixel size of the window's outline from its size in twips.
#pragma once

namespace lumetra {

struct PixelSize {
    int width;
    int height;
};

// Size and factor are each made whole (nearest, halves to even), then divided with the
// remainder dropped: no pixel is added. A factor that rounds to 0 counts as 1.
PixelSize OutlinePixelSize(float widthTwips, float heightTwips, double twipsPerPixelX,
                           double twipsPerPixelY);

// The corner ellipse of the outline, in pixels; it does not scale.
inline constexpr int kOutlineCornerPixels = 15;

}  // namespace lumetra
