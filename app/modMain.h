// modMain: the one procedure that lives outside the window.
#pragma once

class QWidget;

namespace lumetra::modMain {

// Hands the window to the window system's move loop; returns once the button is released.
// Does nothing unless the window system says that the left button is held right now.
void DragWindow(QWidget* window);

}  // namespace lumetra::modMain
