// One abuse of the command channel at full size against the console's own channel code,
// with the working folder a fresh folder inside another fresh folder:
//
//   bench_channel_abuse --abuse NAME [--db-port N ...]   (bench/channel-abuse runs them all)
//
// Prints one line: the longest pause of the window thread (a 10 ms timer's worst gap; the
// same less the time the thread waited for a core; the processor time the thread spent
// inside it), messages handled and refused, how the
// channel ended, resident memory before and at its peak, entries that changed outside the
// working folder and files left in it that should not be there.
// With --db-port the flood goes to the announcement window open on that database.

#include "../tests/channel/AbusiveServer.h"
#include "ChannelBench.h"
#include "campaign/TfmEditMentFile.h"
#include "channel/WebSocketClient.h"
#include "platform/db/Connection.h"
#include "platform/shell/Shell.h"
#include "platform/ui/Prompt.h"
#include "session/Session.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QDirIterator>
#include <QEventLoop>
#include <QSet>
#include <QTemporaryDir>

#include <cstdio>
#include <functional>
#include <memory>

namespace {

// Boxes are counted, not shown; the desktop's player is not started.
class CountingPrompt : public ui::Prompt
{
public:
    int boxes = 0;
    void message(QWidget *, const QString &) override { ++boxes; }
    void error(QWidget *, const QString &) override { ++boxes; }
    void warning(QWidget *, const QString &) override { ++boxes; }
};

// The process's resident memory now and at its peak, in MB.
double statusMb(const char *field)
{
    // Reads the Linux per-process status file, whose lines look like "VmHWM:  204800 kB": the
    // first number after the field is in kB, so that example gives 200.0. Returns -1 when the file
    // cannot be opened or no line starts with the field.
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : f.readAll().split('\n')) {
        // The field is passed with its colon, so "VmRSS:" matches only that line and not a longer
        // name that begins the same way.
        if (line.startsWith(field))
            return line.mid(qstrlen(field)).trimmed().split(' ').first().toDouble() / 1024.0;
    }
    return -1;
}

// Takes a snapshot of every entry under dir, hidden and system ones included, except skip and
// everything inside it. Each entry becomes "relative-path size mtime-ms", with size -1 for a
// symlink, so comparing two snapshots shows entries added, removed, resized or touched.
QSet<QString> listing(const QString &dir, const QString &skip)
{
    QSet<QString> out;
    QDirIterator it(dir, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString rel = QDir(dir).relativeFilePath(it.next());
        // Both the skipped entry itself and its contents are left out; the added slash keeps a
        // neighbour such as "workshop" from being skipped along with "work".
        if (rel == skip || rel.startsWith(skip + QLatin1Char('/')))
            continue;
        const QFileInfo fi = it.fileInfo();
        out.insert(QStringLiteral("%1 %2 %3")
                       .arg(rel)
                       .arg(fi.isSymLink() ? -1 : fi.size())
                       .arg(fi.lastModified().toMSecsSinceEpoch()));
    }
    return out;
}

// Only files count here, not folders, named relative to dir; this is what decides which files were
// left behind in the working folder.
QSet<QString> filesIn(const QString &dir)
{
    QSet<QString> out;
    QDirIterator it(dir, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext())
        out.insert(QDir(dir).relativeFilePath(it.next()));
    return out;
}

// Size of the symmetric difference: an added or removed entry counts 1, a changed one counts 2
// (its old line is gone and a new one appears), so one touched file gives 2.
int changed(const QSet<QString> &a, const QSet<QString> &b)
{
    return int((a - b).size() + (b - a).size());
}

} // namespace

using channelbench::SilentShell;
using channelbench::waitFor;

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QCommandLineParser parser;
    parser.addOption(
        {QStringLiteral("abuse"), QStringLiteral("which abuse"), QStringLiteral("name")});
    parser.addOption(
        {QStringLiteral("db-port"), QStringLiteral("database port"), QStringLiteral("n")});
    parser.addOption({QStringLiteral("db-user"), QStringLiteral("database account"),
                      QStringLiteral("name"), QStringLiteral("vanto")});
    parser.addOption({QStringLiteral("db-name"), QStringLiteral("database"), QStringLiteral("name"),
                      QStringLiteral("vantodata")});
    parser.addOption({QStringLiteral("seconds"), QStringLiteral("flood length"),
                      QStringLiteral("n"), QStringLiteral("5")});
    parser.addOption({QStringLiteral("big-mb"), QStringLiteral("over-limit binary"),
                      QStringLiteral("n"), QStringLiteral("200")});
    parser.process(app);
    const QString name = parser.value(QStringLiteral("abuse"));
    // A default Kind has an empty name, so an unknown --abuse leaves it empty and the run ends
    // with 2; if two kinds share a name, the last one wins.
    abuse::Kind kind {};
    for (const abuse::Kind &k : abuse::kinds())
        if (k.name == name)
            kind = k;
    if (kind.name.isEmpty()) {
        std::fprintf(stderr, "unknown abuse \"%s\"\n", qPrintable(name));
        return 2;
    }

    abuse::Sizes sizes; // the full sizes: 64 MB limit, 200 MB binary, 10,000 a second
    // With the default 5 seconds at 10,000 a second this is 50,000 messages; a --seconds that is
    // not a number gives 0.
    sizes.floodCount = sizes.floodRate * parser.value(QStringLiteral("seconds")).toInt();
    // The default 200 gives 209,715,200 bytes.
    sizes.big = parser.value(QStringLiteral("big-mb")).toLongLong() * 1024 * 1024;

    // The working folder sits two levels down, so changes beside it (in parent) and beside parent
    // (in root) can both be seen; the temporary root is removed when main returns.
    QTemporaryDir root;
    const QString parent = root.filePath(QStringLiteral("parent"));
    const QString sibling = parent + QStringLiteral("/sibling");
    const QString CurDir = parent + QStringLiteral("/work");
    QDir().mkpath(CurDir);
    QDir().mkpath(sibling);
    // The path-trick files are made before the snapshots, so they belong to the baseline and not
    // to what changed.
    if (name == QLatin1String("path tricks") && !abuse::preparePathTricks(CurDir, sibling))
        return 1;
    // Together the two snapshots cover everything under root except the working folder.
    const QSet<QString> parentBefore = listing(parent, QStringLiteral("work"));
    const QSet<QString> rootBefore = listing(root.path(), QStringLiteral("parent"));
    // Files allowed to remain: those present before the abuse, after.wav when the channel should
    // survive it, and the numbered large files for "large files".
    QSet<QString> expected = filesIn(CurDir);
    if (kind.survives)
        expected.insert(QStringLiteral("ment/after.wav"));
    if (name == QLatin1String("large files"))
        for (int i = 1; i <= sizes.largeFiles; ++i)
            expected.insert(QStringLiteral("ment/large%1.wav").arg(i));

    CountingPrompt prompt;
    // Installed before the client and session exist, so every box they raise is counted instead of
    // shown.
    ui::Prompt::install(&prompt);
    SilentShell shell;
    shell::Shell::install(&shell);

    AbusiveServer server;
    channel::WebSocketClient client(QStringLiteral("127.0.0.1"), CurDir);
    channel::ChannelSettings settings;
    settings.maxMessageBytes = sizes.limit;
    client.configure(settings);

    session::Session run(CurDir, QString());
    db::Connection &connection = run.connection();
    std::unique_ptr<TfmEditMentFile> ment;
    int refreshes = 0;
    // The announcement window is opened only for "flood" with --db-port; otherwise the window
    // pointer stays null and refreshes stays 0.
    if (!parser.value(QStringLiteral("db-port")).isEmpty() && name == QLatin1String("flood")) {
        db::ConnectionSettings cs;
        cs.host = QStringLiteral("127.0.0.1");
        cs.port = parser.value(QStringLiteral("db-port")).toInt();
        cs.user = parser.value(QStringLiteral("db-user"));
        cs.password = qEnvironmentVariable("VANTO_DB_PASSWORD", QStringLiteral("vanto-server"));
        cs.database = parser.value(QStringLiteral("db-name"));
        if (!connection.open(cs)) {
            std::fprintf(stderr, "cannot open the database\n");
            return 1;
        }
        ment = std::make_unique<TfmEditMentFile>(run, &client, nullptr);
        ment->show();
        QObject::connect(&client, &channel::WebSocketClient::listChanged, &client,
                         [&refreshes] { ++refreshes; });
    }

    bool stored = false;
    // Each stored file overwrites the flag, so it is true only while the most recent stored path
    // is ment/after.wav.
    QObject::connect(&client, &channel::WebSocketClient::fileStored, &client,
                     [&stored](const QString &path) {
                         stored = path.endsWith(QLatin1String("/ment/after.wav"));
                     });
    client.open(QStringLiteral("127.0.0.1"), server.port());
    if (!waitFor(
            &client, [&] { return client.isOpen() && server.connected(); }, 10000)) {
        std::fprintf(stderr, "the console did not connect\n");
        return 1;
    }
    // Measured once connected, so the baseline includes the open channel but none of the abuse.
    const double rssBefore = statusMb("VmRSS:");

    GuiWatchdog watchdog;
    QElapsedTimer clock;
    clock.start();
    watchdog.start();
    abuse::script(server, name, sizes, sibling);
    // Ends when after.wav is stored or the channel closes, whichever comes first; after 300 s
    // without either, settled is false and the ending reads STUCK.
    const bool settled = waitFor(
        &client, [&] { return stored || !client.isOpen(); }, 300000);
    watchdog.stop();
    const qint64 took = clock.elapsed();

    // Any nonzero count means something outside the working folder was created, removed or
    // modified.
    const int outside = changed(listing(parent, QStringLiteral("work")), parentBefore) +
        changed(listing(root.path(), QStringLiteral("parent")), rootBefore);
    const QSet<QString> left = filesIn(CurDir) - expected;
    qint64 leftBytes = 0;
    for (const QString &f : left)
        leftBytes += QFileInfo(QDir(CurDir).filePath(f)).size();
    // Open means the channel survived and stored after.wav; otherwise it shows the close code the
    // client last received.
    const QString ending = !settled ? QStringLiteral("STUCK")
        : client.isOpen()           ? QStringLiteral("open, after.wav stored")
                                    : QStringLiteral("closed %1").arg(client.lastCloseCode());
    std::printf(
        "%-26s %6lld %6lld %6lld %8d %8d %6d  %-24s %7.0f %7.0f %7d %5lld %5lld/%lld  %6.1f\n",
        qPrintable(name), watchdog.worstWallMs(), watchdog.worstOwnMs(), watchdog.worstCpuMs(),
        client.handledCount(), client.refusedCount(), prompt.boxes, qPrintable(ending), rssBefore,
        statusMb("VmHWM:"), outside, qlonglong(left.size()), qlonglong(leftBytes),
        server.messagesSent(), took / 1000.0);
    if (ment)
        std::fprintf(stderr, "flood: list refreshes told to the announcement window: %d\n",
                     refreshes);
    // A kind meant to survive must leave the channel open with after.wav stored; any other kind
    // must end with the channel closed.
    const bool expectedEnding = kind.survives ? client.isOpen() && stored : !client.isOpen();
    // Exit 0 only when the wait settled, the ending matched the kind, nothing outside changed and
    // no unexpected file was left.
    return settled && expectedEnding && outside == 0 && left.isEmpty() ? 0 : 1;
}
