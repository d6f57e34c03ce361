/*
 * Builds connection settings for the private test server from environment variables with
 * fallbacks, and gives each fixture name its own server and directory databases. recreate drops
 * both databases and reloads the schema scripts into them, directory first; exec and execDirectory
 * run SQL as root on one of them. Every root run opens a fresh connection, and any failure leaves
 * a message that lastError returns. pinClock and setSqlMode change only the session of the
 * connection passed in.
 */
#include "DbFixture.h"

#include "platform/db/Command.h"

#include <QFile>
#include <QRegularExpression>

namespace testsupport {

DbEnv DbEnv::fromEnvironment()
{
    DbEnv e;
    // A variable that is set but empty counts as unset, so it also takes the fallback.
    auto get = [](const char *name, const char *fallback) {
        const QByteArray v = qgetenv(name);
        return v.isEmpty() ? QString::fromUtf8(fallback) : QString::fromUtf8(v);
    };
    e.host = get("VANTO_TEST_DB_HOST", "127.0.0.1");
    // A non-numeric value gives port 0, since toInt fails to 0.
    e.port = get("VANTO_TEST_DB_PORT", "33307").toInt();
    e.rootPassword = get("VANTO_TEST_DB_ROOT_PASSWORD", "vanto-root");
    e.user = get("VANTO_TEST_DB_USER", "vanto");
    e.password = get("VANTO_TEST_DB_PASSWORD", "vanto-server");
    e.dirUser = get("VANTO_TEST_DIR_USER", "vantodir");
    e.dirPassword = get("VANTO_TEST_DIR_PASSWORD", "vanto-directory");
    return e;
}

DbFixture::DbFixture(const QString &name)
    : env_(DbEnv::fromEnvironment())
    , serverDb_(QStringLiteral("vantodata_") + name)
    , directoryDb_(QStringLiteral("vanto_") + name)
{
}

db::ConnectionSettings DbFixture::rootSettings(const QString &database) const
{
    db::ConnectionSettings s;
    s.host = env_.host;
    s.port = env_.port;
    s.user = QStringLiteral("root");
    s.password = env_.rootPassword;
    s.database = database;
    return s;
}

db::ConnectionSettings DbFixture::serverSettings() const
{
    // Starts from the root settings so host, port and database match, then swaps in the
    // application's account.
    db::ConnectionSettings s = rootSettings(serverDb_);
    s.user = env_.user;
    s.password = env_.password;
    return s;
}

db::ConnectionSettings DbFixture::directorySettings() const
{
    db::ConnectionSettings s = rootSettings(directoryDb_);
    s.user = env_.dirUser;
    s.password = env_.dirPassword;
    return s;
}

bool DbFixture::runAsRoot(const QString &database, const QString &sql)
{
    db::Connection c;
    if (!c.open(rootSettings(database))) {
        error_ = c.lastError().message;
        return false;
    }
    db::Command cmd(&c);
    if (!cmd.execute(sql)) {
        error_ =
            cmd.lastError().message + QStringLiteral(" in ") + cmd.lastError().statement.left(300);
        return false;
    }
    return true;
}

bool DbFixture::loadSchema(const QString &file, const QString &fromName, const QString &toName)
{
    QFile f(QStringLiteral(VANTO_SOURCE_DIR "/sql/") + file);
    if (!f.open(QIODevice::ReadOnly)) {
        error_ = QStringLiteral("cannot read ") + f.fileName();
        return false;
    }
    QString sql = QString::fromUtf8(f.readAll());
    // The schema files name their database in CREATE DATABASE and USE; point those
    // at this test's own database.
    const QRegularExpression re(
        QStringLiteral("^(CREATE DATABASE IF NOT EXISTS|USE) %1\\b").arg(fromName),
        QRegularExpression::MultilineOption);
    // With fromName "vanto", the line "USE vanto;" becomes "USE vanto_<name>;"; the \b keeps "USE
    // vantodata" from matching, because "d" is a word character.
    sql.replace(re, QStringLiteral("\\1 ") + toName);
    // Dropping first is what leaves the tables empty; no database is given because the script's
    // own USE lines choose it.
    return runAsRoot(QString(), QStringLiteral("DROP DATABASE IF EXISTS `%1`;").arg(toName) + sql);
}

bool DbFixture::recreate()
{
    // The && stops at the first failure, so the server schema is never loaded when the directory
    // schema fails.
    return loadSchema(QStringLiteral("vanto.sql"), QStringLiteral("vanto"), directoryDb_) &&
        loadSchema(QStringLiteral("vantodata.sql"), QStringLiteral("vantodata"), serverDb_);
}

bool DbFixture::exec(const QString &sql)
{
    return runAsRoot(serverDb_, sql);
}

bool DbFixture::execDirectory(const QString &sql)
{
    return runAsRoot(directoryDb_, sql);
}

bool DbFixture::pinClock(db::Connection &connection, const QString &dateTime)
{
    db::Command cmd(&connection);
    // An empty dateTime gives the session back the server's real clock.
    if (dateTime.isEmpty())
        return cmd.execute(QStringLiteral("SET timestamp=DEFAULT"));
    return cmd.execute(QStringLiteral("SET timestamp=UNIX_TIMESTAMP(?)"), {dateTime});
}

const QString DbFixture::strictMode =
    QStringLiteral("STRICT_TRANS_TABLES,ERROR_FOR_DIVISION_BY_ZERO,NO_AUTO_CREATE_USER,"
                   "NO_ENGINE_SUBSTITUTION");

bool DbFixture::setSqlMode(db::Connection &connection, const QString &mode)
{
    db::Command cmd(&connection);
    return cmd.execute(QStringLiteral("SET SESSION sql_mode=?"), {mode});
}

} // namespace testsupport
