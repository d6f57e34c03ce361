#pragma once

// Loading a file the console chose with LOAD DATA LOCAL INFILE.
//
// A LOAD DATA LOCAL statement makes the server ask the client for a file by name,
// and a server (or anything posing as one) may ask for any file it likes. So every
// Connection refuses such requests, and loadLocalFile allows them for the length of
// one statement text and for one file only: the server must ask for exactly the name
// that the statement gave, and the file read is the one the caller named, whatever
// else the server asks for. Everything else the server asks for is refused and
// fails the statement.
//
// Usage:
//   db::LoadResult r = db::loadLocalFile(&conn,
//       "LOAD DATA LOCAL INFILE ? INTO TABLE inhibit CHARACTER SET utf8mb4 "
//       "LINES TERMINATED BY '\n' (number) SET date=?", path, {QDate::currentDate()});
//   if (!r.ok()) show r.error; else rows r.rowsAffected, r.warnings.valuesChanged() ...
//
// The first ? of the statement is filled with the path, the following ones with
// values, as Connection::fill does. The server turns values it cannot store into
// warnings, not errors (a text too long, a character the table's character set
// cannot hold becomes '?'): check warnings.valuesChanged() and charactersLost().

#include "platform/db/Error.h"

#include <QString>
#include <QVariantList>

namespace db {

class Connection;

struct LoadResult
{
    Error error; // the statement failed, or the server asked for another file
    qint64 rowsAffected = 0; // rows the server stored
    Warnings warnings; // what the server changed while storing them

    bool ok() const { return !error.isSet(); }
};

LoadResult loadLocalFile(Connection *connection, const QString &statement, const QString &path,
                         const QVariantList &values = {});

} // namespace db
