// The simulator's WebSocket side, driven by real QWebSocket clients.

#include "tests/callserver/CallServerTestSupport.h"
#include "tools/callserver/CallServer.h"
#include "tools/callserver/Database.h"
#include "support/TestMain.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QWebSocket>

#include <nlohmann/json.hpp>

#include <memory>

using namespace callserver;

namespace {

// Passed to every CallServer as its message cap; one download row sends exactly this many bytes,
// and the oversized test goes 1024 bytes over it.
constexpr qint64 kMessageLimit = 256 * 1024;

// A console's end of the channel: keeps every message it receives, text and binary,
// in arrival order.
class Client : public QObject
{
public:
    // Both signals are connected before open, so nothing that arrives straight after the handshake
    // is lost; the connection completes later in the event loop, and connectClient waits for that.
    explicit Client(quint16 port)
    {
        // Text is stored as a QString variant and binary data as a QByteArray variant, so
        // comparing QVariantLists tells a command apart from file bytes.
        connect(&socket, &QWebSocket::textMessageReceived, this,
                [this](const QString &text) { events.append(QVariant(text)); });
        connect(&socket, &QWebSocket::binaryMessageReceived, this,
                [this](const QByteArray &data) { events.append(QVariant(data)); });
        socket.open(QUrl(QStringLiteral("ws://127.0.0.1:%1/").arg(port)));
    }

    // Always sends directory "./ment/"; tests that need another message shape build the JSON by
    // hand.
    void send(const QString &filename, const QString &cmd)
    {
        // ordered_json keeps the keys in insertion order, so dump gives filename, directory, cmd,
        // the same text that command produces; messages can then be compared as whole strings.
        nlohmann::ordered_json j;
        j["filename"] = filename.toStdString();
        j["directory"] = "./ment/";
        j["cmd"] = cmd.toStdString();
        socket.sendTextMessage(QString::fromStdString(j.dump()));
    }

    QWebSocket socket;
    QVariantList events;
};

// Builds the exact text a client is expected to receive; the key order matters because replies are
// compared as strings.
QString command(const QString &filename, const QString &directory, const QString &cmd)
{
    nlohmann::ordered_json j;
    j["filename"] = filename.toStdString();
    j["directory"] = directory.toStdString();
    j["cmd"] = cmd.toStdString();
    return QString::fromStdString(j.dump());
}

// Content that is fixed but not constant: byte i is seed + 7·i cut to a char, so seed 3 gives 3,
// 10, 17 and so on; different seeds make two files of the same size differ, and size 0 gives an
// empty array.
QByteArray bytesOf(int size, char seed)
{
    QByteArray data(size, Qt::Uninitialized);
    for (int i = 0; i < size; ++i)
        data[i] = char(seed + i * 7);
    return data;
}

} // namespace

class TestCallServerWs : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void upload_storesFileRowAndTellsEveryClient_data();
    void upload_storesFileRowAndTellsEveryClient();
    void upload_sameNameReplacesFileAndRow();
    void download_sendsCommandThenBytes_data();
    void download_sendsCommandThenBytes();
    void deleteFile_removesFileAndRowAndTellsEveryClient();
    void deleteFile_refusesTheActiveFile();
    void updateApp_sendsProgramOnlyWhenNewer_data();
    void updateApp_sendsProgramOnlyWhenNewer();
    void hostileNames_neverLeaveTheFolder_data();
    void hostileNames_neverLeaveTheFolder();
    void badMessages_areDropped_data();
    void badMessages_areDropped();
    void oversizedMessage_isDroppedAndServerGoesOn();
    void actived_changesAreAnnounced();

private:
    // Returns null when the socket or the server's client count fails to reach the expected state
    // within qWaitFor's default timeout; callers QVERIFY the result.
    std::unique_ptr<Client> connectClient();
    // Uploads a file and waits until the client is told; a point after which every
    // earlier message of that client has been handled.
    void uploadAndWait(Client &client, const QString &name, const QByteArray &data);
    // Reads through reader_, not the server's db_; when value returns nothing the result is an
    // invalid QVariant, whose toInt is 0 and toString empty.
    QVariant scalar(const QString &sql);
    // Built from the server's announcementFolder rather than from folder_, so it follows whatever
    // folder the server stores files in.
    QString mentPath(const QString &name) const
    {
        return QDir(server_->announcementFolder()).filePath(name);
    }

    // The whole class shares one fixture database; init empties mentFile before every test.
    testsupport::DbFixture fx_ {QStringLiteral("callserver_ws")};
    // db_ is the connection every CallServer is given; reader_ is a second connection used only
    // for checks.
    std::unique_ptr<Database> db_;
    std::unique_ptr<Database> reader_;
    std::unique_ptr<QTemporaryDir> folder_;
    std::unique_ptr<CallServer> server_;
    QString programPath_;
};

void TestCallServerWs::initTestCase()
{
    QVERIFY2(fx_.recreate(), qPrintable(fx_.lastError()));
    db_ = std::make_unique<Database>(QStringLiteral("server"));
    QVERIFY(db_->open(test::settingsOf(fx_)));
    reader_ = std::make_unique<Database>(QStringLiteral("reader"));
    QVERIFY(reader_->open(test::settingsOf(fx_)));
}

void TestCallServerWs::init()
{
    QVERIFY(fx_.exec(QStringLiteral("DELETE FROM mentFile;")));
    // Every test gets a new folder and a new server, so no file or listener carries over between
    // tests.
    folder_ = std::make_unique<QTemporaryDir>();
    QVERIFY(folder_->isValid());
    // The program path is inside the same folder but is not created here; only the updateApp rows
    // that want a program write it.
    programPath_ = QDir(folder_->path()).filePath(QStringLiteral("update.exe"));
    server_ = std::make_unique<CallServer>(
        *db_, CallServer::Config {folder_->path(), programPath_, kMessageLimit});
    // Port 0 lets the system choose a free port; Client reads it back through server_->port().
    QVERIFY(server_->listen(QHostAddress::LocalHost, 0));
    // The first pollActived runs before any client connects, so its result reaches no one.
    server_->pollActived();
}

void TestCallServerWs::cleanup()
{
    // The server is destroyed before the folder it was given.
    server_.reset();
    folder_.reset();
}

std::unique_ptr<Client> TestCallServerWs::connectClient()
{
    // Taking the count first lets the wait require exactly one more client at the server, not just
    // a connected socket, so the server has registered this client before the test sends anything.
    const int before = server_->clientCount();
    auto client = std::make_unique<Client>(server_->port());
    if (!QTest::qWaitFor([&] {
            return client->socket.state() == QAbstractSocket::ConnectedState &&
                server_->clientCount() == before + 1;
        }))
        return nullptr;
    return client;
}

void TestCallServerWs::uploadAndWait(Client &client, const QString &name, const QByteArray &data)
{
    // The reply to an upload repeats the name with "./ment/" and "upload"; once it arrives, the
    // server has handled both the command and its bytes.
    const QString told = command(name, QStringLiteral("./ment/"), QStringLiteral("upload"));
    client.send(name, QStringLiteral("upload"));
    // The bytes follow the text command as a separate binary message, and the server pairs them
    // with the upload before them.
    client.socket.sendBinaryMessage(data);
    QTRY_VERIFY(client.events.contains(QVariant(told)));
}

QVariant TestCallServerWs::scalar(const QString &sql)
{
    const auto v = reader_->value(sql);
    return v ? *v : QVariant();
}

void TestCallServerWs::upload_storesFileRowAndTellsEveryClient_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("size");
    QTest::newRow("mp3") << QStringLiteral("intro.mp3") << 20000;
    QTest::newRow("korean name") << QStringLiteral("안내멘트.wav") << 3000;
    // A zero-byte upload still sends an empty binary message and must leave a row of size 0.
    QTest::newRow("empty file") << QStringLiteral("silence.wav") << 0;
    // Names that only start like a Windows device name are ordinary names.
    QTest::newRow("console") << QStringLiteral("console.wav") << 10;
    QTest::newRow("com10") << QStringLiteral("COM10.wav") << 10;
    QTest::newRow("nul in the middle") << QStringLiteral("a.nul.wav") << 10;
}

void TestCallServerWs::upload_storesFileRowAndTellsEveryClient()
{
    QFETCH(QString, name);
    QFETCH(int, size);
    auto sender = connectClient();
    auto other = connectClient();
    // Both clients connect before the upload, so the broadcast is also checked at a client that
    // did not send.
    QVERIFY(sender && other);

    const QByteArray data = bytesOf(size, 3);
    sender->send(name, QStringLiteral("upload"));
    sender->socket.sendBinaryMessage(data);

    // Each client must receive exactly this one message; the sender gets no acknowledgement
    // besides the broadcast.
    const QVariantList told {command(name, QStringLiteral("./ment/"), QStringLiteral("upload"))};
    QTRY_COMPARE(sender->events, told);
    QTRY_COMPARE(other->events, told);

    QFile file(mentPath(name));
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), data);

    // ABS(TIMESTAMPDIFF) against NOW() checks that the stored time is within a minute of the
    // upload, in either direction.
    auto row =
        reader_->run(QStringLiteral("SELECT fileName, size, actived, ABS(TIMESTAMPDIFF(SECOND, "
                                    "dateTime, NOW())) FROM mentFile"));
    QVERIFY(row && row->next());
    QCOMPARE(row->value(0).toString(), name);
    QCOMPARE(row->value(1).toInt(), size);
    // A new upload is stored with actived 0.
    QCOMPARE(row->value(2).toInt(), 0);
    QVERIFY(row->value(3).toInt() < 60);
    QVERIFY(!row->next());
}

void TestCallServerWs::upload_sameNameReplacesFileAndRow()
{
    auto client = connectClient();
    QVERIFY(client);
    uploadAndWait(*client, QStringLiteral("a.wav"), bytesOf(500, 1));
    // Moving the stored time into the past lets the later check prove that the second upload
    // rewrote dateTime as well as size.
    QVERIFY(fx_.exec(QStringLiteral("UPDATE mentFile SET dateTime='2020-01-01 00:00:00';")));
    // Cleared so the contains check in uploadAndWait is met by the second reply, not the first.
    client->events.clear();

    const QByteArray second = bytesOf(900, 2);
    uploadAndWait(*client, QStringLiteral("a.wav"), second);

    QCOMPARE(scalar(QStringLiteral("SELECT COUNT(*) FROM mentFile")).toInt(), 1);
    QCOMPARE(scalar(QStringLiteral("SELECT size FROM mentFile")).toInt(), 900);
    // MySQL returns the comparison as 1 or 0, read here as an int.
    QVERIFY(scalar(QStringLiteral("SELECT dateTime > '2020-01-01' FROM mentFile")).toInt() == 1);
    QFile file(mentPath(QStringLiteral("a.wav")));
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), second);
}

void TestCallServerWs::download_sendsCommandThenBytes_data()
{
    QTest::addColumn<int>("size");
    QTest::newRow("ordinary") << 70000;
    QTest::newRow("empty file") << 0;
    // 262144 bytes: a binary message exactly at the limit must still pass, on upload and on
    // download.
    QTest::newRow("as large as allowed") << int(kMessageLimit);
}

void TestCallServerWs::download_sendsCommandThenBytes()
{
    QFETCH(int, size);
    auto requester = connectClient();
    auto other = connectClient();
    QVERIFY(requester && other);
    const QByteArray data = bytesOf(size, 5);
    uploadAndWait(*requester, QStringLiteral("known.wav"), data);
    // other's notice is awaited too, so no late upload notice can arrive after the clear and spoil
    // the empty check.
    QTRY_COMPARE(other->events.size(), 1);
    requester->events.clear();
    other->events.clear();

    // The unknown file gets nothing at all; the known one its command and then its bytes.
    requester->send(QStringLiteral("missing.wav"), QStringLiteral("download"));
    requester->send(QStringLiteral("known.wav"), QStringLiteral("download"));

    const QVariantList expected {
        command(QStringLiteral("known.wav"), QStringLiteral("./ment/"), QStringLiteral("download")),
        data};
    // Waiting for the count and then comparing the lists also checks the order: the command text
    // first, then the bytes.
    QTRY_COMPARE(requester->events.size(), 2);
    QCOMPARE(requester->events, expected);
    // The 100 ms pause gives any stray message to other time to arrive before the check that it
    // received nothing.
    QTest::qWait(100);
    QCOMPARE(other->events, QVariantList());
}

void TestCallServerWs::deleteFile_removesFileAndRowAndTellsEveryClient()
{
    auto requester = connectClient();
    auto other = connectClient();
    QVERIFY(requester && other);
    uploadAndWait(*requester, QStringLiteral("old.wav"), bytesOf(100, 1));
    uploadAndWait(*requester, QStringLiteral("keep.wav"), bytesOf(100, 2));
    // Two notices at other show both uploads were broadcast before the clear.
    QTRY_COMPARE(other->events.size(), 2);
    requester->events.clear();
    other->events.clear();

    requester->send(QStringLiteral("old.wav"), QStringLiteral("deleteFile"));

    const QVariantList told {command(QStringLiteral("old.wav"), QStringLiteral("./ment/"),
                                     QStringLiteral("deleteFile"))};
    QTRY_COMPARE(requester->events, told);
    QTRY_COMPARE(other->events, told);
    QVERIFY(!QFile::exists(mentPath(QStringLiteral("old.wav"))));
    QVERIFY(QFile::exists(mentPath(QStringLiteral("keep.wav"))));
    QCOMPARE(scalar(QStringLiteral("SELECT GROUP_CONCAT(fileName) FROM mentFile")).toString(),
             QStringLiteral("keep.wav"));
}

void TestCallServerWs::deleteFile_refusesTheActiveFile()
{
    auto client = connectClient();
    QVERIFY(client);
    uploadAndWait(*client, QStringLiteral("active.wav"), bytesOf(100, 1));
    uploadAndWait(*client, QStringLiteral("idle.wav"), bytesOf(100, 2));
    // The flag is set straight in the database; the delete must be refused because of the row's
    // actived value.
    QVERIFY(fx_.exec(QStringLiteral("UPDATE mentFile SET actived=1 WHERE fileName='active.wav';")));
    client->events.clear();

    client->send(QStringLiteral("active.wav"), QStringLiteral("deleteFile"));
    // The reply to the second delete marks the point where the first one has been handled, so the
    // missing reply for active.wav is proven rather than merely late.
    client->send(QStringLiteral("idle.wav"), QStringLiteral("deleteFile"));

    // Only the idle file goes; the active one keeps its file and its row.
    const QVariantList told {command(QStringLiteral("idle.wav"), QStringLiteral("./ment/"),
                                     QStringLiteral("deleteFile"))};
    QTRY_COMPARE(client->events, told);
    QVERIFY(QFile::exists(mentPath(QStringLiteral("active.wav"))));
    QCOMPARE(scalar(QStringLiteral("SELECT GROUP_CONCAT(fileName) FROM mentFile")).toString(),
             QStringLiteral("active.wav"));
}

void TestCallServerWs::updateApp_sendsProgramOnlyWhenNewer_data()
{
    QTest::addColumn<bool>("programExists");
    QTest::addColumn<QString>("programTime");
    QTest::addColumn<QString>("ucode");
    QTest::addColumn<bool>("sent");
    // The rows compare the program's modification time with ucode to the second, both in
    // "yyyy-MM-dd HH:mm:ss".
    const QString t = QStringLiteral("2026-03-02 10:00:00");
    QTest::newRow("program newer") << true << t << QStringLiteral("2026-03-02 09:59:59") << true;
    QTest::newRow("newer by a day") << true << t << QStringLiteral("2026-03-01 10:00:00") << true;
    QTest::newRow("same second") << true << t << t << false;
    QTest::newRow("console newer") << true << t << QStringLiteral("2026-03-02 10:00:01") << false;
    // Even a very old ucode gets nothing when the program file is absent.
    QTest::newRow("no program") << false << t << QStringLiteral("2000-01-01 00:00:00") << false;
    // An unparsable ucode gets no program.
    QTest::newRow("ucode not a time") << true << t << QStringLiteral("yesterday") << false;
}

void TestCallServerWs::updateApp_sendsProgramOnlyWhenNewer()
{
    QFETCH(bool, programExists);
    QFETCH(QString, programTime);
    QFETCH(QString, ucode);
    QFETCH(bool, sent);

    const QByteArray program = bytesOf(4096, 9);
    if (programExists) {
        QFile file(programPath_);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(program);
        // The file is closed after writing and opened again, because setFileTime works only on an
        // open file.
        file.close();
        QVERIFY(file.open(QIODevice::ReadWrite));
        // A fraction of a second on the file must not make it newer than the console.
        QDateTime stamp = QDateTime::fromString(programTime, QStringLiteral("yyyy-MM-dd HH:mm:ss"));
        // With 700 ms added, the "same second" row has the program at 10:00:00.700 against a ucode
        // of 10:00:00 and still expects nothing, so the fraction is ignored.
        QVERIFY(file.setFileTime(stamp.addMSecs(700), QFileDevice::FileModificationTime));
    }
    auto client = connectClient();
    QVERIFY(client);
    const QByteArray known = bytesOf(10, 1);
    // The download after updateAPP always gets a reply, and that reply marks the point where the
    // update request has been handled, whether or not it sent anything.
    uploadAndWait(*client, QStringLiteral("known.wav"), known);
    client->events.clear();

    // The update request carries ucode instead of directory and its own file name; the reply names
    // update.exe in "./".
    nlohmann::ordered_json request;
    request["filename"] = "vantomanager.exe";
    request["ucode"] = ucode.toStdString();
    request["cmd"] = "updateAPP";
    client->socket.sendTextMessage(QString::fromStdString(request.dump()));
    client->send(QStringLiteral("known.wav"), QStringLiteral("download"));

    QVariantList expected;
    // When sent, the program's command and bytes must come before the download's pair.
    if (sent)
        expected << command(QStringLiteral("update.exe"), QStringLiteral("./"),
                            QStringLiteral("updateAPP"))
                 << program;
    expected << command(QStringLiteral("known.wav"), QStringLiteral("./ment/"),
                        QStringLiteral("download"))
             << known;
    QTRY_COMPARE(client->events.size(), expected.size());
    QCOMPARE(client->events, expected);
}

void TestCallServerWs::hostileNames_neverLeaveTheFolder_data()
{
    QTest::addColumn<QString>("name");
    QTest::newRow("parent") << QStringLiteral("../x.wav");
    QTest::newRow("deeper parent") << QStringLiteral("../../x.wav");
    // <root> is replaced with the temporary folder's path when the test runs.
    QTest::newRow("absolute") << QStringLiteral("<root>/x.wav");
    QTest::newRow("slash") << QStringLiteral("a/b.wav");
    QTest::newRow("backslash") << QStringLiteral("..\\x.wav");
    QTest::newRow("dot dot") << QStringLiteral("..");
    QTest::newRow("empty") << QString();
    QTest::newRow("drive") << QStringLiteral("C:x.wav");
    // Names Windows gives to devices, with or without an extension, in any case: a
    // console on Windows could never store them.
    QTest::newRow("CON.wav") << QStringLiteral("CON.wav");
    QTest::newRow("con") << QStringLiteral("con");
    QTest::newRow("Prn.mp3") << QStringLiteral("Prn.mp3");
    QTest::newRow("aux.tar.gz") << QStringLiteral("aux.tar.gz");
    QTest::newRow("NUL") << QStringLiteral("NUL");
    QTest::newRow("com1.wav") << QStringLiteral("com1.wav");
    QTest::newRow("COM9") << QStringLiteral("COM9");
    QTest::newRow("lpt1.wav") << QStringLiteral("lpt1.wav");
    QTest::newRow("LpT9.WAV") << QStringLiteral("LpT9.WAV");
    // A blank before the dot still counts as the device name.
    QTest::newRow("blank before the dot") << QStringLiteral("nul .wav");
}

void TestCallServerWs::hostileNames_neverLeaveTheFolder()
{
    QFETCH(QString, name);
    name.replace(QStringLiteral("<root>"), folder_->path());
    // Files above and below the announcement folder that the name could reach.
    const QDir root(folder_->path());
    // Creates ment/a so that the slash row has a real file it could reach.
    QVERIFY(root.mkpath(QStringLiteral("ment/a")));
    for (const QString &path :
         {root.filePath(QStringLiteral("x.wav")), root.filePath(QStringLiteral("ment/a/b.wav"))}) {
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("secret");
    }
    auto client = connectClient();
    QVERIFY(client);

    // The name is tried with every command, the upload followed by bytes; none may bring a reply,
    // change a file or add a row.
    client->send(name, QStringLiteral("download"));
    client->send(name, QStringLiteral("deleteFile"));
    client->send(name, QStringLiteral("upload"));
    client->socket.sendBinaryMessage(QByteArray("hostile"));
    // Once ok.wav's reply arrives, every hostile message before it has been handled.
    uploadAndWait(*client, QStringLiteral("ok.wav"), QByteArray("fine"));

    const QVariantList told {
        command(QStringLiteral("ok.wav"), QStringLiteral("./ment/"), QStringLiteral("upload"))};
    // The only message received is ok.wav's upload reply.
    QCOMPARE(client->events, told);
    for (const QString &path :
         {root.filePath(QStringLiteral("x.wav")), root.filePath(QStringLiteral("ment/a/b.wav"))}) {
        QFile f(path);
        QVERIFY2(f.open(QIODevice::ReadOnly), qPrintable(path));
        QCOMPARE(f.readAll(), QByteArray("secret"));
    }
    QCOMPARE(scalar(QStringLiteral("SELECT GROUP_CONCAT(fileName) FROM mentFile")).toString(),
             QStringLiteral("ok.wav"));
}

void TestCallServerWs::badMessages_areDropped_data()
{
    QTest::addColumn<QString>("text"); // empty: no text message before the bytes
    // With no text, the stray bytes arrive when no upload is pending.
    QTest::newRow("binary without upload") << QString();
    QTest::newRow("not JSON") << QStringLiteral("{\"filename\":\"bad.wav\",");
    QTest::newRow("JSON array") << QStringLiteral("[\"bad.wav\",\"./ment/\",\"upload\"]");
    QTest::newRow("no cmd") << QStringLiteral(
        "{\"filename\":\"bad.wav\",\"directory\":\"./ment/\"}");
    QTest::newRow("no filename") << QStringLiteral(
        "{\"directory\":\"./ment/\",\"cmd\":\"upload\"}");
    QTest::newRow("no directory") << QStringLiteral(
        "{\"filename\":\"bad.wav\",\"cmd\":\"upload\"}");
    QTest::newRow("filename not a string")
        << QStringLiteral("{\"filename\":7,\"directory\":\"./ment/\",\"cmd\":\"upload\"}");
    QTest::newRow("unknown cmd") << QStringLiteral(
        "{\"filename\":\"bad.wav\",\"directory\":\"./ment/\",\"cmd\":\"store\"}");
}

void TestCallServerWs::badMessages_areDropped()
{
    QFETCH(QString, text);
    auto client = connectClient();
    QVERIFY(client);
    if (!text.isEmpty())
        client->socket.sendTextMessage(text);
    // The bytes follow each bad text, so a refused upload must not leave the server waiting to
    // store the next binary message.
    client->socket.sendBinaryMessage(QByteArray("stray bytes"));

    // The same connection still works and nothing else was stored.
    uploadAndWait(*client, QStringLiteral("ok.wav"), QByteArray("fine"));
    QCOMPARE(client->events.size(), 1);
    // The folder listing shows that no bad.wav or any other file was written.
    QCOMPARE(QDir(server_->announcementFolder()).entryList(QDir::Files),
             QStringList {QStringLiteral("ok.wav")});
    QCOMPARE(scalar(QStringLiteral("SELECT GROUP_CONCAT(fileName) FROM mentFile")).toString(),
             QStringLiteral("ok.wav"));
}

void TestCallServerWs::oversizedMessage_isDroppedAndServerGoesOn()
{
    auto big = connectClient();
    auto other = connectClient();
    QVERIFY(big && other);
    big->send(QStringLiteral("big.wav"), QStringLiteral("upload"));
    // 1024 bytes over the limit.
    big->socket.sendBinaryMessage(QByteArray(int(kMessageLimit) + 1024, 'x'));

    // Qt refuses the message by closing that connection (code 1009); the rest goes on.
    QTRY_COMPARE(big->socket.state(), QAbstractSocket::UnconnectedState);
    // other then uploads a message 1024 bytes under the limit, so the other connections still
    // carry large messages after big is dropped.
    uploadAndWait(*other, QStringLiteral("ok.wav"), QByteArray(int(kMessageLimit) - 1024, 'y'));
    QVERIFY(!QFile::exists(mentPath(QStringLiteral("big.wav"))));
    QCOMPARE(scalar(QStringLiteral("SELECT GROUP_CONCAT(fileName) FROM mentFile")).toString(),
             QStringLiteral("ok.wav"));
    // New connections are still accepted after the drop.
    auto later = connectClient();
    QVERIFY(later);
}

void TestCallServerWs::actived_changesAreAnnounced()
{
    auto first = connectClient();
    auto second = connectClient();
    QVERIFY(first && second);
    uploadAndWait(*first, QStringLiteral("a.wav"), QByteArray("a"));
    uploadAndWait(*first, QStringLiteral("b.wav"), QByteArray("b"));
    QTRY_COMPARE(second->events.size(), 2);
    // Polled after the uploads so that the two new rows, both actived 0, are the baseline; the
    // clears that follow mean only later notices count.
    server_->pollActived();
    first->events.clear();
    second->events.clear();

    auto actived = [](const char *name) {
        return QVariant(
            command(QString::fromUtf8(name), QStringLiteral("./ment/"), QStringLiteral("actived")));
    };
    QVERIFY(fx_.exec(QStringLiteral("UPDATE mentFile SET actived=1 WHERE fileName='b.wav';")));
    // This poll announces only b, the one row that changed, to every client.
    server_->pollActived();
    QTRY_COMPARE(first->events, QVariantList {actived("b.wav")});
    QTRY_COMPARE(second->events, QVariantList {actived("b.wav")});

    // Nothing changed: nothing is said. Then b is released and a selected: both are told.
    server_->pollActived();
    QVERIFY(fx_.exec(QStringLiteral("UPDATE mentFile SET actived=IF(fileName='a.wav',1,0);")));
    server_->pollActived();
    // The events are not cleared between polls, so b's first notice stays; the second poll's two
    // notices then arrive with a first and b second.
    const QVariantList expected {actived("b.wav"), actived("a.wav"), actived("b.wav")};
    QTRY_COMPARE(first->events.size(), 3);
    QCOMPARE(first->events, expected);
    QTRY_COMPARE(second->events, expected);
}

VANTO_TEST_GUILESS_MAIN(TestCallServerWs)
#include "tst_callserver_ws.moc"
