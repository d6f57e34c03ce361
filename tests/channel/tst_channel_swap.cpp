// The program swap end to end: a copy of a small program runs as the "old console" in a
// temporary folder, the helper waits for it to end, puts update.exe in its place and starts
// it. The names carry spaces and shell characters: they reach the helper as arguments,
// never through a command interpreter.

#include "channel/SelfUpdate.h"
#include "channel/Swap.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

QByteArray readFile(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

bool writeFile(const QString &path, const QByteArray &data)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(data) != data.size())
        return false;
    f.close();
    return QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

QStringList logLines(const QString &folder)
{
    return QString::fromUtf8(readFile(folder + u"/probe.log"_s)).split(u'\n', Qt::SkipEmptyParts);
}

} // namespace

class TestChannelSwap : public QObject
{
    Q_OBJECT

private slots:
    void swapWaitsForTheOldProgramThenStartsTheNewOne()
    {
        QTemporaryDir tmp;
        const QString folder = tmp.filePath(u"work; & $(x)"_s);
        QVERIFY(QDir().mkpath(folder));
        const QString program = folder + u"/Vanto Manager;&.exe"_s;
        const QString update = folder + u"/update.exe"_s;
        const QByteArray probe = readFile(QStringLiteral(SWAP_PROBE));
        QVERIFY(!probe.isEmpty());
        // Bytes appended to an executable leave it runnable and tell the copies apart.
        const QByteArray newProgram = probe + QByteArray("\0new version", 12);
        QVERIFY(writeFile(program, probe));
        QVERIFY(writeFile(update, newProgram));

        QProcess old;
        old.setWorkingDirectory(folder);
        old.start(program, {u"--hold"_s});
        QVERIFY(old.waitForStarted());
        const qint64 oldPid = old.processId();
        QTRY_COMPARE(logLines(folder).size(), 1);

        QVERIFY(channel::startSwap(QStringLiteral(VANTO_UPDATER), oldPid, program, update, folder));
        // Nothing is touched while the old program runs.
        QTest::qWait(600);
        QCOMPARE(readFile(program), probe);
        QVERIFY(QFile::exists(update));

        QVERIFY(writeFile(folder + u"/release"_s, "go"));
        QVERIFY(old.waitForFinished(10000));

        QTRY_COMPARE_WITH_TIMEOUT(logLines(folder).size(), 2, 15000);
        const QStringList second = logLines(folder).at(1).split(u' ');
        QVERIFY(second.at(0).toLongLong() != oldPid);
        QCOMPARE(second.at(1), u"-"_s); // started without arguments
        QCOMPARE(readFile(program), newProgram);
        QVERIFY(!QFile::exists(update));
        QVERIFY(QFileInfo(program).isExecutable());
    }

    void helperRefusesWhatItCannotDo_data()
    {
        QTest::addColumn<bool>("updatePresent");
        QTest::addColumn<int>("exitCode");
        QTest::newRow("no update file") << false << 2;
        QTest::newRow("program ends, update replaces it") << true << 0;
    }
    void helperRefusesWhatItCannotDo()
    {
        QFETCH(bool, updatePresent);
        QFETCH(int, exitCode);
        QTemporaryDir tmp;
        const QString program = tmp.filePath(u"prog"_s);
        const QString update = tmp.filePath(u"update.exe"_s);
        QVERIFY(writeFile(program, readFile(QStringLiteral(SWAP_PROBE))));
        if (updatePresent)
            QVERIFY(writeFile(update, readFile(QStringLiteral(SWAP_PROBE))));
        QProcess helper;
        // A process id that has ended long ago (none) counts as ended.
        helper.start(QStringLiteral(VANTO_UPDATER),
                     channel::swap::arguments(0, program, update, tmp.path()));
        QVERIFY(helper.waitForFinished(20000));
        QCOMPARE(helper.exitCode(), exitCode);
        QCOMPARE(QFile::exists(update), false);
        if (updatePresent)
            QTRY_COMPARE(logLines(tmp.path()).size(), 1);
    }

    void waitingGivesUpOnAProgramThatRuns()
    {
        QProcess sleeper;
        sleeper.start(u"sleep"_s, {u"5"_s});
        QVERIFY(sleeper.waitForStarted());
        QVERIFY(!channel::swap::waitForProcessEnd(sleeper.processId(), 300));
        sleeper.kill();
        sleeper.waitForFinished();
        QVERIFY(channel::swap::waitForProcessEnd(sleeper.processId(), 2000));
    }
};

QTEST_GUILESS_MAIN(TestChannelSwap)
#include "tst_channel_swap.moc"
