// The login name from the system's user entry (getpwuid_r).
#include "platform/user.h"

#include <pwd.h>
#include <unistd.h>

#include <vector>

namespace lumetra::platform {
namespace {

std::function<QString()>& UserNameOverride() {
    static std::function<QString()> source;
    return source;
}

// The classic user-name buffer holds 255 characters including the terminating NUL.
constexpr int kUserNameBuffer = 255;

}  // namespace

QString LoginNameFromBuffer(const QString& systemName) {
    // The buffer is filled with NULs and the name ends at the first NUL.
    const QString name = systemName.left(systemName.indexOf(QChar(u'\0')));
    return name.size() + 1 > kUserNameBuffer ? QString() : name;
}

QString UserNameOfId(unsigned uid) {
    long size = sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buffer(size > 0 ? static_cast<size_t>(size) : 16384);
    passwd entry{};
    passwd* found = nullptr;
    if (getpwuid_r(static_cast<uid_t>(uid), &entry, buffer.data(), buffer.size(), &found) == 0 &&
        found && found->pw_name) {
        return QString::fromLocal8Bit(found->pw_name);
    }
    return {};
}

QString LoginName() {
    return LoginNameFromBuffer(UserNameOverride() ? UserNameOverride()() : UserNameOfId(geteuid()));
}

void SetSystemUserNameForTesting(std::function<QString()> source) {
    UserNameOverride() = std::move(source);
}

}  // namespace lumetra::platform
