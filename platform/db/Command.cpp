#include "platform/db/Command.h"

#include "platform/db/Connection.h"
#include "platform/db/Native.h"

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
    warnings_ = 0;
    const QString statement = text();
    native::Outcome out = native::run(connection_, statement, nullptr);
    rowsAffected_ = out.rowsAffected;
    warnings_ = out.warnings;
    if (out.error.isSet()) {
        error_ = out.error;
        return false;
    }
    return true;
}

} // namespace db
