// The keyword file of a run on the command line: read with a size limit and a way out for a
// termination signal, then checked and turned into the keyword box's text.
#pragma once

#include <QByteArray>
#include <QString>

namespace lumetra {

// The largest keyword file taken: far more keywords than a run can check in a day.
inline constexpr qsizetype kKeywordFileLimit = 1024 * 1024;

struct KeywordFileRead {
    QByteArray bytes;
    QString error;             // why the file could not be read; empty when it was
    bool interrupted = false;  // cancelFd ended the read (error says so too)
};

// Reads the file ("-": standard input) to its end. A named pipe or a terminal is waited on
// with poll(2) together with cancelFd (the termination signals' pipe; -1 for none): once
// cancelFd is readable the read stops, so Ctrl+C, SIGTERM or SIGHUP end a read that waits for
// input. cancelFd itself is not read. Refused: a folder, a file larger than kKeywordFileLimit
// (/dev/zero), and any file that cannot be opened or read.
KeywordFileRead ReadKeywordFile(const QString& path, int cancelFd);

struct KeywordFileText {
    QString boxText;   // the keyword box's text: the keywords joined with CR LF
    int keywords = 0;  // how many keywords boxText holds
    QString error;     // why the bytes were refused; empty when they were taken
};

// One keyword a line, LF or CR LF line ends, UTF-8 (a byte order mark at the start is
// skipped). Unlike the window's box, a run on the command line skips blank lines (empty, or
// only spaces and tabs): a trailing empty line, or the empty lines between groups, would
// otherwise each ask the service for an empty query. A line is otherwise kept exactly.
// Refused, naming the first line at fault: bytes that are not UTF-8, a NUL character; and a
// file without a single keyword.
KeywordFileText ParseKeywordFile(const QByteArray& bytes);

}  // namespace lumetra
