// The window's rounded outline.
#include "app/frmMain.h"
#include "chrome/window_shape_math.h"
#include "platform/system.h"
#include "platform/window_region.h"

namespace lumetra {

// The region is computed from the window's present size, so it must be applied again after each
// size change; LayoutWindow does so as its last step, after Move.
void frmMain::ApplyRoundedRegion() {
    const platform::ScreenMetrics screen = platform::Screen();
    const PixelSize size =
        OutlinePixelSize(Width(), Height(), screen.twipsPerPixelX, screen.twipsPerPixelY);
    platform::SetWindowRegion(
        this, platform::CreateRoundRectRegion(0, 0, size.width, size.height, kOutlineCornerPixels,
                                              kOutlineCornerPixels));
}

}  // namespace lumetra
