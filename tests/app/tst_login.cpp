// Start-up and login: the settings file before and after, the length checks, the
// directory lookup, and the program ending on a failed or cancelled login.

#include "MemoryStore.h"
#include "app/Forms.h"
#include "app/Startup.h"
#include "app/TfmLogin.h"
#include "session/Settings.h"
#include "support/DbFixture.h"
#include "support/ScriptedPrompt.h"

#include "app/TfmMain.h"
#include "session/Session.h"
#include "support/TestMain.h"
#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QFile>
#include <QLineEdit>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <sys/stat.h>

using namespace Qt::StringLiterals;

class TestLogin : public QObject
{
    Q_OBJECT
    testsupport::DbFixture fx {u"login"_s};

    static QByteArray readFile(const QString &path)
    {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    static bool writeFile(const QString &path, const QByteArray &bytes)
    {
        QFile f(path);
        return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
    }

    bool runLogin(TfmLogin &dlg, const QString &id, const QString &pw, const QString &admin)
    {
        dlg.etId->setText(id);
        dlg.etPassword->setText(pw);
        dlg.etAdmin->setText(admin);
        dlg.setResult(-1);
        dlg.show();
        dlg.bnOKClick();
        return dlg.result() == QDialog::Accepted;
    }

private slots:
    void initTestCase()
    {
        QVERIFY2(fx.recreate(), qPrintable(fx.lastError()));
        QVERIFY(fx.execDirectory(u"INSERT INTO server (scode, ip, company) VALUES "
                                 u"(1,'10.1.2.3','가나상사'),(2,'10.9.9.9','다른회사');"
                                 u"INSERT INTO manager (user, password, scode) VALUES "
                                 u"('oper','pass1',1),('abcd','Ab1234',2)"_s));
    }

    void lengthChecksKeepTheDialogOpen_data()
    {
        QTest::addColumn<QString>("id");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("message");
        QTest::newRow("short id") << u"abc"_s << u"Ab1234"_s << u"아이디를 입력하여 주십시오"_s;
        QTest::newRow("empty id") << QString() << QString() << u"아이디를 입력하여 주십시오"_s;
        QTest::newRow("short password")
            << u"abcd"_s << u"Ab1"_s << u"패스워드를 입력하여 주십시오"_s;
    }
    void lengthChecksKeepTheDialogOpen()
    {
        QFETCH(QString, id);
        QFETCH(QString, password);
        QFETCH(QString, message);
        testsupport::ScriptedPrompt prompt;
        session::Session run {QString(), QString()};
        TfmLogin dlg(run);
        dlg.setDirectory(fx.directorySettings());
        QVERIFY(!runLogin(dlg, id, password, QString()));
        QCOMPARE(prompt.texts(), QStringList {message});
        QVERIFY(dlg.isVisible());
        QVERIFY(!dlg.C1.isOpen());
    }

    void lookup_data()
    {
        QTest::addColumn<QString>("id");
        QTest::addColumn<QString>("password");
        QTest::addColumn<bool>("accepted");
        QTest::addColumn<QString>("host");
        QTest::newRow("four characters each") << u"abcd"_s << u"Ab1234"_s << true << u"10.9.9.9"_s;
        QTest::newRow("other operator") << u"oper"_s << u"pass1"_s << true << u"10.1.2.3"_s;
        QTest::newRow("wrong password") << u"oper"_s << u"pass2"_s << false << QString();
        QTest::newRow("password case") << u"abcd"_s << u"ab1234"_s << false << QString();
        QTest::newRow("quote in id") << u"x' OR '1'='1"_s << u"' OR '1'='1"_s << false << QString();
        // Compared exactly: a trailing blank makes another id or password.
        QTest::newRow("blank after the id") << u"oper "_s << u"pass1"_s << false << QString();
        QTest::newRow("blank after the password") << u"oper"_s << u"pass1 "_s << false << QString();
        QTest::newRow("unknown id") << u"nobody"_s << u"pass1"_s << false << QString();
    }
    void lookup()
    {
        QFETCH(QString, id);
        QFETCH(QString, password);
        QFETCH(bool, accepted);
        QFETCH(QString, host);
        testsupport::ScriptedPrompt prompt;
        session::Session run {QString(), QString()};
        run.logIn(QString(), u"old"_s);
        TfmLogin dlg(run);
        dlg.setDirectory(fx.directorySettings());
        QCOMPARE(runLogin(dlg, id, password, u""_s), accepted);
        QVERIFY(!dlg.isVisible());
        QVERIFY(!dlg.C1.isOpen());
        if (accepted) {
            QVERIFY(prompt.shown.isEmpty());
            QCOMPARE(run.host(), host);
            QCOMPARE(run.adminPassword(), QString()); // may be empty; not checked here
        } else {
            QCOMPARE(prompt.texts(),
                     QStringList {u"아이디 또는 비밀번호를 잘못 입력하였습니다."_s});
            QVERIFY(run.host().isEmpty());
        }
    }

    void directoryErrorsEndTheLogin()
    {
        testsupport::ScriptedPrompt prompt;
        session::Session run(QString(), u"/work/folder/VantoManager.ini"_s);
        const QString &FileName = run.settingsFile();
        TfmLogin dlg(run);
        db::ConnectionSettings bad = fx.directorySettings();
        bad.port = 1; // nothing listens there
        dlg.setDirectory(bad);
        QVERIFY(!runLogin(dlg, u"oper"_s, u"pass1"_s, QString()));
        QCOMPARE(prompt.kinds(), QStringList {u"statement"_s});
        // What failed and what to check, in Korean; the driver's text under it.
        const QString text = prompt.shown.first().text;
        QVERIFY2(text.startsWith(u"로그인 서버(%1:1)에 접속하지 못했습니다."_s.arg(bad.host)),
                 qPrintable(text));
        QVERIFY2(text.contains(FileName) && text.contains(u"[directory]"_s) &&
                     text.contains(u"네트워크"_s),
                 qPrintable(text));
        QVERIFY(!prompt.shown.first().detail.isEmpty());
        QVERIFY(!dlg.isVisible());

        // A refused account points at the account in the settings file.
        prompt.reset();
        TfmLogin dlgAccount(run);
        db::ConnectionSettings wrongAccount = fx.directorySettings();
        wrongAccount.password += u"-wrong"_s;
        dlgAccount.setDirectory(wrongAccount);
        QVERIFY(!runLogin(dlgAccount, u"oper"_s, u"pass1"_s, QString()));
        QCOMPARE(prompt.kinds(), QStringList {u"statement"_s});
        QVERIFY2(prompt.shown.first().text.contains(u"계정(user, password)"_s),
                 qPrintable(prompt.shown.first().text));
        QVERIFY(prompt.shown.first().detail.contains(u"denied"_s));

        // A failing lookup shows the statement, without the typed password.
        QVERIFY(fx.execDirectory(u"RENAME TABLE server TO server_x"_s));
        prompt.reset();
        TfmLogin dlg2(run);
        dlg2.setDirectory(fx.directorySettings());
        const bool ok = runLogin(dlg2, u"oper"_s, u"secret-pw"_s, QString());
        QVERIFY(fx.execDirectory(u"RENAME TABLE server_x TO server"_s));
        QVERIFY(!ok);
        QCOMPARE(prompt.kinds(), QStringList {u"statement"_s});
        QVERIFY(prompt.shown.first().text.contains(u"user='oper'"_s));
        QVERIFY(!prompt.shown.first().text.contains(u"secret-pw"_s));
        QVERIFY(!dlg2.C1.isOpen());
    }

    // An account whose server row is missing, or has no address, is refused with a
    // message naming the missing address; the console never falls back to a local server.
    void accountWithoutServerAddress_data()
    {
        QTest::addColumn<QString>("id");
        QTest::addColumn<QString>("code");
        QTest::newRow("no server row") << u"noserver"_s << u"3"_s;
        QTest::newRow("empty address") << u"noaddress"_s << u"4"_s;
        QTest::newRow("blank address") << u"blankaddr"_s << u"5"_s;
    }
    void accountWithoutServerAddress()
    {
        QFETCH(QString, id);
        QFETCH(QString, code);
        QVERIFY(fx.execDirectory(
            u"DELETE FROM server WHERE scode>2; DELETE FROM manager WHERE scode>2;"
            u"INSERT INTO server (scode, ip, company) VALUES (4, '', '주소없음'), (5, '  ', "
            u"'공백');"
            u"INSERT INTO manager (user, password, scode) VALUES "
            u"('noserver','pass1',3), ('noaddress','pass1',4), ('blankaddr','pass1',5)"_s));
        testsupport::ScriptedPrompt prompt;
        session::Session run {QString(), QString()};
        TfmLogin dlg(run);
        dlg.setDirectory(fx.directorySettings());
        QVERIFY(!runLogin(dlg, id, u"pass1"_s, u"adm"_s));
        QCOMPARE(prompt.kinds(), QStringList {u"warning"_s});
        const QString text = prompt.shown.first().text;
        QVERIFY2(text.contains(u"콜서버 주소가 등록되어 있지 않아"_s) &&
                     text.contains(u"(코드 %1) 주소(ip)"_s.arg(code)),
                 qPrintable(text));
        QVERIFY(run.host().isEmpty());
        QVERIFY(!dlg.isVisible());
        QVERIFY(!dlg.C1.isOpen());
    }

    void settingsFile()
    {
        MemoryStore store;
        QTemporaryDir dir;
        const QString ini = dir.filePath(u"VantoManager.ini"_s);

        // Missing file: the defaults.
        AppSettings s = readSettings(ini);
        QVERIFY(!s.login.save);
        QVERIFY(s.login.user.isEmpty());
        QCOMPARE(int(s.exportCodePage), int(text::CodePage::Cp949));
        QVERIFY(!QFile::exists(ini));

        // Remembered: the id in the file, the password in the store only.
        QVERIFY(writeLogin(ini, true, u"oper"_s, u"pass1"_s));
        QSettings raw(ini, QSettings::IniFormat);
        QCOMPARE(raw.value(u"login/save"_s).toString(), u"1"_s);
        QCOMPARE(raw.value(u"login/user"_s).toString(), u"oper"_s);
        QCOMPARE(raw.value(u"login/password"_s).toString(), QString());
        QVERIFY(!readFile(ini).contains("pass1"));
        QCOMPARE(QFile::permissions(ini) & (QFile::ReadOther | QFile::ReadGroup),
                 QFile::Permissions());
        s = readSettings(ini);
        QVERIFY(s.login.save);
        QCOMPARE(s.login.user, u"oper"_s);
        QCOMPARE(s.login.password, u"pass1"_s);

        // Cleared: save=0 and empty keys; the store forgets the password.
        QVERIFY(writeLogin(ini, false, u"oper"_s, u"pass1"_s));
        raw.sync();
        QCOMPARE(raw.value(u"login/save"_s).toString(), u"0"_s);
        QCOMPARE(raw.value(u"login/user"_s).toString(), QString());
        QVERIFY(store.passwords.isEmpty());
        s = readSettings(ini);
        QVERIFY(!s.login.save);
        QVERIFY(s.login.password.isEmpty());

        // A password left in clear text by an older file moves to the store.
        {
            QFile f(ini);
            QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
            f.write("[login]\r\nsave=1\r\nuser=abcd\r\npassword=Ab1234\r\n\r\n"
                    "[directory]\r\nhost=10.0.0.5\r\nport=3307\r\nreadTimeout=7\r\n"
                    "writeTimeout=0\r\n[server]\r\nwriteTimeout=12\r\n"
                    "[export]\r\ncodepage=UTF-8\r\n");
        }
        s = readSettings(ini);
        QCOMPARE(s.login.password, u"Ab1234"_s);
        QCOMPARE(store.passwords.value(u"abcd"_s), u"Ab1234"_s);
        QVERIFY(!readFile(ini).contains("Ab1234"));
        QCOMPARE(s.directory.host, u"10.0.0.5"_s);
        QCOMPARE(s.directory.port, 3307);
        // Time-outs: a usable value is taken, anything else keeps the default.
        QCOMPARE(s.directory.readTimeoutSeconds, 7);
        QCOMPARE(s.directory.writeTimeoutSeconds, 30);
        QCOMPARE(s.server.readTimeoutSeconds, 30);
        QCOMPARE(s.server.writeTimeoutSeconds, 12);
        QCOMPARE(s.server.connectTimeoutSeconds, 10);
        QCOMPARE(int(s.exportCodePage), int(text::CodePage::Utf8));

        // Without a credential store the password is not remembered.
        store.isAvailable = false;
        QVERIFY(!writeLogin(ini, true, u"abcd"_s, u"Ab1234"_s));
        QVERIFY(!readFile(ini).contains("Ab1234"));
    }

    // The file holds database accounts: only its owner may read it, after every write,
    // whether or not a credential store exists, and however permissive the umask.
    void settingsFileReadableByOwnerOnly_data()
    {
        QTest::addColumn<bool>("storeAvailable");
        QTest::newRow("credential store") << true;
        QTest::newRow("no credential store") << false;
    }
    void settingsFileReadableByOwnerOnly()
    {
        QFETCH(bool, storeAvailable);
        MemoryStore store;
        store.isAvailable = storeAvailable;
        QTemporaryDir dir;
        const QString ini = dir.filePath(u"VantoManager.ini"_s);
        const QFile::Permissions ownerOnly = QFile::ReadOwner | QFile::WriteOwner;
        const QFile::Permissions open = ownerOnly | QFile::ReadGroup | QFile::ReadOther;
        const auto permissions = [&] {
            return QFile::permissions(ini) & (open | QFile::WriteGroup | QFile::WriteOther);
        };
        const mode_t previousMask = ::umask(022);

        // Written fresh, and written over a file someone left open to all.
        writeLogin(ini, true, u"oper"_s, u"pass1"_s);
        const QFile::Permissions fresh = permissions();
        QVERIFY(QFile::setPermissions(ini, open));
        writeLogin(ini, false, u"oper"_s, u"pass1"_s);
        const QFile::Permissions rewritten = permissions();

        // An older file with the password in clear text, open to all.
        QVERIFY(writeFile(ini, "[login]\nsave=1\nuser=abcd\npassword=Ab1234\n"));
        QVERIFY(QFile::setPermissions(ini, open));
        const AppSettings s = readSettings(ini);
        const QFile::Permissions afterRead = permissions();
        ::umask(previousMask);

        QCOMPARE(fresh, ownerOnly);
        QCOMPARE(rewritten, ownerOnly);
        QCOMPARE(afterRead, ownerOnly);
        QCOMPARE(s.login.password, u"Ab1234"_s); // still fills the dialog this once
        QCOMPARE(readFile(ini).contains("Ab1234"), !storeAvailable);
    }

    // The FTP password leaves the settings file for the credential store the first time
    // the file is read, belongs to its user and host there, and never reaches the log.
    // Without a credential store it stays in the file, which only its owner may read.
    void ftpPasswordInTheStore_data()
    {
        QTest::addColumn<bool>("storeAvailable");
        QTest::newRow("credential store") << true;
        QTest::newRow("no credential store") << false;
    }
    void ftpPasswordInTheStore()
    {
        QFETCH(bool, storeAvailable);
        MemoryStore store;
        store.isAvailable = storeAvailable;
        QTemporaryDir dir;
        const QString ini = dir.filePath(u"VantoManager.ini"_s);
        static QStringList logged;
        logged.clear();
        const QtMessageHandler previous = qInstallMessageHandler(
            [](QtMsgType, const QMessageLogContext &, const QString &msg) { logged << msg; });
        const auto loggedSecret = [] {
            return logged.filter(u"Ftp-S3cret"_s).size() + logged.filter(u"N3w-S3cret"_s).size();
        };

        QVERIFY(writeFile(ini,
                          "[ftp]\nhost=ftp.example\nuser=ment\npassword=Ftp-S3cret\n"
                          "dir=up\n"));
        QVERIFY(QFile::setPermissions(
            ini, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther));
        AppSettings s = readSettings(ini);
        QCOMPARE(s.ftpPassword, u"Ftp-S3cret"_s);
        QCOMPARE(s.ftpDir, u"up"_s);
        QCOMPARE(readFile(ini).contains("Ftp-S3cret"), !storeAvailable);
        QCOMPARE(QFile::permissions(ini) & (QFile::ReadGroup | QFile::ReadOther),
                 QFile::Permissions());
        QCOMPARE(store.passwords.value(u"ftp:ment@ftp.example"_s),
                 storeAvailable ? u"Ftp-S3cret"_s : QString());

        // Read again: from the store (or still from the file).
        s = readSettings(ini);
        QCOMPARE(s.ftpPassword, u"Ftp-S3cret"_s);

        // A new password written in clear by hand replaces the stored one.
        {
            QSettings raw(ini, QSettings::IniFormat);
            raw.setValue(u"ftp/password"_s, u"N3w-S3cret"_s);
        }
        s = readSettings(ini);
        QCOMPARE(s.ftpPassword, u"N3w-S3cret"_s);
        QCOMPARE(readFile(ini).contains("N3w-S3cret"), !storeAvailable);
        QCOMPARE(readSettings(ini).ftpPassword, u"N3w-S3cret"_s);

        // Another host in the file is not given this host's password.
        if (storeAvailable) {
            {
                QSettings raw(ini, QSettings::IniFormat);
                raw.setValue(u"ftp/host"_s, u"other.example"_s);
            }
            QCOMPARE(readSettings(ini).ftpPassword, QString());
        }
        qInstallMessageHandler(previous);
        QCOMPARE(loggedSecret(), 0);
    }

    // Without a settings file, or with one that lacks the databases' addresses and
    // accounts, the login says so and where the file is expected, and connects nowhere
    // (an empty host would mean the local server's default socket).
    void missingOrIncompleteSettingsFile_data()
    {
        QTest::addColumn<QByteArray>("contents"); // "-": no file
        QTest::addColumn<QString>("expected");
        QTest::newRow("no file") << QByteArray("-") << u"설정 파일이 없습니다."_s;
        QTest::newRow("login only") << QByteArray("[login]\nsave=1\nuser=oper\n")
                                    << u"[directory] host, [directory] user, [server] user"_s;
        QTest::newRow("no server account")
            << QByteArray("[directory]\nhost=127.0.0.1\nuser=vantodir\n[server]\nport=3306\n")
            << u"빠져 있습니다: [server] user"_s;
        QTest::newRow("empty directory host")
            << QByteArray("[directory]\nhost=\nuser=vantodir\n[server]\nuser=vanto\n")
            << u"빠져 있습니다: [directory] host"_s;
    }
    void missingOrIncompleteSettingsFile()
    {
        QFETCH(QByteArray, contents);
        QFETCH(QString, expected);
        MemoryStore store;
        QTemporaryDir dir;
        const QString ini = dir.filePath(QCoreApplication::applicationName() + u".ini"_s);
        if (contents != "-")
            QVERIFY(writeFile(ini, contents));
        const QString oldDir = QDir::currentPath();
        QVERIFY(QDir::setCurrent(dir.path()));
        testsupport::ScriptedPrompt prompt;
        bool connected = true;
        prompt.modalAnswers << [&](QDialog *d) {
            auto *login = static_cast<TfmLogin *>(d);
            login->etId->setText(u"oper"_s);
            login->etPassword->setText(u"pass1"_s);
            login->bnOKClick();
            connected = login->C1.isOpen();
            return login->result();
        };
        const int code = RunProgram(*qApp);
        QDir::setCurrent(oldDir);
        QCOMPARE(code, 0);
        QVERIFY(!connected);
        QVERIFY(fmMain == nullptr);
        QCOMPARE(prompt.kinds(), (QStringList {u"modal"_s, u"error"_s}));
        const QString text = prompt.shown.last().text;
        QVERIFY2(text.contains(expected), qPrintable(text));
        QVERIFY2(text.contains(QDir::toNativeSeparators(ini)), qPrintable(text));
        QCOMPARE(QFile::exists(ini), contents != "-"); // nothing written
    }

    // The whole start-up with the real login: the settings file after a refused and
    // after an accepted login, and the windows created only after success.
    void startUpOutcomes_data()
    {
        QTest::addColumn<QString>("password");
        QTest::addColumn<bool>("save");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("refused") << u"wrong"_s << true << false;
        QTest::newRow("accepted, remembered") << u"pass1"_s << true << true;
        QTest::newRow("accepted, not remembered") << u"pass1"_s << false << true;
    }
    void startUpOutcomes()
    {
        QFETCH(QString, password);
        QFETCH(bool, save);
        QFETCH(bool, accepted);
        QVERIFY(fx.execDirectory(u"UPDATE server SET ip='%1' WHERE scode=1"_s.arg(fx.env().host)));
        QVERIFY(fx.exec(u"DELETE FROM cnt; INSERT INTO cnt (admin) VALUES ('adm')"_s));
        MemoryStore store;
        store.passwords.insert(u"older"_s, u"pw"_s);
        QTemporaryDir dir;
        const QString ini = dir.filePath(QCoreApplication::applicationName() + u".ini"_s);
        const db::ConnectionSettings d = fx.directorySettings();
        const db::ConnectionSettings v = fx.serverSettings();
        const QByteArray before =
            QStringLiteral("[login]\nsave=1\nuser=older\n\n"
                           "[directory]\nhost=%1\nport=%2\nuser=%3\npassword=%4\ndatabase=%5\n\n"
                           "[server]\nport=%2\nuser=%6\npassword=%7\ndatabase=%8\n")
                .arg(d.host)
                .arg(d.port)
                .arg(d.user, d.password, d.database, v.user, v.password, v.database)
                .toUtf8();
        QVERIFY(writeFile(ini, before));
        const QString oldDir = QDir::currentPath();
        QVERIFY(QDir::setCurrent(dir.path()));
        testsupport::ScriptedPrompt prompt;
        prompt.modalAnswers << [&](QDialog *dlg) {
            auto *login = static_cast<TfmLogin *>(dlg);
            login->etId->setText(u"oper"_s);
            login->etPassword->setText(password);
            login->etAdmin->setText(u"adm"_s);
            login->cbSaveLogin->setChecked(save);
            login->bnOKClick();
            return login->result();
        };
        bool mainShown = false;
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
        // Quit once the main window is up. A start-up statement waits for the server in
        // an event loop of its own, where a single early quit would be lost before the
        // program's own loop runs: ask again on every tick until the program returns.
        QTimer quitter;
        quitter.setInterval(100);
        QObject::connect(&quitter, &QTimer::timeout, qApp, [&] {
            if (fmMain && fmMain->isVisible() && fmMain->C1.isOpen()) {
                mainShown = true;
                QCoreApplication::quit();
            }
        });
        quitter.start();
        const int code = RunProgram(*qApp);
        quitter.stop();
        QDir::setCurrent(oldDir);
        QCOMPARE(code, 0);
        QVERIFY(fmMain == nullptr);
        if (!accepted) {
            QCOMPARE(prompt.kinds(), (QStringList {u"modal"_s, u"message"_s}));
            QCOMPARE(prompt.shown.last().text, u"아이디 또는 비밀번호를 잘못 입력하였습니다."_s);
            QCOMPARE(readFile(ini), before);
            QVERIFY(!QDir(dir.filePath(u"rec"_s)).exists());
            return;
        }
        QCOMPARE(prompt.kinds(), QStringList {u"modal"_s}); // the login dialog only
        QVERIFY(mainShown);
        QVERIFY(QDir(dir.filePath(u"rec"_s)).exists());
        QSettings raw(ini, QSettings::IniFormat);
        QCOMPARE(raw.value(u"login/save"_s).toString(), save ? u"1"_s : u"0"_s);
        QCOMPARE(raw.value(u"login/user"_s).toString(), save ? u"oper"_s : QString());
        QCOMPARE(raw.value(u"login/password"_s).toString(), QString());
        QCOMPARE(raw.value(u"directory/host"_s).toString(), d.host);
        QCOMPARE(store.passwords.value(u"oper"_s), save ? u"pass1"_s : QString());
        QVERIFY(!store.passwords.contains(u"older"_s));
    }

    // Cancelling ends the program with nothing written and no window created; the
    // settings file belongs to the working folder the program started in.
    void cancelledStartLeavesEverything()
    {
        MemoryStore store;
        store.passwords.insert(u"oper"_s, u"pass1"_s);
        QTemporaryDir dir;
        const QString ini = dir.filePath(QCoreApplication::applicationName() + u".ini"_s);
        const QByteArray before = "[login]\nsave=1\nuser=oper\n\n[directory]\nhost=127.0.0.1\n";
        QVERIFY(writeFile(ini, before));
        const QString oldDir = QDir::currentPath();
        QVERIFY(QDir::setCurrent(dir.path()));
        testsupport::ScriptedPrompt prompt;
        QString shownId, shownPassword;
        bool saveChecked = false;
        QString CurDir;
        prompt.modalAnswers << [&](QDialog *d) {
            auto *login = static_cast<TfmLogin *>(d);
            CurDir = login->session().workingFolder();
            shownId = login->etId->text();
            shownPassword = login->etPassword->text();
            saveChecked = login->cbSaveLogin->isChecked();
            return int(QDialog::Rejected);
        };
        const int code = RunProgram(*qApp);
        QDir::setCurrent(oldDir);
        QCOMPARE(code, 0);
        QCOMPARE(CurDir, dir.path());
        QCOMPARE(shownId, u"oper"_s);
        QCOMPARE(shownPassword, u"pass1"_s);
        QVERIFY(saveChecked);
        QCOMPARE(readFile(ini), before);
        QVERIFY(fmMain == nullptr);
    }
};

VANTO_TEST_MAIN(TestLogin)
#include "tst_login.moc"
