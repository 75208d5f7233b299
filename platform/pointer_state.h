// Whether the left mouse button is held right now.
#pragma once

namespace lumetra::platform {

// Asks the X server where there is one: Qt's own idea of the buttons goes stale while the
// window manager holds the pointer (during a system move) or when a release went elsewhere.
// Elsewhere, Qt's idea of the buttons.
bool LeftButtonHeld();

}  // namespace lumetra::platform
