#pragma once

#include "platform/db/Connection.h"

#include <QString>

namespace testsupport {

// The private MariaDB server the test command starts, as the environment tells it:
// VANTO_TEST_DB_HOST, VANTO_TEST_DB_PORT, VANTO_TEST_DB_ROOT_PASSWORD,
// VANTO_TEST_DB_USER, VANTO_TEST_DB_PASSWORD, VANTO_TEST_DIR_USER, VANTO_TEST_DIR_PASSWORD.
struct DbEnv
{
    QString host;
    int port = 3306;
    QString rootPassword;
    QString user;
    QString password;
    QString dirUser;
    QString dirPassword;
    static DbEnv fromEnvironment();
};

// Gives each test executable databases of its own on the shared private server
// ("vantodata_<name>" and "vanto_<name>"), so tests can run side by side.
// recreate() drops them and loads the schema from sql/ again.
class DbFixture
{
public:
    explicit DbFixture(const QString &name);

    bool recreate(); // both databases, empty tables
    bool exec(const QString &sql); // as root on the server database (several statements allowed)
    bool execDirectory(const QString &sql); // as root on the directory database
    QString lastError() const { return error_; }

    QString serverDatabase() const { return serverDb_; }
    QString directoryDatabase() const { return directoryDb_; }
    db::ConnectionSettings serverSettings() const; // the application's account
    db::ConnectionSettings directorySettings() const; // the login lookup account
    db::ConnectionSettings rootSettings(const QString &database) const;
    const DbEnv &env() const { return env_; }

    // Pins NOW(), CURDATE() and CURTIME() of that connection's session.
    static bool pinClock(db::Connection &connection, const QString &dateTime);

    // Sets that connection's session sql_mode, for example "" (not strict, as many
    // call servers run), "STRICT_TRANS_TABLES" or "NO_BACKSLASH_ESCAPES". The
    // server's default is strict.
    static bool setSqlMode(db::Connection &connection, const QString &mode);
    static const QString strictMode; // the private server's default

private:
    bool runAsRoot(const QString &database, const QString &sql);
    bool loadSchema(const QString &file, const QString &fromName, const QString &toName);

    DbEnv env_;
    QString serverDb_;
    QString directoryDb_;
    QString error_;
};

} // namespace testsupport
