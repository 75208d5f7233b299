// Stands in for the program in the test of its own death: it starts a browser instance,
// loads the page given as its argument and then prints "ready PID PROFILE" (the browser's
// pid and profile folder) and keeps running until it is killed.
#include "platform/browser/browser_instance.h"
#include "tests/support/browser_instance_peer.h"

#include <QCoreApplication>

#include <cstdio>

using lumetra::platform::BrowserInstance;
using lumetra::platform::BrowserInstanceTestPeer;

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: browser_owner_helper URL\n");
        return 2;
    }
    BrowserInstance browser;
    if (!browser.IsAvailable()) {
        std::printf("failed %s\n", qPrintable(browser.FailureReason()));
        return 1;
    }
    QObject::connect(&browser, &BrowserInstance::DocumentComplete, [&browser] {
        std::printf("ready %d %s\n", int(BrowserInstanceTestPeer::ProcessId(browser)),
                    qPrintable(BrowserInstanceTestPeer::ProfileFolder(browser)));
        std::fflush(stdout);
    });
    QObject::connect(&browser, &BrowserInstance::Lost, [&app](const QString& reason) {
        std::printf("lost %s\n", qPrintable(reason));
        std::fflush(stdout);
        app.exit(1);
    });
    browser.Navigate(QString::fromLocal8Bit(argv[1]));
    return app.exec();
}
