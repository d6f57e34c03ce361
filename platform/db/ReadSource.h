#pragma once

#include "platform/db/Connection.h"
#include "platform/db/Error.h"

#include <QHash>
#include <QObject>

namespace db {

// Where a list that only reads is read from.
struct ReadChoice
{
    Connection *connection = nullptr;
    bool replica = false; // connection is the replica's
    bool fellBack = false; // a replica is set up but did not answer: connection is the primary
    bool notReady = false; // fellBack: the replica answered but refuses queries (a cluster
                           // node that is not synced or not in the primary component)
    Error error; // why the replica could not be used
};

// How far a replica is behind its primary, as the replica itself says.
struct ReplicaLag
{
    enum State {
        Unknown, // not asked, not allowed to ask, or the server follows no primary
        Running, // replication runs; seconds is Seconds_Behind_Master
        Stopped // the server follows a primary but replication is not running
    };
    State state = Unknown;
    qint64 seconds = 0;
};

// The connection reports read from: a replica of the primary database (a server fed by
// replication, or another node of a cluster) when one is set up, else the primary.
// The replica's connection is shared by every reader and opened when first asked for;
// each choose() checks it again, so a replica that did not answer is tried again at
// the next opening, and one that went away is noticed before a list is read.
// The replica's session is made read-only first, and then gets those of the primary's
// session settings that the figures depend on (the character set, sql_mode, the time
// zone, a pinned clock), so that figures the server computes come out the same; nothing
// else of the primary's session is run there.
// A node of a Galera cluster that answers but refuses queries (not synced, out of the
// primary component, told to reject them) counts as a replica that did not answer. With
// syncWait, each statement on a cluster node first waits until the node has applied
// everything the cluster had committed (wsrep_sync_wait=1): the latest calls, a little
// later.
class ReadSource : public QObject
{
    Q_OBJECT
public:
    explicit ReadSource(Connection *primary, QObject *parent = nullptr);
    ~ReadSource() override;

    // An empty host means no replica: everything reads from the primary.
    void setReplica(const ConnectionSettings &replica);
    void setSyncWait(bool on) { syncWait_ = on; }
    bool syncWait() const { return syncWait_; }
    bool hasReplica() const { return !settings_.host.trimmed().isEmpty(); }
    const ConnectionSettings &replicaSettings() const { return settings_; }
    Connection *primary() const { return primary_; }
    Connection *replicaConnection() { return &replica_; }

    // Where to read now. With a replica set up, a connection that is not open (or no
    // longer answers a ping) is opened again here: a host that does not answer costs
    // one connect time-out, after which the primary is chosen, and chosen at once for
    // the openings of the next Connection::reopenBackoffMs. The ping and the connect
    // wait away from the window thread.
    ReadChoice choose();

    // SHOW REPLICA STATUS (SHOW SLAVE STATUS on older servers) on the replica's open
    // connection. Unknown without the right to ask (REPLICA MONITOR or SUPER), on a
    // server that follows no primary, and when no replica connection is open.
    ReplicaLag lag();

    // A SET statement of the primary's session that the replica's session gets too: only
    // the character set, sql_mode, time_zone and timestamp, given as plain values.
    static bool isReportSetting(const QString &statement);
    // Whether a server with these global variables and status values (names in lower
    // case: wsrep_on, wsrep_reject_queries, wsrep_ready, wsrep_local_state) takes
    // queries; when not, *why says which value refuses them. A server without wsrep_on
    // (or with it OFF) is not a cluster node and takes them.
    static bool nodeReady(const QHash<QString, QString> &values, QString *why = nullptr);

private:
    bool openReplica(Error *error);
    bool replicaReady(Error *error);

    Connection *primary_;
    Connection replica_;
    ConnectionSettings settings_;
    bool syncWait_ = false;
    // After a replica that made an opening wait (a slow failed connect, or a ping that
    // got no answer within the connect time-out), the primary is chosen without asking
    // until this expires; failure_ says why.
    QDeadlineTimer retryAfter_ {0};
    Error failure_;
};

} // namespace db
