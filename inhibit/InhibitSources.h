#pragma once

#include "platform/db/Error.h"

#include <QDate>
#include <QString>
#include <QStringList>

namespace db {
class Connection;
}

// Where each do-not-call number came from. The call server reads only `inhibit`, one row
// per number; beside it the console keeps, per number, every source that holds it
// (inhibit_member) and per source its expiry and refresh period (inhibit_source). A
// number stays in `inhibit` while any source holds it. Rows of `inhibit` that no source
// holds (stored before sources existed, or by an older console) belong to no source:
// they are shown as "출처 없음" and never expire. When such a number is later imported
// into a source, it is first given to the reserved source "출처 없음", so that a replace
// or an expiry of the new source leaves it in place.
namespace inhibit {

// The reserved source of numbers that were listed before any source held them.
QString noSourceName(); // "출처 없음"
// The source of numbers added one at a time.
QString singleSourceName(); // "개별등록"
constexpr int sourceNameChars = 64;

// The three tables (also in sql/vantodata.sql), created when missing.
QString createTablesSql();
bool ensureTables(db::Connection *connection, db::Error *error = nullptr);

// The per-connection table the bulk loader fills before a merge (number, regDate in the
// types of `inhibit`, and the file order). Created empty; dropped by dropStage.
QString stageTable(); // "inhibit_stage"
bool createStage(db::Connection *connection, db::Error *error);
void dropStage(db::Connection *connection);

struct SourceInfo
{
    QString name;
    QDate expires; // null: never expires
    int refreshDays = 0; // the source is refreshed every this many days; 0: not refreshed
};

struct MergeResult
{
    bool ok = false;
    qint64 numbers = 0; // distinct numbers of the file
    qint64 added = 0; // numbers new to the source
    qint64 entered = 0; // of them: numbers that were not in `inhibit`
    qint64 dropped = 0; // replace: numbers of the source no longer in the file
    qint64 removed = 0; // of them: rows that left `inhibit` (no other source held them)
    bool ranAgain = false; // the server took the transaction back once; it ran again
    db::Error error;
};

// Stores the staged numbers in the source (created when new; its expiry and period set,
// its update time now) in one transaction. With replace the source's set becomes the
// staged set: numbers no longer in it leave the source, and `inhibit` when no other source
// holds them. A deadlock or a transaction the server took back runs the whole once more.
MergeResult mergeStage(db::Connection *connection, const SourceInfo &source, bool replace);

// The number added one at a time: inserts it into `inhibit` with the given statement
// (values: the number) and records it under "개별등록", in one transaction. False with
// *error set (and *shown the failing statement's text) on failure; nothing is stored then.
bool addSingle(db::Connection *connection, const QString &insertSql, const QString &number,
               db::Error *error, QString *shown);
// Deletes the number's rows from `inhibit` with the given statement and its source rows,
// in one transaction. *rows: the rows of `inhibit` deleted.
bool deleteSingle(db::Connection *connection, const QString &deleteSql, const QString &number,
                  db::Error *error, QString *shown, qint64 *rows);

// Removes a source whole: its numbers that no other source holds leave `inhibit`. The
// audit row has the action given. *removed: rows that left `inhibit`.
bool dropSource(db::Connection *connection, int sourceId, const QString &action, qint64 *removed,
                db::Error *error);

// Removes the sources whose expiry date has passed, once a day: the first console whose
// login calls it on a day does it (its update of the one row of inhibit_expiry moves the
// day to today; any other console, also on another node of a cluster, finds it moved),
// with an audit row "inhibit.expire" per source. Returns the sources removed, 0 when it
// was already done today, -1 with *error set on failure (the day is left for the next
// login then).
int expireOnce(db::Connection *connection, db::Error *error = nullptr);

// Sources refreshed every so many days whose last update is older than that, as the
// window's status bar says it ("국가 수신거부 목록이 45일 전에 갱신되었습니다").
QStringList overdueTexts(db::Connection *connection, db::Error *error = nullptr);
QString overdueText(const QString &name, int days);

// The closing line of an import into a source.
QString mergeText(const QString &name, const MergeResult &result, bool replace);

} // namespace inhibit
