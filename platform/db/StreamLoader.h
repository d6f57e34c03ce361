#pragma once

#include "platform/db/Error.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringList>

namespace db {

class Connection;

// Sends rows the caller has already turned into statement text or tab-separated
// data, for loaders that build their next batch while the server stores the last.
//
// LOAD DATA LOCAL goes through db::loadLocalFile with a private temporary file holding
// the caller's rows: the one file the connection hands to the server.
class StreamLoader
{
public:
    struct Outcome
    {
        Error error;
        qint64 rowsAffected = 0;
        Warnings warnings;
    };

    explicit StreamLoader(Connection *connection);

    // Whether the server takes LOAD DATA LOCAL on this connection: a load of nothing
    // into the table (no row changes either way).
    bool localLoadAccepted(const QString &table);

    // LOAD DATA LOCAL of tab-separated UTF-8 rows (as appendTsv writes them) into the
    // table's listed columns.
    Outcome loadLocal(const QString &table, const QStringList &columns, QByteArrayView rows);

    // Runs one statement given as UTF-8 text (a multi-row INSERT).
    Outcome run(const QByteArray &utf8);

    // Whether quotes are escaped by doubling only (the server's NO_BACKSLASH_ESCAPES);
    // read when the loader is made, for appendQuoted.
    bool noBackslashEscapes() const { return noBackslash_; }

    // Row-building helpers; they touch no connection, so a worker thread may use them.
    // A field of tab-separated data: tab, line feed, carriage return and backslash
    // escaped with a backslash.
    static void appendTsv(QByteArray &out, QByteArrayView utf8);
    static void appendTsvNull(QByteArray &out) { out += "\\N"; }
    // A quoted SQL string literal of UTF-8 text.
    static void appendQuoted(QByteArray &out, QByteArrayView utf8, bool noBackslashEscapes);
    static QByteArray quoteName(const QString &name);

private:
    Connection *connection_;
    bool noBackslash_ = false;
};

} // namespace db
