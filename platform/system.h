// Small system services the window relies on: clock, yielding, message boxes, the login
// name, the program's folder, product information and screen metrics. Each one that a test
// cannot control from outside has a seam for tests.
#pragma once

#include <QPoint>
#include <QString>

#include <cstdint>
#include <functional>

class QWidget;

namespace lumetra::platform {

// ---- Clock -------------------------------------------------------------------------------

// Milliseconds of a monotonic clock, 64 bits wide so that deadlines never wrap.
std::int64_t MonotonicMs();

// The system tick count: the same clock truncated to 32 bits, wrapping as the classic
// tick counter does. Elapsed time is (later - earlier) taken modulo 2^32.
std::uint32_t TickCount();

// Replaces the clock (for tests); an empty function restores the real one.
void SetClockForTesting(std::function<std::int64_t()> clock);

// Test time. While a TestTime exists, time stands still but for what the test moves on:
// MonotonicMs reads it, enabled Timers tick from it instead of the system's timers, and a
// wait that would sleep (WaitForEventsUntil) moves it on to the wait's deadline at once,
// running the ticks and callbacks due on the way. A test of timers, slides and drags thus
// runs the same on any machine, however loaded. Only one exists at a time; it takes
// precedence over SetClockForTesting. Not for tests that wait for outside events (a page
// from the browser): those waits would end at their deadline at once.
class TestTime {
  public:
    explicit TestTime(std::int64_t startMs = 4'294'960'000);  // near the tick count's wrap
    ~TestTime();
    TestTime(const TestTime&) = delete;
    TestTime& operator=(const TestTime&) = delete;

    std::int64_t Now() const;
    // Moves time on by ms. Each timer tick and callback due on the way runs at its own
    // time, in time order, with pending events handled after each.
    void Advance(std::int64_t ms);
    // Runs fn once when time reaches Now() + ms.
    void At(std::int64_t ms, std::function<void()> fn);
};

namespace detail {
// For Timer: ticks from test time while it exists. Returns false (nothing scheduled) when
// there is no test time.
bool ScheduleTestTicks(const void* timer, int intervalMs, std::function<void()> tick);
void CancelTestTicks(const void* timer);
}  // namespace detail

// ---- Yielding to the event loop ----------------------------------------------------------

// Dispatches every pending event at once, nested in the caller, and returns.
void DoEvents();

// Dispatches pending events; when none is pending, sleeps until the next event arrives or
// the clock reaches deadlineMs, whichever comes first. Never spins.
void WaitForEventsUntil(std::int64_t deadlineMs);

// ---- Message boxes -----------------------------------------------------------------------

enum class MessageIcon { Information, Critical };

struct MessageBoxCall {
    QString text;
    MessageIcon icon;
    QString caption;
};

// A modal box with the text, the icon and an OK button, captioned with the product name.
// Returns when the user has closed it.
void ShowMessageBox(QWidget* parent, const QString& text, MessageIcon icon);

// While set, message boxes are handed to this function instead of being shown, so tests
// never block. An empty function restores the real boxes.
void SetMessageBoxHandlerForTesting(std::function<void(const MessageBoxCall&)> handler);
// The same for a program that has nobody to close a box (the run on the command line).
void SetMessageBoxHandler(std::function<void(const MessageBoxCall&)> handler);

// ---- The user ----------------------------------------------------------------------------

// The login name as the classic 255-character user-name buffer gives it: a name that does
// not fit with its terminating NUL (255 characters or more) makes the lookup fail, and the
// result is then empty.
QString LoginName();

// The rule above, applied to a name the system reported.
QString LoginNameFromBuffer(const QString& systemName);

// The name in the system's user entry for uid; empty when there is no entry (the
// environment's USER or LOGNAME is not taken instead: it is the user's to set).
QString UserNameOfId(unsigned uid);

// Replaces the name the system reports (for tests); an empty function restores it.
void SetSystemUserNameForTesting(std::function<QString()> source);

// ---- The program -------------------------------------------------------------------------

QString ProgramFolder();                                 // the folder that holds the executable
void SetProgramFolderForTesting(const QString& folder);  // empty restores it
QString ProductName();                                   // "Lumetra"
int VersionMajor();
int VersionMinor();

// ---- Screen ------------------------------------------------------------------------------

struct ScreenMetrics {
    double twipsPerPixelX = 15.0;
    double twipsPerPixelY = 15.0;
    int widthPx = 1024;  // primary screen, whole, in pixels
    int heightPx = 768;
};

ScreenMetrics Screen();
void SetScreenForTesting(const ScreenMetrics* metrics);  // nullptr restores the real one

// The pointer's position in screen pixels.
QPoint CursorPosition();
void SetCursorForTesting(std::function<QPoint()> source);

}  // namespace lumetra::platform
