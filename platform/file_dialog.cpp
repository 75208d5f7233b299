#include "platform/file_dialog.h"

#include <QFileDialog>

namespace lumetra::platform {
namespace {

std::function<SaveFileChoice(const QString&, const QStringList&)>& DialogOverride() {
    static std::function<SaveFileChoice(const QString&, const QStringList&)> answer;
    return answer;
}

}  // namespace

SaveFileChoice AskSaveFileName(QWidget* parent, const QString& caption,
                               const QStringList& filters) {
    if (DialogOverride()) {
        return DialogOverride()(caption, filters);
    }
    SaveFileChoice choice;
    choice.filter = filters.value(0);
    choice.path = QFileDialog::getSaveFileName(parent, caption, QString(),
                                               filters.join(QStringLiteral(";;")), &choice.filter);
    return choice;
}

void SetSaveFileDialogForTesting(
    std::function<SaveFileChoice(const QString& caption, const QStringList& filters)> answer) {
    DialogOverride() = std::move(answer);
}

}  // namespace lumetra::platform
