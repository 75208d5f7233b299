/*
 * Supplies time, waiting, message boxes, the login name, program facts and screen metrics, with
 * slots through which tests replace the system's answers. Time has three sources, tried in order:
 * an active TestTime, an installed clock function and a running QElapsedTimer. Under TestTime,
 * entries added by At or ScheduleTestTicks run by due time as AdvanceTestTime moves the clock, and
 * Qt events are processed after each. TickCount and WaitForEventsUntil follow the same sources, so
 * code that polls and code that waits agree on the time.
 */
#include "platform/system.h"

#include <QApplication>
#include <QCursor>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QMessageBox>
#include <QScreen>
#include <QTimer>

#include <pwd.h>
#include <unistd.h>

#include <algorithm>
#include <vector>

namespace lumetra::platform {
namespace {

std::function<std::int64_t()>& ClockOverride() {
    static std::function<std::int64_t()> clock;
    return clock;
}

std::function<void(const MessageBoxCall&)>& MessageBoxOverride() {
    static std::function<void(const MessageBoxCall&)> handler;
    return handler;
}

std::function<QString()>& UserNameOverride() {
    static std::function<QString()> source;
    return source;
}

std::function<QPoint()>& CursorOverride() {
    static std::function<QPoint()> source;
    return source;
}

QString& ProgramFolderOverride() {
    static QString folder;
    return folder;
}

const ScreenMetrics*& ScreenOverride() {
    static const ScreenMetrics* metrics = nullptr;
    return metrics;
}

// What test time holds: the time itself, the timers that tick from it and one-off callbacks.
struct TestTimeState {
    std::int64_t now = 0;
    struct Entry {
        // Absolute test time in milliseconds, on the same scale as now.
        std::int64_t due;
        std::uint64_t order;  // ties run in the order they were scheduled
        const void* timer;    // nullptr for a one-off callback
        int intervalMs;
        std::function<void()> run;
    };
    std::vector<Entry> entries;
    std::uint64_t nextOrder = 0;
};

// Null while no TestTime exists, which is how the functions here tell test time from real time.
TestTimeState*& ActiveTestTime() {
    static TestTimeState* state = nullptr;
    return state;
}

// The classic user-name buffer holds 255 characters including the terminating NUL.
constexpr int kUserNameBuffer = 255;

// Waking at least this often keeps a wait bounded even when a test clock jumps.
constexpr std::int64_t kLongestSleepMs = 100;

}  // namespace

std::int64_t MonotonicMs() {
    if (const TestTimeState* test = ActiveTestTime()) {
        return test->now;
    }
    if (ClockOverride()) {
        return ClockOverride()();
    }
    // The count begins at the first call that gets this far, not at program start.
    static QElapsedTimer started = [] {
        QElapsedTimer t;
        t.start();
        return t;
    }();
    // Start well away from zero so that code reading the 32-bit tick count meets large
    // values as it would on a long-running system.
    return started.elapsed() + 1000;
}

std::uint32_t TickCount() {
    // Keeps the low 32 bits, so the count wraps to 0 after 4294967296 ms, about 49.7 days.
    // Unsigned 32-bit differences stay right across one wrap.
    return static_cast<std::uint32_t>(MonotonicMs());
}

void SetClockForTesting(std::function<std::int64_t()> clock) {
    ClockOverride() = std::move(clock);
}

namespace {

// Moves test time forward by ms, running what falls due on the way, entries added by the callbacks
// included. From 0 with a 10 ms timer, an advance of 25 ticks at 10 and 20, then leaves now at 25
// and the timer due at 30. A negative ms counts as 0.
void AdvanceTestTime(TestTimeState& state, std::int64_t ms) {
    TestTimeState* test = &state;
    const std::int64_t target = test->now + std::max<std::int64_t>(ms, 0);
    for (;;) {
        // A tick may schedule, cancel or advance (a handler that waits): look afresh each time.
        auto next = std::min_element(test->entries.begin(), test->entries.end(),
                                     [](const auto& a, const auto& b) {
                                         return a.due != b.due ? a.due < b.due : a.order < b.order;
                                     });
        if (next == test->entries.end() || next->due > target) {
            break;
        }
        // An entry can be overdue, as after At with a negative delay; max keeps time from running
        // backwards.
        test->now = std::max(test->now, next->due);
        // Copied because the erase below, or a callback that changes the entries, would otherwise
        // destroy the function before or while it runs.
        std::function<void()> run = next->run;
        if (next->timer) {
            // Rescheduled before it runs, so that a tick that stops or restarts its timer wins.
            next->due += next->intervalMs;
            // A fresh number puts the timer behind entries already waiting for the same moment.
            next->order = test->nextOrder++;
        } else {
            test->entries.erase(next);
        }
        run();
        // Delivers what the callback posted before the next entry runs.
        DoEvents();
    }
    // A callback that waited may have carried now beyond target already.
    test->now = std::max(test->now, target);
    DoEvents();
}

}  // namespace

TestTime::TestTime(std::int64_t startMs) {
    // One at a time: the state is a single global, which the destructor deletes.
    Q_ASSERT(!ActiveTestTime());
    ActiveTestTime() = new TestTimeState{startMs, {}, 0};
}

TestTime::~TestTime() {
    delete ActiveTestTime();
    ActiveTestTime() = nullptr;
}

std::int64_t TestTime::Now() const {
    return ActiveTestTime()->now;
}

void TestTime::Advance(std::int64_t ms) {
    AdvanceTestTime(*ActiveTestTime(), ms);
}

void TestTime::At(std::int64_t ms, std::function<void()> fn) {
    TestTimeState* test = ActiveTestTime();
    // Even with ms of 0, fn is not run here but by the next advance.
    test->entries.push_back({test->now + ms, test->nextOrder++, nullptr, 0, std::move(fn)});
}

namespace detail {

bool ScheduleTestTicks(const void* timer, int intervalMs, std::function<void()> tick) {
    TestTimeState* test = ActiveTestTime();
    if (!test) {
        return false;
    }
    // A restart replaces the old entry, so a timer has at most one and its next tick counts from
    // now.
    CancelTestTicks(timer);
    const int interval = std::max(intervalMs, 1);  // a zero interval must not stall time
    test->entries.push_back(
        {test->now + interval, test->nextOrder++, timer, interval, std::move(tick)});
    return true;
}

void CancelTestTicks(const void* timer) {
    if (TestTimeState* test = ActiveTestTime()) {
        // A tick may cancel its own timer: AdvanceTestTime runs a copy and searches the entries
        // again afterwards.
        std::erase_if(test->entries, [timer](const auto& e) { return e.timer == timer; });
    }
}

}  // namespace detail

// Handlers run inside this call, so the caller's state may have changed when it returns.
void DoEvents() {
    QCoreApplication::processEvents(QEventLoop::AllEvents);
}

// In real time this may return well before the deadline, after some events or one short sleep, so
// a caller that must reach it loops on the clock. Under test time it advances to the deadline
// itself.
void WaitForEventsUntil(std::int64_t deadlineMs) {
    if (TestTimeState* test = ActiveTestTime()) {
        DoEvents();
        // Compared after DoEvents, since a handled event may have advanced the time.
        if (test->now < deadlineMs) {
            AdvanceTestTime(*test, deadlineMs - test->now);
        }
        return;
    }
    const std::int64_t now = MonotonicMs();
    if (now >= deadlineMs) {
        DoEvents();
        return;
    }
    // The timer is an event of its own, so the wait below ends by the deadline at the latest.
    QTimer wake;
    wake.setSingleShot(true);
    wake.setTimerType(Qt::PreciseTimer);
    // With 250 ms left the timer gets 100, with 30 left it gets 30. The cap also keeps the value
    // within int.
    wake.start(static_cast<int>(std::min(deadlineMs - now, kLongestSleepMs)));
    QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
}

void ShowMessageBox(QWidget* parent, const QString& text, MessageIcon icon) {
    const MessageBoxCall call{text, icon, ProductName()};
    if (MessageBoxOverride()) {
        MessageBoxOverride()(call);
        return;
    }
    QMessageBox box(
        icon == MessageIcon::Critical ? QMessageBox::Critical : QMessageBox::Information,
        call.caption, call.text, QMessageBox::Ok, parent);
    box.exec();
}

void SetMessageBoxHandlerForTesting(std::function<void(const MessageBoxCall&)> handler) {
    SetMessageBoxHandler(std::move(handler));
}

void SetMessageBoxHandler(std::function<void(const MessageBoxCall&)> handler) {
    MessageBoxOverride() = std::move(handler);
}

QString LoginNameFromBuffer(const QString& systemName) {
    // The buffer is filled with NULs and the name ends at the first NUL.
    const QString name = systemName.left(systemName.indexOf(QChar(u'\0')));
    // The terminator takes one place: 254 characters still fit, while 255 give an empty name.
    return name.size() + 1 > kUserNameBuffer ? QString() : name;
}

QString UserNameOfId(unsigned uid) {
    long size = sysconf(_SC_GETPW_R_SIZE_MAX);
    // sysconf gives -1 when it has no figure to offer, and 16384 bytes are used instead. An entry
    // too long for the buffer makes the lookup fail, and the name comes back empty.
    std::vector<char> buffer(size > 0 ? static_cast<size_t>(size) : 16384);
    passwd entry{};
    passwd* found = nullptr;
    // An unknown id also returns 0 but leaves found null, so both are tested. pw_name points into
    // buffer and must be converted before the buffer goes.
    if (getpwuid_r(static_cast<uid_t>(uid), &entry, buffer.data(), buffer.size(), &found) == 0 &&
        found && found->pw_name) {
        return QString::fromLocal8Bit(found->pw_name);
    }
    return {};
}

QString LoginName() {
    // The effective user id decides, so a program started through sudo normally reports root.
    return LoginNameFromBuffer(UserNameOverride() ? UserNameOverride()() : UserNameOfId(geteuid()));
}

void SetSystemUserNameForTesting(std::function<QString()> source) {
    UserNameOverride() = std::move(source);
}

// The real path needs an existing QCoreApplication; the override does not.
QString ProgramFolder() {
    return ProgramFolderOverride().isEmpty() ? QCoreApplication::applicationDirPath()
                                             : ProgramFolderOverride();
}

void SetProgramFolderForTesting(const QString& folder) {
    ProgramFolderOverride() = folder;
}

QString ProductName() {
    return QStringLiteral("Lumetra");
}

int VersionMajor() {
    return LUMETRA_VERSION_MAJOR;
}

int VersionMinor() {
    return LUMETRA_VERSION_MINOR;
}

ScreenMetrics Screen() {
    if (ScreenOverride()) {
        return *ScreenOverride();
    }
    ScreenMetrics metrics;
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        const double dpiX = screen->logicalDotsPerInchX();
        const double dpiY = screen->logicalDotsPerInchY();
        if (dpiX > 0) {
            metrics.twipsPerPixelX = 1440.0 / dpiX;
        }
        if (dpiY > 0) {
            metrics.twipsPerPixelY = 1440.0 / dpiY;
        }
        // Qt gives the geometry in device-independent pixels, which differ from physical ones on a
        // scaled screen.
        metrics.widthPx = screen->geometry().width();
        metrics.heightPx = screen->geometry().height();
    }
    return metrics;
}

void SetScreenForTesting(const ScreenMetrics* metrics) {
    // Only the pointer is stored, so later changes to the caller's struct show in the next Screen
    // call.
    ScreenOverride() = metrics;
}

QPoint CursorPosition() {
    return CursorOverride() ? CursorOverride()() : QCursor::pos();
}

void SetCursorForTesting(std::function<QPoint()> source) {
    CursorOverride() = std::move(source);
}

}  // namespace lumetra::platform
