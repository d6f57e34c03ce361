/*
 * Builds the audit row of one bulk import. The chosen file is hashed with SHA-256 in 1 MiB blocks.
 * Its size and hash, the result's counts, the call-list column map and how the load ended are
 * joined into one detail text that audit::record writes. The row's count is the rows added, and
 * its target is the job's number for a call list or "inhibit" otherwise.
 */
#include "import/ImportAudit.h"

#include "audit/Audit.h"

#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>

namespace import {

bool fileDigest(const QString &path, qint64 *size, QByteArray *sha256Hex)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return false;
    QCryptographicHash hash(QCryptographicHash::Sha256);
    // One 1 MiB buffer is reused for every read; it starts uninitialized because only the n bytes
    // each read returns are hashed.
    QByteArray block(1 << 20, Qt::Uninitialized);
    qint64 total = 0;
    for (;;) {
        const qint64 n = f.read(block.data(), block.size());
        // A read error returns false and leaves *size and *sha256Hex untouched, so a half-hashed
        // file never yields a digest.
        if (n < 0)
            return false;
        if (n == 0)
            break;
        hash.addData(QByteArrayView(block.constData(), n));
        total += n;
    }
    *size = total;
    *sha256Hex = hash.result().toHex();
    return true;
}

bool recordImport(db::Connection *connection, const Options &options, const QString &file,
                  const Result &result, qint64 removed, bool cancelled, const QString &source)
{
    const bool callList = options.target == Target::CallList;
    qint64 size = -1;
    QByteArray sha;
    QStringList parts;
    parts << QStringLiteral("file=%1").arg(QFileInfo(file).fileName());
    // When the file cannot be read, size and sha256 are left out but the row is still written. The
    // file part holds only the name, not the folder.
    if (fileDigest(file, &size, &sha))
        parts << QStringLiteral("size=%1").arg(size) << QStringLiteral("sha256=%1").arg(
                     QString::fromLatin1(sha));
    parts << QStringLiteral("lines=%1").arg(result.lines)
          << QStringLiteral("added=%1").arg(result.added)
          << QStringLiteral("rejected=%1").arg(result.skipped);
    // A file not read in the loader's own layout: the columns it was read by.
    if (callList && !options.columns.sameLayout())
        parts << QStringLiteral("columns=%1").arg(options.columns.text());
    if (callList && options.columns.header)
        parts << QStringLiteral("header");
    // removed < 0 means no clean-up ran, so the part is omitted; 0 is still written as
    // "inhibitRemoved=0".
    if (callList && removed >= 0)
        parts << QStringLiteral("inhibitRemoved=%1").arg(removed);
    if (cancelled)
        parts << QStringLiteral("cancelled");
    if (result.failed)
        parts << QStringLiteral("failed");
    parts << QStringLiteral("source=%1").arg(source);
    return audit::record(connection,
                         {callList ? QStringLiteral("import.calllist") : QStringLiteral("import.inhibit"),
                          callList ? QString::number(options.jobId) : QStringLiteral("inhibit"),
                          result.added, audit::join(parts)});
}

} // namespace import
