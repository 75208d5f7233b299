// The browser's private profile folder, and the sweep of those that dead owners left behind.
#pragma once

#include "platform/browser/browser_process.h"

#include <QString>
#include <QStringList>

#include <memory>

namespace lumetra::platform {

inline constexpr char kProfilePrefix[] = "lumetra-browser-";

// Where the browser's profile goes: tempDir, unless it is no folder or so long a path that the
// browser's temp folder in the profile could not hold its sockets; then /tmp.
QString ProfileBaseFolder(const QString& tempDir);

// A new folder <tempDir>/lumetra-browser-<pid>-XXXXXX, mode 0700, with a lock file that this
// process holds while the folder lives, and inside it a temp folder and a home folder for the
// browser, so that what the browser makes there goes with the profile. Removed with
// everything in it on destruction.
class ProfileFolder {
  public:
    static std::unique_ptr<ProfileFolder> Create(const QString& tempDir, QString* failure);
    ~ProfileFolder();
    ProfileFolder(const ProfileFolder&) = delete;
    ProfileFolder& operator=(const ProfileFolder&) = delete;

    const QString& Path() const { return path_; }
    // The browser's temp folder inside; empty when its path is too long for the sockets that
    // the browser makes there (the browser then keeps the system's temp folder).
    QString BrowserTempFolder() const;
    // The browser's environment: its temp folder as TMPDIR (when there is one), and its home
    // as HOME with the configuration and cache folders in it, where Chromium would otherwise
    // write its crash reports and caches of the user's own home.
    EnvironmentOverrides BrowserEnvironment() const;

  private:
    ProfileFolder(QString path, int lockFd) : path_(std::move(path)), lockFd_(lockFd) {}
    QString path_;
    int lockFd_;
};

// Removes the profile folders in tempDir whose owner is gone: a real folder (no symbolic
// link) of this user, named with the prefix, whose owning process no longer exists and whose
// lock nobody holds. Returns the removed paths.
QStringList SweepOrphanedProfiles(const QString& tempDir);

}  // namespace lumetra::platform
