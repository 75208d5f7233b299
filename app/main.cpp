// Lumetra: without arguments, starts the main window and runs the event loop until it
// closes; with --keywords, runs the check on the command line (batch/).
#include <QApplication>
#include <QDir>

#include <cstdio>
#include <cstdlib>

#include "app/frmMain.h"
#include "batch/batch_run.h"
#include "batch/command_line.h"
#include "batch/history_command.h"
#include "batch/search_host.h"
#include "history_window/history_window.h"
#include "platform/browser/browser_profile.h"
#include "platform/session.h"
#include "platform/system.h"
#include "results/results_file.h"

namespace {

int RunWindow(int argc, char** argv, const lumetra::CommandLine& line) {
    lumetra::platform::ReportDisplayFailures("Lumetra");
    QApplication app(argc, argv);
    lumetra::platform::DisplayOpened();
    // Before the window can be seen; a signal that comes during start-up closes the window
    // once start-up is over.
    lumetra::platform::CatchTerminationSignals();
    // What the browsers of a run that crashed or was killed left in the temp folder.
    lumetra::platform::SweepOrphanedProfiles(QDir::tempPath());
    lumetra::frmMain window;
    const auto host = lumetra::ChooseSearchHost(
        line.searchHost, lumetra::SearchHostFromEnvironment(), window.SearchHost);
    if (!host.error.isEmpty()) {
        std::fprintf(stderr, "Lumetra: %s; asking %s instead.\n", qPrintable(host.error),
                     qPrintable(host.host));
    }
    window.SearchHost = host.host;
    QString historyError;
    if (const auto location = lumetra::ChooseDatabase(line.database, &historyError)) {
        window.SetHistory(*location);
    } else {
        std::fprintf(stderr, "Lumetra: %s; the runs are not recorded.\n", qPrintable(historyError));
    }
    try {
        window.Form_Load();
    } catch (const lumetra::StartupError& error) {
        std::fprintf(stderr, "Lumetra: start-up failed: %s\n", error.what());
        return 2;
    }
    lumetra::platform::CloseOnTerminationSignals(&window);
    lumetra::platform::OnContinued(&window, [&window] { window.Run.Resumed(); });
    return app.exec();
}

}  // namespace

int main(int argc, char** argv) {
    // A standard stream closed by the caller must not become the first file opened.
    lumetra::GuardStandardStreams();
    QStringList arguments;
    for (int i = 0; i < argc; ++i) {
        arguments << QString::fromLocal8Bit(argv[i]);
    }
    const lumetra::CommandLine line = lumetra::ParseCommandLine(arguments);
    switch (line.mode) {
        case lumetra::CommandLine::Mode::kHelp:
            std::fputs(lumetra::HelpText(arguments.value(0)).toLocal8Bit().constData(), stdout);
            return lumetra::kExitCompleted;
        case lumetra::CommandLine::Mode::kVersion:
            std::printf("%s %d.%d\n", qPrintable(lumetra::platform::ProductName()),
                        lumetra::platform::VersionMajor(), lumetra::platform::VersionMinor());
            return lumetra::kExitCompleted;
        case lumetra::CommandLine::Mode::kUsageError:
            std::fprintf(stderr, "Lumetra: %s\nTry '%s --help' for more.\n", qPrintable(line.error),
                         argv[0]);
            return lumetra::kExitUsage;
        case lumetra::CommandLine::Mode::kBatch:
            return lumetra::RunBatch(argc, argv, line);
        case lumetra::CommandLine::Mode::kHistory:
            return lumetra::RunHistoryCommand(argc, argv, line);
        case lumetra::CommandLine::Mode::kHistoryWindow:
            return lumetra::RunHistoryWindow(argc, argv, line.database, line.historyTarget);
        case lumetra::CommandLine::Mode::kWindow:
            break;
    }
    return RunWindow(argc, argv, line);
}
