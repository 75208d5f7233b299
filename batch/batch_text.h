// Text of the batch run: its progress line, and text bound for a terminal.
#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

namespace lumetra {

// The keyword box's text for a keyword file, as ParseKeywordFile gives it (keyword_file.h);
// nothing when the file is refused. (Kept for callers not yet on ParseKeywordFile, whose
// error says why.)
std::optional<QString> KeywordBoxText(const QByteArray& file);

struct RunProgress {
    int keyword = 0;  // from 1; 0 before the first
    int keywordCount = 0;
    int page = 0;  // from 1; 0 before the first
    int pageCount = 0;
    int percent = 0;
    qint64 rows = 0;
};

// "keyword 1 of 2, page 3 of 3, 50%, 200 rows"; "1 row"; without the page part when there
// are no pages.
QString ProgressLine(const RunProgress& progress);

// Text from pages and files made safe to show on a terminal: every control character but tab
// and line ends (LF, CR LF) is shown as a visible escape instead ("\x1b", "\x00", "\x7f",
// "\u009b"), so that no page can move the cursor, set the terminal's title or change its
// colours. For standard error: messages and status log lines.
QString TerminalText(const QString& text);

}  // namespace lumetra
