// The command channel against a call server gone bad: a flood of 10,000 messages a
// second (with the announcement window open on the real database, refreshing its list
// when told), malformed JSON, invalid UTF-8, a message over the size limit in one frame
// and in many, a binary before any command, a connection dropped in the middle of a
// message, and file names that try to leave the working folder. Throughout, nothing
// appears outside the working folder and no part of a refused message is left in it; the
// window thread's longest pause is printed (its goal is bench/channel-abuse's).

#include "AbusiveServer.h"
#include "campaign/TfmEditMentFile.h"
#include "channel/WebSocketClient.h"
#include "platform/db/Connection.h"
#include "session/Session.h"
#include "support/DbFixture.h"
#include "support/RecordingShell.h"
#include "support/ScriptedPrompt.h"
#include "support/Files.h"
#include "support/TestMain.h"

#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using namespace Qt::StringLiterals;

namespace {
using testsupport::readFile;

// Keeps the channel's thousands of warnings out of the output; the rest passes on.
QtMessageHandler previousHandler = nullptr;
void quietChannelHandler(QtMsgType type, const QMessageLogContext &context, const QString &text)
{
    if (context.category && qstrcmp(context.category, "vanto.channel") == 0)
        return;
    previousHandler(type, context, text);
}

// Every entry under dir (files, folders and links, not followed), with size and time.
QStringList listing(const QString &dir, const QString &skip = QString())
{
    QStringList out;
    QDirIterator it(dir, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QString rel = QDir(dir).relativeFilePath(path);
        if (!skip.isEmpty() && (rel == skip || rel.startsWith(skip + u'/')))
            continue;
        const QFileInfo fi = it.fileInfo();
        out << u"%1 %2 %3"_s.arg(rel)
                   .arg(fi.isSymLink() ? -1 : fi.size())
                   .arg(fi.lastModified().toMSecsSinceEpoch());
    }
    out.sort();
    return out;
}

// Files, folders and links in the working folder, relative to it, without size or time.
QStringList filesIn(const QString &dir)
{
    QStringList out;
    QDirIterator it(dir, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        out << QDir(dir).relativeFilePath(it.next());
    out.sort();
    return out;
}

// The process's peak resident memory so far, in MB.
qint64 peakResidentMb()
{
    QFile f(u"/proc/self/status"_s);
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : f.readAll().split('\n'))
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').first().toLongLong() / 1024;
    return 0;
}

} // namespace

class TestChannelAbuse : public QObject
{
    Q_OBJECT
    QString CurDir; // the working folder of the client under attack

    testsupport::DbFixture fx {u"channel_abuse"_s};

    // What one run of an abuse showed.
    struct Outcome
    {
        qint64 wallGapMs = 0;
        qint64 ownGapMs = 0; // less the time the thread waited for a core
        qint64 cpuGapMs = 0;
    };

    // Runs the abuse once against a fresh client in a fresh working folder inside a fresh
    // temporary folder, and checks everything but the pauses, which it returns.
    void runOnce(const QString &name, bool survives, int closeCode, Outcome &out)
    {
        QTemporaryDir root;
        const QString parent = root.filePath(u"parent"_s);
        const QString sibling = parent + u"/sibling"_s;
        CurDir = parent + u"/work"_s;
        QVERIFY(QDir().mkpath(CurDir));
        QVERIFY(QDir().mkpath(sibling));
        {
            QFile f(sibling + u"/keep.txt"_s);
            QVERIFY(f.open(QIODevice::WriteOnly) && f.write("kept") == 4);
        }
        if (name == u"path tricks"_s)
            QVERIFY(abuse::preparePathTricks(CurDir, sibling));
        const QStringList parentBefore = listing(parent, u"work"_s);
        const QStringList rootBefore = listing(root.path(), u"parent"_s);
        QStringList expectedFiles = filesIn(CurDir);
        if (survives)
            expectedFiles << u"ment/after.wav"_s;
        if (survives && !expectedFiles.contains(u"ment"_s))
            expectedFiles << u"ment"_s;
        abuse::Sizes sizes; // full sizes: 64 MB limit, 200 MB over it, 32 MB too early
        sizes.malformedRepeat = 100;
        sizes.largeFiles = 2;
        if (name == u"large files"_s)
            for (int i = 1; i <= sizes.largeFiles; ++i)
                expectedFiles << u"ment/large%1.wav"_s.arg(i);
        expectedFiles.sort();

        testsupport::ScriptedPrompt prompt;
        testsupport::RecordingShell shell;

        AbusiveServer server;
        channel::WebSocketClient client(u"127.0.0.1"_s, CurDir);
        channel::ChannelSettings settings;
        settings.maxMessageBytes = sizes.limit;
        settings.quietReportMs = 5000;
        client.configure(settings);

        // The flood goes to the announcement window, open on the database as the operator
        // would have it: each "upload" tells it that the server's list changed.
        session::Session run(CurDir, QString());
        std::unique_ptr<TfmEditMentFile> ment;
        if (name == u"flood"_s) {
            QVERIFY2(fx.recreate(), qPrintable(fx.lastError()));
            QVERIFY(fx.exec(u"INSERT INTO mentFile (fileName, actived) VALUES ('a.wav', 0);"_s));
            QVERIFY(run.connection().open(fx.serverSettings()));
            ment = std::make_unique<TfmEditMentFile>(run, &client, nullptr);
            ment->show();
            QVERIFY(QTest::qWaitForWindowExposed(ment.get()));
        }

        QSignalSpy stored(&client, &channel::WebSocketClient::fileStored);
        // How many messages had been handled at each telling of list news.
        QList<int> toldAt;
        connect(&client, &channel::WebSocketClient::listChanged, &client,
                [&] { toldAt << client.handledCount(); });
        QElapsedTimer clock;
        client.open(u"127.0.0.1"_s, server.port());
        QTRY_VERIFY(client.isOpen());
        QTRY_VERIFY(server.connected());

        const qint64 peakBefore = peakResidentMb();
        GuiWatchdog watchdog;
        watchdog.start();
        clock.start();
        abuse::script(server, name, sizes, sibling);
        if (survives) {
            const QString after = CurDir + u"/ment/after.wav"_s;
            QTRY_VERIFY_WITH_TIMEOUT(
                (!stored.isEmpty() && stored.last().first().toString() == after) ||
                    !client.isOpen(),
                60000);
            QVERIFY2(client.isOpen(), "the channel closed");
            QCOMPARE(stored.last().first().toString(), CurDir + u"/ment/after.wav"_s);
        } else {
            QTRY_VERIFY_WITH_TIMEOUT(!client.isOpen(), 60000);
            if (closeCode)
                QCOMPARE(client.lastCloseCode(), closeCode);
        }
        watchdog.stop();
        // Whatever was stored, refused or dropped, no message's bytes stay behind.
        QTRY_COMPARE(client.heldMessageCount(), 0);
        out.wallGapMs = watchdog.worstWallMs();
        out.ownGapMs = watchdog.worstOwnMs();
        out.cpuGapMs = watchdog.worstCpuMs();
        qInfo("%s: worst pause of the window thread %lld ms, %lld ms without waiting for a core, "
              "%lld ms working; %d messages handled, %d refused",
              qPrintable(name), out.wallGapMs, out.ownGapMs, out.cpuGapMs, client.handledCount(),
              client.refusedCount());

        if (name == u"over the limit"_s) {
            // Refused on the frame's header: the 200 MB are never gathered.
            QVERIFY2(peakResidentMb() - peakBefore < 32,
                     qPrintable(u"peak grew by %1 MB"_s.arg(peakResidentMb() - peakBefore)));
        } else if (name == u"flood"_s) {
            QCOMPARE(client.handledCount(), sizes.floodCount + 2);
            QCOMPARE(client.refusedCount(), 0);
            // The window hears of the news a few times a second (every 250 ms, give or take
            // a coarse timer's slack), and of the last of it.
            QTRY_VERIFY(!toldAt.isEmpty() && toldAt.last() >= sizes.floodCount - 1);
            QVERIFY2(
                toldAt.size() <= clock.elapsed() / 250 + 2,
                qPrintable(u"told %1 times in %2 ms"_s.arg(toldAt.size()).arg(clock.elapsed())));
        } else if (name == u"malformed json"_s) {
            // Every text that is no command is refused; the commands among them are not.
            QVERIFY(client.refusedCount() >= 12 * sizes.malformedRepeat);
        } else if (name == u"binary first"_s) {
            QCOMPARE(client.refusedCount(), 1);
        } else if (name == u"large files"_s) {
            QCOMPARE(QFileInfo(CurDir + u"/ment/large1.wav"_s).size(), sizes.limit - 1024);
            QCOMPARE(client.refusedCount(), 0);
        } else if (name == u"path tricks"_s) {
            QCOMPARE(client.refusedCount(), int(abuse::pathTricks(sibling).size()));
            // One box for the first refused file and one for all the others together,
            // besides the one for the file stored at the end.
            QVERIFY(client.refusedCount() > 2);
            QTRY_COMPARE_WITH_TIMEOUT(prompt.kinds().count(u"error"_s), 2, 15000);
            QCOMPARE(prompt.kinds().count(u"message"_s), 1);
            // The held ones are told by kind (files not stored, not written, programs not
            // taken), one paragraph each; together they are all but the first.
            const QString summary = prompt.texts().filter(u"개를 더 "_s).value(0);
            int told = 0;
            static const QRegularExpression count(
                u"^\\S+ \\S+ (?:\\S+ )?(?:\\S+ )?(\\d+)개를 더 "_s,
                QRegularExpression::MultilineOption);
            for (auto m = count.globalMatch(summary); m.hasNext();)
                told += m.next().captured(1).toInt();
            QVERIFY2(summary.startsWith(u"서버가 보낸 화일 "_s), qPrintable(summary));
            QVERIFY2(told == client.refusedCount() - 1, qPrintable(summary));
            QCOMPARE(readFile(sibling + u"/target.wav"_s), QByteArray("sibling's own"));
        }
        if (survives)
            QCOMPARE(readFile(CurDir + u"/ment/after.wav"_s), abuse::afterBytes());
        else
            QVERIFY(stored.isEmpty());
        // Only audio that was stored is ever opened.
        QStringList storedPaths;
        for (const QVariantList &signal : stored)
            storedPaths << signal.first().toString();
        for (const auto &r : shell.requests)
            QVERIFY2(storedPaths.contains(r.path), qPrintable(r.path));

        QCOMPARE(filesIn(CurDir), expectedFiles);
        QCOMPARE(listing(parent, u"work"_s), parentBefore);
        QCOMPARE(listing(root.path(), u"parent"_s), rootBefore);
    }

private slots:
    void initTestCase() { previousHandler = qInstallMessageHandler(quietChannelHandler); }

    void abuse_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("survives");
        QTest::addColumn<int>("closeCode");
        for (const abuse::Kind &k : abuse::kinds())
            QTest::newRow(qPrintable(k.name)) << k.name << k.survives << k.closeCode;
    }
    void abuse()
    {
        QFETCH(QString, name);
        QFETCH(bool, survives);
        QFETCH(int, closeCode);
        // How long the window thread paused is a figure of bench/channel-abuse (printed
        // here too); a test on a shared machine cannot hold it to a number.
        Outcome out;
        runOnce(name, survives, closeCode, out);
    }
};

VANTO_TEST_MAIN(TestChannelAbuse)
#include "tst_channel_abuse.moc"
