// Yielding: both ways are the installed clock's wait, the one with a deadline already passed.
#include "platform/yield.h"

#include <limits>

#include "platform/clock.h"

namespace lumetra::platform {

void DoEvents() {
    CurrentClock().WaitForEventsUntil(std::numeric_limits<std::int64_t>::min());
}

void WaitForEventsUntil(std::int64_t deadlineMs) {
    CurrentClock().WaitForEventsUntil(deadlineMs);
}

}  // namespace lumetra::platform
