// The report windows reading from a replica: two private servers of the test's own on
// loopback, the second replicating from the first's binary log. The reports' statements
// reach the replica and give the primary's figures; a replica that is down sends the
// windows to the primary with one line in their status line; a lagging replica says
// how far behind it is; nothing is written to the replica.

#include "support/ReplicaPair.h"
#include "support/TestRun.h"

#include "app/Forms.h"
#include "app/ServerWait.h"
#include "app/TfmViewSetup.h"
#include "platform/db/Command.h"
#include "platform/db/Connection.h"
#include "platform/db/Query.h"
#include "platform/db/ReadSource.h"
#include "platform/grid/DbGrid.h"
#include "reports/ReportReading.h"
#include "reports/TfmViewCallCnt.h"
#include "reports/TfmViewCalled.h"
#include "reports/TfmViewCalled_Analy.h"
#include "session/Settings.h"
#include "support/DbFixture.h"
#include "support/RecordingShell.h"
#include "support/ScriptedPrompt.h"
#include "support/TestMain.h"

#include <QDateEdit>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <memory>

using namespace Qt::StringLiterals;

namespace {

const QString Clock = u"2026-03-02 09:15:00"_s; // a Monday
const QString MonitorUser = u"vantomon"_s; // on the replica only, may ask for its lag
const QString MonitorPassword = u"mon-pw"_s;
// A call that exists only on the replica: what is read there shows it.
const QString MarkerDate = u"2001-01-01"_s;

using testsupport::ReplicaPair;

QString run(int port, const QString &sql)
{
    return ReplicaPair::run(port, sql);
}

QString scalar(int port, const QString &sql)
{
    return ReplicaPair::scalar(port, sql);
}

QStringList gridRows(grid::DbGrid *g, int firstColumn = 1)
{
    QStringList out;
    for (int r = 0; r < g->model()->rowCount(); ++r) {
        QStringList cells;
        for (int c = firstColumn; c < g->model()->columnCount(); ++c)
            cells << g->cellText(r, c);
        out << cells.join(u'|');
    }
    return out;
}

} // namespace

class TestReplica : public QObject
{
    Q_OBJECT
    ReplicaPair pair;
    dbloss::DbServer &primary = pair.primary;
    dbloss::DbServer &replica = pair.replica;
    std::unique_ptr<testsupport::DbFixture> fx;
    QTemporaryDir work;

    // The replica's connection settings for the console: the application's account, or
    // the one allowed to ask for the replica's status.
    db::ConnectionSettings replicaSettings(bool monitor = false) const
    {
        db::ConnectionSettings s = fx->serverSettings();
        s.port = replica.port();
        if (monitor) {
            s.user = MonitorUser;
            s.password = MonitorPassword;
        }
        s.connectTimeoutSeconds = reportsConnectTimeout;
        return s;
    }

    // The windows in a session of their own (no main window), its shared connection open,
    // the clock pinned; reports read from the given replica (none: an empty host).
    void create(const db::ConnectionSettings &reports)
    {
        AppSettings settings;
        settings.reports = reports;
        QVERIFY(testsupport::startWindows(*fx, work.path(), u"Adm1n"_s, settings));
        QVERIFY(testsupport::DbFixture::pinClock(testsupport::run().connection(), Clock));
    }

    bool sync() { return pair.sync(); }

    // The report statements the replica's (or primary's) general log holds, from the
    // console's account.
    QString loggedReports(int port)
    {
        return scalar(port,
                      u"SELECT COUNT(*) FROM mysql.general_log WHERE command_type='Query' AND "
                      u"user_host LIKE 'vanto%' AND (argument LIKE 'SELECT *,TIME_FORMAT%' OR "
                      u"argument LIKE 'SELECT ucode,%' OR argument LIKE 'SELECT Id,r001%')"_s);
    }

    // Everything the three report windows show and export, read once.
    struct Reading
    {
        QStringList history, perAgent, perMinute;
        QByteArray perMinuteFile;
        QString historyState, perAgentState, perMinuteState;
        bool historyOnReplica = false;
    };
    Reading readAll(const QDate &from, const QDate &to)
    {
        Reading r;
        fmViewCalled->show();
        fmViewCalled->dpFrom->setDate(from);
        fmViewCalled->dpTo->setDate(to);
        fmViewCalled->bnSearchClick();
        if (!fmViewCalled->Q2_21.fetchAll())
            return r;
        r.history = gridRows(fmViewCalled->G21);
        r.historyState =
            fmViewCalled->lbReadState->isVisible() ? fmViewCalled->lbReadState->text() : QString();
        r.historyOnReplica = fmViewCalled->Reading->onReplica();
        fmViewCalled->bnUserAnalyClick();
        r.perAgent = gridRows(fmViewCalled_Analy->G21);
        r.perAgentState = fmViewCalled_Analy->lbReadState->isVisible()
            ? fmViewCalled_Analy->lbReadState->text()
            : QString();
        fmViewCallCnt->show();
        r.perMinute = gridRows(fmViewCallCnt->G21, 0);
        r.perMinuteState = fmViewCallCnt->lbReadState->isVisible()
            ? fmViewCallCnt->lbReadState->text()
            : QString();
        return r;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(work.isValid());
        const QString started = pair.start();
        QVERIFY2(started.isEmpty(), qPrintable(started));
        QString e = run(replica.port(),
                        u"CREATE USER '%1'@'127.0.0.1' IDENTIFIED BY '%2';"
                        u"GRANT SELECT ON `vantodata%`.* TO '%1'@'127.0.0.1';"
                        u"GRANT SLAVE MONITOR ON *.* TO '%1'@'127.0.0.1';"
                        u"SET GLOBAL log_output='TABLE'; SET GLOBAL general_log=1;"_s.arg(
                            MonitorUser, MonitorPassword));
        QVERIFY2(e.isEmpty(), qPrintable(e));
        e = run(primary.port(), u"SET GLOBAL log_output='TABLE'; SET GLOBAL general_log=1;"_s);
        QVERIFY2(e.isEmpty(), qPrintable(e));

        primary.exportForFixture();
        fx = std::make_unique<testsupport::DbFixture>(u"replica"_s);
        QVERIFY2(fx->recreate(), qPrintable(fx->lastError()));
        QVERIFY2(
            fx->exec(
                u"INSERT INTO cnt (admin) VALUES ('Adm1n');"
                u"INSERT INTO user (ucode, name) VALUES ('01', '김상담'), ('02', '이상담');"
                u"INSERT INTO called (date, time, number, phone, ucode, calltime, waittime, played,"
                u" stopped, result) VALUES"
                u" ('2026-03-02', '09:00:00', '01011111111', '07001', '01', 30, 4, 1, 0, 1),"
                u" ('2026-03-02', '09:05:00', '0222222222', '07002', '01', 12, 6, 0, 1, 6),"
                u" ('2026-03-02', '09:10:00', '0313333333', '07003', '02', 45, 2, 1, 1, 2),"
                u" ('2026-03-01', '18:00:00', '01044444444', '07004', '03', 7, 1, 0, 0, 5);"
                u"INSERT INTO callCnt (Id, r001, r002, r090, r100, r011) VALUES"
                u" (74, 10, 5, 6, 2, 1), (75, 20, 0, 9, 0, 3), (76, 4, 4, 2, 1, 0);"_s),
            qPrintable(fx->lastError()));
        QVERIFY(sync());
        QCOMPARE(
            scalar(replica.port(), u"SELECT COUNT(*) FROM %1.called"_s.arg(fx->serverDatabase())),
            u"4"_s);
        // A call only the replica has (never written on the primary, so replication does
        // not meet it).
        e = run(replica.port(),
                u"INSERT INTO %1.called (Id, date, time, number, phone, ucode, calltime) VALUES"
                u" (900001, '%2', '08:00:00', '01099990000', '07009', '01', 99)"_s.arg(
                    fx->serverDatabase(), MarkerDate));
        QVERIFY2(e.isEmpty(), qPrintable(e));
    }

    void cleanupTestCase()
    {
        testsupport::stopRun();
        pair.stop();
    }

    void cleanup()
    {
        testsupport::stopRun();
        QVERIFY(replica.start()); // a test that stopped it and failed leaves it running again
    }

    // [reports]: only the host is needed (a cluster node knows the server's account);
    // what is not given is the server's, but for a short connect time-out.
    void reportsSettings_data()
    {
        QTest::addColumn<QByteArray>("section");
        QTest::addColumn<QString>("expected"); // host|port|user|password|database|connect|read
        const QByteArray server = "[server]\nport=3307\nuser=vanto\npassword=srv-pw\n"
                                  "readTimeout=40\n";
        QTest::newRow("none") << server << u"|3307|vanto|srv-pw|vantodata|3|40"_s;
        QTest::newRow("host only") << server + "[reports]\nhost= replica.example \n"
                                   << u"replica.example|3307|vanto|srv-pw|vantodata|3|40"_s;
        QTest::newRow("all given") << server +
                "[reports]\nhost=10.0.0.9\nport=3308\nuser=rpt\npassword=rpt-pw\n"
                "database=vantocopy\nconnectTimeout=7\nreadTimeout=90\n"
                                   << u"10.0.0.9|3308|rpt|rpt-pw|vantocopy|7|90"_s;
        QTest::newRow("own user, no password") << server + "[reports]\nhost=r\nuser=rpt\n"
                                               << u"r|3307|rpt||vantodata|3|40"_s;
        QTest::newRow("port out of range") << server + "[reports]\nhost=r\nport=70000\n"
                                           << u"r|3307|vanto|srv-pw|vantodata|3|40"_s;
    }
    void reportsSettings()
    {
        QFETCH(QByteArray, section);
        QFETCH(QString, expected);
        QTemporaryDir dir;
        QFile f(dir.filePath(u"VantoManager.ini"_s));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(section);
        f.close();
        const db::ConnectionSettings r = readSettings(f.fileName()).reports;
        QCOMPARE(QStringList({r.host, QString::number(r.port), r.user, r.password, r.database,
                              QString::number(r.connectTimeoutSeconds),
                              QString::number(r.readTimeoutSeconds)})
                     .join(u'|'),
                 expected);
    }

    // The three windows read from the replica, show what the primary shows, and say
    // nothing in their status line; their statements are in the replica's general log and
    // not in the primary's; the export is the same file.
    void reportsReadFromReplica()
    {
        testsupport::ScriptedPrompt prompt;
        const QDate day(2026, 3, 1), today(2026, 3, 2);

        create({});
        QVERIFY(!fmViewCalled->lbReadState->isVisible());
        const Reading onPrimary = readAll(day, today);
        QVERIFY(!onPrimary.historyOnReplica);
        QCOMPARE(onPrimary.history.size(), 4);
        QCOMPARE(onPrimary.perAgent.size(), 3);
        QCOMPARE(onPrimary.perMinute.size(), 3);
        testsupport::stopRun();

        QCOMPARE(run(primary.port(), u"TRUNCATE mysql.general_log"_s), QString());
        QCOMPARE(run(replica.port(), u"TRUNCATE mysql.general_log"_s), QString());
        create(replicaSettings());
        const Reading onReplica = readAll(day, today);
        QVERIFY(onReplica.historyOnReplica);
        QCOMPARE(onReplica.history, onPrimary.history);
        QCOMPARE(onReplica.perAgent, onPrimary.perAgent);
        QCOMPARE(onReplica.perMinute, onPrimary.perMinute);
        QCOMPARE(onReplica.historyState, QString());
        QCOMPARE(onReplica.perAgentState, QString());
        QCOMPARE(onReplica.perMinuteState, QString());
        // The history twice (today on opening, then the period), the sums, the minutes.
        QCOMPARE(loggedReports(replica.port()), u"4"_s);
        QCOMPARE(loggedReports(primary.port()), u"0"_s);

        // The call only the replica holds is there too.
        fmViewCalled->dpFrom->setDate(QDate::fromString(MarkerDate, Qt::ISODate));
        fmViewCalled->dpTo->setDate(QDate::fromString(MarkerDate, Qt::ISODate));
        fmViewCalled->bnSearchClick();
        QVERIFY(fmViewCalled->Q2_21.fetchAll());
        QCOMPARE(fmViewCalled->G21->model()->rowCount(), 1);
        QCOMPARE(fmViewCalled->G21->cellText(0, 5), u"99"_s);

        // The export writes what was read on the replica.
        testsupport::RecordingShell shell;
        const QString path = work.filePath(u"perminute.txt"_s);
        prompt.confirmAnswers << true;
        prompt.fileAnswers << path;
        fmViewCallCnt->bnSaveToTextFileClick();
        QFile f(path);
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QList<QByteArray> lines = f.readAll().split('\n');
        QCOMPARE(lines.size(), 4); // three lines and the empty piece after the last CR LF
        QVERIFY2(lines.at(0).startsWith("09:16:00\t8\t3\t"), lines.at(0).constData());
        QCOMPARE(prompt.kinds(), QStringList({u"confirm"_s, u"save"_s})); // no box besides

        // The settings dialog names the replica, never its account.
        const QString where = fmViewSetup->lbReportSource->text();
        QVERIFY2(where.contains(QString::number(replica.port())), qPrintable(where));
        QVERIFY(!where.contains(fx->env().password));
        QVERIFY(!where.contains(fx->env().user));
    }

    // Everything the console sent to the replica only read; a write on its connection is
    // refused by the session even where the account could write.
    void nothingWrittenToReplica()
    {
        create(replicaSettings());
        fmViewCalled->show();
        fmViewCallCnt->show();
        QVERIFY(fmViewCalled->Reading->onReplica());
        const QString writes =
            scalar(replica.port(),
                   u"SELECT COUNT(*) FROM mysql.general_log WHERE command_type='Query' AND "
                   u"user_host LIKE 'vanto%' AND argument NOT LIKE 'SELECT%' AND argument NOT LIKE "
                   u"'SHOW%' AND argument NOT LIKE 'SET %' AND argument NOT LIKE 'set %'"_s);
        QCOMPARE(writes, u"0"_s);
        db::Command write(testsupport::run().reportSource().replicaConnection());
        QVERIFY(!write.execute(
            u"INSERT INTO called (date, number) VALUES ('2026-03-02', '0101234567')"_s));
        QCOMPARE(write.lastError().code, 1792u); // a read-only transaction
        QCOMPARE(
            scalar(replica.port(), u"SELECT COUNT(*) FROM %1.called"_s.arg(fx->serverDatabase())),
            u"5"_s);
    }

    // A stopped replica: each window reads the primary and says so in its status line, no
    // box; when the replica is back, the next opening reads there again.
    void fallbackWhenReplicaStopped()
    {
        testsupport::ScriptedPrompt prompt;
        create(replicaSettings());
        // The history opened on the replica; the replica goes before its next read.
        fmViewCalled->show();
        QVERIFY(fmViewCalled->Reading->onReplica());
        QVERIFY(replica.stop());
        const Reading r = readAll(QDate(2026, 3, 1), QDate(2026, 3, 2));
        const QString said = u"복제 서버에 연결할 수 없어 주 서버에서 읽었습니다."_s;
        QVERIFY(!r.historyOnReplica);
        QCOMPARE(r.history.size(), 4);
        QCOMPARE(r.perAgent.size(), 3);
        QCOMPARE(r.perMinute.size(), 3);
        QCOMPARE(r.historyState, said);
        QCOMPARE(r.perAgentState, said);
        QCOMPARE(r.perMinuteState, said);
        QVERIFY2(prompt.shown.isEmpty(), qPrintable(prompt.texts().join(u'\n')));
        // Sorting again stays on the primary without a further word.
        fmViewCalled->G21HeaderClick(5);
        QVERIFY(fmViewCalled->Q2_21.fetchAll());
        QCOMPARE(fmViewCalled->G21->model()->rowCount(), 4);
        QCOMPARE(fmViewCalled->G21->cellText(0, 5), u"45"_s);
        QVERIFY(prompt.shown.isEmpty());

        QVERIFY2(replica.start(), qPrintable(replica.lastOutput()));
        fmViewCalled->close(); // through reject, as the close box does
        fmViewCalled->show();
        QVERIFY(fmViewCalled->Reading->onReplica());
        QVERIFY(!fmViewCalled->lbReadState->isVisible());
        QVERIFY(prompt.shown.isEmpty());
        QVERIFY(sync());
    }

    // A replica host that takes the connection but never answers costs one connect
    // time-out, then the window reads the primary.
    void silentReplicaCostsOneConnectTimeout()
    {
        QTcpServer silent; // listens; the kernel completes the handshake, nobody speaks
        QVERIFY(silent.listen(QHostAddress::LocalHost, 0));
        silent.pauseAccepting();
        db::ConnectionSettings s = replicaSettings();
        s.port = silent.serverPort();
        s.connectTimeoutSeconds = 1;
        testsupport::ScriptedPrompt prompt;
        create(s);
        QElapsedTimer took;
        took.start();
        fmViewCalled->show();
        const qint64 ms = took.elapsed();
        QVERIFY(fmViewCalled->Q2_21.fetchAll());
        QVERIFY(!fmViewCalled->Reading->onReplica());
        QCOMPARE(fmViewCalled->Q2_21.connection(), &testsupport::run().connection());
        QVERIFY(fmViewCalled->Q2_21.isOpen());
        // (ten times the connect time-out: it did not wait on the silent replica)
        QVERIFY2(ms < 10000, qPrintable(QString::number(ms)));
        QVERIFY(prompt.shown.isEmpty());
    }

    // A replica that stops answering (SIGSTOP) after a good opening: the next opening
    // waits at most about one connect time-out (not the read time-out), reads the
    // primary and says so; the opening after it goes to the primary without waiting.
    void stalledReplicaCostsOneConnectTimeout()
    {
        db::ConnectionSettings s = replicaSettings();
        s.connectTimeoutSeconds = 1;
        s.readTimeoutSeconds = 30;
        testsupport::ScriptedPrompt prompt;
        // The program's wait box words what the status line's detail says.
        ServerWaitBox box;
        db::setWaitObserver(&box);
        auto noBox = qScopeGuard([] { db::setWaitObserver(nullptr); });
        create(s);
        fmViewCalled->show();
        QVERIFY(fmViewCalled->Q2_21.fetchAll());
        QVERIFY(fmViewCalled->Reading->onReplica());
        QVERIFY(replica.pause());
        QElapsedTimer took;
        took.start();
        fmViewCalled->close();
        fmViewCalled->show();
        const bool fetched = fmViewCalled->Q2_21.fetchAll();
        const qint64 first = took.elapsed();
        const QString detail = fmViewCalled->lbReadState->toolTip();
        took.restart();
        fmViewCalled->close();
        fmViewCalled->show();
        const bool fetchedAgain = fmViewCalled->Q2_21.fetchAll();
        const bool replicaAgain = fmViewCalled->Reading->onReplica();
        QVERIFY(replica.resume());
        QVERIFY(fetched);
        QVERIFY(fetchedAgain);
        QVERIFY(!replicaAgain);
        QCOMPARE(fmViewCalled->Q2_21.connection(), &testsupport::run().connection());
        QCOMPARE(fmViewCalled->lbReadState->text(),
                 u"복제 서버에 연결할 수 없어 주 서버에서 읽었습니다."_s);
        QCOMPARE(detail, u"서버가 제한 시간 안에 응답하지 않았습니다."_s);
        // Ten times the connect time-out: far below the 30 s read time-out.
        QVERIFY2(first < 10000, qPrintable(QString::number(first)));
        QVERIFY2(took.elapsed() < 10000, qPrintable(QString::number(took.elapsed())));
        QVERIFY2(!prompt.kinds().contains(u"standardError"_s),
                 qPrintable(prompt.texts().join(u'\n')));
    }

    // What the replica says of its lag, as the status line shows it: over 10 seconds with
    // the right to ask; nothing without it; stopped replication said as such.
    void lagLine_data()
    {
        QTest::addColumn<bool>("monitor");
        QTest::addColumn<QString>("state"); // behind: an event 100 s old waits; stopped
        QTest::addColumn<QString>("expected"); // a pattern for the status line
        QTest::newRow("behind, with the right")
            << true << u"behind"_s << u"^복제 지연 1\\d\\d초$"_s;
        QTest::newRow("behind, without the right") << false << u"behind"_s << u"^$"_s;
        QTest::newRow("stopped, with the right")
            << true << u"stopped"_s << u"^복제 중지됨: 최신 자료가 아닐 수 있습니다\\.$"_s;
        QTest::newRow("up to date, with the right") << true << u"current"_s << u"^$"_s;
    }
    void lagLine()
    {
        QFETCH(bool, monitor);
        QFETCH(QString, state);
        QFETCH(QString, expected);
        QVERIFY(sync());
        // A lock on the replica holds its applier back; the primary's event carries a
        // time 100 seconds ago, so the replica counts itself 100 seconds behind.
        db::Connection lock;
        QVERIFY(lock.open(ReplicaPair::rootOn(replica.port())));
        db::Command hold(&lock);
        if (state == u"behind"_s) {
            QVERIFY(hold.execute(u"FLUSH TABLES WITH READ LOCK"_s));
            QCOMPARE(
                run(primary.port(),
                    u"SET timestamp=UNIX_TIMESTAMP()-100; INSERT INTO %1.called (date, number) "
                    u"VALUES ('1999-01-01', '0101234567'); SET timestamp=DEFAULT;"_s.arg(
                        fx->serverDatabase())),
                QString());
            QElapsedTimer t;
            t.start();
            while (t.elapsed() < 15000 &&
                   scalar(replica.port(),
                          u"SELECT 1 FROM information_schema.processlist "
                          u"WHERE state LIKE '%lock%' AND user='system user'"_s) != u"1"_s)
                QThread::msleep(50);
        } else if (state == u"stopped"_s) {
            QCOMPARE(run(replica.port(), u"STOP SLAVE SQL_THREAD"_s), QString());
        }
        create(replicaSettings(monitor));
        fmViewCallCnt->show();
        const QString line = fmViewCallCnt->lbReadState->isVisible()
            ? fmViewCallCnt->lbReadState->text()
            : QString();
        if (state == u"behind"_s)
            QVERIFY(hold.execute(u"UNLOCK TABLES"_s));
        else if (state == u"stopped"_s)
            QCOMPARE(run(replica.port(), u"START SLAVE SQL_THREAD"_s), QString());
        QVERIFY(fmViewCallCnt->Reading->onReplica());
        QVERIFY2(QRegularExpression(expected).match(line).hasMatch(), qPrintable(line));
        QVERIFY(sync());
    }
};

VANTO_TEST_MAIN(TestReplica)
#include "tst_replica.moc"
