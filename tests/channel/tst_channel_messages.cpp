// The channel's message texts, the confinement of received paths and the audio check,
// without a peer.

#include "channel/AudioFile.h"
#include "channel/Messages.h"
#include "channel/ReceivedFile.h"
#include "channel/SelfUpdate.h"
#include "session/Settings.h"
#include "support/Files.h"
#include "support/TestMain.h"

#include <QDir>
#include <QFile>
#include <QHash>
#include <QRegularExpression>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QtEndian>

using namespace Qt::StringLiterals;

namespace {

// Builds a WAV header up to the "data" tag, with no data length and no body, which is all
// inspectAudio reads. Byte rate is rate*channels*bits/8 and block align channels*bits/8; for (7,
// 1, 8000, 8) that is 8000 and 1, a format tag the rows below expect to be described as mu-law.
QByteArray wavHeader(int format, int channels, int rate, int bits)
{
    // The length is given explicitly because the RIFF size bytes are NULs.
    QByteArray h("RIFF\0\0\0\0WAVE", 12);
    // An extra chunk before "fmt " is legal and must be skipped.
    h += QByteArray("LIST\x04\0\0\0abcd", 12);
    // The fmt chunk is laid out as in the other test's wav(), but with the format tag and bit
    // depth taken from the arguments.
    h += "fmt ";
    char b[20];
    qToLittleEndian<quint32>(16, b);
    qToLittleEndian<quint16>(quint16(format), b + 4);
    qToLittleEndian<quint16>(quint16(channels), b + 6);
    qToLittleEndian<quint32>(quint32(rate), b + 8);
    qToLittleEndian<quint32>(quint32(rate * channels * bits / 8), b + 12);
    qToLittleEndian<quint16>(quint16(channels * bits / 8), b + 16);
    qToLittleEndian<quint16>(quint16(bits), b + 18);
    h += QByteArray(b, 20);
    return h + "data";
}

} // namespace

class TestChannelMessages : public QObject
{
    Q_OBJECT

private slots:
    // The expected texts are compact JSON with members in a fixed order (filename, then ucode or
    // directory, then cmd), non-ASCII left as is and a quote inside a name escaped.
    void commandsAreCompactInTheirMemberOrder_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected");
        QTest::newRow("update request")
            << channel::updateRequest(u"vantomanager.exe"_s, u"2024-12-04 15:30:07"_s)
            << u"{\"filename\":\"vantomanager.exe\",\"ucode\":\"2024-12-04 15:30:07\",\"cmd\":\"updateAPP\"}"_s;
        QTest::newRow("upload")
            << channel::fileCommand(u"intro.mp3"_s, channel::mentDirectory(), u"upload"_s)
            << u"{\"filename\":\"intro.mp3\",\"directory\":\"./ment/\",\"cmd\":\"upload\"}"_s;
        QTest::newRow("download")
            << channel::fileCommand(u"안내 1.wav"_s, channel::mentDirectory(), u"download"_s)
            << u"{\"filename\":\"안내 1.wav\",\"directory\":\"./ment/\",\"cmd\":\"download\"}"_s;
        QTest::newRow("delete, quote escaped")
            << channel::fileCommand(u"a\"b.wav"_s, channel::mentDirectory(), u"deleteFile"_s)
            << u"{\"filename\":\"a\\\"b.wav\",\"directory\":\"./ment/\",\"cmd\":\"deleteFile\"}"_s;
    }
    void commandsAreCompactInTheirMemberOrder()
    {
        QFETCH(QString, text);
        QFETCH(QString, expected);
        QCOMPARE(text, expected);
    }

    void parseCommand_data()
    {
        // A command needs filename, directory and cmd; extra members are ignored, a number is
        // taken as its text ("7"), and an object member, a non-object or empty text is refused.
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("accepted");
        QTest::addColumn<QString>("fileName");
        QTest::newRow("complete")
            << u"{\"cmd\":\"upload\",\"directory\":\"./ment/\",\"filename\":\"a.wav\"}"_s << true
            << u"a.wav"_s;
        QTest::newRow("extra members")
            << u"{\"filename\":\"b\",\"directory\":\"\",\"cmd\":\"x\",\"n\":1}"_s << true << u"b"_s;
        QTest::newRow("number as text")
            << u"{\"filename\":7,\"directory\":\"\",\"cmd\":\"x\"}"_s << true << u"7"_s;
        QTest::newRow("no directory")
            << u"{\"filename\":\"a.wav\",\"cmd\":\"upload\"}"_s << false << QString();
        QTest::newRow("no cmd") << u"{\"filename\":\"a.wav\",\"directory\":\"./\"}"_s << false
                                << QString();
        QTest::newRow("object member")
            << u"{\"filename\":{},\"directory\":\"\",\"cmd\":\"x\"}"_s << false << QString();
        QTest::newRow("malformed") << u"{\"filename\":"_s << false << QString();
        QTest::newRow("array") << u"[1,2]"_s << false << QString();
        QTest::newRow("empty") << QString() << false << QString();
        // Nesting: a command with a member 31 deep (32 with the command itself) is read; one
        // deeper is not; brackets inside a string are text.
        const QString head = u"{\"filename\":\"n\",\"directory\":\"\",\"cmd\":\"x\",\"v\":"_s;
        QTest::newRow("nested 32 deep")
            << head + QString(31, u'[') + QString(31, u']') + u'}' << true << u"n"_s;
        QTest::newRow("nested 33 deep")
            << head + QString(32, u'[') + QString(32, u']') + u'}' << false << QString();
        // The name holds an escaped quote, braces and 100 brackets, yet it is accepted, so
        // brackets inside a string do not count toward the depth.
        QTest::newRow("brackets in a string") << u"{\"filename\":\"[[\\\"{{"_s +
                QString(100, u'[') + u"\",\"directory\":\"\",\"cmd\":\"x\"}"_s
                                              << true << u"[[\"{{"_s + QString(100, u'[');
    }
    void parseCommand()
    {
        QFETCH(QString, text);
        QFETCH(bool, accepted);
        QFETCH(QString, fileName);
        const auto command = channel::parseCommand(text);
        QCOMPARE(command.has_value(), accepted);
        if (accepted)
            QCOMPARE(command->fileName, fileName);
    }

    void receivedPathsStayInTheWorkingFolder_data()
    {
        // An empty "relative" means the path must be refused. Accepted paths collapse "./" and
        // double slashes, and an empty directory means the working folder itself.
        QTest::addColumn<QString>("directory");
        QTest::addColumn<QString>("fileName");
        QTest::addColumn<QString>("relative"); // empty: refused
        QTest::newRow("announcement") << u"./ment/"_s << u"x.WAV"_s << u"ment/x.WAV"_s;
        QTest::newRow("no directory") << QString() << u"update.exe"_s << u"update.exe"_s;
        QTest::newRow("dot slash") << u"./"_s << u"update.exe"_s << u"update.exe"_s;
        QTest::newRow("double slash") << u"ment//"_s << u"a.wav"_s << u"ment/a.wav"_s;
        QTest::newRow("korean") << u"./ment/"_s << u"안내.wav"_s << u"ment/안내.wav"_s;
        QTest::newRow("parent in name") << u"./ment/"_s << u"../../x"_s << QString();
        QTest::newRow("parent in directory") << u"../"_s << u"x.wav"_s << QString();
        QTest::newRow("absolute") << QString() << u"/etc/x"_s << QString();
        QTest::newRow("absolute directory") << u"/tmp/"_s << u"x"_s << QString();
        QTest::newRow("drive") << QString() << u"C:\\x"_s << QString();
        QTest::newRow("drive with slash") << u"C:/"_s << u"x"_s << QString();
        QTest::newRow("backslash") << u"./ment/"_s << u"a\\b"_s << QString();
        QTest::newRow("device") << u"./ment/"_s << u"CON.wav"_s << QString();
        QTest::newRow("device com") << u"./ment/"_s << u"com1"_s << QString();
        QTest::newRow("reserved char") << u"./ment/"_s << u"a?.wav"_s << QString();
        QTest::newRow("trailing dot") << u"./ment/"_s << u"a.wav."_s << QString();
        QTest::newRow("control char") << u"./ment/"_s << u"a\u0001.wav"_s << QString();
        QTest::newRow("empty name") << u"./ment/"_s << QString() << QString();
        QTest::newRow("directory only") << u"./ment/"_s << u"."_s << QString();
    }
    void receivedPathsStayInTheWorkingFolder()
    {
        QFETCH(QString, directory);
        QFETCH(QString, fileName);
        QFETCH(QString, relative);
        // The working folder is never created here, so confinement is judged from the texts alone.
        const QString work = u"/w/cur"_s;
        const channel::ReceivedPath path = channel::confineReceivedPath(work, directory, fileName);
        // joined is the plain concatenation of directory and name in every row, refused or not.
        QCOMPARE(path.joined, directory + fileName);
        if (relative.isEmpty()) {
            QVERIFY(!path.ok());
            // A refused path reports ok() false and leaves absolute empty; for an accepted one the
            // refusal text is printed only if the check fails.
            QVERIFY(path.absolute.isEmpty());
        } else {
            QVERIFY2(path.ok(), qPrintable(path.refusal));
            QCOMPARE(path.absolute, work + u"/"_s + relative);
        }
    }

    void storeReceivedFile()
    {
        QTemporaryDir tmp;
        const QString work = tmp.filePath(u"cur"_s);
        QVERIFY(QDir().mkpath(work));
        // The announced folder is made when missing; an old file is replaced whole.
        const QString target = work + u"/ment/a.wav"_s;
        // An empty string means success; any other text is the failure. The ment folder does not
        // exist yet, so the first store must create it.
        QCOMPARE(channel::storeReceivedFile(work, target, "first"), QString());
        QCOMPARE(channel::storeReceivedFile(work, target, "second"), QString());
        QFile f(target);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), QByteArray("second"));
        // Hidden files are listed too, so no temporary file may be left beside the replaced one.
        QCOMPARE(QDir(work + u"/ment"_s).entryList(QDir::Files | QDir::Hidden),
                 QStringList {u"a.wav"_s});

        // A link inside the working folder that leads out is not followed.
        const QString outside = tmp.filePath(u"outside"_s);
        QVERIFY(QDir().mkpath(outside));
        // The link sits inside the working folder but points to a folder outside it; storing
        // through it fails, and the outside folder stays empty.
        QVERIFY(QFile::link(outside, work + u"/out"_s));
        QVERIFY(!channel::storeReceivedFile(work, work + u"/out/x.wav"_s, "x").isEmpty());
        QVERIFY(QDir(outside).isEmpty());

        // A folder that cannot be made (a file of its name) fails and leaves nothing.
        QFile blocker(work + u"/block"_s);
        // A plain file named "block" stops the folder "block" from being made.
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        QVERIFY(!channel::storeReceivedFile(work, work + u"/block/x.wav"_s, "x").isEmpty());
        // After that failure the working folder holds only the blocking file, so nothing partial
        // was left.
        QCOMPARE(QDir(work).entryList(QDir::Files | QDir::Hidden), QStringList {u"block"_s});
    }

    // A link swapped in for the folder after it was checked (a local process racing the
    // console) is not written through: the file lands in the folder that was checked.
    void storeIgnoresALinkSwappedInAfterTheCheck()
    {
        QTemporaryDir tmp;
        const QString work = tmp.filePath(u"cur"_s);
        const QString outside = tmp.filePath(u"outside"_s);
        QVERIFY(QDir().mkpath(work + u"/ment"_s));
        QVERIFY(QDir().mkpath(outside));
        bool swapped = false;
        // The callback runs after the check and before the write; it moves the checked folder
        // aside and puts a link to the outside folder in its place.
        const QString failure = channel::storeReceivedFile(work, work + u"/ment/x.wav"_s, "x", [&] {
            swapped = QDir(work).rename(u"ment"_s, u"ment.checked"_s) &&
                QFile::link(outside, work + u"/ment"_s);
        });
        QVERIFY(swapped);
        // The store still succeeds, but the file lands in the folder that was checked, now called
        // ment.checked, and nothing reaches the outside folder.
        QCOMPARE(failure, QString());
        QVERIFY(QDir(outside).isEmpty());
        QCOMPARE(testsupport::readFile(work + u"/ment.checked/x.wav"_s), QByteArray("x"));
    }

    // The working folder is compared as a whole folder, not as the start of a name: a
    // link to the sibling "work-evil" beside "work" leads out of it.
    void storeRefusesSiblingFolderOfSimilarName()
    {
        QTemporaryDir tmp;
        const QString work = tmp.filePath(u"work"_s);
        const QString sibling = tmp.filePath(u"work-evil"_s);
        QVERIFY(QDir().mkpath(work));
        QVERIFY(QDir().mkpath(sibling));
        // The sibling's path begins with the working folder's path, so only a whole-folder
        // comparison refuses this link.
        QVERIFY(QFile::link(sibling, work + u"/ment"_s));
        QVERIFY(!channel::storeReceivedFile(work, work + u"/ment/x.wav"_s, "x").isEmpty());
        QVERIFY(QDir(sibling).isEmpty());
    }

    void inspectAudio_data()
    {
        // Only 8000 Hz mono counts as telephone-ready here, whether PCM 16-bit or mu-law 8-bit; 8
        // kHz stereo and every MP3 row do not.
        QTest::addColumn<QByteArray>("head");
        QTest::addColumn<int>("kind");
        QTest::addColumn<bool>("telephone");
        QTest::addColumn<QString>("described");
        QTest::newRow("8k mono pcm16") << wavHeader(1, 1, 8000, 16) << int(channel::AudioInfo::Wav)
                                       << true << u"WAV PCM 8000Hz 16비트 모노"_s;
        QTest::newRow("8k mono mu-law") << wavHeader(7, 1, 8000, 8) << int(channel::AudioInfo::Wav)
                                        << true << u"WAV mu-law 8000Hz 8비트 모노"_s;
        QTest::newRow("44k stereo") << wavHeader(1, 2, 44100, 16) << int(channel::AudioInfo::Wav)
                                    << false << u"WAV PCM 44100Hz 16비트 스테레오"_s;
        QTest::newRow("8k stereo") << wavHeader(1, 2, 8000, 16) << int(channel::AudioInfo::Wav)
                                   << false << u"WAV PCM 8000Hz 16비트 스테레오"_s;
        QTest::newRow("mp3 44.1k stereo")
            << QByteArray("\xFF\xFB\x90\x00", 4) << int(channel::AudioInfo::Mp3) << false
            << u"MP3 44100Hz 스테레오"_s;
        // An ID3 tag ahead of the first frame has to be skipped before the frame header is read.
        QTest::newRow("mp3 after id3, mono")
            << QByteArray("ID3\x03\0\0\0\0\0\x02xx\xFF\xFB\x90\xC0", 16)
            << int(channel::AudioInfo::Mp3) << false << u"MP3 44100Hz 모노"_s;
        QTest::newRow("text") << QByteArray("hello, world") << int(channel::AudioInfo::NotAudio)
                              << false << u"음성화일(WAV/MP3)이 아닙니다"_s;
        // A RIFF/WAVE with a data tag but no fmt chunk is not taken as audio.
        QTest::newRow("riff without fmt")
            << QByteArray("RIFF\0\0\0\0WAVEdata", 16) << int(channel::AudioInfo::NotAudio) << false
            << u"음성화일(WAV/MP3)이 아닙니다"_s;
    }
    void inspectAudio()
    {
        QFETCH(QByteArray, head);
        QFETCH(int, kind);
        QFETCH(bool, telephone);
        QFETCH(QString, described);
        const channel::AudioInfo info = channel::inspectAudio(head);
        QCOMPARE(int(info.kind), kind);
        QCOMPARE(info.telephoneReady(), telephone);
        QCOMPARE(info.describe(), described);
    }

    void publicKeyText_data()
    {
        QTest::addColumn<QString>("text");
        // 0 means the text is unset and still parses to an empty key; -1 means no key comes back
        // at all.
        QTest::addColumn<int>("size"); // -1: malformed
        const QByteArray key(32, '\x5a');
        QTest::newRow("unset") << QString() << 0;
        // The same 32 bytes are given as hex and as base64 with surrounding spaces, and both must
        // come back as 32 bytes; 31 bytes in base64 are refused.
        QTest::newRow("hex") << QString::fromLatin1(key.toHex()) << 32;
        QTest::newRow("base64, spaces around")
            << u" "_s + QString::fromLatin1(key.toBase64()) + u" "_s << 32;
        QTest::newRow("too short") << QString::fromLatin1(key.left(31).toBase64()) << -1;
        QTest::newRow("not base64") << u"this is no key!"_s << -1;
    }
    void publicKeyText()
    {
        QFETCH(QString, text);
        QFETCH(int, size);
        const auto key = channel::parsePublicKey(text);
        QCOMPARE(key.has_value(), size >= 0);
        if (key)
            QCOMPARE(int(key->size()), size);
    }

    void channelSettingsFromTheSettingsFile()
    {
        QTemporaryDir tmp;
        const QString file = tmp.filePath(u"VantoManager.ini"_s);
        // The file does not exist yet, so these are the built-in defaults: port 6909, 64 MiB and
        // no key.
        AppSettings defaults = readSettings(file);
        QCOMPARE(defaults.channelPort, 6909);
        QCOMPARE(defaults.channelMaxMessageBytes, 64LL * 1024 * 1024);
        QVERIFY(defaults.updatePublicKey.isEmpty());
        {
            // The inner block ends the QSettings object so the values are written before the file
            // is read again.
            QSettings s(file, QSettings::IniFormat);
            s.setValue(u"channel/port"_s, 7000);
            s.setValue(u"channel/maxmessagemb"_s, 8);
            s.setValue(u"update/publickey"_s, u"ab12"_s);
        }
        const AppSettings read = readSettings(file);
        QCOMPARE(read.channelPort, 7000);
        // The limit is written in MiB and read back in bytes: 8 becomes 8*1024*1024 = 8388608.
        QCOMPARE(read.channelMaxMessageBytes, 8LL * 1024 * 1024);
        QCOMPARE(read.updatePublicKey, u"ab12"_s);
    }

    // A hostile or mistyped number in the settings file: each falls back to its default
    // (the reports' port to the server's), with one line in the log naming it. A limit in
    // MiB that would overflow once turned into bytes is one of them.
    void numbersOutOfRange_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("value");
        QTest::addColumn<qlonglong>("expected");
        const qlonglong mib64 = 64LL * 1024 * 1024;
        QTest::newRow("max message, overflows")
            << u"channel/maxmessagemb"_s << u"4398046511104"_s << mib64;
        // 8796093022208 MiB is 2^43, and 2^43 * 2^20 = 2^63, one past the largest qint64, so the
        // product would turn negative.
        QTest::newRow("max message, negative once in bytes")
            << u"channel/maxmessagemb"_s << u"8796093022208"_s << mib64;
        QTest::newRow("max message, zero") << u"channel/maxmessagemb"_s << u"0"_s << mib64;
        QTest::newRow("max message, text") << u"channel/maxmessagemb"_s << u"lots"_s << mib64;
        QTest::newRow("channel port, negative") << u"channel/port"_s << u"-5"_s << 6909LL;
        QTest::newRow("channel port, too big") << u"channel/port"_s << u"70000"_s << 6909LL;
        QTest::newRow("directory port") << u"directory/port"_s << u"70000"_s << 3306LL;
        QTest::newRow("server port") << u"server/port"_s << u"0"_s << 3306LL;
        QTest::newRow("reports port") << u"reports/port"_s << u"99999"_s << 3307LL;
        QTest::newRow("read time-out") << u"server/readTimeout"_s << u"99999999999"_s << 30LL;
        QTest::newRow("audit days") << u"audit/keepdays"_s << u"-3"_s << 365LL;
    }
    void numbersOutOfRange()
    {
        QFETCH(QString, key);
        QFETCH(QString, value);
        QFETCH(qlonglong, expected);
        QTemporaryDir tmp;
        const QString file = tmp.filePath(u"VantoManager.ini"_s);
        {
            QSettings s(file, QSettings::IniFormat);
            // server/port is set to 3307 in every row but its own, so the reports row can show
            // that its default follows the server's port, while the directory row still falls back
            // to 3306.
            if (key != u"server/port"_s)
                s.setValue(u"server/port"_s, 3307);
            s.setValue(key, value);
        }
        // The one expected warning names the group, the key and the value; failOnWarning then
        // fails the test on any further settings warning.
        QTest::ignoreMessage(QtWarningMsg,
                             QRegularExpression(u"^settings: \\[%1\\] %2=%3 is not a number"_s.arg(
                                 key.section(u'/', 0, 0), key.section(u'/', 1), value)));
        QTest::failOnWarning(QRegularExpression(u"^settings: "_s)); // one line, not two
        const AppSettings read = readSettings(file);
        // Each key is mapped to the field it fills, so one comparison serves every row.
        const QHash<QString, qlonglong> got {
            {u"channel/maxmessagemb"_s, read.channelMaxMessageBytes},
            {u"channel/port"_s, read.channelPort},
            {u"directory/port"_s, read.directory.port},
            {u"server/port"_s, read.server.port},
            {u"reports/port"_s, read.reports.port},
            {u"server/readTimeout"_s, read.server.readTimeoutSeconds},
            {u"audit/keepdays"_s, read.auditKeepDays},
        };
        QCOMPARE(got.value(key), expected);
    }
};

VANTO_TEST_GUILESS_MAIN(TestChannelMessages)
#include "tst_channel_messages.moc"
