// The program's folder from Qt, its name and the version the build was given.
#include "platform/program.h"

#include <QCoreApplication>

namespace lumetra::platform {
namespace {

QString& ProgramFolderOverride() {
    static QString folder;
    return folder;
}

}  // namespace

QString ProgramFolder() {
    return ProgramFolderOverride().isEmpty() ? QCoreApplication::applicationDirPath()
                                             : ProgramFolderOverride();
}

void SetProgramFolderForTesting(const QString& folder) {
    ProgramFolderOverride() = folder;
}

QString ProductName() {
    return QStringLiteral("Lumetra");
}

int VersionMajor() {
    return LUMETRA_VERSION_MAJOR;
}

int VersionMinor() {
    return LUMETRA_VERSION_MINOR;
}

}  // namespace lumetra::platform
