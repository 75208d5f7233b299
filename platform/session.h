// The program's session with the desktop: a clear report when no display can be opened,
// and the window closed (through its usual close path) when the session ends by signal.
#pragma once

#include <functional>

class QObject;
class QWidget;

namespace lumetra::platform {

// Call before the QApplication is created: a display that cannot be opened then gives a
// one-line message on stderr and exit code 1 instead of an abort.
void ReportDisplayFailures(const char* program);

// Call after the QApplication exists: ends the display check of ReportDisplayFailures.
void DisplayOpened();

// Catches SIGTERM, SIGINT and SIGHUP from now on. A signal caught before anyone handles it
// waits (it is not lost, nor does it kill the program) until OnTerminationSignals is called.
// Call it before the window can be seen: a session may end as soon as the window exists.
void CatchTerminationSignals();

// Runs action from the event loop for every termination signal, including one caught
// before this call. Catches the signals too, if CatchTerminationSignals has not yet.
void OnTerminationSignals(QObject* context, std::function<void()> action);

// The read end of the pipe that each caught termination signal writes a byte to; -1 before
// CatchTerminationSignals. For a blocking wait outside the event loop (poll it beside the
// descriptor waited on); do not read it: OnTerminationSignals reads it later.
int TerminationSignalFd();

// SIGTERM, SIGINT and SIGHUP close the window as the user's close would.
void CloseOnTerminationSignals(QWidget* window);

// Runs action from the event loop each time the process goes on after it was stopped (SIGCONT:
// after Ctrl+Z and fg, or SIGSTOP), so that time spent stopped is not taken for time waited.
void OnContinued(QObject* context, std::function<void()> action);

}  // namespace lumetra::platform
