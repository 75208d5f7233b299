// The program's command line, GNU style: no arguments (or only --search-host, --database)
// opens the window; --keywords runs the check without a window (see batch_run.h); --history
// prints the stored rank history (history_command.h); --history-window opens the history
// window alone.
#pragma once

#include <QDate>
#include <QDateTime>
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
    bool noHistory = false;  // --no-history: this run is not recorded
};

// --history: which checks to print, and where.
struct HistoryQuery {
    std::optional<QString> url;      // the target, matched whole
    std::optional<QString> keyword;  // matched whole
    std::optional<QDateTime> since;  // checks at or after (a date: its local midnight)
    ResultsFormat format = ResultsFormat::kCsv;
    QString output = QStringLiteral("-");
};

struct CommandLine {
    enum class Mode { kWindow, kBatch, kHistory, kHistoryWindow, kHelp, kVersion, kUsageError };
    Mode mode = Mode::kWindow;
    QString error;  // for kUsageError: what is wrong, one line
    BatchOptions batch;
    HistoryQuery history;                  // kHistory
    std::optional<QString> historyTarget;  // kHistoryWindow: --url, the target shown first
    std::optional<QString> searchHost;     // the --search-host text, when given
    std::optional<QString> database;       // the --database text, when given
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

// "2026-01-31" (that day's local midnight) or an ISO 8601 date and time; nothing otherwise.
std::optional<QDateTime> ParseSince(const QString& text);

QString HelpText(const QString& program);

}  // namespace lumetra
