// Lumetra: starts the main window and runs the event loop until it closes.
#include <QApplication>

#include <cstdio>
#include <cstdlib>

#include "platform/session.h"
#include "window/frmMain.h"

int main(int argc, char** argv) {
    lumetra::platform::ReportDisplayFailures("Lumetra");
    QApplication app(argc, argv);
    lumetra::platform::DisplayOpened();
    // Before the window can be seen; a signal that comes during start-up closes the window
    // once start-up is over.
    lumetra::platform::CatchTerminationSignals();
    lumetra::frmMain window;
    try {
        window.Form_Load();
    } catch (const lumetra::StartupError& error) {
        std::fprintf(stderr, "Lumetra: start-up failed: %s\n", error.what());
        return 2;
    }
    lumetra::platform::CloseOnTerminationSignals(&window);
    return app.exec();
}
