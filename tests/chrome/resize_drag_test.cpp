#include "chrome/resize_drag.h"
#include "chrome/layout_math.h"

#include <gtest/gtest.h>

#include <limits>

namespace lumetra::chrome {
namespace {

enum class Step { Down, Up, Tick };

struct DragStep {
    const char* what;
    Step step;
    int button;          // for Down and Up
    CursorPos cursor;    // for Tick
    bool laidOut;        // a tick that produced a layout
    bool active;         // ResizeActive afterwards
    std::int32_t width;  // the window's size afterwards
    std::int32_t height;
};

// A drag at 15 twips per pixel from a 12000 x 9000 window at 1500, 3000. Each tick's request
// goes through the minimum as LayoutWindow does, and the window takes the clamped size.
const DragStep kDrag[] = {
    {"right press does nothing", Step::Down, 2, {}, false, false, 12000, 9000},
    {"no tick without a left press", Step::Tick, 0, {500, 400}, false, false, 12000, 9000},
    {"left press", Step::Down, 1, {}, false, false, 12000, 9000},
    {"first tick takes the reference", Step::Tick, 0, {500, 400}, true, true, 12000, 9000},
    {"a still cursor lays out again", Step::Tick, 0, {500, 400}, true, true, 12000, 9000},
    {"grow right, shrink up", Step::Tick, 0, {510, 390}, true, true, 12150, 8850},
    {"far past the minimum", Step::Tick, 0, {200, 100}, true, true, 9210, 6915},
    {"back to exactly the minimum", Step::Tick, 0, {314, 261}, true, true, 9210, 6915},
    {"one pixel more grows again", Step::Tick, 0, {315, 262}, true, true, 9225, 6930},
    {"right release does not end it", Step::Up, 2, {}, false, true, 9225, 6930},
    {"still tracking from the old reference", Step::Tick, 0, {700, 500}, true, true, 15000, 10500},
    {"left release ends it", Step::Up, 1, {}, false, false, 15000, 10500},
    {"no tick after the release", Step::Tick, 0, {900, 900}, false, false, 15000, 10500},
    {"a new press", Step::Down, 1, {}, false, false, 15000, 10500},
    {"takes a new reference", Step::Tick, 0, {900, 900}, true, true, 15000, 10500},
    {"and follows from there", Step::Tick, 0, {899, 901}, true, true, 14985, 10515},
};

TEST(ResizeDrag, FollowsTheCursorFromTheReferenceDownToTheMinimum) {
    ResizeReference state;
    bool timerOn = false;  // tmrResize, switched as the window switches it
    WindowFrame window{1500, 3000, 12000, 9000};
    for (const DragStep& s : kDrag) {
        SCOPED_TRACE(s.what);
        bool laidOut = false;
        switch (s.step) {
            case Step::Down:
                timerOn = timerOn || ResizeMouseDown(s.button);
                break;
            case Step::Up:
                timerOn = timerOn && !ResizeMouseUp(state, s.button);
                break;
            case Step::Tick:
                if (timerOn) {
                    const LayoutRequest r = ResizeTick(state, s.cursor, window, 15, 15);
                    // The window never moves, only its size changes.
                    EXPECT_EQ(r.left, 1500);
                    EXPECT_EQ(r.top, 3000);
                    const WindowSize size = ClampToMinimumSize(r.width, r.height);
                    window.Width = size.width;
                    window.Height = size.height;
                    laidOut = true;
                }
                break;
        }
        EXPECT_EQ(laidOut, s.laidOut);
        EXPECT_EQ(state.ResizeActive, s.active);
        EXPECT_EQ(window.Width, s.width);
        EXPECT_EQ(window.Height, s.height);
    }
}

TEST(ResizeDrag, FirstTickTakesTheReferenceMadeWhole) {
    ResizeReference state;
    ResizeTick(state, {40, -7}, {0, 0, 9300.5, 7001.5}, 15, 15);
    EXPECT_TRUE(state.ResizeActive);
    EXPECT_EQ(state.ResizeStartCursor.x, 40);
    EXPECT_EQ(state.ResizeStartCursor.y, -7);
    EXPECT_EQ(state.ResizeStartWidth, 9300);  // halves to even
    EXPECT_EQ(state.ResizeStartHeight, 7002);
}

// The product of travel and factor is rounded, not the factor first; halves go to even, and
// the window's edges are made whole.
TEST(ResizeDrag, RoundsTheTravelTimesTheFactor) {
    struct Case {
        double factor;
        std::int32_t travel;
        double left;
        std::int32_t size;  // start size 12000 plus the rounded travel
        std::int32_t wholeLeft;
    };
    const Case kCases[] = {
        {12.5, 2, 100.0, 12025, 100},  // 25, not 2 x 12
        {12.5, 1, 100.5, 12012, 100},  // 12.5 to 12
        {12.5, 3, 101.5, 12038, 102},  // 37.5 to 38
        {12.5, -1, -0.5, 11988, 0},    // -12.5 to -12
        {14.4, 5, 0.0, 12072, 0},      // 72, not 5 x 14
        {14.4, 1, 0.0, 12014, 0},      // 14.4 to 14
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(::testing::Message() << c.factor << " x " << c.travel);
        ResizeReference state;
        const WindowFrame window{c.left, c.left, 12000, 12000};
        ResizeTick(state, {0, 0}, window, c.factor, c.factor);
        const LayoutRequest r = ResizeTick(state, {c.travel, c.travel}, window, c.factor, c.factor);
        EXPECT_EQ(r.width, c.size);
        EXPECT_EQ(r.height, c.size);
        EXPECT_EQ(r.left, c.wholeLeft);
        EXPECT_EQ(r.top, c.wholeLeft);
    }
}

// Extreme cursor travel saturates instead of overflowing.
TEST(ResizeDrag, ExtremeTravelHoldsAtTheIntegerRange) {
    constexpr auto kMax = std::numeric_limits<std::int32_t>::max();
    constexpr auto kMin = std::numeric_limits<std::int32_t>::min();
    ResizeReference state;
    ResizeTick(state, {kMin, kMin}, {0, 0, 9210, 6915}, 15, 15);
    const LayoutRequest r = ResizeTick(state, {kMax, kMax}, {0, 0, 9210, 6915}, 15, 15);
    EXPECT_EQ(r.width, kMax);
    EXPECT_EQ(r.height, kMax);
}

}  // namespace
}  // namespace lumetra::chrome
