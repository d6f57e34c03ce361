// The console's end of the command channel against a scripted server that sends what a
// broken or hostile call server might: the update request, remembered names, where
// received files land, what is opened, and which programs are accepted as updates.

#include "ScriptedServer.h"
#include "app/Globals.h"
#include "channel/Swap.h"
#include "channel/WebSocketClient.h"
#include "support/RecordingShell.h"
#include "support/ScriptedPrompt.h"

#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <sodium.h>

#include <memory>

using namespace Qt::StringLiterals;

namespace {

QByteArray signatureOf(const QByteArray &data, const QByteArray &secretKey)
{
    QByteArray sig(int(crypto_sign_BYTES), '\0');
    crypto_sign_detached(reinterpret_cast<unsigned char *>(sig.data()), nullptr,
                         reinterpret_cast<const unsigned char *>(data.constData()),
                         quint64(data.size()),
                         reinterpret_cast<const unsigned char *>(secretKey.constData()));
    return sig;
}

bool writeFile(const QString &path, const QByteArray &data)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(data) == data.size();
}

QByteArray readFile(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

class TestChannelClient : public QObject
{
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> root_;
    std::unique_ptr<ScriptedServer> server_;
    std::unique_ptr<channel::WebSocketClient> client_;
    QByteArray publicKey_, secretKey_;

    QString programPath() const { return CurDir + u"/VantoProbe.exe"_s; }

    // A client on the scripted server; the program file is in the working folder or not.
    void connectClient(bool programInWorkingFolder, const channel::ChannelSettings &settings = {})
    {
        if (programInWorkingFolder) {
            QVERIFY(writeFile(programPath(), "old program"));
            QFile f(programPath());
            QVERIFY(f.open(QIODevice::ReadWrite));
            QVERIFY(f.setFileTime(QDateTime(QDate(2024, 12, 4), QTime(15, 30, 7)),
                                  QFileDevice::FileModificationTime));
        }
        server_ = std::make_unique<ScriptedServer>();
        client_ = std::make_unique<channel::WebSocketClient>();
        client_->configure(settings);
        client_->setProgramFile(root_->filePath(u"bin/VantoProbe.exe"_s));
        client_->setUpdaterProgram(QStringLiteral(VANTO_UPDATER));
        client_->open(u"127.0.0.1"_s, server_->port());
        QTRY_VERIFY(server_->peer && client_->isOpen());
        if (programInWorkingFolder)
            QTRY_COMPARE(server_->received.size(), 1);
    }

    // Sends a command and then bytes, and waits until the console has handled both.
    void sendFile(const QString &directory, const QString &fileName, const QByteArray &data)
    {
        const int before = client_->handledCount();
        server_->sendCommand(fileName, directory, u"download"_s);
        server_->sendBinary(data);
        QTRY_COMPARE(client_->handledCount(), before + 2);
    }

    // Every file under the temporary root, relative to it.
    QStringList filesUnderRoot() const
    {
        QStringList files;
        QDirIterator it(root_->path(), QDir::Files | QDir::Hidden | QDir::System,
                        QDirIterator::Subdirectories);
        while (it.hasNext())
            files << QDir(root_->path()).relativeFilePath(it.next());
        files.sort();
        return files;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(sodium_init() >= 0);
        publicKey_.resize(int(crypto_sign_PUBLICKEYBYTES));
        secretKey_.resize(int(crypto_sign_SECRETKEYBYTES));
        crypto_sign_keypair(reinterpret_cast<unsigned char *>(publicKey_.data()),
                            reinterpret_cast<unsigned char *>(secretKey_.data()));
    }

    void init()
    {
        root_ = std::make_unique<QTemporaryDir>();
        CurDir = root_->filePath(u"cur"_s);
        QVERIFY(QDir().mkpath(CurDir));
    }

    void cleanup()
    {
        client_.reset();
        server_.reset();
        root_.reset();
    }

    void updateRequest_data()
    {
        QTest::addColumn<QString>("fileInWorkingFolder"); // empty: none
        QTest::addColumn<QString>("expected"); // empty: nothing is sent
        QTest::newRow("absent") << QString() << QString();
        QTest::newRow("same name")
            << u"VantoProbe.exe"_s
            << u"{\"filename\":\"vantoprobe.exe\",\"ucode\":\"2024-12-04 15:30:07\",\"cmd\":\"updateAPP\"}"_s;
        QTest::newRow("other letter case")
            << u"vantoprobe.EXE"_s
            << u"{\"filename\":\"vantoprobe.exe\",\"ucode\":\"2024-12-04 15:30:07\",\"cmd\":\"updateAPP\"}"_s;
        QTest::newRow("another program") << u"Other.exe"_s << QString();
    }
    void updateRequest()
    {
        QFETCH(QString, fileInWorkingFolder);
        QFETCH(QString, expected);
        if (!fileInWorkingFolder.isEmpty()) {
            const QString path = CurDir + u"/"_s + fileInWorkingFolder;
            QVERIFY(writeFile(path, "program"));
            QFile f(path);
            QVERIFY(f.open(QIODevice::ReadWrite));
            QVERIFY(f.setFileTime(QDateTime(QDate(2024, 12, 4), QTime(15, 30, 7)),
                                  QFileDevice::FileModificationTime));
        }
        connectClient(false);
        if (expected.isEmpty()) {
            QTest::qWait(300);
            QVERIFY(server_->received.isEmpty());
            QVERIFY(!client_->updateRequested());
        } else {
            QTRY_COMPARE(server_->received.size(), 1);
            QCOMPARE(server_->received.first().toString(), expected);
            QVERIFY(client_->updateRequested());
        }
    }

    void commandWithoutDirectory_keepsThePreviousNames()
    {
        testsupport::ScriptedPrompt prompt;
        testsupport::RecordingShell shell;
        connectClient(false);
        server_->sendCommand(u"a.wav"_s, u"./ment/"_s, u"download"_s);
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(u"not a command"_s));
        server_->sendText(u"{\"filename\":\"b.wav\",\"cmd\":\"download\"}"_s);
        server_->sendBinary("RIFF-a");
        QTRY_COMPARE(client_->handledCount(), 3);
        QCOMPARE(client_->fileName(), u"a.wav"_s);
        QCOMPARE(readFile(CurDir + u"/ment/a.wav"_s), QByteArray("RIFF-a"));
        QCOMPARE(filesUnderRoot(), QStringList {u"cur/ment/a.wav"_s});
        QCOMPARE(prompt.kinds(), QStringList {u"message"_s});
        QCOMPARE(prompt.texts(), QStringList {u".\\ment\\a.wav"_s});
        QCOMPARE(shell.kinds(), QStringList {u"open"_s});
        QCOMPARE(shell.requests.first().path, CurDir + u"/ment/a.wav"_s);
    }

    void bytesWithoutACommand_areDropped_data()
    {
        QTest::addColumn<QString>("before"); // text sent before the bytes; empty: nothing
        QTest::newRow("bytes first") << QString();
        QTest::newRow("malformed json") << u"{\"filename\":\"a.wav\",\"directory\":"_s;
        QTest::newRow("no directory") << u"{\"filename\":\"a.wav\",\"cmd\":\"download\"}"_s;
        QTest::newRow("not an object") << u"[\"a.wav\",\"./ment/\",\"download\"]"_s;
    }
    void bytesWithoutACommand_areDropped()
    {
        QFETCH(QString, before);
        testsupport::ScriptedPrompt prompt;
        testsupport::RecordingShell shell;
        connectClient(false);
        if (!before.isEmpty()) {
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression(u"not a command"_s));
            server_->sendText(before);
        }
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(u"sent before any command"_s));
        server_->sendBinary("bytes");
        QTRY_COMPARE(client_->handledCount(), before.isEmpty() ? 1 : 2);
        QVERIFY(filesUnderRoot().isEmpty());
        QVERIFY(prompt.shown.isEmpty());
        QVERIFY(shell.requests.isEmpty());
        QVERIFY(client_->isOpen());
    }

    void hostileNames_neverLeaveTheWorkingFolder_data()
    {
        QTest::addColumn<QString>("directory");
        QTest::addColumn<QString>("fileName");
        QTest::newRow("parents") << u"./ment/"_s << u"../../x"_s;
        QTest::newRow("absolute") << QString() << u"/etc/x"_s;
        QTest::newRow("absolute directory") << u"/tmp/"_s << u"vanto-x"_s;
        QTest::newRow("drive") << QString() << u"C:\\x"_s;
        QTest::newRow("backslash") << u"./ment/"_s << u"a\\b"_s;
        QTest::newRow("parent directory") << u"../"_s << u"x.wav"_s;
        QTest::newRow("device name") << u"./ment/"_s << u"CON.wav"_s;
    }
    void hostileNames_neverLeaveTheWorkingFolder()
    {
        QFETCH(QString, directory);
        QFETCH(QString, fileName);
        testsupport::ScriptedPrompt prompt;
        testsupport::RecordingShell shell;
        connectClient(false);
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(u"refused the received file"_s));
        sendFile(directory, fileName, "payload");
        QVERIFY(filesUnderRoot().isEmpty());
        QVERIFY(!QFile::exists(u"/etc/x"_s));
        QVERIFY(!QFile::exists(u"/tmp/vanto-x"_s));
        QCOMPARE(prompt.kinds(), QStringList {u"error"_s});
        QVERIFY2(prompt.texts().first().startsWith(u"서버가 보낸 화일["_s + directory + fileName),
                 qPrintable(prompt.texts().first()));
        QVERIFY(shell.requests.isEmpty());

        // The channel stays open and takes the next good file.
        sendFile(u"./ment/"_s, u"next.wav"_s, "next");
        QCOMPARE(filesUnderRoot(), QStringList {u"cur/ment/next.wav"_s});
    }

    void refusedFilesInABurst_makeTwoBoxes()
    {
        testsupport::ScriptedPrompt prompt;
        channel::ChannelSettings settings;
        settings.quietReportMs = 3000;
        connectClient(false, settings);
        // Twenty bad files sent at once.
        const int before = client_->handledCount();
        for (int i = 0; i < 20; ++i) {
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression(u"refused the received file"_s));
            server_->sendCommand(u"x%1.wav"_s.arg(i), u"../"_s, u"download"_s);
            server_->sendBinary("payload");
        }
        QTRY_COMPARE(client_->handledCount(), before + 40);
        QCOMPARE(prompt.kinds(), QStringList {u"error"_s});
        QTRY_COMPARE_WITH_TIMEOUT(prompt.kinds().size(), 2, 10000);
        QVERIFY2(
            prompt.texts().at(1).startsWith(u"서버가 보낸 화일 19개를 더 저장하지 않았습니다."_s),
            qPrintable(prompt.texts().at(1)));
        QVERIFY(prompt.texts().at(1).contains(u"x19.wav"_s));
        QVERIFY(filesUnderRoot().isEmpty());

        // Once the quiet time is over, the next refused file has its own box at once.
        QTest::qWait(3200);
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(u"refused the received file"_s));
        sendFile(u"../"_s, u"late.wav"_s, "payload");
        QCOMPARE(prompt.kinds().size(), 3);
        QVERIFY(prompt.texts().at(2).contains(u"late.wav"_s));
    }

    void onlyAudioFilesAreOpened_data()
    {
        QTest::addColumn<QString>("fileName");
        QTest::addColumn<bool>("opened");
        QTest::newRow("wav in capitals") << u"x.WAV"_s << true;
        QTest::newRow("mp3") << u"intro.mp3"_s << true;
        QTest::newRow("text") << u"notes.txt"_s << false;
        QTest::newRow("batch file") << u"run.bat"_s << false;
        QTest::newRow("no extension") << u"README"_s << false;
    }
    void onlyAudioFilesAreOpened()
    {
        QFETCH(QString, fileName);
        QFETCH(bool, opened);
        testsupport::ScriptedPrompt prompt;
        testsupport::RecordingShell shell;
        connectClient(false);
        sendFile(u"./ment/"_s, fileName, "content");
        const QString stored = CurDir + u"/ment/"_s + fileName;
        QCOMPARE(readFile(stored), QByteArray("content"));
        QCOMPARE(prompt.kinds(), QStringList {u"message"_s});
        QVERIFY(prompt.texts().first().startsWith(u".\\ment\\"_s + fileName));
        if (opened) {
            QCOMPARE(prompt.texts().first(), u".\\ment\\"_s + fileName);
            QCOMPARE(shell.kinds(), QStringList {u"open"_s});
            QCOMPARE(shell.requests.first().path, stored);
        } else {
            QVERIFY(prompt.texts().first().contains(u"열지 않았습니다"_s));
            QVERIFY(shell.requests.isEmpty());
        }
    }

    void failedWrite_leavesNothingAndIsReported()
    {
        testsupport::ScriptedPrompt prompt;
        testsupport::RecordingShell shell;
        connectClient(false);
        // A file named like the folder: the folder cannot be made.
        QVERIFY(writeFile(CurDir + u"/ment"_s, "in the way"));
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(u"cannot store"_s));
        sendFile(u"./ment/"_s, u"a.wav"_s, "sound");
        QCOMPARE(filesUnderRoot(), QStringList {u"cur/ment"_s});
        QCOMPARE(prompt.kinds(), QStringList {u"error"_s});
        QVERIFY(prompt.texts().first().startsWith(
            u"받은 화일[.\\ment\\a.wav]을 저장하지 못했습니다."_s));
        QVERIFY(shell.requests.isEmpty());
        QVERIFY(client_->isOpen());
    }

    void oversizedMessage_isDroppedAndLogged()
    {
        testsupport::ScriptedPrompt prompt;
        channel::ChannelSettings settings;
        settings.maxMessageBytes = 4096;
        connectClient(false, settings);
        server_->sendCommand(u"big.wav"_s, u"./ment/"_s, u"download"_s);
        QTRY_COMPARE(client_->handledCount(), 1);
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(u"over 4096 bytes"_s));
        server_->sendBinary(QByteArray(8192, 'x'));
        QTRY_VERIFY(!client_->isOpen());
        QCOMPARE(client_->handledCount(), 1);
        QVERIFY(filesUnderRoot().isEmpty());
        QVERIFY(prompt.shown.isEmpty());
    }

    void listChangesAreTold_data()
    {
        QTest::addColumn<QString>("cmd");
        QTest::addColumn<bool>("told");
        QTest::newRow("actived") << u"actived"_s << true;
        QTest::newRow("deleteFile") << u"deleteFile"_s << true;
        QTest::newRow("upload") << u"upload"_s << true;
        QTest::newRow("download") << u"download"_s << false;
        QTest::newRow("updateAPP") << u"updateAPP"_s << false;
        QTest::newRow("other") << u"Upload"_s << false;
    }
    void listChangesAreTold()
    {
        QFETCH(QString, cmd);
        QFETCH(bool, told);
        connectClient(false);
        QSignalSpy changed(client_.get(), &channel::WebSocketClient::listChanged);
        server_->sendCommand(u"a.wav"_s, u"./ment/"_s, cmd);
        QTRY_COMPARE(client_->handledCount(), 1);
        QCOMPARE(changed.size(), told ? 1 : 0);
    }

    void updates_data()
    {
        QTest::addColumn<bool>("requested");
        QTest::addColumn<QString>("key"); // "good", "garbage" or empty
        QTest::addColumn<int>("signature"); // 0 none, 1 valid, 2 of other bytes
        QTest::addColumn<QString>("directory");
        QTest::addColumn<QString>("fileName");
        QTest::addColumn<QString>("refusal"); // empty: accepted

        QTest::newRow("unsigned, no key")
            << true << QString() << 0 << u"./"_s << u"update.exe"_s << QString();
        QTest::newRow("letter case, no directory")
            << true << QString() << 0 << QString() << u"Update.EXE"_s << QString();
        QTest::newRow("not requested")
            << false << QString() << 0 << u"./"_s << u"update.exe"_s << u"업데이트를 요청하지"_s;
        QTest::newRow("other name")
            << true << QString() << 0 << u"./"_s << u"evil.exe"_s << u"update.exe가 아닙니다"_s;
        QTest::newRow("other folder") << true << QString() << 0 << u"./ment/"_s << u"update.exe"_s
                                      << u"update.exe가 아닙니다"_s;
        QTest::newRow("key, valid signature")
            << true << u"good"_s << 1 << u"./"_s << u"update.exe"_s << QString();
        QTest::newRow("key, no signature") << true << u"good"_s << 0 << u"./"_s << u"update.exe"_s
                                           << u"서명(update.exe.sig)이 오지 않았습니다"_s;
        QTest::newRow("key, bad signature")
            << true << u"good"_s << 2 << u"./"_s << u"update.exe"_s << u"서명이 맞지 않습니다"_s;
        QTest::newRow("malformed key")
            << true << u"garbage"_s << 1 << u"./"_s << u"update.exe"_s << u"publickey"_s;
    }
    void updates()
    {
        QFETCH(bool, requested);
        QFETCH(QString, key);
        QFETCH(int, signature);
        QFETCH(QString, directory);
        QFETCH(QString, fileName);
        QFETCH(QString, refusal);
        testsupport::ScriptedPrompt prompt;
        testsupport::RecordingShell shell;
        channel::ChannelSettings settings;
        if (key == u"good"_s)
            settings.updatePublicKey = QString::fromLatin1(publicKey_.toHex());
        else if (!key.isEmpty())
            settings.updatePublicKey = u"not-a-key"_s;
        connectClient(requested, settings);
        QSignalSpy stored(client_.get(), &channel::WebSocketClient::updateStored);

        const QByteArray program = "new program bytes";
        int messages = 0;
        if (signature) {
            server_->sendCommand(u"update.exe.sig"_s, u"./"_s, u"updateAPP"_s);
            server_->sendBinary(
                signatureOf(signature == 1 ? program : QByteArray("other"), secretKey_));
            messages += 2;
        }
        if (!refusal.isEmpty())
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression(u"update refused"_s));
        server_->sendCommand(fileName, directory, u"updateAPP"_s);
        server_->sendBinary(program);
        messages += 2;
        QTRY_COMPARE(client_->handledCount(), messages);

        QStringList expectedFiles;
        if (requested)
            expectedFiles << u"cur/VantoProbe.exe"_s;
        if (refusal.isEmpty()) {
            QCOMPARE(stored.size(), 1);
            const QString path = CurDir + u"/"_s + fileName;
            QCOMPARE(stored.first().first().toString(), path);
            QCOMPARE(readFile(path), program);
            QVERIFY(QFileInfo(path).isExecutable());
            QVERIFY(prompt.shown.isEmpty());
            expectedFiles << u"cur/"_s + fileName;
            expectedFiles.sort();
            QCOMPARE(filesUnderRoot(), expectedFiles);

            // The swap is handed over with each name as an argument of its own.
            QVERIFY(client_->startUpdateSwap());
            QCOMPARE(shell.kinds(), QStringList {u"start"_s});
            QCOMPARE(shell.requests.first().path, QStringLiteral(VANTO_UPDATER));
            QCOMPARE(shell.requests.first().arguments,
                     channel::swap::arguments(QCoreApplication::applicationPid(), programPath(),
                                              path, CurDir));
        } else {
            QCOMPARE(stored.size(), 0);
            QCOMPARE(filesUnderRoot(), expectedFiles);
            QCOMPARE(prompt.kinds(), QStringList {u"warning"_s});
            QVERIFY2(prompt.texts().first().contains(refusal), qPrintable(prompt.texts().first()));
            QVERIFY(!client_->startUpdateSwap());
            QVERIFY(shell.requests.isEmpty());
        }
    }
};

QTEST_MAIN(TestChannelClient)
#include "tst_channel_client.moc"
