// The program's session with the desktop: a clear report when no display can be opened,
// and the window closed (through its usual close path) when the session ends by signal.
#pragma once

class QWidget;

namespace lumetra::platform {

// Call before the QApplication is created: a display that cannot be opened then gives a
// one-line message on stderr and exit code 1 instead of an abort.
void ReportDisplayFailures(const char* program);

// Call after the QApplication exists: ends the display check of ReportDisplayFailures.
void DisplayOpened();

// SIGTERM, SIGINT and SIGHUP close the window as the user's close would.
void CloseOnTerminationSignals(QWidget* window);

}  // namespace lumetra::platform
