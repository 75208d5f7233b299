/*
 * Opens a connection to the rank history and gives SQLite and PostgreSQL the same face for
 * writing. Open checks the driver and the file, connects, and runs Migrate before it hands the
 * object out, so a caller that receives a database also has the current schema. Writers call
 * BeginWrite, then Commit or Rollback, and Migrate takes the same path, which makes programs that
 * start together set up the schema one after another. Errors travel as texts, where an empty one
 * means success, and those from the database itself pass through Failure to lose the password.
 */
#include "history/history_database.h"

#include <QAtomicInteger>
#include <QDir>
#include <QFileInfo>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

namespace lumetra {
namespace {

// The lock every PostgreSQL writer of the history takes for its transaction (an arbitrary
// number of this program's own).
constexpr qint64 kWriterLock = 0x4c756d6574726131;

// The steps from one schema version to the next; step i makes version i + 1. "%ID%" is the
// dialect's auto-numbered key.
const QList<QStringList>& Migrations() {
    // Migrate indexes this list by version, so it needs at least kHistorySchemaVersion entries. A
    // schema change is a new step at the end plus a higher constant; a step that stored histories
    // have already run is not run on them again, so editing it would not reach them.
    static const QList<QStringList> steps = {
        {
            QStringLiteral("CREATE TABLE runs (id %ID%, started_at BIGINT NOT NULL, "
                           "ended_at BIGINT, search_host TEXT NOT NULL, target TEXT NOT NULL, "
                           "pages_asked INTEGER NOT NULL, outcome TEXT, reason TEXT)"),
            // One check per keyword and page. position and link: the best listed row of the
            // page, none when it listed none. target is the run's, kept here for the queries.
            QStringLiteral("CREATE TABLE checks (id %ID%, run_id BIGINT NOT NULL REFERENCES "
                           "runs(id), target TEXT NOT NULL, keyword TEXT NOT NULL, "
                           "page INTEGER NOT NULL, checked_at BIGINT NOT NULL, "
                           "status TEXT NOT NULL, reason TEXT NOT NULL, position BIGINT, "
                           "link TEXT)"),
            // Holds every column of a keyword's series, so its chart reads the index alone.
            QStringLiteral("CREATE INDEX checks_by_keyword ON checks (target, keyword, run_id, "
                           "page, status, position, link, reason)"),
            QStringLiteral("CREATE INDEX checks_by_time ON checks (checked_at)"),
            QStringLiteral("CREATE TABLE listed_rows (check_id BIGINT NOT NULL REFERENCES "
                           "checks(id), keyword TEXT NOT NULL, position BIGINT NOT NULL, "
                           "page INTEGER NOT NULL, title TEXT NOT NULL, "
                           "description TEXT NOT NULL, link TEXT NOT NULL)"),
            QStringLiteral("CREATE INDEX listed_rows_by_check ON listed_rows (check_id)"),
            // Each keyword's latest and previous run and its best position, kept up to date
            // by every page so that the history window need not read every check.
            QStringLiteral("CREATE TABLE keyword_summary (target TEXT NOT NULL, "
                           "keyword TEXT NOT NULL, latest_run BIGINT NOT NULL, "
                           "latest_at BIGINT NOT NULL, latest_state INTEGER NOT NULL, "
                           "latest_position BIGINT, latest_link TEXT, latest_reason TEXT, "
                           "previous_run BIGINT, previous_at BIGINT, previous_state INTEGER, "
                           "previous_position BIGINT, previous_link TEXT, "
                           "previous_reason TEXT, best_position BIGINT, best_link TEXT, "
                           "best_at BIGINT, PRIMARY KEY (target, keyword))"),
        },
    };
    return steps;
}

// Qt keeps connections in a registry for the whole process, and adding a name a second time
// replaces the first connection. The atomic counter keeps names distinct even when several threads
// open histories at once.
QString NextConnectionName() {
    static QAtomicInteger<quint64> counter;
    return QStringLiteral("lumetra_history_%1").arg(counter.fetchAndAddRelaxed(1));
}

}  // namespace

HistoryDatabase::HistoryDatabase(const DatabaseLocation& location, QSqlDatabase db)
    : location_(location), db_(std::move(db)) {}

HistoryDatabase::~HistoryDatabase() {
    // The order matters: the name is read while db_ still has one, and db_ is emptied before
    // removeDatabase, because Qt expects no QSqlDatabase object to use a connection that is being
    // removed.
    const QString name = db_.connectionName();
    db_.close();
    db_ = QSqlDatabase();
    QSqlDatabase::removeDatabase(name);
}

QString HistoryDatabase::Failure(const QString& what) const {
    // Redaction comes last, so it covers the message and the location together. Both are filled in
    // by one arg call, which leaves percent signs in the message alone.
    return RedactPassword(QStringLiteral("%1 (%2)").arg(what.trimmed(), location_.DisplayName()),
                          location_);
}

QString HistoryDatabase::ErrorOf(const QSqlQuery& query) const {
    const QSqlError error = query.lastError();
    QString text = error.databaseText().trimmed();
    // The database's own words are preferred; an error raised by the driver alone may have none,
    // and then Qt's combined text is used.
    if (text.isEmpty()) {
        text = error.text().trimmed();
    }
    return Failure(text);
}

// Leaves an open transaction as it is; a caller inside one has to roll back itself.
bool ExecOrFail(HistoryDatabase& database, QSqlQuery& query, QString* error) {
    if (query.exec()) {
        return true;
    }
    *error = database.ErrorOf(query);
    return false;
}

HistoryDatabase::Opened HistoryDatabase::Open(const DatabaseLocation& location, Purpose purpose,
                                              int busyTimeoutMs) {
    Opened opened;
    const bool postgres = location.kind == DatabaseLocation::Kind::kPostgres;
    const QString driver = postgres ? QStringLiteral("QPSQL") : QStringLiteral("QSQLITE");
    // Asked before a connection is added, so the user learns which package to install instead of
    // seeing a general failure to open.
    if (!QSqlDatabase::isDriverAvailable(driver)) {
        opened.error = QStringLiteral("Qt's %1 database driver is not installed (Debian: %2).")
                           .arg(driver, postgres ? QStringLiteral("libqt6sql6-psql")
                                                 : QStringLiteral("libqt6sql6-sqlite"));
        return opened;
    }
    if (!postgres) {
        const QFileInfo file(location.path);
        if (file.isDir()) {
            opened.error = QStringLiteral("The rank history %1 is a folder.").arg(location.path);
            return opened;
        }
        if (!file.exists()) {
            // Has to return before db.open(), because SQLite would create the missing file there
            // and a mere reader would leave an empty history behind.
            if (purpose == Purpose::kReading) {
                opened.missing = true;
                opened.error =
                    QStringLiteral("No rank history is stored at %1 yet.").arg(location.path);
                return opened;
            }
            // Only the folder is made here; SQLite creates the file itself when it is opened.
            if (!QDir().mkpath(file.absolutePath())) {
                opened.error =
                    QStringLiteral("The folder %1 cannot be created.").arg(file.absolutePath());
                return opened;
            }
        }
    }
    // Owned from the start, so each early return below runs the destructor, which closes and
    // unregisters the connection. The constructor is private, which rules out std::make_unique.
    std::unique_ptr<HistoryDatabase> database(
        new HistoryDatabase(location, QSqlDatabase::addDatabase(driver, NextConnectionName())));
    QSqlDatabase& db = database->db_;
    if (postgres) {
        db.setHostName(location.host);
        db.setPort(location.port);
        db.setUserName(location.user);
        db.setPassword(location.password);
        db.setDatabaseName(location.database);
        // The connect timeout is in seconds. busyTimeoutMs plays no part for PostgreSQL.
        db.setConnectOptions(QStringLiteral("connect_timeout=10;application_name=lumetra"));
    } else {
        db.setDatabaseName(location.path);
        db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=%1").arg(busyTimeoutMs));
    }
    if (!db.open()) {
        const QSqlError error = db.lastError();
        opened.error =
            database->Failure(error.databaseText().isEmpty() ? error.text() : error.databaseText());
        return opened;
    }
    if (!postgres) {
        QSqlQuery query(db);
        // WAL lets readers and one writer work at once; NORMAL syncs at checkpoints, which
        // keeps every committed page through a crash or kill of the program.
        for (const char* pragma :
             {"PRAGMA journal_mode=WAL", "PRAGMA synchronous=NORMAL", "PRAGMA foreign_keys=ON"}) {
            if (!query.exec(QString::fromLatin1(pragma))) {
                opened.error = database->ErrorOf(query);
                return opened;
            }
        }
    }
    opened.error = database->Migrate();
    // The database is handed over only after a clean migration; otherwise it is closed when this
    // function returns.
    if (opened.error.isEmpty()) {
        opened.database = std::move(database);
    }
    return opened;
}

QString HistoryDatabase::BeginWrite() {
    QSqlQuery query(db_);
    // A plain BEGIN in SQLite would ask for the write lock only at the first write, where a
    // transaction that has already read can fail instead of waiting.
    const QString begin =
        IsPostgres() ? QStringLiteral("BEGIN") : QStringLiteral("BEGIN IMMEDIATE");
    if (!query.exec(begin)) {
        return ErrorOf(query);
    }
    if (IsPostgres()) {
        // PostgreSQL frees this lock when the transaction ends, so neither Commit nor Rollback has
        // to unlock it.
        query.prepare(QStringLiteral("SELECT pg_advisory_xact_lock(?)"));
        query.addBindValue(kWriterLock);
        if (!query.exec()) {
            const QString error = ErrorOf(query);
            // BEGIN has already succeeded here, so the transaction must be ended or the next
            // BeginWrite would find it still open.
            Rollback();
            return error;
        }
    }
    return {};
}

QString HistoryDatabase::Commit() {
    QSqlQuery query(db_);
    if (!query.exec(QStringLiteral("COMMIT"))) {
        const QString error = ErrorOf(query);
        // A COMMIT that fails, for instance on a busy SQLite file, can leave the transaction open;
        // rolling back frees the connection for the next one.
        Rollback();
        return error;
    }
    return {};
}

void HistoryDatabase::Rollback() {
    QSqlQuery query(db_);
    // The result is ignored: the callers here already hold the error to report, and the server may
    // have ended the transaction by itself.
    query.exec(QStringLiteral("ROLLBACK"));
}

QString HistoryDatabase::Migrate() {
    // A history of this version needs no write to be opened (nor write access to the file).
    {
        // The block ends the probe's SELECT before BeginWrite starts. If the probe fails or finds
        // another version, the code goes on to the locked path, which reads the version again and
        // reports errors.
        QSqlQuery probe(db_);
        if (db_.tables().contains(QStringLiteral("lumetra_schema")) &&
            probe.exec(QStringLiteral("SELECT MAX(version) FROM lumetra_schema")) && probe.next() &&
            probe.value(0).toInt() == kHistorySchemaVersion) {
            return {};
        }
    }
    QString error = BeginWrite();
    if (!error.isEmpty()) {
        return error;
    }
    QSqlQuery query(db_);
    const auto failed = [&] {
        error = ErrorOf(query);
        Rollback();
        return error;
    };
    // Under the writers' lock, so no other program creates it meanwhile.
    if (!db_.tables().contains(QStringLiteral("lumetra_schema")) &&
        !query.exec(QStringLiteral("CREATE TABLE lumetra_schema (version INTEGER NOT NULL)"))) {
        return failed();
    }
    // Read again under the lock, because another program may have migrated since the probe. In
    // that case no step runs and the commit just ends the transaction.
    if (!query.exec(QStringLiteral("SELECT MAX(version) FROM lumetra_schema"))) {
        return failed();
    }
    // MAX over an empty table gives one row holding NULL, which toInt turns into 0, so a new
    // history runs every step.
    const int version = query.next() ? query.value(0).toInt() : 0;
    // Ends the SELECT, so that no read is still open while the schema changes.
    query.finish();
    if (version > kHistorySchemaVersion) {
        Rollback();
        return Failure(QStringLiteral("The rank history has schema version %1, newer than "
                                      "this program knows (%2); it was left as it is.")
                           .arg(version)
                           .arg(kHistorySchemaVersion));
    }
    // SQLite numbers an INTEGER PRIMARY KEY by itself when an insert leaves it out; PostgreSQL
    // needs BIGSERIAL for that.
    const QString key = IsPostgres() ? QStringLiteral("BIGSERIAL PRIMARY KEY")
                                     : QStringLiteral("INTEGER PRIMARY KEY");
    // Version 0 runs step 0 and arrives at 1; a history already at 1 runs nothing.
    for (int step = version; step < kHistorySchemaVersion; ++step) {
        for (QString statement : Migrations().at(step)) {
            // replace changes the string in place, so the loop works on a copy and the shared list
            // keeps its %ID% marks.
            if (!query.exec(statement.replace(QStringLiteral("%ID%"), key))) {
                return failed();
            }
        }
    }
    // The new version is stored in the same transaction as the steps, so a failure or a crash
    // leaves neither half-made tables nor a version that does not match them.
    if (version < kHistorySchemaVersion) {
        query.exec(QStringLiteral("DELETE FROM lumetra_schema"));
        query.prepare(QStringLiteral("INSERT INTO lumetra_schema (version) VALUES (?)"));
        query.addBindValue(kHistorySchemaVersion);
        if (!query.exec()) {
            return failed();
        }
    }
    return Commit();
}

}  // namespace lumetra
