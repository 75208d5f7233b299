/*
 * Turns a display that cannot be opened into a short message and an exit, and carries Unix signals
 * into the Qt event loop. Each signal handler only writes a byte to a non-blocking pipe; a socket
 * notifier on the read end empties the pipe and runs the action from the loop. Termination signals
 * and SIGCONT have a pipe each, with descriptors of -1 until it is created. ReportDisplayFailures
 * and DisplayOpened bracket the creation of the QApplication, the first installing a message
 * handler that the second removes.
 */
#include "platform/session.h"

#include <QSocketNotifier>
#include <QWidget>
#include <QtGlobal>

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace lumetra::platform {
namespace {

const char* programName = "Lumetra";
int signalPipe[2] = {-1, -1};
int continuedPipe[2] = {-1, -1};

void FatalToExit(QtMsgType type, const QMessageLogContext&, const QString& message) {
    if (type == QtFatalMsg) {
        std::fprintf(stderr, "%s: cannot open the display: %s\n", programName, qPrintable(message));
        // Returning from a fatal message would let Qt abort. _Exit ends the process at once,
        // without running static destructors or atexit handlers in a half-started program.
        std::_Exit(1);
    }
    std::fprintf(stderr, "%s\n", qPrintable(message));
}

void OnContinuedSignal(int) {
    const char byte = 1;
    [[maybe_unused]] ssize_t written = write(continuedPipe[1], &byte, 1);
}

void OnSignal(int) {
    const char byte = 1;
    // Only async-signal-safe work here: the event loop does the rest.
    [[maybe_unused]] ssize_t written = write(signalPipe[1], &byte, 1);
}

}  // namespace

void ReportDisplayFailures(const char* program) {
    // Only the pointer is kept, so the string must live at least until DisplayOpened.
    programName = program;
    const QByteArray platform = qgetenv("QT_QPA_PLATFORM");
    // Other platforms pass unchecked: with QT_QPA_PLATFORM=offscreen, for example, no display is
    // needed.
    const bool wantsX = platform.isEmpty() || platform.startsWith("xcb");
    if (wantsX && qEnvironmentVariableIsEmpty("DISPLAY") &&
        qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY")) {
        std::fprintf(stderr,
                     "%s: no display to show the window on (DISPLAY is not set); start it in "
                     "a desktop session or under Xvfb.\n",
                     program);
        std::exit(1);
    }
    qInstallMessageHandler(FatalToExit);
}

void DisplayOpened() {
    qInstallMessageHandler(nullptr);
}

void CatchTerminationSignals() {
    // An existing pipe means the handlers were set up before, so a repeated call does nothing.
    // O_NONBLOCK matters at both ends: a handler must not hang on a full pipe, and the emptying
    // read must return once nothing is left.
    if (signalPipe[0] >= 0 || pipe2(signalPipe, O_CLOEXEC | O_NONBLOCK) != 0) {
        return;
    }
    struct sigaction action {};
    action.sa_handler = OnSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int signal : {SIGTERM, SIGINT, SIGHUP}) {
        sigaction(signal, &action, nullptr);
    }
}

void OnTerminationSignals(QObject* context, std::function<void()> action) {
    CatchTerminationSignals();
    if (signalPipe[0] < 0) {
        return;
    }
    // A byte already in the pipe makes the notifier fire at the loop's first turn.
    auto* notifier = new QSocketNotifier(signalPipe[0], QSocketNotifier::Read, context);
    QObject::connect(notifier, &QSocketNotifier::activated, context, [action = std::move(action)] {
        char buffer[16];
        // Emptied before acting, or the notifier would fire again for the same bytes. Signals
        // caught close together may therefore share one run of action.
        while (read(signalPipe[0], buffer, sizeof buffer) > 0) {
        }
        action();
    });
}

int TerminationSignalFd() {
    return signalPipe[0];
}

void OnContinued(QObject* context, std::function<void()> action) {
    if (continuedPipe[0] < 0) {
        if (pipe2(continuedPipe, O_CLOEXEC | O_NONBLOCK) != 0) {
            return;
        }
        struct sigaction handler {};
        handler.sa_handler = OnContinuedSignal;
        sigemptyset(&handler.sa_mask);
        handler.sa_flags = SA_RESTART;
        // The process resumes on SIGCONT whether or not it is handled; the handler only adds the
        // notice.
        sigaction(SIGCONT, &handler, nullptr);
    }
    auto* notifier = new QSocketNotifier(continuedPipe[0], QSocketNotifier::Read, context);
    QObject::connect(notifier, &QSocketNotifier::activated, context, [action = std::move(action)] {
        char buffer[16];
        while (read(continuedPipe[0], buffer, sizeof buffer) > 0) {
        }
        action();
    });
}

void CloseOnTerminationSignals(QWidget* window) {
    // The window is also the context, so the connection ends with it and close is not called on a
    // destroyed window.
    OnTerminationSignals(window, [window] { window->close(); });
}

}  // namespace lumetra::platform
