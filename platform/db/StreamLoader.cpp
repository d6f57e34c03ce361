/*
 * Sends rows the caller has already built to the server, either as one UTF-8 statement through
 * native::runUtf8 or by LOAD DATA LOCAL, where loadLocal writes the tab-separated rows to a
 * temporary file and passes that file's name to loadLocalFile. The constructor reads once whether
 * the server runs with NO_BACKSLASH_ESCAPES. loadLocal uses that flag to word its clauses, and
 * callers read it for appendQuoted. quoteName, appendTsv and appendQuoted only build text and
 * never touch the connection.
 */
#include "platform/db/StreamLoader.h"

#include "platform/db/Connection.h"
#include "platform/db/LocalFile.h"
#include "platform/db/Native.h"

#include <QDir>
#include <QTemporaryFile>

#include <mysql.h>

namespace db {

namespace {

// Copies the three fields of the native result into the loader's own Outcome.
StreamLoader::Outcome toOutcome(const native::Outcome &n)
{
    StreamLoader::Outcome o;
    o.error = n.error;
    o.rowsAffected = n.rowsAffected;
    o.warnings = n.warnings;
    return o;
}

} // namespace

StreamLoader::StreamLoader(Connection *connection)
    : connection_(connection)
{
    // Without a connection or handle, or when the status query fails, noBackslash_ stays false and
    // the default escaping mode is assumed.
    if (MYSQL *h = connection_ ? connection_->handle() : nullptr) {
        unsigned status = 0;
        if (mariadb_get_infov(h, MARIADB_CONNECTION_SERVER_STATUS, &status) == 0)
            noBackslash_ = (status & SERVER_STATUS_NO_BACKSLASH_ESCAPES) != 0;
    }
}

// Backticks inside the name are doubled and the whole is wrapped in backticks: a`b becomes `a``b`.
QByteArray StreamLoader::quoteName(const QString &name)
{
    QByteArray n = name.toUtf8();
    n.replace('`', "``");
    return '`' + n + '`';
}

StreamLoader::Outcome StreamLoader::loadLocal(const QString &table, const QStringList &columns,
                                              QByteArrayView rows)
{
    Outcome out;
    // The rows go through a private file of our own, which is the only file the
    // connection hands to the server (see LocalFile.h).
    QTemporaryFile file(QDir::temp().filePath(QStringLiteral("vanto-load-XXXXXX.tsv")));
    // Every byte must reach the file and be flushed before the server reads it; a failed open, a
    // short write or a failed flush ends the load before any statement runs.
    if (!file.open() || file.write(rows.data(), rows.size()) != rows.size() || !file.flush()) {
        out.error.code = 29;
        out.error.message =
            QStringLiteral("cannot write %1: %2").arg(file.fileName(), file.errorString());
        return out;
    }
    QString sql = QStringLiteral("LOAD DATA LOCAL INFILE ? INTO TABLE %1 CHARACTER SET utf8mb4 "
                                 "FIELDS TERMINATED BY '\\t' ESCAPED BY '\\\\' "
                                 "LINES TERMINATED BY '\\n'")
                      .arg(QString::fromUtf8(quoteName(table)));
    // Under NO_BACKSLASH_ESCAPES the server takes backslashes in literals as themselves, so the
    // tab and the line feed go in as the characters themselves and the escape as a single
    // backslash.
    if (noBackslash_) {
        // The clauses above are written for the default escaping mode.
        sql.replace(QStringLiteral("'\\t' ESCAPED BY '\\\\'"),
                    QStringLiteral("'\t' ESCAPED BY '\\'"));
        sql.replace(QStringLiteral("BY '\\n'"), QStringLiteral("BY '\n'"));
    }
    // The columns become a list such as (`a`,`b`); with none listed, no list is added and the
    // server fills the table's columns in their order.
    for (int c = 0; c < columns.size(); ++c) {
        sql += c ? QStringLiteral(",") : QStringLiteral(" (");
        sql += QString::fromUtf8(quoteName(columns.at(c)));
    }
    if (!columns.isEmpty())
        sql += QLatin1Char(')');
    const LoadResult r = loadLocalFile(connection_, sql, file.fileName());
    out.error = r.error;
    out.rowsAffected = r.rowsAffected;
    out.warnings = r.warnings;
    return out;
}

bool StreamLoader::localLoadAccepted(const QString &table)
{
    // Loads an empty file, so no row changes; any error, a refused local load included, gives
    // false.
    Outcome o = loadLocal(table, {}, QByteArrayView());
    if (o.error.isSet())
        return false;
    return true;
}

StreamLoader::Outcome StreamLoader::run(const QByteArray &utf8)
{
    // Besides the full statement, at most its first 2000 bytes go to runUtf8 as its text.
    return toOutcome(
        native::runUtf8(connection_, utf8, QString::fromUtf8(utf8.left(2000)), nullptr));
}

void StreamLoader::appendTsv(QByteArray &out, QByteArrayView utf8)
{
    // Runs of plain bytes are copied whole.
    const char *p = utf8.data();
    const char *end = p + utf8.size();
    while (p < end) {
        const char *run = p;
        // Stops at the five bytes that need an escape; a, tab, b appends a, then \t, then b.
        while (p < end && *p != '\t' && *p != '\n' && *p != '\r' && *p != '\\' && *p != '\0')
            ++p;
        if (p > run)
            out.append(run, p - run);
        if (p == end)
            break;
        // A NUL byte is the only case left for default and is written as \0.
        switch (*p++) {
        case '\t':
            out += "\\t";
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
        default:
            out += "\\0";
            break;
        }
    }
}

void StreamLoader::appendQuoted(QByteArray &out, QByteArrayView utf8, bool noBackslashEscapes)
{
    out += '\'';
    native::appendEscaped(out, utf8, noBackslashEscapes);
    out += '\'';
}

} // namespace db
