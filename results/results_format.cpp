/*
 * Turns rows of text fields into CSV, TSV or JSON-lines bytes and picks the format from a name or
 * a path's extension. Record does the work for any RecordLayout, whose column list sets how many
 * fields are written and in what order. CSV and TSV fields pass through WithoutStrayControls, then
 * Defused, then the format's own quoting, while JSON escapes control characters instead of
 * dropping them. ResultsHeader and ResultsRecord apply the same code to the fixed layout of the
 * results list.
 */
#include "results/results_format.h"

#include <QFileInfo>
#include <QRegularExpression>

namespace lumetra {
namespace {

// value() gives an empty string past the end of the row, so a short row yields empty fields
// instead of an invalid access.
QString Field(const QStringList& row, int column) {
    return row.value(column);
}

// C0 controls other than tab, CR and LF, DEL and the C1 controls: no reader of a text file
// wants them, and a terminal that shows the file obeys them.
bool IsStrayControl(char16_t c) {
    return (c < 0x20 && c != u'\t' && c != u'\r' && c != u'\n') || (c >= 0x7F && c <= 0x9F);
}

QString WithoutStrayControls(QString text) {
    text.removeIf([](QChar c) { return IsStrayControl(c.unicode()); });
    return text;
}

// Page text that a spreadsheet would take for a formula gets an apostrophe in front, which
// spreadsheets show as text and do not display.
QString Defused(const QString& text, const RecordLayout& layout, int column) {
    // Only the layout's page text columns are changed. The empty test also protects front(), which
    // needs at least one character.
    if (!layout.pageTextColumns.contains(column) || text.isEmpty()) {
        return text;
    }
    static const QString kFormulaStarts = QStringLiteral("=+-@\t\r");
    return kFormulaStarts.contains(text.front()) ? QChar(u'\'') + text : text;
}

// A quote inside the field is doubled and the whole is wrapped in quotes: a"b becomes "a""b".
QByteArray Quoted(QByteArray bytes) {
    bytes.replace("\"", "\"\"");
    return '"' + bytes + '"';
}

QByteArray CsvField(const QString& text) {
    QByteArray bytes = text.toUtf8();
    // Searching the UTF-8 bytes is exact, because every byte of a multi-byte character is 0x80 or
    // above and cannot be mistaken for a comma, quote or line break.
    if (!bytes.contains(',') && !bytes.contains('"') && !bytes.contains('\r') &&
        !bytes.contains('\n')) {
        return bytes;
    }
    return Quoted(bytes);
}

QByteArray TsvField(QString text) {
    // The pair goes first so that one line break becomes one space; the single-character loop
    // alone would leave two.
    text.replace(QStringLiteral("\r\n"), QStringLiteral(" "));
    for (const QChar c : {QChar(u'\t'), QChar(u'\r'), QChar(u'\n')}) {
        text.replace(c, QChar(u' '));
    }
    // Readers that take quotes (spreadsheets, Python's csv, pandas) start a quoted field at a
    // leading quote and would run it into the next records: quote such a field their way.
    return text.startsWith(QChar(u'"')) ? Quoted(text.toUtf8()) : text.toUtf8();
}

// Works byte by byte on UTF-8. Multi-byte characters are copied unchanged, except for the C1
// controls, which are recognised by their two-byte form.
QByteArray JsonString(const QString& text) {
    QByteArray out = "\"";
    const QByteArray bytes = text.toUtf8();
    const char* end = bytes.constData() + bytes.size();
    for (const char* next = bytes.constData(); next < end;) {
        const char c = *next++;
        // char may be signed, and bytes from 0x80 up would then be negative and pass the test for
        // values below 0x20.
        const auto byte = static_cast<unsigned char>(c);
        switch (c) {
            case '"':
                out += "\\\"";
                break;
            case '\\':
                out += "\\\\";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            case '\t':
                out += "\\t";
                break;
            default:
                if (byte < 0x20 || byte == 0x7F) {
                    out += "\\u00" + QByteArray::number(byte, 16).rightJustified(2, '0');
                } else if (byte == 0xC2 && next < end &&
                           static_cast<unsigned char>(*next) >= 0x80 &&
                           static_cast<unsigned char>(*next) <= 0x9F) {
                    // A C1 control: escaped like the others, so no terminal obeys it.
                    out += "\\u00" + QByteArray::number(static_cast<unsigned char>(*next), 16);
                    ++next;
                } else {
                    out += c;
                }
        }
    }
    return out + '"';
}

// A whole number as JSON writes it: no sign but "-", no leading zeros, and small enough
// that every reader takes it exactly.
bool IsJsonInteger(const QString& text) {
    // At most 15 digits keeps the value below 2^53, up to which a double holds every whole number
    // exactly. Text such as 007 or +5 does not match and is written as a string.
    static const QRegularExpression integer(QStringLiteral("^-?(0|[1-9][0-9]{0,14})$"));
    return integer.match(text).hasMatch();
}

}  // namespace

const QStringList& ResultColumns() {
    static const QStringList columns = {QStringLiteral("Keyword"),     QStringLiteral("Position"),
                                        QStringLiteral("Page"),        QStringLiteral("Title"),
                                        QStringLiteral("Description"), QStringLiteral("Link")};
    return columns;
}

// Record pairs fields with columns by position alone, so this order must stay the same as in
// ResultColumns.
QStringList ResultFields(const ResultRow& row) {
    return {row.keyword,
            QString::number(row.position),
            QString::number(row.page),
            row.title,
            row.description,
            row.link};
}

std::optional<ResultsFormat> ResultsFormatNamed(const QString& name) {
    for (const ResultsFormat format :
         {ResultsFormat::kCsv, ResultsFormat::kTsv, ResultsFormat::kJsonLines}) {
        // A format's name is its extension, so ResultsFormatExtension is the one place that
        // defines both. "CSV" matches; "json" does not, as the extension is "jsonl".
        if (name.compare(ResultsFormatExtension(format), Qt::CaseInsensitive) == 0) {
            return format;
        }
    }
    return std::nullopt;
}

ResultsFormat ResultsFormatForPath(const QString& path) {
    // An unknown extension falls back to CSV here, whereas ResultsFormatOfExtension lets the
    // caller notice it: out.txt gives nullopt there and CSV here.
    return ResultsFormatOfExtension(path).value_or(ResultsFormat::kCsv);
}

std::optional<ResultsFormat> ResultsFormatOfExtension(const QString& path) {
    const QString suffix = QFileInfo(path).suffix();
    // suffix() is what follows the last dot, so out.csv.gz is looked up as "gz" and gives nullopt.
    // A path without an extension, such as /dev/stdout, counts as CSV.
    return suffix.isEmpty() ? ResultsFormat::kCsv : ResultsFormatNamed(suffix);
}

QString ResultsFormatExtension(ResultsFormat format) {
    switch (format) {
        case ResultsFormat::kTsv:
            return QStringLiteral("tsv");
        case ResultsFormat::kJsonLines:
            return QStringLiteral("jsonl");
        case ResultsFormat::kCsv:
            break;
    }
    return QStringLiteral("csv");
}

QByteArray ResultsHeader(ResultsFormat format) {
    return RecordHeader(format, ResultsLayout());
}

QByteArray ResultsRecord(ResultsFormat format, const QStringList& row) {
    return Record(format, ResultsLayout(), row);
}

const RecordLayout& ResultsLayout() {
    static const RecordLayout layout = {
        ResultColumns(), {kPositionColumn, kPageColumn}, {kTitleColumn, kDescriptionColumn}};
    return layout;
}

QByteArray RecordHeader(ResultsFormat format, const RecordLayout& layout) {
    // The headings are written as an ordinary row, so they get the same separators and quoting as
    // the data. JSON lines need no header because each record carries its column names.
    return format == ResultsFormat::kJsonLines ? QByteArray()
                                               : Record(format, layout, layout.columns);
}

// The loop runs over the layout's columns, not the row, so surplus fields are ignored and each
// record has the same number of fields.
QByteArray Record(ResultsFormat format, const RecordLayout& layout, const QStringList& row) {
    const QStringList& columns = layout.columns;
    QByteArray out;
    for (int column = 0; column < columns.size(); ++column) {
        const QString field = Field(row, column);
        switch (format) {
            case ResultsFormat::kCsv:
                // Controls are removed before the formula test, since one in front of "=" would
                // hide it. Quoting comes last so that the apostrophe lands inside the quotes:
                // =A1,B1 in a page text column becomes "'=A1,B1".
                out += (column > 0 ? "," : "") +
                       CsvField(Defused(WithoutStrayControls(field), layout, column));
                break;
            case ResultsFormat::kTsv:
                out += (column > 0 ? "\t" : "") +
                       TsvField(Defused(WithoutStrayControls(field), layout, column));
                break;
            case ResultsFormat::kJsonLines: {
                // A number column whose text is not a plain integer, an empty one for instance, is
                // written as a JSON string, so the line stays valid.
                const bool number = layout.numberColumns.contains(column) && IsJsonInteger(field);
                // The opening brace is written in place of the first column's comma; the matching
                // one is added after the loop.
                out += (column > 0 ? "," : "{") + JsonString(columns[column]) + ':' +
                       (number ? field.toUtf8() : JsonString(field));
                break;
            }
        }
    }
    switch (format) {
        case ResultsFormat::kCsv:
            return out + "\r\n";
        case ResultsFormat::kTsv:
            return out + '\n';
        case ResultsFormat::kJsonLines:
            break;
    }
    return out + "}\n";
}

}  // namespace lumetra
