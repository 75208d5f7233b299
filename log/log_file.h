// The log file beside the program: "progress.log", only ever appended to.
#pragma once

#include <QByteArray>
#include <QString>

namespace lumetra {

// The log file's path in the program's folder.
QString LogFilePath(const QString& programFolder);

// One record: the status log's text exactly, then one CR LF, in the locale's 8-bit encoding
// as Qt's toLocal8Bit gives it, which on this platform is UTF-8 whatever the locale says. An
// empty log gives no record at all.
QByteArray LogRecord(const QString& logText);

struct AppendResult {
    bool ok = false;
    QString error;  // the system's reason when not ok
};

// Opens the file for appending (creating it empty when missing), writes the bytes and
// closes it. ok only once the file has been closed successfully. A write that fails part
// way is taken back, so the file keeps exactly what it held before. Only a regular file is
// written (a symbolic link is followed to it): a named pipe, a device or a socket is refused
// without waiting for anyone at its other end.
AppendResult AppendToLogFile(const QString& path, const QByteArray& bytes);

// Whether AppendToLogFile could write the file, found without creating or changing anything:
// a regular file (or a link to one) that may be written, or a missing file in a folder that
// may be written. Not ok, with the reason, for anything else.
AppendResult CheckLogFileTarget(const QString& path);

}  // namespace lumetra
