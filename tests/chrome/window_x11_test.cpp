// The drag, the grip and the close button under a real X server and window manager, with
// real X input from xdotool.
#include <QProcess>
#include <QTest>

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "platform/controls.h"
#include "platform/system.h"
#include "window/frmMain.h"

namespace lumetra {
namespace {

// Runs a program to its end while the event loop keeps running (the window must go on
// handling events meanwhile); returns its exit code, or -1 when it failed or hung.
int RunToEnd(const QString& program, const QStringList& args, QString* output = nullptr,
             int timeoutMs = 15000) {
    QProcess process;
    process.start(program, args);
    if (!process.waitForStarted(5000)) {
        return -1;
    }
    QElapsedTimer clock;
    clock.start();
    while (process.state() != QProcess::NotRunning && clock.elapsed() < timeoutMs) {
        QTest::qWait(10);
    }
    if (process.state() != QProcess::NotRunning) {
        process.kill();
        process.waitForFinished(2000);
        return -1;
    }
    if (output) {
        *output = QString::fromLocal8Bit(process.readAllStandardOutput());
    }
    return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
}

int Xdotool(const QStringList& args) {
    return RunToEnd(QStringLiteral("xdotool"), args);
}

QStringList MoveTo(QPoint p) {
    return {QStringLiteral("mousemove"), QString::number(p.x()), QString::number(p.y())};
}

QStringList Sleep(double seconds) {
    return {QStringLiteral("sleep"), QString::number(seconds)};
}

// Whether a window manager has announced itself on the root window and its window exists.
bool WindowManagerRuns() {
    QString out;
    if (RunToEnd(QStringLiteral("xprop"), {"-root", "_NET_SUPPORTING_WM_CHECK"}, &out) != 0) {
        return false;
    }
    const int at = out.indexOf(QLatin1String("window id # "));
    if (at < 0) {
        return false;
    }
    const QString id = out.mid(at + 12).trimmed();
    return RunToEnd(QStringLiteral("xprop"), {"-id", id, "_NET_SUPPORTING_WM_CHECK"}) == 0;
}

// Starts openbox on the test's display when no window manager runs, and stops it again.
class WithWindowManager : public ::testing::Test {
  public:
    static void SetUpTestSuite() {
        if (WindowManagerRuns()) {
            return;
        }
        openbox = new QProcess;
        openbox->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        openbox->start(QStringLiteral("openbox"), {QStringLiteral("--sm-disable")});
        QElapsedTimer clock;
        clock.start();
        while (!WindowManagerRuns() && clock.elapsed() < 10000) {
            QTest::qWait(50);
        }
    }
    static void TearDownTestSuite() {
        if (!openbox) {
            return;
        }
        openbox->terminate();
        if (!openbox->waitForFinished(5000)) {
            openbox->kill();
            openbox->waitForFinished(2000);
        }
        delete openbox;
        openbox = nullptr;
    }

  protected:
    void SetUp() override { ASSERT_TRUE(WindowManagerRuns()) << "no window manager"; }

    static QProcess* openbox;
};

QProcess* WithWindowManager::openbox = nullptr;

class WindowOnX11 : public WithWindowManager {
  protected:
    void SetUp() override {
        WithWindowManager::SetUp();
        window = std::make_unique<frmMain>();
        window->Form_Load();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        QTest::qWait(300);  // let the window manager place it
        // Start with the pointer away from the window, so each test makes a fresh entry.
        Xdotool(MoveTo(window->geometry().bottomRight() + QPoint(40, 40)));
    }
    void TearDown() override {
        if (window && !window->Unloaded()) {
            window->close();
        }
        window.reset();
    }

    std::unique_ptr<frmMain> window;
};

TEST_F(WindowOnX11, DragByTheCaptionLabelMovesByThePointersTravel) {
    const QPoint start = window->pos();
    const QPoint p = window->lblTitle(0)->mapToGlobal(QPoint(30, 20));
    // The drag starts at the first move with the button held, one pixel on; from there the
    // pointer travels 120 right and 70 down.
    QStringList script = MoveTo(p) + Sleep(0.3) + QStringList{"mousedown", "1"} + Sleep(0.3) +
                         MoveTo(p + QPoint(1, 0)) + Sleep(0.3) + MoveTo(p + QPoint(60, 40)) +
                         Sleep(0.2) + MoveTo(p + QPoint(121, 70)) + Sleep(0.3) +
                         QStringList{"mouseup", "1"} + Sleep(0.3);
    ASSERT_EQ(Xdotool(script), 0);
    QTest::qWait(300);
    EXPECT_EQ(window->pos(), start + QPoint(120, 70));
    EXPECT_EQ(window->size(), QSize(614, 461));
}

TEST_F(WindowOnX11, AClickWithoutMovingLeavesTheWindowInPlace) {
    const QPoint start = window->pos();
    const QPoint p = window->lblTitle(0)->mapToGlobal(QPoint(30, 20));
    ASSERT_EQ(Xdotool(MoveTo(p) + Sleep(0.2) + QStringList{"click", "1"} + Sleep(0.3)), 0);
    QTest::qWait(200);
    EXPECT_EQ(window->pos(), start);
}

TEST_F(WindowOnX11, TheGripEnlargesTheWindow) {
    const QPoint start = window->pos();
    const QPoint g = window->ImgResize->mapToGlobal(window->ImgResize->rect().center());
    QStringList script = MoveTo(g) + Sleep(0.3) + QStringList{"mousedown", "1"} + Sleep(0.3) +
                         MoveTo(g + QPoint(40, 30)) + Sleep(0.2) + MoveTo(g + QPoint(80, 60)) +
                         Sleep(0.4) + QStringList{"mouseup", "1"} + Sleep(0.2);
    ASSERT_EQ(Xdotool(script), 0);
    QTest::qWait(300);
    const platform::ScreenMetrics screen = platform::Screen();
    const float width = 9210 + static_cast<float>(std::nearbyint(80 * screen.twipsPerPixelX));
    const float height = 6915 + static_cast<float>(std::nearbyint(60 * screen.twipsPerPixelY));
    EXPECT_EQ(window->Width(), width);
    EXPECT_EQ(window->Height(), height);
    EXPECT_FALSE(window->tmrResize->Enabled());
    EXPECT_EQ(window->pos(), start);
    const QSize pixels(platform::TwipsToPixelsX(width), platform::TwipsToPixelsY(height));
    EXPECT_EQ(window->size(), pixels);
    EXPECT_EQ(window->mask().boundingRect().size(), pixels);
}

// The real program: a click on the close button ends it with exit code 0.
TEST_F(WithWindowManager, TheCloseButtonEndsTheProgram) {
    QProcess program;
    program.setProcessChannelMode(QProcess::ForwardedChannels);
    program.start(QStringLiteral(LUMETRA_EXE), {});
    ASSERT_TRUE(program.waitForStarted(5000));
    QString found;
    const int searched = RunToEnd(QStringLiteral("xdotool"),
                                  {"search", "--sync", "--onlyvisible", "--pid",
                                   QString::number(program.processId()), "--name", "^Lumetra$"},
                                  &found, 20000);
    ASSERT_EQ(searched, 0);
    const QString id = found.split(QLatin1Char('\n'), Qt::SkipEmptyParts).value(0);
    QString shell;
    ASSERT_EQ(RunToEnd(QStringLiteral("xdotool"), {"getwindowgeometry", "--shell", id}, &shell), 0);
    QPoint origin;
    for (const QString& line : shell.split(QLatin1Char('\n'))) {
        if (line.startsWith(QLatin1String("X="))) {
            origin.setX(line.mid(2).toInt());
        } else if (line.startsWith(QLatin1String("Y="))) {
            origin.setY(line.mid(2).toInt());
        }
    }
    QTest::qWait(300);
    // picClose's middle at the design size.
    const QPoint close =
        origin + QPoint(platform::TwipsToPixelsX(8820 + 157), platform::TwipsToPixelsY(157));
    ASSERT_EQ(Xdotool(MoveTo(close) + Sleep(0.2) + QStringList{"click", "1"}), 0);
    QElapsedTimer clock;
    clock.start();
    while (program.state() != QProcess::NotRunning && clock.elapsed() < 15000) {
        QTest::qWait(20);
    }
    ASSERT_EQ(program.state(), QProcess::NotRunning);
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(program.exitCode(), 0);
}

// Counts the presses that reach the window's controls: none reaches them while the window
// manager holds the pointer for a move.
class PressCounter : public QObject {
  public:
    explicit PressCounter(QWidget* window) : window_(window) {}
    int count = 0;

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        auto* widget = qobject_cast<QWidget*>(watched);
        if (event->type() == QEvent::MouseButtonPress && widget && widget->window() == window_) {
            ++count;
        }
        return false;
    }

  private:
    QWidget* window_;
};

// Quick drags by the caption, each released right after its last move, so that moves with
// the button held are still queued when the release comes. None may start a second move:
// a move with no button held then leaves the window where it is, and the next click
// reaches the window instead of ending a move of the window manager's.
TEST_F(WindowOnX11, QuickDragsLeaveTheWindowFreeOfThePointer) {
    PressCounter presses(window.get());
    qApp->installEventFilter(&presses);
    for (int round = 0; round < 6; ++round) {
        SCOPED_TRACE(round);
        const QPoint p = window->lblTitle(0)->mapToGlobal(QPoint(30, 20));
        const QPoint end = p + QPoint(40, 25);
        ASSERT_EQ(Xdotool(MoveTo(p) + QStringList{"mousedown", "1"} + MoveTo(p + QPoint(1, 0)) +
                          MoveTo(p + QPoint(20, 12)) + MoveTo(end) + QStringList{"mouseup", "1"}),
                  0);
        platform::DoEvents();
        const QPoint settled = window->pos();
        const int before = presses.count;
        // On to the Keyword Ranking panel's title, with no button, and a click there.
        ASSERT_EQ(Xdotool(MoveTo(end + QPoint(150, 100)) + QStringList{"click", "1"}), 0);
        EXPECT_TRUE(QTest::qWaitFor([&] { return presses.count > before; }, 10000))
            << "the click went to a move of the window manager's";
        // The drag's last step may still be on its way from the window manager; a window
        // glued to the pointer would have followed it by 150, 100.
        EXPECT_LT((window->pos() - settled).manhattanLength(), 60)
            << (window->pos() - settled).x() << "," << (window->pos() - settled).y();
    }
    qApp->removeEventFilter(&presses);
}

}  // namespace
}  // namespace lumetra
