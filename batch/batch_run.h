// The check run on the command line. It is the window's own rank run: the real frmMain is
// created on Qt's offscreen platform (no display needed, nothing shown), its inputs are
// filled from the options and its Start handler runs; the batch only watches what the run
// shows (StatusLogged, ProgressShown, rows added to the results list) and writes it out.
// Message boxes go to standard error. Ctrl+C or SIGTERM presses Abort; a second one ends
// the run at once.
#pragma once

#include "batch/command_line.h"

namespace lumetra {

// Call instead of creating a QApplication; returns the exit code (ExitCode).
int RunBatch(int argc, char** argv, const CommandLine& line);

}  // namespace lumetra
