// The window's life: construction, the start-up steps of its Load handler and the shutdown
// of its QueryUnload handler.
#include "app/frmMain.h"

#include <QCloseEvent>

#include "platform/system.h"

namespace lumetra {

using namespace platform;

namespace {

QString MakersNotice() {
    return QStringLiteral("\u00A9 2026 The Lumetra developers");
}

// Connects a hook's messages to a handler of the window.
void ConnectHook(MsgPeek* hook, frmMain* window,
                 void (frmMain::*handler)(qint32, qint32, qint32, qint32)) {
    QObject::connect(hook, &MsgPeek::WindowMessage, window, handler);
}

MsgPeek* CreateHook(frmMain* window, const char* name) {
    auto* hook = new MsgPeek(window);
    hook->setObjectName(QString::fromLatin1(name));
    return hook;
}

void AttachHook(MsgPeek* hook, QWidget* target) {
    if (hook->Attach(WindowHandle(target)) == 0) {
        throw StartupError("the message hook " + hook->objectName().toStdString() +
                           " could not be attached to " + target->objectName().toStdString());
    }
}

}  // namespace

frmMain::frmMain() {
    ComposeWindow();
    ConnectEvents();
    SetUpResultsList();
}

frmMain::~frmMain() {
    Run.Release();
}

float frmMain::Left() const {
    return static_cast<float>(geometry().x() * Screen().twipsPerPixelX);
}

float frmMain::Top() const {
    return static_cast<float>(geometry().y() * Screen().twipsPerPixelY);
}

void frmMain::Move(float left, float top, float width, float height) {
    widthTwips_ = width;
    heightTwips_ = height;
    setGeometry(TwipsToPixelsX(left), TwipsToPixelsY(top), TwipsToPixelsX(width),
                TwipsToPixelsY(height));
}

void frmMain::SetClientSize(float width, float height) {
    widthTwips_ = width;
    heightTwips_ = height;
    resize(TwipsToPixelsX(width), TwipsToPixelsY(height));
}

void frmMain::SubstituteProductName() {
    const QString product = ProductName();
    setWindowTitle(lumetra::SubstituteProductName(windowTitle(), product));
    // Captions of labels and buttons and the texts of text boxes; other kinds keep theirs.
    for (QWidget* child : findChildren<QWidget*>()) {
        if (auto* label = qobject_cast<Label*>(child)) {
            label->SetCaption(lumetra::SubstituteProductName(label->Caption(), product));
        } else if (auto* button = qobject_cast<PushButton*>(child)) {
            button->SetCaption(lumetra::SubstituteProductName(button->Caption(), product));
        } else if (auto* box = qobject_cast<TextBox*>(child)) {
            box->SetText(lumetra::SubstituteProductName(box->Text(), product));
        } else if (auto* multi = qobject_cast<MultiLineTextBox*>(child)) {
            multi->SetText(lumetra::SubstituteProductName(multi->Text(), product));
        }
    }
}

void frmMain::Form_Load() {
    // 1-2. The product name into the window's texts.
    SubstituteProductName();

    // 3. The rounded outline at the design size.
    ApplyRoundedRegion();

    // 4-6. The caption buttons' hooks.
    hkpicMin = CreateHook(this, "hkpicMin");
    hkpicClose = CreateHook(this, "hkpicClose");
    hkPicMax = CreateHook(this, "hkPicMax");
    hkpicMin->SetActive(true);
    hkpicClose->SetActive(true);
    hkPicMax->SetActive(true);
    AttachHook(hkpicMin, picMin);
    AttachHook(hkpicClose, picClose);
    AttachHook(hkPicMax, picMax);
    ConnectHook(hkpicMin, this, &frmMain::hkpicMin_WindowMessage);
    ConnectHook(hkpicClose, this, &frmMain::hkpicClose_WindowMessage);
    ConnectHook(hkPicMax, this, &frmMain::hkPicMax_WindowMessage);

    // 7. The caption buttons' normal images.
    for (int number : {3, 6, 9}) {
        if (ImgLst.Image(number).isNull()) {
            throw StartupError("the caption button image " + std::to_string(number) +
                               " is missing from the program's resources");
        }
    }
    picClose->SetPicture(ImgLst.Image(3));
    picMin->SetPicture(ImgLst.Image(6));
    picMax->SetPicture(ImgLst.Image(9));

    // 8. The option list's hook.
    hkFmeOpt = CreateHook(this, "hkFmeOpt");
    hkFmeOpt->SetActive(true);
    AttachHook(hkFmeOpt, FmeOpt);
    ConnectHook(hkFmeOpt, this, &frmMain::hkFmeOpt_WindowMessage);

    // 9-10. The welcome line.
    lblWelcome->SetCaption(WelcomeLine(LoginName()));

    // 11. The About lines.
    AboutLines = {ProductName(), VersionLine(VersionMajor(), VersionMinor()), MakersNotice(),
                  QStringLiteral("Where does your site rank today?")};

    // 12. The first option.
    lblOpt_Click(static_cast<std::int16_t>(decltype(lblOpt)::LBound));

    // 13-14. The progress display at rest.
    ShowProgress(100);
    lblPercent->SetCaption(QStringLiteral("Idle"));

    // 15. Show the window and let it paint.
    show();
    DoEvents();
}

void frmMain::Form_QueryUnload(std::int16_t& /*Cancel*/, std::int16_t /*UnloadMode*/) {
    // 1. The main window is the only one, and it is closing already.
    // 2. Stop watching.
    for (MsgPeek* hook : {hkpicMin, hkpicClose, hkPicMax, hkFmeOpt}) {
        if (hook) {
            hook->Detach();
        }
    }
    // 3. Release the hooks.
    for (MsgPeek** hook : {&hkpicClose, &hkpicMin, &hkPicMax, &hkFmeOpt}) {
        delete *hook;
        *hook = nullptr;
    }
}

void frmMain::closeEvent(QCloseEvent* event) {
    if (unloaded_) {
        event->accept();
        return;
    }
    std::int16_t cancel = 0;
    const std::int16_t mode = event->spontaneous() ? 0 : 1;
    Form_QueryUnload(cancel, mode);
    if (cancel != 0) {
        event->ignore();
        return;
    }
    unloaded_ = true;
    // A window that is gone animates nothing.
    for (Timer* timer : {tmrResize, tmrAbt, tmrFade}) {
        timer->SetEnabled(false);
    }
    event->accept();
}

}  // namespace lumetra
