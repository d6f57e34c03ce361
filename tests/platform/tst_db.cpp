// The database layer against the private MariaDB server: statement filling and
// escaping, queries over the buffered result, edits posted by Id, multi-statement
// commands and the bulk loader.

#include "platform/db/BulkLoader.h"
#include "platform/db/Command.h"
#include "platform/db/Connection.h"
#include "platform/db/Query.h"
#include "platform/db/ReadSource.h"
#include "support/DbFixture.h"
#include "support/DeadlockPeer.h"
#include "support/TestMain.h"

#include <QSignalSpy>
#include <QTest>

using namespace Qt::StringLiterals;

// Exercises the database layer against a test schema that the fixture rebuilds once in
// initTestCase, using one connection, conn, for the whole run. Before each test, init empties
// inhibit, calldata and job, and it resets the counters of inhibit and calldata so their Ids start
// at 1. Each data-driven test pairs a _data function that adds rows with a body that fetches each
// row and compares the result of one Connection or ReadSource call. The other tests write through
// Command, Query or BulkLoader and then read back through count() or a fresh Query, so each check
// sees what the server stored rather than what an object has buffered.
class TestDb : public QObject
{
    Q_OBJECT
    testsupport::DbFixture fx {u"db"_s};
    // Opened once in initTestCase and never closed here, so every test and count() share one
    // session, including session state such as a pinned clock.
    db::Connection conn;

    // Returns the first cell of the first row as an int, or -1 when the query fails to open or
    // yields no rows, so a failure shows as a wrong number in the comparison; values wider than
    // int are cut by the cast.
    int count(const QString &sql)
    {
        db::Query q(&conn);
        q.setSql(sql);
        if (!q.open() || q.isEmpty())
            return -1;
        return int(q.value(0, 0).toLongLong());
    }

private slots:
    void initTestCase()
    {
        // Every later test depends on the rebuilt schema, so the fixture's error text is shown
        // when it fails.
        QVERIFY2(fx.recreate(), qPrintable(fx.lastError()));
        // Uses the ordinary server settings, unlike the root settings given to the deadlock peer
        // and to the primary in reportSessionIsReadOnlyFirst.
        QVERIFY2(conn.open(fx.serverSettings()), qPrintable(conn.lastError().message));
    }

    void init()
    {
        // Runs before each test. inhibit and calldata get their counters reset so the loader and
        // clear tests can expect Ids from 1. job is only emptied because tests insert its Ids
        // explicitly. admit, txn_rows and marks are cleared by the tests that use them.
        QVERIFY(fx.exec(u"DELETE FROM inhibit; ALTER TABLE inhibit auto_increment=1;"
                        u"DELETE FROM calldata; ALTER TABLE calldata auto_increment=1;"
                        u"DELETE FROM job;"_s));
    }

    void fillSkipsQuotedTextAndComments_data()
    {
        QTest::addColumn<QString>("pattern");
        QTest::addColumn<QString>("expected");
        // Each row is filled with the values 7 and "a": the number goes in bare and the string
        // quoted. A ? inside quotes, back quotes or comments stays as text and takes no value.
        QTest::newRow("plain") << u"SELECT ?, ?"_s << u"SELECT 7, 'a'"_s;
        QTest::newRow("in quotes") << u"SELECT '?', ?"_s << u"SELECT '?', 7"_s;
        // The backslash-escaped quote does not end the string, so the ? after it is still inside
        // the literal and 7 goes to the last ?.
        QTest::newRow("escaped quote") << u"SELECT 'it\\'s ?', ?"_s << u"SELECT 'it\\'s ?', 7"_s;
        QTest::newRow("back quotes")
            << u"SELECT `a?` FROM t WHERE x=?"_s << u"SELECT `a?` FROM t WHERE x=7"_s;
        // A -- comment runs to the newline, so the ? after the newline is the second placeholder
        // and takes 'a'.
        QTest::newRow("comment") << u"SELECT ? -- what?\n, ?"_s << u"SELECT 7 -- what?\n, 'a'"_s;
        QTest::newRow("block comment") << u"SELECT /* ? */ ?"_s << u"SELECT /* ? */ 7"_s;
        // Three placeholders but only two values: the third is filled with NULL rather than making
        // the fill fail.
        QTest::newRow("missing value") << u"SELECT ?, ?, ?"_s << u"SELECT 7, 'a', NULL"_s;
        // The % sequences sit inside a quoted string and are left alone; the only placeholder
        // takes the first value, 7.
        QTest::newRow("date format") << u"SELECT DATE_FORMAT(d,'%Y-%m-%d %h') x WHERE a=?"_s
                                     << u"SELECT DATE_FORMAT(d,'%Y-%m-%d %h') x WHERE a=7"_s;
    }
    void fillSkipsQuotedTextAndComments()
    {
        QFETCH(QString, pattern);
        QFETCH(QString, expected);
        // The brace list is the value list, matched to the placeholders from left to right.
        QCOMPARE(conn.fill(pattern, {7, u"a"_s}), expected);
    }

    void literals_data()
    {
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<QString>("expected");
        // null becomes NULL and bool becomes 1; dates and date-times are quoted with zero-padded
        // fields.
        QTest::newRow("null") << QVariant() << u"NULL"_s;
        QTest::newRow("int") << QVariant(-12) << u"-12"_s;
        QTest::newRow("bool") << QVariant(true) << u"1"_s;
        QTest::newRow("date") << QVariant(QDate(2026, 3, 2)) << u"'2026-03-02'"_s;
        QTest::newRow("datetime") << QVariant(QDateTime(QDate(2026, 3, 2), QTime(9, 5, 7)))
                                  << u"'2026-03-02 09:05:07'"_s;
        // The doubled backslashes are C++ escapes: the expected SQL is 'O\'Neil', with the quote
        // escaped by one backslash.
        QTest::newRow("quote") << QVariant(u"O'Neil"_s) << u"'O\\'Neil'"_s;
        // The expected SQL is 'a\\b': the single backslash in the value is doubled.
        QTest::newRow("backslash") << QVariant(u"a\\b"_s) << u"'a\\\\b'"_s;
    }
    void literals()
    {
        QFETCH(QVariant, value);
        QFETCH(QString, expected);
        QCOMPARE(conn.literal(value), expected);
    }

    // Hostile and Korean values go through every statement form and come back as
    // typed, and nothing else runs.
    void hostileValuesStoredAsTyped_data()
    {
        QTest::addColumn<QString>("value");
        // Pasted in without escaping, this value would close the string and run a DELETE; the
        // checks on job at the end show that it did not.
        QTest::newRow("quote") << u"0'; DELETE FROM job; --"_s;
        QTest::newRow("backslash quote") << u"\\'; DROP TABLE calldata; #"_s;
        QTest::newRow("semicolons") << u"a;b;c"_s;
        QTest::newRow("double quote") << u"\"x\" OR 1=1"_s;
        QTest::newRow("hangul") << u"홍길동 '님' \\ 고객"_s;
        // Question marks inside a value must not be taken as placeholders when the value is reused
        // in a later fill.
        QTest::newRow("placeholder") << u"? ?"_s;
    }
    void hostileValuesStoredAsTyped()
    {
        QFETCH(QString, value);
        // admit is not cleared by init, so it is emptied here. The job row with Id 1 is the row
        // the DELETE text inside a value would remove.
        QVERIFY(fx.exec(u"DELETE FROM admit; INSERT INTO job (Id, subject) VALUES (1, 'keep')"_s));

        db::Command cmd(&conn);
        // One placeholder filled with the value; rowsAffected of 1 shows that exactly one insert
        // ran.
        QVERIFY2(cmd.execute(u"INSERT INTO admit (note, date) VALUES (?, CURDATE());"_s, {value}),
                 qPrintable(cmd.lastError().message));
        QCOMPARE(cmd.rowsAffected(), 1);

        db::Query q(&conn);
        // The same value used as a WHERE filter must match the stored text exactly, so escaping on
        // write and on read agree.
        q.setSql(u"SELECT Id, note FROM admit WHERE note=?;"_s, {value});
        QVERIFY(q.open());
        QCOMPARE(q.recordCount(), 1);
        QCOMPARE(q.asString(u"note"_s), value);

        // Several statements in one text, with the value escaped in each.
        QVERIFY(cmd.execute(u"UPDATE admit SET count=5 WHERE note=?;"
                            u"UPDATE job SET subject=? WHERE Id=1;"_s,
                            {value, value}));
        // count reads the single admit row's count column; 5 shows that the first UPDATE matched
        // the escaped value.
        QCOMPARE(count(u"SELECT count FROM admit"_s), 5);

        // An edit posted through the query.
        q.setSql(u"SELECT * FROM admit ORDER BY Id;"_s);
        // setUpdateTable names the table that post writes to; the edit is written back by the
        // row's Id.
        q.setUpdateTable(u"admit"_s);
        QVERIFY(q.open());
        QVERIFY(q.setValue(u"note"_s, value + u"2"_s));
        QVERIFY2(q.post(), qPrintable(q.lastError().message));

        db::Query check(&conn);
        // A text with two statements is read from the first SELECT's result: note is found there,
        // and found through NOTE, so field lookup ignores case.
        check.setSql(u"SELECT note FROM admit; SELECT subject FROM job"_s);
        QVERIFY(check.open());
        QCOMPARE(check.recordCount(), 1);
        QCOMPARE(check.asString(u"NOTE"_s), value + u"2"_s);
        // job still holds its one row and calldata still exists, so none of the DELETE or DROP
        // text inside the values ran.
        QCOMPARE(count(u"SELECT COUNT(*) FROM job"_s), 1);
        QCOMPARE(count(u"SELECT COUNT(*) FROM information_schema.tables WHERE table_schema="
                       u"DATABASE() AND table_name='calldata'"_s),
                 1);
        // subject was set by the second statement of the multi-statement execute above.
        check.setSql(u"SELECT subject FROM job"_s);
        QVERIFY(check.open());
        QCOMPARE(check.asString(u"subject"_s), value);
    }

    void koreanRoundTripInEuckrTables()
    {
        // The value goes in through a placeholder into a table stored as euc-kr and must read back
        // unchanged.
        const QString text = u"가나다 한글 테스트 ㄱㄴ ①"_s;
        db::Command cmd(&conn);
        QVERIFY(cmd.execute(u"INSERT INTO job (Id, subject) VALUES (2, ?)"_s, {text}));
        db::Query q(&conn);
        q.setSql(u"SELECT subject, HEX(subject) h, LENGTH(subject) l FROM job WHERE Id=2"_s);
        QVERIFY(q.open());
        QCOMPARE(q.asString(u"subject"_s), text);
        // Stored in euc-kr: two bytes a Hangul syllable.
        QCOMPARE(q.asString(u"h"_s).left(4), u"B0A1"_s);

        // Characters euc-kr cannot hold are refused, not turned into '?'.
        QVERIFY(!cmd.execute(u"UPDATE job SET subject=? WHERE Id=2"_s, {u"café • 10₩"_s}));
        // The error keeps the filled statement text, so the refused value can be found in it.
        QVERIFY(cmd.lastError().isSet());
        QVERIFY(cmd.lastError().statement.contains(u"café"_s));
        // refresh runs the SELECT again; the unchanged subject shows that the failed UPDATE wrote
        // nothing.
        QVERIFY(q.refresh());
        QCOMPARE(q.asString(u"subject"_s), text);
    }

    void queryReadsTypedCellsAndNavigates()
    {
        QVERIFY(fx.exec(u"INSERT INTO job (Id, subject, lastdate, actived, nextdb) VALUES"
                        u"(1,'a','2026-03-02 09:15:00',1,2),(2,'b',NULL,0,0),(3,'c',NULL,0,0)"_s));
        db::Query q(&conn);
        // recordChanged fires on each move of the current record and is counted at the end of the
        // test.
        QSignalSpy moved(&q, &db::Query::recordChanged);
        // GROUP BY Id keeps one row per job, and SUM(1) adds a computed column whose returned type
        // is checked below.
        q.setSql(u"SELECT *, SUM(1) s FROM job GROUP BY Id ORDER BY Id"_s);
        QVERIFY(q.open());
        QCOMPARE(q.recordCount(), 3);
        // After open, the current record is row 0 and bof is true.
        QCOMPARE(q.recNo(), 0);
        QVERIFY(q.bof());
        QCOMPARE(q.fieldIndex(u"LASTDATE"_s), q.fieldIndex(u"lastdate"_s));
        // A name that matches no field gives -1.
        QCOMPARE(q.fieldIndex(u"missing"_s), -1);
        QCOMPARE(q.value(u"lastdate"_s).toDateTime(), QDateTime(QDate(2026, 3, 2), QTime(9, 15)));
        QCOMPARE(q.value(u"s"_s).typeId(), QMetaType::LongLong); // SUM() is a decimal
        QCOMPARE(q.asInteger(u"nextdb"_s), 2);
        QVERIFY(q.next());
        // isNull reads by row and column without moving; row 1's NULL lastdate also reads as an
        // invalid QVariant through value.
        QVERIFY(q.isNull(1, q.fieldIndex(u"lastdate"_s)));
        QVERIFY(!q.value(u"lastdate"_s).isValid());
        QVERIFY(q.next());
        QVERIFY(!q.eof());
        // next past the last row fails, sets eof and leaves recNo on the last row, 2; this failed
        // next emits no recordChanged.
        QVERIFY(!q.next());
        QVERIFY(q.eof());
        QCOMPARE(q.recNo(), 2);
        QVERIFY(q.first());
        QCOMPARE(q.asString(u"subject"_s), u"a"_s);
        QCOMPARE(moved.count(), 4); // open, next, next, first

        // Random access reads any row without moving the current record.
        QCOMPARE(q.text(2, q.fieldIndex(u"subject"_s)), u"c"_s);
        QCOMPARE(q.recNo(), 0);
    }

    void refreshKeepsTheRecordById()
    {
        QVERIFY(fx.exec(u"INSERT INTO job (Id, subject) VALUES (1,'a'),(2,'b'),(3,'c')"_s));
        db::Query q(&conn);
        q.setSql(u"SELECT * FROM job ORDER BY subject"_s);
        QVERIFY(q.open());
        // moveTo takes a zero-based row: ordered by subject, row 2 is 'c', which has Id 3.
        QVERIFY(q.moveTo(2));
        QVERIFY(fx.exec(u"INSERT INTO job (Id, subject) VALUES (7,'0')"_s)); // a row before it
        // refresh finds the record again by its Id: subject '0' sorts first, so 'c' is now row 3.
        QVERIFY(q.refresh());
        QCOMPARE(q.recordCount(), 4);
        QCOMPARE(q.asString(u"subject"_s), u"c"_s);
        QCOMPARE(q.recNo(), 3);

        // The record is gone: the position is kept within the list.
        QVERIFY(fx.exec(u"DELETE FROM job WHERE Id IN (2,3)"_s));
        // With Ids 2 and 3 gone, only '0' and 'a' remain; the old row 3 is past the end, so recNo
        // becomes 1, the last row.
        QVERIFY(q.refresh());
        QCOMPARE(q.recordCount(), 2);
        QCOMPARE(q.recNo(), 1);
    }

    void editsArePostedByIdWhenTheRecordMoves()
    {
        QVERIFY(fx.exec(u"INSERT INTO job (Id, subject, nextdb) VALUES (1,'a',0),(5,'b',0)"_s));
        db::Query q(&conn);
        q.setSql(u"SELECT * FROM job ORDER BY Id"_s);
        q.setUpdateTable(u"job"_s);
        QVERIFY(q.open());
        // Under ORDER BY Id, row 1 is the row with Id 5.
        QVERIFY(q.moveTo(1));
        QVERIFY(q.setValue(u"nextdb"_s, 3));
        QVERIFY(q.isModified());
        QCOMPARE(q.value(u"nextdb"_s).toInt(), 3);
        // Before any move, the edit is held only in the query, and the server still has 0.
        QCOMPARE(count(u"SELECT nextdb FROM job WHERE Id=5"_s), 0);
        // Moving away posts the pending edit by Id: Id 5 gets 3, Id 1 is untouched, and isModified
        // is cleared.
        QVERIFY(q.prior());
        QVERIFY(!q.isModified());
        QCOMPARE(count(u"SELECT nextdb FROM job WHERE Id=5"_s), 3);
        QCOMPARE(count(u"SELECT nextdb FROM job WHERE Id=1"_s), 0);
        // The buffered row 1 shows the posted value without a refresh.
        QCOMPARE(q.text(1, q.fieldIndex(u"nextdb"_s)), u"3"_s);

        // A failed post keeps the edit and the record, and says why.
        QSignalSpy failed(&q, &db::Query::postFailed);
        // setValue accepts the text; the failure only appears when the post runs on the next move.
        QVERIFY(q.setValue(u"nextdb"_s, u"not a number"_s));
        // The move is refused: postFailed fires once, the record stays at row 0 and the edit stays
        // pending.
        QVERIFY(!q.next());
        QCOMPARE(failed.count(), 1);
        QCOMPARE(q.recNo(), 0);
        QVERIFY(q.isModified());
        // cancel drops the pending edit, so the next move has nothing to post and succeeds.
        q.cancel();
        QVERIFY(q.next());
    }

    void commandReportsAFailureOfAnyStatement()
    {
        db::Command cmd(&conn);
        // The text holds three statements, and the second one names a table that does not exist.
        QVERIFY(!cmd.execute(u"UPDATE job SET nextdb=1; UPDATE nosuchtable SET x=1; "
                             u"INSERT INTO job (Id) VALUES (9)"_s));
        // The code and statement reported are those of the failing statement, not of the last one
        // in the text.
        QCOMPARE(cmd.lastError().code, 1146u);
        QVERIFY(cmd.lastError().statement.contains(u"nosuchtable"_s));
        // The INSERT after the failing statement did not run.
        QCOMPARE(count(u"SELECT COUNT(*) FROM job WHERE Id=9"_s), 0);

        // The connection is usable afterwards.
        QVERIFY(cmd.execute(u"INSERT INTO job (Id) VALUES (9)"_s));
        db::Query q(&conn);
        // Query.open reports the same code as Command for a missing table.
        q.setSql(u"SELECT * FROM nosuchtable"_s);
        QVERIFY(!q.open());
        QCOMPARE(q.lastError().code, 1146u);
    }

    // A deadlock takes the whole transaction back: the statements after it must not run
    // in autocommit, its COMMIT fails, and the next action finds the connection usable.
    void deadlockEndsTheTransaction()
    {
        // txn_rows uses InnoDB, so row locks and deadlock detection apply; it starts with three
        // rows whose v is 0.
        QVERIFY(fx.exec(u"CREATE TABLE IF NOT EXISTS txn_rows (Id INT NOT NULL PRIMARY KEY, "
                        u"v INT NOT NULL DEFAULT 0) ENGINE=InnoDB; DELETE FROM txn_rows;"
                        u"INSERT INTO txn_rows (Id) VALUES (1),(2),(3)"_s));
        // The peer uses its own root connection and is given an update of Id 2 plus a separate
        // update of Id 1. The test locks Id 1 and then asks for Id 2, so the two lock orders
        // cross.
        testsupport::DeadlockPeer peer(fx.rootSettings(fx.serverDatabase()),
                                       {u"UPDATE txn_rows SET v=9 WHERE Id=2"_s},
                                       u"UPDATE txn_rows SET v=9 WHERE Id=1"_s);
        QVERIFY2(peer.start(), qPrintable(peer.error()));
        db::Command cmd(&conn);
        // The test's session takes its lock on Id 1 inside an explicit transaction.
        QVERIFY(cmd.execute(u"START TRANSACTION"_s));
        QVERIFY(cmd.execute(u"UPDATE txn_rows SET v=1 WHERE Id=1"_s));
        QVERIFY(!cmd.execute(u"UPDATE txn_rows SET v=1 WHERE Id=2"_s)); // waits, then loses
        // finish lets the peer complete; wonDeadlock confirms that the server rolled back the
        // test's session and not the peer's.
        peer.finish();
        QVERIFY2(peer.wonDeadlock(), qPrintable(peer.error()));
        QCOMPARE(cmd.lastError().code, 1213u);
        // The connection records that its transaction was rolled back.
        QVERIFY(conn.transactionAborted());
        // This statement is refused with the same code, so Id 3 keeps v=0, as the read below
        // shows.
        QVERIFY(!cmd.execute(u"UPDATE txn_rows SET v=1 WHERE Id=3"_s));
        QCOMPARE(cmd.lastError().code, 1213u);
        // COMMIT of the aborted transaction fails and clears the aborted flag.
        QVERIFY(!cmd.execute(u"COMMIT"_s));
        QVERIFY(!conn.transactionAborted());
        db::Query q(&conn);
        q.setSql(u"SELECT GROUP_CONCAT(v ORDER BY Id) FROM txn_rows"_s);
        QVERIFY(q.open());
        // Only the peer's updates remain: 9 for Ids 1 and 2, and 0 for Id 3.
        QCOMPARE(q.text(0, 0), u"9,9,0"_s);
        // No transaction is left open for the tests after this one.
        QVERIFY(!conn.transactionOpen());
    }

    void reportSettings_data()
    {
        QTest::addColumn<QString>("statement");
        QTest::addColumn<bool>("kept");
        // Kept: SET statements that touch only the clock, sql_mode, the time zone, names or the
        // character set, with literal values; UNIX_TIMESTAMP on a literal is allowed.
        QTest::newRow("pinned clock")
            << u"SET timestamp=UNIX_TIMESTAMP('2026-03-02 09:15:00')"_s << true;
        QTest::newRow("clock released") << u"SET timestamp=DEFAULT"_s << true;
        QTest::newRow("sql_mode") << u"SET SESSION sql_mode='NO_BACKSLASH_ESCAPES'"_s << true;
        QTest::newRow("time zone") << u"set time_zone = '+09:00';"_s << true;
        QTest::newRow("two of them") << u"SET sql_mode='', @@session.time_zone='+00:00'"_s << true;
        QTest::newRow("names") << u"SET NAMES utf8mb4 COLLATE utf8mb4_general_ci"_s << true;
        QTest::newRow("character set") << u"SET CHARACTER SET euckr"_s << true;
        // Refused: user variables, any call to f_mark (direct, in a subquery or next to a kept
        // setting), a second statement, other session variables, a trailing comma and an empty
        // list.
        QTest::newRow("user variable") << u"SET @m=f_mark()"_s << false;
        QTest::newRow("mode from a query") << u"SET sql_mode=(SELECT f_mark())"_s << false;
        QTest::newRow("a function among them") << u"SET time_zone='+09:00', @m=f_mark()"_s << false;
        QTest::newRow("clock from a function")
            << u"SET timestamp=UNIX_TIMESTAMP(f_mark())"_s << false;
        QTest::newRow("another statement after it")
            << u"SET sql_mode='';DELETE FROM job"_s << false;
        QTest::newRow("other variable") << u"SET SESSION net_read_timeout=30"_s << false;
        QTest::newRow("trailing comma") << u"SET sql_mode='',"_s << false;
        QTest::newRow("nothing set") << u"SET "_s << false;
    }
    void reportSettings()
    {
        QFETCH(QString, statement);
        QFETCH(bool, kept);
        // isReportSetting is static, so these checks need no connection.
        QCOMPARE(db::ReadSource::isReportSetting(statement), kept);
    }

    void clusterNodeReadiness_data()
    {
        QTest::addColumn<QStringList>("values"); // wsrep_on, reject_queries, ready, local_state
        QTest::addColumn<QString>("refusal"); // empty: takes queries
        QTest::newRow("not a cluster node")
            << QStringList {u"OFF"_s, u"NONE"_s, u"OFF"_s, u"0"_s} << QString();
        // An empty list leaves the hash empty, and a node without these variables counts as ready.
        QTest::newRow("no wsrep at all") << QStringList() << QString();
        QTest::newRow("synced") << QStringList {u"ON"_s, u"NONE"_s, u"ON"_s, u"4"_s} << QString();
        // The refusal text names the variable that failed and its value.
        QTest::newRow("rejecting queries")
            << QStringList {u"ON"_s, u"ALL"_s, u"ON"_s, u"4"_s} << u"wsrep_reject_queries=ALL"_s;
        QTest::newRow("out of the primary component")
            << QStringList {u"ON"_s, u"NONE"_s, u"OFF"_s, u"0"_s} << u"wsrep_ready=OFF"_s;
        // Among the values tested, only local_state 4 counts as ready; 2 and 1 are refused.
        QTest::newRow("donor") << QStringList {u"ON"_s, u"NONE"_s, u"ON"_s, u"2"_s}
                               << u"wsrep_local_state=2"_s;
        QTest::newRow("joining") << QStringList {u"ON"_s, u"NONE"_s, u"ON"_s, u"1"_s}
                                 << u"wsrep_local_state=1"_s;
    }
    void clusterNodeReadiness()
    {
        QFETCH(QStringList, values);
        QFETCH(QString, refusal);
        QHash<QString, QString> v;
        const QStringList names {u"wsrep_on"_s, u"wsrep_reject_queries"_s, u"wsrep_ready"_s,
                                 u"wsrep_local_state"_s};
        // Values are matched to names by position; a shorter list leaves the later names out of
        // the hash.
        for (qsizetype i = 0; i < values.size(); ++i)
            v.insert(names.at(i), values.at(i));
        QString why;
        // nodeReady returns true exactly when refusal is empty, and why must then stay empty.
        QCOMPARE(db::ReadSource::nodeReady(v, &why), refusal.isEmpty());
        QCOMPARE(why, refusal);
    }

    // The reports' session is read-only before any of the primary's settings reach it,
    // and gets only those the figures depend on: a SET that calls a writing function
    // writes nothing there.
    void reportSessionIsReadOnlyFirst()
    {
        // f_mark inserts a row into marks each time it runs, so the count of marks shows how often
        // a SET that calls it was executed.
        QVERIFY(fx.exec(u"DROP FUNCTION IF EXISTS f_mark; CREATE TABLE IF NOT EXISTS marks "
                        u"(n INT NOT NULL) ENGINE=InnoDB; DELETE FROM marks;"
                        u"CREATE FUNCTION f_mark() RETURNS INT NOT DETERMINISTIC MODIFIES SQL DATA "
                        u"BEGIN INSERT INTO marks VALUES (1); RETURN 1; END"_s));
        // A separate root session, so its session settings do not reach conn.
        db::Connection primary;
        QVERIFY(primary.open(fx.rootSettings(fx.serverDatabase())));
        db::Command set(&primary);
        for (const QString &s : {u"SET SESSION sql_mode='NO_BACKSLASH_ESCAPES'"_s,
                                 u"SET time_zone='+09:00'"_s, u"SET @m=f_mark()"_s})
            QVERIFY2(set.execute(s), qPrintable(set.lastError().message));
        // The connection records its session statements, including the one that is not fit for
        // reports.
        QVERIFY(primary.sessionStatements().contains(u"SET @m=f_mark()"_s));
        // Counted through conn: the single call on the primary wrote one mark.
        QCOMPARE(count(u"SELECT COUNT(*) FROM marks"_s), 1);

        db::ReadSource source(&primary);
        source.setReplica(fx.rootSettings(fx.serverDatabase())); // the same server will do
        // Sync wait is requested here; @@wsrep_sync_wait is read back as 1 below.
        source.setSyncWait(true);
        const db::ReadChoice choice = source.choose();
        QVERIFY2(choice.replica, qPrintable(choice.error.message));
        // Still 1: choosing the replica did not replay SET @m=f_mark() on it.
        QCOMPARE(count(u"SELECT COUNT(*) FROM marks"_s), 1);
        db::Query q(source.replicaConnection());
        q.setSql(
            u"SELECT @@tx_read_only, @@sql_mode, @@time_zone, @@wsrep_sync_wait, @m IS NULL"_s);
        QVERIFY(q.open());
        // Read-only is on, the two report settings were copied, sync wait is set, and @m was never
        // set on the replica session.
        QCOMPARE(q.text(0, 0) + u'|' + q.text(0, 1) + u'|' + q.text(0, 2) + u'|' + q.text(0, 3) +
                     u'|' + q.text(0, 4),
                 u"1|NO_BACKSLASH_ESCAPES|+09:00|1|1"_s);
    }

    void clearStatementRestartsIdAtOne()
    {
        QVERIFY(fx.exec(u"INSERT INTO inhibit (number) VALUES ('1'),('2'),('3')"_s));
        db::Command cmd(&conn);
        // The same clearing text as init, run through Command as two statements.
        QVERIFY(cmd.execute(u"DELETE FROM inhibit;ALTER TABLE inhibit auto_increment=1;"_s));
        QVERIFY(cmd.execute(u"INSERT INTO inhibit (number) VALUES ('9')"_s));
        // The new row gets Id 1, so the counter was reset.
        QCOMPARE(count(u"SELECT Id FROM inhibit"_s), 1);
    }

    void bulkLoaderFillsColumnsInTableOrder()
    {
        db::BulkLoader loader(&conn);
        loader.setTable(u"calldata"_s);
        // Seven rows per batch: 20 rows give batches of 7, 7 and 6, one progress signal each.
        loader.setBatchRows(7);
        // readColumns fetches calldata's column names in table order; the callback's col is an
        // index into this list.
        QVERIFY(loader.readColumns());
        const QStringList cols = loader.columns();
        QCOMPARE(cols.first(), u"Id"_s);
        QVERIFY(cols.indexOf(u"number"_s) < cols.indexOf(u"infor1"_s));
        const int numberCol = int(cols.indexOf(u"number"_s));
        const int jobCol = int(cols.indexOf(u"jobIndex"_s));
        const int infoCol = int(cols.indexOf(u"infor1"_s));

        QSignalSpy progress(&loader, &db::BulkLoader::progress);
        const qint64 rows = 20;
        // Called for each row and column; returning false at row 20 ends the data. Cells it leaves
        // unset end up as 0 or empty text in the columns checked below.
        QVERIFY(loader.load([&](qint64 row, int col, QVariant &v) {
            if (row >= rows)
                return false;
            if (col == numberCol)
                v = u"0101234%1"_s.arg(row, 4, 10, QLatin1Char('0'));
            else if (col == jobCol)
                v = 4;
            else if (col == infoCol)
                v = u"고객 '%1'"_s.arg(row);
            return true;
        }));
        QCOMPARE(loader.rowsLoaded(), rows);
        QCOMPARE(progress.count(), 3); // 7 + 7 + 6
        QCOMPARE(count(u"SELECT COUNT(*) FROM calldata WHERE jobIndex=4"_s), int(rows));
        QCOMPARE(count(u"SELECT COUNT(*) FROM calldata WHERE called=0 AND callcnt=0 AND "
                       u"result=0 AND infor2=''"_s),
                 int(rows));
        db::Query q(&conn);
        q.setSql(u"SELECT * FROM calldata ORDER BY Id"_s);
        QVERIFY(q.open());
        QCOMPARE(q.asString(u"number"_s), u"01012340000"_s);
        QCOMPARE(q.asString(u"infor1"_s), u"고객 '0'"_s);
        QVERIFY(q.last());
        // The last Id equals the row count, so the unset Id cells took the counter upward from 1.
        QCOMPARE(q.asInteger(u"Id"_s), rows);
    }

    void bulkLoaderDropsARowCutShortAndStopsOnCancel()
    {
        db::BulkLoader loader(&conn);
        loader.setTable(u"inhibit"_s);
        // The data ends in the middle of row 3: rows 0 to 2 are stored.
        QVERIFY(loader.load([](qint64 row, int col, QVariant &v) {
            if (row == 3 && col == 2)
                return false;
            // Only column 1 is given, as the row number in text; other columns are left unset.
            if (col == 1)
                v = QString::number(row);
            return true;
        }));
        QCOMPARE(loader.rowsLoaded(), 3);
        QCOMPARE(count(u"SELECT COUNT(*) FROM inhibit"_s), 3);

        // Batches of two rows, and the callback never returns false, so only the cancel ends this
        // load.
        loader.setBatchRows(2);
        QVERIFY(loader.load([&loader](qint64 row, int, QVariant &) {
            // cancel during row 5 still stores that row: rows 0 to 5 make six, and load returns
            // true.
            if (row == 5)
                loader.cancel();
            return true;
        }));
        QVERIFY(loader.isCancelled());
        QCOMPARE(count(u"SELECT COUNT(*) FROM inhibit"_s), 3 + 6);
    }

    void bulkLoaderReportsRowsTheTableRefuses()
    {
        db::BulkLoader loader(&conn);
        loader.setTable(u"calldata"_s);
        QVERIFY(loader.readColumns());
        const int infoCol = int(loader.columns().indexOf(u"infor1"_s));
        const bool ok = loader.load([&](qint64 row, int col, QVariant &v) {
            if (row >= 3)
                return false;
            if (col == infoCol)
                v = row == 1 ? u"Müller"_s : u"ok"_s;
            return true;
        });
        // The load fails and none of the three rows is stored.
        QVERIFY(!ok);
        QVERIFY(loader.lastError().isSet());
        QCOMPARE(count(u"SELECT COUNT(*) FROM calldata"_s), 0);

        // In a transaction, a failure in a later batch takes back the earlier ones.
        loader.setBatchRows(1);
        // One row per batch: rows 0 and 1 go in separate batches before row 2 fails, and the
        // transaction takes them back, so the count stays 0.
        loader.setTransaction(true);
        QVERIFY(!loader.load([&](qint64 row, int col, QVariant &v) {
            if (row >= 3)
                return false;
            if (col == infoCol)
                v = row == 2 ? u"Müller"_s : u"ok"_s;
            return true;
        }));
        QCOMPARE(count(u"SELECT COUNT(*) FROM calldata"_s), 0);
    }

    void pinnedClock()
    {
        // Pins the session clock on conn to the given time.
        QVERIFY(testsupport::DbFixture::pinClock(conn, u"2026-03-02 09:15:00"_s));
        db::Query q(&conn);
        q.setSql(u"SELECT NOW() n, CURDATE() d, TIME_TO_SEC(CURTIME()) s"_s);
        QVERIFY(q.open());
        QCOMPARE(q.asString(u"n"_s), u"2026-03-02 09:15:00"_s);
        // TIME_TO_SEC of the pinned time is 9*3600 + 15*60 = 33300.
        QCOMPARE(q.asInteger(u"s"_s), 9 * 3600 + 15 * 60);
        // Released before the test ends, because conn keeps its session for the tests after it.
        QVERIFY(testsupport::DbFixture::pinClock(conn, QString()));
    }

    void closedConnectionFailsCleanly()
    {
        // A separate connection, so conn is left untouched.
        db::Connection other;
        db::ConnectionSettings s = fx.serverSettings();
        s.password = u"wrong"_s;
        // The wrong password makes the open fail with the server's error code.
        QVERIFY(!other.open(s));
        QCOMPARE(other.lastError().code, 1045u);
        db::Query q(&other);
        q.setSql(u"SELECT 1"_s);
        // A query on a connection that never opened fails and sets lastError.
        QVERIFY(!q.open());
        QVERIFY(q.lastError().isSet());

        // The same Connection object opens after a failed attempt.
        QVERIFY(other.open(fx.serverSettings()));
        q.setSql(u"SELECT 1 x"_s);
        QVERIFY(q.open());
        QSignalSpy closed(&q, &db::Query::closed);
        // Closing the connection closes the queries on it: closed fires once and isOpen turns
        // false.
        other.close();
        QCOMPARE(closed.count(), 1);
        QVERIFY(!q.isOpen());
    }
};

VANTO_TEST_GUILESS_MAIN(TestDb)
#include "tst_db.moc"
