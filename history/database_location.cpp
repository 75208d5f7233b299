/*
 * Settles where the rank history is stored and keeps the password out of texts about it.
 * ChooseDatabase picks the source of the text and hands it to ParseDatabaseUrl, which tells a
 * PostgreSQL URL from a file path by the "://" and fills a DatabaseLocation. DisplayName goes the
 * other way and builds a URL from those fields, while RedactPassword cleans messages that were
 * worded elsewhere.
 */
#include "history/database_location.h"

#include <QDir>
#include <QStandardPaths>
#include <QUrl>

namespace lumetra {
namespace {

// Called on the parts after the URL has been split, so an encoded delimiter such as %40 in a user
// name is not taken for a real one.
QString Decoded(const QString& text) {
    return QUrl::fromPercentEncoding(text.toUtf8());
}

}  // namespace

QString DatabaseLocation::DisplayName() const {
    if (kind == Kind::kSqlite) {
        return path;
    }
    QString text = QStringLiteral("postgresql://");
    if (!user.isEmpty()) {
        text += QString::fromUtf8(QUrl::toPercentEncoding(user)) + QChar(u'@');
    }
    // A socket folder is encoded so that its slashes do not end the host early: /run/pg is shown
    // as %2Frun%2Fpg, which ParseDatabaseUrl can read back.
    text += host.startsWith(QChar(u'/')) ? QString::fromUtf8(QUrl::toPercentEncoding(host)) : host;
    return text + QStringLiteral(":%1/").arg(port) +
           QString::fromUtf8(QUrl::toPercentEncoding(database));
}

// The generic data folder does not depend on the application name set in Qt, so the Lumetra folder
// is added here by hand.
QString DefaultHistoryPath() {
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
           QStringLiteral("/Lumetra/history.sqlite");
}

std::optional<DatabaseLocation> ParseDatabaseUrl(const QString& text, QString* error) {
    DatabaseLocation location;
    const qsizetype schemeEnd = text.indexOf(QStringLiteral("://"));
    if (schemeEnd < 0) {
        if (text.trimmed().isEmpty()) {
            *error = QStringLiteral("The database is empty: give a postgresql:// URL or a file.");
            return std::nullopt;
        }
        // Made absolute now, so a later change of the current folder does not point the history at
        // another file.
        location.path = QDir::cleanPath(QDir::current().absoluteFilePath(text));
        return location;
    }
    const QString scheme = text.left(schemeEnd).toLower();
    const auto fail = [&](const QString& why) -> std::optional<DatabaseLocation> {
        // The text may hold a password: name only what is wrong.
        *error = why;
        return std::nullopt;
    };
    if (scheme != QLatin1String("postgresql") && scheme != QLatin1String("postgres")) {
        return fail(QStringLiteral("Unknown database scheme '%1': use "
                                   "postgresql://user@host:5432/database or a file.")
                        .arg(scheme));
    }
    location.kind = DatabaseLocation::Kind::kPostgres;
    QString rest = text.mid(schemeEnd + 3);
    // The first slash ends the server part, so a slash in the user, password or socket folder has
    // to be written as %2F.
    const qsizetype slash = rest.indexOf(QChar(u'/'));
    if (slash < 0 || slash == rest.size() - 1) {
        return fail(
            QStringLiteral("The PostgreSQL URL names no database: use "
                           "postgresql://user@host:5432/database."));
    }
    location.database = Decoded(rest.mid(slash + 1));
    // Tested after decoding, so %2F and %3F are refused too. A URL ending in
    // /ranks?sslmode=require fails here instead of naming a database "ranks?sslmode=require".
    if (location.database.contains(QChar(u'?')) || location.database.contains(QChar(u'/'))) {
        return fail(
            QStringLiteral("The PostgreSQL URL's database name holds '?' or '/': "
                           "options are not taken."));
    }
    QString authority = rest.left(slash);
    // The last @ separates user and host, so a password may hold a bare one: ann:p@ss@db gives the
    // host db.
    const qsizetype at = authority.lastIndexOf(QChar(u'@'));
    if (at >= 0) {
        const QString userInfo = authority.left(at);
        authority = authority.mid(at + 1);
        // The first colon ends the user name; later ones belong to the password, so ann:a:b gives
        // the password a:b.
        const qsizetype colon = userInfo.indexOf(QChar(u':'));
        location.user = Decoded(colon < 0 ? userInfo : userInfo.left(colon));
        if (colon >= 0) {
            location.password = Decoded(userInfo.mid(colon + 1));
        }
    }
    const qsizetype colon = authority.lastIndexOf(QChar(u':'));
    // An authority that ends in ] is a bracketed IPv6 address without a port, and its last colon
    // is part of the address. [::1] keeps the default port, [::1]:5433 sets 5433.
    if (colon >= 0 && !authority.endsWith(QChar(u']'))) {
        bool ok = false;
        const int port = authority.mid(colon + 1).toInt(&ok);
        if (!ok || port < 1 || port > 65535) {
            return fail(QStringLiteral("The PostgreSQL URL's port '%1' is not a port number.")
                            .arg(authority.mid(colon + 1)));
        }
        location.port = port;
        authority = authority.left(colon);
    }
    location.host = Decoded(authority);
    // The field holds the bare address: [::1] becomes ::1.
    if (location.host.startsWith(QChar(u'[')) && location.host.endsWith(QChar(u']'))) {
        location.host = location.host.mid(1, location.host.size() - 2);
    }
    if (location.host.isEmpty()) {
        return fail(
            QStringLiteral("The PostgreSQL URL names no host: use "
                           "postgresql://user@host:5432/database."));
    }
    return location;
}

std::optional<DatabaseLocation> ChooseDatabase(const std::optional<QString>& option,
                                               QString* error) {
    if (option) {
        return ParseDatabaseUrl(*option, error);
    }
    const QString variable = qEnvironmentVariable("LUMETRA_DATABASE");
    if (!variable.isEmpty()) {
        std::optional<DatabaseLocation> location = ParseDatabaseUrl(variable, error);
        // The prefix tells the user that the bad text came from the environment and not from the
        // command line.
        if (!location) {
            *error = QStringLiteral("LUMETRA_DATABASE: ") + *error;
        }
        return location;
    }
    DatabaseLocation location;
    location.path = DefaultHistoryPath();
    return location;
}

QString RedactPassword(QString text, const DatabaseLocation& location) {
    // An empty search text would match at every position and scatter stars through the message.
    if (location.password.isEmpty()) {
        return text;
    }
    // A password p@ss is looked for as p@ss and as p%40ss, since a message may quote it either
    // way.
    for (const QString& form :
         {location.password, QString::fromUtf8(QUrl::toPercentEncoding(location.password))}) {
        text.replace(form, QStringLiteral("***"));
    }
    return text;
}

}  // namespace lumetra
