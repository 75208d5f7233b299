// A connection to the rank history, opened ready for use: SQLite in WAL mode with a busy
// timeout (so several runs and the window write one file at once), or PostgreSQL through
// QPSQL; the schema checked and migrated forward in one transaction. A schema newer than this
// program knows is refused and left as it is; so is a file that is not an SQLite database.
//
// A connection belongs to the thread that opened it. Every text it reports is free of the
// password.
#pragma once

#include <QSqlDatabase>
#include <QString>

#include <memory>

#include "history/database_location.h"

class QSqlQuery;

namespace lumetra {

// The schema version this program writes and reads.
inline constexpr int kHistorySchemaVersion = 1;

class HistoryDatabase {
  public:
    enum class Purpose {
        kRecording,  // creates the file (and its folder) when missing
        kReading,    // a missing SQLite file is reported as missing, not created
    };
    struct Opened {
        std::unique_ptr<HistoryDatabase> database;  // null on failure
        QString error;                              // why not, one sentence without the password
        bool missing = false;                       // kReading: no history is stored there yet
    };
    // busyTimeoutMs: how long an SQLite statement waits for another writer's lock.
    static Opened Open(const DatabaseLocation& location, Purpose purpose,
                       int busyTimeoutMs = 10000);

    ~HistoryDatabase();
    HistoryDatabase(const HistoryDatabase&) = delete;
    HistoryDatabase& operator=(const HistoryDatabase&) = delete;

    QSqlDatabase& Connection() { return db_; }
    const DatabaseLocation& Location() const { return location_; }
    bool IsPostgres() const { return location_.kind == DatabaseLocation::Kind::kPostgres; }

    // A write transaction that holds the writers' lock from its start (SQLite's BEGIN
    // IMMEDIATE; on PostgreSQL an advisory lock), so that concurrent writers queue instead of
    // failing half-way. Empty when begun, else the reason.
    QString BeginWrite();
    QString Commit();
    void Rollback();

    // The reason a statement failed, naming the location, without the password.
    QString ErrorOf(const QSqlQuery& query) const;
    QString Failure(const QString& what) const;

  private:
    HistoryDatabase(const DatabaseLocation& location, QSqlDatabase db);
    QString Migrate();

    DatabaseLocation location_;
    QSqlDatabase db_;
};

// A text for a NOT NULL column or a comparison: Qt binds a null QString as SQL NULL.
inline QString NotNull(const QString& text) {
    return text.isNull() ? QStringLiteral("") : text;
}

// Runs a prepared statement; false with *error (from database.ErrorOf) when it fails.
bool ExecOrFail(HistoryDatabase& database, QSqlQuery& query, QString* error);

}  // namespace lumetra
