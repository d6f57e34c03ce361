#pragma once

#include "platform/db/Error.h"

#include <QString>
#include <QStringList>
#include <QVector>

#include <functional>

class QWidget;

namespace db {
class Connection;
}

// Handing listed rows to people in rotation, and taking them back, so that the
// closing message can say what really happened. Every write carries the condition
// the row was listed under (its written column still holding the value shown), so a
// row that the call server or another console changed meanwhile is left alone and
// counted as skipped instead of being overwritten.
namespace agents {

// A listed row that takes part: its Id and the value of the written column as shown.
struct ListedRow
{
    qint64 id = 0;
    QString shown;
};

struct AssignOutcome
{
    int changed = 0; // rows that now hold what was written
    int skipped = 0; // rows that no longer held the value shown
    int failed = 0; // rows whose statement the database refused
    db::Error firstError; // the first refusal, statement included
    // The connection was lost: nothing was written (the work runs in one transaction,
    // which the server took back), every row counts as failed and firstError says why.
    bool lost = false;
    // The server took the whole transaction back when a statement failed (a deadlock,
    // or on a cluster a write that lost to one made on another node): nothing was
    // written, every row counts as failed and firstError holds the server's message.
    bool aborted = false;

    int handled() const { return changed + skipped + failed; }
};

// The code each of `rows` rows receives, one row at a time in the order of `codes`:
// with A, B, C and seven rows, A B C A B C A. Empty when there are no codes.
QStringList roundRobin(int rows, const QStringList &codes);

// Writes `column` = targets[i] (plus the fixed assignments of `extraSet`, such as
// ",result2=0,count=0") into the row of `table` with rows[i].id, where `column`
// still equals rows[i].shown. Rows are grouped by shown and target value and written
// by a few statements of up to `batch` rows; a batch the database refuses is written
// again row by row so that only the refused rows count as failed. `table`, `column`
// and `extraSet` are fixed texts of the caller, never typed by the operator.
// All of it runs in one transaction: a connection lost on the way (the server gone)
// leaves every row as it was, never a part of them handed out.
// With auditAction, the audit row (rows changed per person) is written in that
// transaction before its COMMIT.
AssignOutcome assignRows(db::Connection *connection, const QString &table, const QString &column,
                         const QString &extraSet, const QVector<ListedRow> &rows,
                         const QStringList &targets, int batch = 1000,
                         const QString &auditAction = QString());

// The same result with one statement per row, in list order.
AssignOutcome assignRowsOneByOne(db::Connection *connection, const QString &table,
                                 const QString &column, const QString &extraSet,
                                 const QVector<ListedRow> &rows, const QStringList &targets,
                                 const QString &auditAction = QString());

// The closing message: `done` (such as "총 %1개 자료를 분배하였습니다.") filled with
// the rows changed, followed by a line for skipped and one for failed rows.
QString outcomeText(const QString &done, const AssignOutcome &outcome);

// Tells the operator what happened: the first refused statement once (when any row
// failed), then the closing message of outcomeText. A lost connection is one box that
// says so and that nothing was changed. Work the server took back is one box that says
// so with the server's message and asks whether to run it again from the start: returns
// true when the operator said Yes.
bool showOutcome(QWidget *parent, const QString &done, const AssignOutcome &outcome);

// Runs the work and tells its outcome (showOutcome); when the server took it back and
// the operator asks for it, runs it again from the start. Returns the last outcome.
AssignOutcome runAndShow(QWidget *parent, const QString &done,
                         const std::function<AssignOutcome()> &work);

} // namespace agents
