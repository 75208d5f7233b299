// Where the rank history is stored: an SQLite file (by default history.sqlite in the user's
// data folder) or a PostgreSQL database named by a URL. A password given in the URL is kept
// only here and handed to the driver; every text meant for people (DisplayName, errors)
// leaves it out.
#pragma once

#include <QString>

#include <optional>

namespace lumetra {

struct DatabaseLocation {
    enum class Kind { kSqlite, kPostgres };
    Kind kind = Kind::kSqlite;
    QString path;  // kSqlite: the file
    // kPostgres: the server and the database; an empty password leaves it to ~/.pgpass
    // (or PGPASSFILE), an empty user to the login name, as libpq does.
    QString host;
    int port = 5432;
    QString user;
    QString password;
    QString database;

    // The location as people are shown it: the file, or the URL without the password.
    QString DisplayName() const;

    friend bool operator==(const DatabaseLocation&, const DatabaseLocation&) = default;
};

// The file of the history when neither --database nor LUMETRA_DATABASE names one:
// history.sqlite in the data folder of the application "Lumetra"
// (QStandardPaths::AppDataLocation, e.g. ~/.local/share/Lumetra/history.sqlite).
QString DefaultHistoryPath();

// Reads "postgresql://[user[:password]@]host[:port]/database" (also "postgres://"; user,
// password, host and database may be percent-encoded; a host that starts with "/" after
// decoding names the folder of the server's Unix socket), or a file path for SQLite. On
// error, nothing, and *error says what is wrong (never with the password).
std::optional<DatabaseLocation> ParseDatabaseUrl(const QString& text, QString* error);

// The history's location: the --database text when given, else LUMETRA_DATABASE when set and
// not empty, else the default file.
std::optional<DatabaseLocation> ChooseDatabase(const std::optional<QString>& option,
                                               QString* error);

// The text with the location's password (plain and percent-encoded) replaced by "***": for
// the drivers' messages, which may quote the connection.
QString RedactPassword(QString text, const DatabaseLocation& location);

}  // namespace lumetra
