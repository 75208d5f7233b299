// A real PostgreSQL server of the test's own: initdb and pg_ctl in a temporary folder,
// listening on a free port of 127.0.0.1 with password logins (user "lumetra"). When the suite
// runs as root, the server runs as the unprivileged user "postgres", as PostgreSQL demands.
#pragma once

#include <QString>
#include <QTemporaryDir>

#include "history/database_location.h"

namespace lumetra::testing {

class PostgresServer {
  public:
    static constexpr char kUser[] = "lumetra";
    static constexpr char kPassword[] = "pw-Secret%42";

    PostgresServer();
    ~PostgresServer();  // stops the server
    PostgresServer(const PostgresServer&) = delete;
    PostgresServer& operator=(const PostgresServer&) = delete;

    // The folder of PostgreSQL's programs (initdb, pg_ctl), empty when not installed.
    static QString BinaryFolder();

    // initdb and start; false with Error() when it cannot.
    bool Start();
    // Stops at once (as a crash would), or starts again on the same port.
    bool Stop();
    bool Restart();
    QString Error() const { return error_; }
    int Port() const { return port_; }

    // A fresh database on the server, and where it is (with the password unless told not to).
    bool CreateDatabase(const QString& name);
    DatabaseLocation Location(const QString& database, bool withPassword = true) const;
    QString Url(const QString& database) const;

  private:
    bool RunTool(const QString& tool, const QStringList& arguments);
    bool StartOnPort();

    QTemporaryDir folder_;
    QString error_;
    int port_ = 0;
    bool running_ = false;
};

}  // namespace lumetra::testing
