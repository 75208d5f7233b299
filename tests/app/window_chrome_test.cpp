// The chrome on the real window (offscreen): caption buttons, maximize, the resize grip and
// the drag by the caption labels and background images, driven by real mouse events.
#define QTEST_QPA_MOUSE_HANDLING
#include <QTest>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "app/frmMain.h"
#include "chrome/layout_math.h"
#include "platform/message_hook.h"
#include "platform/system.h"
#include "tests/support/fake_clock.h"
#include "tests/support/window_fixture.h"

namespace lumetra {
namespace {

using platform::PictureBox;

// The window runs on test time: the grip's ticks, the slide-in's waits and the drag's polls
// come from it, so a loaded machine changes nothing.
class WindowChrome : public testing::WindowFixture {
  protected:
    void SetUp() override {
        WindowFixture::SetUp();
        window->Form_Load();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    }
    void AfterWindow() override {
        platform::SetScreenForTesting(nullptr);
        platform::SetCursorForTesting({});
    }

    // The ImgLst number a button shows, 0 for none of them.
    int ImageOf(const PictureBox* button) const {
        for (int n = 1; n <= 9; ++n) {
            if (button->Picture().cacheKey() == window->ImgLst.Image(n).cacheKey()) {
                return n;
            }
        }
        return 0;
    }

    // A point well clear of the caption buttons, on the upper background.
    void MoveAway() { QTest::mouseMove(window->ImgBG(0), QPoint(5, 70)); }

    // Runs the steps one after the other, 30 ms of test time apart, from whatever waits next
    // (the drag's own loop polls every 10 ms, so each step lands inside it).
    void Later(std::vector<std::function<void()>> steps) {
        std::int64_t delay = 30;
        for (auto& step : steps) {
            time.At(delay, std::move(step));
            delay += 30;
        }
    }

    testing::FakeClock time;
};

struct ButtonCase {
    const char* name;
    PictureBox* frmMain::*box;
    bool frmMain::*flag;
    int pressed, hover, normal;
};

const ButtonCase kButtons[] = {
    {"picClose", &frmMain::picClose, &frmMain::blnHoverClose, 1, 2, 3},
    {"picMin", &frmMain::picMin, &frmMain::blnHoverMin, 4, 5, 6},
    {"picMax", &frmMain::picMax, &frmMain::blnHoverMax, 7, 8, 9},
};

// Hover once per entry, the pressed image for a secondary press whose release shows the
// normal image and runs no action, no hover image again until the pointer has left.
TEST_F(WindowChrome, CaptionButtonsFollowThePointerAndTheirLeaveNotice) {
    for (const ButtonCase& c : kButtons) {
        SCOPED_TRACE(c.name);
        PictureBox* box = window.get()->*c.box;
        bool& flag = window.get()->*c.flag;
        const qint32 handle = platform::WindowHandle(box);
        EXPECT_EQ(ImageOf(box), c.normal);

        QTest::mouseMove(box);
        EXPECT_EQ(ImageOf(box), c.hover);
        EXPECT_TRUE(flag);
        EXPECT_TRUE(platform::MouseLeavePending(handle));

        QTest::mousePress(box, Qt::RightButton);
        EXPECT_EQ(ImageOf(box), c.pressed);
        QTest::mouseRelease(box, Qt::RightButton);
        EXPECT_EQ(ImageOf(box), c.normal);
        QTest::mouseMove(box, QPoint(3, 4));
        EXPECT_EQ(ImageOf(box), c.normal);  // not the hover image while still inside
        EXPECT_FALSE(window->isMinimized());
        EXPECT_FALSE(window->Unloaded());
        EXPECT_EQ(window->Width(), 9210);

        MoveAway();
        platform::DoEvents();
        EXPECT_FALSE(flag);
        EXPECT_EQ(ImageOf(box), c.normal);
        QTest::mouseMove(box);
        EXPECT_EQ(ImageOf(box), c.hover);
        MoveAway();
        platform::DoEvents();
    }
}

TEST_F(WindowChrome, ALeaveNoticeResetsOnlyItsOwnButton) {
    struct Hook {
        platform::MsgPeek* frmMain::*hook;
        int reset;  // index into kButtons
    };
    const Hook kHooks[] = {
        {&frmMain::hkpicClose, 0}, {&frmMain::hkpicMin, 1}, {&frmMain::hkPicMax, 2}};
    for (const Hook& h : kHooks) {
        SCOPED_TRACE(kButtons[h.reset].name);
        for (const ButtonCase& c : kButtons) {
            window.get()->*c.flag = true;
            (window.get()->*c.box)->SetPicture(window->ImgLst.Image(c.hover));
        }
        platform::MsgPeek* hook = window.get()->*h.hook;
        emit hook->WindowMessage(0, platform::WM_MOUSEMOVE, 0, 0);  // ignored
        emit hook->WindowMessage(0, platform::WM_MOUSELEAVE, 0, 0);
        for (int i = 0; i < 3; ++i) {
            const ButtonCase& c = kButtons[i];
            EXPECT_EQ(window.get()->*c.flag, i != h.reset) << c.name;
            EXPECT_EQ(ImageOf(window.get()->*c.box), i == h.reset ? c.normal : c.hover) << c.name;
        }
    }
}

TEST_F(WindowChrome, PrimaryClickOnCloseShowsPressedThenNormalThenUnloads) {
    QTest::mousePress(window->picClose, Qt::LeftButton);
    EXPECT_EQ(ImageOf(window->picClose), 1);
    int imageAtClose = 0;
    QObject::connect(window->picClose->Mouse(), &platform::MouseSignals::Click, window.get(),
                     [&] { imageAtClose = ImageOf(window->picClose); });
    QTest::mouseRelease(window->picClose, Qt::LeftButton);
    EXPECT_EQ(imageAtClose, 3);
    EXPECT_TRUE(window->Unloaded());
    EXPECT_FALSE(window->isVisible());
    EXPECT_EQ(window->hkpicClose, nullptr);  // the shutdown released the hooks
}

TEST_F(WindowChrome, PrimaryClickOnMinimizeMinimizes) {
    QTest::mouseClick(window->picMin, Qt::LeftButton);
    EXPECT_TRUE(window->isMinimized());
    EXPECT_EQ(window->Width(), 9210);
}

// Every size-dependent control as the relayout computes it from the design, at W x H.
void ExpectLaidOut(const frmMain& w, float W, float H) {
    chrome::LayoutGeometry g = chrome::DesignLayoutGeometry();
    chrome::LayoutControls(g, W, H);
    const std::pair<const platform::Control*, chrome::TwipRect> kControls[] = {
        {w.ImgBG(0), g.ImgBG0},     {w.picClose, g.picClose},     {w.picMax, g.picMax},
        {w.picMin, g.picMin},       {w.lblTitle(1), g.lblTitle1}, {w.ImgBG(2), g.ImgBG2},
        {w.ImgResize, g.ImgResize}, {w.FmeMain, g.FmeMain},       {w.ImgBG(1), g.ImgBG1},
        {w.lblProg, g.lblProg},     {w.lblPercent, g.lblPercent}, {w.ImgProgress, g.ImgProgress},
        {w.ImgSep, g.ImgSep},       {w.FmeTab(1), g.FmeTab[0]},   {w.FmeTab(2), g.FmeTab[1]},
        {w.FmeTab(3), g.FmeTab[2]}, {w.FmeTab(4), g.FmeTab[3]},   {w.lvKW, g.lvKW},
        {w.txtLog, g.txtLog},       {w.cmdClear, g.cmdClear},     {w.lblAbt, g.lblAbt},
    };
    for (const auto& [control, r] : kControls) {
        SCOPED_TRACE(control->Widget()->objectName().toStdString());
        EXPECT_EQ(control->Left(), r.Left);
        EXPECT_EQ(control->Top(), r.Top);
        EXPECT_EQ(control->Width(), r.Width);
        EXPECT_EQ(control->Height(), r.Height);
    }
    // Controls outside the layout keep their design places.
    EXPECT_EQ(w.lblTitle(0)->Rect().Left, 180);
    EXPECT_EQ(w.FmeOpt->Rect().Width, 1875);
    EXPECT_EQ(w.txtURLkw->Rect().Width, 2355);
}

TEST_F(WindowChrome, MaximizeLaysTheWindowOutOverTheWholeScreen) {
    struct Case {
        const char* name;
        platform::ScreenMetrics screen;
        float width, height;          // twips
        int pixelWidth, pixelHeight;  // window and outline
    };
    const Case kCases[] = {
        {"800 x 600 at 15", {15, 15, 800, 600}, 12000, 9000, 800, 600},
        {"600 x 400 at 15: the minimum, past the edges", {15, 15, 600, 400}, 9210, 6915, 614, 461},
        {"1280 x 1024 at 12", {12, 12, 1280, 1024}, 15360, 12288, 1280, 1024},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        platform::SetScreenForTesting(&c.screen);
        for (int click = 0; click < 2; ++click) {  // a second click changes nothing
            QTest::mouseClick(window->picMax, Qt::LeftButton);
            EXPECT_EQ(window->Width(), c.width);
            EXPECT_EQ(window->Height(), c.height);
            EXPECT_EQ(window->geometry(), QRect(0, 0, c.pixelWidth, c.pixelHeight));
            EXPECT_EQ(window->mask().boundingRect(), QRect(0, 0, c.pixelWidth, c.pixelHeight));
            ExpectLaidOut(*window, c.width, c.height);
        }
    }
}

TEST_F(WindowChrome, GripDragResizesFromTheReferenceOfTheFirstTick) {
    const platform::ScreenMetrics screen{15, 15, 1920, 1080};
    platform::SetScreenForTesting(&screen);
    QPoint cursor(700, 500);
    platform::SetCursorForTesting([&] { return cursor; });
    const QPoint origin = window->pos();
    auto waitTicks = [this](int ms) { time.Advance(ms); };

    QTest::mousePress(window->ImgResize, Qt::RightButton);
    EXPECT_FALSE(window->tmrResize->Enabled());
    QTest::mouseRelease(window->ImgResize, Qt::RightButton);

    QTest::mousePress(window->ImgResize, Qt::LeftButton);
    EXPECT_TRUE(window->tmrResize->Enabled());
    EXPECT_FALSE(window->ResizeActive);  // nothing taken at the press
    waitTicks(130);
    EXPECT_TRUE(window->ResizeActive);
    EXPECT_EQ(window->ResizeStartCursor, QPoint(700, 500));
    EXPECT_EQ(window->ResizeStartWidth, 9210);
    EXPECT_EQ(window->Width(), 9210);

    cursor = QPoint(800, 550);
    waitTicks(130);
    EXPECT_EQ(window->Width(), 9210 + 1500);
    EXPECT_EQ(window->Height(), 6915 + 750);
    EXPECT_EQ(window->pos(), origin);
    EXPECT_EQ(window->mask().boundingRect().size(), QSize(714, 511));
    ExpectLaidOut(*window, 10710, 7665);

    cursor = QPoint(100, 100);  // far past the minimum
    waitTicks(130);
    EXPECT_EQ(window->Width(), 9210);
    EXPECT_EQ(window->Height(), 6915);

    QTest::mousePress(window->ImgResize, Qt::RightButton);
    QTest::mouseRelease(window->ImgResize, Qt::RightButton);  // does not end it
    EXPECT_TRUE(window->tmrResize->Enabled());
    cursor = QPoint(701, 502);
    waitTicks(130);
    EXPECT_EQ(window->Width(), 9225);
    EXPECT_EQ(window->Height(), 6945);

    QTest::mouseRelease(window->ImgResize, Qt::LeftButton);
    EXPECT_FALSE(window->ResizeActive);
    EXPECT_FALSE(window->tmrResize->Enabled());
    cursor = QPoint(900, 900);
    waitTicks(130);
    EXPECT_EQ(window->Width(), 9225);
}

// A release that never reaches the grip must not leave the window following the pointer.
TEST_F(WindowChrome, GripDragEndsWhenTheButtonIsNoLongerHeld) {
    QPoint cursor(700, 500);
    platform::SetCursorForTesting([&] { return cursor; });
    QTest::mousePress(window->ImgResize, Qt::LeftButton);
    time.Advance(130);
    ASSERT_TRUE(window->ResizeActive);
    // The release goes to a message box, say: the grip never hears of it.
    window->ImgResize->Mouse()->blockSignals(true);
    QTest::mouseRelease(window->ImgResize, Qt::LeftButton);
    window->ImgResize->Mouse()->blockSignals(false);
    cursor = QPoint(800, 600);
    time.Advance(130);
    EXPECT_FALSE(window->tmrResize->Enabled());
    EXPECT_FALSE(window->ResizeActive);
    EXPECT_EQ(window->Width(), 9210);
}

TEST_F(WindowChrome, LeftButtonAloneOnTheHandlesDragsByThePointersTravel) {
    struct Handle {
        const char* name;
        std::function<QWidget*(frmMain&)> widget;
        QPoint at;  // a point of it that no other control covers
        bool drags;
    };
    const Handle kHandles[] = {
        {"lblTitle(0)", [](frmMain& w) { return w.lblTitle(0); }, {30, 10}, true},
        {"lblTitle(1)", [](frmMain& w) { return w.lblTitle(1); }, {150, 6}, true},
        {"ImgBG(0)", [](frmMain& w) { return w.ImgBG(0); }, {5, 70}, true},
        {"ImgBG(1)", [](frmMain& w) { return w.ImgBG(1); }, {400, 88}, true},
        {"ImgBG(2)", [](frmMain& w) { return w.ImgBG(2); }, {100, 0}, true},
        {"picClose", [](frmMain& w) { return w.picClose; }, {10, 10}, false},
        {"FmeMain", [](frmMain& w) { return w.FmeMain; }, {500, 200}, false},
        {"lblWelcome", [](frmMain& w) { return w.lblWelcome; }, {20, 10}, false},
    };
    QPoint cursor(300, 300);
    platform::SetCursorForTesting([&] { return cursor; });
    for (const Handle& h : kHandles) {
        SCOPED_TRACE(h.name);
        QWidget* widget = h.widget(*window);
        const QPoint start = window->pos();
        QTest::mousePress(widget, Qt::LeftButton, {}, h.at);
        Later({[&] { cursor += QPoint(7, 3); }, [&] { cursor += QPoint(33, 22); },
               [&] { QTest::mouseRelease(widget, Qt::LeftButton, {}, h.at); }});
        QTest::mouseMove(widget, h.at + QPoint(1, 0));  // drags until the release
        if (!h.drags) {
            time.Advance(150);
        }
        EXPECT_FALSE(QGuiApplication::mouseButtons() & Qt::LeftButton);
        EXPECT_EQ(window->pos(), h.drags ? start + QPoint(40, 25) : start);
        window->move(start);
        cursor = QPoint(300, 300);
    }
}

TEST_F(WindowChrome, NoDragWithAnotherButtonHeldOrWithoutOne) {
    QPoint cursor(300, 300);
    platform::SetCursorForTesting([&] { return cursor; });
    const QPoint start = window->pos();
    QWidget* label = window->lblTitle(0);
    QTest::mouseMove(label, {30, 10});  // state 0
    QTest::mousePress(label, Qt::LeftButton, {}, {30, 10});
    QTest::mousePress(label, Qt::RightButton, {}, {30, 10});
    // The pointer travels a while after the move; a drag, if one started after all, would
    // follow it, and the release that ends it keeps the test from hanging.
    Later({[&] { cursor += QPoint(50, 50); },
           [&] {
               if (QGuiApplication::mouseButtons() & Qt::LeftButton) {
                   QTest::mouseRelease(label, Qt::LeftButton, {}, {60, 12});
               }
           }});
    QTest::mouseMove(label, {60, 12});  // state 3
    time.Advance(100);
    QTest::mouseRelease(label, Qt::RightButton, {}, {60, 12});
    if (QGuiApplication::mouseButtons() & Qt::LeftButton) {
        QTest::mouseRelease(label, Qt::LeftButton, {}, {60, 12});
    }
    EXPECT_EQ(window->pos(), start);
}

}  // namespace
}  // namespace lumetra
