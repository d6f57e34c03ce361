// The FTP upload window against a real FTP server (pyftpdlib): a file arrives intact, a
// failure is told apart from success with the server's reason and without the password,
// each TLS policy against a server with and without TLS (a CA and certificate made here
// with the openssl command), and "cancel" stops the transfer and leaves nothing under
// the file's name. Also the date prompt.

#include "channel/TfmGetZipFileDate.h"
#include "channel/TfmftpPut.h"
#include "support/ScriptedPrompt.h"
#include "support/Files.h"
#include "support/TestMain.h"

#include <QDateEdit>
#include <QFile>
#include <QLabel>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using namespace Qt::StringLiterals;

namespace {
using testsupport::readFile;

const QString user = u"operator"_s;
const QString password = u"s3cret-Pw"_s;

// pyftpdlib on a free loopback port, serving folder; with TLS offered when cert names a
// PEM file of certificate and key.
class FtpServer
{
public:
    FtpServer(const QString &folder, int rate = 0, const QString &cert = QString())
    {
        QStringList args {QStringLiteral(FTP_SERVER_SCRIPT),
                          u"--dir"_s,
                          folder,
                          u"--user"_s,
                          user,
                          u"--password"_s,
                          password,
                          u"--rate"_s,
                          QString::number(rate)};
        if (!cert.isEmpty())
            args << u"--cert"_s << cert;
        process.start(u"/usr/bin/python3"_s, args);
        if (process.waitForStarted() && process.waitForReadyRead(10000))
            port = process.readLine().trimmed().toInt();
    }
    // The commands the server received so far, in order ("AUTH", "USER", ...).
    QStringList commands()
    {
        process.waitForReadyRead(200);
        output += QString::fromUtf8(process.readAllStandardOutput());
        QStringList out;
        for (const QString &line : output.split(u'\n', Qt::SkipEmptyParts))
            if (line.startsWith(u"CMD "_s))
                out << line.mid(4).trimmed();
        return out;
    }
    QString output;
    ~FtpServer()
    {
        process.kill();
        process.waitForFinished();
    }
    QString host() const { return u"127.0.0.1:%1"_s.arg(port); }

    QProcess process;
    int port = 0;
};

QByteArray bytes(int size)
{
    QByteArray data(size, Qt::Uninitialized);
    for (int i = 0; i < size; ++i)
        data[i] = char((i * 31) ^ (i >> 8));
    return data;
}

} // namespace

class TestChannelFtp : public QObject
{
    Q_OBJECT

    QTemporaryDir tmp_;

    QString localFile(int size)
    {
        const QString path = tmp_.filePath(u"local/안내 멘트.wav"_s);
        QDir().mkpath(QFileInfo(path).path());
        QFile f(path);
        if (f.open(QIODevice::WriteOnly))
            f.write(bytes(size));
        return path;
    }

    bool run(const QString &program, const QStringList &args)
    {
        QProcess p;
        p.setWorkingDirectory(tmp_.path());
        p.start(program, args);
        return p.waitForFinished(60000) && p.exitCode() == 0;
    }

    void fill(TfmftpPut &w, const FtpServer &server, const QString &pass, const QString &dir,
              const QString &local)
    {
        w.ftpHostName = server.host();
        w.ftpUserName = user;
        w.ftpPassword = pass;
        w.ftpRetrieveDir = dir;
        w.ftpLocalFileName = local;
        w.ftpHostFileName = u"upload.wav"_s;
    }

private slots:
    void initTestCase()
    {
        // A CA of the test's own and a certificate it signed for 127.0.0.1; the server
        // reads certificate and key from one file.
        const QString openssl = u"openssl"_s;
        QVERIFY(
            run(openssl,
                {u"req"_s, u"-x509"_s, u"-newkey"_s, u"ec"_s, u"-pkeyopt"_s,
                 u"ec_paramgen_curve:prime256v1"_s, u"-nodes"_s, u"-keyout"_s, u"ca.key"_s,
                 u"-out"_s, u"ca.pem"_s, u"-days"_s, u"2"_s, u"-subj"_s, u"/CN=Vanto test CA"_s}));
        QVERIFY(run(openssl,
                    {u"req"_s, u"-newkey"_s, u"ec"_s, u"-pkeyopt"_s,
                     u"ec_paramgen_curve:prime256v1"_s, u"-nodes"_s, u"-keyout"_s, u"server.key"_s,
                     u"-out"_s, u"server.csr"_s, u"-subj"_s, u"/CN=127.0.0.1"_s}));
        {
            QFile ext(tmp_.filePath(u"ext.cnf"_s));
            QVERIFY(ext.open(QIODevice::WriteOnly));
            ext.write("subjectAltName=IP:127.0.0.1\n");
        }
        QVERIFY(run(openssl,
                    {u"x509"_s, u"-req"_s, u"-in"_s, u"server.csr"_s, u"-CA"_s, u"ca.pem"_s,
                     u"-CAkey"_s, u"ca.key"_s, u"-CAcreateserial"_s, u"-out"_s, u"server.crt"_s,
                     u"-days"_s, u"2"_s, u"-extfile"_s, u"ext.cnf"_s}));
        QFile pem(tmp_.filePath(u"server.pem"_s));
        QVERIFY(pem.open(QIODevice::WriteOnly));
        pem.write(readFile(tmp_.filePath(u"server.crt"_s)) +
                  readFile(tmp_.filePath(u"server.key"_s)));
    }

    // Each TLS policy against a server that offers TLS and one that does not. With
    // "require", USER and PASS never go out without TLS; a certificate nobody trusts is
    // named as such, with libcurl's own text beneath.
    void tlsPolicy_data()
    {
        QTest::addColumn<QString>("policy");
        QTest::addColumn<bool>("serverTls");
        QTest::addColumn<bool>("trustCa");
        QTest::addColumn<QString>("reason"); // in the box; empty: sent
        QTest::addColumn<QStringList>("commands"); // the server's first commands
        const QStringList overTls {u"AUTH"_s, u"USER"_s, u"PASS"_s};
        QTest::newRow("require, TLS offered")
            << u"require"_s << true << true << QString() << overTls;
        QTest::newRow("try, TLS offered") << u"try"_s << true << true << QString() << overTls;
        QTest::newRow("off, TLS offered")
            << u"off"_s << true << true << QString() << QStringList {u"USER"_s, u"PASS"_s};
        QTest::newRow("require, no TLS")
            << u"require"_s << false << true
            << u"FTP 서버가 암호화 연결(TLS)을 제공하지 않아 아이디와 비밀번호를 보내지 "
               u"않았습니다.\nlibcurl: "_s
            << QStringList {u"AUTH"_s, u"AUTH"_s};
        QTest::newRow("try, no TLS") << u"try"_s << false << true << QString()
                                     << QStringList {u"AUTH"_s, u"AUTH"_s, u"USER"_s, u"PASS"_s};
        QTest::newRow("require, certificate not trusted")
            << u"require"_s << true << false
            << u"FTP 서버의 인증서를 신뢰할 수 없어 암호화 연결(TLS)을 맺지 않았습니다."_s
            << QStringList {u"AUTH"_s};
        QTest::newRow("try, certificate not trusted")
            << u"try"_s << true << false
            << u"FTP 서버의 인증서를 신뢰할 수 없어 암호화 연결(TLS)을 맺지 않았습니다."_s
            << QStringList {u"AUTH"_s};
    }
    void tlsPolicy()
    {
        QFETCH(QString, policy);
        QFETCH(bool, serverTls);
        QFETCH(bool, trustCa);
        QFETCH(QString, reason);
        QFETCH(QStringList, commands);
        QTemporaryDir served;
        FtpServer server(served.path(), 0, serverTls ? tmp_.filePath(u"server.pem"_s) : QString());
        QVERIFY(server.port > 0);
        testsupport::ScriptedPrompt prompt;
        TfmftpPut w;
        fill(w, server, password, QString(), localFile(100000));
        w.ftpTls = parseFtpTls(policy);
        if (trustCa)
            w.ftpCaFile = tmp_.filePath(u"ca.pem"_s);
        QSignalSpy finished(&w, &QDialog::finished);
        w.show();
        QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 1, 20000);
        const QString arrived = served.filePath(u"upload.wav"_s);
        const QStringList got = server.commands();
        QVERIFY2(got.mid(0, commands.size()) == commands, qPrintable(got.join(u' ')));
        if (reason.isEmpty()) {
            QVERIFY2(finished.first().first().toInt() == int(TfmftpPut::Sent),
                     qPrintable(prompt.texts().join(u'|') + u" / "_s + got.join(u' ')));
            QCOMPARE(readFile(arrived), bytes(100000));
            QVERIFY(prompt.shown.isEmpty());
        } else {
            QCOMPARE(finished.first().first().toInt(), int(TfmftpPut::Failed));
            QVERIFY(!got.contains(u"USER"_s) && !got.contains(u"PASS"_s));
            QVERIFY(!QFile::exists(arrived));
            QCOMPARE(prompt.kinds(), QStringList {u"error"_s});
            const QString text = prompt.texts().first();
            QVERIFY2(text.startsWith(reason), qPrintable(text));
            QVERIFY2(text.contains(u"\nlibcurl: "_s), qPrintable(text));
            QVERIFY2(!text.contains(u"234"_s), qPrintable(text));
        }
    }

    void send_data()
    {
        QTest::addColumn<QString>("pass");
        QTest::addColumn<QString>("dir");
        QTest::addColumn<int>("result");
        QTest::addColumn<QString>("reason"); // in the box; empty: no box
        QTest::newRow("intact") << password << QString() << int(TfmftpPut::Sent) << QString();
        QTest::newRow("into a folder")
            << password << u"incoming"_s << int(TfmftpPut::Sent) << QString();
        QTest::newRow("wrong password")
            << u"wrong-pw"_s << QString() << int(TfmftpPut::Failed) << u"로그인하지 못했습니다"_s;
        QTest::newRow("missing folder")
            << password << u"nowhere"_s << int(TfmftpPut::Failed) << u"서버 응답: 550"_s;
    }
    void send()
    {
        QFETCH(QString, pass);
        QFETCH(QString, dir);
        QFETCH(int, result);
        QFETCH(QString, reason);
        QTemporaryDir served;
        QVERIFY(QDir(served.path()).mkpath(u"incoming"_s));
        FtpServer server(served.path());
        QVERIFY(server.port > 0);
        testsupport::ScriptedPrompt prompt;
        TfmftpPut w;
        const int size = 300000;
        const QString local = localFile(size);
        fill(w, server, pass, dir, local);
        QSignalSpy finished(&w, &QDialog::finished);
        w.show();
        QCOMPARE(w.windowTitle(), local);
        QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 1, 20000);
        QCOMPARE(finished.first().first().toInt(), result);
        QVERIFY(!w.isVisible());
        const QString arrived =
            served.filePath(dir.isEmpty() ? u"upload.wav"_s : dir + u"/upload.wav"_s);
        if (reason.isEmpty()) {
            QCOMPARE(readFile(arrived), bytes(size));
            QCOMPARE(w.lbFileSize->text(), u"300,000"_s);
            QCOMPARE(w.gaProgress->value(), w.gaProgress->maximum());
            QVERIFY(prompt.shown.isEmpty());
        } else {
            QVERIFY(!QFile::exists(arrived));
            QCOMPARE(prompt.kinds(), QStringList {u"error"_s});
            QVERIFY2(prompt.texts().first().contains(reason), qPrintable(prompt.texts().first()));
            QVERIFY(!prompt.texts().first().contains(pass));
            QCOMPARE(w.lastFailure(), prompt.texts().first());
        }
    }

    void cancelStopsTheTransfer()
    {
        QTemporaryDir served;
        FtpServer server(served.path(), 256 * 1024);
        QVERIFY(server.port > 0);
        testsupport::ScriptedPrompt prompt;
        TfmftpPut w;
        const int size = 8 * 1024 * 1024;
        fill(w, server, password, QString(), localFile(size));
        QSignalSpy finished(&w, &QDialog::finished);
        w.show();
        QTRY_VERIFY_WITH_TIMEOUT(w.lbFileSize->text() != u"0"_s, 20000);
        QTest::mouseClick(w.bncancel, Qt::LeftButton);
        QCOMPARE(finished.size(), 1);
        QCOMPARE(finished.first().first().toInt(), int(TfmftpPut::Cancelled));
        QVERIFY(!w.isVisible());

        // Nothing is ever under the file's name; the partial file under its temporary
        // name is removed.
        const QString arrived = served.filePath(u"upload.wav"_s);
        const QString part = served.filePath(u"upload.wav.part"_s);
        QTRY_VERIFY_WITH_TIMEOUT(!QFile::exists(part), 10000);
        QVERIFY(!QFile::exists(arrived));
        QTest::qWait(1000);
        QVERIFY(!QFile::exists(arrived));
        QVERIFY(!QFile::exists(part));
        QVERIFY(server.commands().contains(u"DELE"_s));
        QVERIFY(prompt.shown.isEmpty());
    }

    void datePrompt_data()
    {
        QTest::addColumn<QString>("button");
        QTest::addColumn<int>("result");
        QTest::newRow("받기") << u"bnOK"_s << int(QDialog::Accepted);
        QTest::newRow("취소") << u"bnCancel"_s << int(QDialog::Rejected);
    }
    void datePrompt()
    {
        QFETCH(QString, button);
        QFETCH(int, result);
        TfmGetZipFileDate w;
        QCOMPARE(w.windowTitle(), u"일별녹취 압축화일로 받기"_s);
        QCOMPARE(w.bnOK->text(), u"받기"_s);
        QCOMPARE(w.bnCancel->text(), u"취소"_s);
        auto *caption = w.findChild<QLabel *>();
        QCOMPARE(caption->text(), u"압축일자"_s);
        QCOMPARE(caption->buddy(), w.dtZipDate);
        QSignalSpy finished(&w, &QDialog::finished);
        w.show();
        QTest::mouseClick(w.findChild<QPushButton *>(button), Qt::LeftButton);
        QCOMPARE(finished.size(), 1);
        QCOMPARE(finished.first().first().toInt(), result);
    }
};

VANTO_TEST_MAIN(TestChannelFtp)
#include "tst_channel_ftp.moc"
