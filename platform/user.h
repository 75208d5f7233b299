// The user: the login name as the program reports it, from the system's user entry.
#pragma once

#include <QString>

#include <functional>

namespace lumetra::platform {

// The login name as the classic 255-character user-name buffer gives it: a name that does
// not fit with its terminating NUL (255 characters or more) makes the lookup fail, and the
// result is then empty.
QString LoginName();

// The rule above, applied to a name the system reported.
QString LoginNameFromBuffer(const QString& systemName);

// The name in the system's user entry for uid; empty when there is no entry (the
// environment's USER or LOGNAME is not taken instead: it is the user's to set).
QString UserNameOfId(unsigned uid);

// Replaces the name the system reports (for tests); an empty function restores it.
void SetSystemUserNameForTesting(std::function<QString()> source);

}  // namespace lumetra::platform
