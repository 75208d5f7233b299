// The check run on the command line: the rank run's engine (rank/rank_run.h) on a
// QCoreApplication, with no window and no display. The inputs come from the options; the
// rows go to the output as each page is read; the status log lines, the progress and the
// messages go to standard error; the exit code comes from how the run ended. Ctrl+C or
// SIGTERM presses Abort; a second one ends the run at once.
#pragma once

#include "batch/command_line.h"

namespace lumetra {

// Call instead of creating an application object; returns the exit code (ExitCode).
int RunBatch(int argc, char** argv, const CommandLine& line);

}  // namespace lumetra
