// Yielding to the event loop from inside a long handler, through the installed clock
// (platform/clock.h), so that a test's clock decides how long a wait takes.
#pragma once

#include <cstdint>

namespace lumetra::platform {

// Dispatches every pending event at once, nested in the caller, and returns.
void DoEvents();

// Dispatches pending events; when none is pending, sleeps until the next event arrives or
// the clock reaches deadlineMs, whichever comes first. Never spins.
void WaitForEventsUntil(std::int64_t deadlineMs);

}  // namespace lumetra::platform
