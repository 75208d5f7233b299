// The tests' clock: standing time's schedule of ticks and callbacks, and real time moved on
// or back.
#include "tests/support/fake_clock.h"

#include <QCoreApplication>

#include <algorithm>
#include <vector>

namespace lumetra::testing {

struct FakeClock::Schedule {
    struct Entry {
        std::int64_t due;
        std::uint64_t order;  // ties run in the order they were scheduled
        std::uint64_t ticks;  // the ticks it belongs to; 0 for a one-off callback
        int intervalMs;
        std::function<void()> run;
    };
    std::vector<Entry> entries;
    std::uint64_t nextOrder = 0;
    std::uint64_t nextTicks = 1;
};

class FakeClock::ScheduledTicks : public platform::Clock::Ticks {
  public:
    ScheduledTicks(const std::shared_ptr<Schedule>& schedule, std::uint64_t id)
        : schedule_(schedule), id_(id) {}
    ~ScheduledTicks() override {
        if (const std::shared_ptr<Schedule> schedule = schedule_.lock()) {
            std::erase_if(schedule->entries, [this](const auto& e) { return e.ticks == id_; });
        }
    }

  private:
    std::weak_ptr<Schedule> schedule_;
    std::uint64_t id_;
};

namespace {

void DispatchPending() {
    QCoreApplication::processEvents(QEventLoop::AllEvents);
}

}  // namespace

FakeClock::FakeClock(std::int64_t startMs)
    : offsetMs_(startMs), schedule_(std::make_shared<Schedule>()) {
    Q_ASSERT(&platform::CurrentClock() == &platform::RealClock());
    platform::SetClock(this);
}

FakeClock::FakeClock(RealTime) : offsetMs_(0) {
    Q_ASSERT(&platform::CurrentClock() == &platform::RealClock());
    platform::SetClock(this);
}

FakeClock::~FakeClock() {
    platform::SetClock(nullptr);
}

std::int64_t FakeClock::NowMs() {
    return schedule_ ? offsetMs_ : platform::RealClock().NowMs() + offsetMs_;
}

void FakeClock::Advance(std::int64_t ms) {
    ms = std::max<std::int64_t>(ms, 0);
    if (!schedule_) {
        offsetMs_ += ms;
        return;
    }
    const std::int64_t target = offsetMs_ + ms;
    for (;;) {
        // A tick may schedule, cancel or advance (a handler that waits): look afresh each time.
        auto& entries = schedule_->entries;
        auto next =
            std::min_element(entries.begin(), entries.end(), [](const auto& a, const auto& b) {
                return a.due != b.due ? a.due < b.due : a.order < b.order;
            });
        if (next == entries.end() || next->due > target) {
            break;
        }
        offsetMs_ = std::max(offsetMs_, next->due);
        std::function<void()> run = next->run;
        if (next->ticks) {
            // Rescheduled before it runs, so that a tick that stops or restarts its timer wins.
            next->due += next->intervalMs;
            next->order = schedule_->nextOrder++;
        } else {
            entries.erase(next);
        }
        run();
        DispatchPending();
    }
    offsetMs_ = std::max(offsetMs_, target);
    DispatchPending();
}

void FakeClock::Postpone(std::int64_t ms) {
    offsetMs_ -= std::max<std::int64_t>(ms, 0);
}

void FakeClock::At(std::int64_t ms, std::function<void()> fn) {
    Q_ASSERT(schedule_);
    schedule_->entries.push_back({offsetMs_ + ms, schedule_->nextOrder++, 0, 0, std::move(fn)});
}

std::unique_ptr<platform::Clock::Ticks> FakeClock::StartTicks(int intervalMs,
                                                              std::function<void()> tick) {
    if (!schedule_) {
        return platform::RealClock().StartTicks(intervalMs, std::move(tick));
    }
    const std::uint64_t id = schedule_->nextTicks++;
    const int interval = std::max(intervalMs, 1);  // a zero interval must not stall time
    schedule_->entries.push_back(
        {offsetMs_ + interval, schedule_->nextOrder++, id, interval, std::move(tick)});
    return std::make_unique<ScheduledTicks>(schedule_, id);
}

void FakeClock::WaitForEventsUntil(std::int64_t deadlineMs) {
    if (!schedule_) {
        // The real clock's wait, to the same distance from its own time.
        platform::Clock& real = platform::RealClock();
        const std::int64_t now = NowMs();
        const std::int64_t realNow = real.NowMs();
        real.WaitForEventsUntil(deadlineMs > now ? realNow + (deadlineMs - now) : realNow);
        return;
    }
    DispatchPending();
    if (offsetMs_ < deadlineMs) {
        Advance(deadlineMs - offsetMs_);
    }
}

}  // namespace lumetra::testing
