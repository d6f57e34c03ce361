// The program swap end to end: a copy of a small program runs as the "old console" in a
// temporary folder, the helper waits for it to end, puts update.exe in its place and starts
// it, and puts the old one back when the new one is no program, does not start or ends at
// once. The names carry spaces and shell characters: they reach the helper as arguments,
// never through a command interpreter.

#include "channel/SelfUpdate.h"
#include "channel/Swap.h"
#include "support/Files.h"
#include "support/TestMain.h"

#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {
using testsupport::readFile;

bool writeExecutable(const QString &path, const QByteArray &data)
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
        QVERIFY(writeExecutable(program, probe));
        QVERIFY(writeExecutable(update, newProgram));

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

        QVERIFY(writeExecutable(folder + u"/release"_s, "go"));
        QVERIFY(old.waitForFinished(10000));

        QTRY_COMPARE_WITH_TIMEOUT(logLines(folder).size(), 2, 15000);
        const QStringList second = logLines(folder).at(1).split(u' ');
        QVERIFY(second.at(0).toLongLong() != oldPid);
        QCOMPARE(second.at(1), u"-"_s); // started without arguments
        QCOMPARE(readFile(program), newProgram);
        QVERIFY(!QFile::exists(update));
        QVERIFY(QFileInfo(program).isExecutable());
        // The old program is kept aside until the new one has run for a few seconds.
        QVERIFY(QFile::exists(program + u".old"_s));
        QTRY_VERIFY_WITH_TIMEOUT(!QFile::exists(program + u".old"_s), 15000);
        QVERIFY(writeExecutable(folder + u"/release-new"_s, "go"));
        QCOMPARE(logLines(folder).size(), 2);
    }

    // What the helper does with each kind of new program and each obstacle: a good one
    // stays; one that is missing, no program, cannot be put in place or ends at once is
    // replaced by the old one again, which is started with the reason so that the
    // operator is never left without a console. The program keeps its own mode (0755)
    // whichever of the two ends up in place.
    void swapOutcomes_data()
    {
        QTest::addColumn<QByteArray>("update"); // "probe": a copy of the probe program
        QTest::addColumn<QString>("obstacle"); // "exit1": its content; "no-update", "backup-dir"
        QTest::addColumn<int>("exitCode");
        // Arguments of each start, in order (patterns: the seconds a program ran vary).
        QTest::addColumn<QStringList>("started");
        const QByteArray probe("probe");
        QTest::newRow("good program") << probe << QString() << 0 << QStringList {u"-"_s};
        QTest::newRow("not a program") << QByteArray("this is not a program") << QString() << 6
                                       << QStringList {u"--update-failed not-a-program"_s};
        QTest::newRow("shell script") << QByteArray("#!/bin/sh\nsleep 30\n") << QString() << 6
                                      << QStringList {u"--update-failed not-a-program"_s};
        QTest::newRow("exits 1 at once")
            << probe << u"exit1:"_s << 5 << QStringList {u"-"_s, u"--update-failed ended:1:\\d+"_s};
        QTest::newRow("exits 1 after 2 s")
            << probe << u"exit1:2"_s << 5
            << QStringList {u"-"_s, u"--update-failed ended:1:([2-9]|\\d\\d+)"_s};
        // A second console took update.exe, or it never came.
        QTest::newRow("update.exe missing")
            << probe << u"no-update"_s << 2 << QStringList {u"--update-failed no-update"_s};
        // The program cannot be set aside (here: something that is no file stands in the
        // way; a read-only folder or a locked file does the same).
        QTest::newRow("cannot set aside")
            << probe << u"backup-dir"_s << 4 << QStringList {u"--update-failed cannot-replace"_s};
    }
    void swapOutcomes()
    {
        QFETCH(QByteArray, update);
        QFETCH(QString, obstacle);
        QFETCH(int, exitCode);
        QFETCH(QStringList, started);
        QTemporaryDir tmp;
        const QString program = tmp.filePath(u"VantoManager"_s);
        const QString updatePath = tmp.filePath(u"update.exe"_s);
        const QByteArray probe = readFile(QStringLiteral(SWAP_PROBE));
        const QByteArray newProgram =
            update == "probe" ? probe + QByteArray("\0new version", 12) : update;
        const auto mode = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadUser |
            QFile::WriteUser | QFile::ExeUser | QFile::ReadGroup | QFile::ExeGroup |
            QFile::ReadOther | QFile::ExeOther;
        QVERIFY(writeExecutable(program, probe));
        QVERIFY(QFile::setPermissions(program, mode));
        if (obstacle != u"no-update"_s)
            QVERIFY(writeExecutable(updatePath, newProgram));
        if (obstacle.startsWith(u"exit1:"_s))
            QVERIFY(writeExecutable(tmp.filePath(u"exit1"_s), obstacle.mid(6).toLatin1()));
        if (obstacle == u"backup-dir"_s)
            QVERIFY(QDir().mkpath(program + u".old/x"_s));
        QProcess helper;
        helper.start(QStringLiteral(VANTO_UPDATER),
                     channel::swap::arguments(0, program, updatePath, tmp.path()) +
                         QStringList {u"--watch-ms"_s, u"4000"_s});
        QVERIFY(helper.waitForFinished(60000));
        QCOMPARE(helper.exitCode(), exitCode);
        QCOMPARE(readFile(program), exitCode == 0 ? newProgram : probe);
        QCOMPARE(QFile::permissions(program), mode);
        QVERIFY(!QFile::exists(updatePath));
        if (obstacle != u"backup-dir"_s)
            QVERIFY(!QFile::exists(program + u".old"_s));
        QTRY_COMPARE(logLines(tmp.path()).size(), started.size());
        const QStringList lines = logLines(tmp.path());
        for (int i = 0; i < lines.size(); ++i)
            QVERIFY2(QRegularExpression(QRegularExpression::anchoredPattern(started.at(i)))
                         .match(lines.at(i).section(u' ', 1))
                         .hasMatch(),
                     qPrintable(lines.at(i)));
        QVERIFY(writeExecutable(tmp.filePath(u"release-new"_s), "go"));
        QTest::qWait(100);
    }

    void failureIsToldInKorean_data()
    {
        QTest::addColumn<QString>("reason");
        QTest::addColumn<QString>("why");
        QTest::newRow("not a program")
            << u"not-a-program"_s << u"실행할 수 있는 프로그램이 아닙니다"_s;
        QTest::newRow("cannot start") << u"cannot-start"_s << u"시작하지 못했습니다"_s;
        QTest::newRow("ended at once")
            << u"ended:1:0"_s << u"시작하자마자 끝났습니다(종료 코드 1)"_s;
        QTest::newRow("ended after 3 s") << u"ended:1:3"_s << u"3초 만에 끝났습니다(종료 코드 1)"_s;
        QTest::newRow("no update") << u"no-update"_s << u"(update.exe)이 작업폴더에 없습니다"_s;
        QTest::newRow("cannot replace") << u"cannot-replace"_s << u"바꿔 넣지 못했습니다"_s;
    }
    void failureIsToldInKorean()
    {
        QFETCH(QString, reason);
        QFETCH(QString, why);
        const QString text = channel::swap::updateFailureText(reason);
        QVERIFY(
            text.startsWith(u"프로그램 업데이트에 실패하여 이전 프로그램을 다시 시작했습니다."_s));
        QVERIFY2(text.contains(why), qPrintable(text));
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

VANTO_TEST_GUILESS_MAIN(TestChannelSwap)
#include "tst_channel_swap.moc"
