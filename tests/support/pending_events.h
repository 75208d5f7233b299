// An ordering marker for tests that check that something does NOT happen: rather than watch
// for a while, let everything that is already pending be handled, then look.
#pragma once

#include <QTest>
#include <QTimer>

namespace lumetra::testing {

// Turns the event loop until a zero-time marker posted now has run: the queued signals and
// zero-time callbacks posted before it, and the pipes and sockets ready by then, have been
// handled. False only when the loop was blocked for ms.
inline bool HandlePendingEvents(int ms = 30000) {
    bool reached = false;
    QObject guard;
    QTimer::singleShot(0, &guard, [&reached] { reached = true; });
    return QTest::qWaitFor([&reached] { return reached; }, ms);
}

}  // namespace lumetra::testing
