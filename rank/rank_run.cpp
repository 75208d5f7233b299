// The rank run: the Start/Abort operation, the results-page fetch and the progress display.
#include "window/frmMain.h"

#include <algorithm>

namespace lumetra {

namespace {

// The progress bar's full width in twips.
constexpr float kProgressTrackTwips = 3855;

}  // namespace

void frmMain::LogStatus(const QString& message) {
    txtLog->AppendAtEnd(message + QStringLiteral("\r\n"));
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
}

void frmMain::cmdKW_Click() {}

bool frmMain::FetchResultsPage(const QString&, std::int32_t, std::int32_t) {
    return false;
}

void frmMain::objIE_DocumentComplete() {}

void frmMain::ReleaseBrowser() {}

}  // namespace lumetra
