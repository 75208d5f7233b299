// A results file, and what writing one does to whatever is at its path.
//
// - A regular file, or a path where nothing is yet: written whole or not at all. The records
//   go to a temporary file beside the target, which takes the target's place only on Commit;
//   it gets the replaced file's permissions and, where the system lets this process (as root),
//   its owner and group. A file with more than one hard link is replaced too: its other names
//   keep the previous contents, as a snapshot made of hard links expects.
// - A symbolic link is followed (to the end of its chain) and its target written as above;
//   the link stays a link. A dangling link creates its target.
// - Anything else is written in place, record by record, and never replaced or truncated:
//   "-" and /dev/stdout (standard output as the shell set it up, appending where it appends),
//   /dev/stderr, /dev/fd/N, a named pipe, a character device such as /dev/null. A named pipe
//   needs its reader before Open: Open never waits for one (nor could a signal end that
//   wait), it refuses with "no program reads from the named pipe".
// - A folder, a block device or a socket is refused.
//
// Every write error is kept as it happens (Failed(), Error() with the system's reason,
// ErrorNumber(); for a stream at the record's Write, for a temporary file at the next Flush):
// a full device or disk, a pipe whose reader left (EPIPE; SIGPIPE neither kills the program
// nor stays pending), a closed standard output. Later writes are skipped.
#pragma once

#include <QString>
#include <QStringList>

#include <sys/types.h>

#include "results/results_format.h"

namespace lumetra {

// Where a path's records go; what ResultsFile does with it (see above).
struct OutputTarget {
    enum class Kind {
        kReplace,  // file: a regular file, or none yet, replaced through a temporary file
        kStream,   // written in place: fd when it is an open descriptor, else file
        kRefused,  // error says why
    };
    Kind kind = Kind::kRefused;
    QString file;  // the file at the end of the path's links
    int fd = -1;   // for a descriptor of this process (standard output, /dev/fd/N)
    QString error;
};

// Looks at the path without changing anything.
OutputTarget ResolveOutputTarget(const QString& path);

// Call first in main, before anything opens a file. A standard stream the caller closed
// (">&-") would be the number the next open() returns, and rows meant for standard output
// would go into that file: each closed one of descriptors 0, 1 and 2 is opened on /dev/null
// instead, and "-" or /dev/stdout as an output is refused from then on ("Bad file
// descriptor") when it was descriptor 1 (likewise /dev/stderr for 2).
void GuardStandardStreams();

class ResultsFile {
  public:
    ResultsFile(const QString& path, ResultsFormat format,
                const RecordLayout& layout = ResultsLayout());
    ~ResultsFile();  // without Commit, as Discard

    ResultsFile(const ResultsFile&) = delete;
    ResultsFile& operator=(const ResultsFile&) = delete;

    // Opens the target (the temporary file, the stream) and writes the header. False, with
    // Error(), when the target cannot be written: a missing or read-only folder, a read-only
    // file, a folder in its place, a closed standard output.
    bool Open();
    // Writes one record; false once any write has failed. A stream gets it at once; a
    // temporary file in blocks (see Flush).
    bool Write(const QStringList& row);
    // Hands the records written so far to the system; false once any write has failed.
    bool Flush();
    // Puts the file in the target's place (a stream: nothing more to do). False, with Error(),
    // when any write failed; the target then stays as it was.
    bool Commit();
    // Leaves the target as it was: the temporary file is removed. What a stream got stays
    // with its reader.
    void Discard();

    // True when the records go to their reader as they are written (not through a
    // temporary file): Discard cannot take them back.
    bool Streams() const { return target_.kind == OutputTarget::Kind::kStream; }
    bool Failed() const { return errorNumber_ != 0 || !error_.isEmpty(); }
    QString Error() const { return error_; }
    int ErrorNumber() const { return errorNumber_; }

  private:
    bool Fail(int errorNumber);
    bool WriteBytes(const QByteArray& bytes);

    QString path_;
    ResultsFormat format_;
    RecordLayout layout_;
    OutputTarget target_;
    int fd_ = -1;
    QString temporary_;   // the temporary file's path, while there is one
    QByteArray pending_;  // records for the temporary file not yet written
    static constexpr qsizetype kPendingLimit = 64 * 1024;
    QString error_;
    int errorNumber_ = 0;
};

// Writes the rows to the file at path in the format, as ResultsFile does. Empty when done,
// else the reason.
QString WriteResultsFile(const QString& path, ResultsFormat format, const QList<QStringList>& rows,
                         const RecordLayout& layout = ResultsLayout());

}  // namespace lumetra
