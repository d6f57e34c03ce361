#pragma once

#include "import/BulkImport.h"

#include <QString>

namespace db {
class Connection;
}

namespace import {

// The size and SHA-256 (hex) of a file, read in blocks; false when it cannot be read.
bool fileDigest(const QString &path, qint64 *size, QByteArray *sha256Hex);

// The audit row of a bulk import that read its file: "import.calllist" (target the job's
// number) or "import.inhibit" (target "inhibit"), rows added, and as detail the file's
// name, size and SHA-256, the lines rejected, the do-not-call numbers the clean-up took
// out of the job (removed < 0: none ran), how it ended and where it was started from;
// for a call list read through a column map, the map ("columns=number=C,infor1=A") and
// "header" when its first line was skipped.
// `file` is the file the operator chose (a workbook before its conversion).
bool recordImport(db::Connection *connection, const Options &options, const QString &file,
                  const Result &result, qint64 removed, bool cancelled, const QString &source);

} // namespace import
