// The save-file dialog, with a seam for tests (a modal dialog would block them).
#pragma once

#include <QString>
#include <QStringList>

#include <functional>

class QWidget;

namespace lumetra::platform {

struct SaveFileChoice {
    QString path;    // empty when the user cancelled
    QString filter;  // the filter chosen, one of those offered
};

// A modal save dialog with the filters ("CSV (*.csv)"), the first one chosen at first; it
// asks before an existing file is replaced.
SaveFileChoice AskSaveFileName(QWidget* parent, const QString& caption, const QStringList& filters);

// While set, the dialog is not shown and this function answers in its place. An empty
// function restores the real dialog.
void SetSaveFileDialogForTesting(
    std::function<SaveFileChoice(const QString& caption, const QStringList& filters)> answer);

}  // namespace lumetra::platform
