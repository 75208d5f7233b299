// The tests' clock: installed as the program's clock (platform::SetClock) while it exists,
// the real one again afterwards. Only one exists at a time. It keeps one of two kinds of time:
//
// - Standing time (the default): time stands still but for what the test moves on. Enabled
//   Timers tick from it, a wait that would sleep (WaitForEventsUntil) moves it on to the
//   wait's deadline at once, and every tick and callback due on the way runs at its own time,
//   in time order. A test of timers, slides and drags thus runs the same on any machine,
//   however loaded. Not for tests that wait for outside events (a page from the browser):
//   those waits would end at their deadline at once.
// - Real time (FakeClock::kRealTime): the real clock's time, timers and waits, plus the time
//   the test moves on or back. A page that never comes then times out as soon as the test
//   moves past its deadline, while pages asked for later get their whole time again.
//
// A Timer ticks from the clock that was installed when it was last enabled: one enabled
// before a fake clock keeps its real ticks, and one enabled under standing time ticks no
// more once the fake clock is gone.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "platform/clock.h"

namespace lumetra::testing {

class FakeClock : public platform::Clock {
  public:
    struct RealTime {};
    static constexpr RealTime kRealTime{};

    // Standing time from startMs (by default near the 32-bit tick count's wrap).
    explicit FakeClock(std::int64_t startMs = 4'294'960'000);
    // Real time.
    explicit FakeClock(RealTime);
    ~FakeClock() override;
    FakeClock(const FakeClock&) = delete;
    FakeClock& operator=(const FakeClock&) = delete;

    // Moves time on by ms. In standing time each timer tick and callback due on the way runs
    // at its own time, in time order, with pending events handled after each.
    void Advance(std::int64_t ms);
    // Moves time back by ms, so that the deadlines of the waits under way come ms later: for
    // a test that must act inside a wait on a machine so loaded that acting can take longer
    // than the wait. Call it when no slide is under way: its steps would wait the longer too.
    void Postpone(std::int64_t ms);
    // Standing time only: runs fn once when time reaches NowMs() + ms.
    void At(std::int64_t ms, std::function<void()> fn);

    std::int64_t NowMs() override;
    std::unique_ptr<Ticks> StartTicks(int intervalMs, std::function<void()> tick) override;
    void WaitForEventsUntil(std::int64_t deadlineMs) override;

  private:
    struct Schedule;  // standing time's timers and callbacks
    class ScheduledTicks;

    // Real time: added to the real clock's time. Standing time: the time itself.
    std::int64_t offsetMs_;
    // Held by the ticks too, so that ticks outliving the clock find it gone.
    std::shared_ptr<Schedule> schedule_;
};

}  // namespace lumetra::testing
