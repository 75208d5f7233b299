// The window's composition: every control with its container, design position and size,
// text, font, colours and settings, stacked front to back, and the wiring of their events
// to the window's handlers.
#include <QFont>
#include <QIcon>
#include <QShortcut>

#include <algorithm>
#include <vector>

#include "app/frmMain.h"
#include "core/window_design.h"
#include "results/results_format.h"

namespace lumetra {

using namespace platform;

namespace {

const QColor kWindowColor(Qt::white);
const QColor kWindowText(Qt::black);
const QColor kNavy(0, 0, 128);
const QColor kBlue(0, 0, 255);
const QColor kLightBlue(174, 203, 255);

// Families in order of preference; the look was designed for the first of each list and the
// others are the nearest ones commonly installed.
QFont SansSerif(double points) {
    QFont font;
    font.setFamilies({QStringLiteral("MS Sans Serif"), QStringLiteral("Microsoft Sans Serif"),
                      QStringLiteral("Liberation Sans"), QStringLiteral("Arimo"),
                      QStringLiteral("DejaVu Sans")});
    // Sizes such as 8.25 and 9.75 points are fractional; setPointSize() takes an int and would cut
    // them to 8 and 9.
    font.setPointSizeF(points);
    return font;
}

QFont Verdana(double points, bool italic = false) {
    QFont font;
    font.setFamilies({QStringLiteral("Verdana"), QStringLiteral("DejaVu Sans"),
                      QStringLiteral("Bitstream Vera Sans")});
    font.setPointSizeF(points);
    font.setItalic(italic);
    return font;
}

// Members of a control array share one base name, so the index is added to tell their object names
// apart: "lblOpt" and 3 give "lblOpt_3".
QString ArrayName(const char* name, int index) {
    return QStringLiteral("%1_%2").arg(QLatin1String(name)).arg(index);
}

// Creates a control as a child of its container, which then owns and deletes it; the returned
// pointer is only for reference. T must be constructible from a parent widget and offer Move, in
// twips, and SetTabIndex. A tab index of -1 marks a control that was given none.
template <typename T>
T* Place(QWidget* container, const QString& name, const TwipRect& rect, int tabIndex = -1) {
    auto* control = new T(container);
    control->setObjectName(name);
    control->Move(rect.Left, rect.Top, rect.Width, rect.Height);
    control->SetTabIndex(tabIndex);
    return control;
}

template <typename T>
T* Place(QWidget* container, const QString& name, float left, float top, float width, float height,
         int tabIndex = -1) {
    return Place<T>(container, name, TwipRect{left, top, width, height}, tabIndex);
}

// The defaults describe plain black text on a transparent background, so callers name only what
// differs. Designated initializers must follow the order of these fields, so moving one can stop
// the calls below from compiling.
struct LabelLook {
    Align align = Align::Left;
    BackStyle back = BackStyle::Transparent;
    QColor fore = kWindowText;
    QColor backColor = kWindowColor;
    bool wrap = false;
};

Label* PlaceLabel(QWidget* container, const QString& name, const QString& caption,
                  const TwipRect& rect, int tabIndex, const LabelLook& look, const QFont& font) {
    auto* label = Place<Label>(container, name, rect, tabIndex);
    label->SetCaption(caption);
    label->SetAlignment(look.align);
    label->SetBackStyle(look.back);
    label->SetForeColor(look.fore);
    label->SetBackColor(look.backColor);
    label->SetWrap(look.wrap);
    label->setFont(font);
    // Labels carry a tab index from the design, but this keeps them out of the focus chain.
    label->setFocusPolicy(Qt::NoFocus);
    return label;
}

// The float parameters also accept a computed int such as 240 + 480 * (i - 1), which would be a
// narrowing error directly inside the braces of a TwipRect.
Label* PlaceLabel(QWidget* container, const QString& name, const QString& caption, float left,
                  float top, float width, float height, int tabIndex, const LabelLook& look,
                  const QFont& font) {
    return PlaceLabel(container, name, caption, TwipRect{left, top, width, height}, tabIndex, look,
                      font);
}

// Images get no tab index. Stretch is on for the pictures placed below except the resize grip,
// which keeps its own size.
Image* PlaceImage(QWidget* container, const QString& name, const TwipRect& rect,
                  const char* picture, bool stretch) {
    auto* image = Place<Image>(container, name, rect);
    image->SetPicture(LoadPicture(QString::fromLatin1(picture)));
    image->SetStretch(stretch);
    return image;
}

Frame* PlaceFrame(QWidget* container, const QString& name, const TwipRect& rect, int tabIndex,
                  BorderStyle border) {
    auto* frame = Place<Frame>(container, name, rect, tabIndex);
    frame->SetBorderStyle(border);
    // The frame itself takes no focus; the input controls inside it still can.
    frame->setFocusPolicy(Qt::NoFocus);
    return frame;
}

Frame* PlaceFrame(QWidget* container, const QString& name, float left, float top, float width,
                  float height, int tabIndex, BorderStyle border) {
    return PlaceFrame(container, name, TwipRect{left, top, width, height}, tabIndex, border);
}

// Text boxes and the list view are flat: one thin line instead of a sunken edge.
const char* kFlatBox = "border: 1px solid #7f7f7f; background: white;";

}  // namespace

// Must run before ConnectEvents and SetUpResultsList, as the constructor does, because later code
// uses the control pointers without checking for null. Within it, containers come before their
// contents, and stacking and tab order come last, when the controls they list exist.
void frmMain::ComposeWindow() {
    setObjectName(QStringLiteral("frmMain"));
    setWindowTitle(QStringLiteral("Lumetra"));
    // Without a system frame there is no native title bar or sizing border, so the three picture
    // buttons and the grip created below take over closing, minimizing, maximizing and resizing.
    setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
    setAutoFillBackground(true);
    QPalette colours = palette();
    colours.setColor(QPalette::Window, kWindowColor);
    setPalette(colours);
    setFont(SansSerif(8.25));
    QIcon icon;
    icon.addPixmap(LoadPicture(QStringLiteral(":/pictures/icon_32.png")));
    icon.addPixmap(LoadPicture(QStringLiteral(":/pictures/icon_16.png")));
    setWindowIcon(icon);
    // Also records the size in twips, so Width() and Height() return the exact design values, not
    // ones rounded through pixels.
    SetClientSize(core::kDesignWidth, core::kDesignHeight);
    // The controls that the layout moves or stretches start at their design rectangles.
    constexpr core::LayoutGeometry design = core::DesignLayoutGeometry();

    // Read after setFont() above, so it holds the 8.25 point font. Taken any earlier it would be
    // the application's default.
    const QFont defaultFont = font();

    // ---- On the window itself ---------------------------------------------------------
    picMax = Place<PictureBox>(this, "picMax", design.picMax, 37);
    picClose = Place<PictureBox>(this, "picClose", design.picClose, 5);
    picMin = Place<PictureBox>(this, "picMin", design.picMin, 4);
    // These buttons show only pictures, so a screen reader has no text to announce unless a name
    // is set.
    picMax->setAccessibleName(QStringLiteral("Maximize"));
    picClose->setAccessibleName(QStringLiteral("Close"));
    picMin->setAccessibleName(QStringLiteral("Minimize"));
    FmeMain = PlaceFrame(this, "FmeMain", design.FmeMain, 0, BorderStyle::Single);
    ImgResize = PlaceImage(this, "ImgResize", design.ImgResize, ":/pictures/grip.png", false);
    ImgResize->setCursor(Qt::SizeAllCursor);
    // The text is short-lived: Form_Load replaces it with "Idle" before the window is shown.
    lblPercent = PlaceLabel(this, "lblPercent", "0%", design.lblPercent, 34,
                            {.align = Align::Center}, defaultFont);
    lblProg = PlaceLabel(this, "lblProg", "Progress:", design.lblProg, 33, {}, defaultFont);
    ImgProgress =
        PlaceImage(this, "ImgProgress", design.ImgProgress, ":/pictures/progress.png", true);
    lblTitle.Set(
        1, PlaceLabel(this, ArrayName("lblTitle", 1),
                      QStringLiteral("\u00A9 2026 The Lumetra developers"), design.lblTitle1, 3,
                      {.align = Align::Right, .fore = kBlue}, defaultFont));
    ImgBG.Set(2,
              PlaceImage(this, ArrayName("ImgBG", 2), design.ImgBG2, ":/pictures/rule.png", true));
    // Captions set here need not be the ones shown, since Form_Load passes the text of labels,
    // buttons and text boxes through SubstituteProductName.
    lblTitle.Set(0, PlaceLabel(this, ArrayName("lblTitle", 0), "%dummy%", 180, 180, 5355, 615, 2,
                               {.fore = kNavy}, Verdana(20.25)));
    ImgBG.Set(1, PlaceImage(this, ArrayName("ImgBG", 1), design.ImgBG1,
                            ":/pictures/background_lower.png", true));
    ImgBG.Set(0, PlaceImage(this, ArrayName("ImgBG", 0), design.ImgBG0,
                            ":/pictures/background_upper.png", true));

    tmrResize = new Timer(this);
    tmrResize->setObjectName(QStringLiteral("tmrResize"));
    tmrResize->SetInterval(50);
    tmrAbt = new Timer(this);
    tmrAbt->setObjectName(QStringLiteral("tmrAbt"));
    // Longer than the duration of 2000 that tmrAbt_Timer asks for on each tick, which leaves room
    // for one fade to end before the next line begins.
    tmrAbt->SetInterval(3000);
    tmrFade = new Timer(this);
    tmrFade->setObjectName(QStringLiteral("tmrFade"));
    // BeginAboutFade reads this interval back to work out the number of steps and the colour
    // change per step, so changing it also changes how fine the fade is.
    tmrFade->SetInterval(50);

    // Pressed, hover and normal images of close, minimize and maximize, numbered 1 to 9.
    for (int number = 1; number <= 9; ++number) {
        // Pictures are fetched by number, so the order of adding matters. The last of each three
        // is the normal image: 3 for close, 6 for minimize and 9 for maximize. Form_Load throws a
        // StartupError if one of those is null.
        ImgLst.Add(LoadPicture(QStringLiteral(":/pictures/caption_%1.png").arg(number)));
    }

    // ---- On FmeMain -----------------------------------------------------------------------
    FmeTab.Set(
        1, PlaceFrame(FmeMain, ArrayName("FmeTab", 1), design.FmeTab[0], 12, BorderStyle::Single));
    // The control array counts from 1 and the design array from 0, so panel 4 takes design
    // rectangle 3.
    FmeTab.Set(
        4, PlaceFrame(FmeMain, ArrayName("FmeTab", 4), design.FmeTab[3], 15, BorderStyle::Single));
    FmeTab.Set(
        3, PlaceFrame(FmeMain, ArrayName("FmeTab", 3), design.FmeTab[2], 14, BorderStyle::Single));
    FmeTab.Set(
        2, PlaceFrame(FmeMain, ArrayName("FmeTab", 2), design.FmeTab[1], 13, BorderStyle::Single));
    FmeOpt = PlaceFrame(FmeMain, "FmeOpt", 60, 960, 1875, 2415, 7, BorderStyle::None);
    lblWelcome = PlaceLabel(FmeMain, "lblWelcome", "Welcome,", 180, 180, 8895, 375, 6, {},
                            Verdana(15.75, true));
    Label1 = PlaceLabel(FmeMain, "Label1", "%dummy%", 120, 660, 1875, 315, 1,
                        {.back = BackStyle::Opaque, .backColor = kLightBlue}, Verdana(9.75));
    ImgSep = PlaceImage(FmeMain, "ImgSep", design.ImgSep, ":/pictures/separator.png", true);

    // ---- Option list ----------------------------------------------------------------------
    const char* optionCaptions[] = {"Keyword Ranking ", "Miscellaneous ", "Status Log ", "&About "};
    // Rows are 480 twips apart. Option 1 starts at 240 with tab index 8, and option 4 at 240 + 480
    // * 3 = 1680 with tab index 11, ending at 1995 inside the 2415 high frame.
    for (int i = 1; i <= 4; ++i) {
        auto* option = PlaceLabel(
            FmeOpt, ArrayName("lblOpt", i), QString::fromLatin1(optionCaptions[i - 1]), 60,
            240 + 480 * (i - 1), 1800, 315, 7 + i, {.align = Align::Right}, SansSerif(9.75));
        // This index is also the one that ConnectEvents hands to lblOpt_Click, so it ties the
        // option to its handler's choice.
        lblOpt.Set(i, option);
    }

    // ---- Panel titles ---------------------------------------------------------------------
    const char* titleCaptions[] = {"Keyword Ranking", "Miscellaneous", "Status Log",
                                   "About %dummy%"};
    // Matched by position with the captions above; a new or moved title needs its width in the
    // same place.
    const float titleWidths[] = {2895, 2295, 1755, 6675};
    // The panels must exist by now: a null container would turn the title into a separate
    // top-level window instead of a child.
    for (int i = 1; i <= 4; ++i) {
        lblOptName.Set(
            i, PlaceLabel(FmeTab(i), ArrayName("lblOptName", i),
                          QString::fromLatin1(titleCaptions[i - 1]), 60, 180, titleWidths[i - 1],
                          375, 15 + i, {.fore = kBlue}, Verdana(15.75)));
    }

    // ---- Keyword Ranking panel ------------------------------------------------------------
    QWidget* ranking = FmeTab(1);
    // Contents are positioned relative to their panel and are hidden along with it, so switching
    // panels needs no work on single controls.
    cmdKW = Place<PushButton>(ranking, "cmdKW", 2340, 1380, 1215, 315, 30);
    cmdKW->SetCaption(QStringLiteral("&Start"));
    txtURLkw = Place<TextBox>(ranking, "txtURLkw", 1140, 1020, 2355, 285, 25);
    txtKeyWordkw = Place<MultiLineTextBox>(ranking, "txtKeyWordkw", 4380, 1020, 2355, 705, 27);
    txtKeyWordkw->SetScrollBars(false, false);
    txtPagekw = Place<TextBox>(ranking, "txtPagekw", 1140, 1380, 495, 285, 29);
    txtPagekw->SetText(QStringLiteral("1"));
    lvKW = Place<ListView>(ranking, "lvKW", design.lvKW, 24);
    lvKW->setAccessibleName(QStringLiteral("Results"));
    // Widths of the columns of ResultColumns(), in twips.
    const float columnWidths[] = {1440, 1400, 1400, 1400, 1440, 5000};
    // The column count comes from ResultColumns() while the widths are listed here, so a column
    // added there needs a width here as well, in the same order.
    for (int column = 0; column < ResultColumns().size(); ++column) {
        lvKW->AddColumn(ResultColumns()[column], columnWidths[column]);
    }
    const LabelLook opaque{.back = BackStyle::Opaque};
    Label6 = PlaceLabel(ranking, "Label6", "(100 results per page)", 240, 1680, 2055, 195, 41,
                        {.align = Align::Center, .back = BackStyle::Opaque}, defaultFont);
    Label13 = PlaceLabel(ranking, "Label13", "&URL:", 240, 1020, 435, 195, 32, {}, defaultFont);
    Label12 =
        PlaceLabel(ranking, "Label12", "&Keyword: ", 3660, 1020, 795, 195, 31, opaque, defaultFont);
    Label11 = PlaceLabel(ranking, "Label11", "Check &first ", 240, 1380, 855, 195, 28, opaque,
                         defaultFont);
    Label10 =
        PlaceLabel(ranking, "Label10", "page(s).", 1740, 1380, 675, 195, 26, opaque, defaultFont);
    Label2.Set(0, PlaceLabel(ranking, ArrayName("Label2", 0),
                             "This dialog provides Keyword Ranking feature and settings. For "
                             "multiple keywords, separate each on a new line.",
                             240, 600, 6675, 375, 20, {.wrap = true}, defaultFont));
    // Each input box is named by its label, for the access key and for screen readers.
    const std::pair<Label*, QWidget*> buddies[] = {
        {Label13, txtURLkw}, {Label12, txtKeyWordkw}, {Label11, txtPagekw}};
    for (const auto& [label, box] : buddies) {
        // The buddy link makes the letter after the ampersand in the label move the focus to the
        // box, so Alt+U reaches the URL box.
        label->setBuddy(box);
        // Blanks are trimmed before the colon is looked for, since a trailing blank would hide it.
        // "&Keyword: " becomes "Keyword:" and then "Keyword", while "Check &first " becomes "Check
        // first" and has nothing to chop.
        QString name = label->Caption().remove(QChar(u'&')).trimmed();
        if (name.endsWith(QChar(u':'))) {
            name.chop(1);
        }
        box->setAccessibleName(name);
    }

    // ---- Miscellaneous panel --------------------------------------------------------------
    QWidget* misc = FmeTab(2);
    cmdReset = Place<PushButton>(misc, "cmdReset", 3300, 1080, 1155, 375, 40);
    cmdReset->SetCaption(QStringLiteral("&Reset"));
    cmdSaveLog = Place<PushButton>(misc, "cmdSaveLog", 3300, 2280, 1155, 375, 39);
    cmdSaveLog->SetCaption(QStringLiteral("&Save Log"));
    Label5 =
        PlaceLabel(misc, "Label5", "Click the button below to append current log to previous log.",
                   240, 1860, 4335, 255, 38, {}, defaultFont);
    Label3 = PlaceLabel(misc, "Label3",
                        "Click the button below to reset all input, log and results data.", 240,
                        720, 4335, 255, 21, {}, defaultFont);

    // ---- Status Log panel -----------------------------------------------------------------
    QWidget* status = FmeTab(3);
    cmdClear = Place<PushButton>(status, "cmdClear", design.cmdClear, 36);
    cmdClear->SetCaption(QStringLiteral("&Clear"));
    txtLog = Place<MultiLineTextBox>(status, "txtLog", design.txtLog, 35);
    txtLog->SetScrollBars(true, true);
    txtLog->setAccessibleName(QStringLiteral("Status log"));
    Label4 = PlaceLabel(status, "Label4", "Status log display:", 240, 720, 1335, 255, 22, {},
                        defaultFont);

    // ---- About panel ----------------------------------------------------------------------
    lblAbt = PlaceLabel(FmeTab(4), "lblAbt", QString(), design.lblAbt, 23, {.align = Align::Center},
                        Verdana(14.25));

    for (TextBox* box : {txtURLkw, txtPagekw}) {
        box->setStyleSheet(QStringLiteral("QLineEdit { %1 }").arg(QLatin1String(kFlatBox)));
    }
    for (MultiLineTextBox* box : {txtKeyWordkw, txtLog}) {
        // The type selector keeps the border on the box itself; a bare rule would also reach its
        // children, such as the scroll bars.
        box->setStyleSheet(QStringLiteral("QPlainTextEdit { %1 }").arg(QLatin1String(kFlatBox)));
    }
    lvKW->setStyleSheet(QStringLiteral("QTableView { %1 }").arg(QLatin1String(kFlatBox)));
    for (PictureBox* button : {picMax, picClose, picMin}) {
        // Clicking a caption button therefore leaves the focus, and the text cursor, in the box
        // the user was typing in.
        button->setFocusPolicy(Qt::NoFocus);
    }

    // ---- Front-to-back order within each container ----------------------------------------
    StackFrontToBack({picMax, picClose, picMin, FmeMain, ImgResize, lblPercent, lblProg,
                      ImgProgress, lblTitle(1), ImgBG(2), lblTitle(0), ImgBG(1), ImgBG(0)});
    StackFrontToBack(
        {FmeTab(1), FmeTab(4), FmeTab(3), FmeTab(2), FmeOpt, lblWelcome, Label1, ImgSep});
    StackFrontToBack({cmdKW, txtURLkw, txtKeyWordkw, txtPagekw, lvKW, Label6, Label13, Label12,
                      Label11, Label10, Label2(0), lblOptName(1)});
    StackFrontToBack({lblAbt, lblOptName(4)});
    StackFrontToBack({cmdClear, txtLog, Label4, lblOptName(3)});
    StackFrontToBack({cmdReset, cmdSaveLog, Label5, Label3, lblOptName(2)});
    StackFrontToBack({lblOpt(4), lblOpt(3), lblOpt(2), lblOpt(1)});

    // ---- Tab order by tab index, over the controls that take the focus ---------------------
    std::vector<Control*> focusable = {cmdKW,    txtURLkw,   txtKeyWordkw, txtPagekw, lvKW,
                                       cmdReset, cmdSaveLog, cmdClear,     txtLog};
    // Sorting lets the list above stand in any order. By the indices given earlier the focus goes
    // from lvKW (24) through txtURLkw, txtKeyWordkw, txtPagekw, cmdKW, txtLog, cmdClear and
    // cmdSaveLog to cmdReset (40).
    std::sort(focusable.begin(), focusable.end(),
              [](const Control* a, const Control* b) { return a->TabIndex() < b->TabIndex(); });
    // Each call places one control directly after its predecessor, so the pairs must be linked in
    // ascending order; nine controls make eight pairs.
    for (size_t i = 1; i < focusable.size(); ++i) {
        QWidget::setTabOrder(focusable[i - 1]->Widget(), focusable[i]->Widget());
    }
}

// Needs the controls from ComposeWindow. The message hooks are not wired here because they do not
// exist until Form_Load creates them. Passing this as the context ends a connection when the
// window is destroyed.
void frmMain::ConnectEvents() {
    connect(cmdKW, &QPushButton::clicked, this, [this] { cmdKW_Click(); });
    connect(cmdClear, &QPushButton::clicked, this, [this] { cmdClear_Click(); });
    connect(cmdSaveLog, &QPushButton::clicked, this, [this] { cmdSaveLog_Click(); });
    connect(cmdReset, &QPushButton::clicked, this, [this] { cmdReset_Click(); });

    for (std::int16_t i = 1; i <= 4; ++i) {
        // The index is captured by value: the handler runs long after the loop variable is gone.
        connect(lblOpt(i)->Mouse(), &MouseSignals::Click, this, [this, i] { lblOpt_Click(i); });
        connect(lblOpt(i)->Mouse(), &MouseSignals::MouseMove, this,
                [this, i](int b, int s, float x, float y) { lblOpt_MouseMove(i, b, s, x, y); });
    }
    // The About option's access key selects it, as a click does. "&Abort" shares the key:
    // while cmdKW offers it, the one shortcut presses Abort instead (two shortcuts on one key
    // would cancel each other out, and the button is hidden on most panels of a run).
    const QKeySequence aboutKey = QKeySequence::mnemonic(lblOpt(4)->Caption());
    // A QShortcut by default works anywhere in its active window, so the key reaches About
    // whichever panel is showing.
    auto* aboutShortcut = new QShortcut(aboutKey, this);
    connect(aboutShortcut, &QShortcut::activated, this, [this, aboutKey] {
        // Compared at the moment of the key press because the button's caption changes between
        // runs.
        if (QKeySequence::mnemonic(cmdKW->Caption()) == aboutKey) {
            // Shows the button being pressed and then emits clicked, which leads to cmdKW_Click.
            // It does nothing while the button is disabled, which a direct call to the handler
            // would ignore.
            cmdKW->animateClick();
        } else {
            lblOpt_Click(4);
        }
    });
    // A Qt button takes a new shortcut from its text whenever the text changes, so clearing it
    // once would not last. The caption keeps its ampersand, and the test in the shortcut's handler
    // reads the caption, so it still recognizes Abort.
    connect(cmdKW, &PushButton::CaptionChanged, this, [this, aboutKey] {
        if (cmdKW->shortcut() == aboutKey) {
            cmdKW->setShortcut(QKeySequence());
        }
    });
    connect(FmeOpt->Mouse(), &MouseSignals::MouseMove, this,
            [this](int b, int s, float x, float y) { FmeOpt_MouseMove(b, s, x, y); });
    connect(tmrAbt, &Timer::Tick, this, [this] { tmrAbt_Timer(); });
    connect(tmrFade, &Timer::Tick, this, [this] { tmrFade_Timer(); });

    // One row for each button lets a single loop make the four connections. The handlers must keep
    // these exact parameter lists to fit the member pointers.
    struct CaptionButton {
        PictureBox* box;
        void (frmMain::*move)(int, int, float, float);
        void (frmMain::*down)(int, int, float, float);
        void (frmMain::*up)(int, int, float, float);
        void (frmMain::*click)();
    };
    const CaptionButton buttons[] = {
        {picClose, &frmMain::picClose_MouseMove, &frmMain::picClose_MouseDown,
         &frmMain::picClose_MouseUp, &frmMain::picClose_Click},
        {picMin, &frmMain::picMin_MouseMove, &frmMain::picMin_MouseDown, &frmMain::picMin_MouseUp,
         &frmMain::picMin_Click},
        {picMax, &frmMain::picMax_MouseMove, &frmMain::picMax_MouseDown, &frmMain::picMax_MouseUp,
         &frmMain::picMax_Click},
    };
    for (const CaptionButton& b : buttons) {
        connect(b.box->Mouse(), &MouseSignals::MouseMove, this, b.move);
        connect(b.box->Mouse(), &MouseSignals::MouseDown, this, b.down);
        connect(b.box->Mouse(), &MouseSignals::MouseUp, this, b.up);
        connect(b.box->Mouse(), &MouseSignals::Click, this, b.click);
    }
    // The limits of this loop and the next match the bounds of lblTitle and ImgBG in the header.
    // An index outside them makes ControlArray throw std::out_of_range.
    for (std::int16_t i = 0; i <= 1; ++i) {
        connect(lblTitle(i)->Mouse(), &MouseSignals::MouseMove, this,
                [this, i](int b, int s, float x, float y) { lblTitle_MouseMove(i, b, s, x, y); });
    }
    for (std::int16_t i = 0; i <= 2; ++i) {
        connect(ImgBG(i)->Mouse(), &MouseSignals::MouseMove, this,
                [this, i](int b, int s, float x, float y) { ImgBG_MouseMove(i, b, s, x, y); });
    }
    // Moves over the grip are not connected; the window hears only of the press, the release and
    // the ticks of tmrResize.
    connect(ImgResize->Mouse(), &MouseSignals::MouseDown, this, &frmMain::ImgResize_MouseDown);
    connect(ImgResize->Mouse(), &MouseSignals::MouseUp, this, &frmMain::ImgResize_MouseUp);
    connect(tmrResize, &Timer::Tick, this, [this] { tmrResize_Timer(); });
}

}  // namespace lumetra
