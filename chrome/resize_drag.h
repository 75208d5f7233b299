// The resize grip's drag: a 50 ms poll that lays the window out from a reference taken at the
// first tick. Cursor positions and twips-per-pixel factors are passed in, so the arithmetic
// runs without a window.
#pragma once

#include <cstdint>

namespace lumetra::chrome {

struct CursorPos {
    std::int32_t x = 0;
    std::int32_t y = 0;
};

// The window's resize state (its fields carry the window's names for them).
struct ResizeReference {
    bool ResizeActive = false;  // the reference has been taken
    CursorPos ResizeStartCursor;
    std::int32_t ResizeStartWidth = 0;
    std::int32_t ResizeStartHeight = 0;
};

// The window's current frame in twips, as the window reports it.
struct WindowFrame {
    double Left = 0;
    double Top = 0;
    double Width = 0;
    double Height = 0;
};

// The four arguments of LayoutWindow.
struct LayoutRequest {
    std::int32_t left = 0;
    std::int32_t top = 0;
    std::int32_t width = 0;
    std::int32_t height = 0;
};

inline constexpr int kResizeTimerIntervalMs = 50;

// Nearest whole number, a half to the even neighbour; values beyond the 32-bit range are held
// at its ends and NaN gives 0, so no input leads to an undefined conversion.
std::int32_t RoundToInt32(double value);

// A press on the grip: true when it starts the poll (left button only). Nothing is recorded.
bool ResizeMouseDown(int button);

// A release on the grip: true when it ends the drag (left button only); the reference is
// dropped then and the poll must stop.
bool ResizeMouseUp(ResizeReference& state, int button);

// One tick of the poll. The first tick of a drag takes the reference (cursor and the window's
// size made whole); every tick asks for a layout at the reference size plus the cursor's
// travel times the factors, rounded, with the window's edges made whole so that it stays put.
LayoutRequest ResizeTick(ResizeReference& state, CursorPos cursor, const WindowFrame& window,
                         double twipsPerPixelX, double twipsPerPixelY);

// LayoutWindow's arguments for the maximize button: the whole screen from 0, 0.
LayoutRequest MaximizeRequest(double screenWidthTwips, double screenHeightTwips);

}  // namespace lumetra::chrome
