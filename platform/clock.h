// The program's one clock: the time now, the repeating ticks of a Timer and the wait that
// sleeps until the next event or a deadline. Everything in the program that reads time,
// ticks or waits goes through the installed clock; the real one is installed unless another
// is (a test's fake, tests/support/fake_clock.h).
//
// What a clock guarantees:
// - NowMs() is monotonic milliseconds, 64 bits wide so that deadlines never wrap.
// - StartTicks calls tick every intervalMs from now on, from the event loop of the calling
//   thread (the UI thread), until the returned handle is destroyed; destroying it from inside
//   a tick is safe and that tick is then the last. A handle may outlive its clock: it then
//   stops nothing and ticks no more.
// - WaitForEventsUntil dispatches the pending events; when none was pending and NowMs() has
//   not reached deadlineMs, it sleeps until the next event arrives or the deadline, whichever
//   comes first, dispatches what came and returns. It never spins, and may return sooner (the
//   real one wakes now and then): callers that wait for a condition call it in a loop and
//   check the condition and the time after each return.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

namespace lumetra::platform {

class Clock {
  public:
    // Stops its ticks when destroyed.
    class Ticks {
      public:
        virtual ~Ticks() = default;
    };

    virtual ~Clock() = default;
    virtual std::int64_t NowMs() = 0;
    virtual std::unique_ptr<Ticks> StartTicks(int intervalMs, std::function<void()> tick) = 0;
    virtual void WaitForEventsUntil(std::int64_t deadlineMs) = 0;
};

// The clock of the system: Qt's monotonic elapsed time, its timers and its event loop.
Clock& RealClock();

// The installed clock; the real one unless SetClock installed another.
Clock& CurrentClock();

// Installs clock (not owned; it must stay alive until replaced); nullptr restores the real one.
void SetClock(Clock* clock);

// The installed clock's time in milliseconds.
std::int64_t MonotonicMs();

// The system tick count: the same clock truncated to 32 bits, wrapping as the classic
// tick counter does. Elapsed time is (later - earlier) taken modulo 2^32.
std::uint32_t TickCount();

}  // namespace lumetra::platform
