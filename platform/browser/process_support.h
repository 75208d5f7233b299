// What the process, profile and closer parts of the browser component share.
#pragma once

#include <QLoggingCategory>
#include <QString>

namespace lumetra::platform {

Q_DECLARE_LOGGING_CATEGORY(lcProcess)

// The system's text for an errno value.
QString ErrnoText(int error);
// Sleeps ms milliseconds, also when signals interrupt it.
void SleepMs(int ms);

}  // namespace lumetra::platform
