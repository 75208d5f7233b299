// A results file, written whole or not at all: the records go to a temporary file beside the
// target, which takes the target's place only on Commit. "-" names standard output, which
// gets the records as they come.
#pragma once

#include <QString>
#include <QStringList>

#include <memory>

#include "results/results_format.h"

class QFileDevice;

namespace lumetra {

class ResultsFile {
  public:
    ResultsFile(const QString& path, ResultsFormat format,
                const RecordLayout& layout = ResultsLayout());
    ~ResultsFile();  // without Commit, the target stays as it was

    // Opens the temporary file (or standard output) and writes the header. False, with
    // Error(), when the target cannot be written: a missing or read-only folder, a
    // read-only file, a folder in its place.
    bool Open();
    void Write(const QStringList& row);
    // Hands what was written so far to the system.
    void Flush();
    // Puts the file in the target's place. False, with Error(), when any write failed.
    bool Commit();
    QString Error() const { return error_; }

  private:
    QString path_;
    ResultsFormat format_;
    RecordLayout layout_;
    std::unique_ptr<QFileDevice> file_;
    QString error_;
};

// Writes the rows to the file at path in the format, whole or not at all. Empty when done,
// else the reason.
QString WriteResultsFile(const QString& path, ResultsFormat format, const QList<QStringList>& rows,
                         const RecordLayout& layout = ResultsLayout());

}  // namespace lumetra
