// When a MouseMove over a drag handle (any lblTitle, any ImgBG) starts a window drag.
#pragma once

namespace lumetra::chrome {

// The button state is the set of held buttons (1 left, 2 right, 4 middle): only the left
// button alone starts a drag, not left together with another.
constexpr bool StartsWindowDrag(int buttonState) {
    return buttonState == 1;
}

}  // namespace lumetra::chrome
