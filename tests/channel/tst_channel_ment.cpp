// The announcement window and the main window's channel against the real call-server
// simulator and the private MariaDB: the list, the active row, select and release,
// upload, download and play, delete, the server's messages, the channel state on the
// status bar and an update pushed by the simulator.

#include "app/Forms.h"
#include "app/TfmMain.h"
#include "campaign/TfmEditMentFile.h"
#include "channel/Swap.h"
#include "channel/WebSocketClient.h"
#include "platform/grid/DbGrid.h"
#include "platform/grid/DbGridModel.h"
#include "session/Settings.h"
#include "support/DbFixture.h"
#include "support/RecordingShell.h"
#include "support/ScriptedPrompt.h"
#include "support/TestRun.h"
#include "tests/callserver/CallServerTestSupport.h"
#include "tools/callserver/CallServer.h"
#include "tools/callserver/Database.h"
#include "support/Files.h"
#include "support/TestMain.h"

#include <QFile>
#include <QHeaderView>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QWebSocket>
#include <QtEndian>

#include <memory>

using namespace Qt::StringLiterals;

namespace {
using testsupport::readFile;
using testsupport::writeFile;

QByteArray wav(int channels, int rate, int samples)
{
    // The explicit length of 16 is needed because the literal holds NUL bytes (the RIFF size, left
    // zero); without it the array would stop at the first NUL.
    QByteArray h("RIFF\0\0\0\0WAVEfmt ", 16);
    // The fmt chunk follows: its 4-byte size (16), then the format tag 1 (PCM) at offset 4,
    // channels at 6, sample rate at 8, byte rate at 12, block align at 16 and bits per sample (16)
    // at 18. Example wav(2, 44100, 4000): byte rate 44100*2*2 = 176400, block align 4, data 16000
    // bytes.
    char b[20];
    qToLittleEndian<quint32>(16, b);
    qToLittleEndian<quint16>(1, b + 4);
    qToLittleEndian<quint16>(quint16(channels), b + 6);
    qToLittleEndian<quint32>(quint32(rate), b + 8);
    qToLittleEndian<quint32>(quint32(rate * channels * 2), b + 12);
    qToLittleEndian<quint16>(quint16(channels * 2), b + 16);
    qToLittleEndian<quint16>(16, b + 18);
    h += QByteArray(b, 20);
    h += "data";
    // Every byte is written below, so the zero fill is skipped; the pattern i*13 makes the body
    // deterministic and not silent, so the upload test can compare the stored bytes exactly.
    QByteArray pcm(samples * channels * 2, Qt::Uninitialized);
    for (int i = 0; i < pcm.size(); ++i)
        pcm[i] = char(i * 13);
    // The data chunk's length is the body size in little-endian; together with the 36 bytes before
    // "data" the header comes to 44 bytes.
    char len[4];
    qToLittleEndian<quint32>(quint32(pcm.size()), len);
    return h + QByteArray(len, 4) + pcm;
}

} // namespace

// Each test gets a fresh simulator and temporary folder from init() and loses them in cleanup();
// the fixture database and the server's own connection to it live for the whole run.
class TestChannelMent : public QObject
{
    Q_OBJECT

    testsupport::DbFixture fx {u"channel_ment"_s};
    // The simulator's connection to the same database; scalar() reads through it to see what a
    // button changed on the server side.
    std::unique_ptr<callserver::Database> serverDb_;
    std::unique_ptr<QTemporaryDir> tmp_;
    QString CurDir; // the run's working folder
    // Recreated per test; resetting it in the middle of a test is how the channel gets closed from
    // the server's end.
    std::unique_ptr<callserver::CallServer> server_;
    // The file the simulator offers as the newer program; only updatePushedBySimulator writes it.
    QString updateProgram_;

    QString serverFile(const QString &name) const
    {
        // Maps a bare file name into the simulator's announcement folder, so server_ must exist
        // when this is called.
        return QDir(server_->announcementFolder()).filePath(name);
    }

    QString scalar(const QString &sql)
    {
        auto v = serverDb_->value(sql);
        return v ? v->toString() : u"<none>"_s;
    }

    // The windows as start-up creates them, the main window shown: database and channel
    // open.
    void start(const QString &publicKey = QString())
    {
        AppSettings settings;
        // listen() in init() asks for port 0, so the port is only known from the running server
        // and must be copied into the settings here.
        settings.channelPort = server_->port();
        settings.updatePublicKey = publicKey;
        CreateForms(testsupport::startRun(fx, CurDir, u"1234"_s, settings));
        // The main window's timer is stopped so it cannot fire while the test runs.
        fmMain->Timer1.stop();
        // The program file points into the run's working folder, which updatePushedBySimulator
        // writes and back-dates before calling start().
        fmMain->WebSocketClient->setProgramFile(CurDir + u"/VantoManager.exe"_s);
        fmMain->WebSocketClient->setUpdaterProgram(QStringLiteral(VANTO_UPDATER));
        fmMain->show();
        // Both ends are awaited, the client open and the server counting exactly one client,
        // because every test assumes a live channel from here on.
        QTRY_VERIFY(fmMain->WebSocketClient->isOpen());
        QTRY_COMPARE(server_->clientCount(), 1);
    }

    TfmEditMentFile *showMent()
    {
        // Showing the window is what makes it read the list; serverMessagesRefreshOnlyAShownWindow
        // relies on that.
        fmEditMentFile->show();
        return fmEditMentFile;
    }

    void selectRow(int row)
    {
        TfmEditMentFile *w = fmEditMentFile;
        // Column 1 is used for the current index; the buttons' enabled states follow the current
        // row.
        w->G2->setCurrentIndex(w->G2->model()->index(row, 1));
    }

    // Reads the text as displayed, so number grouping and date formatting are checked as the
    // operator sees them.
    QString cell(int row, int column) { return fmEditMentFile->G2->cellText(row, column); }

private slots:
    void initTestCase()
    {
        // A failed recreate stops the whole test case and prints the fixture's own error.
        QVERIFY2(fx.recreate(), qPrintable(fx.lastError()));
        serverDb_ = std::make_unique<callserver::Database>(u"ment_server"_s);
        QVERIFY(serverDb_->open(callserver::test::settingsOf(fx)));
    }

    void init()
    {
        // All three rows start inactive; the sizes exercise thousands grouping (482,304 and
        // 1,234,567) and row 3's time lies just after midnight.
        QVERIFY(fx.exec(u"DELETE FROM cnt; DELETE FROM mentFile;"
                        u"INSERT INTO cnt (admin) VALUES ('1234');"
                        u"INSERT INTO mentFile (Id, fileName, size, dateTime, actived) VALUES"
                        u" (1, 'card.wav', 482304, '2024-12-04 15:30:00', 0),"
                        u" (2, 'intro.mp3', 1234567, '2024-12-05 09:05:01', 0),"
                        u" (3, 'evening.wav', 1000, '2024-12-06 00:10:00', 0)"_s));
        tmp_ = std::make_unique<QTemporaryDir>();
        CurDir = tmp_->filePath(u"cur"_s);
        QVERIFY(QDir().mkpath(CurDir));
        updateProgram_ = tmp_->filePath(u"server-update.bin"_s);
        // The simulator stores files under "server" in the temporary folder, offers updateProgram_
        // as its update, and caps a message at 64 MiB.
        server_ = std::make_unique<callserver::CallServer>(
            *serverDb_,
            callserver::CallServer::Config {tmp_->filePath(u"server"_s), updateProgram_,
                                            64LL * 1024 * 1024});
        // Port 0 lets the system pick a free port; start() reads it back through port().
        QVERIFY(server_->listen(QHostAddress::LocalHost, 0));
        // Each listed row gets a server-side file whose content is "bytes of <name>", which
        // downloadAndPlay checks byte for byte.
        for (const QString &name : {u"card.wav"_s, u"intro.mp3"_s, u"evening.wav"_s})
            QVERIFY(writeFile(serverFile(name), "bytes of " + name.toUtf8()));
    }

    void cleanup()
    {
        // The run is stopped first so the client windows go before the server; the temporary
        // folder goes last, after the server that used it.
        testsupport::stopRun();
        server_.reset();
        tmp_.reset();
    }

    void listAndWindow()
    {
        // The prompt recorder is created before anything can show a box, so the final check that
        // nothing was shown covers start-up too.
        testsupport::ScriptedPrompt prompt;
        start();
        TfmEditMentFile *w = showMent();
        QCOMPARE(w->windowTitle(), u"재생화일"_s);
        QCOMPARE(w->G2->model()->rowCount(), 3);
        const QStringList headers = {u"순번"_s, u"화일명"_s, u"화일크기"_s, u"수정일시"_s,
                                     u"진행선택"_s};
        for (int c = 0; c < headers.size(); ++c)
            QCOMPARE(w->G2->model()->headerData(c, Qt::Horizontal).toString(), headers.at(c));
        QCOMPARE(
            QStringList({cell(0, 0), cell(0, 1), cell(0, 2), cell(0, 3), cell(0, 4)}),
            QStringList({u"1"_s, u"card.wav"_s, u"482,304"_s, u"2024-12-04 15:30:00"_s, u"0"_s}));
        // The 24-hour clock: a time without AM or PM must not be read the wrong half day.
        QCOMPARE(cell(2, 3), u"2024-12-06 00:10:00"_s);
        QCOMPARE(cell(1, 2), u"1,234,567"_s);
        // Twelve whole rows of 22 pixels under a 26-pixel header.
        QCOMPARE(w->G2->height(), 26 + 2 * w->G2->frameWidth() + 12 * 22);
        QVERIFY(w->bnAddMent->isEnabled());
        QVERIFY(prompt.shown.isEmpty());
    }

    void selectAndRelease()
    {
        testsupport::ScriptedPrompt prompt;
        start();
        TfmEditMentFile *w = showMent();
        // The order is select, release, delete, download; every comparison below uses that order.
        const auto buttons = [w] {
            return QList<bool> {w->bnSelectMent->isEnabled(), w->bnDeselectMent->isEnabled(),
                                w->bnDeleteMent->isEnabled(), w->bnDownLoadMent->isEnabled()};
        };
        selectRow(0);
        // An inactive current row can be selected, deleted and downloaded, but not released.
        QCOMPARE(buttons(), (QList<bool> {true, false, true, true}));

        QTest::mouseClick(w->bnSelectMent, Qt::LeftButton);
        // GROUP_CONCAT shows that Id 1, and only it, is active on the server.
        QCOMPARE(scalar(u"SELECT GROUP_CONCAT(Id) FROM mentFile WHERE actived=1"_s), u"1"_s);
        QCOMPARE(w->G2->currentRow(), 0);
        // Once active the row can no longer be selected or deleted, only released or downloaded.
        QCOMPARE(buttons(), (QList<bool> {false, true, false, true}));
        const QModelIndex red = w->G2->model()->index(0, 1);
        // The active row is painted red with white text, while an inactive row keeps black text.
        QCOMPARE(red.data(Qt::BackgroundRole).value<QColor>(), QColor(255, 0, 0));
        QCOMPARE(red.data(Qt::ForegroundRole).value<QColor>(), QColor(Qt::white));
        QCOMPARE(w->G2->model()->index(1, 1).data(Qt::ForegroundRole).value<QColor>(),
                 QColor(Qt::black));
        QCOMPARE(cell(0, 4), u"1"_s);

        // Another row cannot be selected while one is active.
        selectRow(1);
        // With another row current while one is active, both select and release are off; delete
        // and download still work on the current row.
        QCOMPARE(buttons(), (QList<bool> {false, false, true, true}));

        // Release acts on the current row, so the active row is made current again first.
        selectRow(0);
        QTest::mouseClick(w->bnDeselectMent, Qt::LeftButton);
        QCOMPARE(scalar(u"SELECT COUNT(*) FROM mentFile WHERE actived=1"_s), u"0"_s);
        QCOMPARE(buttons(), (QList<bool> {true, false, true, true}));
        QVERIFY(prompt.shown.isEmpty());
    }

    void upload_data()
    {
        // "asked" tells whether a confirmation box must appear and "answer" is the reply given to
        // it. Only the 8 kHz mono file goes without asking; the 44.1 kHz stereo file and a
        // non-audio file are questioned.
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<bool>("asked");
        QTest::addColumn<bool>("answer");
        QTest::newRow("telephone wav") << wav(1, 8000, 4000) << false << false;
        QTest::newRow("cd wav, sent anyway") << wav(2, 44100, 4000) << true << true;
        QTest::newRow("cd wav, not sent") << wav(2, 44100, 4000) << true << false;
        QTest::newRow("not audio, not sent") << QByteArray("MZ not a sound") << true << false;
    }
    void upload()
    {
        QFETCH(QByteArray, content);
        QFETCH(bool, asked);
        QFETCH(bool, answer);
        testsupport::ScriptedPrompt prompt;
        start();
        TfmEditMentFile *w = showMent();
        // The local path has a space and Korean in both the folder and the name, so the check
        // below that the server stores it under its bare name means something.
        const QString local = tmp_->filePath(u"sound folder/새 멘트.wav"_s);
        QVERIFY(QDir().mkpath(QFileInfo(local).path()));
        QVERIFY(writeFile(local, content));
        // Scripted answers are used in order: the file dialog returns the local path, and any
        // confirmation gets the row's answer.
        prompt.fileAnswers << local;
        prompt.confirmAnswers << answer;
        QTest::mouseClick(w->bnAddMent, Qt::LeftButton);

        QCOMPARE(prompt.shown.first().kind, u"open"_s);
        QCOMPARE(prompt.shown.first().text, u"멘트화일 선택"_s);
        // The first filter, the one the dialog opens on, shows both kinds.
        QCOMPARE(prompt.shown.first().detail.section(u";;"_s, 0, 0), u"음성화일 (*.wav *.mp3)"_s);
        QCOMPARE(prompt.kinds().contains(u"confirm"_s), asked);
        if (asked)
            QVERIFY(prompt.texts().last().endsWith(u"그래도 보내시겠습니까?"_s));
        if (!asked || answer) {
            // The server stores it under its bare name; its message refreshes the list.
            QTRY_COMPARE(readFile(serverFile(u"새 멘트.wav"_s)), content);
            QTRY_COMPARE(w->G2->model()->rowCount(), 4);
            QCOMPARE(cell(3, 1), u"새 멘트.wav"_s);
            // The size column uses English grouping, so the expected text is built the same way
            // from the content size.
            QCOMPARE(cell(3, 2), QLocale(QLocale::English).toString(content.size()));
        } else {
            // A fixed wait gives an upload that should not happen time to arrive before its
            // absence is checked.
            QTest::qWait(300);
            QVERIFY(!QFile::exists(serverFile(u"새 멘트.wav"_s)));
            QCOMPARE(w->G2->model()->rowCount(), 3);
        }
    }

    void downloadAndPlay()
    {
        testsupport::ScriptedPrompt prompt;
        testsupport::RecordingShell shell;
        start();
        TfmEditMentFile *w = showMent();
        // Row 2 is evening.wav, whose server file holds "bytes of evening.wav".
        selectRow(2);
        QTest::mouseClick(w->bnDownLoadMent, Qt::LeftButton);
        // The download is stored under the working folder's ment folder and handed to the shell to
        // open exactly once.
        QTRY_COMPARE(shell.kinds(), QStringList {u"open"_s});
        const QString stored = CurDir + u"/ment/evening.wav"_s;
        QCOMPARE(shell.requests.first().path, stored);
        QCOMPARE(readFile(stored), QByteArray("bytes of evening.wav"));
        QCOMPARE(prompt.kinds(), QStringList {u"message"_s});
        // The one message box names the stored file by its relative path in native separators.
        QCOMPARE(prompt.texts(), QStringList {QDir::toNativeSeparators(u"./ment/evening.wav"_s)});
    }

    void deleteAsksFirst()
    {
        testsupport::ScriptedPrompt prompt;
        start();
        TfmEditMentFile *w = showMent();
        selectRow(2);
        // Two confirmations are queued: the first click is answered no and the second yes.
        prompt.confirmAnswers << false << true;
        QTest::mouseClick(w->bnDeleteMent, Qt::LeftButton);
        QCOMPARE(prompt.texts(), QStringList {u"정말로 화일[evening.wav]를 삭제하시겠습니까?"_s});
        // After the refusal a fixed wait shows that no delete command reached the server in the
        // meantime.
        QTest::qWait(300);
        QVERIFY(QFile::exists(serverFile(u"evening.wav"_s)));

        QTest::mouseClick(w->bnDeleteMent, Qt::LeftButton);
        // After the accepted delete the refreshed list has two rows, and both the server file and
        // its database row are gone.
        QTRY_COMPARE(w->G2->model()->rowCount(), 2);
        QVERIFY(!QFile::exists(serverFile(u"evening.wav"_s)));
        QCOMPARE(scalar(u"SELECT COUNT(*) FROM mentFile WHERE fileName='evening.wav'"_s), u"0"_s);
    }

    // With the channel closed by the server, every command button says that nothing was
    // sent instead of leaving the operator waiting for an answer that cannot come.
    void closedChannel_eachButtonSaysSo_data()
    {
        // Each row names a button by its object name, which findChild uses below.
        QTest::addColumn<QString>("button");
        QTest::newRow("업추가") << u"bnAddMent"_s;
        QTest::newRow("다운재생") << u"bnDownLoadMent"_s;
        QTest::newRow("화일삭제") << u"bnDeleteMent"_s;
    }
    void closedChannel_eachButtonSaysSo()
    {
        QFETCH(QString, button);
        testsupport::ScriptedPrompt prompt;
        start();
        TfmEditMentFile *w = showMent();
        // A row is selected so that download and delete have a target, and a file and a yes are
        // queued so that the upload reaches the point of sending.
        selectRow(2);
        // Destroying the simulator closes the channel; the wait makes sure the client has noticed
        // before any button is clicked.
        server_.reset();
        QTRY_VERIFY(!fmMain->WebSocketClient->isOpen());
        const QString local = tmp_->filePath(u"new.wav"_s);
        QVERIFY(writeFile(local, wav(1, 8000, 400)));
        prompt.fileAnswers << local;
        prompt.confirmAnswers << true;
        QTest::mouseClick(w->findChild<QPushButton *>(button), Qt::LeftButton);
        // For the upload button the open dialog comes first, so only the last prompt is checked to
        // be the warning.
        QVERIFY(!prompt.kinds().isEmpty());
        QCOMPARE(prompt.kinds().last(), u"warning"_s);
        QCOMPARE(prompt.texts().last(),
                 u"호출서버와의 명령 채널이 연결되어 있지 않습니다.\n"
                 u"아무것도 보내지 않았습니다."_s);
    }

    void serverMessagesRefreshOnlyAShownWindow()
    {
        testsupport::ScriptedPrompt prompt;
        start();
        TfmEditMentFile *w = showMent();
        w->hide();
        // Another console uploads; the server tells every console.
        QWebSocket other;
        other.open(QUrl(u"ws://127.0.0.1:%1/"_s.arg(server_->port())));
        QTRY_VERIFY(other.state() == QAbstractSocket::ConnectedState);
        // The count is taken before sending, so the wait proves that exactly one new message was
        // handled.
        const int handled = fmMain->WebSocketClient->handledCount();
        other.sendTextMessage(
            u"{\"filename\":\"other.wav\",\"directory\":\"./ment/\",\"cmd\":\"upload\"}"_s);
        other.sendBinaryMessage(wav(1, 8000, 10));
        QTRY_COMPARE(fmMain->WebSocketClient->handledCount(), handled + 1);
        // The hidden window's query still holds the three old records, so a hidden window did not
        // reload.
        QCOMPARE(w->Q21.recordCount(), 3);
        // Shown again, it reads the list afresh.
        w->show();
        QCOMPARE(w->G2->model()->rowCount(), 4);
        QVERIFY(prompt.shown.isEmpty());
    }

    void mainWindowShowsTheChannelAndOpensTheWindow()
    {
        testsupport::ScriptedPrompt prompt;
        start();
        // The status label is found by its object name; the test fails if the main window has
        // none.
        auto *state = fmMain->findChild<QLabel *>(u"lbChannelState"_s);
        QVERIFY(state);
        QCOMPARE(state->text(), u"서버채널 연결됨"_s);
        QVERIFY(fmMain->bnViewCampain->isEnabled());
        // The main window's button opens the announcement window, which reads the list on showing.
        QTest::mouseClick(fmMain->bnViewCampain, Qt::LeftButton);
        QVERIFY(fmEditMentFile->isVisible());
        QCOMPARE(fmEditMentFile->G2->model()->rowCount(), 3);

        // The server going away shows on the status bar with the next try; no box.
        server_.reset();
        QTRY_VERIFY2(state->text().startsWith(u"서버채널 연결 안 됨 - "_s),
                     qPrintable(state->text()));
        // A short wait after the label changes leaves time for any box that might follow.
        QTest::qWait(200);
        QVERIFY(prompt.shown.isEmpty());
    }

    // An update the simulator pushes, signed (or not) with the signing command as an
    // operator would: a new key, then the manifest of the program beside it.
    void updatePushedBySimulator_data()
    {
        // "keySet" gives the client a freshly made public key, "signedVersion" is the version the
        // signer writes into the manifest, and "refusal" is text the warning must contain.
        QTest::addColumn<bool>("keySet");
        QTest::addColumn<QString>("signedVersion"); // empty: not signed
        QTest::addColumn<QString>("refusal"); // empty: accepted
        QTest::newRow("no key, unsigned") << false << QString() << QString();
        QTest::newRow("key, signed newer") << true << u"1.0.1"_s << QString();
        QTest::newRow("key, signed older")
            << true << u"0.9"_s << u"버전(0.9)이 지금 프로그램의 버전(1.0)보다 새롭지 않습니다"_s;
        QTest::newRow("key, unsigned")
            << true << QString() << u"서명(update.exe.sig)이 오지 않았습니다"_s;
    }
    void updatePushedBySimulator()
    {
        QFETCH(bool, keySet);
        QFETCH(QString, signedVersion);
        QFETCH(QString, refusal);
        // An empty refusal means the update must be applied.
        const bool accepted = refusal.isEmpty();
        testsupport::ScriptedPrompt prompt;
        testsupport::RecordingShell shell;
        // The program in the working folder is older than the one the server holds.
        const QString program = CurDir + u"/VantoManager.exe"_s;
        // The current program is written and its modification time set two days back, so the
        // server's program counts as newer; the inner block closes the file before start().
        QVERIFY(writeFile(program, "old"));
        {
            QFile f(program);
            QVERIFY(f.open(QIODevice::ReadWrite));
            QVERIFY(f.setFileTime(QDateTime::currentDateTime().addDays(-2),
                                  QFileDevice::FileModificationTime));
        }
        const QByteArray newProgram = "the new program";
        QVERIFY(writeFile(updateProgram_, newProgram));
        QString publicKey;
        if (keySet) {
            const QString keyFile = tmp_->filePath(u"signing.key"_s);
            QProcess signer;
            // The signer makes a new key pair, writes the private key to keyFile and prints the
            // public key after "publickey=".
            signer.start(QStringLiteral(VANTO_SIGNER), {u"--new-key"_s, keyFile});
            QVERIFY(signer.waitForFinished(10000));
            QCOMPARE(signer.exitCode(), 0);
            const QString printed = QString::fromUtf8(signer.readAllStandardOutput());
            publicKey = printed.section(u"publickey="_s, 1).trimmed();
            // 64 characters is the hex length of 32 bytes, and the key file must be readable by
            // neither group nor others.
            QCOMPARE(publicKey.size(), 64);
            QCOMPARE(QFile::permissions(keyFile) & (QFile::ReadGroup | QFile::ReadOther),
                     QFile::Permissions());
            if (!signedVersion.isEmpty()) {
                // Signing writes a ".sig" file beside the server's update program, which is what
                // the "unsigned" row lacks.
                signer.start(QStringLiteral(VANTO_SIGNER),
                             {u"--key"_s, keyFile, u"--version"_s, signedVersion, updateProgram_});
                QVERIFY(signer.waitForFinished(10000));
                QCOMPARE(signer.exitCode(), 0);
                QVERIFY(QFile::exists(updateProgram_ + u".sig"_s));
            }
        }
        // Without a key the public key stays empty, which the first row expects to let an unsigned
        // update through.
        start(publicKey);
        if (!accepted) {
            // A refused update gives exactly one warning, keeps the main window, sets no update
            // flag and writes no update.exe.
            QTRY_COMPARE(prompt.kinds(), QStringList {u"warning"_s});
            QVERIFY2(prompt.texts().first().contains(refusal), qPrintable(prompt.texts().first()));
            QVERIFY(fmMain->isVisible());
            QVERIFY(!fmMain->IsUpDate);
            QVERIFY(!QFile::exists(CurDir + u"/update.exe"_s));
            // Destroying the windows must not start the updater when nothing was accepted.
            DestroyForms();
            QVERIFY(shell.requests.isEmpty());
            return;
        }
        // An accepted update hides the main window, shows one message, and writes the new program
        // as update.exe beside the old one; nothing is started yet.
        QTRY_VERIFY(!fmMain->isVisible());
        QCOMPARE(
            prompt.texts(),
            QStringList {u"프로그램이 업데이트 되었습니다. 확인버튼을 누르면 다시 시작합니다."_s});
        QVERIFY(fmMain->IsUpDate);
        QCOMPARE(readFile(CurDir + u"/update.exe"_s), QByteArray("the new program"));
        QVERIFY(shell.requests.isEmpty());

        // Only on teardown is the updater started, once, with the process id, the old program,
        // update.exe and the working folder as the swap arguments.
        DestroyForms();
        QCOMPARE(shell.kinds(), QStringList {u"start"_s});
        QCOMPARE(shell.requests.first().path, QStringLiteral(VANTO_UPDATER));
        QCOMPARE(shell.requests.first().arguments,
                 channel::swap::arguments(QCoreApplication::applicationPid(), program,
                                          CurDir + u"/update.exe"_s, CurDir));
    }
};

VANTO_TEST_MAIN(TestChannelMent)
#include "tst_channel_ment.moc"
