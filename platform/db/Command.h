#pragma once

#include "platform/db/Error.h"

#include <QObject>
#include <QVariantList>

namespace db {

class Connection;

// Runs a statement text that returns no rows. The text may hold several statements
// separated by ";": every result is walked and the first failure is reported.
//
// A value the server stored other than it was given (cut to the column's length,
// out of range, characters the column's character set cannot hold turned into '?')
// is a failure, although a server whose sql_mode is not strict only warns about it.
// A text of one INSERT, UPDATE or REPLACE runs in a transaction of its own
// (or behind a savepoint inside the caller's transaction) and is taken back then, so
// nothing changed is stored. In a text of several statements only the last one's
// warnings can be read: it fails the same way, but what the text did stays.
// A statement that made the server take back the caller's whole transaction leaves the
// connection's transactionAborted() set; the caller's transaction is gone, not only
// this statement.
class Command : public QObject
{
    Q_OBJECT
public:
    explicit Command(Connection *connection = nullptr, QObject *parent = nullptr);

    void setConnection(Connection *connection) { connection_ = connection; }
    Connection *connection() const { return connection_; }

    void setSql(const QString &pattern, const QVariantList &values = {});
    QString sql() const { return pattern_; }
    QVariantList values() const { return values_; }
    QString text() const; // the pattern with the values filled in
    void clear();

    bool execute();
    bool execute(const QString &pattern, const QVariantList &values = {});

    qint64 rowsAffected() const { return rowsAffected_; } // summed over all statements
    unsigned warningCount() const { return warnings_.count; }
    const Warnings &warnings() const { return warnings_; }
    const Error &lastError() const { return error_; }

private:
    Connection *connection_ = nullptr;
    QString pattern_;
    QVariantList values_;
    qint64 rowsAffected_ = 0;
    Warnings warnings_;
    Error error_;
};

} // namespace db
