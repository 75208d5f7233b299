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
    // a time-out, Ctrl+C or SIGTERM; with --keep-going a keyword's page that failed; or the
    // results could not be written
    kExitAborted = 1,
    kExitUsage = 2,      // unknown option, missing or unreadable file, bad search host
    kExitNoBrowser = 3,  // the browser could not be started, or it stopped
    // the search service refused to answer (HTTP 429 or 503, captcha, consent or JavaScript
    // wall)
    kExitRefused = 4,
};

// The most result pages a run on the command line checks per keyword.
inline constexpr int kMaxPagesOption = 100;

struct BatchOptions {
    QString keywords;                      // a file, or "-" for standard input
    QString url;                           // the target, as the URL box takes it
    QString pages = QStringLiteral("1");   // a whole number, 1 to kMaxPagesOption, in digits
    QString output = QStringLiteral("-");  // a file, or "-" for standard output
    ResultsFormat format = ResultsFormat::kCsv;
    QString log;  // a file the status log is appended to; empty for none
    bool quiet = false;
    // A keyword whose own page fails is logged and the run goes on; a refusal still stops.
    bool keepGoing = false;
};

struct CommandLine {
    enum class Mode { kWindow, kBatch, kHelp, kVersion, kUsageError };
    Mode mode = Mode::kWindow;
    QString error;  // for kUsageError: what is wrong, one line
    BatchOptions batch;
    std::optional<QString> searchHost;  // the --search-host text, when given
    // Qt's own options (-session ID, -style Fusion, ...), for the window's QApplication,
    // which takes them from argv itself. A run with --keywords refuses them.
    QStringList qtOptions;
};

// arguments[0] is the program.
CommandLine ParseCommandLine(const QStringList& arguments);

struct SplitArguments {
    QStringList own;  // the program's arguments, arguments[0] first
    QStringList qt;   // Qt's options with their values, in their order
};
// Takes out the options QApplication takes out of argv on X11 (with one dash or two, a value
// as the next argument or, for -style and -stylesheet, after "="). An option that wants a value
// but ends the list stays, as Qt leaves it too.
SplitArguments SplitQtOptions(const QStringList& arguments);

QString HelpText(const QString& program);

}  // namespace lumetra
