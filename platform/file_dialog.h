// The save-file dialog, with seams for tests (a modal dialog would block them).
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

// A modal save dialog with the filters ("CSV (*.csv)"), the first one chosen at first. A name
// given without an extension gets the chosen filter's, and the path returned is the completed
// one. No existing file is replaced without the user's word: the dialog asks about the name
// as typed, and when the completed name is that of an existing file, a question asks about it
// ("ranks.csv already exists. Do you want to replace it?"); No brings the dialog back.
SaveFileChoice AskSaveFileName(QWidget* parent, const QString& caption, const QStringList& filters);

// The path with the filter's extension ("CSV (*.csv)": csv) when its file name has no dot.
QString WithFilterExtension(const QString& path, const QString& filter);

// While set, the dialog is not shown and this function answers in its place, with the name as
// the user gave it. An empty function restores the real dialog.
void SetSaveFileDialogForTesting(
    std::function<SaveFileChoice(const QString& caption, const QStringList& filters)> answer);

// While set, the question whether to replace a file is not shown and this function answers
// it: true for Yes. An empty function restores the real question.
void SetReplaceQuestionForTesting(
    std::function<bool(const QString& caption, const QString& text)> answer);

}  // namespace lumetra::platform
