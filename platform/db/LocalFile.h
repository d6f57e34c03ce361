#pragma once

// Loading a file the console chose with LOAD DATA LOCAL INFILE.
//
// A LOAD DATA LOCAL statement makes the server ask the client for a file by name,
// and a server (or anything posing as one) may ask for any file it likes. So every
// Connection refuses such requests, and loadLocalFile allows them for the length of
// one statement text and for one file only: the server must ask for exactly the path
// the first ? was filled with, and that file is what is sent. A request for any
// other name is answered with no data (the server stores no row for it) and the load
// fails with an error naming what was asked for. Afterwards the connection refuses
// local files again.
//
// Usage:
//   db::LoadResult r = db::loadLocalFile(&conn,
//       "LOAD DATA LOCAL INFILE ? INTO TABLE inhibit CHARACTER SET utf8mb4 "
//       "(number) SET count=?", path, {0});
//   if (!r.ok()) show r.error; else r.rowsAffected, r.warnings.valuesChanged() ...
//
// The first ? of the statement is filled with the path, the following ones with
// values, as Connection::fill does. LOAD DATA LOCAL turns values it cannot store
// into warnings, not errors, whatever the sql_mode (a text too long is cut, a character
// the table's character set cannot hold becomes '?'): check
// warnings.valuesChanged() and warnings.charactersLost().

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
