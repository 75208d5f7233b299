// The status log commands: Clear, Save Log and Reset.
#include "app/frmMain.h"
#include "log/log_file.h"
#include "platform/system.h"

namespace lumetra {

using namespace platform;

void frmMain::cmdClear_Click() {
    txtLog->SetText(QString());
}

// Appends the whole text of the log box as one record and leaves the box as it is, so saving twice
// appends the same lines twice.
void frmMain::cmdSaveLog_Click() {
    const QString path = LogFilePath(ProgramFolder());
    const AppendResult result = AppendToLogFile(path, LogRecord(txtLog->Text()));
    if (!result.ok) {
        ShowMessageBox(
            this,
            QStringLiteral("Error: the log could not be saved to %1: %2").arg(path, result.error),
            MessageIcon::Critical);
        return;
    }
    ShowMessageBox(this, QStringLiteral("Log saved."), MessageIcon::Information);
}

// Changes only the controls: a run in progress is not told. The pages box goes back to 10 instead
// of becoming empty.
void frmMain::cmdReset_Click() {
    lvKW->ClearItems();
    txtKeyWordkw->SetText(QString());
    txtURLkw->SetText(QString());
    txtPagekw->SetText(QStringLiteral("10"));
    txtLog->SetText(QString());
}

}  // namespace lumetra
