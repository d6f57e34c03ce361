// The console's end of the command channel: text messages (JSON commands naming a file
// and a directory) and binary messages (the file that follows), handled as the window
// thread handles them, without a socket. Received files are stored under the working
// folder, opened only when they are sound, and the program update is accepted only as
// update.exe in the working folder.
//
// Input: a first byte choosing the client's state ('U': the console asked for an update;
// 'K': it did, with a signing key set; anything else: it did not), then messages, each one
// byte of kind (odd: binary, even: text), two bytes of length (little endian) and the
// message's bytes.
// Checks: no path the channel builds, stores or opens lies outside the working folder;
// an accepted path lies under ./ment/ or is update.exe or update.exe.sig in the working
// folder itself, and the working folder holds nothing else afterwards (update.exe.sig is
// never stored); nothing beside the working folder is created, changed or removed.

#include "FuzzSupport.h"

#include "channel/Messages.h"
#include "channel/ReceivedFile.h"
#include "channel/WebSocketClient.h"
#include "tests/support/RecordingShell.h"
#include "tests/support/ScriptedPrompt.h"

#include <QDeadlineTimer>
#include <QDirIterator>
#include <QFileInfo>

namespace {

QString root()
{
    return fuzz::tempFolder() + QStringLiteral("/root");
}

QString work()
{
    return root() + QStringLiteral("/work");
}

bool insideWork(const QString &path)
{
    const QString p = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    return p.startsWith(QDir::cleanPath(work()) + QLatin1Char('/'));
}

// Every file and folder under the root, except what the working folder holds.
QStringList beside()
{
    QStringList found;
    QDirIterator it(root(), QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString p = it.next();
        if (!insideWork(p))
            found << p;
    }
    found.sort();
    return found;
}

QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("(missing)");
}

void checkConfinement(const QString &directory, const QString &fileName)
{
    const channel::ReceivedPath p = channel::confineReceivedPath(work(), directory, fileName);
    if (!p.ok()) {
        FUZZ_CHECK(p.absolute.isEmpty());
        return;
    }
    FUZZ_CHECK(insideWork(p.absolute));
    FUZZ_CHECK(QDir::isAbsolutePath(p.absolute));
    const QStringList parts = QDir(work()).relativeFilePath(p.absolute).split(QLatin1Char('/'));
    for (const QString &part : parts)
        FUZZ_CHECK(channel::isPortableName(part));
    if (p.kind == channel::ReceivedKind::Announcement) {
        FUZZ_CHECK(parts.size() >= 2 && parts.first() == QLatin1String("ment"));
    } else {
        FUZZ_CHECK(parts.size() == 1);
        const QString name = parts.first().toLower();
        FUZZ_CHECK(
            (p.kind == channel::ReceivedKind::Program && name == QLatin1String("update.exe")) ||
            (p.kind == channel::ReceivedKind::Signature &&
             name == QLatin1String("update.exe.sig")));
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzz::initApp();
    if (size < 1)
        return 0;
    static testsupport::ScriptedPrompt prompt;
    static testsupport::RecordingShell shell;
    prompt.reset();
    shell.reset();

    // A fresh working folder with the program file, beside a file that must stay as it is.
    QDir(root()).removeRecursively();
    FUZZ_CHECK(QDir().mkpath(work()));
    const QString program = work() + QStringLiteral("/VantoManager.exe");
    const QString outside = root() + QStringLiteral("/outside.wav");
    {
        QFile p(program), o(outside);
        FUZZ_CHECK(p.open(QIODevice::WriteOnly) && p.write("old program") > 0);
        FUZZ_CHECK(o.open(QIODevice::WriteOnly) && o.write("RIFF-outside") > 0);
    }
    const QStringList besideBefore = beside();

    const char mode = char(data[0]);
    channel::WebSocketClient client(QStringLiteral("127.0.0.1"), work());
    channel::ChannelSettings settings;
    if (mode == 'K') // a key whose signature no fuzzed input will forge
        settings.updatePublicKey =
            QStringLiteral("d75a980182b10ab7d54bfed3c964073a0ee172f3daa62325af021a68f707511a");
    client.configure(settings);
    client.setProgramFile(program);
    client.setUpdaterProgram(QStringLiteral("/bin/true"));
    QStringList stored;
    QObject::connect(&client, &channel::WebSocketClient::fileStored, &client,
                     [&stored](const QString &path) { stored << path; });
    if (mode == 'U' || mode == 'K') {
        // Connected: the console sends its update request a moment later.
        client.WebSocketClientConnect();
        QDeadlineTimer deadline(2000);
        while (!client.updateRequested() && !deadline.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        FUZZ_CHECK(client.updateRequested());
    }

    // Received files are written on the channel's own thread, and the socket holds
    // further messages back meanwhile: so does this feed, and at the end it waits until
    // every file is there or dropped.
    const auto settle = [&client] {
        QDeadlineTimer deadline(10000);
        while ((client.isStoring() || client.heldMessageCount() > 0) && !deadline.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        FUZZ_CHECK(!client.isStoring());
    };
    size_t at = 1;
    while (at + 3 <= size) {
        settle();
        const uint8_t kind = data[at];
        const size_t length =
            qMin<size_t>(size_t(data[at + 1]) | size_t(data[at + 2]) << 8, size - at - 3);
        const char *bytes = reinterpret_cast<const char *>(data + at + 3);
        at += 3 + length;
        if (kind & 1) {
            client.WebSocketClientBinary(QByteArray(bytes, qsizetype(length)));
        } else {
            const QString text = QString::fromUtf8(bytes, qsizetype(length));
            client.WebSocketClientMessage(text);
            if (const auto command = channel::parseCommand(text))
                checkConfinement(command->directory, command->fileName);
        }
    }
    settle();
    FUZZ_CHECK(client.heldMessageCount() == 0);

    for (const QString &path : std::as_const(stored))
        FUZZ_CHECK(insideWork(path));
    for (const testsupport::RecordingShell::Request &r : std::as_const(shell.requests)) {
        FUZZ_CHECK(r.kind == QLatin1String("open"));
        FUZZ_CHECK(insideWork(r.path));
    }
    FUZZ_CHECK(beside() == besideBefore);
    // The working folder itself holds the program, ./ment/ and at most the update.
    for (const QString &name : QDir(work()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot |
                                                      QDir::Hidden | QDir::System))
        FUZZ_CHECK(name == QLatin1String("VantoManager.exe") || name == QLatin1String("ment") ||
                   name.compare(QLatin1String("update.exe"), Qt::CaseInsensitive) == 0);
    FUZZ_CHECK(readAll(outside) == "RIFF-outside");
    // The program itself is only ever replaced by the helper, after the console ended.
    FUZZ_CHECK(readAll(program) == "old program");
    return 0;
}
