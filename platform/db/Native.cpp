#include "platform/db/Native.h"

#include "platform/db/Connection.h"
#include "platform/db/Wait.h"

#include <mysql.h>

namespace db {

bool Warning::changesValue() const
{
    switch (code) {
    case 1048: // NULL for a NOT NULL column: the column's default stored instead
    case 1261: // a LOAD DATA row had too few fields: the rest got defaults
    case 1262: // a LOAD DATA row had more fields than columns
    case 1263: // NULL given for a NOT NULL column
    case 1264: // out of range
    case 1265: // data truncated
    case 1300: // invalid character string
    case 1366: // incorrect value for the column, characters that cannot be held
    case 1406: // data too long
        return level != QLatin1String("Note");
    default:
        return false;
    }
}

bool Warning::losesCharacters() const
{
    return (code == 1366 && message.startsWith(QLatin1String("Incorrect string value"))) ||
        code == 1300;
}

qint64 Warnings::valuesChanged() const
{
    qint64 n = 0;
    for (const Warning &w : listed)
        n += w.changesValue() ? 1 : 0;
    if (lastCount > unsigned(listed.size()))
        n += lastCount - unsigned(listed.size());
    return n;
}

qint64 Warnings::charactersLost() const
{
    qint64 n = 0;
    for (const Warning &w : listed)
        n += w.losesCharacters() ? 1 : 0;
    return n;
}

const Warning *Warnings::firstChange() const
{
    for (const Warning &w : listed) {
        if (w.changesValue())
            return &w;
    }
    return nullptr;
}

namespace native {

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

// SHOW WARNINGS of the statement that ran last. A failure to read them leaves the
// list short, which counts the missing ones as changed values.
QVector<Warning> showWarnings(MYSQL *h)
{
    QVector<Warning> out;
    static const char sql[] = "SHOW WARNINGS";
    if (mysql_real_query(h, sql, sizeof(sql) - 1) != 0)
        return out;
    MYSQL_RES *res = mysql_store_result(h);
    if (res) {
        if (mysql_num_fields(res) >= 3) {
            while (MYSQL_ROW row = mysql_fetch_row(res)) {
                Warning w;
                w.level = QString::fromUtf8(row[0]);
                w.code = QByteArray(row[1]).toUInt();
                w.message = QString::fromUtf8(row[2]);
                out << w;
            }
        }
        mysql_free_result(res);
    }
    while (mysql_next_result(h) == 0) {
        if (MYSQL_RES *more = mysql_store_result(h))
            mysql_free_result(more);
    }
    return out;
}

int refuseInit(void **ptr, const char *, void *)
{
    *ptr = nullptr;
    return 1;
}

int refuseRead(void *, char *, unsigned int)
{
    return -1;
}

void refuseEnd(void *) { }

int refuseError(void *, char *buffer, unsigned int length)
{
    static const char text[] = "reading local files is not enabled on this connection";
    if (length > 0) {
        const unsigned int n = qMin<unsigned int>(length - 1, sizeof(text) - 1);
        memcpy(buffer, text, n);
        buffer[n] = '\0';
    }
    return 2000;
}

// Sends the text and reads every result: the part of a statement that waits for the
// server, so it touches nothing but the handle and out.
void exchange(MYSQL *h, const QByteArray &utf8, const QString &shown, st_mysql_res **firstRows,
              Outcome *outcome)
{
    Outcome &out = *outcome;
    if (mysql_real_query(h, utf8.constData(), static_cast<unsigned long>(utf8.size())) != 0) {
        out.error = lastError(h, shown);
        return;
    }
    for (;;) {
        MYSQL_RES *res = mysql_store_result(h);
        if (res) {
            // The first result set of the text, whichever statement returned it.
            if (firstRows && !*firstRows)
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
        out.warnings.lastCount = mysql_warning_count(h);
        out.warnings.count += out.warnings.lastCount;
        const int status = mysql_next_result(h);
        if (status == 0)
            continue;
        // The client library reports some failures of a later statement (a refused
        // local file among them) as the end of the results: its error tells.
        if ((status > 0 || mysql_errno(h) != 0) && !out.error.isSet())
            out.error = lastError(h, shown);
        break;
    }
    if (out.error.isSet()) {
        if (firstRows && *firstRows) {
            mysql_free_result(*firstRows);
            *firstRows = nullptr;
        }
        return;
    }
    if (out.warnings.lastCount > 0)
        out.warnings.listed = showWarnings(h);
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
    if (!connection) {
        out.error.code = 2006;
        out.error.message = QStringLiteral("not connected");
        out.error.statement = shown;
        return out;
    }
    switch (connection->beginStatement(utf8, shown, &out.error)) {
    case Readiness::Failed:
        return out;
    case Readiness::Done:
        return out;
    case Readiness::Run:
        break;
    }
    MYSQL *h = connection->handle();
    const bool inTransaction = (h->server_status & SERVER_STATUS_IN_TRANS) != 0;
    // The exchange with the server runs away from the window thread (see runAway).
    const bool finished = runAway(connection, [&] { exchange(h, utf8, shown, firstRows, &out); });
    if (!finished) {
        // Stopped by the operator: the socket was cut, so the connection is lost. A
        // statement that ended before the stop reached it keeps its outcome.
        if (out.error.isSet() && firstRows && *firstRows) {
            mysql_free_result(*firstRows);
            *firstRows = nullptr;
        }
        Error cut = out.error;
        if (!cut.isSet())
            cut.message = QStringLiteral("the statement ended before it was stopped");
        connection->markInterrupted(cut, inTransaction);
        if (out.error.isSet()) {
            out.error = connection->lossError();
            out.error.statement = shown;
        }
        return out;
    }
    if (out.error.isSet()) {
        connection->statementFailed(out.error, inTransaction, utf8);
        return out;
    }
    connection->statementSucceeded(utf8);
    return out;
}

void freeResult(st_mysql_res *result)
{
    if (result)
        mysql_free_result(result);
}

void refuseLocalFiles(st_mysql *handle)
{
    if (!handle)
        return;
    unsigned int off = 0;
    mysql_options(handle, MYSQL_OPT_LOCAL_INFILE, &off);
    mysql_set_local_infile_handler(handle, refuseInit, refuseRead, refuseEnd, refuseError, nullptr);
}

void appendEscaped(QByteArray &out, QByteArrayView utf8, bool noBackslashEscapes)
{
    if (noBackslashEscapes) {
        for (const char ch : utf8) {
            if (ch == '\'')
                out += '\'';
            out += ch;
        }
        return;
    }
    for (const char ch : utf8) {
        switch (ch) {
        case '\0':
            out += "\\0";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\\':
            out += "\\\\";
            break;
        case '\'':
            out += "\\'";
            break;
        case '"':
            out += "\\\"";
            break;
        case '\x1a':
            out += "\\Z";
            break;
        default:
            out += ch;
        }
    }
}

} // namespace native
} // namespace db
