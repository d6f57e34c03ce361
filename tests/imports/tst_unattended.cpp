// The unattended imports: the program started with --import-calllist and
// --import-inhibit in a working folder with its settings file, logging in through the
// directory database of the private server, against the real call-server database.

#include "platform/db/Connection.h"
#include "platform/db/Query.h"
#include "support/DbFixture.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

class TestUnattended : public QObject
{
    Q_OBJECT
    testsupport::DbFixture fx {u"unattended"_s};
    QTemporaryDir work;
    db::Connection c;

    struct Run
    {
        int code = -1;
        QString out;
        QString err;
    };

    Run run(const QStringList &args, const QString &admin = u"adm"_s,
            const QString &password = u"secret1"_s)
    {
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(u"VANTO_USER"_s, u"night"_s);
        env.insert(u"VANTO_PASSWORD"_s, password);
        env.insert(u"VANTO_ADMIN"_s, admin);
        p.setProcessEnvironment(env);
        p.setWorkingDirectory(work.path());
        p.setStandardInputFile(QProcess::nullDevice());
        p.start(QStringLiteral(VANTO_PROGRAM), args);
        Run r;
        if (!p.waitForFinished(120000))
            return r;
        r.code = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -2;
        r.out = QString::fromUtf8(p.readAllStandardOutput());
        r.err = QString::fromUtf8(p.readAllStandardError());
        return r;
    }

    QString scalar(const QString &sql)
    {
        db::Query q(&c);
        q.setSql(sql);
        return q.open() && !q.isEmpty() ? q.text(0, 0) : u"<none>"_s;
    }

    void write(const QString &name, const QByteArray &bytes)
    {
        QFile f(work.filePath(name));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }

private slots:
    void initTestCase()
    {
        QVERIFY2(fx.recreate(), qPrintable(fx.lastError()));
        QVERIFY(fx.execDirectory(u"INSERT INTO server (scode, ip, company) VALUES (1,'%1','c');"
                                 u"INSERT INTO manager (user, password, scode) VALUES "
                                 u"('night','secret1',1)"_s.arg(fx.env().host)));
        // The settings file names the accounts of both databases.
        QSettings s(work.filePath(u"VantoManager.ini"_s), QSettings::IniFormat);
        const db::ConnectionSettings d = fx.directorySettings();
        const db::ConnectionSettings v = fx.serverSettings();
        s.setValue(u"directory/host"_s, d.host);
        s.setValue(u"directory/port"_s, d.port);
        s.setValue(u"directory/user"_s, d.user);
        s.setValue(u"directory/password"_s, d.password);
        s.setValue(u"directory/database"_s, d.database);
        s.setValue(u"server/port"_s, v.port);
        s.setValue(u"server/user"_s, v.user);
        s.setValue(u"server/password"_s, v.password);
        s.setValue(u"server/database"_s, v.database);
        s.sync();
        QVERIFY(c.open(fx.serverSettings()));
    }

    void init()
    {
        QVERIFY(fx.exec(u"DELETE FROM calldata; DELETE FROM inhibit; DELETE FROM job; DELETE FROM cnt;"
                        u"INSERT INTO cnt (admin) VALUES ('adm');"
                        u"INSERT INTO job (Id, subject) VALUES (7,'night')"_s));
    }

    void help()
    {
        const Run r = run({u"--help"_s});
        QCOMPARE(r.code, 0);
        QVERIFY(r.out.contains(u"--import-calllist FILE --job N"_s));
        QVERIFY(r.out.contains(u"VANTO_ADMIN"_s));
    }

    void callList()
    {
        QVERIFY(fx.exec(u"INSERT INTO inhibit (number) VALUES ('010-2222-3333')"_s));
        write(u"night.csv"_s, "전화번호,이름\n010-1111-2222,a\n01022223333,b\n1012345678,c\n");
        const Run r = run({u"--import-calllist"_s, u"night.csv"_s, u"--job"_s, u"7"_s});
        QVERIFY2(r.code == 0, qPrintable(r.err));
        QVERIFY2(r.out.startsWith(u"총 3건의 자료를 추가하였습니다."_s), qPrintable(r.out));
        QVERIFY(r.out.contains(u"rec/night.csv.rejected.txt"_s));
        QVERIFY(r.err.contains(u"100%"_s));
        // The listed number was removed afterwards, lastdate set.
        QCOMPARE(scalar(u"SELECT GROUP_CONCAT(number ORDER BY Id) FROM calldata WHERE jobIndex=7"_s),
                 u"01011112222,01012345678"_s);
        QCOMPARE(scalar(u"SELECT lastdate IS NOT NULL FROM job WHERE Id=7"_s), u"1"_s);
    }

    void inhibit()
    {
        write(u"dnc.txt"_s, "010-1234-5678\n(02) 1234-5678\n12345\n");
        const Run r = run({u"--import-inhibit"_s, u"dnc.txt"_s});
        QVERIFY2(r.code == 0, qPrintable(r.err));
        QVERIFY2(r.out.startsWith(u"총 [2]개의 발신번호를 등록하였습니다."_s), qPrintable(r.out));
        QCOMPARE(scalar(u"SELECT GROUP_CONCAT(number ORDER BY Id) FROM inhibit"_s),
                 u"01012345678,0212345678"_s);
    }

    void failures_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("admin");
        QTest::addColumn<QString>("password");
        QTest::addColumn<int>("code");
        const QStringList ok = {u"--import-calllist"_s, u"night.csv"_s, u"--job"_s, u"7"_s};
        QTest::newRow("no job") << QStringList {u"--import-calllist"_s, u"night.csv"_s} << u"adm"_s
                                << u"secret1"_s << 1;
        QTest::newRow("unknown option") << QStringList {u"--import-inhibit"_s, u"x"_s, u"--pw"_s}
                                        << u"adm"_s << u"secret1"_s << 1;
        QTest::newRow("wrong password") << ok << u"adm"_s << u"wrong"_s << 2;
        QTest::newRow("wrong admin") << ok << u"nope"_s << u"secret1"_s << 2;
        QTest::newRow("unknown job") << QStringList {u"--import-calllist"_s, u"night.csv"_s,
                                                     u"--job"_s, u"99"_s}
                                     << u"adm"_s << u"secret1"_s << 3;
        QTest::newRow("missing file") << QStringList {u"--import-inhibit"_s, u"none.txt"_s}
                                      << u"adm"_s << u"secret1"_s << 4;
    }
    void failures()
    {
        QFETCH(QStringList, args);
        QFETCH(QString, admin);
        QFETCH(QString, password);
        QFETCH(int, code);
        write(u"night.csv"_s, "01011112222\n");
        const Run r = run(args, admin, password);
        QCOMPARE(r.code, code);
        QCOMPARE(r.err.trimmed().count(u'\n'), 0); // one line saying why
        QVERIFY(r.err.startsWith(u"VantoManager: "_s));
        QCOMPARE(scalar(u"SELECT COUNT(*) FROM calldata"_s), u"0"_s);
    }
};

QTEST_GUILESS_MAIN(TestUnattended)
#include "tst_unattended.moc"
