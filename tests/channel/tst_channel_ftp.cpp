// The FTP upload window against a real FTP server (pyftpdlib): a file arrives intact, a
// failure is told apart from success with the server's reason and without the password,
// each TLS policy against a server with and without TLS (a CA and certificate made here
// with the openssl command), and "cancel" stops the transfer and leaves nothing under
// the file's name. Also the date prompt.

#include "app/TfmMain.h"
#include "channel/TfmGetZipFileDate.h"
#include "channel/TfmftpPut.h"
#include "session/Settings.h"
#include "support/Files.h"
#include "support/ScriptedPrompt.h"
#include "support/TestMain.h"
#include "support/TestRun.h"

#include <QAction>
#include <QDateEdit>
#include <QFile>
#include <QLabel>
#include <QMainWindow>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QStatusBar>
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

// Debian's vsftpd refusing logins and data connections without TLS (unless tlsOptional),
// reached through a relay that records every byte of every connection
// (tests/channel/vsftpd.py); anonymous uploads go to folder. Its certificate and key are
// certificate and key; work holds its configuration, log and the capture.
class Vsftpd
{
public:
    Vsftpd(const QString &folder, const QString &work, const QString &certificate,
           const QString &key, bool tlsOptional = false)
        : capture(work + u"/capture"_s)
        , log(work + u"/vsftpd.log"_s)
    {
        QStringList args {QStringLiteral(VSFTPD_SCRIPT),
                          u"--dir"_s,
                          folder,
                          u"--cert"_s,
                          certificate,
                          u"--key"_s,
                          key,
                          u"--capture"_s,
                          capture,
                          u"--log"_s,
                          log};
        if (tlsOptional)
            args << u"--tls-optional"_s;
        process.start(u"/usr/bin/python3"_s, args);
        if (process.waitForStarted() && process.waitForReadyRead(20000))
            port = process.readLine().trimmed().toInt();
    }
    ~Vsftpd()
    {
        process.kill();
        process.waitForFinished();
    }
    QString host() const { return u"127.0.0.1:%1"_s.arg(port); }
    // The commands vsftpd received, each "NAME" or "NAME ARG" (PASS without its argument).
    QStringList commands() const
    {
        QStringList out;
        static const QRegularExpression command(u"FTP command: Client \"[^\"]*\", \"(.*)\"$"_s);
        for (const QString &line : QString::fromUtf8(readFile(log)).split(u'\n')) {
            const QRegularExpressionMatch m = command.match(line);
            if (m.hasMatch())
                out << (m.captured(1).startsWith(u"PASS"_s) ? u"PASS"_s : m.captured(1));
        }
        return out;
    }
    // Only the commands' names ("AUTH", "USER", ...).
    QStringList names() const
    {
        QStringList out;
        for (const QString &c : commands())
            out << c.section(u' ', 0, 0);
        return out;
    }

    QString capture, log;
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
    testsupport::DbFixture fx_ {u"channel_ftp"_s};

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
        fill(w, server.host(), user, pass, dir, local);
    }
    void fill(TfmftpPut &w, const QString &host, const QString &account, const QString &pass,
              const QString &dir, const QString &local)
    {
        w.ftpHostName = host;
        w.ftpUserName = account;
        w.ftpPassword = pass;
        w.ftpRetrieveDir = dir;
        w.ftpLocalFileName = local;
        w.ftpHostFileName = u"upload.wav"_s;
    }

    static bool vsftpdInstalled()
    {
        if (QFileInfo(u"/usr/sbin/vsftpd"_s).isExecutable())
            return true;
        qWarning("vsftpd is missing: scripts/install installs it");
        return false;
    }

private slots:
    void initTestCase()
    {
        QVERIFY2(fx_.recreate(), qPrintable(fx_.lastError()));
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
        // (vsftpd takes an anonymous login without PASS)
        const QStringList overTls {u"AUTH"_s, u"USER"_s, u"PBSZ"_s, u"PROT"_s};
        QTest::newRow("require, TLS offered")
            << u"require"_s << true << true << QString() << overTls;
        QTest::newRow("try, TLS offered") << u"try"_s << true << true << QString() << overTls;
        QTest::newRow("off, TLS offered")
            << u"off"_s << true << true << QString() << QStringList {u"USER"_s, u"PWD"_s};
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
        QTemporaryDir served, work;
        // A server with TLS is vsftpd (TLS offered, not forced); one without, pyftpdlib.
        std::unique_ptr<Vsftpd> tlsServer;
        std::unique_ptr<FtpServer> plainServer;
        testsupport::ScriptedPrompt prompt;
        TfmftpPut w;
        if (serverTls) {
            QVERIFY(vsftpdInstalled());
            tlsServer =
                std::make_unique<Vsftpd>(served.path(), work.path(), tmp_.filePath(u"server.crt"_s),
                                         tmp_.filePath(u"server.key"_s), true);
            QVERIFY(tlsServer->port > 0);
            fill(w, tlsServer->host(), u"anonymous"_s, u"x"_s, QString(), localFile(100000));
        } else {
            plainServer = std::make_unique<FtpServer>(served.path());
            QVERIFY(plainServer->port > 0);
            fill(w, *plainServer, password, QString(), localFile(100000));
        }
        w.ftpTls = parseFtpTls(policy);
        if (trustCa)
            w.ftpCaFile = tmp_.filePath(u"ca.pem"_s);
        QSignalSpy finished(&w, &QDialog::finished);
        w.show();
        QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 1, 20000);
        const QString arrived = served.filePath(u"upload.wav"_s);
        const QStringList got = serverTls ? tlsServer->names() : plainServer->commands();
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

    // With TLS, the file travels protected: vsftpd refuses every data connection without
    // TLS, and nothing of the file ever shows on the wire in clear. Data connections are
    // passive (EPSV); active mode (PORT, EPRT) is never asked for.
    void protectedData_data()
    {
        QTest::addColumn<QString>("policy");
        QTest::newRow("require") << u"require"_s;
        QTest::newRow("try") << u"try"_s;
    }
    void protectedData()
    {
        QFETCH(QString, policy);
        QVERIFY(vsftpdInstalled());
        QTemporaryDir served, work;
        QVERIFY(QDir(served.path()).mkpath(u"incoming"_s));
        Vsftpd server(served.path(), work.path(), tmp_.filePath(u"server.crt"_s),
                      tmp_.filePath(u"server.key"_s));
        QVERIFY(server.port > 0);
        testsupport::ScriptedPrompt prompt;
        TfmftpPut w;
        // Text lines that are easy to find on the wire, were they ever sent in clear.
        QByteArray content;
        for (int i = 0; i < 20000; ++i)
            content += "call list line " + QByteArray::number(i) + ",010-1234-5678\n";
        const QString local = tmp_.filePath(u"local/list.csv"_s);
        QVERIFY(QDir().mkpath(QFileInfo(local).path()));
        QVERIFY(testsupport::writeFile(local, content));
        w.ftpHostName = server.host();
        w.ftpUserName = u"anonymous"_s;
        w.ftpPassword = u"x"_s;
        w.ftpRetrieveDir = u"incoming"_s;
        w.ftpLocalFileName = local;
        w.ftpHostFileName = u"list.csv"_s;
        w.ftpTls = parseFtpTls(policy);
        w.ftpCaFile = tmp_.filePath(u"ca.pem"_s);
        QSignalSpy finished(&w, &QDialog::finished);
        w.show();
        QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 1, 30000);
        const QStringList commands = server.commands();
        QVERIFY2(finished.first().first().toInt() == int(TfmftpPut::Sent),
                 qPrintable(prompt.texts().join(u'|') + u" / "_s + commands.join(u' ')));
        QCOMPARE(readFile(served.filePath(u"incoming/list.csv"_s)), content);
        QVERIFY2(commands.contains(u"PROT P"_s), qPrintable(commands.join(u' ')));
        QVERIFY2(commands.contains(u"EPSV"_s) || commands.contains(u"PASV"_s),
                 qPrintable(commands.join(u' ')));
        for (const QString &c : commands)
            QVERIFY2(!c.startsWith(u"PORT"_s) && !c.startsWith(u"EPRT"_s), qPrintable(c));
        const QByteArray wire = readFile(server.capture);
        QVERIFY(wire.size() > content.size()); // the file did pass the relay
        QVERIFY(!wire.contains("call list line"));
        QVERIFY(!wire.contains("010-1234-5678"));
        QVERIFY(!wire.contains("USER anonymous"));
    }

    // A server that once completed TLS is held to it: a later refusal of AUTH (as a man in
    // the middle would answer) sends no account, whatever "try" says. The host is kept in
    // the settings file. A login that goes out in clear is told in the main window's
    // status bar and the log.
    void tlsIsRememberedPerHost()
    {
        const QString settingsFile = tmp_.filePath(u"remember.ini"_s);
        QFile::remove(settingsFile);
        QMainWindow main;
        testsupport::ScriptedPrompt prompt;
        QVERIFY(vsftpdInstalled());
        // A server with TLS is vsftpd, one without pyftpdlib; both on 127.0.0.1.
        auto upload = [&](bool serverTls, const QStringList &tlsHosts, QStringList *commands) {
            QTemporaryDir served, work;
            std::unique_ptr<Vsftpd> tlsServer;
            std::unique_ptr<FtpServer> plainServer;
            auto *w = new TfmftpPut(&main);
            if (serverTls) {
                tlsServer = std::make_unique<Vsftpd>(served.path(), work.path(),
                                                     tmp_.filePath(u"server.crt"_s),
                                                     tmp_.filePath(u"server.key"_s));
                fill(*w, tlsServer->host(), u"anonymous"_s, u"x"_s, QString(), localFile(1000));
            } else {
                plainServer = std::make_unique<FtpServer>(served.path());
                fill(*w, *plainServer, password, QString(), localFile(1000));
            }
            w->ftpTls = FtpTls::Try;
            w->ftpCaFile = tmp_.filePath(u"ca.pem"_s);
            w->ftpTlsHosts = tlsHosts;
            w->ftpSettingsFile = settingsFile;
            QSignalSpy finished(w, &QDialog::finished);
            w->show();
            const bool done = QTest::qWaitFor([&] { return finished.size() == 1; }, 20000);
            *commands = serverTls ? tlsServer->names() : plainServer->commands();
            const int result = done ? finished.first().first().toInt() : -1;
            const QStringList hosts = w->ftpTlsHosts;
            delete w;
            return std::make_pair(result, hosts);
        };
        QStringList commands;
        // A plain server, never seen with TLS: "try" logs in without, and says so.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(u"without TLS"_s));
        auto [result, hosts] = upload(false, {}, &commands);
        QCOMPARE(result, int(TfmftpPut::Sent));
        QVERIFY(commands.contains(u"USER"_s));
        QVERIFY2(main.statusBar()->currentMessage().contains(u"암호화하지 않은 연결로 로그인"_s),
                 qPrintable(main.statusBar()->currentMessage()));
        QVERIFY(hosts.isEmpty());

        // The same host with TLS: remembered, in the window and in the settings file.
        main.statusBar()->clearMessage();
        std::tie(result, hosts) = upload(true, {}, &commands);
        QCOMPARE(result, int(TfmftpPut::Sent));
        QCOMPARE(hosts, QStringList {u"127.0.0.1"_s});
        QCOMPARE(readSettings(settingsFile).ftpTlsHosts, QStringList {u"127.0.0.1"_s});
        QVERIFY(main.statusBar()->currentMessage().isEmpty());

        // Then a server on that host refuses AUTH: no account goes out.
        std::tie(result, hosts) = upload(false, readSettings(settingsFile).ftpTlsHosts, &commands);
        QCOMPARE(result, int(TfmftpPut::Failed));
        QVERIFY2(!commands.contains(u"USER"_s) && !commands.contains(u"PASS"_s),
                 qPrintable(commands.join(u' ')));
        QVERIFY(prompt.texts().last().startsWith(u"FTP 서버가 암호화 연결(TLS)을 제공하지 않아"_s));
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

    // With "[ftp] host" set, the main window's status-bar menu offers the upload below
    // "작업기록": the operator picks a file and it goes to that server with the account and
    // folder of "[ftp]". Without a host the menu does not offer it.
    void uploadFromTheMainWindowsMenu_data()
    {
        QTest::addColumn<bool>("hostSet");
        QTest::newRow("host set") << true;
        QTest::newRow("no host") << false;
    }
    void uploadFromTheMainWindowsMenu()
    {
        QFETCH(bool, hostSet);
        QTemporaryDir served;
        QVERIFY(QDir(served.path()).mkpath(u"incoming"_s));
        FtpServer server(served.path());
        QVERIFY(server.port > 0);
        AppSettings settings;
        if (hostSet) {
            settings.ftpHost = server.host();
            settings.ftpUser = user;
            settings.ftpPassword = password;
            settings.ftpDir = u"incoming"_s;
        }
        QTemporaryDir work;
        CreateForms(testsupport::startRun(fx_, work.path(), u"1234"_s, settings));
        auto cleanup = qScopeGuard([] { testsupport::stopRun(); });
        auto *action = fmMain->findChild<QAction *>(u"acFtpPut"_s);
        if (!hostSet) {
            QVERIFY(!action);
            return;
        }
        QVERIFY(action);
        const QList<QAction *> menu = fmMain->pnStatus->actions();
        QCOMPARE(menu.indexOf(action), menu.indexOf(fmMain->acViewAudit) + 1);

        testsupport::ScriptedPrompt prompt;
        const QString local = localFile(5000);
        prompt.fileAnswers << local;
        QStringList fields;
        int result = -1;
        prompt.modalAnswers << [&](QDialog *dialog) {
            auto *w = qobject_cast<TfmftpPut *>(dialog);
            fields = {w->ftpHostName,    w->ftpUserName,      w->ftpPassword,
                      w->ftpRetrieveDir, w->ftpLocalFileName, w->ftpHostFileName};
            QSignalSpy finished(dialog, &QDialog::finished);
            dialog->show();
            if (QTest::qWaitFor([&] { return finished.size() == 1; }, 20000))
                result = finished.first().first().toInt();
            return result;
        };
        action->trigger();
        QCOMPARE(fields,
                 (QStringList {server.host(), user, password, u"incoming"_s,
                               QDir::toNativeSeparators(local), u"안내 멘트.wav"_s}));
        QCOMPARE(result, int(TfmftpPut::Sent));
        QCOMPARE(readFile(served.filePath(u"incoming/안내 멘트.wav"_s)), bytes(5000));
    }

    void cancelStopsTheTransfer()
    {
        QTemporaryDir served;
        FtpServer server(served.path(), 256 * 1024);
        QVERIFY(server.port > 0);
        testsupport::ScriptedPrompt prompt;
        QVERIFY(QDir(served.path()).mkpath(u"incoming"_s));
        TfmftpPut w;
        const int size = 8 * 1024 * 1024;
        fill(w, server, password, u"incoming"_s, localFile(size));
        QSignalSpy finished(&w, &QDialog::finished);
        w.show();
        QTRY_VERIFY_WITH_TIMEOUT(w.lbFileSize->text() != u"0"_s, 20000);
        QTest::mouseClick(w.bncancel, Qt::LeftButton);
        QCOMPARE(finished.size(), 1);
        QCOMPARE(finished.first().first().toInt(), int(TfmftpPut::Cancelled));
        QVERIFY(!w.isVisible());

        // Nothing is ever under the file's name; the partial file under its temporary
        // name is removed.
        const QString arrived = served.filePath(u"incoming/upload.wav"_s);
        const QString part = served.filePath(u"incoming/upload.wav.part"_s);
        QTRY_VERIFY_WITH_TIMEOUT(server.commands().contains(u"DELE"_s), 10000);
        QTRY_VERIFY_WITH_TIMEOUT(!QFile::exists(part), 10000);
        QVERIFY(!QFile::exists(arrived));
        QTest::qWait(1000);
        QVERIFY(!QFile::exists(arrived));
        QVERIFY(!QFile::exists(part));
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
