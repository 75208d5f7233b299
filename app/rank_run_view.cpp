// The window as the rank run's view: the Start/Abort button forwards to the run, and the run
// shows its log, progress, rows, panels and boxes in the window's controls.
#include <algorithm>

#include "app/frmMain.h"
#include "core/window_design.h"
#include "platform/system.h"
#include "results/results_format.h"

namespace lumetra {

using namespace platform;
using core::kProgressTrackTwips;

void frmMain::cmdKW_Click() {
    Run.Click();
}

QString frmMain::KeywordsText() const {
    return txtKeyWordkw->Text();
}

QString frmMain::TargetText() const {
    return txtURLkw->Text();
}

QString frmMain::PagesText() const {
    return txtPagekw->Text();
}

void frmMain::LogStatus(const QString& message) {
    txtLog->AppendAtEnd(message + QStringLiteral("\r\n"));
    emit StatusLogged(message);
}

void frmMain::ShowProgress(std::int16_t percent) {
    lblPercent->SetCaption(QString::number(percent) + QStringLiteral("%"));
    if (percent >= 100) {
        lblPercent->SetCaption(QStringLiteral("Completed"));
    }
    // Never wider than the track, whatever share the run computed.
    const float width = std::clamp(static_cast<float>(percent) / 100.0f * kProgressTrackTwips, 0.0f,
                                   kProgressTrackTwips);
    ImgProgress->Move(ImgProgress->Left(), ImgProgress->Top(), width, ImgProgress->Height());
    emit ProgressShown(percent);
}

void frmMain::ShowRunning(bool running) {
    cmdKW->SetCaption(running ? QStringLiteral("&Abort") : QStringLiteral("&Start"));
    txtPagekw->setEnabled(!running);
}

void frmMain::ClearRows() {
    lvKW->ClearItems();
}

void frmMain::AddRows(const QList<ResultRow>& rows) {
    QList<QStringList> items;
    items.reserve(rows.size());
    for (const ResultRow& row : rows) {
        items.append(ResultFields(row));
    }
    lvKW->AddItems(items);
}

void frmMain::SelectPanel(std::int16_t index) {
    lblOpt_Click(index);
}

void frmMain::ShowMessage(const QString& text, MessageIcon icon) {
    ShowMessageBox(this, text, icon);
}

void frmMain::Ended(const RunOutcome& outcome) {
    emit RunEnded(outcome);
}

}  // namespace lumetra
