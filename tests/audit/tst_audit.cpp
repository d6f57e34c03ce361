// The audit trail module against the private server: the row each record writes, rows
// kept while the table cannot take them and written on the next action, rows written
// inside a transaction that share its fate, and the daily retention.

#include "audit/Audit.h"
#include "platform/db/Command.h"
#include "platform/db/Connection.h"
#include "platform/db/Query.h"
#include "support/DbFixture.h"
#include "support/TestMain.h"

#include <QSet>
#include <QTest>

using namespace Qt::StringLiterals;

class TestAudit : public QObject
{
    Q_OBJECT
    testsupport::DbFixture fx {u"audit"_s};
    db::Connection c;
    QStringList told;
    QList<int> waiting; // the counts told through the pending notifier

    // Every row as "operator|console|action|target|rows|detail", oldest first.
    QStringList rows(const QString &where = u"1"_s)
    {
        db::Query q(&c);
        q.setSql(u"SELECT CONCAT_WS('|',`operator`,`console`,`action`,`target`,"
                 "IFNULL(`rows`,'-'),IFNULL(`detail`,'')) FROM audit WHERE "_s
                 + where + u" ORDER BY Id;"_s);
        QStringList out;
        if (!q.open())
            return {u"<error> "_s + q.lastError().message};
        for (int r = 0; r < q.recordCount(); ++r)
            out << q.text(r, 0);
        return out;
    }

    void run(const QString &sql) { QVERIFY2(fx.exec(sql), qPrintable(fx.lastError())); }

private slots:
    void initTestCase()
    {
        QVERIFY2(fx.recreate(), qPrintable(fx.lastError()));
        QVERIFY(c.open(fx.serverSettings()));
        audit::setSession(u"kim"_s, u"desk-7"_s);
        audit::setConnection(&c);
        audit::setNotifier([this](const QString &t) { told << t; });
        audit::setPendingNotifier([this](int n) { waiting << n; });
    }

    void init()
    {
        audit::clearPending();
        told.clear();
        waiting.clear();
        run(u"DROP TABLE IF EXISTS audit, audit_off, audit_purge;"_s);
        QVERIFY(audit::ensureTable(&c));
        QVERIFY(testsupport::DbFixture::pinClock(c, u"2026-03-02 09:15:00"_s));
    }

    void createsTableWhenMissing()
    {
        run(u"DROP TABLE audit, audit_purge;"_s);
        db::Error error;
        QVERIFY(audit::ensureTable(&c, &error));
        QVERIFY(audit::ensureTable(&c, &error)); // there already: nothing to do
        QVERIFY(audit::record(u"login"_s));
        QCOMPARE(rows(), QStringList {u"kim|desk-7|login||-|"_s});
        // The retention's day comes with it, once.
        QCOMPARE(audit::purgeOnce(&c, 365, &error), qint64(0));
        QCOMPARE(rows(u"`action`='audit.purge'"_s).size(), 1);
    }

    void tableThatCannotBeMadeIsToldOnce()
    {
        // A view of that name stands where the table should be: writes cannot succeed.
        run(u"DROP TABLE audit; CREATE VIEW audit AS SELECT 1 AS x;"_s);
        db::Error error;
        QVERIFY(audit::ensureTable(&c, &error)); // IF NOT EXISTS: the name is taken
        QVERIFY(!audit::record(u"login"_s));
        QVERIFY(!audit::record(u"logout"_s));
        QCOMPARE(told, QStringList {audit::writeFailedText()});
        QCOMPARE(audit::pendingCount(), 2);
        run(u"DROP VIEW audit;"_s);
        // A connection without a server to reach: the table's text once, however often asked.
        db::Connection closed;
        QVERIFY(!audit::ensureTable(&closed, &error));
        QVERIFY(!audit::ensureTable(&closed, &error));
        QCOMPARE(told.count(audit::tableFailedText()), 1);
    }

    void recordWritesItsRow_data()
    {
        QTest::addColumn<QString>("action");
        QTest::addColumn<QString>("target");
        QTest::addColumn<qint64>("count");
        QTest::addColumn<QString>("detail");
        QTest::addColumn<QString>("row");
        QTest::newRow("no count") << u"dial.start"_s << u"cnt"_s << qint64(-1) << QString()
                                  << u"kim|desk-7|dial.start|cnt|-|"_s;
        QTest::newRow("rows and detail")
            << u"inhibit.add"_s << u"inhibit"_s << qint64(1) << u"number=01012345678"_s
            << u"kim|desk-7|inhibit.add|inhibit|1|number=01012345678"_s;
        QTest::newRow("zero rows stay zero")
            << u"job.empty"_s << u"7"_s << qint64(0) << QString() << u"kim|desk-7|job.empty|7|0|"_s;
        // Outside input as it came (a file name with quotes and characters euckr lacks).
        QTest::newRow("hostile text")
            << u"import.calllist"_s << u"a'b\\c é ₩.csv"_s << qint64(3) << u"x'); DROP TABLE audit; --"_s
            << u"kim|desk-7|import.calllist|a'b\\c é ₩.csv|3|x'); DROP TABLE audit; --"_s;
        QTest::newRow("too long is cut, not refused")
            << u"x"_s << QString(300, u'가') << qint64(-1) << QString()
            << (u"kim|desk-7|x|"_s + QString(255, u'가') + u"|-|"_s);
    }

    void recordWritesItsRow()
    {
        QFETCH(QString, action);
        QFETCH(QString, target);
        QFETCH(qint64, count);
        QFETCH(QString, detail);
        QFETCH(QString, row);
        QVERIFY(audit::record(action, target, count, detail));
        QCOMPARE(rows(), QStringList {row});
        db::Query q(&c);
        q.setSql(u"SELECT `at` FROM audit;"_s);
        QVERIFY(q.open());
        QCOMPARE(q.text(0, 0), u"2026-03-02 09:15:00"_s); // the server's clock
        QVERIFY(told.isEmpty());
    }

    void failedWriteIsKeptAndWrittenOnTheNextAction()
    {
        run(u"RENAME TABLE audit TO audit_off;"_s);
        QVERIFY(!audit::record(u"job.active"_s, u"3"_s));
        QVERIFY(!audit::record(u"job.release"_s, u"3"_s));
        QCOMPARE(audit::pendingCount(), 2);
        QCOMPARE(told, QStringList {audit::writeFailedText()}); // once, not per row
        // The number waiting is told at every change, until none wait.
        QCOMPARE(waiting, (QList<int> {1, 2}));
        run(u"RENAME TABLE audit_off TO audit;"_s);
        QVERIFY(audit::record(u"dial.stop"_s));
        QCOMPARE(audit::pendingCount(), 0);
        QCOMPARE(waiting, (QList<int> {1, 2, 0}));
        QCOMPARE(rows(), (QStringList {u"kim|desk-7|job.active|3|-|"_s,
                                       u"kim|desk-7|job.release|3|-|"_s,
                                       u"kim|desk-7|dial.stop||-|"_s}));
        // A new spell of failures is told again.
        run(u"RENAME TABLE audit TO audit_off;"_s);
        QVERIFY(!audit::record(u"dial.start"_s));
        QCOMPARE(told.size(), 2);
    }

    // A deferred row runs no statement now and is written, first, with the next one.
    void deferredRowWaitsForTheNextAction()
    {
        audit::defer({u"export.text"_s, u"연결내역보기"_s, 858, u"file=a.txt; partial"_s});
        QCOMPARE(rows(), QStringList());
        QCOMPARE(audit::pendingCount(), 1);
        QVERIFY(told.isEmpty());
        QVERIFY(audit::record(u"dial.stop"_s));
        QCOMPARE(rows(), (QStringList {u"kim|desk-7|export.text|연결내역보기|858|file=a.txt; partial"_s,
                                       u"kim|desk-7|dial.stop||-|"_s}));
    }

    void stagedRowSharesTheTransactionsFate_data()
    {
        QTest::addColumn<bool>("commit");
        QTest::newRow("committed") << true;
        QTest::newRow("rolled back") << false;
    }

    void stagedRowSharesTheTransactionsFate()
    {
        QFETCH(bool, commit);
        db::Command cmd(&c);
        run(u"DELETE FROM job; INSERT INTO job (Id,subject) VALUES (1,'a');"_s);
        QVERIFY(cmd.execute(u"START TRANSACTION"_s));
        QVERIFY(cmd.execute(u"UPDATE job SET subject='b' WHERE Id=1;"_s));
        {
            audit::Staged staged(&c, {u"job.rename"_s, u"1"_s, 1, audit::change(u"name"_s, u"a"_s, u"b"_s)});
            QVERIFY(staged.written());
            QVERIFY(cmd.execute(commit ? u"COMMIT"_s : u"ROLLBACK"_s));
            staged.settle(commit);
        }
        QCOMPARE(rows(), commit ? QStringList {u"kim|desk-7|job.rename|1|1|name: a → b"_s}
                                : QStringList());
        QCOMPARE(audit::pendingCount(), 0);
    }

    void stagedRowThatFailsIsKeptOnlyWhenCommitted_data()
    {
        QTest::addColumn<bool>("commit");
        QTest::newRow("committed") << true;
        QTest::newRow("rolled back") << false;
    }

    void stagedRowThatFailsIsKeptOnlyWhenCommitted()
    {
        QFETCH(bool, commit);
        run(u"RENAME TABLE audit TO audit_off;"_s);
        db::Command cmd(&c);
        QVERIFY(cmd.execute(u"START TRANSACTION"_s));
        QVERIFY(cmd.execute(u"UPDATE cnt SET started=1;"_s));
        audit::Staged staged(&c, {u"dial.start"_s, u"cnt"_s, -1, QString()});
        QVERIFY(!staged.written());
        // The refused insert took back only itself: the change is still there to commit.
        QVERIFY(cmd.execute(commit ? u"COMMIT"_s : u"ROLLBACK"_s));
        staged.settle(commit);
        QCOMPARE(audit::pendingCount(), commit ? 1 : 0);
        run(u"RENAME TABLE audit_off TO audit;"_s);
        QVERIFY(audit::flush(&c));
        QCOMPARE(rows(), commit ? QStringList {u"kim|desk-7|dial.start|cnt|-|"_s} : QStringList());
    }

    void retentionOnceADay()
    {
        run(u"INSERT INTO audit (`at`,`action`) VALUES ('2025-03-01 23:59:59','old'),"
            "('2025-03-02 00:00:00','kept'),('2026-03-01 10:00:00','recent');"_s);
        db::Error error;
        QCOMPARE(audit::purgeOnce(&c, 365, &error), qint64(1));
        QCOMPARE(rows(u"`action`<>'audit.purge'"_s),
                 (QStringList {u"||kept||-|"_s, u"||recent||-|"_s}));
        QCOMPARE(rows(u"`action`='audit.purge'"_s),
                 QStringList {u"kim|desk-7|audit.purge|audit|1|keepdays=365"_s});
        // A second login the same day leaves it.
        QCOMPARE(audit::purgeOnce(&c, 0, &error), qint64(0));
        QCOMPARE(rows().size(), 3);
        // The next day, the first login purges again.
        QVERIFY(testsupport::DbFixture::pinClock(c, u"2026-03-03 08:00:00"_s));
        QCOMPARE(audit::purgeOnce(&c, 0, &error), qint64(3));
        QCOMPARE(rows(u"`action`='audit.purge'"_s),
                 QStringList {u"kim|desk-7|audit.purge|audit|3|keepdays=0"_s});
    }

    // Another console took today's retention (through any node of a cluster: the row
    // is replicated, a server lock is not) and has not recorded it yet.
    void retentionLeavesItToAConsoleAtIt()
    {
        run(u"INSERT INTO audit (`at`,`action`) VALUES ('2020-01-01','old');"_s);
        db::Connection other;
        QVERIFY(other.open(fx.serverSettings()));
        QVERIFY(testsupport::DbFixture::pinClock(other, u"2026-03-02 07:00:00"_s));
        db::Command take(&other);
        QVERIFY(take.execute(
            u"UPDATE audit_purge SET `day`=CURDATE() WHERE Id=1 AND `day`<CURDATE();"_s));
        QCOMPARE(take.rowsAffected(), 1);
        QCOMPARE(audit::purgeOnce(&c, 365), qint64(0));
        QCOMPARE(rows().size(), 1);
    }

    // A purge that failed leaves the day for the next login.
    void failedRetentionIsTriedAgain()
    {
        run(u"INSERT INTO audit (`at`,`action`) VALUES ('2020-01-01','old');"
            "CREATE TRIGGER audit_keep BEFORE DELETE ON audit FOR EACH ROW "
            "SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT='kept';"_s);
        db::Error error;
        QCOMPARE(audit::purgeOnce(&c, 365, &error), qint64(-1));
        QVERIFY(error.message.contains(u"kept"_s));
        run(u"DROP TRIGGER audit_keep;"_s);
        QCOMPARE(audit::purgeOnce(&c, 365, &error), qint64(1));
    }

    void secretsShowOnlyThatTheyChanged()
    {
        QCOMPARE(audit::secretChange(u"admin"_s), u"admin: changed"_s);
        QCOMPARE(audit::join({audit::change(u"callTimeout"_s, u"30"_s, u"40"_s),
                              audit::secretChange(u"admin"_s)}),
                 u"callTimeout: 30 → 40; admin: changed"_s);
    }

    // What the operator reads of a detail: Korean names, the values as stored.
    void detailsReadInKorean_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("shown");
        QTest::newRow("change keeps the database's field")
            << u"callTimeout: 25 → 27"_s << u"변경: callTimeout 25 → 27"_s;
        QTest::newRow("masked password") << u"admin: changed; callTimeout: 25 → 20"_s
                                         << u"관리자 비밀번호 변경됨; 변경: callTimeout 25 → 20"_s;
        QTest::newRow("tick in a grid") << u"enabled: 0 → 1"_s << u"변경: 접속허용 0 → 1"_s;
        QTest::newRow("import")
            << u"file=a=b.txt; lines=3; added=2; rejected=1; cancelled; source=command line"_s
            << u"화일: a=b.txt; 줄: 3; 추가: 2; 제외: 1; 취소됨; 경로: 명령줄"_s;
        QTest::newRow("value never translated") << u"number=all"_s << u"번호: all"_s;
        QTest::newRow("per consultant") << u"A=2; B=1"_s << u"A: 2; B: 1"_s;
        QTest::newRow("empty") << QString() << QString();
    }

    void detailsReadInKorean()
    {
        QFETCH(QString, stored);
        QFETCH(QString, shown);
        QCOMPARE(audit::detailText(stored), shown);
    }

    // Every action has a caption of its own: none shows its code, no two read alike.
    void everyActionHasItsOwnCaption()
    {
        QSet<QString> seen;
        for (const QString &code : audit::actionCodes()) {
            const QString caption = audit::actionCaption(code);
            QVERIFY2(caption != code && !seen.contains(caption), qPrintable(code));
            seen.insert(caption);
        }
        QCOMPARE(audit::actionCaption(u"new.code"_s), u"new.code"_s);
    }
};

VANTO_TEST_MAIN(TestAudit)
#include "tst_audit.moc"
