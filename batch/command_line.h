// The program's command line, GNU style: no arguments (or only --search-host) opens the
// window; --keywords runs the check without a window (see batch_run.h).
#pragma once

#include <QString>
#include <QStringList>

#include <optional>

#include "results/results_format.h"

namespace lumetra {

// The batch run's exit codes.
enum ExitCode : int {
    kExitCompleted = 0,
    kExitAborted = 1,    // a time-out, Ctrl+C or SIGTERM; or the results could not be written
    kExitUsage = 2,      // unknown option, missing or unreadable file, bad search host
    kExitNoBrowser = 3,  // the browser could not be started, or it stopped
    kExitRefused = 4,    // the search service refused to answer (HTTP 429 or 503)
};

struct BatchOptions {
    QString keywords;                      // a file, or "-" for standard input
    QString url;                           // the target, as the URL box takes it
    QString pages = QStringLiteral("1");   // as the "Check first" box takes it
    QString output = QStringLiteral("-");  // a file, or "-" for standard output
    ResultsFormat format = ResultsFormat::kCsv;
    QString log;  // a file the status log is appended to; empty for none
    bool quiet = false;
};

struct CommandLine {
    enum class Mode { kWindow, kBatch, kHelp, kVersion, kUsageError };
    Mode mode = Mode::kWindow;
    QString error;  // for kUsageError: what is wrong, one line
    BatchOptions batch;
    std::optional<QString> searchHost;  // the --search-host text, when given
};

// arguments[0] is the program.
CommandLine ParseCommandLine(const QStringList& arguments);

QString HelpText(const QString& program);

}  // namespace lumetra
