#include "chrome/drag_rule.h"

#include <gtest/gtest.h>

namespace lumetra::chrome {
namespace {

// Only the left button alone starts a drag: not with right or middle held too, not without.
TEST(DragRule, OnlyTheLeftButtonAloneStartsADrag) {
    for (int state = 0; state < 8; ++state) {
        EXPECT_EQ(StartsWindowDrag(state), state == 1) << "button state " << state;
    }
}

}  // namespace
}  // namespace lumetra::chrome
