// Reads a keyword file as a run on the command line does, the termination signals caught:
// prints "reading" first, then "read N bytes" (exit 0) or the error (exit 1; 5 when a signal
// ended the read).
#include <cstdio>

#include "batch/keyword_file.h"
#include "platform/session.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        return 2;
    }
    lumetra::platform::CatchTerminationSignals();
    std::puts("reading");
    std::fflush(stdout);
    const lumetra::KeywordFileRead read = lumetra::ReadKeywordFile(
        QString::fromLocal8Bit(argv[1]), lumetra::platform::TerminationSignalFd());
    if (!read.error.isEmpty()) {
        std::printf("%s\n", qPrintable(read.error));
        return read.interrupted ? 5 : 1;
    }
    std::printf("read %lld bytes\n", static_cast<long long>(read.bytes.size()));
    return 0;
}
