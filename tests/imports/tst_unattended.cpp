// The unattended imports: the program started with --import-calllist and
// --import-inhibit in a working folder with its settings file, logging in through the
// directory database of the private server, against the real call-server database.

#include "HostileBooks.h"
#include "platform/db/Connection.h"
#include "platform/db/Query.h"
#include "platform/sheet/XlsxWriter.h"
#include "platform/text/CodePage.h"
#include "support/DbFixture.h"
#include "support/TestMain.h"

#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>
#include <QScopeGuard>
#include <QTest>

#include <functional>

#include <sys/resource.h>

using namespace Qt::StringLiterals;

// Each test starts the program as a child process in the working folder and then reads back
// through c what the child stored. After init, every test starts with empty calldata and inhibit
// tables, job 7 named 'night', one cnt row with admin 'adm', and no audit table.
class TestUnattended : public QObject
{
    Q_OBJECT
    testsupport::DbFixture fx {u"unattended"_s};
    // Both the working directory of every run and the place for VantoManager.ini, the input files
    // written by write() and the rec/ reports that runs leave behind.
    QTemporaryDir work;
    // A connection to the server database, opened at the end of initTestCase. scalar() and
    // hostileWorkbooks() use it to see what the child stored.
    db::Connection c;

    // The outcome of one run. code stays -1 when the child did not finish in time and becomes -2
    // when it did not exit normally; out and err stay empty in both cases.
    struct Run
    {
        int code = -1;
        QString out;
        QString err;
    };

    // The login comes from the environment: the user is always "night", and password and admin are
    // the arguments. The defaults match the manager row from initTestCase and the cnt row from
    // init, so only the "wrong password" and "wrong admin" rows fail to log in.
    Run run(const QStringList &args, const QString &admin = u"adm"_s,
            const QString &password = u"secret1"_s,
            const std::function<void()> &whileRunning = {})
    {
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(u"VANTO_USER"_s, u"night"_s);
        env.insert(u"VANTO_PASSWORD"_s, password);
        env.insert(u"VANTO_ADMIN"_s, admin);
        p.setProcessEnvironment(env);
        p.setWorkingDirectory(work.path());
        // With standard input at the null device, a child that asks for input reads end of file at
        // once.
        p.setStandardInputFile(QProcess::nullDevice());
        p.start(QStringLiteral(VANTO_PROGRAM), args);
        Run r;
        QElapsedTimer clock;
        clock.start();
        // Without whileRunning, a single wait of 120 s. With it, waits of 50 ms, calling
        // whileRunning after each one until the clock passes 120000 ms. Example: after ten missed
        // waits about 500 ms have passed, so whileRunning has run ten times and polling goes on.
        while (!p.waitForFinished(whileRunning ? 50 : 120000)) {
            if (!whileRunning || clock.elapsed() > 120000)
                return r;
            whileRunning();
        }
        // A crash is told apart from any exit code the program itself returns; the tests compare
        // codes 0 to 5.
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

    // A failed open records the failure and returns from this helper only; the calling test goes
    // on to run the program.
    void write(const QString &name, const QByteArray &bytes)
    {
        QFile f(work.filePath(name));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }

private slots:
    // Recreates both databases. The directory gets server 1, with the fixture's host as its ip,
    // and manager night/secret1, the user and default password that run() passes.
    void initTestCase()
    {
        QVERIFY2(fx.recreate(), qPrintable(fx.lastError()));
        QVERIFY(fx.execDirectory(u"INSERT INTO server (scode, ip, company) VALUES (1,'%1','c');"
                                 u"INSERT INTO manager (user, password, scode) VALUES "
                                 u"('night','secret1',1)"_s.arg(fx.env().host)));
        // The settings file names the accounts of both databases.
        QSettings s(work.filePath(u"VantoManager.ini"_s), QSettings::IniFormat);
        // The directory entry gets a host but the server entry does not. The only host given for
        // the server is the ip of server row 1.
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
        // Puts the file on disk now, before any child started by a test reads it.
        s.sync();
        QVERIFY(c.open(fx.serverSettings()));
    }

    void init()
    {
        // This runs before every test, so each test sees only its own rows. Job 7 is the job given
        // to every --job, and admin 'adm' is the one the "wrong admin" row misses with "nope".
        QVERIFY(fx.exec(u"DELETE FROM calldata; DELETE FROM inhibit; DELETE FROM job; DELETE FROM cnt;"
                        u"INSERT INTO cnt (admin) VALUES ('adm');"
                        u"INSERT INTO job (Id, subject) VALUES (7,'night');"
                        u"DROP TABLE IF EXISTS audit"_s)); // each run makes it anew
    }

    // The usage text goes to standard output with exit code 0 and names both the call-list form
    // and the admin variable.
    void help()
    {
        const Run r = run({u"--help"_s});
        QCOMPARE(r.code, 0);
        QVERIFY(r.out.contains(u"--import-calllist FILE --job N"_s));
        QVERIFY(r.out.contains(u"VANTO_ADMIN"_s));
    }

    // The do-not-call entry holds a number written with dashes, while the file holds the same
    // digits without them.
    void callList()
    {
        QVERIFY(fx.exec(u"INSERT INTO inhibit (number) VALUES ('010-2222-3333')"_s));
        // A header and three numbers. The audit below counts lines=4, added=3 and rejected=1, and
        // the report file is named in the output.
        write(u"night.csv"_s, "전화번호,이름\n010-1111-2222,a\n01022223333,b\n1012345678,c\n");
        const Run r = run({u"--import-calllist"_s, u"night.csv"_s, u"--job"_s, u"7"_s});
        QVERIFY2(r.code == 0, qPrintable(r.err));
        QVERIFY2(r.out.startsWith(u"총 3건의 자료를 추가하였습니다."_s), qPrintable(r.out));
        QVERIFY(r.out.contains(u"rec/night.csv.rejected.txt"_s));
        // Progress is written to standard error, and a finished import reaches 100%.
        QVERIFY(r.err.contains(u"100%"_s));
        // The listed number was removed afterwards, lastdate set.
        QCOMPARE(scalar(u"SELECT GROUP_CONCAT(number ORDER BY Id) FROM calldata WHERE jobIndex=7"_s),
                 u"01011112222,01012345678"_s);
        QCOMPARE(scalar(u"SELECT lastdate IS NOT NULL FROM job WHERE Id=7"_s), u"1"_s);
        // The audit row names the night job's operator, the file by size and digest, what
        // was added and rejected and the listed numbers taken out.
        const QByteArray bytes = "전화번호,이름\n010-1111-2222,a\n01022223333,b\n1012345678,c\n";
        QCOMPARE(scalar(u"SELECT CONCAT_WS('|',`operator`,`action`,`target`,`rows`,`detail`) FROM "
                        "audit WHERE `action` LIKE 'import.%'"_s),
                 u"night|import.calllist|7|3|file=night.csv; size=%1; sha256=%2; lines=4; "
                 "added=3; rejected=1; inhibitRemoved=1; source=command line"_s
                     .arg(bytes.size())
                     .arg(QString::fromLatin1(
                         QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex())));
    }

    void inhibit()
    {
        // Three lines but two registered: 12345 is not stored, and the punctuation of the others
        // is dropped, so (02) 1234-5678 becomes 0212345678.
        write(u"dnc.txt"_s, "010-1234-5678\n(02) 1234-5678\n12345\n");
        const Run r = run({u"--import-inhibit"_s, u"dnc.txt"_s});
        QVERIFY2(r.code == 0, qPrintable(r.err));
        QVERIFY2(r.out.startsWith(u"총 [2]개의 발신번호를 등록하였습니다."_s), qPrintable(r.out));
        QCOMPARE(scalar(u"SELECT GROUP_CONCAT(number ORDER BY Id) FROM inhibit"_s),
                 u"01012345678,0212345678"_s);
        // The inhibit audit names the table as its target; its detail is not checked.
        QCOMPARE(scalar(u"SELECT CONCAT_WS('|',`operator`,`action`,`target`,`rows`) FROM audit "
                        "WHERE `action` LIKE 'import.%'"_s),
                 u"night|import.inhibit|inhibit|2"_s);
    }

    // A list with a header and the number in column C, as another system exports it,
    // loaded by --columns and --header: the header skipped, the fields taken from their
    // columns, the map named in the report and the audit row. A workbook is checked
    // after its conversion, as it is loaded.
    void columns_data()
    {
        // The same three rows either as Cp949 text with CRLF line ends or as a workbook made by
        // XlsxWriter.
        QTest::addColumn<bool>("workbook");
        QTest::newRow("text") << false;
        QTest::newRow("workbook") << true;
    }
    void columns()
    {
        QFETCH(bool, workbook);
        QString name = u"export.csv"_s;
        if (workbook) {
            name = u"export.xlsx"_s;
            sheet::XlsxWriter book;
            QVERIFY(book.open(work.filePath(name), u"Sheet1"_s));
            const QStringList cells = {u"이름"_s,   u"지역"_s, u"전화번호"_s,
                                       u"홍길동"_s, u"서울"_s, u"010-1111-2222"_s,
                                       u"김"_s,     u"부산"_s, u"1012345678"_s};
            // The cells are laid out three to a row: i = 5 gives (1, 2), the number of the first
            // data row in column C.
            for (int i = 0; i < cells.size(); ++i)
                QVERIFY(book.writeText(i / 3, i % 3, cells.at(i)));
            QVERIFY(book.close());
        } else {
            write(name,
                  text::Encoder(text::CodePage::Cp949)
                      .encode(u"이름,지역,전화번호\r\n홍길동,서울,010-1111-2222\r\n"
                              u"김,부산,1012345678\r\n"_s));
        }
        // An old rec folder is removed so that the check at the end proves this run wrote no
        // report.
        QDir(work.filePath(u"rec"_s)).removeRecursively();
        // --header skips the first row, so 2 rows are added. infor2 and infor4 are not mapped and
        // come back empty.
        const Run r = run({u"--import-calllist"_s, name, u"--job"_s, u"7"_s, u"--columns"_s,
                           u"number=C,infor1=A,infor3=B"_s, u"--header"_s});
        QVERIFY2(r.code == 0, qPrintable(r.err));
        QVERIFY2(r.out.startsWith(u"총 2건의 자료를 추가하였습니다."_s), qPrintable(r.out));
        QCOMPARE(scalar(u"SELECT GROUP_CONCAT(CONCAT_WS('|',number,infor1,infor2,infor3,infor4) "
                        u"ORDER BY Id) FROM calldata WHERE jobIndex=7"_s),
                 u"01011112222|홍길동||서울|,01012345678|김||부산|"_s);
        QVERIFY(scalar(u"SELECT detail FROM audit WHERE `action`='import.calllist'"_s)
                    .contains(
                        u"; added=2; rejected=0; columns=number=C,infor1=A,infor3=B; header; "_s));
        // Nothing was rejected: no report.
        QVERIFY(!QFileInfo::exists(work.filePath(u"rec/"_s + name + u".rejected.txt"_s)));
    }

    // Column maps the command line refuses with exit code 2 and a Korean reason, storing
    // nothing: malformed ones before the login, one naming a column the file does not
    // have after reading it. With the do-not-call list they are wrong arguments.
    void columnsRefused_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("reason");
        // Every row but the last uses this call-list command. Exit code 2 marks maps that are
        // refused, and 1 marks wrong arguments.
        const QStringList list = {u"--import-calllist"_s, u"wide.csv"_s, u"--job"_s, u"7"_s};
        QTest::newRow("malformed") << (list + QStringList {u"--columns"_s, u"number=7"_s}) << 2
                                   << u"\"number=7\"을(를) 알 수 없습니다"_s;
        QTest::newRow("no number") << (list + QStringList {u"--columns"_s, u"infor1=A"_s}) << 2
                                   << u"전화번호 열(number=...)이 없습니다"_s;
        // wide.csv's longer line has four fields, so the file reaches column D. Naming E is
        // refused only once the file has been read.
        QTest::newRow("column past the file")
            << (list + QStringList {u"--columns"_s, u"number=C,infor2=E"_s}) << 2
            << u"열 지정의 정보2 E열이(가) 화일에 없습니다 (화일의 가장 긴 줄도 D열까지입니다)"_s;
        QTest::newRow("value missing")
            << (list + QStringList {u"--columns"_s}) << 1 << u"--columns 뒤에 값이 필요합니다"_s;
        QTest::newRow("do-not-call list")
            << QStringList {u"--import-inhibit"_s, u"wide.csv"_s, u"--header"_s} << 1
            << u"--columns와 --header는 --import-calllist와 함께 씁니다"_s;
    }
    void columnsRefused()
    {
        QFETCH(QStringList, args);
        QFETCH(int, code);
        QFETCH(QString, reason);
        // Rewritten before each row: the first line has three fields and the second has four.
        write(u"wide.csv"_s, "a,b,0101234567\nc,d,0101234568,e\n");
        const Run r = run(args);
        QCOMPARE(r.code, code);
        QVERIFY2(r.err.contains(reason), qPrintable(r.err));
        // A refused map stores nothing in either table.
        QCOMPARE(scalar(u"SELECT COUNT(*) FROM calldata"_s), u"0"_s);
        QCOMPARE(scalar(u"SELECT COUNT(*) FROM inhibit"_s), u"0"_s);
    }

    // The hostile and awkward workbooks through the command line: a workbook is told by
    // its name and converted as "자료추가" converts it; one that cannot be read ends with
    // exit code 4 and its Korean reason, storing nothing and leaving no converted file.
    void hostileWorkbooks_data()
    {
        // Each row carries an index into hostile::books(), and its name is the first member of the
        // pair.
        QTest::addColumn<int>("index");
        const auto all = hostile::books();
        for (int i = 0; i < all.size(); ++i)
            QTest::newRow(all.at(i).first) << i;
    }
    void hostileWorkbooks()
    {
        QFETCH(int, index);
        const hostile::Book book = hostile::books().at(index).second;
        // make() returns an error text, empty on success. Text naming openpyxl skips the row; any
        // other text fails it.
        const QString made = hostile::make(book, work.filePath(book.file));
        if (!made.isEmpty() && made.contains(u"openpyxl"_s))
            QSKIP(qPrintable(u"openpyxl not usable: "_s + made));
        QVERIFY2(made.isEmpty(), qPrintable(made));
        // A report left by an earlier row is removed, so only this run's report is read.
        const QString report = work.filePath(u"rec/"_s + book.file + u".rejected.txt"_s);
        QFile::remove(report);
        const Run r = run({u"--import-calllist"_s, book.file, u"--job"_s, u"7"_s});
        // After every run, refused or not, no hidden .vanto-import-* file is left in the working
        // folder.
        QVERIFY(QDir(work.path()).entryList({u".vanto-import-*"_s}, QDir::Files | QDir::Hidden).isEmpty());
        if (!book.refusal.isEmpty()) {
            QCOMPARE(r.code, 4);
            QVERIFY2(r.err.contains(book.refusal), qPrintable(r.err));
            // hostile::latinLetters, given the book's file name, must return nothing for standard
            // error. Standard error must also hold a single line.
            QVERIFY2(hostile::latinLetters(r.err, {book.file}).isEmpty(), qPrintable(r.err));
            QCOMPARE(r.err.trimmed().count(u'\n'), 0);
            QCOMPARE(scalar(u"SELECT COUNT(*) FROM calldata"_s), u"0"_s);
            return;
        }
        QVERIFY2(r.code == 0, qPrintable(r.err));
        QStringList stored;
        db::Query q(&c);
        q.setSql(u"SELECT CONCAT_WS('|',number,infor1,infor2,infor3,infor4) FROM calldata "
                 u"WHERE jobIndex=7 ORDER BY Id"_s);
        QVERIFY(q.open());
        // The stored rows, in Id order, in the same CONCAT_WS form as book.rows.
        for (int row = 0; row < q.recordCount(); ++row)
            stored << q.text(row, 0);
        QCOMPARE(stored, book.rows);
        if (!book.report.isEmpty()) {
            QFile f(report);
            QVERIFY2(f.open(QIODevice::ReadOnly), qPrintable(report));
            // The report's bytes are decoded with text::decodeText before the expected words are
            // searched for.
            const QString text = text::decodeText(f.readAll());
            for (const QString &words : book.report)
                QVERIFY2(text.contains(words), qPrintable(words));
        }
        // Converting any of them costs the program less than 300 MB (the largest child
        // so far: every run of the program and the workbook writers). AddressSanitizer
        // keeps freed memory aside, so its builds are not measured.
#if !defined(__SANITIZE_ADDRESS__)
        rusage usage {};
        // ru_maxrss is in kilobytes on Linux, so 300 * 1024 is the 300 MB bound.
        QVERIFY(getrusage(RUSAGE_CHILDREN, &usage) == 0);
        QVERIFY2(usage.ru_maxrss < 300 * 1024, qPrintable(QString::number(usage.ru_maxrss)));
#endif
    }

    // A chunk the database refuses: exit code 5, and the job's do-not-call numbers go and
    // its lastdate is set for the rows stored before.
    void cleanupAfterFailedChunk()
    {
        QVERIFY(fx.exec(u"INSERT INTO inhibit (number) VALUES ('01011110000');"
                        u"CREATE TRIGGER night_refuse BEFORE INSERT ON calldata FOR EACH ROW BEGIN "
                        u"IF NEW.number='01099990000' THEN SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT='refused'; "
                        u"END IF; END"_s));
        // The trigger is dropped even when a check returns early, so later tests can insert
        // freely.
        auto dropTrigger = qScopeGuard([this] { fx.exec(u"DROP TRIGGER IF EXISTS night_refuse"_s); });
        QByteArray lines = "01011110000,listed\n";
        for (int i = 2; i <= 300; ++i)
            lines += (i == 200 ? QByteArray("01099990000") : "0102000" + QByteArray::number(1000 + i)) + ",n\n";
        write(u"refused.csv"_s, lines);
        const Run r = run({u"--import-calllist"_s, u"refused.csv"_s, u"--job"_s, u"7"_s});
        QCOMPARE(r.code, 5);
        QVERIFY2(r.out.startsWith(u"업로드 에러 발생\n"_s) &&
                     r.out.contains(u"발신금지 번호 1건을 작업에서 지웠습니다."_s),
                 qPrintable(r.out));
        QVERIFY2(r.err.contains(u"refused"_s), qPrintable(r.err));
        const int stored = scalar(u"SELECT COUNT(*) FROM calldata WHERE jobIndex=7"_s).toInt();
        // The rows stored before the refused one remain, but not all 198 of them. The added count
        // in the output is stored + 1, since it includes the listed number that was then removed.
        QVERIFY2(stored > 150 && stored < 199, qPrintable(QString::number(stored)));
        QVERIFY(r.out.contains(u"총 %1건의 자료를 추가하였습니다."_s.arg(stored + 1)));
        QCOMPARE(scalar(u"SELECT COUNT(*) FROM calldata WHERE number='01011110000'"_s), u"0"_s);
        QCOMPARE(scalar(u"SELECT lastdate IS NOT NULL FROM job WHERE Id=7"_s), u"1"_s);
    }

    // The program's connection killed in the middle of a load: exit code 5, and the
    // clean-up runs on a connection made anew.
    void cleanupAfterLostConnection()
    {
        QVERIFY(fx.exec(u"INSERT INTO inhibit (number) VALUES ('01011110000');"
                        u"CREATE TRIGGER night_slow BEFORE INSERT ON calldata FOR EACH ROW BEGIN "
                        u"IF NEW.number='01099990000' THEN DO SLEEP(20); END IF; END"_s));
        auto dropTrigger = qScopeGuard([this] { fx.exec(u"DROP TRIGGER IF EXISTS night_slow"_s); });
        QByteArray lines = "01011110000,listed\n";
        for (int i = 2; i <= 300; ++i)
            lines += (i == 200 ? QByteArray("01099990000") : "0102000" + QByteArray::number(1000 + i)) + ",n\n";
        write(u"slow.csv"_s, lines);
        // Root sees every session; the program's is the one asleep in the trigger.
        db::Connection root;
        QVERIFY(root.open(fx.rootSettings(fx.serverDatabase())));
        bool killed = false;
        const Run r = run({u"--import-calllist"_s, u"slow.csv"_s, u"--job"_s, u"7"_s}, u"adm"_s,
                          u"secret1"_s, [&] {
                              // Called every 50 ms while the child runs. After a successful KILL
                              // it does nothing.
                              if (killed)
                                  return;
                              db::Query q(&root);
                              q.setSql(u"SELECT ID FROM information_schema.PROCESSLIST WHERE "
                                       u"STATE='User sleep' AND DB=?"_s,
                                       {fx.serverDatabase()});
                              // The first sleeping session on the server database is killed, and
                              // killed turns true only when the KILL succeeds.
                              if (q.open() && !q.isEmpty())
                                  killed = fx.exec(u"KILL %1"_s.arg(q.text(0, 0)));
                          });
        QVERIFY2(killed, qPrintable(r.out + r.err));
        QCOMPARE(r.code, 5);
        QVERIFY2(r.out.contains(u"발신금지 번호 1건을 작업에서 지웠습니다."_s), qPrintable(r.out));
        QCOMPARE(scalar(u"SELECT COUNT(*) FROM calldata WHERE number='01011110000'"_s), u"0"_s);
        QCOMPARE(scalar(u"SELECT lastdate IS NOT NULL FROM job WHERE Id=7"_s), u"1"_s);
        // Rows stored before the killed insert remain, and the clean-up still ran on a new
        // connection.
        QVERIFY(scalar(u"SELECT COUNT(*) FROM calldata WHERE jobIndex=7"_s).toInt() > 150);
    }

    void failures_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("admin");
        QTest::addColumn<QString>("password");
        QTest::addColumn<int>("code");
        // The exit codes: 1 for wrong arguments, 2 for a failed login, 3 for an unknown job and 4
        // for a missing file.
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
        // night.csv holds one good number, so each row fails only for its own reason; none.txt is
        // never written.
        write(u"night.csv"_s, "01011112222\n");
        const Run r = run(args, admin, password);
        QCOMPARE(r.code, code);
        // The reason is prefixed with "VantoManager: ", and no row stores anything.
        QCOMPARE(r.err.trimmed().count(u'\n'), 0); // one line saying why
        QVERIFY(r.err.startsWith(u"VantoManager: "_s));
        QCOMPARE(scalar(u"SELECT COUNT(*) FROM calldata"_s), u"0"_s);
    }
};

VANTO_TEST_GUILESS_MAIN(TestUnattended)
#include "tst_unattended.moc"
