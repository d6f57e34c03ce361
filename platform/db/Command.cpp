#include "platform/db/Command.h"

#include "platform/db/Connection.h"
#include "platform/db/Native.h"

#include <mysql.h>

namespace db {

Command::Command(Connection *connection, QObject *parent)
    : QObject(parent)
    , connection_(connection)
{
}

void Command::setSql(const QString &pattern, const QVariantList &values)
{
    pattern_ = pattern;
    values_ = values;
}

QString Command::text() const
{
    if (!connection_)
        return pattern_;
    return connection_->fill(pattern_, values_);
}

void Command::clear()
{
    pattern_.clear();
    values_.clear();
}

bool Command::execute(const QString &pattern, const QVariantList &values)
{
    setSql(pattern, values);
    return execute();
}

bool Command::execute()
{
    error_.clear();
    rowsAffected_ = 0;
    warnings_ = Warnings();
    if (!connection_) {
        error_.code = 2006;
        error_.message = QStringLiteral("not connected");
        error_.statement = pattern_;
        return false;
    }
    // A lost connection is opened again (when that is due) before the values are
    // filled in, so that they follow the escaping mode of the connection that runs them.
    switch (connection_->beginStatement(pattern_.toUtf8(), pattern_, &error_)) {
    case Readiness::Failed:
        error_.statement = text();
        return false;
    case Readiness::Done:
        return true;
    case Readiness::Run:
        break;
    }
    const QString statement = connection_->fill(pattern_, values_, &error_);
    if (error_.isSet()) {
        error_.statement = text(); // shows the refused value as it was given
        return false;
    }

    // One data change runs so that it can be taken back when the server changed a
    // value: in a transaction of its own, or behind a savepoint in the caller's.
    MYSQL *h = connection_->handle();
    enum { None, Transaction, Savepoint } guard = None;
    if (h && native::isSingleDataChange(statement, connection_->noBackslashEscapes()))
        guard = (h->server_status & SERVER_STATUS_IN_TRANS) ? Savepoint : Transaction;
    if (guard != None) {
        const QString begin = guard == Transaction ? QStringLiteral("START TRANSACTION")
                                                   : QStringLiteral("SAVEPOINT vanto_command");
        const native::Outcome out = native::run(connection_, begin, nullptr);
        if (out.error.isSet()) {
            error_ = out.error;
            error_.statement = statement; // the box names what the caller asked for
            return false;
        }
    }

    native::Outcome out = native::run(connection_, statement, nullptr);
    rowsAffected_ = out.rowsAffected;
    warnings_ = out.warnings;
    error_ = out.error;
    if (!error_.isSet() && warnings_.valuesChanged() > 0) {
        const Warning *w = warnings_.firstChange();
        error_.code = w ? w->code : 1265;
        error_.message = w
            ? w->message
            : QStringLiteral("%1 values were changed when stored").arg(warnings_.valuesChanged());
        error_.statement = statement;
    }

    // A transaction the server took back has no savepoint left to return to.
    if (guard == Savepoint && connection_->transactionAborted())
        guard = None;
    if (guard != None) {
        const bool keep = !error_.isSet();
        QString end;
        if (guard == Transaction)
            end = keep ? QStringLiteral("COMMIT") : QStringLiteral("ROLLBACK");
        else
            end = keep ? QStringLiteral("RELEASE SAVEPOINT vanto_command")
                       : QStringLiteral("ROLLBACK TO SAVEPOINT vanto_command");
        const native::Outcome closed = native::run(connection_, end, nullptr);
        if (closed.error.isSet() && !error_.isSet()) {
            error_ = closed.error;
            error_.statement = statement;
        }
        if (!keep || closed.error.isSet())
            rowsAffected_ = 0;
    }
    return !error_.isSet();
}

} // namespace db
