// The real clock (Qt's elapsed timer, timers and event loop) and the installed-clock seam.
#include "platform/clock.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>

#include <algorithm>

namespace lumetra::platform {
namespace {

// A wait wakes at least this often, so that a caller which moves its deadline on while it
// waits (a page's time that starts only once the browser is ready) finds the new one in time.
constexpr std::int64_t kLongestSleepMs = 100;

class RealTicks : public Clock::Ticks {
  public:
    RealTicks(int intervalMs, std::function<void()> tick) {
        QObject::connect(&timer_, &QTimer::timeout, std::move(tick));
        timer_.start(intervalMs);
    }

  private:
    QTimer timer_;
};

class SystemClock : public Clock {
  public:
    std::int64_t NowMs() override {
        // Start well away from zero so that code reading the 32-bit tick count meets large
        // values as it would on a long-running system.
        return started_.elapsed() + 1000;
    }

    std::unique_ptr<Ticks> StartTicks(int intervalMs, std::function<void()> tick) override {
        return std::make_unique<RealTicks>(intervalMs, std::move(tick));
    }

    void WaitForEventsUntil(std::int64_t deadlineMs) override {
        const std::int64_t now = NowMs();
        if (now >= deadlineMs) {
            QCoreApplication::processEvents(QEventLoop::AllEvents);
            return;
        }
        // The timer is an event of its own, so the wait below ends by the deadline at the
        // latest.
        QTimer wake;
        wake.setSingleShot(true);
        wake.setTimerType(Qt::PreciseTimer);
        wake.start(static_cast<int>(std::min(deadlineMs - now, kLongestSleepMs)));
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    }

  private:
    QElapsedTimer started_ = [] {
        QElapsedTimer t;
        t.start();
        return t;
    }();
};

Clock*& Installed() {
    static Clock* clock = nullptr;
    return clock;
}

}  // namespace

Clock& RealClock() {
    static SystemClock clock;
    return clock;
}

Clock& CurrentClock() {
    return Installed() ? *Installed() : RealClock();
}

void SetClock(Clock* clock) {
    Installed() = clock;
}

std::int64_t MonotonicMs() {
    return CurrentClock().NowMs();
}

std::uint32_t TickCount() {
    return static_cast<std::uint32_t>(MonotonicMs());
}

}  // namespace lumetra::platform
