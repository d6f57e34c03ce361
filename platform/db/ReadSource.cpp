#include "platform/db/ReadSource.h"

#include "platform/db/Command.h"
#include "platform/db/Query.h"
#include "platform/db/Wait.h"

#include <QElapsedTimer>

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
    retryAfter_.setRemainingTime(0);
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
    if (!retryAfter_.hasExpired()) {
        // The replica made an opening wait a short while ago: the primary, at once.
        choice.fellBack = true;
        choice.error = failure_;
        return choice;
    }
    QElapsedTimer took;
    took.start();
    // The ping waits away from the window thread, at most one connect time-out: a
    // replica that stopped answering after a good opening is given up then.
    MYSQL *h = replica_.isLost() ? nullptr : replica_.handle();
    int pinged = -1;
    if (h) {
        const int limitMs = qMax(1, settings_.connectTimeoutSeconds) * 1000;
        if (!native::runAway(
                &replica_, [h, &pinged] { pinged = mysql_ping(h); }, limitMs))
            pinged = -1;
    }
    if (h && pinged == 0) {
        choice.connection = &replica_;
        choice.replica = true;
        return choice;
    }
    Error error;
    if (h && took.elapsed() > Connection::slowReopenMs) {
        // It answered before and now keeps the opening waiting: one wait is enough.
        error.code = 2013;
        error.message = QStringLiteral("the replica did not answer within the connect time-out");
        replica_.close();
    } else if (openReplica(&error)) {
        choice.connection = &replica_;
        choice.replica = true;
        return choice;
    }
    if (took.elapsed() > Connection::slowReopenMs) {
        retryAfter_.setRemainingTime(Connection::reopenBackoffMs);
        failure_ = error;
    }
    choice.fellBack = true;
    choice.error = error;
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
