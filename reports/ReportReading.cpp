/*
 * Routes one report window's queries to the replica or the primary, as the read source decides,
 * and keeps the status line in step. begin() asks the source once per opening, repoints every
 * query whose connection differs and records in onReplica_ whether reading happens on the replica.
 * open() and refresh() try the query and, only while onReplica_ is set, call fallBack(), which
 * moves all queries to the primary, clears the flag and shows the reason, then open the query once
 * more. Because fallBack() clears onReplica_, later failures are returned as they are until
 * begin() runs again.
 */
#include "reports/ReportReading.h"

#include "platform/db/Query.h"

#include <QLabel>

namespace reports {

namespace {
const QString FellBackText = QStringLiteral("복제 서버에 연결할 수 없어 주 서버에서 읽었습니다.");
// A cluster node that answers but does not take queries (not synced, cut off from the
// rest of the cluster, told to refuse them).
const QString NotReadyText =
    QStringLiteral("복제 서버(클러스터 노드)가 조회를 받지 않아 주 서버에서 읽었습니다.");
// The server's "WSREP has not yet prepared node for application use".
constexpr unsigned NodeNotReady = 1047;
} // namespace

QString readFromText(const db::ReadSource *source)
{
    // A null source, or one without a replica, is described as the primary.
    if (!source || !source->hasReplica())
        return QStringLiteral("주 서버 (콜서버 데이터베이스)");
    const db::ConnectionSettings &s = source->replicaSettings();
    // For example, host " db2 " and port 3306 give the host as "db2" followed by ":3306".
    return QStringLiteral("복제 서버 %1:%2").arg(s.host.trimmed()).arg(s.port);
}

QString lagText(const db::ReplicaLag &lag)
{
    switch (lag.state) {
    case db::ReplicaLag::Running:
        // Strictly greater: a lag of 10 seconds gives no text, 11 seconds gives the lag text.
        if (lag.seconds > toleratedLagSeconds)
            return QStringLiteral("복제 지연 %1초").arg(lag.seconds);
        return {};
    case db::ReplicaLag::Stopped:
        return QStringLiteral("복제 중지됨: 최신 자료가 아닐 수 있습니다.");
    // An unknown state says nothing, the same as a lag within tolerance.
    case db::ReplicaLag::Unknown:
        break;
    }
    return {};
}

ReportReading::ReportReading(db::ReadSource *source, QLabel *statusLine, QList<db::Query *> queries,
                             QObject *parent)
    : QObject(parent)
    , source_(source)
    , status_(statusLine)
    , queries_(std::move(queries))
{
    // The status line stays hidden until begin() has something to say.
    say(QString());
}

void ReportReading::say(const QString &text, const QString &detail)
{
    if (!status_)
        return;
    status_->setText(text);
    status_->setToolTip(detail);
    status_->setVisible(!text.isEmpty());
}

void ReportReading::begin()
{
    // Reset first, so that a window without a source counts as reading from the primary.
    onReplica_ = false;
    say(QString());
    db::ReadSource *source = source_;
    if (!source)
        return;
    const db::ReadChoice choice = source->choose();
    for (db::Query *q : std::as_const(queries_)) {
        // Only queries that change connection are cleared; this drops what they hold from the
        // previous connection before they are repointed.
        if (q->connection() != choice.connection) {
            q->clear();
            q->setConnection(choice.connection);
        }
    }
    onReplica_ = choice.replica;
    // The database's message goes into the tooltip. On the replica the lag text may be empty, and
    // then the line is hidden.
    if (choice.fellBack)
        say(choice.notReady ? NotReadyText : FellBackText, choice.error.message);
    else if (choice.replica)
        say(lagText(source->lag()));
}

void ReportReading::fallBack(const db::Error &error)
{
    // Cleared before anything else, so that a failure after this is not retried on the primary
    // again.
    onReplica_ = false;
    db::ReadSource *source = source_;
    db::Connection *primary = source ? source->primary() : nullptr;
    for (db::Query *q : std::as_const(queries_)) {
        if (q->connection() != primary)
            q->setConnection(primary);
    }
    // The error's code decides between the not-ready note and the general fell-back note.
    say(error.code == NodeNotReady ? NotReadyText : FellBackText, error.message);
}

bool ReportReading::open(db::Query &query)
{
    if (query.open())
        return true;
    // On the primary a failure is final, with no retry.
    if (!onReplica_)
        return false;
    // The error is taken from the query before it is repointed.
    fallBack(query.lastError());
    // A second failure, now on the primary, returns false.
    return query.open();
}

bool ReportReading::refresh(db::Query &query)
{
    if (query.refresh())
        return true;
    if (!onReplica_)
        return false;
    fallBack(query.lastError());
    // The retry is a full open on the primary, not a refresh.
    return query.open();
}

} // namespace reports
