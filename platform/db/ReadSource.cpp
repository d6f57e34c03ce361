#include "platform/db/ReadSource.h"

#include "platform/db/Command.h"
#include "platform/db/Query.h"

#include <mysql.h>

namespace db {

ReadSource::ReadSource(Connection *primary, QObject *parent)
    : QObject(parent)
    , primary_(primary)
{
}

ReadSource::~ReadSource() = default;

void ReadSource::setReplica(const ConnectionSettings &replica)
{
    replica_.close();
    settings_ = replica;
}

bool ReadSource::openReplica(Error *error)
{
    if (!replica_.open(settings_)) {
        *error = replica_.lastError();
        replica_.close();
        return false;
    }
    // The session the primary's statements run in, then no writing at all: a report
    // that wrote would change a copy the primary knows nothing of.
    QStringList session = primary_ ? primary_->sessionStatements() : QStringList();
    session << QStringLiteral("SET SESSION TRANSACTION READ ONLY;");
    Command set(&replica_);
    for (const QString &statement : std::as_const(session)) {
        if (!set.execute(statement)) {
            *error = set.lastError();
            replica_.close();
            return false;
        }
    }
    return true;
}

ReadChoice ReadSource::choose()
{
    ReadChoice choice;
    choice.connection = primary_;
    if (!hasReplica())
        return choice;
    MYSQL *h = replica_.isLost() ? nullptr : replica_.handle();
    if (h && mysql_ping(h) == 0) {
        choice.connection = &replica_;
        choice.replica = true;
        return choice;
    }
    Error error;
    if (!openReplica(&error)) {
        choice.fellBack = true;
        choice.error = error;
        return choice;
    }
    choice.connection = &replica_;
    choice.replica = true;
    return choice;
}

ReplicaLag ReadSource::lag()
{
    ReplicaLag lag;
    if (!hasReplica() || replica_.isLost() || !replica_.handle())
        return lag;
    Query q(&replica_);
    q.setSql(QStringLiteral("SHOW REPLICA STATUS"));
    if (!q.open()) {
        // Servers before the word REPLICA know only the older one.
        if (q.lastError().code != 1064)
            return lag;
        q.setSql(QStringLiteral("SHOW SLAVE STATUS"));
        if (!q.open())
            return lag;
    }
    if (q.isEmpty())
        return lag;
    int column = q.fieldIndex(QStringLiteral("Seconds_Behind_Master"));
    if (column < 0)
        column = q.fieldIndex(QStringLiteral("Seconds_Behind_Source"));
    if (column < 0)
        return lag;
    if (q.isNull(0, column)) {
        lag.state = ReplicaLag::Stopped;
        return lag;
    }
    bool ok = false;
    const qint64 seconds = q.text(0, column).toLongLong(&ok);
    if (!ok)
        return lag;
    lag.state = ReplicaLag::Running;
    lag.seconds = seconds;
    return lag;
}

} // namespace db
