#pragma once

// Statement execution on the client library's handle, shared by Query, Command,
// BulkLoader and the local-file loader. Internal to platform/db.

#include "platform/db/Error.h"

#include <QByteArray>
#include <QByteArrayView>

struct st_mysql;
struct st_mysql_res;

namespace db {
class Connection;

namespace native {

struct Outcome
{
    Error error;
    qint64 rowsAffected = 0; // summed over the statements that return no rows
    Warnings warnings;
};

// Sends the statement text (one or several statements) and walks every result, so
// that the failure of any statement is reported and the connection is left ready.
// When firstRows is given, the first result set is handed over (the caller frees it
// with freeResult), whichever statement of the text returned it; other result sets
// are discarded. When the last statement warned, its warnings are read with SHOW
// WARNINGS.
Outcome run(Connection *connection, const QString &statement, st_mysql_res **firstRows);
Outcome runUtf8(Connection *connection, const QByteArray &utf8, const QString &shown,
                st_mysql_res **firstRows);
void freeResult(st_mysql_res *result);

// Appends UTF-8 text escaped for a quoted literal the way the client library escapes it
// for a utf8mb4 connection: by doubling quotes under the server's NO_BACKSLASH_ESCAPES,
// else with backslashes (NUL, line feed, carriage return, backslash, quotes, Ctrl-Z).
// For work away from the connection: a worker thread, or no connection open.
void appendEscaped(QByteArray &out, QByteArrayView utf8, bool noBackslashEscapes);

// The statement text holds one statement, and it is an INSERT, UPDATE or REPLACE
// (comments and a trailing ";" aside): one that stores values.
bool isSingleDataChange(const QString &text, bool noBackslashEscapes);

// Requests of the server for a local file (LOAD DATA LOCAL) are refused on the
// handle: the client library's permission is cleared and a handler that opens no
// file is installed. Done when a connection opens and after each chosen load.
void refuseLocalFiles(st_mysql *handle);

} // namespace native
} // namespace db
