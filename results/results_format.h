// The rows of the results list as text for other programs: CSV, tab-separated values and
// JSON Lines. Pure functions of the row texts; UTF-8 throughout.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <optional>

namespace lumetra {

// The columns of a results row, in the list's order; also the header row and the JSON keys.
const QStringList& ResultColumns();
// The columns that hold whole numbers (JSON Lines writes them as numbers).
inline constexpr int kPositionColumn = 1;
inline constexpr int kPageColumn = 2;

enum class ResultsFormat { kCsv, kTsv, kJsonLines };

// "csv", "tsv" or "jsonl"; nothing else.
std::optional<ResultsFormat> ResultsFormatNamed(const QString& name);
// The format a file name asks for by its extension (.csv, .tsv, .jsonl; letter case
// ignored); CSV for any other name.
ResultsFormat ResultsFormatForPath(const QString& path);
// The extension of a format's files, without the dot.
QString ResultsFormatExtension(ResultsFormat format);

// The header record: the column names (none for JSON Lines).
QByteArray ResultsHeader(ResultsFormat format);

// One record for a row of ResultColumns().size() fields (missing fields are empty):
// - CSV (RFC 4180): a field with a comma, a quote, CR or LF is quoted and its quotes
//   doubled; line breaks stay inside the quotes; every record ends with CR LF.
// - TSV: each tab, CR LF, CR or LF inside a field becomes one space; records end with LF.
// - JSON Lines: one object with the column names as keys in column order; position and page
//   are numbers when they are whole numbers, strings otherwise; records end with LF.
QByteArray ResultsRecord(ResultsFormat format, const QStringList& row);

// Records of other columns by the same rules (the rank history's check records): the column
// names and the columns that JSON Lines writes as numbers.
struct RecordLayout {
    QStringList columns;
    QList<int> numberColumns;
};
const RecordLayout& ResultsLayout();
QByteArray RecordHeader(ResultsFormat format, const RecordLayout& layout);
QByteArray Record(ResultsFormat format, const RecordLayout& layout, const QStringList& row);

}  // namespace lumetra
