#include "results/results_format.h"

#include <QFileInfo>
#include <QRegularExpression>

namespace lumetra {
namespace {

QString Field(const QStringList& row, int column) {
    return row.value(column);
}

QByteArray CsvField(const QString& text) {
    QByteArray bytes = text.toUtf8();
    if (!bytes.contains(',') && !bytes.contains('"') && !bytes.contains('\r') &&
        !bytes.contains('\n')) {
        return bytes;
    }
    bytes.replace("\"", "\"\"");
    return '"' + bytes + '"';
}

QByteArray TsvField(QString text) {
    text.replace(QStringLiteral("\r\n"), QStringLiteral(" "));
    for (const QChar c : {QChar(u'\t'), QChar(u'\r'), QChar(u'\n')}) {
        text.replace(c, QChar(u' '));
    }
    return text.toUtf8();
}

QByteArray JsonString(const QString& text) {
    QByteArray out = "\"";
    for (const char c : text.toUtf8()) {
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
                if (byte < 0x20) {
                    out += "\\u00" + QByteArray::number(byte, 16).rightJustified(2, '0');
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

std::optional<ResultsFormat> ResultsFormatNamed(const QString& name) {
    for (const ResultsFormat format :
         {ResultsFormat::kCsv, ResultsFormat::kTsv, ResultsFormat::kJsonLines}) {
        if (name == ResultsFormatExtension(format)) {
            return format;
        }
    }
    return std::nullopt;
}

ResultsFormat ResultsFormatForPath(const QString& path) {
    return ResultsFormatNamed(QFileInfo(path).suffix().toLower()).value_or(ResultsFormat::kCsv);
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
    static const RecordLayout layout = {ResultColumns(), {kPositionColumn, kPageColumn}};
    return layout;
}

QByteArray RecordHeader(ResultsFormat format, const RecordLayout& layout) {
    return format == ResultsFormat::kJsonLines ? QByteArray()
                                               : Record(format, layout, layout.columns);
}

QByteArray Record(ResultsFormat format, const RecordLayout& layout, const QStringList& row) {
    const QStringList& columns = layout.columns;
    QByteArray out;
    for (int column = 0; column < columns.size(); ++column) {
        const QString field = Field(row, column);
        switch (format) {
            case ResultsFormat::kCsv:
                out += (column > 0 ? "," : "") + CsvField(field);
                break;
            case ResultsFormat::kTsv:
                out += (column > 0 ? "\t" : "") + TsvField(field);
                break;
            case ResultsFormat::kJsonLines: {
                const bool number = layout.numberColumns.contains(column) && IsJsonInteger(field);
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
