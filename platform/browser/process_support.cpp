/*
 * Turns errno values into text and sleeps through signals: nanosleep writes the time left back
 * into t, so an interrupted sleep resumes with the remainder.
 */
#include "platform/browser/process_support.h"

#include <cerrno>
#include <cstring>
#include <ctime>

namespace lumetra::platform {

Q_LOGGING_CATEGORY(lcProcess, "lumetra.browser.process", QtWarningMsg)

QString ErrnoText(int error) {
    return QString::fromLocal8Bit(strerror(error));
}

void SleepMs(int ms) {
    timespec t{ms / 1000, (ms % 1000) * 1000000L};
    while (nanosleep(&t, &t) != 0 && errno == EINTR) {
    }
}

}  // namespace lumetra::platform
