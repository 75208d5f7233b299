/*
 * Copies the stored checks that match a query to a file or standard output and turns each outcome
 * into an exit code. The steps run in a fixed order: choose the database, open it for reading,
 * open the output, write the records, commit. RunHistoryCommand puts a Qt application around this
 * and sends the message to standard error, apart from the records.
 */
#include "batch/history_command.h"

#include <QCoreApplication>

#include <cstdio>

#include "history/history_database.h"
#include "history/history_queries.h"
#include "results/results_file.h"

namespace lumetra {

int RunHistoryQuery(const HistoryQuery& query, const std::optional<QString>& database,
                    QString* message) {
    QString error;
    const std::optional<DatabaseLocation> location = ChooseDatabase(database, &error);
    if (!location) {
        *message = error;
        return kExitUsage;
    }
    HistoryDatabase::Opened opened =
        HistoryDatabase::Open(*location, HistoryDatabase::Purpose::kReading);
    // A missing history passes this test: the output is still opened and committed, without
    // records, and the run ends with kExitCompleted.
    if (!opened.database && !opened.missing) {
        *message = QStringLiteral("The rank history cannot be read: %1").arg(opened.error);
        return kExitUsage;
    }
    ResultsFile output(query.output, query.format, CheckLayout());
    // Comes before the first check is read, so an output that cannot be opened is a usage error
    // and not an aborted run.
    if (!output.Open()) {
        *message =
            QStringLiteral("The output %1 cannot be written: %2").arg(query.output, output.Error());
        return kExitUsage;
    }
    if (opened.missing) {
        *message = opened.error;
    } else {
        CheckFilter filter;
        filter.target = query.url;
        filter.keyword = query.keyword;
        filter.since = query.since;
        const bool read = ForEachCheck(
            *opened.database, filter,
            [&output](const CheckRecord& record) {
                output.Write(CheckFields(record));
                return true;
            },
            &error);
        if (!read) {
            *message = QStringLiteral("The rank history cannot be read: %1").arg(error);
            return kExitAborted;  // the output stays as it was
        }
    }
    if (!output.Commit()) {
        *message = QStringLiteral("The output %1 could not be written: %2")
                       .arg(query.output, output.Error());
        return kExitAborted;
    }
    return kExitCompleted;
}

int RunHistoryCommand(int argc, char** argv, const CommandLine& line) {
    const QCoreApplication app(argc, argv);  // Qt SQL finds its drivers through it
    QString message;
    const int code = RunHistoryQuery(line.history, line.database, &message);
    // A message does not imply failure: a missing history sets one while the code stays
    // kExitCompleted.
    if (!message.isEmpty()) {
        std::fprintf(stderr, "Lumetra: %s\n", qPrintable(message));
    }
    return code;
}

}  // namespace lumetra
