/*
 * Drives PostgreSQL's own command-line tools to set up a throwaway cluster in a temporary folder,
 * serve it on a loopback port and say how to reach it. Start prepares the data folder once with
 * initdb, then looks for a port that works through StartOnPort; Stop and Restart keep that folder
 * and port, so the data outlives a stop. Each tool runs through RunTool, which leaves the reason
 * for a failure in error_. CreateDatabase, Location and Url depend on the port that Start has
 * chosen.
 */
#include "tests/support/postgres_server.h"

#include <QDir>
#include <QFile>
#include <QHostAddress>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTcpServer>
#include <QUrl>

#include <algorithm>

#include <pwd.h>
#include <unistd.h>

namespace lumetra::testing {
namespace {

constexpr int kToolDeadlineMs = 120000;

// Listening on port 0 makes the system choose an unused port. The probe closes on return, so that
// the server can bind the number; 0 means that the probe could not listen.
int FreePort() {
    QTcpServer probe;
    return probe.listen(QHostAddress::LocalHost, 0) ? probe.serverPort() : 0;
}

// The unprivileged account the server runs as when the tests run as root.
const passwd* ServerAccount() {
    // Also null when root finds no such account; the tools then run directly and the folder keeps
    // its owner.
    return ::geteuid() == 0 ? ::getpwnam("postgres") : nullptr;
}

}  // namespace

PostgresServer::PostgresServer() = default;

PostgresServer::~PostgresServer() {
    // This runs before folder_ is destroyed, so the server is asked to stop while its data folder
    // still exists.
    if (running_) {
        Stop();
    }
}

QString PostgresServer::BinaryFolder() {
    const QDir versions(QStringLiteral("/usr/lib/postgresql"));
    QStringList names = versions.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
    // Compared as numbers, newest first: as text, 9 would come before 16. A name that is not a
    // whole number counts as 0 and goes last.
    std::sort(names.begin(), names.end(),
              [](const QString& a, const QString& b) { return a.toInt() > b.toInt(); });
    for (const QString& version : names) {
        const QString bin = versions.filePath(version + QStringLiteral("/bin"));
        if (QFile::exists(bin + QStringLiteral("/initdb")) &&
            QFile::exists(bin + QStringLiteral("/pg_ctl"))) {
            return bin;
        }
    }
    return {};
}

bool PostgresServer::RunTool(const QString& tool, const QStringList& arguments) {
    const QString program = BinaryFolder() + QChar(u'/') + tool;
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    // initdb and pg_ctl refuse to run as root. The "--" keeps runuser from reading the tool's
    // options as its own.
    if (ServerAccount()) {
        process.start(QStringLiteral("runuser"),
                      QStringList{QStringLiteral("-u"), QStringLiteral("postgres"),
                                  QStringLiteral("--"), program} +
                          arguments);
    } else {
        process.start(program, arguments);
    }
    // errorString explains a program that did not start or finish in time, the merged output one
    // that ran and failed.
    if (!process.waitForFinished(kToolDeadlineMs) || process.exitStatus() != QProcess::NormalExit ||
        process.exitCode() != 0) {
        error_ = QStringLiteral("%1 failed: %2 %3")
                     .arg(tool, process.errorString(), QString::fromLocal8Bit(process.readAll()));
        return false;
    }
    return true;
}

bool PostgresServer::Start() {
    if (BinaryFolder().isEmpty()) {
        error_ = QStringLiteral("PostgreSQL is not installed (Debian: postgresql)");
        return false;
    }
    if (!folder_.isValid()) {
        error_ = QStringLiteral("no temporary folder");
        return false;
    }
    const QString passwordFile = folder_.filePath(QStringLiteral("password"));
    QFile file(passwordFile);
    if (!file.open(QIODevice::WriteOnly) || file.write(kPassword) < 0) {
        error_ = QStringLiteral("cannot write %1").arg(passwordFile);
        return false;
    }
    // initdb reads the file from another process, so the buffered password must be written out
    // first.
    file.close();
    // The folder was made by root for root alone: the account must own it to create the data
    // folder inside, and own the file to read it.
    if (const passwd* account = ServerAccount()) {
        for (const QString& path : {folder_.path(), passwordFile}) {
            if (::chown(QFile::encodeName(path).constData(), account->pw_uid, account->pw_gid) !=
                0) {
                error_ = QStringLiteral("cannot hand %1 to postgres").arg(path);
                return false;
            }
        }
    }
    // Connections over TCP need the password, those over the Unix socket do not. The C locale
    // keeps the sort order the same on every machine, and -N skips the wait for the disk.
    if (!RunTool(QStringLiteral("initdb"),
                 {QStringLiteral("-D"), folder_.filePath(QStringLiteral("data")),
                  QStringLiteral("-U"), QString::fromLatin1(kUser),
                  QStringLiteral("--pwfile=") + passwordFile, QStringLiteral("--auth-local=trust"),
                  QStringLiteral("--auth-host=scram-sha-256"), QStringLiteral("-E"),
                  QStringLiteral("UTF8"), QStringLiteral("--locale=C"), QStringLiteral("-N")})) {
        return false;
    }
    // Another program may take a free port between the probe and the start: try a few.
    for (int attempt = 0; attempt < 5; ++attempt) {
        port_ = FreePort();
        if (StartOnPort()) {
            return true;
        }
    }
    return false;
}

bool PostgresServer::StartOnPort() {
    // -w waits until the server is ready, so true means that clients can connect. -k puts the Unix
    // socket into the temporary folder, away from the system's own socket folder.
    running_ = RunTool(
        QStringLiteral("pg_ctl"),
        {QStringLiteral("-D"), folder_.filePath(QStringLiteral("data")), QStringLiteral("-l"),
         folder_.filePath(QStringLiteral("server.log")), QStringLiteral("-w"), QStringLiteral("-o"),
         QStringLiteral("-p %1 -k %2 -c listen_addresses=127.0.0.1 -c fsync=off")
             .arg(port_)
             .arg(folder_.path()),
         QStringLiteral("start")});
    return running_;
}

bool PostgresServer::Stop() {
    const bool stopped = RunTool(
        QStringLiteral("pg_ctl"),
        {QStringLiteral("-D"), folder_.filePath(QStringLiteral("data")), QStringLiteral("-m"),
         QStringLiteral("immediate"), QStringLiteral("-w"), QStringLiteral("stop")});
    // After a failed stop running_ stays true, so the destructor tries once more.
    running_ = running_ && !stopped;
    return stopped;
}

bool PostgresServer::Restart() {
    return StartOnPort();
}

DatabaseLocation PostgresServer::Location(const QString& database, bool withPassword) const {
    DatabaseLocation location;
    location.kind = DatabaseLocation::Kind::kPostgres;
    location.host = QStringLiteral("127.0.0.1");
    location.port = port_;
    location.user = QString::fromLatin1(kUser);
    location.password = withPassword ? QString::fromLatin1(kPassword) : QString();
    location.database = database;
    return location;
}

QString PostgresServer::Url(const QString& database) const {
    // The password's % must be encoded, or a reader would decode %42 to B; it goes out as %2542.
    // Later arg calls could take that %25 for a place, but they fill the lowest number first, so
    // the port goes to %3 and the name to %4.
    return QStringLiteral("postgresql://%1:%2@127.0.0.1:%3/%4")
        .arg(QString::fromLatin1(kUser),
             QString::fromUtf8(QUrl::toPercentEncoding(QString::fromLatin1(kPassword))))
        .arg(port_)
        .arg(database);
}

bool PostgresServer::CreateDatabase(const QString& name) {
    const QString connection = QStringLiteral("postgres_server_admin_%1").arg(port_);
    bool ok = false;
    {
        // The inner block ends the life of db and query before removeDatabase, which needs the
        // connection to be out of use. The first connection goes to the "postgres" database, which
        // initdb creates.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), connection);
        const DatabaseLocation admin = Location(QStringLiteral("postgres"));
        db.setHostName(admin.host);
        db.setPort(admin.port);
        db.setUserName(admin.user);
        db.setPassword(admin.password);
        db.setDatabaseName(admin.database);
        if (!db.open()) {
            error_ = db.lastError().text();
        } else {
            QSqlQuery query(db);
            // A name of the test's own, not input: CREATE DATABASE takes no bound name.
            ok = query.exec(QStringLiteral("CREATE DATABASE \"%1\"").arg(name));
            if (!ok) {
                error_ = query.lastError().text();
            }
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(connection);
    return ok;
}

}  // namespace lumetra::testing
