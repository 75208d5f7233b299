#include "platform/file_dialog.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QRegularExpression>

namespace lumetra::platform {
namespace {

std::function<SaveFileChoice(const QString&, const QStringList&)>& DialogOverride() {
    static std::function<SaveFileChoice(const QString&, const QStringList&)> answer;
    return answer;
}

std::function<bool(const QString&, const QString&)>& QuestionOverride() {
    static std::function<bool(const QString&, const QString&)> answer;
    return answer;
}

SaveFileChoice RunDialog(QWidget* parent, const QString& caption, const QStringList& filters,
                         const SaveFileChoice& previous) {
    if (DialogOverride()) {
        return DialogOverride()(caption, filters);
    }
    SaveFileChoice choice;
    // On the first round previous is empty, so the first filter is preselected; value(0) yields an
    // empty string when the list is empty. After a No, the earlier filter and path are offered
    // again.
    choice.filter = previous.filter.isEmpty() ? filters.value(0) : previous.filter;
    choice.path = QFileDialog::getSaveFileName(parent, caption, previous.path,
                                               filters.join(QStringLiteral(";;")), &choice.filter);
    return choice;
}

bool AskToReplace(QWidget* parent, const QString& caption, const QString& path) {
    const QString text = QStringLiteral("%1 already exists.\nDo you want to replace it?")
                             .arg(QFileInfo(path).fileName());
    if (QuestionOverride()) {
        return QuestionOverride()(caption, text);
    }
    // No is the default button, so a stray Enter keeps the existing file.
    return QMessageBox::question(parent, caption, text, QMessageBox::Yes | QMessageBox::No,
                                 QMessageBox::No) == QMessageBox::Yes;
}

}  // namespace

QString WithFilterExtension(const QString& path, const QString& filter) {
    // Captures the first extension in the parentheses: "Images (*.png *.jpg)" gives png, while
    // "All files (*)" does not match and leaves the path alone.
    static const QRegularExpression pattern(QStringLiteral("\\(\\*\\.([^ )]+)"));
    const QRegularExpressionMatch match = pattern.match(filter);
    // As the dialog's own default suffix: only for a name without any dot.
    if (!match.hasMatch() || QFileInfo(path).fileName().contains(QChar(u'.'))) {
        return path;
    }
    return path + QChar(u'.') + match.captured(1);
}

SaveFileChoice AskSaveFileName(QWidget* parent, const QString& caption,
                               const QStringList& filters) {
    SaveFileChoice choice;
    for (;;) {
        choice = RunDialog(parent, caption, filters, choice);
        if (choice.path.isEmpty()) {
            return choice;
        }
        const QString completed = WithFilterExtension(choice.path, choice.filter);
        // The dialog asked about the name it was given, not about the completed one.
        const bool replaces = completed != choice.path && QFileInfo::exists(completed);
        // Stored before the question, so that after a No the dialog reopens with the completed
        // name.
        choice.path = completed;
        if (!replaces || AskToReplace(parent, caption, completed)) {
            return choice;
        }
    }
}

void SetSaveFileDialogForTesting(
    std::function<SaveFileChoice(const QString& caption, const QStringList& filters)> answer) {
    DialogOverride() = std::move(answer);
}

void SetReplaceQuestionForTesting(
    std::function<bool(const QString& caption, const QString& text)> answer) {
    QuestionOverride() = std::move(answer);
}

}  // namespace lumetra::platform
