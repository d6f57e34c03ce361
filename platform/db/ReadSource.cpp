#include "platform/db/ReadSource.h"

#include "platform/db/Command.h"
#include "platform/db/Query.h"
#include "platform/db/Wait.h"

#include <QElapsedTimer>

#include <QRegularExpression>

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
    // No writing at all, before anything else runs there: a report that wrote would
    // change a copy the primary knows nothing of. Then the settings the figures depend on.
    QStringList session {QStringLiteral("SET SESSION TRANSACTION READ ONLY;")};
    if (primary_) {
        for (const QString &statement : primary_->sessionStatements()) {
            if (isReportSetting(statement))
                session << statement;
        }
    }
    if (syncWait_)
        session << QStringLiteral("SET SESSION wsrep_sync_wait=1;");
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

bool ReadSource::isReportSetting(const QString &statement)
{
    // SET [SESSION] name=value[, name=value...] with names from the list and values
    // that are quoted texts, numbers, words or DEFAULT; a pinned clock may be given as
    // UNIX_TIMESTAMP('date time'). SET NAMES and SET CHARACTER SET with a plain name.
    static const QRegularExpression names(
        QStringLiteral("^\\s*SET\\s+(NAMES|CHARACTER\\s+SET|CHARSET)\\s+'?[A-Za-z0-9_]+'?"
                       "(\\s+COLLATE\\s+'?[A-Za-z0-9_]+'?)?\\s*;?\\s*$"),
        QRegularExpression::CaseInsensitiveOption);
    if (names.match(statement).hasMatch())
        return true;
    static const QRegularExpression assignments(
        QStringLiteral("^\\s*SET\\s+(?:SESSION\\s+)?(.*?)\\s*;?\\s*$"),
        QRegularExpression::CaseInsensitiveOption | QRegularExpression::DotMatchesEverythingOption);
    const QRegularExpressionMatch m = assignments.match(statement);
    if (!m.hasMatch())
        return false;
    static const QRegularExpression one(
        QStringLiteral(
            "\\s*(?:@@(?:SESSION\\.)?)?(sql_mode|time_zone|timestamp|character_set_client|"
            "character_set_connection|character_set_results|collation_connection)"
            "\\s*:?=\\s*('(?:[^'\\\\]|'')*'|[-+0-9.]+|[A-Za-z0-9_]+|"
            "UNIX_TIMESTAMP\\('[0-9 :.-]+'\\))\\s*(,|$)"),
        QRegularExpression::CaseInsensitiveOption);
    const QString list = m.captured(1);
    if (list.isEmpty())
        return false;
    qsizetype at = 0;
    while (at < list.size()) {
        const QRegularExpressionMatch a = one.match(list, at, QRegularExpression::NormalMatch,
                                                    QRegularExpression::AnchorAtOffsetMatchOption);
        // Each assignment ends with a comma and another one, or with the text.
        if (!a.hasMatch() || (a.captured(3).isEmpty() && a.capturedEnd(0) < list.size()))
            return false;
        at = a.capturedEnd(0);
        if (!a.captured(3).isEmpty() && at >= list.size())
            return false; // a trailing comma
    }
    return true;
}

bool ReadSource::nodeReady(const QHash<QString, QString> &values, QString *why)
{
    auto refuse = [&](const QString &name) {
        if (why)
            *why = QStringLiteral("%1=%2").arg(name, values.value(name));
        return false;
    };
    if (values.value(QStringLiteral("wsrep_on"))
            .compare(QLatin1String("ON"), Qt::CaseInsensitive) != 0)
        return true;
    const QString reject =
        values.value(QStringLiteral("wsrep_reject_queries"), QStringLiteral("NONE"));
    if (reject.compare(QLatin1String("NONE"), Qt::CaseInsensitive) != 0)
        return refuse(QStringLiteral("wsrep_reject_queries"));
    if (values.value(QStringLiteral("wsrep_ready"))
            .compare(QLatin1String("ON"), Qt::CaseInsensitive) != 0)
        return refuse(QStringLiteral("wsrep_ready"));
    // 4 is Synced; a joiner, a donor or a node that is behind is not.
    if (values.value(QStringLiteral("wsrep_local_state")).trimmed() != QLatin1String("4"))
        return refuse(QStringLiteral("wsrep_local_state"));
    return true;
}

bool ReadSource::replicaReady(Error *error)
{
    QHash<QString, QString> values;
    for (const QString &sql : {QStringLiteral("SHOW GLOBAL VARIABLES WHERE Variable_name IN "
                                              "('wsrep_on','wsrep_reject_queries')"),
                               QStringLiteral("SHOW GLOBAL STATUS WHERE Variable_name IN "
                                              "('wsrep_ready','wsrep_local_state')")}) {
        Query q(&replica_);
        q.setSql(sql);
        if (!q.open()) {
            *error = q.lastError();
            return false;
        }
        for (int r = 0; r < q.recordCount(); ++r)
            values.insert(q.text(r, 0).toLower(), q.text(r, 1));
        // Only a cluster node has a status worth asking for.
        if (nodeReady(values) && values.size() < 2)
            return true;
    }
    QString why;
    if (!nodeReady(values, &why)) {
        error->code = 1047;
        error->message = QStringLiteral("the cluster node does not take queries (%1)").arg(why);
        error->statement.clear();
        return false;
    }
    return true;
}

ReadChoice ReadSource::choose()
{
    ReadChoice choice;
    choice.connection = primary_;
    // An event run while a statement waits: the statement that follows is refused on the
    // primary as on any connection, and the replica is neither asked nor opened meanwhile
    // (its handle may be the one that waits).
    if (!hasReplica() || native::held())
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
    Error error;
    bool open = false;
    if (h && pinged == 0) {
        open = true;
    } else if (h && took.elapsed() > Connection::slowReopenMs) {
        // It answered before and now keeps the opening waiting: one wait is enough.
        error.code = 2013;
        error.message = native::stoppedMessage(
            QStringLiteral("the replica did not answer within the connect time-out"), true);
        replica_.close();
    } else {
        open = openReplica(&error);
    }
    if (open) {
        // A cluster node that answers may still refuse queries: the primary then, as for
        // a replica that is down; the connection is kept to be asked again next time.
        if (replicaReady(&error)) {
            choice.connection = &replica_;
            choice.replica = true;
            return choice;
        }
        choice.fellBack = true;
        choice.notReady = true;
        choice.error = error;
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
