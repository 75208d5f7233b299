// lumetra --history: prints the stored rank history, one record per check (Time, Target,
// Keyword, Page, Status, Reason, Position, Link), filtered by target, keyword and time, in
// the format asked for; a file is written whole or not at all.
#pragma once

#include <QString>

#include <optional>

#include "batch/command_line.h"

namespace lumetra {

// The exit code: kExitCompleted (also when nothing is stored yet), kExitUsage when the
// history's location is wrong or it cannot be opened or the output cannot be written (before
// any record), kExitAborted when writing fails later. *message: what standard error says,
// empty for nothing.
int RunHistoryQuery(const HistoryQuery& query, const std::optional<QString>& database,
                    QString* message);

// lumetra --history as a program: the query, its message on standard error; the exit code.
int RunHistoryCommand(int argc, char** argv, const CommandLine& line);

}  // namespace lumetra
