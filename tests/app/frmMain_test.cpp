// The main window on Qt's offscreen platform: composition, start-up, shutdown, option
// panels and the About animation.
#include <QAccessible>
#include <QApplication>
#include <QFile>
#include <QPointer>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <memory>

#include "app/frmMain.h"
#include "platform/system.h"
#include "tests/support/fake_clock.h"
#include "tests/support/window_fixture.h"

namespace lumetra {
namespace {

using namespace platform;
using testing::FakeClock;

// Drives a real main window, calling its event handlers directly or sending it Qt events, and
// checks what its controls show afterwards. The fixture fixes the login name before the window
// exists and withdraws it afterwards; a test that wants the started program calls Load, while one
// that skips it sees the window as composed, with placeholders in its captions and its timers off.
// Handlers that slide a title wait on a clock, so tests hold a FakeClock around such calls unless
// real time is the point. Selection and hover both show as option borders, which BorderedOptions
// turns into a list of indices to compare.
class WindowTest : public testing::WindowFixture {
  protected:
    // The replacement is a free-standing setting outside the window, so it has to be in place
    // before Form_Load composes the welcome text, and has to be undone after the test.
    void BeforeWindow() override {
        SetSystemUserNameForTesting([] { return QStringLiteral("ada"); });
    }
    // The empty function also displaces a name that a test body installed later, such as the
    // 255-character one, so it does not carry over to the next test.
    void AfterWindow() override { SetSystemUserNameForTesting({}); }

    // The fake clock lives only for this call. A test that clicks an option after Load runs on the
    // real clock again unless it creates a FakeClock of its own.
    void Load() {
        FakeClock time;  // the slide-in waits take no real time
        window->Form_Load();
    }

    // Indices come out ascending. The selected option counts as well as the hovered one: after
    // start-up the result is {1}, and with the pointer over option 2 it is {1, 2}.
    std::vector<int> BorderedOptions() const {
        std::vector<int> bordered;
        for (int i = 1; i <= 4; ++i) {
            if (window->lblOpt(i)->GetBorderStyle() == BorderStyle::Single) {
                bordered.push_back(i);
            }
        }
        return bordered;
    }
};

// Null has two causes, an unknown object name or a widget that is no Control, since a dynamic_cast
// of null gives null too. The caller's one null check covers both.
Control* ControlNamed(QWidget* window, const char* name) {
    return dynamic_cast<Control*>(window->findChild<QWidget*>(QString::fromLatin1(name)));
}

// Runs without Load on purpose: "%dummy%" and the bare "Welcome," are the design texts that
// Form_Load replaces.
TEST_F(WindowTest, ComposedAsDesigned) {
    // Positions and sizes are in twips, relative to the named container. A null text means that
    // the text is not compared, whereas "" demands an empty one.
    const struct {
        const char* name;
        const char* container;
        const char* kind;
        TwipRect rect;
        const char* text;
    } rows[] = {
        {"picMax", "frmMain", "PictureBox", {8460, 0, 315, 315}, nullptr},
        {"picClose", "frmMain", "PictureBox", {8820, 0, 315, 315}, nullptr},
        {"picMin", "frmMain", "PictureBox", {8100, 0, 315, 315}, nullptr},
        {"FmeMain", "frmMain", "Frame", {0, 1260, 9195, 4275}, nullptr},
        {"ImgResize", "frmMain", "Image", {8940, 6660, 270, 225}, nullptr},
        {"lblPercent", "frmMain", "Label", {2040, 6600, 1395, 255}, "0%"},
        {"lblProg", "frmMain", "Label", {60, 6600, 4695, 255}, "Progress:"},
        {"ImgProgress", "frmMain", "Image", {900, 6600, 3855, 255}, nullptr},
        {"lblTitle_0", "frmMain", "Label", {180, 180, 5355, 615}, "%dummy%"},
        {"ImgBG_1", "frmMain", "Image", {0, 4680, 9255, 2235}, nullptr},
        {"FmeTab_1", "FmeMain", "Frame", {2100, 540, 6975, 3615}, nullptr},
        {"FmeTab_3", "FmeMain", "Frame", {2100, 660, 6975, 3495}, nullptr},
        {"FmeOpt", "FmeMain", "Frame", {60, 960, 1875, 2415}, nullptr},
        {"lblWelcome", "FmeMain", "Label", {180, 180, 8895, 375}, "Welcome,"},
        {"Label1", "FmeMain", "Label", {120, 660, 1875, 315}, "%dummy%"},
        {"lblOpt_1", "FmeOpt", "Label", {60, 240, 1800, 315}, "Keyword Ranking "},
        {"lblOpt_4", "FmeOpt", "Label", {60, 1680, 1800, 315}, "&About "},
        {"lblOptName_4", "FmeTab_4", "Label", {60, 180, 6675, 375}, "About %dummy%"},
        {"cmdKW", "FmeTab_1", "PushButton", {2340, 1380, 1215, 315}, "&Start"},
        {"txtURLkw", "FmeTab_1", "TextBox", {1140, 1020, 2355, 285}, ""},
        {"txtKeyWordkw", "FmeTab_1", "MultiLineTextBox", {4380, 1020, 2355, 705}, ""},
        {"txtPagekw", "FmeTab_1", "TextBox", {1140, 1380, 495, 285}, "1"},
        {"lvKW", "FmeTab_1", "ListView", {240, 2010, 6495, 1455}, nullptr},
        {"Label11", "FmeTab_1", "Label", {240, 1380, 855, 195}, "Check &first "},
        {"cmdReset", "FmeTab_2", "PushButton", {3300, 1080, 1155, 375}, "&Reset"},
        {"cmdSaveLog", "FmeTab_2", "PushButton", {3300, 2280, 1155, 375}, "&Save Log"},
        {"cmdClear", "FmeTab_3", "PushButton", {5460, 3000, 1155, 375}, "&Clear"},
        {"txtLog", "FmeTab_3", "MultiLineTextBox", {420, 1020, 6195, 1875}, ""},
        {"lblAbt", "FmeTab_4", "Label", {240, 1440, 6555, 1815}, ""},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        Control* control = ControlNamed(window.get(), row.name);
        // Ends the whole test at the first control that is not found, because the lines below
        // dereference it; the trace names the row.
        ASSERT_NE(control, nullptr);
        QWidget* widget = control->Widget();
        EXPECT_EQ(widget->parentWidget()->objectName(), QLatin1String(row.container));
        // The meta-object gives the class with its namespaces, and the comparison is exact, so a
        // derived class would not pass for its base.
        EXPECT_EQ(QString::fromLatin1(widget->metaObject()->className()),
                  QStringLiteral("lumetra::platform::") + QLatin1String(row.kind));
        EXPECT_EQ(control->Left(), row.rect.Left);
        EXPECT_EQ(control->Top(), row.rect.Top);
        EXPECT_EQ(control->Width(), row.rect.Width);
        EXPECT_EQ(control->Height(), row.rect.Height);
        if (row.text) {
            // Stays empty for a class without a branch below, so a new row of another kind that
            // expects text needs its own branch here.
            QString text;
            if (auto* label = qobject_cast<Label*>(widget)) {
                text = label->Caption();
            } else if (auto* button = qobject_cast<PushButton*>(widget)) {
                text = button->Caption();
            } else if (auto* box = qobject_cast<TextBox*>(widget)) {
                text = box->Text();
            } else if (auto* multi = qobject_cast<MultiLineTextBox*>(widget)) {
                text = multi->Text();
            }
            EXPECT_EQ(text, QString::fromLatin1(row.text));
        }
    }
    // Design pixels at 15 twips per pixel: the caption buttons fit their 21 x 21 images.
    EXPECT_EQ(window->size(), QSize(614, 461));
    EXPECT_EQ(window->picClose->size(), QSize(21, 21));
    EXPECT_EQ(window->ImgResize->size(), QSize(18, 15));
    EXPECT_EQ(window->ImgResize->cursor().shape(), Qt::SizeAllCursor);
    EXPECT_TRUE(window->windowFlags() & Qt::FramelessWindowHint);
}

TEST_F(WindowTest, ListColumnsTimersAndPictures) {
    // The order agrees with the column constants in results_format.h, where Position is 1, Page 2,
    // Title 3 and Description 4, so a column moved here has to move there as well.
    const std::pair<const char*, float> columns[] = {{"Keyword", 1440},     {"Position", 1400},
                                                     {"Page", 1400},        {"Title", 1400},
                                                     {"Description", 1440}, {"Link", 5000}};
    ASSERT_EQ(window->lvKW->ColumnCount(), 6);
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(window->lvKW->ColumnHeader(i), QLatin1String(columns[i].first));
        EXPECT_EQ(window->lvKW->ColumnWidth(i), columns[i].second);
    }
    EXPECT_EQ(window->tmrResize->Interval(), 50);
    EXPECT_EQ(window->tmrAbt->Interval(), 3000);
    EXPECT_EQ(window->tmrFade->Interval(), 50);
    // The intervals are set at design time but nothing runs yet; clicking option 4 is what starts
    // tmrAbt and tmrFade.
    for (Timer* timer : {window->tmrResize, window->tmrAbt, window->tmrFade}) {
        EXPECT_FALSE(timer->Enabled());
    }
    ASSERT_EQ(window->ImgLst.Count(), 9);
    // The image list counts from 1, so 9 is a valid index.
    for (int i = 1; i <= 9; ++i) {
        EXPECT_EQ(window->ImgLst.Image(i).size(), QSize(21, 21)) << i;
    }
    // These are the sizes of the pictures themselves, not of the controls that show them:
    // ImgProgress is 3855 x 255 twips, or 257 x 17 pixels, but its picture is 640 x 1.
    const std::pair<Image*, QSize> pictures[] = {
        {window->ImgBG(0), {8, 330}},  {window->ImgBG(1), {8, 330}},
        {window->ImgBG(2), {330, 8}},  {window->ImgSep, {128, 128}},
        {window->ImgResize, {18, 15}}, {window->ImgProgress, {640, 1}}};
    for (const auto& [image, size] : pictures) {
        EXPECT_EQ(image->Picture().size(), size) << image->objectName().toStdString();
    }
    // Lists compare in order, so the 32-pixel icon has to come before the 16-pixel one.
    EXPECT_EQ(window->windowIcon().availableSizes(), (QList<QSize>{{32, 32}, {16, 16}}));
}

// The pictures are PNG, which Qt reads itself: the window comes up without loading an
// image-format plugin (each would map a library and its codec into the program).
TEST_F(WindowTest, StartsWithoutImageFormatPlugins) {
    Load();
    // Linux lists here the files mapped into this process. The view covers the process as a whole,
    // so a plugin loaded by an earlier test in the same run would show up too.
    QFile maps(QStringLiteral("/proc/self/maps"));
    ASSERT_TRUE(maps.open(QIODevice::ReadOnly));
    const QByteArray mapped = maps.readAll();
    // Proves that the listing is readable and names Qt's shared libraries; without this, the check
    // for an absent plugin would pass on an empty listing.
    ASSERT_TRUE(mapped.contains("libQt6Gui"));
    EXPECT_FALSE(mapped.contains("/imageformats/"));
}

TEST_F(WindowTest, StartupEndState) {
    Load();
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Lumetra"));
    EXPECT_EQ(window->lblTitle(0)->Caption(), QStringLiteral("Lumetra"));
    EXPECT_EQ(window->Label1->Caption(), QStringLiteral("Lumetra"));
    EXPECT_EQ(window->lblOptName(4)->Caption(), QStringLiteral("About Lumetra"));
    EXPECT_EQ(window->lblWelcome->Caption(), QStringLiteral("Welcome, ada"));
    // Has to be an ASSERT, as the lines below index into the list.
    ASSERT_EQ(window->AboutLines.size(), 4);
    EXPECT_EQ(window->AboutLines[0], QStringLiteral("Lumetra"));
    EXPECT_EQ(window->AboutLines[1], QStringLiteral("Version 1.0"));

    EXPECT_EQ(window->SelectedOption, 1);
    for (int i = 1; i <= 4; ++i) {
        EXPECT_EQ(window->FmeTab(i)->isVisible(), i == 1) << i;
        EXPECT_EQ(window->lblOpt(i)->SelectionMark(), i == 1 ? 1 : 0) << i;
    }
    EXPECT_EQ(BorderedOptions(), std::vector<int>{1});
    // 120 twips, 8 pixels, is where a title comes to rest after its slide.
    EXPECT_EQ(window->lblOptName(1)->Left(), 120.0f);
    EXPECT_FALSE(window->tmrAbt->Enabled());

    EXPECT_EQ(window->lblPercent->Caption(), QStringLiteral("Idle"));
    // 3855 is the full design width: an idle window shows the whole bar, not an empty one.
    EXPECT_EQ(window->ImgProgress->Width(), 3855.0f);

    for (MsgPeek* hook :
         {window->hkpicMin, window->hkpicClose, window->hkPicMax, window->hkFmeOpt}) {
        ASSERT_NE(hook, nullptr);
        EXPECT_TRUE(hook->Active());
        EXPECT_TRUE(hook->Attached());
    }
    // Compared as images because QPixmap has no equality operator. With no hover flag set, the
    // three buttons show pictures 3, 6 and 9.
    EXPECT_EQ(window->picClose->Picture().toImage(), window->ImgLst.Image(3).toImage());
    EXPECT_EQ(window->picMin->Picture().toImage(), window->ImgLst.Image(6).toImage());
    EXPECT_EQ(window->picMax->Picture().toImage(), window->ImgLst.Image(9).toImage());
    EXPECT_FALSE(window->blnHoverClose || window->blnHoverMin || window->blnHoverMax);

    EXPECT_TRUE(window->isVisible());
    // The rounded region may cut into the corners but has to reach all four edges of the 614 x 461
    // window.
    EXPECT_EQ(window->mask().boundingRect(), QRect(0, 0, 614, 461));
}

// The texts are set before Load, since Form_Load does the replacing. A frame's caption keeps the
// placeholder, a text box has it replaced even inside a longer text, and the upper-case form on
// the button stays.
TEST_F(WindowTest, OnlyCaptionsAndTextsGetTheProductName) {
    window->FmeOpt->SetCaption(QStringLiteral("%dummy%"));
    window->txtURLkw->SetText(QStringLiteral("%dummy%.example"));
    window->cmdClear->SetCaption(QStringLiteral("&Clear %DUMMY%"));
    Load();
    EXPECT_EQ(window->FmeOpt->Caption(), QStringLiteral("%dummy%"));
    EXPECT_EQ(window->txtURLkw->Text(), QStringLiteral("Lumetra.example"));
    EXPECT_EQ(window->cmdClear->Caption(), QStringLiteral("&Clear %DUMMY%"));
}

// Replacing the name after the window exists is still in time, because it is read during
// Form_Load. The greeting keeps its comma and trailing blank.
TEST_F(WindowTest, TooLongLoginNameGivesABareWelcome) {
    SetSystemUserNameForTesting([] { return QString(255, QChar(u'x')); });
    Load();
    EXPECT_EQ(window->lblWelcome->Caption(), QStringLiteral("Welcome, "));
}

TEST_F(WindowTest, ShutdownDetachesAndReleasesTheHooks) {
    Load();
    // Copied before closing, because the window clears its own pointers. A QPointer turns null
    // only when its object is destroyed, so this proves deletion and not just a cleared member.
    const QPointer<MsgPeek> hooks[] = {window->hkpicMin, window->hkpicClose, window->hkPicMax,
                                       window->hkFmeOpt};
    EXPECT_TRUE(window->close());
    EXPECT_TRUE(window->Unloaded());
    for (const auto& hook : hooks) {
        EXPECT_TRUE(hook.isNull());
    }
    EXPECT_EQ(window->hkFmeOpt, nullptr);
    // A leave notice for the option list now reaches nobody and changes nothing.
    window->lblOpt_MouseMove(2, 0, 0, 0, 0);
    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(window->FmeOpt, &leave);
    QCoreApplication::processEvents();
    // Option 2 keeps its hover border because no hook is left to pass the notice on; with the
    // hooks attached, the same leave brings the list back to {1}.
    EXPECT_EQ(BorderedOptions(), (std::vector<int>{1, 2}));
}

TEST_F(WindowTest, HoverBordersAndTheLeaveNotice) {
    Load();
    // Has to come before the leave below: this handler requests the leave notice, and without a
    // request leaving the frame brings none.
    window->FmeOpt_MouseMove(0, 0, 0, 0);
    EXPECT_TRUE(window->blnHoverOpt);
    window->lblOpt_MouseMove(2, 0, 0, 0, 0);
    EXPECT_EQ(BorderedOptions(), (std::vector<int>{1, 2}));
    // The hover border moves from option 2 to 3, while option 1 keeps its border as the selected
    // one.
    window->lblOpt_MouseMove(3, 0, 0, 0, 0);
    EXPECT_EQ(BorderedOptions(), (std::vector<int>{1, 3}));

    // Other messages change nothing.
    window->hkFmeOpt_WindowMessage(0, WM_MOUSEMOVE, 0, 0);
    EXPECT_EQ(BorderedOptions(), (std::vector<int>{1, 3}));
    EXPECT_TRUE(window->blnHoverOpt);

    // The pointer leaves the list: the notice comes through the hook.
    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(window->FmeOpt, &leave);
    // The notice's effect is looked at only after the event loop has run once, not straight after
    // sendEvent.
    QCoreApplication::processEvents();
    EXPECT_EQ(BorderedOptions(), std::vector<int>{1});
    EXPECT_FALSE(window->blnHoverOpt);

    // One notice per request: a second leave without a new request brings none.
    window->lblOpt_MouseMove(2, 0, 0, 0, 0);
    QCoreApplication::sendEvent(window->FmeOpt, &leave);
    QCoreApplication::processEvents();
    EXPECT_EQ(BorderedOptions(), (std::vector<int>{1, 2}));
}

TEST_F(WindowTest, SecondMoveRequestsNoSecondNotice) {
    Load();
    const qint32 frame = WindowHandle(window->FmeOpt);
    window->FmeOpt_MouseMove(0, 0, 0, 0);
    // The pending request is looked up by the frame's window handle, not by the widget.
    EXPECT_TRUE(MouseLeavePending(frame));
    window->blnHoverOpt = true;
    // Mouse moves over the frame itself: the handler requests nothing while one is pending.
    QMouseEvent move(QEvent::MouseMove, QPointF(2, 2), QPointF(2, 2), Qt::NoButton, Qt::NoButton,
                     Qt::NoModifier);
    QCoreApplication::sendEvent(window->FmeOpt, &move);
    EXPECT_TRUE(window->blnHoverOpt);
    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(window->FmeOpt, &leave);
    QCoreApplication::processEvents();
    // Leaving uses up the request, so the next move over the frame can ask for a new one.
    EXPECT_FALSE(MouseLeavePending(frame));
    EXPECT_FALSE(window->blnHoverOpt);
}

// A slide that nobody can see (the window not shown yet, as at start-up) ends at once where a
// slide ends; one that can be seen takes its steps, each a wait of more than 20 ms.
TEST_F(WindowTest, OnlyASlideThatCanBeSeenTakesItsSteps) {
    FakeClock time;  // moves only as the slide waits
    const std::int64_t start = time.NowMs();
    // Load is not called and the window is not shown, so this click takes the short way: same end
    // position and upright font, but no waits.
    window->lblOpt_Click(2);
    EXPECT_EQ(time.NowMs(), start);  // no wait at all
    EXPECT_EQ(window->lblOptName(2)->Left(), 120.0f);
    EXPECT_FALSE(window->lblOptName(2)->font().italic());
    window->show();
    // Option 2 is already selected; clicking it again still runs the slide.
    window->lblOpt_Click(2);
    // Twelve waits of more than 20 ms each add up to more than 240 ms.
    EXPECT_GT(time.NowMs(), start + 12 * 20);  // the Miscellaneous title's twelve steps
    EXPECT_EQ(window->lblOptName(2)->Left(), 120.0f);
    EXPECT_FALSE(window->lblOptName(2)->font().italic());
}

// The click on option 3 runs to its end inside the waits of the click on option 2. When the outer
// call resumes, it has to finish its own title without taking the selection back.
TEST_F(WindowTest, EventsRunDuringTheSlideAndANestedSelectionWins) {
    Load();
    bool ranInside = false;
    // Fires as soon as the slide first lets events run. The second timer, at 60 ms, falls well
    // inside a slide of over 240 ms, which is why this test uses the real clock.
    QTimer::singleShot(0, [&] { ranInside = true; });
    // A click on another option arrives while the title slides in.
    QTimer::singleShot(60, [&] { window->lblOpt_Click(3); });
    window->lblOpt_Click(2);  // real clock: about a quarter of a second
    EXPECT_TRUE(ranInside);
    EXPECT_EQ(window->SelectedOption, 3);
    EXPECT_TRUE(window->FmeTab(3)->isVisible());
    EXPECT_FALSE(window->FmeTab(2)->isVisible());
    // The interrupted slide still carried its own title home.
    EXPECT_EQ(window->lblOptName(2)->Left(), 120.0f);
    EXPECT_FALSE(window->lblOptName(2)->font().italic());
    EXPECT_EQ(window->lblOptName(3)->Left(), 120.0f);
}

TEST_F(WindowTest, AboutRotatesItsLinesAndStopsElsewhere) {
    Load();
    FakeClock time;  // the slide-in waits take no real time
    window->lblOpt_Click(4);
    EXPECT_TRUE(window->FmeTab(4)->isVisible());
    EXPECT_TRUE(window->tmrAbt->Enabled());
    EXPECT_EQ(window->lblAbt->Caption(), QStringLiteral("Lumetra"));
    EXPECT_EQ(window->lblAbt->ForeColor(), QColor(255, 255, 255));
    EXPECT_TRUE(window->tmrFade->Enabled());
    const QStringList expected = {window->AboutLines[1], window->AboutLines[2],
                                  window->AboutLines[3], window->AboutLines[0]};
    for (const QString& line : expected) {
        // The handler is called directly, which stands for one 3000 ms interval.
        window->tmrAbt_Timer();
        EXPECT_EQ(window->lblAbt->Caption(), line);
    }
    window->lblOpt_Click(3);
    EXPECT_FALSE(window->tmrAbt->Enabled());
    EXPECT_TRUE(window->tmrFade->Enabled());  // the running fade finishes on its own
}

TEST_F(WindowTest, FadeShowsTheGreyLevelsAndCarriesItsCount) {
    Load();
    FakeClock time;  // the slide-in waits take no real time
    window->lblOpt_Click(4);
    // What the fade's start shows, then one colour per tick until the tick that ends it.
    std::vector<int> greys = {window->lblAbt->ForeColor().red()};
    for (;;) {
        window->tmrFade_Timer();
        // The tick that ends the fade switches the timer off, and its colour is not recorded.
        if (!window->tmrFade->Enabled()) {
            break;
        }
        greys.push_back(window->lblAbt->ForeColor().red());
        // Keeps a fade that never ends from looping forever.
        ASSERT_LT(greys.size(), 100u);
    }
    // One colour from the click and 41 from ticks.
    ASSERT_EQ(greys.size(), 42u);
    // The grey falls by 255 / 40 = 6.375 a tick, rounded. The first tick still shows 255, the
    // second 248.625 as 249, the third 242.25 as 242; the 41st, after 40 steps, reaches 0.
    const std::vector<int> head = {255, 255, 249, 242, 236, 230, 223, 217, 210, 204};
    EXPECT_EQ(std::vector<int>(greys.begin(), greys.begin() + 10), head);
    EXPECT_EQ(greys.back(), 0);
    EXPECT_EQ(window->FadeCount, 0);

    // A new fade while the count stands at 10: 31 more colours, ending at grey 64. The fade
    // is held until the new one starts: the slide-in's waits move test time on and would let
    // it tick inside them.
    window->tmrAbt_Timer();
    for (int i = 0; i < 10; ++i) {
        window->tmrFade_Timer();
    }
    window->tmrFade->SetEnabled(false);
    window->lblOpt_Click(4);
    EXPECT_EQ(window->lblAbt->Caption(), window->AboutLines[0]);
    EXPECT_EQ(window->lblAbt->ForeColor(), QColor(255, 255, 255));
    int shown = 0;
    int last = -1;
    while (window->tmrFade->Enabled()) {
        window->tmrFade_Timer();
        if (window->tmrFade->Enabled()) {
            ++shown;
            last = window->lblAbt->ForeColor().red();
        }
    }
    // The count carries on from 10, which leaves 41 - 10 = 31 colours. The grey starts over at
    // 255, so after 30 steps it stands at 255 - 191.25 = 63.75, shown as 64.
    EXPECT_EQ(shown, 31);
    EXPECT_EQ(last, 64);
}

TEST_F(WindowTest, InputBoxesAreNamedByTheirLabels) {
    // The names come without the labels' markers: "Check &first " loses its ampersand and its
    // trailing blank.
    const std::pair<QWidget*, const char*> inputs[] = {{window->txtURLkw, "URL"},
                                                       {window->txtKeyWordkw, "Keyword"},
                                                       {window->txtPagekw, "Check first"}};
    for (const auto& [box, name] : inputs) {
        QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(box);
        ASSERT_NE(accessible, nullptr);
        EXPECT_EQ(accessible->text(QAccessible::Name), QLatin1String(name));
    }
    EXPECT_EQ(window->Label13->buddy(), window->txtURLkw);
}

TEST_F(WindowTest, TabOrderFollowsTheTabIndices) {
    std::vector<QWidget*> chain;
    // The focus chain is a ring, so the walk ends on coming back to the list view, or after 20
    // entries if it never does.
    QWidget* w = window->lvKW;
    do {
        // The chain also holds widgets that the Tab key skips. Hidden ones are not filtered out,
        // so controls on the unselected tabs appear in the expected order too.
        if (w->focusPolicy() & Qt::TabFocus) {
            chain.push_back(w);
        }
        w = w->nextInFocusChain();
    } while (w != window->lvKW && chain.size() < 20);
    const std::vector<QWidget*> expected = {
        window->lvKW,   window->txtURLkw, window->txtKeyWordkw, window->txtPagekw, window->cmdKW,
        window->txtLog, window->cmdClear, window->cmdSaveLog,   window->cmdReset};
    // Guards the begin() + 9 below; entries after the ninth are not compared.
    ASSERT_GE(chain.size(), expected.size());
    EXPECT_EQ(std::vector<QWidget*>(chain.begin(), chain.begin() + 9), expected);
}

TEST_F(WindowTest, OutlineAtTwelveTwipsPerPixel) {
    const ScreenMetrics fine{12, 12, 1280, 1024};
    // The metrics are handed over by pointer to a local, so they are withdrawn before the test
    // returns. The second window is created after this call because the fixture's own window was
    // already laid out at 15 twips per pixel.
    SetScreenForTesting(&fine);
    frmMain other;
    other.ApplyRoundedRegion();
    // 9210 / 12 = 767.5 and 6915 / 12 = 576.25; the fractions are dropped.
    EXPECT_EQ(other.mask().boundingRect(), QRect(0, 0, 767, 576));
    SetScreenForTesting(nullptr);
}

// A double click on an option, through the window system: one Click, one selection, one
// slide-in of the title.
TEST_F(WindowTest, ADoubleClickOnAnOptionSelectsItOnce) {
    // Needed for more than the texts: the click below goes to windowHandle(), which exists only
    // once the window has a native window.
    Load();
    FakeClock time;  // the slide-in waits take no real time
    Label* option = window->lblOpt(2);
    Label* title = window->lblOptName(2);
    int clicks = 0;
    QObject::connect(option->Mouse(), &MouseSignals::Click, [&] { ++clicks; });
    int slideStarts = 0;
    // Counts how often the title arrives at one x position, minus its own width, where a slide
    // begins out of sight on the left. A title 6675 twips wide, for example, would start at -445
    // pixels.
    class MoveCounter : public QObject {
      public:
        MoveCounter(int x, int& count) : x_(x), count_(count) {}
        bool eventFilter(QObject* watched, QEvent* event) override {
            if (event->type() == QEvent::Move && static_cast<QWidget*>(watched)->x() == x_) {
                ++count_;
            }
            // False lets the event go on to the title, so counting does not disturb the slide.
            return false;
        }

      private:
        int x_;
        int& count_;
    } counter(TwipsToPixelsX(-title->Width()), slideStarts);
    title->installEventFilter(&counter);
    // Events sent to the native window take coordinates of the top-level window, not of the label.
    const QPoint at = option->mapTo(window.get(), option->rect().center());
    // Sends two presses and two releases; Qt itself turns the second press into a double-click
    // event, which must not raise another Click.
    QTest::mouseDClick(window->windowHandle(), Qt::LeftButton, {}, at);
    title->removeEventFilter(&counter);
    EXPECT_EQ(clicks, 1);
    EXPECT_EQ(slideStarts, 1);
    EXPECT_EQ(window->SelectedOption, 2);
    EXPECT_EQ(title->Left(), 120.0f);
}

}  // namespace
}  // namespace lumetra
