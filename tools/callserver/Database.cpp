/*
 * Wraps one named QMYSQL connection in Qt's connection registry and keeps it usable across drops.
 * open stores the settings and tries to connect; run and commit set lost_ when an error shows the
 * link is gone, and ensureOpen then reconnects with the stored settings on its next call.
 * Statements go through run, which prepares, binds positional values and returns the executed
 * query or nullopt; value reads a single result through it.
 */
#include "tools/callserver/Database.h"

#include <QSqlError>

namespace callserver {

namespace {

// Client error codes that mean the connection itself is gone.
bool isConnectionLost(const QSqlError &error)
{
    const QString code = error.nativeErrorCode();
    return error.type() == QSqlError::ConnectionError || code == QLatin1String("2006") ||
        code == QLatin1String("2013");
}

} // namespace

Database::Database(const QString &connectionName)
    : name_(connectionName)
{
    // Only registers the driver under this name; nothing connects until open.
    QSqlDatabase::addDatabase(QStringLiteral("QMYSQL"), name_);
}

Database::~Database()
{
    {
        // This copy of the handle must be gone before removeDatabase, which is why it lives in its
        // own block.
        QSqlDatabase db = QSqlDatabase::database(name_, false);
        db.close();
    }
    QSqlDatabase::removeDatabase(name_);
}

bool Database::open(const DbSettings &settings)
{
    // Settings and opened_ are kept even when the connect fails, so ensureOpen can retry later.
    settings_ = settings;
    opened_ = true;
    QSqlDatabase db = QSqlDatabase::database(name_, false);
    // Closing first lets open run again with new settings on a live connection.
    db.close();
    db.setHostName(settings.host);
    db.setPort(settings.port);
    db.setUserName(settings.user);
    db.setPassword(settings.password);
    db.setDatabaseName(settings.database);
    // Each connect attempt gives up after five seconds, which also bounds how long ensureOpen can
    // block.
    db.setConnectOptions(QStringLiteral("MYSQL_OPT_CONNECT_TIMEOUT=5"));
    if (!db.open()) {
        qWarning("database %s@%s:%d/%s: %s", qUtf8Printable(settings.user),
                 qUtf8Printable(settings.host), settings.port, qUtf8Printable(settings.database),
                 qUtf8Printable(db.lastError().text()));
        lost_ = true;
        return false;
    }
    lost_ = false;
    return true;
}

bool Database::ensureOpen()
{
    // Never opened gives false without trying; a connection marked lost is reopened even if Qt
    // still reports it open.
    if (!opened_)
        return false;
    if (!lost_ && handle().isOpen())
        return true;
    qInfo("opening the database connection again");
    return open(settings_);
}

QSqlDatabase Database::handle() const
{
    return QSqlDatabase::database(name_, false);
}

std::optional<QSqlQuery> Database::run(const QString &sql, const QVariantList &values)
{
    QSqlQuery query(handle());
    bool ok = query.prepare(sql);
    if (ok) {
        for (const QVariant &v : values) {
            // A null QString would bind as SQL NULL; every text column here is NOT NULL.
            if (v.typeId() == QMetaType::QString && v.toString().isNull())
                query.addBindValue(QStringLiteral(""));
            else
                query.addBindValue(v);
        }
        ok = query.exec();
    }
    if (!ok) {
        const QSqlError error = query.lastError();
        // Marks the connection for ensureOpen to reopen; other errors leave lost_ as it is.
        if (isConnectionLost(error))
            lost_ = true;
        qWarning("statement failed: %s [%s]", qUtf8Printable(error.text()), qUtf8Printable(sql));
        return std::nullopt;
    }
    // The query is returned positioned before its first row; callers step through it with next().
    return query;
}

std::optional<QVariant> Database::value(const QString &sql, const QVariantList &values)
{
    auto query = run(sql, values);
    if (!query || !query->next())
        return std::nullopt;
    return query->value(0);
}

bool Database::transaction()
{
    return handle().transaction();
}

bool Database::commit()
{
    QSqlDatabase db = handle();
    if (db.commit())
        return true;
    qWarning("commit failed: %s", qUtf8Printable(db.lastError().text()));
    if (isConnectionLost(db.lastError()))
        lost_ = true;
    return false;
}

void Database::rollback()
{
    handle().rollback();
}

} // namespace callserver
