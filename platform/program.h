// The program itself: the folder of its executable, its product name and version.
#pragma once

#include <QString>

namespace lumetra::platform {

QString ProgramFolder();                                 // the folder that holds the executable
void SetProgramFolderForTesting(const QString& folder);  // empty restores it
QString ProductName();                                   // "Lumetra"
int VersionMajor();
int VersionMinor();

}  // namespace lumetra::platform
