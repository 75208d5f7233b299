// The results list's commands: extended selection, Copy, Select All and Export Results...,
// on its context menu and its keys.
#include <QAction>
#include <QClipboard>
#include <QGuiApplication>
#include <QItemSelectionModel>

#include <algorithm>

#include "app/frmMain.h"
#include "platform/file_dialog.h"
#include "platform/system.h"
#include "results/results_file.h"

namespace lumetra {

using namespace platform;

namespace {

// The text does two jobs: the save dialog offers it, and the dialog's answer is matched against it
// to find the format, so each text must be distinct.
struct ExportFilter {
    const char* text;
    ResultsFormat format;
};
constexpr ExportFilter kExportFilters[] = {{"CSV (*.csv)", ResultsFormat::kCsv},
                                           {"JSON Lines (*.jsonl)", ResultsFormat::kJsonLines}};

// The owner is the action's Qt parent and deletes it. An empty key sequence, as Export Results
// passes, gives a menu entry without a shortcut.
QAction* AddAction(QWidget* owner, const QString& text, const QKeySequence& keys) {
    auto* action = new QAction(text, owner);
    action->setShortcut(keys);
    // Only while the list has the focus: elsewhere Ctrl+C and Ctrl+A belong to the text boxes.
    action->setShortcutContext(Qt::WidgetShortcut);
    // Puts the action on the context menu, which ActionsContextMenu builds from the widget's own
    // actions, and lets its shortcut work.
    owner->addAction(action);
    return action;
}

}  // namespace

// The menu shows the actions in the order they are added here. Call this once: a second call would
// add every entry again.
void frmMain::SetUpResultsList() {
    lvKW->setSelectionMode(QAbstractItemView::ExtendedSelection);
    lvKW->setContextMenuPolicy(Qt::ActionsContextMenu);
    connect(AddAction(lvKW, QStringLiteral("&Copy"), QKeySequence::Copy), &QAction::triggered, this,
            &frmMain::lvKW_Copy);
    connect(AddAction(lvKW, QStringLiteral("Select &All"), QKeySequence::SelectAll),
            &QAction::triggered, this, &frmMain::lvKW_SelectAll);
    auto* separator = new QAction(lvKW);
    separator->setSeparator(true);
    lvKW->addAction(separator);
    connect(AddAction(lvKW, QStringLiteral("&Export Results..."), {}), &QAction::triggered, this,
            &frmMain::lvKW_ExportResults);
}

// Reads the cells' texts back from the list, one QStringList per row with the columns in order;
// without a selection or items the result is empty.
QList<QStringList> frmMain::ResultRows(bool selectedOnly) const {
    QList<int> rows;
    if (selectedOnly) {
        for (const QModelIndex& index : lvKW->selectionModel()->selectedRows()) {
            rows << index.row();
        }
        // The selection model need not report rows from top to bottom: picking row 5 and then row
        // 2 may give 5, 2, which becomes 2, 5 here.
        std::sort(rows.begin(), rows.end());
    } else {
        for (int row = 0; row < lvKW->ItemCount(); ++row) {
            rows << row;
        }
    }
    QList<QStringList> texts;
    texts.reserve(rows.size());
    for (const int row : std::as_const(rows)) {
        QStringList fields;
        for (int column = 0; column < lvKW->ColumnCount(); ++column) {
            fields << lvKW->ItemText(row, column);
        }
        texts << fields;
    }
    return texts;
}

// With nothing selected the clipboard keeps what it held; otherwise it gets a header line followed
// by the selected rows in list order.
void frmMain::lvKW_Copy() {
    const QList<QStringList> rows = ResultRows(true);
    if (rows.isEmpty()) {
        return;
    }
    QByteArray text = ResultsHeader(ResultsFormat::kTsv);
    for (const QStringList& row : rows) {
        text += ResultsRecord(ResultsFormat::kTsv, row);
    }
    QGuiApplication::clipboard()->setText(QString::fromUtf8(text));
}

void frmMain::lvKW_SelectAll() {
    lvKW->selectAll();
}

// Writes every row of the list, whatever is selected. The rows are read after the dialog has
// closed.
void frmMain::lvKW_ExportResults() {
    QStringList filters;
    for (const ExportFilter& filter : kExportFilters) {
        filters << QString::fromLatin1(filter.text);
    }
    const SaveFileChoice choice = AskSaveFileName(this, QStringLiteral("Export Results"), filters);
    // Without a path there is nothing to write, so the command ends without a message.
    if (choice.path.isEmpty()) {
        return;
    }
    const auto* chosen =
        std::find_if(std::begin(kExportFilters), std::end(kExportFilters),
                     [&](const ExportFilter& f) { return choice.filter == QLatin1String(f.text); });
    // The format follows the filter that the dialog returned, not the path; a filter that matches
    // no entry gives CSV.
    const ResultsFormat format =
        chosen != std::end(kExportFilters) ? chosen->format : ResultsFormat::kCsv;
    const QString& path = choice.path;
    const QString error = WriteResultsFile(path, format, ResultRows(false));
    if (!error.isEmpty()) {
        ShowMessageBox(
            this,
            QStringLiteral("Error: the results could not be exported to %1: %2").arg(path, error),
            MessageIcon::Critical);
        return;
    }
    ShowMessageBox(this, QStringLiteral("Results exported."), MessageIcon::Information);
}

}  // namespace lumetra
