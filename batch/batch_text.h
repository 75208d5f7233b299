// Text of the batch run: its keyword files and its progress line.
#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

namespace lumetra {

// The keyword box's text for a keyword file: one keyword a line, LF or CR LF line ends, as
// UTF-8 (a byte order mark at the start is skipped). The lines are joined with CR LF, as the
// box holds them; the line end after the last line ends the last keyword and adds none.
// Nothing when the bytes are not UTF-8.
std::optional<QString> KeywordBoxText(const QByteArray& file);

struct RunProgress {
    int keyword = 0;  // from 1; 0 before the first
    int keywordCount = 0;
    int page = 0;  // from 1; 0 before the first
    int pageCount = 0;
    int percent = 0;
    qint64 rows = 0;
};

// "keyword 1 of 2, page 3 of 3, 50%, 200 rows"
QString ProgressLine(const RunProgress& progress);

}  // namespace lumetra
