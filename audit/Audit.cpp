#include "audit/Audit.h"

#include "platform/db/Command.h"
#include "platform/db/Connection.h"
#include "platform/db/Query.h"

#include <QElapsedTimer>
#include <QStringList>
#include <QVector>

namespace audit {

namespace {

struct Kept
{
    Entry entry;
    QString operatorId;
    QString console;
    qint64 madeAtMs = 0; // on the run's clock, so that its row keeps the time of the change
};

struct State
{
    QString operatorId;
    QString console;
    db::Connection *connection = nullptr;
    std::function<void(const QString &)> tell;
    QVector<Kept> pending;
    bool toldFailure = false;
    bool toldTable = false;
    QElapsedTimer clock;
};

State &state()
{
    static State s;
    if (!s.clock.isValid())
        s.clock.start();
    return s;
}

qint64 nowMs()
{
    return state().clock.elapsed();
}

void tell(const QString &text)
{
    if (state().tell)
        state().tell(text);
}

QVariant rowsValue(qint64 rows)
{
    return rows < 0 ? QVariant() : QVariant(rows);
}

// Writes one row; its time is the server's now less the time it waited in memory.
bool insert(db::Connection *c, const Kept &k, db::Error *error)
{
    if (!c) {
        if (error)
            error->message = QStringLiteral("no connection");
        return false;
    }
    const qint64 ago = qMax<qint64>(0, (nowMs() - k.madeAtMs) / 1000);
    db::Command cmd(c);
    const bool ok = cmd.execute(
        QStringLiteral("INSERT INTO audit (`at`,`operator`,`console`,`action`,`target`,`rows`,"
                       "`detail`) VALUES (NOW() - INTERVAL ? SECOND,?,?,?,?,?,?);"),
        {ago, k.operatorId.left(operatorChars), k.console.left(consoleChars),
         k.entry.action.left(actionChars), k.entry.target.left(targetChars),
         rowsValue(k.entry.rows), k.entry.detail.left(detailChars)});
    if (!ok && error)
        *error = cmd.lastError();
    return ok;
}

Kept make(const Entry &entry)
{
    return Kept {entry, state().operatorId, state().console, nowMs()};
}

// Keeps a row for the next write; the oldest give way past maxPending.
void append(const Kept &k)
{
    State &s = state();
    if (s.pending.size() >= maxPending)
        s.pending.removeFirst();
    s.pending.append(k);
}

void keep(const Kept &k)
{
    append(k);
    State &s = state();
    if (!s.toldFailure) {
        s.toldFailure = true;
        tell(writeFailedText());
    }
}

} // namespace

QString createTableSql()
{
    return QStringLiteral(
        "CREATE TABLE IF NOT EXISTS audit ("
        "Id BIGINT NOT NULL AUTO_INCREMENT,"
        "`at` DATETIME NOT NULL,"
        "`operator` VARCHAR(64) NOT NULL DEFAULT '',"
        "`console` VARCHAR(128) NOT NULL DEFAULT '',"
        "`action` VARCHAR(32) NOT NULL DEFAULT '',"
        "`target` VARCHAR(255) NOT NULL DEFAULT '',"
        "`rows` BIGINT NULL DEFAULT NULL,"
        "`detail` TEXT NULL,"
        "PRIMARY KEY (Id),"
        "KEY ix_audit_at (`at`),"
        "KEY ix_audit_operator (`operator`,`at`),"
        "KEY ix_audit_action (`action`,`at`)"
        ") ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;");
}

QString createPurgeTableSql()
{
    return QStringLiteral("CREATE TABLE IF NOT EXISTS audit_purge ("
                          "Id INT NOT NULL,"
                          "`day` DATE NOT NULL,"
                          "PRIMARY KEY (Id)"
                          ") ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;"
                          "INSERT IGNORE INTO audit_purge (Id,`day`) VALUES (1,'2000-01-01');");
}

void setSession(const QString &operatorId, const QString &console)
{
    state().operatorId = operatorId;
    state().console = console;
}

QString operatorId()
{
    return state().operatorId;
}

QString consoleName()
{
    return state().console;
}

void setConnection(db::Connection *connection)
{
    state().connection = connection;
}

db::Connection *connection()
{
    return state().connection;
}

void setNotifier(std::function<void(const QString &)> tell)
{
    state().tell = std::move(tell);
}

bool ensureTable(db::Connection *connection, db::Error *error)
{
    db::Command cmd(connection);
    if (connection && cmd.execute(createTableSql() + createPurgeTableSql()))
        return true;
    if (error)
        *error = connection ? cmd.lastError() : db::Error {0, QStringLiteral("no connection"), {}};
    if (!state().toldTable) {
        state().toldTable = true;
        tell(tableFailedText());
    }
    return false;
}

bool flush(db::Connection *connection)
{
    State &s = state();
    while (!s.pending.isEmpty()) {
        if (!insert(connection, s.pending.first(), nullptr))
            return false;
        s.pending.removeFirst();
    }
    return true;
}

bool record(db::Connection *connection, const Entry &entry)
{
    const Kept k = make(entry);
    if (flush(connection) && insert(connection, k, nullptr)) {
        state().toldFailure = false;
        return true;
    }
    keep(k);
    return false;
}

bool record(const Entry &entry)
{
    return record(state().connection, entry);
}

Staged::Staged(db::Connection *connection, const Entry &entry)
{
    stage(connection, entry);
}

void Staged::stage(db::Connection *connection, const Entry &entry)
{
    if (active_)
        settle(false);
    connection_ = connection;
    entry_ = entry;
    madeAtMs_ = nowMs();
    active_ = true;
    // Through the caller's connection, inside its transaction: a failure here rolls
    // back only this row (the command's savepoint), never the change; unless the server
    // took the whole transaction back (the connection's transactionAborted()), which
    // the caller finds out before its COMMIT.
    Kept k {entry_, state().operatorId, state().console, madeAtMs_};
    written_ = insert(connection_, k, nullptr);
}

Staged::~Staged()
{
    if (active_)
        settle(false);
}

void Staged::settle(bool committed)
{
    if (!active_)
        return;
    active_ = false;
    if (!committed)
        return; // the change was taken back, and its row with it
    if (written_) {
        // Now that the server is known to answer, the rows kept before go too.
        if (flush(connection_))
            state().toldFailure = false;
        return;
    }
    keep(Kept {entry_, state().operatorId, state().console, madeAtMs_});
}

void defer(const Entry &entry)
{
    append(make(entry));
}

int pendingCount()
{
    return int(state().pending.size());
}

void clearPending()
{
    state().pending.clear();
    state().toldFailure = false;
    state().toldTable = false;
}

qint64 purgeOnce(db::Connection *connection, int keepDays, db::Error *error)
{
    auto fail = [&](const db::Error &e) {
        if (error)
            *error = e;
        return qint64(-1);
    };
    // The day's purge belongs to the console whose update of the one row moves its day to
    // today: every other console, on this server or on any node of a cluster, finds the
    // day already moved and leaves it.
    db::Command cmd(connection);
    if (!cmd.execute(QStringLiteral(
            "UPDATE audit_purge SET `day`=CURDATE() WHERE Id=1 AND `day`<CURDATE();")))
        return fail(cmd.lastError());
    if (cmd.rowsAffected() != 1)
        return 0;
    qint64 deleted = 0;
    db::Error failure;
    // In slices, so that the table is never locked for long.
    for (;;) {
        if (!cmd.execute(QStringLiteral("DELETE FROM audit WHERE `at`<CURDATE() - INTERVAL ? "
                                        "DAY LIMIT 10000;"),
                         {qMax(0, keepDays)})) {
            failure = cmd.lastError();
            break;
        }
        deleted += cmd.rowsAffected();
        if (cmd.rowsAffected() < 10000)
            break;
    }
    if (failure.isSet()) {
        // Left for the next login to try again.
        cmd.execute(QStringLiteral("UPDATE audit_purge SET `day`=CURDATE() - INTERVAL 1 DAY "
                                   "WHERE Id=1 AND `day`=CURDATE();"));
        return fail(failure);
    }
    record(connection,
           Entry {QStringLiteral("audit.purge"), QStringLiteral("audit"), deleted,
                  QStringLiteral("keepdays=%1").arg(keepDays)});
    return deleted;
}

namespace {
int keepDays_ = 365;
}

void setKeepDays(int days)
{
    keepDays_ = days > 0 ? days : 365;
}

int keepDays()
{
    return keepDays_;
}

void loggedIn(db::Connection *connection)
{
    if (ensureTable(connection))
        purgeOnce(connection, keepDays_);
    record(connection, Entry {QStringLiteral("login"), QString(), -1, QString()});
}

QString change(const QString &name, const QString &oldValue, const QString &newValue)
{
    return QStringLiteral("%1: %2 → %3").arg(name, oldValue, newValue);
}

QString secretChange(const QString &name)
{
    return QStringLiteral("%1: changed").arg(name);
}

QString join(const QStringList &parts)
{
    return parts.join(QStringLiteral("; "));
}

QString writeFailedText()
{
    return QStringLiteral("작업기록을 저장하지 못했습니다. 다음 작업 때 다시 저장합니다.");
}

QString tableFailedText()
{
    return QStringLiteral("작업기록 테이블(audit)을 만들 수 없어 작업기록을 저장하지 못합니다.");
}

} // namespace audit
