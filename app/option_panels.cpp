// The option list: selecting a panel, the hover borders, the mouse-leave notice and the
// panel title's slide-in.
#include "app/frmMain.h"
#include "platform/system.h"

namespace lumetra {

using namespace platform;

namespace {

void SetItalic(Label* label, bool italic) {
    QFont font = label->font();
    font.setItalic(italic);
    label->setFont(font);
}

// Waits until the tick count has moved on by more than the given milliseconds, letting
// events run meanwhile. Elapsed time is taken modulo 2^32, so the counter's wrap-around
// neither ends nor prolongs the wait.
void WaitTicks(std::uint32_t ms) {
    const std::uint32_t start = TickCount();
    for (;;) {
        const std::uint32_t elapsed = TickCount() - start;
        if (elapsed > ms) {
            return;
        }
        WaitForEventsUntil(MonotonicMs() + (ms - elapsed) + 1);
    }
}

}  // namespace

void frmMain::lblOpt_Click(std::int16_t Index) {
    SelectedOption = Index;
    for (int i = decltype(lblOpt)::LBound; i <= decltype(lblOpt)::UBound; ++i) {
        lblOpt(i)->SetSelectionMark(0);
        lblOpt(i)->SetBorderStyle(BorderStyle::None);
        FmeTab(i)->hide();
    }
    lblOpt(SelectedOption)->SetSelectionMark(1);
    lblOpt(SelectedOption)->SetBorderStyle(BorderStyle::Single);
    FmeTab(SelectedOption)->show();
    SlideInPanelTitle();
    AboutLineIndex = 0;
    tmrAbt->SetEnabled(SelectedOption == 4);
    if (tmrAbt->Enabled()) {
        tmrAbt_Timer();
    }
}

void frmMain::lblOpt_MouseMove(std::int16_t Index, int, int, float, float) {
    for (int i = decltype(lblOpt)::LBound; i <= decltype(lblOpt)::UBound; ++i) {
        if (i != SelectedOption) {
            lblOpt(i)->SetBorderStyle(BorderStyle::None);
        }
    }
    lblOpt(Index)->SetBorderStyle(BorderStyle::Single);
}

void frmMain::FmeOpt_MouseMove(int, int, float, float) {
    if (blnHoverOpt) {
        return;
    }
    TrackMouseLeave(WindowHandle(FmeOpt));
    blnHoverOpt = true;
}

void frmMain::hkFmeOpt_WindowMessage(qint32, qint32 uMsg, qint32, qint32) {
    if (uMsg != WM_MOUSELEAVE) {
        return;
    }
    for (int i = decltype(lblOpt)::LBound; i <= decltype(lblOpt)::UBound; ++i) {
        if (i != SelectedOption) {
            lblOpt(i)->SetBorderStyle(BorderStyle::None);
        }
    }
    blnHoverOpt = false;
}

void frmMain::SlideInPanelTitle() {
    Label* title = lblOptName(SelectedOption);
    if (!title->isVisible()) {
        // Nobody can see this slide (start-up's selection, before the window shows): it ends at
        // once where it would end.
        title->SetLeft(kSlideEndLeft);
        SetItalic(title, false);
        return;
    }
    SetItalic(title, true);
    const float width = title->Width();
    SlideMotion motion = BeginSlide(width);
    title->SetLeft(-width);
    for (;;) {
        // Left is read from the label each time: a nested selection may have moved it.
        if (SlideDone(title->Left(), motion)) {
            title->SetLeft(kSlideEndLeft);
            SetItalic(title, false);
            return;
        }
        title->SetLeft(SlideStep(title->Left(), motion));
        WaitTicks(kSlideStepMs);
    }
}

}  // namespace lumetra
