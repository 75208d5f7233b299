// The run's tests' clock: the real one, plus time the test skips, through the clock seam
// (platform::SetClockForTesting). A page that never comes then times out as soon as the test
// skips past its deadline, while pages asked for later get their whole time again. Tests of
// timers and slides that need no real events use platform::TestTime instead.
#pragma once

#include "platform/system.h"

#include <QElapsedTimer>

#include <cstdint>

namespace lumetra::testing {

class SkippingClock {
  public:
    SkippingClock() {
        platform::SetClockForTesting([this] { return real_.elapsed() + 1000 + skipped_; });
        real_.start();
    }
    ~SkippingClock() { platform::SetClockForTesting({}); }
    SkippingClock(const SkippingClock&) = delete;
    SkippingClock& operator=(const SkippingClock&) = delete;

    void Skip(std::int64_t ms) { skipped_ += ms; }
    // Moves the deadlines of the waits under way ms later (the clock goes back), for a test
    // that must act inside a wait on a machine so loaded that acting can take longer than the
    // wait. Call it when no slide is under way: its steps would wait the longer too.
    void Postpone(std::int64_t ms) { skipped_ -= ms; }

  private:
    QElapsedTimer real_;
    std::int64_t skipped_ = 0;
};

}  // namespace lumetra::testing
