// The platform layer: twip geometry, mouse events, the list view, text boxes, hooks, yielding,
// message boxes, the clock and the tests' fake clock.
#include <QApplication>
#include <QClipboard>
#include <QElapsedTimer>
#include <QHeaderView>
#include <QLineEdit>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QTreeView>

#include <gtest/gtest.h>

#include "platform/controls.h"
#include "platform/message_hook.h"
#include "platform/system.h"
#include "tests/support/fake_clock.h"

namespace lumetra::platform {
namespace {

using testing::FakeClock;

TEST(Geometry, TwipsReadBackExactlyAndShowInPixels) {
    QWidget host;
    Label label(&host);
    label.Move(-2608.395f, 180, 2895, 375);
    EXPECT_EQ(label.Left(), -2608.395f);
    EXPECT_EQ(label.Width(), 2895.0f);
    EXPECT_EQ(label.geometry(), QRect(-174, 12, 193, 25));
    label.SetLeft(120);
    EXPECT_EQ(label.geometry().x(), 8);
}

TEST(Geometry, FollowsTheScreenFactor) {
    const ScreenMetrics fine{12, 12, 1280, 1024};
    SetScreenForTesting(&fine);
    QWidget host;
    PictureBox box(&host);
    box.Move(0, 0, 315, 315);
    EXPECT_EQ(box.size(), QSize(26, 26));  // 26.25 to the nearest pixel
    SetScreenForTesting(nullptr);
}

struct Recorded {
    QList<QString> events;
};

void Record(MouseSignals* mouse, Recorded& out) {
    QObject::connect(mouse, &MouseSignals::MouseDown, [&out](int b, int s, float, float) {
        out.events << QStringLiteral("down %1 %2").arg(b).arg(s);
    });
    QObject::connect(mouse, &MouseSignals::MouseUp, [&out](int b, int s, float, float) {
        out.events << QStringLiteral("up %1 %2").arg(b).arg(s);
    });
    QObject::connect(mouse, &MouseSignals::MouseMove, [&out](int b, int, float x, float y) {
        out.events << QStringLiteral("move %1 %2,%3").arg(b).arg(x).arg(y);
    });
    QObject::connect(mouse, &MouseSignals::Click,
                     [&out] { out.events << QStringLiteral("click"); });
}

void Send(QWidget* w, QEvent::Type type, Qt::MouseButton button, Qt::MouseButtons held,
          QPoint at = {2, 3}, Qt::KeyboardModifiers mods = Qt::NoModifier) {
    QMouseEvent event(type, at, w->mapToGlobal(at), button, held, mods);
    QApplication::sendEvent(w, &event);
}

TEST(Mouse, ButtonStatesClicksAndPositions) {
    QWidget host;
    PictureBox box(&host);
    box.Move(0, 0, 315, 315);
    Recorded r;
    Record(box.Mouse(), r);

    Send(&box, QEvent::MouseMove, Qt::NoButton, Qt::NoButton);
    Send(&box, QEvent::MouseMove, Qt::NoButton, Qt::LeftButton | Qt::RightButton);
    Send(&box, QEvent::MouseButtonPress, Qt::RightButton, Qt::RightButton, {2, 3},
         Qt::ShiftModifier);
    Send(&box, QEvent::MouseButtonRelease, Qt::RightButton, Qt::NoButton);
    Send(&box, QEvent::MouseButtonPress, Qt::LeftButton, Qt::LeftButton);
    Send(&box, QEvent::MouseButtonRelease, Qt::LeftButton, Qt::NoButton);
    Send(&box, QEvent::MouseButtonPress, Qt::MiddleButton, Qt::MiddleButton, {2, 3},
         Qt::ControlModifier | Qt::AltModifier);
    // Pressed inside, released outside: no click.
    Send(&box, QEvent::MouseButtonPress, Qt::LeftButton, Qt::LeftButton);
    Send(&box, QEvent::MouseButtonRelease, Qt::LeftButton, Qt::NoButton, {100, 100});
    // A double click in the classic order: its second press gives MouseDown and MouseUp only;
    // a third press is a press again.
    for (const QEvent::Type press :
         {QEvent::MouseButtonPress, QEvent::MouseButtonDblClick, QEvent::MouseButtonPress}) {
        Send(&box, press, Qt::LeftButton, Qt::LeftButton);
        Send(&box, QEvent::MouseButtonRelease, Qt::LeftButton, Qt::NoButton);
    }
    const QList<QString> expected = {
        "move 0 30,45", "move 3 30,45", "down 2 1", "up 2 0",   "down 1 0", "up 1 0",
        "click",        "down 4 6",     "down 1 0", "up 1 0",   "down 1 0", "up 1 0",
        "click",        "down 1 0",     "up 1 0",   "down 1 0", "up 1 0",   "click"};
    EXPECT_EQ(r.events, expected);
}

TEST(Mouse, EventsDoNotReachTheContainer) {
    Frame frame(nullptr);
    Label label(&frame);
    label.Move(0, 0, 600, 300);
    Recorded frameEvents;
    Record(frame.Mouse(), frameEvents);
    Send(&label, QEvent::MouseMove, Qt::NoButton, Qt::NoButton);
    EXPECT_TRUE(frameEvents.events.isEmpty());
}

QStringList ResultRow(int i) {
    return {QStringLiteral("k"), QString::number(i),  QStringLiteral("1"),
            QStringLiteral("t"), QStringLiteral("d"), QStringLiteral("l")};
}

void AddResultColumns(ListView& list) {
    for (const char* header : {"Keyword", "Position", "Page", "Title", "Description", "Link"}) {
        list.AddColumn(QString::fromLatin1(header), 1400);
    }
}

void LetItPaint() {
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
}

// Report view: rows of one line of text as the item views draw them, no grid and no row
// header; a click selects the one whole row; Tab leaves the list.
TEST(ListView, OneLineRowsSelectedWholeAndTabLeaves) {
    QWidget host;
    ListView list(&host);
    QLineEdit next(&host);
    list.Move(0, 0, 6000, 1500);
    AddResultColumns(list);
    for (int i = 0; i < 3; ++i) {
        list.AddItem(ResultRow(i));
    }
    host.show();
    LetItPaint();
    QTreeView tree;
    tree.setModel(list.model());
    EXPECT_EQ(list.rowHeight(0), tree.sizeHintForRow(0));
    EXPECT_FALSE(list.verticalHeader()->isVisible());
    EXPECT_FALSE(list.showGrid());
    EXPECT_FALSE(list.horizontalHeader()->sectionsClickable());
    QTableView plain;
    plain.setModel(list.model());
    EXPECT_EQ(list.horizontalHeader()->height(), plain.horizontalHeader()->sizeHint().height());
    for (int row : {1, 2}) {
        QTest::mouseClick(list.viewport(), Qt::LeftButton, {},
                          list.visualRect(list.model()->index(row, 3)).center());
        const QModelIndexList selected = list.selectionModel()->selectedRows();
        ASSERT_EQ(selected.size(), 1);
        EXPECT_EQ(selected.first().row(), row);
        EXPECT_EQ(list.selectionModel()->selectedIndexes().size(), 6);
    }
    list.setFocus();
    QTest::keyClick(&list, Qt::Key_Tab);
    EXPECT_TRUE(next.hasFocus());
}

// Rows appended below the visible ones leave the rows on screen unpainted and scroll as if the
// whole list had been laid out anew; rows that come into view are painted.
TEST(ListView, RowsAppendedBelowTheViewScrollAsALaidOutList) {
    struct PaintCount : QObject {
        int paints = 0;
        bool eventFilter(QObject*, QEvent* event) override {
            paints += event->type() == QEvent::Paint ? 1 : 0;
            return false;
        }
    };
    QWidget host;
    ListView growing(&host);
    ListView whole(&host);
    growing.Move(0, 0, 6000, 1500);
    whole.Move(0, 1600, 6000, 1500);
    for (ListView* list : {&growing, &whole}) {
        AddResultColumns(*list);
    }
    host.show();
    LetItPaint();
    PaintCount viewport;
    growing.viewport()->installEventFilter(&viewport);
    growing.AddItem(ResultRow(0));
    LetItPaint();
    EXPECT_GT(viewport.paints, 0);  // the first row comes into view
    for (int i = 1; i < 30; ++i) {
        growing.AddItem(ResultRow(i));
    }
    LetItPaint();
    viewport.paints = 0;
    for (int page = 0; page < 5; ++page) {
        for (int i = 0; i < 10; ++i) {
            growing.AddItem(ResultRow(growing.ItemCount()));
        }
        LetItPaint();
    }
    EXPECT_EQ(viewport.paints, 0);
    for (int i = 0; i < growing.ItemCount(); ++i) {
        whole.AddItem(ResultRow(i));
    }
    LetItPaint();
    EXPECT_EQ(growing.verticalScrollBar()->maximum(), whole.verticalScrollBar()->maximum());
    EXPECT_EQ(growing.verticalScrollBar()->pageStep(), whole.verticalScrollBar()->pageStep());
    growing.scrollToBottom();
    LetItPaint();
    EXPECT_GT(viewport.paints, 0);
    const QRect last = growing.visualRect(growing.model()->index(growing.ItemCount() - 1, 0));
    EXPECT_TRUE(growing.viewport()->rect().contains(last));
}

TEST(TextBoxes, MultiLineTextRoundTripsExactly) {
    QWidget host;
    MultiLineTextBox box(&host);
    for (const QString& text :
         {QStringLiteral("a\r\n\r\nb\r\n"), QStringLiteral("lone\nfeed\rand return"),
          QStringLiteral(""), QStringLiteral("\u00A0nbsp\tand tab")}) {
        box.SetText(text);
        EXPECT_EQ(box.Text(), text);
    }
}

TEST(TextBoxes, TypedLineBreaksReadAsCrLf) {
    QWidget host;
    MultiLineTextBox box(&host);
    host.show();
    box.setFocus();
    QTest::keyClicks(&box, QStringLiteral("seo"));
    QTest::keyClick(&box, Qt::Key_Return);
    QTest::keyClicks(&box, QStringLiteral("tools"));
    EXPECT_EQ(box.Text(), QStringLiteral("seo\r\ntools"));
}

TEST(TextBoxes, AppendKeepsTheUsersEditsAndEndsAtTheCaret) {
    QWidget host;
    MultiLineTextBox box(&host);
    host.show();
    box.AppendAtEnd(QStringLiteral("one\r\n"));
    box.setFocus();
    box.moveCursor(QTextCursor::End);
    QTest::keyClicks(&box, QStringLiteral("typed"));
    box.AppendAtEnd(QStringLiteral("two\r\n"));
    EXPECT_EQ(box.Text(), QStringLiteral("one\r\ntypedtwo\r\n"));
    EXPECT_EQ(box.textCursor().position(), box.document()->characterCount() - 1);
    // Appending adds blocks; it does not rebuild the document.
    const int blocks = box.document()->blockCount();
    box.AppendAtEnd(QStringLiteral("three\r\n"));
    EXPECT_EQ(box.document()->blockCount(), blocks + 1);
}

// A megabyte pasted into a box is taken whole: no cut at the toolkit's 32,767 characters. A
// wrapping box breaks a word too long for word wrapping anywhere (word wrapping would take
// minutes over it) and wraps at words again once no such word can be left.
TEST(TextBoxes, AMegabytePasteIsTakenWhole) {
    QWidget host;
    TextBox line(&host);
    MultiLineTextBox wrapping(&host);
    wrapping.SetScrollBars(false, false);
    host.show();
    const QString word = QString(1 << 20, QChar(u'w'));
    QApplication::clipboard()->setText(word);
    for (QWidget* box : {static_cast<QWidget*>(&line), static_cast<QWidget*>(&wrapping)}) {
        box->setFocus();
        QMetaObject::invokeMethod(box, "paste");
    }
    EXPECT_EQ(line.Text(), word);
    EXPECT_EQ(wrapping.Text(), word);
    EXPECT_EQ(wrapping.wordWrapMode(), QTextOption::WrapAnywhere);
    wrapping.SetText(QStringLiteral("best running shoes for women"));
    EXPECT_EQ(wrapping.wordWrapMode(), QTextOption::WrapAtWordBoundaryOrAnywhere);
    // Long text of ordinary words keeps word wrapping.
    QString words;
    while (words.size() < 100000) {
        words += QStringLiteral("seo tools ");
    }
    wrapping.SetText(words);
    EXPECT_EQ(wrapping.wordWrapMode(), QTextOption::WrapAtWordBoundaryOrAnywhere);
    wrapping.moveCursor(QTextCursor::End);
    wrapping.insertPlainText(QString(1001, QChar(u'x')));
    EXPECT_EQ(wrapping.wordWrapMode(), QTextOption::WrapAnywhere);
}

TEST(Hooks, ReportMessagesLeaveNoticesAndNothingAfterDetach) {
    QWidget watched;
    watched.resize(50, 50);
    const qint32 handle = WindowHandle(&watched);
    ASSERT_NE(handle, 0);
    EXPECT_EQ(WindowFromHandle(handle), &watched);

    MsgPeek hook;
    hook.SetActive(true);
    EXPECT_NE(hook.Attach(handle), 0);
    QSignalSpy messages(&hook, &MsgPeek::WindowMessage);

    Send(&watched, QEvent::MouseMove, Qt::NoButton, Qt::LeftButton, {5, 7});
    ASSERT_EQ(messages.size(), 1);
    EXPECT_EQ(messages[0][1].toInt(), WM_MOUSEMOVE);
    EXPECT_EQ(messages[0][2].toInt(), 1);              // MK_LBUTTON
    EXPECT_EQ(messages[0][3].toInt(), (7 << 16) | 5);  // the point

    // One notice per request, and only when the pointer leaves.
    EXPECT_TRUE(TrackMouseLeave(handle));
    EXPECT_TRUE(TrackMouseLeave(handle));
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(&watched, &leave);
    QApplication::sendEvent(&watched, &leave);
    QApplication::processEvents();
    int notices = 0;
    for (const auto& m : messages) {
        notices += m[1].toInt() == WM_MOUSELEAVE;
    }
    EXPECT_EQ(notices, 1);

    hook.Detach();
    messages.clear();
    Send(&watched, QEvent::MouseMove, Qt::NoButton, Qt::NoButton);
    TrackMouseLeave(handle);
    QApplication::sendEvent(&watched, &leave);
    QApplication::processEvents();
    EXPECT_TRUE(messages.isEmpty());
    EXPECT_EQ(TrackMouseLeave(0), false);
}

TEST(Hooks, HandleOfADeadWindowNamesNothing) {
    qint32 handle = 0;
    {
        QWidget gone;
        handle = WindowHandle(&gone);
    }
    EXPECT_EQ(WindowFromHandle(handle), nullptr);
    MsgPeek hook;
    EXPECT_EQ(hook.Attach(handle), 0);
}

TEST(Yield, WaitSleepsUntilAnEventOrTheDeadline) {
    // One wait with a far deadline returns once the event has come, long before the deadline.
    bool fired = false;
    QTimer::singleShot(30, [&] { fired = true; });
    const std::int64_t far = MonotonicMs() + 120000;
    while (!fired && MonotonicMs() < far) {
        WaitForEventsUntil(far);
    }
    EXPECT_TRUE(fired);
    EXPECT_LT(MonotonicMs(), far);
    // With nothing pending it returns by the deadline, not before it.
    const std::int64_t deadline = MonotonicMs() + 40;
    WaitForEventsUntil(deadline);
    WaitForEventsUntil(deadline);
    EXPECT_GE(MonotonicMs() + 5, deadline);
}

// A tick that stops its own timer is its last; until then the timer ticks from the real
// clock. Whether it ticked again shows once a later timer, started by that last tick with a
// longer interval, has ticked: a further tick of the first would have been due before it.
TEST(Clock, ARealTimerStoppedByItsOwnTickTicksNoMore) {
    QWidget host;
    Timer timer(&host), later(&host);
    timer.SetInterval(10);
    later.SetInterval(30);
    int ticks = 0;
    bool laterTicked = false;
    QObject::connect(&timer, &Timer::Tick, [&] {
        if (++ticks == 3) {
            timer.SetEnabled(false);
            later.SetEnabled(true);
        }
    });
    QObject::connect(&later, &Timer::Tick, [&] {
        laterTicked = true;
        later.SetEnabled(false);
    });
    timer.SetEnabled(true);
    const std::int64_t far = MonotonicMs() + 120000;
    while (!laterTicked && MonotonicMs() < far) {
        WaitForEventsUntil(far);
    }
    EXPECT_TRUE(laterTicked);
    EXPECT_EQ(ticks, 3);
    EXPECT_FALSE(timer.Enabled());
}

// Standing time: ticks and callbacks run at their own times, in order; a wait moves time on
// to its deadline; a tick that stops its timer is its last.
TEST(FakeClockStanding, TicksCallbacksAndWaitsRunInTimeOrder) {
    QWidget host;
    FakeClock time(0xFFFFFFF0LL);
    Timer fast(&host), slow(&host);
    fast.SetInterval(50);
    slow.SetInterval(120);
    std::vector<std::pair<char, std::int64_t>> seen;
    QObject::connect(&fast, &Timer::Tick, [&] {
        seen.push_back({'f', time.NowMs()});
        if (seen.size() > 3) {
            fast.SetEnabled(false);
        }
    });
    QObject::connect(&slow, &Timer::Tick, [&] { seen.push_back({'s', time.NowMs()}); });
    fast.SetEnabled(true);
    slow.SetEnabled(true);
    time.At(75, [&] { seen.push_back({'c', time.NowMs()}); });
    const std::int64_t t0 = time.NowMs();
    time.Advance(260);
    EXPECT_EQ(time.NowMs(), t0 + 260);
    const std::vector<std::pair<char, std::int64_t>> expected = {{'f', t0 + 50},  {'c', t0 + 75},
                                                                 {'f', t0 + 100}, {'s', t0 + 120},
                                                                 {'f', t0 + 150}, {'s', t0 + 240}};
    EXPECT_EQ(seen, expected);
    EXPECT_FALSE(fast.Enabled());

    seen.clear();
    WaitForEventsUntil(MonotonicMs() + 130);  // sleeps no real time
    EXPECT_EQ(time.NowMs(), t0 + 390);
    EXPECT_EQ(seen, (std::vector<std::pair<char, std::int64_t>>{{'s', t0 + 360}}));
    EXPECT_EQ(static_cast<std::uint32_t>(TickCount() - static_cast<std::uint32_t>(t0)), 390u);
}

// A timer enabled under standing time that outlives the clock ticks no more, and stopping it
// then is harmless; the real clock is back.
TEST(FakeClockStanding, ATimerOutlivesItsClock) {
    QWidget host;
    Timer timer(&host);
    timer.SetInterval(10);
    int ticks = 0;
    QObject::connect(&timer, &Timer::Tick, [&] { ++ticks; });
    {
        FakeClock time(0);
        timer.SetEnabled(true);
        time.Advance(25);
        EXPECT_EQ(ticks, 2);
    }
    EXPECT_EQ(&CurrentClock(), &RealClock());
    timer.SetEnabled(false);
    EXPECT_EQ(ticks, 2);
}

TEST(Clock, TickCountWrapsWithTheClock) {
    FakeClock time(0xFFFFFFF0LL);
    const std::uint32_t before = TickCount();
    time.Advance(0x20);
    EXPECT_EQ(static_cast<std::uint32_t>(TickCount() - before), 0x20u);
    EXPECT_LT(TickCount(), before);  // wrapped
}

// Real time moved on: a wait whose deadline the test has passed returns at once, before an
// event that comes later in real time.
TEST(FakeClockRealTime, AWaitPastItsDeadlineReturnsAtOnce) {
    FakeClock time(FakeClock::kRealTime);
    const std::int64_t deadline = time.NowMs() + 600000;
    time.Advance(600001);
    EXPECT_GT(MonotonicMs(), deadline);
    QTimer backstop;
    backstop.setSingleShot(true);
    bool late = false;
    QObject::connect(&backstop, &QTimer::timeout, [&] { late = true; });
    backstop.start(2000);
    WaitForEventsUntil(deadline);
    EXPECT_FALSE(late);
}

// Real time moved back: a wait under way lasts that much longer, so an event that comes after
// its first deadline still comes inside it.
TEST(FakeClockRealTime, PostponingLengthensTheWaitUnderWay) {
    FakeClock time(FakeClock::kRealTime);
    const std::int64_t deadline = time.NowMs() + 20;
    bool fired = false;
    QTimer::singleShot(0, [&] { time.Postpone(600000); });
    QTimer event;
    event.setSingleShot(true);
    QObject::connect(&event, &QTimer::timeout, [&] { fired = true; });
    event.start(60);
    while (!fired && MonotonicMs() <= deadline) {
        WaitForEventsUntil(deadline + 1);
    }
    EXPECT_TRUE(fired);
    EXPECT_LT(MonotonicMs(), deadline);
}

TEST(MessageBoxes, TheTestSeamGetsTextIconAndCaption) {
    QList<MessageBoxCall> calls;
    SetMessageBoxHandlerForTesting([&](const MessageBoxCall& call) { calls << call; });
    ShowMessageBox(nullptr, QStringLiteral("Log saved."), MessageIcon::Information);
    SetMessageBoxHandlerForTesting({});
    ASSERT_EQ(calls.size(), 1);
    EXPECT_EQ(calls[0].text, QStringLiteral("Log saved."));
    EXPECT_EQ(calls[0].icon, MessageIcon::Information);
    EXPECT_EQ(calls[0].caption, QStringLiteral("Lumetra"));
}

}  // namespace
}  // namespace lumetra::platform
