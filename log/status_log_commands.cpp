// The status log commands: Clear, Save Log and Reset.
#include "window/frmMain.h"

namespace lumetra {

void frmMain::cmdClear_Click() {}
void frmMain::cmdSaveLog_Click() {}
void frmMain::cmdReset_Click() {}

}  // namespace lumetra
