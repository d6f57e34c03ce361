// The call-server simulator's WebSocket message handler: JSON commands (upload,
// download, deleteFile, updateAPP) and the uploaded files' bytes, from two consoles,
// without a socket and without a database (every statement fails, as with a server
// that went away).
//
// Input: messages, each one byte of kind (bit 0: binary, bit 1: the second console),
// two bytes of length (little endian) and the message's bytes.
// Checks: files are written and removed only inside the announcement folder; the
// update program and everything beside the folder stay as they were.

#include "FuzzSupport.h"

#include "tools/callserver/CallServer.h"
#include "tools/callserver/Database.h"

#include <QDirIterator>
#include <QFileInfo>
#include <QWebSocket>

namespace {

QString root()
{
    return fuzz::tempFolder() + QStringLiteral("/root");
}

QString serverFolder()
{
    return root() + QStringLiteral("/server");
}

QString ment()
{
    return serverFolder() + QStringLiteral("/ment");
}

bool insideMent(const QString &path)
{
    return QDir::cleanPath(path).startsWith(QDir::cleanPath(ment()) + QLatin1Char('/'));
}

// Every file and folder under the root outside the announcement folder, with its content.
QStringList beside()
{
    QStringList found;
    QDirIterator it(root(), QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString p = it.next();
        if (insideMent(p))
            continue;
        QFile f(p);
        found << p + QLatin1Char('=') +
                (QFileInfo(p).isFile() && f.open(QIODevice::ReadOnly)
                     ? QString::fromLatin1(f.readAll().toHex())
                     : QString());
    }
    found.sort();
    return found;
}

void put(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    FUZZ_CHECK(f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzz::initApp();
    static callserver::Database db(QStringLiteral("fuzz"));

    QDir(root()).removeRecursively();
    FUZZ_CHECK(QDir().mkpath(ment()));
    put(root() + QStringLiteral("/outside.wav"), "RIFF-outside");
    put(serverFolder() + QStringLiteral("/update.exe"), "new program");
    put(serverFolder() + QStringLiteral("/update.exe.sig"), "signature");
    put(ment() + QStringLiteral("/a.wav"), "RIFF-a");
    const QStringList besideBefore = beside();

    callserver::CallServer::Config config;
    config.folder = serverFolder();
    config.updateProgram = serverFolder() + QStringLiteral("/update.exe");
    config.maxMessageBytes = 1 << 20;
    callserver::CallServer server(db, config);
    QWebSocket consoles[2];

    size_t at = 0;
    while (at + 3 <= size) {
        const uint8_t kind = data[at];
        const size_t length =
            qMin<size_t>(size_t(data[at + 1]) | size_t(data[at + 2]) << 8, size - at - 3);
        const char *bytes = reinterpret_cast<const char *>(data + at + 3);
        at += 3 + length;
        QWebSocket *console = &consoles[(kind >> 1) & 1];
        if (kind & 1)
            server.onBinary(console, QByteArray(bytes, qsizetype(length)));
        else
            server.onText(console, QString::fromUtf8(bytes, qsizetype(length)));
    }
    FUZZ_CHECK(beside() == besideBefore);
    return 0;
}
