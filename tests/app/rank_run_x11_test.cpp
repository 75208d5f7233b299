// The Start/Abort button under a real X server, clicked with real X input from xdotool.
#include <QPlainTextEdit>
#include <QProcess>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>

#include "app/frmMain.h"
#include "platform/system.h"
#include "tests/support/fake_clock.h"
#include "tests/support/search_service.h"
#include "tests/support/window_fixture.h"

namespace lumetra {
namespace {

using testing::SearchService;

// A double click on the button while a run waits for its page: Abort, then at once a Start
// that runs nested inside the wait and replaces the browser instance under it.
class RankRunOnX11 : public testing::WindowFixture {};

TEST_F(RankRunOnX11, DoubleClickOnTheButtonWhileAPageIsAwaited) {
    constexpr std::int64_t kPostponeMs = 600000;
    SearchService service;
    ASSERT_TRUE(service.IsListening());
    testing::FakeClock clock(testing::FakeClock::kRealTime);
    window->SearchHost = service.Origin();
    window->Form_Load();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    window->txtKeyWordkw->SetText(QStringLiteral("k"));
    window->txtPagekw->SetText(QStringLiteral("1"));
    window->txtURLkw->SetText(QStringLiteral("example-5.test"));
    window->txtLog->SetText(QString());

    // The first run's page never completes; the nested run's does.
    service.SetFault(QStringLiteral("k"), testing::Fault::kNeverComplete);
    int searches = 0;
    bool sent = false;
    QObject::connect(
        &service, &SearchService::RequestReceived, window.get(), [&](const QString& target) {
            if (!target.startsWith(QStringLiteral("/search")) || ++searches > 1) {
                service.SetFault(QStringLiteral("k"), testing::Fault::kNone);
                return;
            }
            // The double click must come inside this page's wait, however long the X input
            // takes to arrive.
            clock.Postpone(kPostponeMs);
            QTimer::singleShot(0, window.get(), [&] {
                // Back to the button, as the user would go.
                window->lblOpt_Click(1);
                const QPoint at = window->cmdKW->mapToGlobal(window->cmdKW->rect().center());
                // xdotool only queues the input at the X server; the run's wait
                // reads it afterwards.
                sent = QProcess::execute(
                           QStringLiteral("xdotool"),
                           {"mousemove", "--sync", QString::number(at.x()), QString::number(at.y()),
                            "click", "--repeat", "2", "--delay", "40", "1"}) == 0;
            });
        });
    // Once the nested run has ended, the first run's wait may run out at once.
    QObject::connect(window->txtLog, &QPlainTextEdit::textChanged, window.get(), [&] {
        if (window->txtLog->Text().endsWith(QStringLiteral("Operation Completed.\r\n"))) {
            clock.Advance(kPostponeMs + 10001);
        }
    });
    window->cmdKW->click();  // returns when the runs have ended
    EXPECT_TRUE(sent);
    const QStringList lines = window->txtLog->Text().split(QStringLiteral("\r\n"));
    EXPECT_EQ(lines.count(QStringLiteral("Initializing...")), 2);
    EXPECT_TRUE(lines.contains(QStringLiteral("Operation Completed.")));
    // The first run's page went with its instance: its wait ends in the time-out.
    EXPECT_EQ(lines.mid(lines.size() - 4),
              (QStringList{"Error: Client-side time out. Procedure aborted.",
                           "Aborting operation...", "Operation aborted by user.", ""}));
    EXPECT_EQ(boxes.size(), 1);
    EXPECT_EQ(window->lvKW->ItemCount(), 1);
    EXPECT_NE(window->objIE, nullptr);
    EXPECT_FALSE(window->blnRunning);
}

}  // namespace
}  // namespace lumetra
