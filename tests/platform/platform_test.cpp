// The platform layer: twip geometry, mouse events, the list view, text boxes, hooks, yielding,
// message boxes, the clock and the tests' fake clock.
#include <QApplication>
#include <QClipboard>
#include <QElapsedTimer>
#include <QHeaderView>
#include <QLineEdit>
#include <QScrollBar>
#include <QSignalSpy>
#include <QStyledItemDelegate>
#include <QTest>
#include <QTimer>
#include <QTreeView>

#include <gtest/gtest.h>

#include <csignal>

#include "platform/controls.h"
#include "platform/file_dialog.h"
#include "platform/message_hook.h"
#include "platform/session.h"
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

// A page of rows reaches the view as one insertion, and the list scrolls as one filled row by
// row: the same range, and the last row can be brought into view.
TEST(ListView, APageOfRowsIsOneInsertion) {
    QWidget host;
    ListView paged(&host);
    ListView single(&host);
    paged.Move(0, 0, 6000, 1500);
    single.Move(0, 1600, 6000, 1500);
    for (ListView* list : {&paged, &single}) {
        AddResultColumns(*list);
    }
    host.show();
    LetItPaint();
    QSignalSpy inserted(paged.model(), &QAbstractItemModel::rowsInserted);
    for (int page = 0; page < 5; ++page) {
        QList<QStringList> rows;
        for (int i = 0; i < 10; ++i) {
            rows << ResultRow(paged.ItemCount() + i);
        }
        paged.AddItems(rows);
        LetItPaint();
    }
    paged.AddItems({});
    ASSERT_EQ(inserted.size(), 5);
    EXPECT_EQ(inserted[4][1].toInt(), 40);
    EXPECT_EQ(inserted[4][2].toInt(), 49);
    ASSERT_EQ(paged.ItemCount(), 50);
    for (int i = 0; i < paged.ItemCount(); ++i) {
        EXPECT_EQ(paged.ItemText(i, 1), QString::number(i));
        single.AddItem(ResultRow(i));
    }
    LetItPaint();
    EXPECT_GT(paged.verticalScrollBar()->maximum(), 0);
    EXPECT_EQ(paged.verticalScrollBar()->maximum(), single.verticalScrollBar()->maximum());
    EXPECT_EQ(paged.verticalScrollBar()->pageStep(), single.verticalScrollBar()->pageStep());
    paged.scrollToBottom();
    LetItPaint();
    const QRect last = paged.visualRect(paged.model()->index(paged.ItemCount() - 1, 0));
    EXPECT_TRUE(paged.viewport()->rect().contains(last));
}

// Home and End go to the first and the last row, from any column, and bring it into view;
// Shift+End selects down to the last row.
TEST(ListView, HomeAndEndGoToTheFirstAndLastRow) {
    QWidget host;
    ListView list(&host);
    list.Move(0, 0, 6000, 1500);
    AddResultColumns(list);
    for (int i = 0; i < 40; ++i) {
        list.AddItem(ResultRow(i));
    }
    list.setSelectionMode(QAbstractItemView::ExtendedSelection);
    host.show();
    LetItPaint();
    list.setFocus();
    list.setCurrentIndex(list.model()->index(5, 3));
    QTest::keyClick(&list, Qt::Key_End);
    EXPECT_EQ(list.currentIndex(), list.model()->index(39, 3));
    EXPECT_TRUE(list.viewport()->rect().contains(list.visualRect(list.currentIndex())));
    QTest::keyClick(&list, Qt::Key_Home);
    EXPECT_EQ(list.currentIndex().row(), 0);
    EXPECT_EQ(list.verticalScrollBar()->value(), 0);
    ASSERT_EQ(list.selectionModel()->selectedRows().size(), 1);
    EXPECT_EQ(list.selectionModel()->selectedRows().first().row(), 0);
    QTest::keyClick(&list, Qt::Key_End, Qt::ShiftModifier);
    EXPECT_EQ(list.selectionModel()->selectedRows().size(), 40);
}

// A cell lays out no more of its text than fits its width, and the model hands out at most
// 2,000 characters of one; the row keeps the whole text.
TEST(ListView, ACellShowsTheStartOfAVeryLongText) {
    const QString pair = QStringLiteral("\U0001F600");  // one character, two UTF-16 units
    const struct {
        QString text;
        qsizetype longest;
        QString shown;
    } cases[] = {
        {QStringLiteral("Result title"), 2000, QStringLiteral("Result title")},
        {QString(2000, QChar(u'a')), 2000, QString(2000, QChar(u'a'))},
        {QString(1 << 20, QChar(u'a')), 2000, QString(2000, QChar(u'a')) + QChar(u'\u2026')},
        {QStringLiteral("Result title"), 6, QStringLiteral("Result\u2026")},
        // The cut falls inside a character: it is left out whole.
        {QStringLiteral("ab") + pair + QStringLiteral("c"), 3, QStringLiteral("ab\u2026")},
        {QStringLiteral("ab") + pair + QStringLiteral("c"), 4,
         QStringLiteral("ab") + pair + QChar(u'\u2026')},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ListCellText(c.text, c.longest), c.shown) << c.text.size() << " " << c.longest;
    }
    QWidget host;
    ListView list(&host);
    AddResultColumns(list);
    QStringList row = ResultRow(0);
    row[3] = cases[2].text;
    list.AddItem(row);
    const QModelIndex title = list.model()->index(0, 3);
    for (const int role : {Qt::DisplayRole, Qt::ToolTipRole, Qt::AccessibleTextRole}) {
        EXPECT_EQ(title.data(role).toString(), cases[2].shown) << role;
    }
    EXPECT_EQ(list.ItemText(0, 3), cases[2].text);
}

// Cut to its width, a cell looks as Qt's own delegate draws it from the whole text: the same
// start, elided at the same place, lines of a description included.
TEST(ListView, ACutCellLooksAsTheWholeText) {
    QWidget host;
    ListView list(&host);
    list.Move(0, 0, 6000, 1500);
    AddResultColumns(list);
    const QString words = QStringLiteral("Wavy title words, To be or not; ").repeated(20);
    list.AddItem({QStringLiteral("keyword"), QStringLiteral("1"), QStringLiteral("1"), words,
                  QStringLiteral("Line one\r\n") + words, words.left(90)});
    list.selectRow(0);
    host.show();
    LetItPaint();
    const QImage cut = list.grab().toImage();
    list.setItemDelegate(new QStyledItemDelegate(&list));
    LetItPaint();
    EXPECT_EQ(list.grab().toImage(), cut);
}

TEST(SaveDialog, ANameWithoutExtensionGetsTheFiltersOne) {
    const struct {
        const char* path;
        const char* filter;
        const char* completed;
    } cases[] = {
        {"/tmp/ranks", "CSV (*.csv)", "/tmp/ranks.csv"},
        {"/tmp/ranks", "JSON Lines (*.jsonl)", "/tmp/ranks.jsonl"},
        {"/tmp/ranks.csv", "JSON Lines (*.jsonl)", "/tmp/ranks.csv"},
        {"/tmp/my.ranks", "CSV (*.csv)", "/tmp/my.ranks"},
        {"/tmp/ranks.", "CSV (*.csv)", "/tmp/ranks."},
        {"/tmp/v1.2/ranks", "CSV (*.csv)", "/tmp/v1.2/ranks.csv"},
        {"/tmp/ranks", "All files (*)", "/tmp/ranks"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(WithFilterExtension(QString::fromLatin1(c.path), QString::fromLatin1(c.filter)),
                  QString::fromLatin1(c.completed))
            << c.path << " " << c.filter;
    }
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

// Word wrapping comes back as soon as the last word too long for it is gone, in a text that
// stays long: the long word split by a blank, or deleted, or one of two deleted.
TEST(TextBoxes, WordWrappingReturnsWhenTheLongWordIsGone) {
    QWidget host;
    MultiLineTextBox box(&host);
    box.SetScrollBars(false, false);
    host.show();
    QString words;
    while (words.size() < 5000) {
        words += QStringLiteral("seo tools\r\n");
    }
    const QString longWord(1500, QChar(u'x'));
    const auto deleteRange = [&](int from, int count) {
        QTextCursor cursor(box.document());
        cursor.setPosition(from);
        cursor.setPosition(from + count, QTextCursor::KeepAnchor);
        cursor.removeSelectedText();
    };
    box.SetText(words + longWord);
    ASSERT_EQ(box.wordWrapMode(), QTextOption::WrapAnywhere);
    QTextCursor split(box.document());
    split.setPosition(box.document()->characterCount() - 1 - 800);
    split.insertText(QStringLiteral(" "));
    EXPECT_EQ(box.wordWrapMode(), QTextOption::WrapAtWordBoundaryOrAnywhere);

    box.SetText(longWord + QStringLiteral("\r\n") + words + longWord);
    ASSERT_EQ(box.wordWrapMode(), QTextOption::WrapAnywhere);
    deleteRange(0, 1500);  // the first one: the second still needs breaks anywhere
    EXPECT_EQ(box.wordWrapMode(), QTextOption::WrapAnywhere);
    deleteRange(box.document()->characterCount() - 1 - 1500, 1500);
    EXPECT_EQ(box.wordWrapMode(), QTextOption::WrapAtWordBoundaryOrAnywhere);
    EXPECT_EQ(box.Text(), QStringLiteral("\r\n") + words);
}

// A box without bars asked for, as the keyword box: lines wrap, no horizontal bar, and a
// vertical bar only while the lines do not fit.
TEST(TextBoxes, TheVerticalBarShowsWhileTheLinesDoNotFit) {
    QWidget host;
    MultiLineTextBox box(&host);
    box.Move(0, 0, 2355, 705);
    box.SetScrollBars(false, false);
    host.show();
    box.SetText(QStringLiteral("seo tools"));
    LetItPaint();
    EXPECT_FALSE(box.verticalScrollBar()->isVisible());
    box.SetText(QStringLiteral("one\r\ntwo\r\nthree\r\nfour\r\nfive\r\nsix\r\nseven"));
    LetItPaint();
    EXPECT_TRUE(box.verticalScrollBar()->isVisible());
    EXPECT_GT(box.verticalScrollBar()->maximum(), 0);
    box.SetText(QString(300, QChar(u'w')));  // wraps: no horizontal bar
    LetItPaint();
    EXPECT_FALSE(box.horizontalScrollBar()->isVisible());
    box.SetText({});
    LetItPaint();
    EXPECT_FALSE(box.verticalScrollBar()->isVisible());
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

namespace lumetra::platform {
namespace {

// SIGCONT comes to a process that goes on after it was stopped; the action runs from the loop.
TEST(ContinuedSignal, RunsTheActionFromTheEventLoop) {
    QObject context;
    int calls = 0;
    OnContinued(&context, [&calls] { ++calls; });
    ASSERT_EQ(::raise(SIGCONT), 0);
    EXPECT_EQ(calls, 0);  // not inside the signal handler
    EXPECT_TRUE(QTest::qWaitFor([&calls] { return calls == 1; }, 10000));
}

}  // namespace
}  // namespace lumetra::platform
