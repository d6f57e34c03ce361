// The console's end of the command channel against a scripted server that sends what a
// broken or hostile call server might: the update request, remembered names, where
// received files land, what is opened, and which programs are accepted as updates.

#include "ScriptedServer.h"
#include "channel/Swap.h"
#include "channel/WebSocketClient.h"
#include "support/RecordingShell.h"
#include "support/ScriptedPrompt.h"
#include "support/Files.h"
#include "support/TestMain.h"

#include <QCryptographicHash>
#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>

#include <sodium.h>

#include <memory>

using namespace Qt::StringLiterals;

namespace {
using testsupport::readFile;
using testsupport::writeFile;

QByteArray signatureOf(const QByteArray &data, const QByteArray &secretKey)
{
    QByteArray sig(int(crypto_sign_BYTES), '\0');
    crypto_sign_detached(reinterpret_cast<unsigned char *>(sig.data()), nullptr,
                         reinterpret_cast<const unsigned char *>(data.constData()),
                         quint64(data.size()),
                         reinterpret_cast<const unsigned char *>(secretKey.constData()));
    return sig;
}

} // namespace

class TestChannelClient : public QObject
{
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> root_;
    std::unique_ptr<ScriptedServer> server_;
    std::unique_ptr<channel::WebSocketClient> client_;
    QString CurDir; // the working folder the client confines received files to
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
        client_ = std::make_unique<channel::WebSocketClient>(u"127.0.0.1"_s, CurDir);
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
        // Stored or refused, the bytes are not held on to.
        QTRY_COMPARE(client_->heldMessageCount(), 0);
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

    // Every file, folder and link under the temporary root (links not followed).
    QStringList entriesUnderRoot() const
    {
        QStringList entries;
        QDirIterator it(root_->path(),
                        QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                        QDirIterator::Subdirectories);
        while (it.hasNext())
            entries << QDir(root_->path()).relativeFilePath(it.next());
        entries.sort();
        return entries;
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
        QCOMPARE(prompt.texts(), QStringList {QDir::toNativeSeparators(u"./ment/a.wav"_s)});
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
        QTRY_COMPARE(client_->heldMessageCount(), 0);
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

    // Where a received file may land: only under ./ment/, and in the working folder only
    // the update and its signature after this connection asked for an update. Nothing is
    // created outside, through links neither.
    void receivedTargets_data()
    {
        QTest::addColumn<QString>("setup"); // links made before the file is sent
        QTest::addColumn<QString>("directory");
        QTest::addColumn<QString>("fileName");
        QTest::addColumn<QString>("stored"); // where it lands, under the root; empty: refused

        QTest::newRow("settings file")
            << QString() << u"./"_s << u"VantoManager.ini"_s << QString();
        QTest::newRow("settings file, no directory")
            << QString() << QString() << u"VantoProbe.ini"_s << QString();
        QTest::newRow("library") << QString() << u"./"_s << u"Qt6Core.dll"_s << QString();
        QTest::newRow("swap helper") << QString() << u"./"_s << u"vanto-update"_s << QString();
        QTest::newRow("signature unasked")
            << QString() << u"./"_s << u"update.exe.sig"_s << QString();
        QTest::newRow("other folder") << QString() << u"./rec/"_s << u"x.wav"_s << QString();
        QTest::newRow("folder named like ment")
            << QString() << u"./mentx/"_s << u"x.wav"_s << QString();
        QTest::newRow("ment itself") << QString() << u"./"_s << u"ment"_s << QString();
        QTest::newRow("announcement")
            << QString() << u"./ment/"_s << u"x.wav"_s << u"cur/ment/x.wav"_s;
        QTest::newRow("sub-folder")
            << QString() << u"./ment/sub/"_s << u"x.wav"_s << u"cur/ment/sub/x.wav"_s;
        QTest::newRow("sub-folder in the name")
            << QString() << u"ment/"_s << u"a/b/c.txt"_s << u"cur/ment/a/b/c.txt"_s;
        QTest::newRow("ment links outside")
            << u"ment->../outside"_s << u"./ment/"_s << u"a/b/c/x.wav"_s << QString();
        // The working folder "cur" beside "cur-evil": a name that merely begins alike.
        QTest::newRow("ment links to a sibling named alike")
            << u"ment->../cur-evil"_s << u"./ment/"_s << u"x.wav"_s << QString();
        QTest::newRow("sub-folder links outside")
            << u"ment/sub->../../outside"_s << u"./ment/sub/"_s << u"d/x.wav"_s << QString();
        QTest::newRow("link inside ment")
            << u"ment/in->."_s << u"./ment/in/"_s << u"x.wav"_s << QString();
        QTest::newRow("file is a link outside")
            << u"ment/x.wav->../../outside/x.wav"_s << u"./ment/"_s << u"x.wav"_s << QString();
    }
    void receivedTargets()
    {
        QFETCH(QString, setup);
        QFETCH(QString, directory);
        QFETCH(QString, fileName);
        QFETCH(QString, stored);
        testsupport::ScriptedPrompt prompt;
        testsupport::RecordingShell shell;
        QVERIFY(QDir().mkpath(root_->filePath(u"outside"_s)));
        QVERIFY(QDir().mkpath(root_->filePath(u"cur-evil"_s)));
        if (!setup.isEmpty()) {
            const QString link = CurDir + u"/"_s + setup.section(u"->"_s, 0, 0);
            QVERIFY(QDir().mkpath(QFileInfo(link).path()));
            QVERIFY(QFile::link(setup.section(u"->"_s, 1), link));
        }
        const QStringList before = entriesUnderRoot();
        connectClient(false);
        if (stored.isEmpty())
            QTest::ignoreMessage(QtWarningMsg,
                                 QRegularExpression(u"refused the received file|cannot store"_s));
        sendFile(directory, fileName, "payload");
        QStringList expected = before;
        if (stored.isEmpty()) {
            QCOMPARE(prompt.kinds(), QStringList {u"error"_s});
            QVERIFY(shell.requests.isEmpty());
        } else {
            QCOMPARE(readFile(root_->filePath(stored)), QByteArray("payload"));
            for (QString part = stored; part.contains(u'/'); part = part.section(u'/', 0, -2))
                if (!expected.contains(part))
                    expected << part;
            expected.sort();
            QCOMPARE(prompt.kinds(), QStringList {u"message"_s});
        }
        QCOMPARE(entriesUnderRoot(), expected);
        QVERIFY(QDir(root_->filePath(u"outside"_s)).isEmpty());
        QVERIFY(QDir(root_->filePath(u"cur-evil"_s)).isEmpty());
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
        // The first ten names, then how many more.
        const QStringList lines = prompt.texts().at(1).split(u'\n');
        QCOMPARE(lines.size(), 12);
        QCOMPARE(lines.first(), u"서버가 보낸 화일 19개를 더 저장하지 않았습니다."_s);
        for (int i = 1; i <= 10; ++i)
            QVERIFY2(lines.at(i).startsWith(u"[../x%1.wav] "_s.arg(i)), qPrintable(lines.at(i)));
        QCOMPARE(lines.last(), u"외 9개"_s);
        QVERIFY(filesUnderRoot().isEmpty());

        // Once the quiet time is over, the next refused file has its own box at once.
        QTest::qWait(3200);
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(u"refused the received file"_s));
        sendFile(u"../"_s, u"late.wav"_s, "payload");
        QCOMPARE(prompt.kinds().size(), 3);
        QVERIFY(prompt.texts().at(2).contains(u"late.wav"_s));
    }

    // The box that tells of refusals held back during the quiet time words each kind as
    // what it was: files not stored, or programs not taken as an update.
    void heldRefusals_areWordedPerKind_data()
    {
        QTest::addColumn<int>("files"); // refused files sent after the first update
        QTest::addColumn<int>("programs"); // refused updates sent after it
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QStringList>("paragraphs"); // how each paragraph begins
        QTest::newRow("updates only")
            << 0 << 4 << u"warning"_s
            << QStringList {u"서버가 보낸 새 프로그램 4개를 더 받아들이지 않았습니다."_s};
        QTest::newRow("files only")
            << 3 << 0 << u"error"_s
            << QStringList {u"서버가 보낸 화일 3개를 더 저장하지 않았습니다."_s};
        QTest::newRow("both") << 2 << 3 << u"error"_s
                              << QStringList {
                                     u"서버가 보낸 화일 2개를 더 저장하지 않았습니다."_s,
                                     u"서버가 보낸 새 프로그램 3개를 더 받아들이지 않았습니다."_s};
    }
    void heldRefusals_areWordedPerKind()
    {
        QFETCH(int, files);
        QFETCH(int, programs);
        QFETCH(QString, kind);
        QFETCH(QStringList, paragraphs);
        testsupport::ScriptedPrompt prompt;
        channel::ChannelSettings settings;
        settings.quietReportMs = 1000;
        connectClient(false, settings);
        const int before = client_->handledCount();
        // Updates nobody asked for, and files outside the announcement folder.
        for (int i = 0; i <= programs; ++i) {
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression(u"update refused"_s));
            server_->sendCommand(u"update.exe"_s, u"./"_s, u"updateAPP"_s);
            server_->sendBinary("program");
        }
        for (int i = 0; i < files; ++i) {
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression(u"refused the received file"_s));
            server_->sendCommand(u"x%1.wav"_s.arg(i), u"./"_s, u"download"_s);
            server_->sendBinary("payload");
        }
        QTRY_COMPARE(client_->handledCount(), before + 2 * (programs + 1 + files));
        QTRY_COMPARE_WITH_TIMEOUT(prompt.kinds().size(), 2, 5000);
        QCOMPARE(prompt.kinds().first(), u"warning"_s);
        QCOMPARE(prompt.kinds().at(1), kind);
        const QStringList got = prompt.texts().at(1).split(u"\n\n"_s);
        QCOMPARE(got.size(), paragraphs.size());
        for (int i = 0; i < got.size(); ++i)
            QVERIFY2(got.at(i).startsWith(paragraphs.at(i)), qPrintable(got.at(i)));
        if (files == 0)
            QVERIFY2(!prompt.texts().at(1).contains(u"저장하지 않았습니다"_s),
                     qPrintable(prompt.texts().at(1)));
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
        QVERIFY(
            prompt.texts().first().startsWith(QDir::toNativeSeparators(u"./ment/"_s) + fileName));
        if (opened) {
            QCOMPARE(prompt.texts().first(), QDir::toNativeSeparators(u"./ment/"_s) + fileName);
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
        // Both paths in one form, from the working folder with the system's separators.
        QCOMPARE(prompt.texts().first(),
                 u"받은 화일[%1]을 저장하지 못했습니다.\n폴더[%2]를 만들 수 없습니다."_s.arg(
                     QDir::toNativeSeparators(u"./ment/a.wav"_s),
                     QDir::toNativeSeparators(u"./ment"_s)));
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

    // A server that drops the channel and comes back later: the console tries again after
    // 2, 4, 8 ... (here 0.2, 0.4, 0.8, capped at 0.8) seconds, shows the next try, and
    // sends its update request again on the new connection.
    void droppedChannel_isConnectedAgain()
    {
        channel::ChannelSettings settings;
        settings.reconnectFirstMs = 200;
        settings.reconnectMaxMs = 800;
        connectClient(true, settings);
        const QString request = server_->received.first().toString();
        QVERIFY(request.contains(u"updateAPP"_s));
        channel::ChannelStateLabel label(client_.get());
        QCOMPARE(label.text(), u"서버채널 연결됨"_s);
        QSignalSpy scheduled(client_.get(), &channel::WebSocketClient::reconnectScheduled);

        const quint16 port = server_->port();
        server_.reset(); // drops the connection and stops listening
        QTRY_VERIFY(!client_->isOpen());
        QTRY_VERIFY(label.text().startsWith(u"서버채널 연결 안 됨 - "_s));
        QVERIFY2(
            QRegularExpression(u"^서버채널 연결 안 됨 - (\\d+초 후 다시 연결|다시 연결하는 중)$"_s)
                .match(label.text())
                .hasMatch(),
            qPrintable(label.text()));
        QTRY_VERIFY_WITH_TIMEOUT(scheduled.size() >= 5, 10000);
        QList<int> waits;
        for (const QList<QVariant> &s : std::as_const(scheduled))
            waits << s.first().toInt();
        QCOMPARE(waits.mid(0, 5), (QList<int> {200, 400, 800, 800, 800}));

        server_ = std::make_unique<ScriptedServer>(port);
        QVERIFY(server_->isListening());
        QTRY_VERIFY_WITH_TIMEOUT(client_->isOpen(), 5000);
        QCOMPARE(label.text(), u"서버채널 연결됨"_s);
        QTRY_COMPARE(server_->received.size(), 1);
        QCOMPARE(server_->received.first().toString(), request);
        QVERIFY(client_->updateRequested());

        // Dropped again after the server spoke: the waits start over from the first.
        server_->sendCommand(u"a.wav"_s, u"./ment/"_s, u"download"_s);
        QTRY_COMPARE(client_->handledCount(), 1);
        scheduled.clear();
        server_.reset();
        QTRY_VERIFY(scheduled.size() >= 1);
        QCOMPARE(scheduled.first().first().toInt(), 200);
        // Closed for good by the console: no more tries.
        client_->close();
        const int tries = int(scheduled.size());
        QTest::qWait(1200);
        QCOMPARE(int(scheduled.size()), tries);
    }

    // Servers that take the connection and give nothing: one that completes the handshake
    // and closes at once, one that never answers the handshake. Either way the console
    // keeps trying, with growing waits.
    void serverThatGivesNothing_data()
    {
        QTest::addColumn<bool>("answersHandshake");
        QTest::newRow("accepts and closes") << true;
        QTest::newRow("silent handshake") << false;
    }
    void serverThatGivesNothing()
    {
        QFETCH(bool, answersHandshake);
        ScriptedServer closing;
        closing.closeAtOnce = true;
        QTcpServer silent;
        QList<QTcpSocket *> held; // kept open, never answered
        QVERIFY(silent.listen(QHostAddress::LocalHost));
        connect(&silent, &QTcpServer::newConnection, &silent,
                [&] { held << silent.nextPendingConnection(); });
        channel::ChannelSettings settings;
        settings.reconnectFirstMs = 100;
        settings.reconnectMaxMs = 400;
        settings.handshakeTimeoutMs = 300;
        client_ = std::make_unique<channel::WebSocketClient>(u"127.0.0.1"_s, CurDir);
        client_->configure(settings);
        QSignalSpy scheduled(client_.get(), &channel::WebSocketClient::reconnectScheduled);
        client_->open(u"127.0.0.1"_s, answersHandshake ? closing.port() : silent.serverPort());
        QTRY_VERIFY_WITH_TIMEOUT(scheduled.size() >= 4, 20000);
        QList<int> waits;
        for (const QList<QVariant> &s : std::as_const(scheduled))
            waits << s.first().toInt();
        QCOMPARE(waits.mid(0, 4), (QList<int> {100, 200, 400, 400}));
        QVERIFY(answersHandshake ? closing.connections >= 4 : held.size() >= 4);
        QVERIFY(!client_->isOpen());
        client_.reset();
    }

    // "지금 연결": the operator does not wait out a long wait once the server is back.
    void connectNow_skipsTheWait()
    {
        channel::ChannelSettings settings;
        settings.reconnectFirstMs = 600000;
        connectClient(false, settings);
        const quint16 port = server_->port();
        QSignalSpy scheduled(client_.get(), &channel::WebSocketClient::reconnectScheduled);
        server_.reset();
        QTRY_COMPARE(scheduled.size(), 1);
        server_ = std::make_unique<ScriptedServer>(port);
        QVERIFY(server_->isListening());
        client_->connectNow();
        QTRY_VERIFY_WITH_TIMEOUT(client_->isOpen(), 10000);
        QCOMPARE(server_->connections, 1);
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
        // The manifest sent first as update.exe.sig: empty for none, else "version", or
        // "version name=NAME", "version bytes=other", "version key=other", "raw", "junk".
        QTest::addColumn<QString>("manifest");
        QTest::addColumn<QString>("directory");
        QTest::addColumn<QString>("fileName");
        QTest::addColumn<QString>("refusal"); // empty: accepted

        QTest::newRow("unsigned, no key")
            << true << QString() << QString() << u"./"_s << u"update.exe"_s << QString();
        QTest::newRow("letter case, no directory")
            << true << QString() << QString() << QString() << u"Update.EXE"_s << QString();
        QTest::newRow("not requested") << false << QString() << QString() << u"./"_s
                                       << u"update.exe"_s << u"업데이트를 요청하지"_s;
        QTest::newRow("other name") << true << QString() << QString() << u"./"_s << u"evil.exe"_s
                                    << u"update.exe가 아닙니다"_s;
        QTest::newRow("other folder") << true << QString() << QString() << u"./ment/"_s
                                      << u"update.exe"_s << u"update.exe가 아닙니다"_s;
        // The console runs 1.4.2: versions compare as numbers, not as text.
        QTest::newRow("key, newer version")
            << true << u"good"_s << u"1.10.0"_s << u"./"_s << u"update.exe"_s << QString();
        QTest::newRow("key, newer, letter case")
            << true << u"good"_s << u"2"_s << QString() << u"Update.EXE"_s << QString();
        QTest::newRow("key, same version") << true << u"good"_s << u"1.4.2"_s << u"./"_s
                                           << u"update.exe"_s << u"보다 새롭지 않습니다"_s;
        QTest::newRow("key, same version, shorter") << true << u"good"_s << u"1.4.2.0"_s << u"./"_s
                                                    << u"update.exe"_s << u"보다 새롭지 않습니다"_s;
        QTest::newRow("key, older version (a replay)")
            << true << u"good"_s << u"1.3.9"_s << u"./"_s << u"update.exe"_s
            << u"버전(1.3.9)이 지금 프로그램의 버전(1.4.2)보다 새롭지 않습니다"_s;
        QTest::newRow("key, another name")
            << true << u"good"_s << u"2.0 name=vanto.exe"_s << u"./"_s << u"update.exe"_s
            << u"서명된 화일 이름[vanto.exe]"_s;
        QTest::newRow("key, other bytes") << true << u"good"_s << u"2.0 bytes=other"_s << u"./"_s
                                          << u"update.exe"_s << u"SHA-256"_s;
        QTest::newRow("key, bad signature") << true << u"good"_s << u"2.0 key=other"_s << u"./"_s
                                            << u"update.exe"_s << u"서명이 맞지 않습니다"_s;
        QTest::newRow("key, bare signature of the bytes")
            << true << u"good"_s << u"raw"_s << u"./"_s << u"update.exe"_s
            << u"형식이 잘못되었습니다"_s;
        QTest::newRow("key, malformed manifest") << true << u"good"_s << u"junk"_s << u"./"_s
                                                 << u"update.exe"_s << u"형식이 잘못되었습니다"_s;
        QTest::newRow("key, bad version in signed manifest")
            << true << u"good"_s << u"2.x"_s << u"./"_s << u"update.exe"_s
            << u"형식이 잘못되었습니다"_s;
        QTest::newRow("key, no manifest")
            << true << u"good"_s << QString() << u"./"_s << u"update.exe"_s
            << u"서명(update.exe.sig)이 오지 않았습니다"_s;
        QTest::newRow("malformed key")
            << true << u"garbage"_s << u"2.0"_s << u"./"_s << u"update.exe"_s << u"publickey"_s;
    }

    void updates()
    {
        QFETCH(bool, requested);
        QFETCH(QString, key);
        QFETCH(QString, manifest);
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
        client_->setRunningVersion(u"1.4.2"_s);
        QSignalSpy stored(client_.get(), &channel::WebSocketClient::updateStored);

        const QByteArray program = "new program bytes";
        int messages = 0;
        if (!manifest.isEmpty()) {
            QByteArray text;
            if (manifest == u"raw"_s) {
                text = signatureOf(program, secretKey_);
            } else if (manifest == u"junk"_s) {
                text = "version 9.9\nfile update.exe\n";
            } else {
                // Written out here as a signing tool would, in the documented form.
                const QString version = manifest.section(u' ', 0, 0);
                const QString option = manifest.section(u' ', 1);
                const QByteArray name =
                    option.startsWith(u"name="_s) ? option.mid(5).toUtf8() : "update.exe";
                const QByteArray hashed = option == u"bytes=other"_s ? "other" : program;
                text = "vanto-update-manifest 1\nfile " + name + "\nsha256 " +
                    QCryptographicHash::hash(hashed, QCryptographicHash::Sha256).toHex() +
                    "\nversion " + version.toUtf8() + "\n";
                QByteArray otherPk(int(crypto_sign_PUBLICKEYBYTES), '\0');
                QByteArray otherSk(int(crypto_sign_SECRETKEYBYTES), '\0');
                crypto_sign_keypair(reinterpret_cast<unsigned char *>(otherPk.data()),
                                    reinterpret_cast<unsigned char *>(otherSk.data()));
                text += "signature " +
                    signatureOf(text, option == u"key=other"_s ? otherSk : secretKey_).toHex() +
                    "\n";
            }
            server_->sendCommand(u"update.exe.sig"_s, u"./"_s, u"updateAPP"_s);
            server_->sendBinary(text);
            messages += 2;
        }
        if (!refusal.isEmpty())
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression(u"update refused"_s));
        server_->sendCommand(fileName, directory, u"updateAPP"_s);
        server_->sendBinary(program);
        messages += 2;
        QTRY_COMPARE(client_->handledCount(), messages);
        QTRY_COMPARE(client_->heldMessageCount(), 0);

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

            // Accepted and pending: a second offer never replaces what the operator was
            // told is in.
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression(u"already pending"_s));
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression(u"already pending"_s));
            server_->sendCommand(u"update.exe.sig"_s, u"./"_s, u"updateAPP"_s);
            server_->sendBinary("another signature");
            server_->sendCommand(fileName, directory, u"updateAPP"_s);
            server_->sendBinary("another program");
            QTRY_COMPARE(client_->handledCount(), messages + 4);
            QTRY_COMPARE(client_->heldMessageCount(), 0);
            QCOMPARE(stored.size(), 1);
            QCOMPARE(readFile(path), program);
            QVERIFY(prompt.shown.isEmpty());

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

VANTO_TEST_MAIN(TestChannelClient)
#include "tst_channel_client.moc"
