/*
 * Finds a browser executable and builds the argument list for starting it. FindBrowserExecutable
 * looks at the file system and returns either a path or a failure text, never both.
 * BrowserArguments only assembles strings. The two share no state, so they may be called in either
 * order.
 */
#include "platform/browser/browser_lookup.h"

#include <QDir>
#include <QFileInfo>

namespace lumetra::platform {

namespace {

constexpr int kPageHeapMiB = 512;

// A directory may carry the execute bit too, so isFile is what rules it out. QFileInfo follows
// symbolic links, so a link to an executable counts.
bool IsExecutableFile(const QString& path) {
    const QFileInfo info(path);
    return info.isFile() && info.isExecutable();
}

}  // namespace

BrowserLookup FindBrowserExecutable(const QString& chromePath, const QString& pathVariable) {
    // Empty entries are dropped: "/usr/bin::/bin" gives two folders, and the gap does not stand
    // for the current folder.
    const QStringList folders = pathVariable.split(QLatin1Char(':'), Qt::SkipEmptyParts);
    auto onPath = [&folders](const QString& name) -> QString {
        for (const QString& folder : folders) {
            const QString candidate = QDir(folder).absoluteFilePath(name);
            if (IsExecutableFile(candidate)) {
                return QFileInfo(candidate).absoluteFilePath();
            }
        }
        return {};
    };
    if (!chromePath.isEmpty()) {
        // A value with a slash is taken as a path, a relative one against the current folder. A
        // bare name such as "chromium" is searched for in the folders.
        const QString path =
            chromePath.contains(QLatin1Char('/'))
                ? (IsExecutableFile(chromePath) ? QFileInfo(chromePath).absoluteFilePath()
                                                : QString())
                : onPath(chromePath);
        // A set value that leads nowhere ends the search here, so the names below cannot silently
        // start a different browser.
        if (path.isEmpty()) {
            return {{},
                    QStringLiteral("CHROME_PATH names no executable file: %1.").arg(chromePath)};
        }
        return {path, {}};
    }
    // The names form the outer loop, so their order outweighs the folder order: chromium in the
    // last folder wins over google-chrome in the first.
    for (const char* name : {"chromium", "chromium-browser", "google-chrome",
                             "google-chrome-stable", "microsoft-edge"}) {
        const QString path = onPath(QString::fromLatin1(name));
        if (!path.isEmpty()) {
            return {path, {}};
        }
    }
    return {{}, QStringLiteral("no Chromium found on PATH or in CHROME_PATH.")};
}

QStringList BrowserArguments(const QString& profileFolder, bool runningAsRoot) {
    // The browser's own background hosts answer "not found" at once instead of being tried.
    static const char* const kQuietHosts[] = {
        "accounts.google.com",
        "update.googleapis.com",
        "clients*.google.com",
        "clientservices.googleapis.com",
        "*.gvt1.com",
        "safebrowsing*.googleapis.com",
        "optimizationguide-pa.googleapis.com",
        "content-autofill.googleapis.com",
    };
    QStringList rules;
    for (const char* host : kQuietHosts) {
        // One rule reads "MAP accounts.google.com ~NOTFOUND"; the list is joined with commas into
        // a single switch below.
        rules << QStringLiteral("MAP %1 ~NOTFOUND").arg(QLatin1String(host));
    }
    QStringList arguments = {
        "--headless=new",
        "--disable-gpu",
        "--no-first-run",
        "--no-default-browser-check",
        "--disable-background-networking",
        "--disable-component-update",
        "--disable-sync",
        "--disable-default-apps",
        "--disable-extensions",
        "--mute-audio",
        "--password-store=basic",
        "--host-resolver-rules=" + rules.join(QStringLiteral(", ")),
        "--user-data-dir=" + profileFolder,
        // A page that allocates without end runs its renderer out of memory at this heap
        // size instead of growing it by gigabytes.
        QStringLiteral("--js-flags=--max-old-space-size=%1").arg(kPageHeapMiB),
        "--remote-debugging-pipe",
    };
    if (runningAsRoot) {
        arguments << "--no-sandbox";
    }
    arguments << "about:blank";
    return arguments;
}

}  // namespace lumetra::platform
