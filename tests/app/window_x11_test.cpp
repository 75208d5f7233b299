// The drag, the grip and the close button under a real X server and window manager, with
// real X input from xdotool.
#include <QGuiApplication>
#include <QProcess>
#include <QTest>
#include <QTimer>

#include <xcb/xcb.h>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>

#include "app/frmMain.h"
#include "platform/controls.h"
#include "platform/system.h"
#include "tests/support/window_fixture.h"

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

// Waits, with the event loop running, until the condition holds; false when it never did.
bool WaitUntil(const std::function<bool()>& condition, int timeoutMs = 20000) {
    return QTest::qWaitFor(condition, timeoutMs);
}

// The window's position on the screen as the X server has it now, or a null point. Qt hears
// of a move by the window manager only when the manager tells it, at the end of a drag.
QPoint ServerPosition(xcb_window_t window) {
    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    QPoint at;
    if (!xcb_connection_has_error(c)) {
        const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
        xcb_translate_coordinates_reply_t* r = xcb_translate_coordinates_reply(
            c, xcb_translate_coordinates(c, window, root, 0, 0), nullptr);
        if (r) {
            at = QPoint(r->dst_x, r->dst_y);
            std::free(r);
        }
    }
    xcb_disconnect(c);
    return at;
}

QPoint ServerPosition(const QWidget& window) {
    return ServerPosition(static_cast<xcb_window_t>(window.winId()));
}

// The window manager has placed the window once the server and Qt agree on where it is.
bool Placed(QWidget& window) {
    return WaitUntil([&] { return ServerPosition(window) == window.pos(); });
}

// Input given step by step from the event loop, so that it goes on while the window sits in
// a loop of its own (a drag waits for the release inside the handler of the move that began
// it). A step is done when its xdotool command has ended and its condition holds. The window
// manager takes over a drag at a moment of its own choosing and a move before that goes to
// the window instead, so a step whose condition does not follow is given again, with a jiggle
// that makes it a fresh move: what a user's hand does too.
class InputScript : public QObject {
  public:
    struct Step {
        QStringList xdotool;
        std::function<bool()> until;  // none: done when the command has ended
    };

    explicit InputScript(std::vector<Step> steps) : steps_(std::move(steps)) {
        connect(&poll_, &QTimer::timeout, this, [this] { Poll(); });
        poll_.start(10);
    }
    ~InputScript() override {
        if (process_.state() != QProcess::NotRunning) {
            process_.kill();
            process_.waitForFinished(2000);
        }
    }
    bool Over() const { return failed_ || next_ == steps_.size(); }
    bool Failed() const { return failed_; }

  private:
    void Poll() {
        if (Over() || process_.state() != QProcess::NotRunning) {
            return;
        }
        const Step& step = steps_[next_];
        if (!sent_) {
            QStringList args = step.xdotool;
            if (attempts_ > 0 && args.size() == 3 && args[0] == QLatin1String("mousemove")) {
                args = QStringList{args[0], QString::number(args[1].toInt() + 1), args[2]} + args;
            }
            process_.start(QStringLiteral("xdotool"), args);
            sent_ = true;
            since_.start();
            return;
        }
        if (process_.exitStatus() != QProcess::NormalExit || process_.exitCode() != 0) {
            Fail();
        } else if (!step.until || step.until()) {
            ++next_;
            sent_ = false;
            attempts_ = 0;
        } else if (since_.elapsed() > 500) {
            sent_ = false;
            if (++attempts_ > 60) {
                Fail();
            }
        }
    }

    // A button left down would keep a drag, and the test with it, waiting for ever.
    void Fail() {
        failed_ = true;
        QProcess::execute(QStringLiteral("xdotool"),
                          {QStringLiteral("mouseup"), QStringLiteral("1")});
    }

    std::vector<Step> steps_;
    size_t next_ = 0;
    bool sent_ = false;
    int attempts_ = 0;
    bool failed_ = false;
    QProcess process_;
    QTimer poll_;
    QElapsedTimer since_;
};

// Moves the pointer until the condition holds, again and again if need be (see InputScript).
bool MoveUntil(QPoint to, const std::function<bool()>& condition) {
    InputScript script({{MoveTo(to), condition}});
    return WaitUntil([&] { return script.Over(); }, 60000) && !script.Failed();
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
class WithWindowManager : public testing::WindowFixture {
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
        WindowFixture::SetUp();
        window->Form_Load();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        ASSERT_TRUE(Placed(*window)) << "the window manager did not place the window";
        // Start with the pointer away from the window, so each test makes a fresh entry.
        Xdotool(MoveTo(window->geometry().bottomRight() + QPoint(40, 40)));
    }
};

TEST_F(WindowOnX11, DragByTheCaptionLabelMovesByThePointersTravel) {
    const QPoint start = window->pos();
    const QPoint p = window->lblTitle(0)->mapToGlobal(QPoint(30, 20));
    // The drag starts at the first move with the button held, one pixel on; from there the
    // pointer travels 120 right and 70 down.
    InputScript script({
        {MoveTo(p), {}},
        {{"mousedown", "1"}, {}},
        {MoveTo(p + QPoint(1, 0)), {}},
        {MoveTo(p + QPoint(60, 40)),
         [&] { return ServerPosition(*window) == start + QPoint(59, 40); }},
        {MoveTo(p + QPoint(121, 70)),
         [&] { return ServerPosition(*window) == start + QPoint(120, 70); }},
        {{"mouseup", "1"}, {}},
    });
    ASSERT_TRUE(WaitUntil([&] { return script.Over(); }, 120000));
    ASSERT_FALSE(script.Failed()) << "the window did not follow the pointer";
    EXPECT_TRUE(Placed(*window));
    EXPECT_EQ(window->pos(), start + QPoint(120, 70));
    EXPECT_EQ(window->size(), QSize(614, 461));
}

TEST_F(WindowOnX11, AClickWithoutMovingLeavesTheWindowInPlace) {
    const QPoint start = window->pos();
    const QPoint p = window->lblTitle(0)->mapToGlobal(QPoint(30, 20));
    int releases = 0;
    QObject::connect(window->lblTitle(0)->Mouse(), &platform::MouseSignals::MouseUp,
                     [&] { ++releases; });
    ASSERT_EQ(Xdotool(MoveTo(p) + QStringList{"click", "1"}), 0);
    // Once the release has reached the label, a drag would have begun at the press.
    ASSERT_TRUE(WaitUntil([&] { return releases == 1; }));
    EXPECT_TRUE(Placed(*window));
    EXPECT_EQ(window->pos(), start);
}

TEST_F(WindowOnX11, TheGripEnlargesTheWindow) {
    const QPoint start = window->pos();
    const QPoint g = window->ImgResize->mapToGlobal(window->ImgResize->rect().center());
    const platform::ScreenMetrics screen = platform::Screen();
    auto widthAfter = [&](int dx) {
        return 9210 + static_cast<float>(std::nearbyint(dx * screen.twipsPerPixelX));
    };
    auto heightAfter = [&](int dy) {
        return 6915 + static_cast<float>(std::nearbyint(dy * screen.twipsPerPixelY));
    };
    ASSERT_EQ(Xdotool(MoveTo(g)), 0);
    ASSERT_EQ(Xdotool({"mousedown", "1"}), 0);
    // The first tick after the press takes the reference; the pointer moves after it.
    ASSERT_TRUE(WaitUntil([&] { return window->ResizeActive; }));
    ASSERT_TRUE(MoveUntil(g + QPoint(40, 30), [&] { return window->Width() == widthAfter(40); }));
    ASSERT_TRUE(MoveUntil(g + QPoint(80, 60), [&] {
        return window->Width() == widthAfter(80) && window->Height() == heightAfter(60);
    }));
    ASSERT_EQ(Xdotool({"mouseup", "1"}), 0);
    ASSERT_TRUE(WaitUntil([&] { return !window->tmrResize->Enabled(); }));
    const float width = widthAfter(80);
    const float height = heightAfter(60);
    EXPECT_EQ(window->Width(), width);
    EXPECT_EQ(window->Height(), height);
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
    // Placed once two readings agree: the window manager may still move a new window.
    QPoint origin = ServerPosition(id.toUInt());
    ASSERT_TRUE(WaitUntil([&] {
        const QPoint again = ServerPosition(id.toUInt());
        const bool settled = !again.isNull() && again == origin;
        origin = again;
        return settled;
    }));
    // picClose's middle at the design size.
    const QPoint close =
        origin + QPoint(platform::TwipsToPixelsX(8820 + 157), platform::TwipsToPixelsY(157));
    ASSERT_EQ(Xdotool(MoveTo(close) + QStringList{"click", "1"}), 0);
    ASSERT_TRUE(WaitUntil([&] { return program.state() == QProcess::NotRunning; }));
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
        const QPoint settled = ServerPosition(*window);
        const int before = presses.count;
        // On to the Keyword Ranking panel's title, with no button, and a click there.
        ASSERT_EQ(Xdotool(MoveTo(end + QPoint(150, 100)) + QStringList{"click", "1"}), 0);
        EXPECT_TRUE(WaitUntil([&] { return presses.count > before; }))
            << "the click went to a move of the window manager's";
        // The drag's last step may still be on its way from the window manager; a window
        // glued to the pointer would have followed it by 150, 100.
        const QPoint moved = ServerPosition(*window) - settled;
        EXPECT_LT(moved.manhattanLength(), 60) << moved.x() << "," << moved.y();
        WaitUntil([&] { return ServerPosition(*window) == window->pos(); });
    }
    qApp->removeEventFilter(&presses);
}

}  // namespace
}  // namespace lumetra
