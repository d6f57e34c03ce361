#include "inhibit/InhibitSources.h"

#include "audit/Audit.h"
#include "platform/db/Command.h"
#include "platform/db/Connection.h"
#include "platform/db/Query.h"

#include <QLocale>

#include <functional>

namespace inhibit {

namespace {

constexpr unsigned deadlockError = 1213;

// What a transaction's body has to work with: its command and query on the connection,
// the audit row it stages, and where it reports a failure.
struct Work
{
    explicit Work(db::Connection *c)
        : connection(c)
        , cmd(c)
        , query(c)
    {
    }
    db::Connection *connection;
    db::Command cmd;
    db::Query query;
    audit::Staged staged;
    db::Error error;
    QString shown; // the failing statement with its values

    bool run(const QString &sql, const QVariantList &values = {})
    {
        if (cmd.execute(sql, values))
            return true;
        error = cmd.lastError();
        shown = cmd.text();
        return false;
    }
    // The first column of the first row as a number; -1 on failure or without a row.
    qint64 value(const QString &sql, const QVariantList &values = {})
    {
        query.setSql(sql, values);
        if (!query.open()) {
            error = query.lastError();
            shown = query.text();
            query.clear();
            return -1;
        }
        const qint64 v = query.isEmpty() ? -1 : query.text(0, 0).toLongLong();
        query.clear();
        return v;
    }
};

// Runs body in a transaction on the connection. The server may take the whole transaction
// back (a deadlock; on a cluster a write that lost to another node's): then it is rolled
// back and runs once more from the start, and *ranAgain is set. A lost connection or any
// other failure rolls back and ends it; *error and *shown say why.
bool transact(db::Connection *connection, const std::function<bool(Work &)> &body, db::Error *error,
              QString *shown, bool *ranAgain)
{
    for (int attempt = 0; attempt < 2; ++attempt) {
        Work w(connection);
        if (!w.run(QStringLiteral("START TRANSACTION"))) {
            *error = w.error;
            *shown = w.shown;
            return false;
        }
        bool ok = body(w);
        if (ok && connection->transactionAborted()) {
            ok = false;
            w.error = connection->abortError();
        }
        if (ok && !w.run(QStringLiteral("COMMIT")))
            ok = false;
        if (ok) {
            w.staged.settle(true);
            return true;
        }
        const bool aborted = connection->transactionAborted();
        db::Command(connection).execute(QStringLiteral("ROLLBACK"));
        w.staged.settle(false);
        *error = w.error;
        *shown = w.shown;
        const bool again = !db::Connection::isLossError(w.error.code) && !connection->isLost() &&
            (aborted || w.error.code == deadlockError);
        if (!again || attempt > 0)
            return false;
        if (ranAgain)
            *ranAgain = true;
    }
    return false;
}

// The Id of the source of that name, made when missing; -1 on failure. Locks its row
// until the transaction ends, so that two consoles never change one source at once.
qint64 sourceId(Work &w, const QString &name)
{
    if (!w.run(QStringLiteral("INSERT INTO inhibit_source (name,updated,`operator`) "
                              "VALUES (?,NOW(),?) ON DUPLICATE KEY UPDATE name=name;"),
               {name, audit::operatorId()}))
        return -1;
    return w.value(QStringLiteral("SELECT Id FROM inhibit_source WHERE name=? FOR UPDATE;"),
                   {name});
}

// Statements over many rows run in slices of the file order (seq), each well inside the
// connection's read time-out also on a busy server; the slices of one transaction commit
// or roll back together. sql ends with "seq BETWEEN ? AND ?" among its conditions, after
// the values given.
constexpr qint64 sliceRows = 50000;

bool sliced(Work &w, const QString &sql, const QVariantList &values, qint64 lastSeq, qint64 *rows)
{
    const int at = sql.indexOf(QLatin1String("BETWEEN ? AND ?"));
    // Values that follow the range in the text are bound after it.
    const int before = int(sql.left(at).count(QLatin1Char('?')));
    for (qint64 from = 1; from <= lastSeq; from += sliceRows) {
        QVariantList v = values.mid(0, before);
        v << from << from + sliceRows - 1;
        v << values.mid(before);
        if (!w.run(sql, v))
            return false;
        *rows += w.cmd.rowsAffected();
    }
    return true;
}

bool createGone(Work &w)
{
    return w.run(QStringLiteral(
        "DROP TEMPORARY TABLE IF EXISTS inhibit_gone;"
        "CREATE TEMPORARY TABLE inhibit_gone (seq BIGINT NOT NULL AUTO_INCREMENT,PRIMARY KEY "
        "(seq),UNIQUE KEY (number)) ENGINE=InnoDB SELECT number FROM inhibit LIMIT 0;"));
}

// The source's numbers that leave it into inhibit_gone: with notInSet those the staged file
// no longer holds, else all. Walks the source's rows in slices of its key.
bool collectGone(Work &w, qint64 id, bool notInSet, qint64 *rows)
{
    const QString insert =
        QStringLiteral(
            "INSERT INTO inhibit_gone (number) SELECT m.number FROM inhibit_member m WHERE "
            "m.sourceId=? AND m.number>?%1%2;")
            .arg(notInSet ? QStringLiteral(" AND NOT EXISTS (SELECT 1 FROM inhibit_set s WHERE "
                                           "s.number=m.number)")
                          : QString());
    QString after = QStringLiteral(""); // the slice's numbers come after this one (not NULL)
    for (;;) {
        w.query.setSql(QStringLiteral("SELECT number FROM inhibit_member WHERE sourceId=? AND "
                                      "number>? ORDER BY number LIMIT 1 OFFSET ?;"),
                       {id, after, sliceRows - 1});
        if (!w.query.open()) {
            w.error = w.query.lastError();
            w.shown = w.query.text();
            return false;
        }
        const bool last = w.query.isEmpty();
        const QString upTo = last ? QString() : w.query.text(0, 0);
        w.query.clear();
        if (!w.run(insert.arg(last ? QString() : QStringLiteral(" AND m.number<=?")),
                   last ? QVariantList {id, after} : QVariantList {id, after, upTo}))
            return false;
        *rows += w.cmd.rowsAffected();
        if (last)
            return true;
        after = upTo;
    }
}

// Takes the numbers of inhibit_gone out of the source, and out of `inhibit` those no other
// source holds. *removed: rows that left `inhibit`.
bool removeGone(Work &w, qint64 id, qint64 *removed)
{
    const qint64 lastSeq =
        w.value(QStringLiteral("SELECT COALESCE(MAX(seq),0) FROM inhibit_gone;"));
    qint64 taken = 0;
    return lastSeq >= 0 &&
        sliced(w,
               QStringLiteral("DELETE m FROM inhibit_member m JOIN inhibit_gone g ON "
                              "g.number=m.number WHERE m.sourceId=? AND g.seq BETWEEN ? AND ?;"),
               {id}, lastSeq, &taken) &&
        sliced(w,
               QStringLiteral("DELETE i FROM inhibit i JOIN inhibit_gone g ON g.number=i.number "
                              "WHERE g.seq BETWEEN ? AND ? AND NOT EXISTS (SELECT 1 FROM "
                              "inhibit_member m WHERE m.number=i.number);"),
               {}, lastSeq, removed);
}

QString thousands(qint64 n)
{
    return QLocale(QLocale::English).toString(n);
}

} // namespace

QString noSourceName()
{
    return QStringLiteral("출처 없음");
}

QString singleSourceName()
{
    return QStringLiteral("개별등록");
}

QString createTablesSql()
{
    return QStringLiteral("CREATE TABLE IF NOT EXISTS inhibit_source ("
                          "Id INT NOT NULL AUTO_INCREMENT,"
                          "name VARCHAR(64) NOT NULL DEFAULT '',"
                          "expires DATE NULL DEFAULT NULL,"
                          "refreshDays INT NOT NULL DEFAULT 0,"
                          "updated DATETIME NULL DEFAULT NULL,"
                          "`operator` VARCHAR(64) NOT NULL DEFAULT '',"
                          "PRIMARY KEY (Id),"
                          "UNIQUE KEY ux_inhibit_source_name (name)"
                          ") ENGINE=InnoDB DEFAULT CHARSET=euckr;"
                          "CREATE TABLE IF NOT EXISTS inhibit_member ("
                          "sourceId INT NOT NULL,"
                          "number VARCHAR(32) NOT NULL DEFAULT '',"
                          "regDate DATETIME NULL DEFAULT NULL,"
                          "`operator` VARCHAR(64) NOT NULL DEFAULT '',"
                          "PRIMARY KEY (sourceId,number),"
                          "KEY ix_inhibit_member_number (number)"
                          ") ENGINE=InnoDB DEFAULT CHARSET=euckr;"
                          "CREATE TABLE IF NOT EXISTS inhibit_expiry ("
                          "Id INT NOT NULL,"
                          "`day` DATE NOT NULL,"
                          "PRIMARY KEY (Id)"
                          ") ENGINE=InnoDB DEFAULT CHARSET=euckr;"
                          "INSERT IGNORE INTO inhibit_expiry (Id,`day`) VALUES (1,'2000-01-01');");
}

bool ensureTables(db::Connection *connection, db::Error *error)
{
    db::Command cmd(connection);
    if (connection && cmd.execute(createTablesSql()))
        return true;
    if (error)
        *error = connection ? cmd.lastError() : db::Error {0, QStringLiteral("no connection"), {}};
    return false;
}

QString stageTable()
{
    return QStringLiteral("inhibit_stage");
}

bool createStage(db::Connection *connection, db::Error *error)
{
    // The number and the date in the types of `inhibit`; seq keeps the file order.
    db::Command cmd(connection);
    if (cmd.execute(QStringLiteral(
            "DROP TEMPORARY TABLE IF EXISTS inhibit_stage;"
            "CREATE TEMPORARY TABLE inhibit_stage (seq BIGINT NOT NULL AUTO_INCREMENT,"
            "PRIMARY KEY (seq)) ENGINE=InnoDB SELECT number,regDate FROM inhibit LIMIT 0;")))
        return true;
    *error = cmd.lastError();
    return false;
}

void dropStage(db::Connection *connection)
{
    db::Command(connection)
        .execute(
            QStringLiteral("DROP TEMPORARY TABLE IF EXISTS inhibit_stage,inhibit_set,inhibit_new,"
                           "inhibit_gone;"));
}

MergeResult mergeStage(db::Connection *connection, const SourceInfo &source, bool replace)
{
    MergeResult out;
    QString shown;
    qint64 lastSeq = 0;
    // The file's distinct numbers, the first line of each kept, and the work tables,
    // outside the transaction: they belong to this connection alone.
    {
        Work w(connection);
        if (!w.run(QStringLiteral(
                "DROP TEMPORARY TABLE IF EXISTS inhibit_set,inhibit_new;"
                "CREATE TEMPORARY TABLE inhibit_set (seq BIGINT NOT NULL DEFAULT 0,"
                "PRIMARY KEY (number),KEY (seq)) ENGINE=InnoDB SELECT number,regDate FROM "
                "inhibit LIMIT 0;"
                "CREATE TEMPORARY TABLE inhibit_new (seq BIGINT NOT NULL DEFAULT 0,"
                "PRIMARY KEY (number),KEY (seq)) ENGINE=InnoDB SELECT number FROM inhibit "
                "LIMIT 0;")) ||
            !createGone(w)) {
            out.error = w.error;
            return out;
        }
        lastSeq = w.value(QStringLiteral("SELECT COALESCE(MAX(seq),0) FROM inhibit_stage;"));
        qint64 rows = 0;
        if (lastSeq < 0 ||
            !sliced(w,
                    QStringLiteral("INSERT INTO inhibit_set (number,regDate,seq) SELECT "
                                   "number,regDate,seq FROM inhibit_stage WHERE seq BETWEEN ? "
                                   "AND ? ORDER BY seq ON DUPLICATE KEY UPDATE "
                                   "seq=inhibit_set.seq;"),
                    {}, lastSeq, &rows)) {
            out.error = w.error;
            return out;
        }
        out.numbers = w.value(QStringLiteral("SELECT COUNT(*) FROM inhibit_set;"));
        if (out.numbers < 0) {
            out.error = w.error;
            return out;
        }
    }

    const QString operatorId = audit::operatorId();
    const QVariant expires = source.expires.isValid() ? QVariant(source.expires) : QVariant();
    out.ok = transact(
        connection,
        [&](Work &w) {
            out.added = out.entered = out.dropped = out.removed = 0;
            const qint64 id = sourceId(w, source.name);
            if (id < 0 ||
                !w.run(QStringLiteral("UPDATE inhibit_source SET expires=?,refreshDays=?,"
                                      "updated=NOW(),`operator`=? WHERE Id=?;"),
                       {expires, qMax(0, source.refreshDays), operatorId, id}))
                return false;
            // Numbers new to the source. Adding a file also lists again the numbers of the
            // source that an older console deleted from `inhibit` (its "전체삭제" leaves the
            // source rows behind), so that loading the file again restores them; a replace
            // leaves such a deletion alone, so that it need not look each number up twice.
            const QString newSql = QStringLiteral(
                "INSERT INTO inhibit_new (number,seq) SELECT s.number,s.seq FROM inhibit_set s "
                "WHERE s.seq BETWEEN ? AND ? AND (NOT EXISTS (SELECT 1 FROM inhibit_member m "
                "WHERE m.sourceId=? AND m.number=s.number)%1);")
                .arg(replace ? QString()
                             : QStringLiteral(" OR NOT EXISTS (SELECT 1 FROM inhibit i WHERE "
                                              "i.number=s.number)"));
            if (!w.run(QStringLiteral("DELETE FROM inhibit_new;DELETE FROM inhibit_gone;")) ||
                !sliced(w, newSql, {id}, lastSeq, &out.added))
                return false;
            if (out.added > 0) {
                // Listed numbers that no source holds yet were there before: the reserved
                // source keeps them whatever becomes of this one.
                qint64 kept = 0;
                const qint64 none = sourceId(w, noSourceName());
                if (none < 0 ||
                    !sliced(w,
                            QStringLiteral(
                                "INSERT INTO inhibit_member (sourceId,number,regDate,`operator`) "
                                "SELECT ?,n.number,MIN(i.regDate),'' FROM inhibit_new n JOIN "
                                "inhibit i ON i.number=n.number WHERE n.seq BETWEEN ? AND ? AND "
                                "NOT EXISTS (SELECT 1 FROM inhibit_member m WHERE "
                                "m.number=n.number) GROUP BY n.number;"),
                            {none}, lastSeq, &kept) ||
                    !sliced(w,
                            QStringLiteral(
                                "INSERT INTO inhibit (number,regDate) SELECT n.number,s.regDate "
                                "FROM inhibit_new n JOIN inhibit_set s ON s.number=n.number "
                                "WHERE n.seq BETWEEN ? AND ? AND NOT EXISTS (SELECT 1 FROM "
                                "inhibit i WHERE i.number=n.number) ORDER BY n.seq;"),
                            {}, lastSeq, &out.entered) ||
                    !sliced(w,
                            QStringLiteral(
                                "INSERT INTO inhibit_member (sourceId,number,regDate,`operator`) "
                                "SELECT ?,number,NOW(),? FROM inhibit_new WHERE seq BETWEEN ? "
                                "AND ? ON DUPLICATE KEY UPDATE regDate=VALUES(regDate),"
                                "`operator`=VALUES(`operator`);"),
                            {id, operatorId}, lastSeq, &kept))
                    return false;
            }
            // The source held the file's numbers that were not new to it; when it holds no
            // more than those, none left it and its rows need not be walked.
            if (replace) {
                const qint64 held = w.value(
                    QStringLiteral("SELECT COUNT(*) FROM inhibit_member WHERE sourceId=?;"), {id});
                if (held < 0)
                    return false;
                if (held > out.numbers &&
                    (!collectGone(w, id, true, &out.dropped) || !removeGone(w, id, &out.removed)))
                    return false;
            }
            QStringList detail {QStringLiteral("file=%1").arg(out.numbers),
                                QStringLiteral("added=%1").arg(out.added),
                                QStringLiteral("listed=%1").arg(out.entered)};
            if (replace)
                detail << QStringLiteral("dropped=%1").arg(out.dropped)
                       << QStringLiteral("removed=%1").arg(out.removed);
            detail << QStringLiteral("expires=%1")
                          .arg(source.expires.isValid() ? source.expires.toString(Qt::ISODate)
                                                      : QStringLiteral("-"))
                   << QStringLiteral("refreshDays=%1").arg(source.refreshDays);
            w.staged.stage(
                connection,
                {replace ? QStringLiteral("inhibit.replace") : QStringLiteral("inhibit.source"),
                 source.name, out.added, audit::join(detail)});
            return true;
        },
        &out.error, &shown, &out.ranAgain);
    if (!out.ok)
        out.added = out.entered = out.dropped = out.removed = 0;
    return out;
}

bool addSingle(db::Connection *connection, const QString &insertSql, const QString &number,
               db::Error *error, QString *shown)
{
    return transact(
        connection,
        [&](Work &w) {
            if (!w.run(insertSql, {number}))
                return false;
            const qint64 id = sourceId(w, singleSourceName());
            return id >= 0 &&
                w.run(QStringLiteral(
                          "INSERT INTO inhibit_member (sourceId,number,regDate,`operator`) VALUES "
                          "(?,?,NOW(),?) ON DUPLICATE KEY UPDATE regDate=VALUES(regDate),"
                          "`operator`=VALUES(`operator`);"),
                      {id, number, audit::operatorId()});
        },
        error, shown, nullptr);
}

bool deleteSingle(db::Connection *connection, const QString &deleteSql, const QString &number,
                  db::Error *error, QString *shown, qint64 *rows)
{
    return transact(
        connection,
        [&](Work &w) {
            if (!w.run(deleteSql, {number}))
                return false;
            *rows = w.cmd.rowsAffected();
            return w.run(QStringLiteral("DELETE FROM inhibit_member WHERE number=?;"), {number});
        },
        error, shown, nullptr);
}

bool dropSource(db::Connection *connection, int sourceId, const QString &action, qint64 *removed,
                db::Error *error)
{
    QString shown;
    {
        Work w(connection);
        if (!createGone(w)) {
            *error = w.error;
            return false;
        }
    }
    return transact(
        connection,
        [&](Work &w) {
            w.query.setSql(QStringLiteral("SELECT name,expires FROM inhibit_source WHERE Id=? "
                                          "FOR UPDATE;"),
                           {sourceId});
            if (!w.query.open()) {
                w.error = w.query.lastError();
                return false;
            }
            *removed = 0;
            if (w.query.isEmpty())
                return true; // another console removed it meanwhile
            const QString name = w.query.text(0, 0);
            const QString expires = w.query.text(0, 1);
            w.query.clear();
            qint64 held = 0;
            if (!w.run(QStringLiteral("DELETE FROM inhibit_gone;")) ||
                !collectGone(w, sourceId, false, &held) || !removeGone(w, sourceId, removed) ||
                !w.run(QStringLiteral("DELETE FROM inhibit_source WHERE Id=?;"), {sourceId}))
                return false;
            w.staged.stage(connection,
                           {action, name, *removed,
                            audit::join({QStringLiteral("numbers=%1").arg(held),
                                         QStringLiteral("expires=%1").arg(expires)})});
            return true;
        },
        error, &shown, nullptr);
}

int expireOnce(db::Connection *connection, db::Error *error)
{
    auto fail = [&](const db::Error &e) {
        if (error)
            *error = e;
        return -1;
    };
    db::Command cmd(connection);
    if (!cmd.execute(QStringLiteral(
            "UPDATE inhibit_expiry SET `day`=CURDATE() WHERE Id=1 AND `day`<CURDATE();")))
        return fail(cmd.lastError());
    if (cmd.rowsAffected() != 1)
        return 0;
    // A source that expires on a day still holds its numbers on that day.
    db::Query q(connection);
    q.setSql(QStringLiteral("SELECT Id FROM inhibit_source WHERE expires IS NOT NULL AND "
                            "expires<CURDATE() AND name<>? ORDER BY Id;"),
             {noSourceName()});
    QList<int> ids;
    if (q.open()) {
        for (int r = 0; r < q.recordCount(); ++r)
            ids << q.text(r, 0).toInt();
    }
    db::Error failure = q.lastError();
    q.clear();
    int done = 0;
    for (int id : std::as_const(ids)) {
        if (failure.isSet())
            break;
        qint64 removed = 0;
        if (dropSource(connection, id, QStringLiteral("inhibit.expire"), &removed, &failure))
            ++done;
    }
    if (failure.isSet()) {
        // Left for the next login to try again.
        cmd.execute(QStringLiteral("UPDATE inhibit_expiry SET `day`=CURDATE() - INTERVAL 1 DAY "
                                   "WHERE Id=1 AND `day`=CURDATE();"));
        return fail(failure);
    }
    return done;
}

QString overdueText(const QString &name, int days)
{
    // The subject particle follows the name's last syllable: 이 after a final consonant.
    QString particle = QStringLiteral("이(가)");
    if (!name.isEmpty()) {
        const char16_t last = name.back().unicode();
        if (last >= 0xAC00 && last <= 0xD7A3)
            particle = (last - 0xAC00) % 28 ? QStringLiteral("이") : QStringLiteral("가");
        else if (last >= u'0' && last <= u'9')
            particle = QStringLiteral("0136780").contains(QChar(last)) ? QStringLiteral("이")
                                                                       : QStringLiteral("가");
    }
    return QStringLiteral("%1%2 %3일 전에 갱신되었습니다").arg(name, particle).arg(days);
}

QStringList overdueTexts(db::Connection *connection, db::Error *error)
{
    QStringList texts;
    db::Query q(connection);
    q.setSql(QStringLiteral("SELECT name,DATEDIFF(CURDATE(),updated) FROM inhibit_source WHERE "
                            "refreshDays>0 AND DATEDIFF(CURDATE(),updated)>refreshDays "
                            "ORDER BY name;"));
    if (!q.open()) {
        if (error)
            *error = q.lastError();
        return texts;
    }
    for (int r = 0; r < q.recordCount(); ++r)
        texts << overdueText(q.text(r, 0), q.text(r, 1).toInt());
    q.clear();
    return texts;
}

QString mergeText(const QString &name, const MergeResult &r, bool replace)
{
    if (!r.ok)
        return QString();
    if (!replace)
        return QStringLiteral("출처 [%1]: 새 번호 %2개 (수신거부 목록에 새로 %3개)")
            .arg(name, thousands(r.added), thousands(r.entered));
    QString text = QStringLiteral("출처 [%1] 교체: %2개 추가, %3개 삭제")
                       .arg(name, thousands(r.added), thousands(r.removed));
    if (r.dropped > r.removed)
        text += QStringLiteral(" (빠진 번호 중 %1개는 다른 출처에 있어 남겨 두었습니다)")
                    .arg(thousands(r.dropped - r.removed));
    return text;
}

} // namespace inhibit
