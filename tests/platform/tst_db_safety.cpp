// The database layer where a server, a network or a value is not what it should be:
// a connection that stops passing data, the server's escaping and strictness modes,
// values the server stores changed, requests for local files, numbers that are not
// finite, and texts whose first statement returns no rows.

#include "platform/db/BulkLoader.h"
#include "platform/db/Command.h"
#include "platform/db/Connection.h"
#include "platform/db/LocalFile.h"
#include "platform/db/Query.h"
#include "platform/db/StreamLoader.h"
#include "support/DbFixture.h"
#include "support/TcpProxy.h"
#include "support/TestMain.h"

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <cmath>
#include <limits>

using namespace Qt::StringLiterals;
using testsupport::DbFixture;

class TestDbSafety : public QObject
{
    Q_OBJECT
    DbFixture fx {u"dbsafety"_s};
    db::Connection conn;
    QTemporaryDir dir;

    QString scalar(const QString &sql)
    {
        db::Query q(&conn);
        q.setSql(sql);
        return q.open() && !q.isEmpty() ? q.text(0, 0) : u"<none>"_s;
    }

    QString writeFile(const QString &name, const QByteArray &bytes)
    {
        const QString path = dir.filePath(name);
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly))
            return QString();
        f.write(bytes);
        return path;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(dir.isValid());
        QVERIFY2(fx.recreate(), qPrintable(fx.lastError()));
        QVERIFY2(conn.open(fx.serverSettings()), qPrintable(conn.lastError().message));
    }

    void init()
    {
        QVERIFY(DbFixture::setSqlMode(conn, DbFixture::strictMode));
        QVERIFY(fx.exec(
            u"DELETE FROM inhibit; DELETE FROM calldata; DELETE FROM admit;"
            u"DELETE FROM job; INSERT INTO job (Id, subject, nextdb) VALUES (1, 'keep', 4)"_s));
    }

    // A network that stops passing data fails the statement within the read time-out
    // instead of holding the thread; the connection is lost afterwards and fails at
    // once, also when the network comes back.
    void stalledConnectionTimesOut()
    {
        testsupport::TcpProxy proxy;
        QVERIFY(proxy.start(fx.env().host, fx.env().port));
        db::ConnectionSettings s = fx.serverSettings();
        s.port = proxy.port();
        s.readTimeoutSeconds = 2;
        s.writeTimeoutSeconds = 2;
        db::Connection stalled;
        QVERIFY2(stalled.open(s), qPrintable(stalled.lastError().message));
        db::Query q(&stalled);
        q.setSql(u"SELECT subject FROM job"_s);
        QVERIFY(q.open());
        QCOMPARE(q.asString(u"subject"_s), u"keep"_s);

        proxy.pause(120000); // a client without a time-out would wait for this
        QElapsedTimer t;
        t.start();
        QVERIFY(!q.open());
        // (ten times the read time-out and its retries: it did not wait for the stall)
        QVERIFY2(t.elapsed() < 60000, qPrintable(QString::number(t.elapsed())));
        QCOMPARE(q.lastError().code, 2013u); // lost connection during the statement

        proxy.resume();
        t.restart();
        db::Command cmd(&stalled);
        QVERIFY(!cmd.execute(u"UPDATE job SET nextdb=5"_s));
        QVERIFY(t.elapsed() < 1000);
        QCOMPARE(scalar(u"SELECT nextdb FROM job"_s), u"4"_s);
    }

    void fillFollowsEscapingMode_data()
    {
        QTest::addColumn<QString>("mode");
        QTest::addColumn<QString>("pattern");
        QTest::addColumn<QString>("expected");
        const QString nbe = u"NO_BACKSLASH_ESCAPES"_s;
        // In the default mode \' does not close the text; with NO_BACKSLASH_ESCAPES it does.
        QTest::newRow("backslash at the end, default")
            << QString() << u"SELECT 'C:\\', ?"_s << u"SELECT 'C:\\', ?"_s;
        QTest::newRow("backslash at the end, no escapes")
            << nbe << u"SELECT 'C:\\', ?"_s << u"SELECT 'C:\\', 'x'"_s;
        QTest::newRow("doubled quote, no escapes")
            << nbe << u"SELECT 'it''s ?', ?"_s << u"SELECT 'it''s ?', 'x'"_s;
        QTest::newRow("value with quote and backslash, default")
            << QString() << u"SELECT ?"_s << u"SELECT 'x'"_s;
    }
    void fillFollowsEscapingMode()
    {
        QFETCH(QString, mode);
        QFETCH(QString, pattern);
        QFETCH(QString, expected);
        QVERIFY(DbFixture::setSqlMode(conn, mode));
        QCOMPARE(conn.noBackslashEscapes(), !mode.isEmpty());
        QCOMPARE(conn.fill(pattern, {u"x"_s}), expected);
        // The server reads the literal back as the value, in either mode.
        const QString value = u"it's C:\\dir\\ \"?\""_s;
        QCOMPARE(scalar(conn.fill(u"SELECT ?"_s, {value})), value);
    }

    // The bulk loader quotes its batches on a worker thread, away from the connection:
    // its literals must be exactly what the client library makes of the same bytes, and
    // the server must read them back as the value, in either escaping mode.
    void loaderQuotingMatchesTheClientLibrary_data()
    {
        QTest::addColumn<QString>("mode");
        QTest::newRow("default") << DbFixture::strictMode;
        QTest::newRow("no backslash escapes") << u"NO_BACKSLASH_ESCAPES"_s;
    }
    void loaderQuotingMatchesTheClientLibrary()
    {
        QFETCH(QString, mode);
        QVERIFY(DbFixture::setSqlMode(conn, mode));
        const db::StreamLoader loader(&conn);
        QCOMPARE(loader.noBackslashEscapes(), mode.contains(u"NO_BACKSLASH_ESCAPES"_s));
        const QList<QByteArray> values {QByteArray("it's"),
                                        QByteArray("C:\\dir\\"),
                                        QByteArray("'; DROP TABLE job; --"),
                                        QByteArray("a\0b\x1a\r\n\"x\"", 9),
                                        u"표예뭐 ?"_s.toUtf8(),
                                        QByteArray()};
        for (const QByteArray &v : values) {
            QByteArray ours;
            db::StreamLoader::appendQuoted(ours, v, loader.noBackslashEscapes());
            QCOMPARE(ours, QByteArray('\'' + conn.escape(v) + '\''));
            db::Query q(&conn);
            q.setSql(u"SELECT HEX(%1)"_s.arg(QString::fromUtf8(ours)));
            QVERIFY2(q.open(), qPrintable(q.lastError().message));
            QCOMPARE(q.text(0, 0).toLatin1(), v.toHex().toUpper());
        }
        QCOMPARE(scalar(u"SELECT COUNT(*) FROM job"_s), u"1"_s);
    }

    // An edit posted through a query and a command with several values are filled in
    // once: a value ending in a backslash does not swallow the next one's placeholder.
    void valuesFilledOnce_data()
    {
        QTest::addColumn<QString>("mode");
        QTest::newRow("default") << DbFixture::strictMode;
        QTest::newRow("no backslash escapes") << u"NO_BACKSLASH_ESCAPES"_s;
    }
    void valuesFilledOnce()
    {
        QFETCH(QString, mode);
        QVERIFY(DbFixture::setSqlMode(conn, mode));
        QVERIFY(fx.exec(u"INSERT INTO admit (Id, infor1, note) VALUES (1, 'a', 'b')"_s));
        const QString dirValue = u"C:\\dir\\"_s;
        const QString note = u"why?"_s;

        db::Query q(&conn);
        q.setSql(u"SELECT * FROM admit WHERE Id=?"_s, {1});
        q.setUpdateTable(u"admit"_s);
        QVERIFY(q.open());
        QVERIFY(q.setValue(u"infor1"_s, dirValue));
        QVERIFY(q.setValue(u"note"_s, note));
        QVERIFY2(q.post(), qPrintable(q.lastError().message));
        QCOMPARE(scalar(u"SELECT infor1 FROM admit"_s), dirValue);
        QCOMPARE(scalar(u"SELECT note FROM admit"_s), note);

        db::Command cmd(&conn);
        QVERIFY(cmd.execute(u"UPDATE admit SET infor2=?, infor3=? WHERE Id=1;"
                            u"UPDATE job SET subject=? WHERE Id=1"_s,
                            {dirValue, u"?"_s, u"'\\"_s}));
        QCOMPARE(scalar(u"SELECT CONCAT(infor2, '|', infor3) FROM admit"_s), dirValue + u"|?"_s);
        QCOMPARE(scalar(u"SELECT subject FROM job"_s), u"'\\"_s);
    }

    void firstResultSetIsKept_data()
    {
        QTest::addColumn<QString>("sql");
        QTest::addColumn<QString>("value");
        QTest::newRow("after a SET") << u"SET @x := 5; SELECT @x AS v"_s << u"5"_s;
        QTest::newRow("after an UPDATE")
            << u"UPDATE job SET nextdb=6; SELECT nextdb AS v FROM job"_s << u"6"_s;
        QTest::newRow("two result sets") << u"SELECT 7 AS v; SELECT 8 AS w"_s << u"7"_s;
    }
    void firstResultSetIsKept()
    {
        QFETCH(QString, sql);
        QFETCH(QString, value);
        db::Query q(&conn);
        q.setSql(sql);
        QVERIFY(q.open());
        QCOMPARE(q.fieldNames(), QStringList {u"v"_s});
        QCOMPARE(q.recordCount(), 1);
        QCOMPARE(q.asString(u"v"_s), value);
    }

    // A value the server would store changed fails the statement in either mode, and
    // nothing is stored: a strict server refuses it, a lenient one only warns and the
    // change is taken back.
    void changedValuesFail_data()
    {
        QTest::addColumn<QString>("mode");
        QTest::addColumn<QString>("value");
        QTest::addColumn<unsigned>("code");
        const QString lenient;
        const QString tooLong = QString(70, u'x');
        QTest::newRow("lost characters, lenient") << lenient << u"pw₩1"_s << 1366u;
        QTest::newRow("lost characters, strict") << DbFixture::strictMode << u"café"_s << 1366u;
        QTest::newRow("too long, lenient") << lenient << tooLong << 1265u;
        QTest::newRow("too long, strict") << DbFixture::strictMode << tooLong << 1406u;
    }
    void changedValuesFail()
    {
        QFETCH(QString, mode);
        QFETCH(QString, value);
        QFETCH(unsigned, code);
        QVERIFY(DbFixture::setSqlMode(conn, mode));

        db::Command cmd(&conn);
        QVERIFY(!cmd.execute(u"UPDATE job SET subject=?, nextdb=9 WHERE Id=1"_s, {value}));
        QCOMPARE(cmd.lastError().code, code);
        QVERIFY(cmd.lastError().statement.contains(value));
        QCOMPARE(scalar(u"SELECT CONCAT(subject, nextdb) FROM job"_s), u"keep4"_s);

        db::Query q(&conn);
        q.setSql(u"SELECT * FROM job"_s);
        q.setUpdateTable(u"job"_s);
        QVERIFY(q.open());
        QSignalSpy failed(&q, &db::Query::postFailed);
        QVERIFY(q.setValue(u"subject"_s, value));
        QVERIFY(!q.post());
        QCOMPARE(failed.count(), 1);
        QCOMPARE(q.lastError().code, code);
        QVERIFY(q.isModified());
        QCOMPARE(scalar(u"SELECT subject FROM job"_s), u"keep"_s);

        // Inside the caller's transaction only the failed statement is taken back.
        QVERIFY(cmd.execute(u"START TRANSACTION"_s));
        QVERIFY(cmd.execute(u"INSERT INTO job (Id, subject) VALUES (2, 'ok')"_s));
        QVERIFY(!cmd.execute(u"INSERT INTO job (Id, subject) VALUES (3, ?)"_s, {value}));
        QVERIFY(cmd.execute(u"COMMIT"_s));
        QCOMPARE(scalar(u"SELECT GROUP_CONCAT(Id ORDER BY Id) FROM job"_s), u"1,2"_s);
    }

    // Warnings that change no stored value are counted and listed, not failures.
    void harmlessWarningsAreCarried()
    {
        db::Query q(&conn);
        q.setSql(u"SELECT 1/0 AS v"_s);
        QVERIFY(q.open());
        QCOMPARE(q.warningCount(), 1u);
        QCOMPARE(q.warnings().listed.size(), 1);
        QCOMPARE(q.warnings().listed.first().code, 1365u); // division by 0

        db::Command cmd(&conn);
        QVERIFY(cmd.execute(u"DROP TEMPORARY TABLE IF EXISTS nosuch"_s));
        QCOMPARE(cmd.warningCount(), 1u);
        QCOMPARE(cmd.warnings().listed.first().level, u"Note"_s);
    }

    // A lenient server stores '?' for characters euc-kr cannot hold: the loader goes
    // on and counts the values that lost characters or were cut.
    void bulkLoaderCountsChangedValues()
    {
        QVERIFY(DbFixture::setSqlMode(conn, QString()));
        db::BulkLoader loader(&conn);
        loader.setTable(u"calldata"_s);
        QVERIFY(loader.readColumns());
        const int numberCol = int(loader.columns().indexOf(u"number"_s));
        const int infoCol = int(loader.columns().indexOf(u"infor1"_s));
        const QStringList infos = {u"café 10₩"_s, u"고객"_s, u"a–b"_s, QString(80, u'y')};
        QVERIFY(loader.load([&](qint64 row, int col, QVariant &v) {
            if (row >= infos.size())
                return false;
            if (col == numberCol)
                v = u"0101234000%1"_s.arg(row);
            else if (col == infoCol)
                v = infos.at(int(row));
            return true;
        }));
        QCOMPARE(loader.rowsLoaded(), 4);
        QCOMPARE(loader.charactersLost(), 2);
        QCOMPARE(loader.valuesChanged(), 3);
        QCOMPARE(loader.changes().size(), 3);
        QCOMPARE(scalar(u"SELECT infor1 FROM calldata WHERE number='01012340000'"_s),
                 u"caf? 10?"_s);
    }

    void nonFiniteNumbersAreRefused_data()
    {
        QTest::addColumn<QVariant>("value");
        QTest::newRow("nan") << QVariant(std::nan(""));
        QTest::newRow("infinity") << QVariant(std::numeric_limits<double>::infinity());
        QTest::newRow("minus infinity") << QVariant(-std::numeric_limits<double>::infinity());
        QTest::newRow("float nan") << QVariant(std::numeric_limits<float>::quiet_NaN());
    }
    void nonFiniteNumbersAreRefused()
    {
        QFETCH(QVariant, value);
        db::Error e;
        conn.literal(value, &e);
        QVERIFY(e.isSet());
        QVERIFY(!conn.literal(1.5, &e).isEmpty());

        // Refused before anything reaches the server.
        db::Command cmd(&conn);
        QVERIFY(!cmd.execute(u"UPDATE job SET nextdb=?"_s, {value}));
        QCOMPARE(cmd.lastError().code, 2000u);
        QVERIFY(cmd.lastError().message.contains(u"not finite"_s));
        QVERIFY(!cmd.lastError().statement.contains(u"NULL"_s));
        db::Query q(&conn);
        q.setSql(u"SELECT ? AS v"_s, {value});
        QVERIFY(!q.open());
        QCOMPARE(q.lastError().code, 2000u);

        db::BulkLoader loader(&conn);
        loader.setTable(u"inhibit"_s);
        QVERIFY(!loader.load([&](qint64 row, int col, QVariant &v) {
            if (row >= 2)
                return false;
            if (col == 3)
                v = row == 1 ? value : QVariant(1.0);
            return true;
        }));
        QCOMPARE(loader.lastError().code, 2000u);
        QCOMPARE(scalar(u"SELECT COUNT(*) FROM inhibit"_s), u"0"_s);
        QCOMPARE(scalar(u"SELECT nextdb FROM job"_s), u"4"_s);
    }

    // Ordinary statements cannot make the client send a local file.
    void localFilesRefusedOnOrdinaryStatements()
    {
        const QString path = writeFile(u"numbers.txt"_s, "0101111\n0102222\n");
        QVERIFY(!path.isEmpty());
        const QString load = u"LOAD DATA LOCAL INFILE ? INTO TABLE inhibit (number)"_s;
        db::Command cmd(&conn);
        QVERIFY(!cmd.execute(load, {path}));
        db::Query q(&conn);
        q.setSql(load, {path});
        QVERIFY(!q.open());
        QCOMPARE(scalar(u"SELECT COUNT(*) FROM inhibit"_s), u"0"_s);
    }

    // The chosen file loads; a request for any other file in the same text is refused,
    // and afterwards local files are refused again.
    void loadLocalFileLoadsOnlyTheChosenFile()
    {
        QVERIFY(QDir(dir.path()).mkpath(u"고객 목록"_s));
        const QString chosen = writeFile(u"고객 목록/번호.txt"_s, "0101111\n0102222\n0103333\n");
        const QString other = writeFile(u"secret.txt"_s, "0109999\n");
        QVERIFY(!chosen.isEmpty() && !other.isEmpty());

        db::LoadResult r = db::loadLocalFile(
            &conn, u"LOAD DATA LOCAL INFILE ? INTO TABLE inhibit (number) SET count=?"_s, chosen,
            {7});
        QVERIFY2(r.ok(), qPrintable(r.error.message));
        QCOMPARE(r.rowsAffected, 3);
        QCOMPARE(scalar(u"SELECT COUNT(*) FROM inhibit WHERE count=7"_s), u"3"_s);

        r = db::loadLocalFile(
            &conn,
            u"LOAD DATA LOCAL INFILE ? INTO TABLE inhibit (number) SET count=1;"
            u"LOAD DATA LOCAL INFILE '%1' INTO TABLE inhibit (number)"_s.arg(other),
            chosen);
        QVERIFY(!r.ok());
        QVERIFY2(r.error.message.contains(u"secret.txt"_s), qPrintable(r.error.message));
        QCOMPARE(scalar(u"SELECT COUNT(*) FROM inhibit WHERE count=1"_s), u"3"_s);
        QCOMPARE(scalar(u"SELECT COUNT(*) FROM inhibit WHERE number='0109999'"_s), u"0"_s);

        db::Command cmd(&conn);
        QVERIFY(!cmd.execute(u"LOAD DATA LOCAL INFILE ? INTO TABLE inhibit (number)"_s, {chosen}));
        QCOMPARE(scalar(u"SELECT COUNT(*) FROM inhibit"_s), u"6"_s);
    }

    // LOAD DATA LOCAL stores '?' for characters the table cannot hold, strict or not:
    // the load says how many values lost characters.
    void loadLocalFileCountsLostCharacters_data()
    {
        QTest::addColumn<QString>("mode");
        QTest::newRow("lenient") << QString();
        QTest::newRow("strict") << DbFixture::strictMode;
    }
    void loadLocalFileCountsLostCharacters()
    {
        QFETCH(QString, mode);
        QVERIFY(DbFixture::setSqlMode(conn, mode));
        const QString path = writeFile(u"utf8.txt"_s, "0101111\n010₩2222\n010–3333\n");
        const db::LoadResult r = db::loadLocalFile(
            &conn, u"LOAD DATA LOCAL INFILE ? INTO TABLE inhibit CHARACTER SET utf8mb4 (number)"_s,
            path);
        QVERIFY2(r.ok(), qPrintable(r.error.message));
        QCOMPARE(r.rowsAffected, 3);
        QCOMPARE(r.warnings.charactersLost(), 2);
        QCOMPARE(r.warnings.valuesChanged(), 2);
    }
};

VANTO_TEST_GUILESS_MAIN(TestDbSafety)
#include "tst_db_safety.moc"
