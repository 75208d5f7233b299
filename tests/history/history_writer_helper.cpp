// Records a run into the rank history the way the rank run does, page by page, for the tests
// that need other processes: several writers at once, a kill -9 in the middle of a page, a
// disk that fills. Prints "page N" after each recorded page, "note: REASON" when recording
// fails, "done" at the end.
//
//   history_writer_helper DATABASE TARGET KEYWORDS PAGES [--hang-after N] [--file-limit BYTES]
//
// --hang-after N: after N pages, opens the next page's transaction, writes its check, prints
// "hanging" and waits (for the kill). --file-limit: files may grow to BYTES at most, as on a
// full disk.
#include <QCoreApplication>
#include <QSqlQuery>
#include <QVariant>

#include <unistd.h>
#include <csignal>
#include <cstdio>

#include <sys/resource.h>

#include "history/history_database.h"
#include "history/history_recorder.h"

using namespace lumetra;

namespace {

// The rows a page lists: two per page, their positions following the page.
QList<ResultRow> PageRows(const QString& target, const QString& keyword, int page) {
    QList<ResultRow> rows;
    for (int i = 0; i < 2; ++i) {
        const qint64 position = (page - 1) * 10 + 3 + i * 4;
        rows.append({keyword, position, page, QStringLiteral("Title %1").arg(position),
                     QStringLiteral("About %1, page %2\r\nmore").arg(keyword).arg(page),
                     QStringLiteral("https://%1/%2/%3").arg(target, keyword).arg(position)});
    }
    return rows;
}

void Say(const QString& line) {
    std::fputs(qPrintable(line + QChar(u'\n')), stdout);
    std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 5) {
        std::fputs("usage: history_writer_helper DATABASE TARGET KEYWORDS PAGES [...]\n", stderr);
        return 2;
    }
    const int hangAfter = args.contains(QStringLiteral("--hang-after"))
                              ? args.value(args.indexOf(QStringLiteral("--hang-after")) + 1).toInt()
                              : -1;
    if (args.contains(QStringLiteral("--file-limit"))) {
        const rlim_t bytes = args.value(args.indexOf(QStringLiteral("--file-limit")) + 1).toULong();
        const rlimit limit{bytes, bytes};
        std::signal(SIGXFSZ, SIG_IGN);  // a write past the limit then fails with EFBIG
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    QString error;
    const std::optional<DatabaseLocation> location = ParseDatabaseUrl(args[1], &error);
    if (!location) {
        Say(QStringLiteral("open failed: ") + error);
        return 2;
    }
    std::unique_ptr<HistoryRecorder> recorder = HistoryRecorder::Open(*location, &error);
    if (!recorder) {
        Say(QStringLiteral("open failed: ") + error);
        return 2;
    }
    const QString target = args[2];
    const auto note = [](const QString& reason) {
        if (!reason.isEmpty()) {
            Say(QStringLiteral("note: ") + reason);
        }
    };
    note(recorder->BeginRun({QDateTime::currentDateTimeUtc(), QStringLiteral("http://127.0.0.1"),
                             target, args[4].toInt()}));
    int recorded = 0;
    for (int k = 0; k < args[3].toInt(); ++k) {
        const QString keyword = QStringLiteral("keyword %1").arg(k);
        for (int page = 1; page <= args[4].toInt(); ++page) {
            if (recorded == hangAfter) {
                HistoryDatabase::Opened opened =
                    HistoryDatabase::Open(*location, HistoryDatabase::Purpose::kRecording);
                if (!opened.database || !opened.database->BeginWrite().isEmpty()) {
                    Say(QStringLiteral("cannot hang: ") + opened.error);
                    return 1;
                }
                QSqlQuery query(opened.database->Connection());
                query.prepare(QStringLiteral(
                    "INSERT INTO checks (run_id, target, keyword, page, checked_at, status, "
                    "reason) VALUES (?, ?, ?, ?, ?, 'read', '')"));
                for (const QVariant& value :
                     {QVariant(recorder->RunId()), QVariant(target), QVariant(keyword),
                      QVariant(page), QVariant(QDateTime::currentMSecsSinceEpoch())}) {
                    query.addBindValue(value);
                }
                if (!query.exec()) {
                    Say(QStringLiteral("cannot hang: ") + opened.database->ErrorOf(query));
                    return 1;
                }
                Say(QStringLiteral("hanging"));
                char byte = 0;
                while (::read(STDIN_FILENO, &byte, 1) > 0) {
                }
                return 1;
            }
            note(recorder->RecordPage(keyword, page, CheckStatus::kRead, {},
                                      PageRows(target, keyword, page),
                                      QDateTime::currentDateTimeUtc()));
            Say(QStringLiteral("page %1").arg(++recorded));
        }
    }
    note(recorder->EndRun(QDateTime::currentDateTimeUtc(), StoredOutcome::kCompleted, {}));
    Say(QStringLiteral("done"));
    return 0;
}
