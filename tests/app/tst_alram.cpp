// The alarm window's queue, timer and sound, and the main window's toggle.

#include "app/Forms.h"
#include "app/TfmAlram.h"
#include "app/TfmMain.h"
#include "session/Settings.h"
#include "support/ScriptedPrompt.h"
#include "support/TestRun.h"
#include "support/TestMain.h"

#include <QAction>
#include <QAudioDevice>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QMediaDevices>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

class TestAlram : public QObject
{
    Q_OBJECT
    QTemporaryDir work;

    // A short, valid PCM wave file of silence.
    static QByteArray wave()
    {
        const quint32 samples = 800;
        QByteArray b;
        auto u32 = [&b](quint32 v) {
            b.append(reinterpret_cast<const char *>(&v), 4);
        };
        auto u16 = [&b](quint16 v) {
            b.append(reinterpret_cast<const char *>(&v), 2);
        };
        b.append("RIFF");
        u32(36 + samples * 2);
        b.append("WAVEfmt ");
        u32(16);
        u16(1);
        u16(1);
        u32(8000);
        u32(16000);
        u16(2);
        u16(16);
        b.append("data");
        u32(samples * 2);
        b.append(QByteArray(int(samples * 2), '\0'));
        return b;
    }

private slots:
    void init()
    {
        QFile::remove(work.filePath(u"alram.wav"_s));
        testsupport::runHolder() = std::make_unique<session::Session>(work.path(), QString());
        CreateForms(testsupport::run());
        fmMain->Timer1.stop();
    }
    void cleanup() { testsupport::stopRun(); }

    void queueWithoutCaseTwins()
    {
        testsupport::ScriptedPrompt prompt;
        QVERIFY(!fmAlram->isVisible());
        QCOMPARE(fmAlram->lbAlram->text(), u"-"_s);
        fmAlram->AddAlram(u"Line Down"_s);
        fmAlram->AddAlram(u"line DOWN"_s);
        fmAlram->AddAlram(u"서버 응답 없음"_s);
        QVERIFY(fmAlram->isVisible());
        QCOMPARE(fmAlram->AlramStrList, (QStringList {u"Line Down"_s, u"서버 응답 없음"_s}));
        QCOMPARE(fmAlram->lbAlram->text(), u"Line Down"_s);
        QVERIFY(fmAlram->isBlinking());
        QVERIFY(fmAlram->tmTimer.isActive());
        QVERIFY(prompt.shown.isEmpty());
    }

    // "확인" shows the next message and restarts the three minutes; on the last it closes.
    void okWalksTheQueue()
    {
        fmAlram->tmTimer.setInterval(400);
        fmAlram->AddAlram(u"first"_s);
        fmAlram->AddAlram(u"second"_s);
        QTest::qWait(250);
        fmAlram->bnOK->click();
        QCOMPARE(fmAlram->lbAlram->text(), u"second"_s);
        QVERIFY(fmAlram->tmTimer.remainingTime() > 250);
        fmAlram->bnOK->click();
        QVERIFY(!fmAlram->isVisible());
        QVERIFY(fmAlram->AlramStrList.isEmpty());
        QVERIFY(!fmAlram->isBlinking());
    }

    // The timer closes the window; news restarts it; pending messages survive the
    // closing and come back oldest first.
    void timerAndKeptMessages()
    {
        fmAlram->tmTimer.setInterval(300);
        fmAlram->AddAlram(u"one"_s);
        QTest::qWait(200);
        fmAlram->AddAlram(u"two"_s); // restarts the timer
        QTest::qWait(200);
        QVERIFY(fmAlram->isVisible());
        QTRY_VERIFY_WITH_TIMEOUT(!fmAlram->isVisible(), 2000);
        QVERIFY(!fmAlram->tmTimer.isActive());
        QCOMPARE(fmAlram->AlramStrList, (QStringList {u"one"_s, u"two"_s}));

        fmAlram->AddAlram(u"three"_s);
        QVERIFY(fmAlram->isVisible());
        QCOMPARE(fmAlram->lbAlram->text(), u"one"_s);
        fmAlram->close(); // the close box keeps them too
        QCOMPARE(fmAlram->AlramStrList.size(), 3);
    }

    // Without the file, or without an audio output, the window opens silently and at
    // once, with no box.
    void silentAndUnblocked_data()
    {
        QTest::addColumn<bool>("withFile");
        QTest::newRow("no alram.wav") << false;
        QTest::newRow("alram.wav present") << true;
    }
    void silentAndUnblocked()
    {
        QFETCH(bool, withFile);
        if (withFile) {
            QFile f(work.filePath(u"alram.wav"_s));
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(wave());
        }
        testsupport::ScriptedPrompt prompt;
        QElapsedTimer clock;
        clock.start();
        fmAlram->AddAlram(u"경보"_s);
        QVERIFY(clock.elapsed() < 1000);
        QVERIFY(fmAlram->isVisible());
        const bool canSound = withFile && !QMediaDevices::audioOutputs().isEmpty();
        QCOMPARE(fmAlram->isSounding(), canSound);
        QVERIFY(prompt.shown.isEmpty());
        fmAlram->close();
        QVERIFY(!fmAlram->isSounding());
    }

    // The main window's toggle: the caption names the next state, the alarm the one set.
    void mainWindowToggle()
    {
        QAction *toggle = fmMain->acAlram;
        QCOMPARE(toggle->text(), u"경보알림금지"_s);
        const QIcon allowed = toggle->icon();
        toggle->trigger();
        QCOMPARE(toggle->text(), u"경보알림허용"_s);
        QVERIFY(toggle->icon().cacheKey() != allowed.cacheKey());
        QCOMPARE(fmAlram->lbAlram->text(), u"경보가 금지 되었습니다"_s);
        toggle->trigger();
        QCOMPARE(toggle->text(), u"경보알림금지"_s);
        QCOMPARE(fmAlram->AlramStrList,
                 (QStringList {u"경보가 금지 되었습니다"_s, u"경보가 허용 되었습니다"_s}));
        QVERIFY(fmMain->pnStatus->actions().contains(toggle));
    }
};

VANTO_TEST_MAIN(TestAlram)
#include "tst_alram.moc"
