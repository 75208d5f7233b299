// The rows of the results list as text for other programs: CSV, tab-separated values and
// JSON Lines. Pure functions of the row texts; UTF-8 throughout.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <optional>

#include "results/result_row.h"

namespace lumetra {

// The columns of a results row, in the list's order; also the header row and the JSON keys.
const QStringList& ResultColumns();
// The columns that hold whole numbers (JSON Lines writes them as numbers).
inline constexpr int kPositionColumn = 1;
inline constexpr int kPageColumn = 2;
// The columns of text from the page (CSV and TSV defuse formulas in them).
inline constexpr int kTitleColumn = 3;
inline constexpr int kDescriptionColumn = 4;

// A row's fields in the columns' order, as the list shows them.
QStringList ResultFields(const ResultRow& row);

enum class ResultsFormat { kCsv, kTsv, kJsonLines };

// "csv", "tsv" or "jsonl", letter case ignored; nothing else.
std::optional<ResultsFormat> ResultsFormatNamed(const QString& name);
// The format a file name asks for by its extension (.csv, .tsv, .jsonl; letter case
// ignored); CSV for any other name.
ResultsFormat ResultsFormatForPath(const QString& path);
// The same, but strict: CSV for a name without extension, nothing for an extension that
// names none of the formats (".json", ".txt").
std::optional<ResultsFormat> ResultsFormatOfExtension(const QString& path);
// The extension of a format's files, without the dot.
QString ResultsFormatExtension(ResultsFormat format);

// The header record: the column names (none for JSON Lines).
QByteArray ResultsHeader(ResultsFormat format);

// One record for a row of ResultColumns().size() fields (missing fields are empty):
// - CSV (RFC 4180): a field with a comma, a quote, CR or LF is quoted and its quotes
//   doubled; line breaks stay inside the quotes; every record ends with CR LF.
// - TSV: each tab, CR LF, CR or LF inside a field becomes one space; a field that starts
//   with a quote is quoted as in CSV (readers that take quotes would merge records at it);
//   records end with LF.
// - CSV and TSV drop control characters other than tab, CR and LF (C0, DEL, C1), and put an
//   apostrophe before a title or description (a layout's page text) that starts with =, +,
//   -, @, tab or CR, so that a spreadsheet takes it for text, not a formula. Keyword and link
//   stay as they are.
// - JSON Lines: one object with the column names as keys in column order; position and page
//   are numbers when they are whole numbers, strings otherwise; every control character is
//   escaped (\u001b, \u009b); records end with LF. The text is exactly the list's.
QByteArray ResultsRecord(ResultsFormat format, const QStringList& row);

// Records of other columns by the same rules (the rank history's check records): the column
// names and the columns that JSON Lines writes as numbers.
struct RecordLayout {
    QStringList columns;
    QList<int> numberColumns;
    // Columns of text taken from a page, defused for spreadsheets in CSV and TSV.
    QList<int> pageTextColumns;
};
const RecordLayout& ResultsLayout();
QByteArray RecordHeader(ResultsFormat format, const RecordLayout& layout);
QByteArray Record(ResultsFormat format, const RecordLayout& layout, const QStringList& row);

}  // namespace lumetra
