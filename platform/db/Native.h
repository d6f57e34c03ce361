#pragma once

// Statement execution on the client library's handle, shared by Query, Command and
// BulkLoader. Internal to platform/db.

#include "platform/db/Error.h"

#include <QByteArray>

struct st_mysql_res;

namespace db {
class Connection;

namespace native {

struct Outcome
{
    Error error;
    qint64 rowsAffected = 0; // summed over the statements that return no rows
    unsigned warnings = 0;
};

// Sends the statement text (one or several statements) and walks every result, so
// that the failure of any statement is reported and the connection is left ready.
// When firstRows is given, the first result set is handed over (the caller frees it
// with freeResult); other result sets are discarded.
Outcome run(Connection *connection, const QString &statement, st_mysql_res **firstRows);
Outcome runUtf8(Connection *connection, const QByteArray &utf8, const QString &shown,
                st_mysql_res **firstRows);
void freeResult(st_mysql_res *result);

} // namespace native
} // namespace db
