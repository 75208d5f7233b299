// Stands in for the program in the tests of its own end: it starts a browser instance,
// loads the page given as its argument and then prints "ready PID PROFILE" (the browser's
// pid and profile folder) and keeps running until it is killed. With "release-and-exit" as
// its second argument it releases the browser instead and exits at once, while the browser
// is still closing.
#include "platform/browser/browser_instance.h"
#include "tests/support/browser_instance_peer.h"

#include <QCoreApplication>

#include <cstdio>
#include <cstring>
#include <memory>

using lumetra::platform::BrowserInstance;
using lumetra::platform::BrowserInstanceTestPeer;

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: browser_owner_helper URL\n");
        return 2;
    }
    const bool releaseAndExit = argc > 2 && std::strcmp(argv[2], "release-and-exit") == 0;
    auto browser = std::make_unique<BrowserInstance>();
    if (!browser->IsAvailable()) {
        std::printf("failed %s\n", qPrintable(browser->FailureReason()));
        return 1;
    }
    BrowserInstance* instance = browser.get();
    QObject::connect(
        instance, &BrowserInstance::DocumentComplete, [&app, &browser, releaseAndExit] {
            std::printf("ready %d %s\n", int(BrowserInstanceTestPeer::ProcessId(*browser)),
                        qPrintable(BrowserInstanceTestPeer::ProfileFolder(*browser)));
            std::fflush(stdout);
            if (releaseAndExit) {
                browser.reset();  // safe from its own signal
                app.exit(0);
            }
        });
    QObject::connect(instance, &BrowserInstance::Lost, [&app](const QString& reason) {
        std::printf("lost %s\n", qPrintable(reason));
        std::fflush(stdout);
        app.exit(1);
    });
    browser->Navigate(QString::fromLocal8Bit(argv[1]));
    const int code = app.exec();
    browser.reset();
    return code;
}
