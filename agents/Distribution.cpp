#include "agents/Distribution.h"

#include "audit/Audit.h"
#include "core/ConnectionMessages.h"
#include "platform/db/Command.h"
#include "platform/db/Connection.h"
#include "platform/db/Query.h"
#include "platform/ui/Prompt.h"

#include <QHash>
#include <QMap>

namespace agents {

QStringList roundRobin(int rows, const QStringList &codes)
{
    QStringList out;
    if (codes.isEmpty())
        return out;
    out.reserve(rows);
    int p = 0;
    for (int i = 0; i < rows; ++i) {
        // P runs 1..count and starts again at 1, as the walk over the rows does.
        p = p < codes.size() ? p + 1 : 1;
        out << codes.at(p - 1);
    }
    return out;
}

namespace {

QString placeholders(int n)
{
    QString s;
    s.reserve(n * 2);
    for (int i = 0; i < n; ++i)
        s += i ? QStringLiteral(",?") : QStringLiteral("?");
    return s;
}

class Writer
{
public:
    Writer(db::Connection *c, const QString &table, const QString &column, const QString &extra,
           AssignOutcome &out, const QString &auditAction)
        : cmd_(c)
        , query_(c)
        , table_(table)
        , column_(column)
        , extra_(extra)
        , out_(out)
        , connection_(c)
        , auditAction_(auditAction)
    {
    }

    // Writes target into the rows of ids that still show `shown`.
    void write(const QString &shown, const QString &target, const QVector<qint64> &ids)
    {
        if (ids.isEmpty() || out_.lost || out_.aborted)
            return;
        QVariantList values {target};
        values << shown;
        for (qint64 id : ids)
            values << id;
        const QString where = QStringLiteral(" WHERE %1=? AND Id IN (%2)")
                                  .arg(column_, placeholders(int(ids.size())));
        const bool noChange = shown == target;
        if (!noChange || !extra_.isEmpty()) {
            const QString update =
                QStringLiteral("UPDATE %1 SET %2=?%3").arg(table_, column_, extra_) + where + u';';
            if (!cmd_.execute(update, values)) {
                if (lose(cmd_.lastError()))
                    return;
                if (ids.size() > 1) {
                    for (qint64 id : ids)
                        write(shown, target, {id});
                    return;
                }
                ++out_.failed;
                if (!out_.firstError.isSet())
                    out_.firstError = cmd_.lastError();
                return;
            }
            if (!noChange) {
                // Every row that still matched changed its column.
                out_.changed += int(cmd_.rowsAffected());
                count(shown, target, int(cmd_.rowsAffected()));
                out_.skipped += int(ids.size() - cmd_.rowsAffected());
                return;
            }
        }
        // The rows already hold the target: count those that still do.
        values.removeFirst();
        query_.setSql(QStringLiteral("SELECT COUNT(*) FROM %1").arg(table_) + where + u';', values);
        if (!query_.open()) {
            if (lose(query_.lastError()))
                return;
            out_.failed += int(ids.size());
            if (!out_.firstError.isSet())
                out_.firstError = query_.lastError();
            query_.clear();
            return;
        }
        const int still = query_.isEmpty() ? 0 : query_.value(0, 0).toInt();
        query_.clear();
        out_.changed += still;
        count(shown, target, still);
        out_.skipped += int(ids.size()) - still;
    }

    // A failure that means the connection is gone, or that the server took the
    // transaction back, stops the writing: nothing written so far stays, and a row
    // written again now would be stored outside the transaction.
    bool lose(const db::Error &error)
    {
        if (db::Connection::isLossError(error.code))
            out_.lost = true;
        else if (connection_ && connection_->transactionAborted())
            out_.aborted = true;
        else
            return false;
        out_.firstError = error;
        return true;
    }

    // The whole work in one transaction; when it cannot begin, every row failed.
    bool begin(int rows)
    {
        if (cmd_.execute(QStringLiteral("START TRANSACTION")))
            return true;
        out_.firstError = cmd_.lastError();
        out_.lost = db::Connection::isLossError(out_.firstError.code);
        out_.failed = rows;
        return false;
    }

    // Commits what was written; when the connection was lost, the server took the
    // transaction back or the commit failed, takes it back and counts every row as failed.
    void end(int rows)
    {
        bool keep = !out_.lost && !out_.aborted;
        // The audit row goes in the same transaction, so it is stored only with the change.
        audit::Staged staged;
        if (keep && !auditAction_.isEmpty() && out_.changed > 0) {
            staged.stage(connection_, {auditAction_, table_, out_.changed, auditDetail()});
            if (connection_->transactionAborted()) {
                out_.aborted = true;
                out_.firstError = connection_->abortError();
                keep = false;
            }
        }
        if (keep && !cmd_.execute(QStringLiteral("COMMIT"))) {
            // A commit that failed took the transaction back with it.
            out_.firstError = cmd_.lastError();
            out_.lost = db::Connection::isLossError(out_.firstError.code);
            out_.aborted = !out_.lost;
            keep = false;
        }
        if (!keep) {
            cmd_.execute(QStringLiteral("ROLLBACK"));
            out_.changed = 0;
            out_.skipped = 0;
            out_.failed = rows;
        }
        staged.settle(keep);
    }

private:
    // Rows changed per person: the one handed the rows, or for a take-back the one who
    // held them.
    void count(const QString &shown, const QString &target, int n)
    {
        if (n > 0)
            perPerson_[target.isEmpty() ? shown : target] += n;
    }

    QString auditDetail() const
    {
        QStringList parts;
        for (auto it = perPerson_.constBegin(); it != perPerson_.constEnd(); ++it)
            parts << QStringLiteral("%1=%2").arg(it.key()).arg(it.value());
        if (out_.skipped > 0)
            parts << QStringLiteral("skipped=%1").arg(out_.skipped);
        if (out_.failed > 0)
            parts << QStringLiteral("failed=%1").arg(out_.failed);
        return audit::join(parts);
    }

    db::Command cmd_;
    db::Query query_;
    QString table_, column_, extra_;
    AssignOutcome &out_;
    db::Connection *connection_;
    QString auditAction_;
    QMap<QString, int> perPerson_;
};

} // namespace

AssignOutcome assignRows(db::Connection *connection, const QString &table, const QString &column,
                         const QString &extraSet, const QVector<ListedRow> &rows,
                         const QStringList &targets, int batch, const QString &auditAction)
{
    AssignOutcome out;
    Writer writer(connection, table, column, extraSet, out, auditAction);
    // Groups of rows with the same shown and target value, in order of appearance.
    struct Group
    {
        QString shown, target;
        QVector<qint64> ids;
    };
    QVector<Group> groups;
    QHash<QString, int> index;
    const int n = int(qMin<qsizetype>(rows.size(), targets.size()));
    for (int i = 0; i < n; ++i) {
        const QString key = rows.at(i).shown + QChar(0) + targets.at(i);
        auto it = index.constFind(key);
        int g;
        if (it == index.constEnd()) {
            g = int(groups.size());
            index.insert(key, g);
            groups.append({rows.at(i).shown, targets.at(i), {}});
        } else {
            g = it.value();
        }
        groups[g].ids.append(rows.at(i).id);
    }
    batch = qMax(1, batch);
    if (n == 0 || !writer.begin(n))
        return out;
    for (const Group &g : groups) {
        for (qsizetype at = 0; at < g.ids.size(); at += batch)
            writer.write(g.shown, g.target, g.ids.mid(at, batch));
    }
    writer.end(n);
    return out;
}

AssignOutcome assignRowsOneByOne(db::Connection *connection, const QString &table,
                                 const QString &column, const QString &extraSet,
                                 const QVector<ListedRow> &rows, const QStringList &targets,
                                 const QString &auditAction)
{
    AssignOutcome out;
    Writer writer(connection, table, column, extraSet, out, auditAction);
    const int n = int(qMin<qsizetype>(rows.size(), targets.size()));
    if (n == 0 || !writer.begin(n))
        return out;
    for (int i = 0; i < n; ++i)
        writer.write(rows.at(i).shown, targets.at(i), {rows.at(i).id});
    writer.end(n);
    return out;
}

QString outcomeText(const QString &done, const AssignOutcome &outcome)
{
    QString text = done.arg(outcome.changed);
    if (outcome.skipped > 0)
        text += QStringLiteral("\n다른 곳에서 먼저 바뀐 %1개 자료는 건너뛰었습니다.")
                    .arg(outcome.skipped);
    if (outcome.failed > 0)
        text += QStringLiteral("\n%1개 자료는 오류로 처리하지 못했습니다.").arg(outcome.failed);
    return text;
}

bool showOutcome(QWidget *parent, const QString &done, const AssignOutcome &outcome)
{
    ui::Prompt &prompt = ui::Prompt::current();
    if (outcome.aborted)
        return prompt.confirm(parent, transactionAbortedText(outcome.firstError.message));
    if (outcome.lost) {
        prompt.standardError(parent,
                             connectionLostText() +
                                 QStringLiteral("\n아무 자료도 바뀌지 않았습니다. 연결이 "
                                                "돌아오면 다시 하십시오."),
                             outcome.firstError.message + QLatin1Char('\n') +
                                 outcome.firstError.statement);
        return false;
    }
    if (outcome.failed > 0)
        prompt.statement(parent, outcome.firstError.statement, outcome.firstError.message);
    prompt.information(parent, outcomeText(done, outcome));
    return false;
}

AssignOutcome runAndShow(QWidget *parent, const QString &done,
                         const std::function<AssignOutcome()> &work)
{
    AssignOutcome outcome = work();
    while (showOutcome(parent, done, outcome))
        outcome = work();
    return outcome;
}

} // namespace agents
