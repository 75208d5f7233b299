// The resize grip's drag: a 50 ms poll that lays the window out from a reference taken at the
// first tick. Cursor positions and twips-per-pixel factors are passed in, so the arithmetic
// runs without a window.
#pragma once

#include <cstdint>
#include <optional>

namespace lumetra::chrome {

struct CursorPos {
    std::int32_t x = 0;
    std::int32_t y = 0;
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

// Nearest whole number, a half to the even neighbour; values beyond the 32-bit range are held
// at its ends and NaN gives 0, so no input leads to undefined conversions.
std::int32_t RoundToInt32(double value);

inline constexpr int kResizeTimerIntervalMs = 50;

class ResizeDrag {
  public:
    bool ResizeActive = false;
    CursorPos ResizeStartCursor;
    std::int32_t ResizeStartWidth = 0;
    std::int32_t ResizeStartHeight = 0;

    // Whether tmrResize must run.
    bool TimerEnabled() const { return timerEnabled_; }

    // Only button 1 (left) counts for either.
    void MouseDown(int button);
    void MouseUp(int button);

    // One tick of tmrResize. The first tick after a press takes the reference; every tick
    // returns the layout for the cursor's travel since then. Nothing while the timer is off.
    std::optional<LayoutRequest> Tick(CursorPos cursor, const WindowFrame& window,
                                      float twipsPerPixelX, float twipsPerPixelY);

  private:
    bool timerEnabled_ = false;
};

// LayoutWindow's arguments for the maximize button: the whole screen from 0, 0.
LayoutRequest MaximizeRequest(double screenWidthTwips, double screenHeightTwips);

}  // namespace lumetra::chrome
