// Finding the browser and its command line.
#pragma once

#include <QString>
#include <QStringList>

namespace lumetra::platform {

struct BrowserLookup {
    QString path;     // absolute path of the executable; empty when none was found
    QString failure;  // why none was found, for the log
};

// chromePath is CHROME_PATH's value (empty when unset); when set it alone decides. Otherwise
// the names chromium, chromium-browser, google-chrome, google-chrome-stable and microsoft-edge
// are looked for, in this order, in the folders of pathVariable.
BrowserLookup FindBrowserExecutable(const QString& chromePath, const QString& pathVariable);

// The command line after the executable: headless, quiet, private profile, the pipe and never
// a TCP debugging port. --no-sandbox only when running as root, where Chromium needs it.
QStringList BrowserArguments(const QString& profileFolder, bool runningAsRoot);

}  // namespace lumetra::platform
