#include "platform/db/Native.h"

#include "platform/db/Connection.h"

#include <mysql.h>

namespace db::native {

namespace {
Error lastError(MYSQL *h, const QString &statement)
{
    Error e;
    e.code = mysql_errno(h);
    e.message = QString::fromUtf8(mysql_error(h));
    if (e.code == 0)
        e.code = 2000;
    e.statement = statement;
    return e;
}
} // namespace

Outcome run(Connection *connection, const QString &statement, st_mysql_res **firstRows)
{
    return runUtf8(connection, statement.toUtf8(), statement, firstRows);
}

Outcome runUtf8(Connection *connection, const QByteArray &utf8, const QString &shown,
                st_mysql_res **firstRows)
{
    Outcome out;
    if (firstRows)
        *firstRows = nullptr;
    MYSQL *h = connection ? connection->handle() : nullptr;
    if (!h) {
        out.error.code = 2006;
        out.error.message = QStringLiteral("not connected");
        out.error.statement = shown;
        return out;
    }
    if (mysql_real_query(h, utf8.constData(), static_cast<unsigned long>(utf8.size())) != 0) {
        out.error = lastError(h, shown);
        return out;
    }
    bool first = true;
    for (;;) {
        MYSQL_RES *res = mysql_store_result(h);
        if (res) {
            if (first && firstRows)
                *firstRows = res;
            else
                mysql_free_result(res);
        } else if (mysql_field_count(h) != 0) {
            // A statement with rows whose rows could not be read.
            if (!out.error.isSet())
                out.error = lastError(h, shown);
        } else {
            const my_ulonglong n = mysql_affected_rows(h);
            if (n != static_cast<my_ulonglong>(-1))
                out.rowsAffected += static_cast<qint64>(n);
        }
        out.warnings += mysql_warning_count(h);
        first = false;
        const int status = mysql_next_result(h);
        if (status == 0)
            continue;
        if (status > 0 && !out.error.isSet())
            out.error = lastError(h, shown);
        break;
    }
    if (out.error.isSet() && firstRows && *firstRows) {
        mysql_free_result(*firstRows);
        *firstRows = nullptr;
    }
    return out;
}

void freeResult(st_mysql_res *result)
{
    if (result)
        mysql_free_result(result);
}

} // namespace db::native
