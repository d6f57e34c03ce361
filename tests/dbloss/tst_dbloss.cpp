// The database going away under the console: a connection cut by a proxy, and a server
// of the test's own killed (SIGKILL) in the middle of the main window's refresh, a
// distribution, an import and an export, then started again; and stopped (SIGSTOP) in the
// middle of an import and let go on. Each action ends with one
// message, leaves no half-written batch, and the next action works on a new connection
// without the console being restarted.

#include "DbServer.h"

#include "agents/Distribution.h"
#include "app/Forms.h"
#include "app/TfmMain.h"
#include "audit/Audit.h"
#include "campaign/CallListImport.h"
#include "campaign/TfmLoaderCalldata.h"
#include "campaign/TfmViewJob.h"
#include "core/ConnectionMessages.h"
#include "core/Widgets.h"
#include "import/BulkImport.h"
#include "import/ImportSettle.h"
#include "import/PendingSettler.h"
#include "platform/db/Command.h"
#include "platform/db/Connection.h"
#include "platform/db/Query.h"
#include "platform/grid/DbGrid.h"
#include "platform/grid/NumberMask.h"
#include "reports/TextExport.h"
#include "session/Settings.h"
#include "support/DbFixture.h"
#include "support/RecordingShell.h"
#include "support/ScriptedPrompt.h"
#include "support/TcpProxy.h"
#include "support/TestMain.h"
#include "support/TestRun.h"

#include <QDialog>
#include <QDir>
#include <QElapsedTimer>
#include <QAbstractEventDispatcher>
#include <QEventLoop>
#include <QFile>
#include <QLabel>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>
#include <QScopeGuard>
#include <QSettings>
#include <QSignalSpy>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QTimer>

#include <atomic>
#include <functional>
#include <memory>
#include <thread>
#include <tuple>

using namespace Qt::StringLiterals;

namespace {

// Lets the window thread go idle, as it does between two actions of the operator.
void idle()
{
    // The connection takes an action as over once the window thread has blocked for more
    // events; on a busy machine a short wait may run only pending events and never block,
    // so wait until it has blocked at least once.
    bool blocked = false;
    QAbstractEventDispatcher *d = QAbstractEventDispatcher::instance();
    const QMetaObject::Connection watch = QObject::connect(
        d, &QAbstractEventDispatcher::aboutToBlock, d, [&blocked] { blocked = true; },
        Qt::DirectConnection);
    for (int i = 0; i < 500 && !blocked; ++i) {
        QEventLoop loop;
        QTimer::singleShot(20, &loop, &QEventLoop::quit);
        loop.exec();
    }
    QObject::disconnect(watch);
}

QString scalar(db::Connection *c, const QString &sql)
{
    db::Query q(c);
    q.setSql(sql);
    if (!q.open())
        return u"<error %1>"_s.arg(q.lastError().message);
    return q.isEmpty() ? u"<none>"_s : q.text(0, 0);
}

// After a restart: the connection comes back by itself at a later action. On a busy
// machine its first connect may be slow enough to hold further tries off for a while,
// so this asks again, for at most a minute.
QString scalarWhenBack(db::Connection *c, const QString &sql)
{
    QElapsedTimer t;
    t.start();
    QString r = scalar(c, sql);
    while (r.startsWith(u"<error"_s) && t.elapsed() < 60000) {
        QEventLoop loop;
        QTimer::singleShot(500, &loop, &QEventLoop::quit);
        loop.exec();
        r = scalar(c, sql);
    }
    return r;
}

} // namespace

class TestDbLoss : public QObject
{
    Q_OBJECT
    dbloss::DbServer server;
    std::unique_ptr<testsupport::DbFixture> fx;
    QTemporaryDir work;
    std::thread killer;
    std::atomic<bool> down {false}; // killed and not started again yet

    bool killNow()
    {
        down = true;
        return server.kill();
    }

    // One tick of the main window's refresh; its timer stays stopped.
    void tick()
    {
        fmMain->Timer1Timer();
        fmMain->Timer1.stop();
    }

    // A root session of its own, for locks that hold a statement of the console in the
    // middle of its work until the server is killed.
    QSqlDatabase root()
    {
        const QString name = u"dbloss-root"_s;
        QSqlDatabase db = QSqlDatabase::contains(name)
            ? QSqlDatabase::database(name, false)
            : QSqlDatabase::addDatabase(u"QMYSQL"_s, name);
        const db::ConnectionSettings s = fx->rootSettings(fx->serverDatabase());
        db.setHostName(s.host);
        db.setPort(s.port);
        db.setUserName(s.user);
        db.setPassword(s.password);
        db.setDatabaseName(s.database);
        db.close();
        db.open();
        return db;
    }

    // Kills the server after `ms`, from another thread, while the window thread is held
    // in a statement.
    void killLater(int ms)
    {
        killer = std::thread([this, ms] {
            std::this_thread::sleep_for(std::chrono::milliseconds(ms));
            killNow();
        });
    }

    void joinKiller()
    {
        if (killer.joinable())
            killer.join();
    }

    // The shared connection with short time-outs, so that a stopped server fails a
    // statement or a connect in two seconds; its session settings come along.
    void shortTimeouts(bool on)
    {
        db::ConnectionSettings s = fmMain->C1.settings();
        const db::ConnectionSettings usual = fx->serverSettings();
        s.readTimeoutSeconds = s.writeTimeoutSeconds = on ? 2 : usual.readTimeoutSeconds;
        s.connectTimeoutSeconds = on ? 2 : usual.connectTimeoutSeconds;
        const QStringList session = fmMain->C1.sessionStatements();
        QVERIFY(fmMain->C1.open(s));
        db::Command cmd(&fmMain->C1);
        for (const QString &statement : session)
            QVERIFY(cmd.execute(statement));
    }

    // A call list of `lines` numbers 01031000000, 01031000001, ...; two of them on the
    // do-not-call list.
    QString callList(const QString &name, int lines)
    {
        const QString path = work.filePath(name);
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly))
            return QString();
        QByteArray bytes;
        for (int i = 0; i < lines; ++i)
            bytes += "0103" + QByteArray::number(1000000 + i) + ",n\n";
        f.write(bytes);
        fx->exec(u"DELETE FROM inhibit; INSERT INTO inhibit (number) VALUES ('01031000005'),"
                 u"('0103%1')"_s.arg(1000000 + lines - 5));
        return path;
    }

    // Waits (bounded) until no other statement runs on the server any more, so that what
    // the table holds is final.
    void waitForLoadsToEnd()
    {
        QSqlDatabase r = root();
        QSqlQuery q(r);
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < 60000) {
            // A statement's text may be that of the trigger it runs: any running one counts.
            if (q.exec(u"SELECT COUNT(*) FROM information_schema.PROCESSLIST WHERE "
                       u"COMMAND IN ('Query','Execute','Killed') AND ID<>CONNECTION_ID()"_s) &&
                q.next() && q.value(0).toInt() == 0)
                return;
            QThread::msleep(100);
        }
    }

    // What the database holds after imports into job 1 that stored `added` rows, of which
    // the do-not-call clean-up took `removed`: the job's rows, no listed number left in it,
    // its lastdate, and the audit rows of the imports with the rows they stored.
    void checkSettled(qint64 added, qint64 removed, int auditRows)
    {
        waitForLoadsToEnd();
        QCOMPARE(scalar(&fmMain->C1, u"SELECT COUNT(*) FROM calldata WHERE jobIndex=1"_s),
                 QString::number(added - removed));
        QCOMPARE(scalar(&fmMain->C1,
                        u"SELECT COUNT(*) FROM calldata C JOIN inhibit I ON "
                        u"I.number=C.number"_s),
                 u"0"_s);
        QCOMPARE(scalar(&fmMain->C1, u"SELECT lastdate IS NOT NULL FROM job WHERE Id=1"_s), u"1"_s);
        QCOMPARE(
            scalar(&fmMain->C1, u"SELECT COUNT(*) FROM audit WHERE action='import.calllist'"_s),
            QString::number(auditRows));
        QCOMPARE(
            scalar(&fmMain->C1, u"SELECT SUM(`rows`) FROM audit WHERE action='import.calllist'"_s),
            QString::number(added));
    }

    bool restart()
    {
        joinKiller();
        QSqlDatabase::database(u"dbloss-root"_s, false).close();
        const bool ok = server.start();
        down = !ok;
        return ok;
    }

private slots:
    void initTestCase()
    {
        QVERIFY2(server.start(), qPrintable(server.lastOutput()));
        QVERIFY2(server.load(), qPrintable(server.lastOutput()));
        server.exportForFixture();
        fx = std::make_unique<testsupport::DbFixture>(u"dbloss"_s);
        QVERIFY2(fx->recreate(), qPrintable(fx->lastError()));
        QVERIFY(fx->exec(
            u"DELETE FROM cnt; INSERT INTO cnt (admin, activeJob) VALUES ('Adm1n', 'job-7');"_s));
        CreateForms(testsupport::startRun(*fx, work.path(), u"Adm1n"_s));
        fmMain->Timer1.stop(); // the test drives every refresh
        fmMain->setAttribute(Qt::WA_DontShowOnScreen, true);
        fmMain->show();
        QVERIFY(fmMain->C1.isOpen());
    }

    void init()
    {
        if (down)
            QVERIFY(restart());
        idle();
        QVERIFY(fx->exec(u"DELETE FROM calldata; DELETE FROM admit; DELETE FROM job;"_s));
        QVERIFY(fx->exec(audit::createTableSql()));
        QVERIFY(fx->exec(u"DELETE FROM audit"_s));
        QDir(import::pendingFolder(work.path())).removeRecursively();
    }

    void cleanup() { joinKiller(); }

    void cleanupTestCase()
    {
        joinKiller();
        testsupport::stopRun();
        server.stop();
    }

    // A connection cut under a statement: that statement fails, the next ones of the
    // same action fail at once, and after the window thread was idle the connection
    // comes back with the session it had (sql_mode, time-out, character set), and
    // values are escaped for the mode of the connection that runs them.
    void droppedConnectionComesBackWithItsSession()
    {
        testsupport::TcpProxy proxy;
        QVERIFY(proxy.start(u"127.0.0.1"_s, server.port()));
        db::ConnectionSettings s = fx->serverSettings();
        s.port = proxy.port();
        db::Connection c;
        QVERIFY(c.open(s));
        QSignalSpy lost(&c, &db::Connection::connectionLost);
        QSignalSpy back(&c, &db::Connection::reconnected);
        db::Command cmd(&c);
        QVERIFY(cmd.execute(u"SET SESSION sql_mode='NO_BACKSLASH_ESCAPES'"_s));
        QVERIFY(cmd.execute(u"set session wait_timeout=12345;"_s));
        // A data change wrapped in SET STATEMENT is no session setting: it must not run
        // again when the connection comes back.
        QVERIFY(cmd.execute(u"SET STATEMENT max_statement_time=60 FOR "
                            u"INSERT INTO admit (number) VALUES ('once')"_s));

        proxy.dropAll();
        db::Query q(&c);
        q.setSql(u"SELECT 1"_s);
        QVERIFY(!q.open());
        QVERIFY2(db::Connection::isLossError(q.lastError().code),
                 qPrintable(q.lastError().message));
        QVERIFY(c.isLost());
        QVERIFY(c.isOpen()); // to be opened again by the next action
        QCOMPARE(lost.count(), 1);

        // The same action: no new connection, no waiting.
        QElapsedTimer t;
        t.start();
        QVERIFY(!cmd.execute(u"INSERT INTO job (Id, subject) VALUES (1, 'x')"_s));
        QCOMPARE(cmd.lastError().code, 2006u);
        QVERIFY(t.elapsed() < 1000);
        QCOMPARE(back.count(), 0);

        idle();
        const QString tricky = u"a\\'b; DROP TABLE job; --"_s;
        QVERIFY2(cmd.execute(u"INSERT INTO job (Id, subject) VALUES (1, ?)"_s, {tricky}),
                 qPrintable(cmd.lastError().message));
        QCOMPARE(back.count(), 1);
        QVERIFY(!c.isLost());
        QCOMPARE(scalar(&c, u"SELECT subject FROM job WHERE Id=1"_s), tricky);
        q.setSql(u"SELECT @@sql_mode, @@wait_timeout, @@character_set_client, "
                 u"@@character_set_results"_s);
        QVERIFY(q.open());
        QVERIFY(q.text(0, 0).contains(u"NO_BACKSLASH_ESCAPES"_s));
        QCOMPARE(q.text(0, 1), u"12345"_s);
        QCOMPARE(q.text(0, 2), u"utf8mb4"_s);
        QCOMPARE(q.text(0, 3), u"utf8mb4"_s);
        QCOMPARE(scalar(&c, u"SELECT COUNT(*) FROM admit WHERE number='once'"_s), u"1"_s);
        QCOMPARE(lost.count(), 1);
    }

    // A host that stops answering (not one that refuses): the first action after the
    // loss waits one connect time-out, the actions after it fail at once instead of
    // each keeping the window thread in another wait.
    void silentHostIsNotTriedAtEveryAction()
    {
        testsupport::TcpProxy proxy;
        QVERIFY(proxy.start(u"127.0.0.1"_s, server.port()));
        db::ConnectionSettings s = fx->serverSettings();
        s.port = proxy.port();
        s.connectTimeoutSeconds = 2;
        s.readTimeoutSeconds = 2;
        s.writeTimeoutSeconds = 2;
        db::Connection c;
        QVERIFY(c.open(s));
        db::Command cmd(&c);
        proxy.dropAll();
        proxy.pause();
        QVERIFY(!cmd.execute(u"DELETE FROM job WHERE Id=-1"_s));
        QVERIFY(c.isLost());

        QElapsedTimer t;
        idle();
        t.start();
        QVERIFY(!cmd.execute(u"DELETE FROM job WHERE Id=-1"_s));
        QVERIFY2(t.elapsed() >= db::Connection::slowReopenMs,
                 qPrintable(QString::number(t.elapsed())));
        for (int i = 0; i < 3; ++i) {
            idle();
            t.restart();
            QVERIFY(!cmd.execute(u"DELETE FROM job WHERE Id=-1"_s));
            QCOMPARE(cmd.lastError().code, 2006u);
            QVERIFY2(t.elapsed() < 500, qPrintable(QString::number(t.elapsed())));
        }
        proxy.resume();
    }

    // A transaction cut half-way is gone: nothing of it runs on a new connection, its
    // ROLLBACK succeeds, and the next action works.
    void transactionCutIsNotContinued()
    {
        testsupport::TcpProxy proxy;
        QVERIFY(proxy.start(u"127.0.0.1"_s, server.port()));
        db::ConnectionSettings s = fx->serverSettings();
        s.port = proxy.port();
        db::Connection c;
        QVERIFY(c.open(s));
        db::Command cmd(&c);
        QVERIFY(cmd.execute(u"START TRANSACTION"_s));
        QVERIFY(cmd.execute(u"INSERT INTO job (Id, subject) VALUES (1, 'first')"_s));
        proxy.dropAll();
        QVERIFY(!cmd.execute(u"INSERT INTO job (Id, subject) VALUES (2, 'second')"_s));
        QVERIFY(!cmd.execute(u"INSERT INTO job (Id, subject) VALUES (3, 'third')"_s));
        QVERIFY(!cmd.execute(u"COMMIT"_s));
        // After the failed COMMIT the action is over; the next one connects again.
        idle();
        QCOMPARE(scalar(&c, u"SELECT COUNT(*) FROM job"_s), u"0"_s);

        QVERIFY(cmd.execute(u"START TRANSACTION"_s));
        QVERIFY(cmd.execute(u"INSERT INTO job (Id, subject) VALUES (4, 'fourth')"_s));
        proxy.dropAll();
        QVERIFY(!cmd.execute(u"INSERT INTO job (Id, subject) VALUES (5, 'fifth')"_s));
        QVERIFY(cmd.execute(u"ROLLBACK"_s));
        QVERIFY(!cmd.execute(u"INSERT INTO job (Id, subject) VALUES (6, 'sixth')"_s));
        idle();
        QVERIFY(cmd.execute(u"INSERT INTO job (Id, subject) VALUES (7, 'seventh')"_s));
        QCOMPARE(scalar(&c, u"SELECT GROUP_CONCAT(Id) FROM job"_s), u"7"_s);
    }

    // The main window's refresh with the server killed under its first statement: one
    // box, then quiet ticks with the state in the status bar, and the refresh works
    // again once the server is back.
    void refreshTellsOnceAndComesBack()
    {
        testsupport::ScriptedPrompt prompt;
        tick();
        QCOMPARE(prompt.shown.size(), 0);
        QCOMPARE(fmMain->lbCurJob->text(), u"job-7"_s);

        QSqlDatabase r = root();
        QVERIFY(r.isOpen());
        QSqlQuery lock(r);
        QVERIFY(lock.exec(u"LOCK TABLES callCnt WRITE"_s));
        killLater(300);
        QElapsedTimer t;
        t.start();
        tick();
        QVERIFY(t.elapsed() < 10000);
        joinKiller();
        QCOMPARE(prompt.kinds(), QStringList {u"standardError"_s});
        QCOMPARE(prompt.texts().first(), connectionLostText());
        QCOMPARE(fmMain->lbDbState->text(), connectionLostStatusText());

        for (int i = 0; i < 3; ++i) {
            idle();
            tick();
        }
        QCOMPARE(prompt.shown.size(), 1);
        QCOMPARE(fmMain->lbDbState->text(), connectionLostStatusText());

        QVERIFY(restart());
        QVERIFY(fx->exec(u"UPDATE cnt SET activeJob='job-8'"_s));
        idle();
        tick();
        QCOMPARE(prompt.shown.size(), 1);
        QVERIFY(!fmMain->C1.isLost());
        QVERIFY(fmMain->lbDbState->text().isEmpty());
        QCOMPARE(fmMain->lbCurJob->text(), u"job-8"_s);
    }

    // The server gone while nothing ran: the operator's next click meets it and tells
    // of it; the refresh ticks after it stay quiet, and the next click after the
    // restart works.
    void actionTellsAndRefreshStaysQuiet()
    {
        testsupport::ScriptedPrompt prompt;
        QVERIFY(killNow());
        QElapsedTimer t;
        t.start();
        QTest::mouseClick(fmMain->bnStartJob, Qt::LeftButton);
        QVERIFY(t.elapsed() < 10000);
        QCOMPARE(prompt.kinds(), QStringList {u"standardError"_s});
        QCOMPARE(prompt.texts().first(), connectionLostText());
        QCOMPARE(fmMain->lbDbState->text(), connectionLostStatusText());
        for (int i = 0; i < 2; ++i) {
            idle();
            tick();
        }
        QCOMPARE(prompt.shown.size(), 1);

        QVERIFY(restart());
        QVERIFY(fx->exec(u"UPDATE cnt SET started=0"_s));
        idle();
        QTest::mouseClick(fmMain->bnStartJob, Qt::LeftButton);
        QCOMPARE(prompt.shown.size(), 1);
        QCOMPARE(scalar(&fmMain->C1, u"SELECT started FROM cnt"_s), u"1"_s);
        QVERIFY(fmMain->lbDbState->text().isEmpty());
    }

    // A distribution held half-way (a row locked by another session) when the server
    // dies: nothing is handed out, one box says so, and it works after the restart.
    void distributionIsAllOrNothing()
    {
        QString values;
        for (int i = 1; i <= 300; ++i)
            values += u"%1(%2, CURDATE(), '010%3')"_s.arg(i > 1 ? u","_s : QString()).arg(i).arg(i);
        QVERIFY(fx->exec(u"INSERT INTO admit (Id, date, number) VALUES "_s + values));
        QVector<agents::ListedRow> leads;
        for (int i = 1; i <= 300; ++i)
            leads.append({i, QString()});
        const QStringList targets = agents::roundRobin(300, {u"C1"_s});

        QSqlDatabase r = root();
        QSqlQuery lock(r);
        QVERIFY(lock.exec(u"START TRANSACTION"_s));
        QVERIFY(lock.exec(u"SELECT Id FROM admit WHERE Id=150 FOR UPDATE"_s));
        killLater(400);
        testsupport::ScriptedPrompt prompt;
        const agents::AssignOutcome out =
            agents::assignRows(&fmMain->C1, u"admit"_s, u"ucode"_s, QString(), leads, targets, 50);
        joinKiller();
        QVERIFY(out.lost);
        QCOMPARE(out.changed, 0);
        QCOMPARE(out.failed, 300);
        agents::showOutcome(nullptr, u"총 %1개 자료를 분배하였습니다."_s, out);
        QCOMPARE(prompt.kinds(), QStringList {u"standardError"_s});
        QVERIFY(prompt.texts().first().startsWith(connectionLostText()));

        QVERIFY(restart());
        idle();
        QCOMPARE(scalar(&fmMain->C1, u"SELECT COUNT(*) FROM admit WHERE ucode<>''"_s), u"0"_s);
        const agents::AssignOutcome again =
            agents::assignRows(&fmMain->C1, u"admit"_s, u"ucode"_s, QString(), leads, targets, 50);
        QCOMPARE(again.changed, 300);
        QCOMPARE(scalar(&fmMain->C1, u"SELECT COUNT(*) FROM admit WHERE ucode='C1'"_s), u"300"_s);
    }

    // The loader window with the server killed under its second chunk: the first
    // chunk stays whole, the one box says how many rows are in, and the clean-up after
    // the load does not pile up boxes; the next import works.
    void importKeepsWholeChunks()
    {
        QVERIFY(fx->exec(u"INSERT INTO job (Id, subject) VALUES (1, 'a')"_s));
        const QString path = work.filePath(u"calls.txt"_s);
        {
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
            for (int i = 0; i < 2000; ++i)
                f.write(QByteArray("0101") + QByteArray::number(1000000 + i) + ",name\r\n");
        }
        QSqlDatabase r = root();
        QSqlQuery lock(r);
        bool held = false;
        QMetaObject::Connection hook =
            connect(fmLoaderCalldata->gaProgress, &QProgressBar::valueChanged, this, [&](int v) {
                if (v <= 0 || held)
                    return;
                held = true; // the first chunk is stored; the next one waits, then dies
                lock.exec(u"LOCK TABLES calldata WRITE"_s);
                killLater(300);
            });
        testsupport::ScriptedPrompt prompt;
        prompt.modalAnswers << [](QDialog *d) {
            return d->exec();
        };
        db::Command cmd(&fmMain->C1);
        fmLoaderCalldata->ServerWaitSeconds = 1; // the server stays dead meanwhile
        auto wait = qScopeGuard([] { fmLoaderCalldata->ServerWaitSeconds = 0; });
        ImportCallListText(nullptr, 1, path, cmd);
        disconnect(hook);
        joinKiller();
        QVERIFY(held);
        QCOMPARE(prompt.kinds(), (QStringList {u"modal"_s, u"message"_s}));
        const qint64 added = fmLoaderCalldata->AddCount;
        QVERIFY(added > 0 && added < 2000);
        const QString text = prompt.texts().last();
        QVERIFY2(text.startsWith(u"업로드 에러 발생"_s) && text.contains(connectionLostText()),
                 qPrintable(text));
        QVERIFY2(text.contains(u"오류 전에 저장된 %1건은"_s.arg(added)), qPrintable(text));

        QVERIFY(restart());
        idle();
        QCOMPARE(scalar(&fmMain->C1, u"SELECT COUNT(*) FROM calldata"_s), QString::number(added));
        prompt.reset();
        prompt.modalAnswers << [](QDialog *d) {
            return d->exec();
        };
        QVERIFY(ImportCallListText(nullptr, 1, path, cmd));
        QCOMPARE(prompt.kinds(), (QStringList {u"modal"_s, u"message"_s}));
        QCOMPARE(scalar(&fmMain->C1, u"SELECT COUNT(*) FROM calldata"_s),
                 QString::number(added + 2000));
    }

    // The job list read while the server is gone: the box is Korean, without the
    // statement; once the connection is back the list reads itself again and the job that
    // was selected stays selected.
    void jobListComesBack()
    {
        QVERIFY(fx->exec(u"INSERT INTO job (Id, subject) VALUES (1,'a'),(2,'b'),(3,'c')"_s));
        testsupport::ScriptedPrompt prompt;
        fmViewJob->show();
        grid::DbGrid *g = fmViewJob->G21;
        for (int row = 0; row < g->model()->rowCount(); ++row) {
            if (fmViewJob->Q2_21.text(row, 0) == u"2"_s)
                g->setCurrentIndex(g->model()->index(row, 1));
        }
        QCOMPARE(fmViewJob->Q2_21.asInteger(u"Id"_s), 2);
        QVERIFY(killNow());
        fmViewJob->bnRefreshClick();
        QCOMPARE(prompt.kinds(), QStringList {u"standardError"_s});
        QCOMPARE(prompt.texts().first(), connectionLostText());
        QVERIFY(!prompt.shown.first().detail.contains(u"SELECT"_s));
        QVERIFY(!prompt.shown.first().detail.contains(u"connection"_s));

        QVERIFY(restart());
        idle();
        // The main window's refresh opens the connection again. On a busy machine the
        // first connect may be slow enough to hold further tries off for a while: the
        // refresh keeps ticking, for at most a minute.
        QElapsedTimer t;
        t.start();
        while (fmViewJob->Q2_21.recordCount() != 3 && t.elapsed() < 60000) {
            tick();
            QEventLoop loop;
            QTimer::singleShot(500, &loop, &QEventLoop::quit);
            loop.exec();
        }
        QCOMPARE(fmViewJob->Q2_21.recordCount(), 3);
        QCOMPARE(fmViewJob->Q2_21.asInteger(u"Id"_s), 2);
        QVERIFY(fmViewJob->bnAddNumber->isEnabled());
        QCOMPARE(prompt.shown.size(), 1);
        fmViewJob->close();
    }

    // The server stopped (SIGSTOP) under a load and let go on within the wait, or a chunk
    // the server stores only after the console gave up on it: the window waits, then the
    // rows this load stored are counted from the table, the job's do-not-call numbers
    // deleted, its lastdate set, and one audit row written; the box is Korean.
    void windowSettlesWhenServerAnswers_data()
    {
        QTest::addColumn<bool>("lateChunk");
        QTest::newRow("server stopped and resumed") << false;
        QTest::newRow("chunk stored after the console gave up") << true;
    }
    void windowSettlesWhenServerAnswers()
    {
        QFETCH(bool, lateChunk);
        QVERIFY(fx->exec(u"INSERT INTO job (Id, subject) VALUES (1, 'a')"_s));
        const QString path = callList(u"stopped.txt"_s, 30000);
        // A chunk the server works on longer than the console waits, sent whole as an INSERT
        // (LOAD DATA LOCAL reads its rows as it goes and fails once the console has let go).
        // The trigger runs as the console's account, so that the session stays listed as the
        // console's own; the connection is opened after the grant, since a session reads its
        // rights on a database when it starts using it.
        // (Added to the account's grant on the server databases, which a grant of its own on
        // this database would shadow.)
        const QString grant = u"TRIGGER ON `vantodata%`.* TO 'vanto'@'localhost'"_s;
        if (lateChunk)
            QVERIFY(
                fx->exec(u"SET GLOBAL local_infile=0; GRANT "_s + grant +
                         u"; CREATE DEFINER='vanto'@'localhost' TRIGGER dbloss_late BEFORE INSERT "
                         u"ON calldata FOR EACH ROW BEGIN IF NEW.number='01031015000' THEN "
                         u"DO SLEEP(4); END IF; END"_s));
        auto dropTrigger = qScopeGuard([this, lateChunk, grant] {
            fx->exec(u"DROP TRIGGER IF EXISTS dbloss_late; SET GLOBAL local_infile=1"_s);
            if (lateChunk)
                fx->exec(u"REVOKE "_s + QString(grant).replace(u" TO "_s, u" FROM "_s));
        });
        shortTimeouts(true);
        auto longAgain = qScopeGuard([this] { shortTimeouts(false); });
        std::thread resumer;
        bool paused = false;
        QMetaObject::Connection hook =
            connect(fmLoaderCalldata->gaProgress, &QProgressBar::valueChanged, this, [&](int v) {
                if (lateChunk || v < 20 || paused)
                    return;
                paused = server.pause();
                resumer = std::thread([this] {
                    // Longer than a statement and a connect wait together.
                    std::this_thread::sleep_for(std::chrono::seconds(6));
                    server.resume();
                });
            });
        testsupport::ScriptedPrompt prompt;
        prompt.modalAnswers << [](QDialog *d) {
            return d->exec();
        };
        db::Command cmd(&fmMain->C1);
        fmLoaderCalldata->ServerWaitSeconds = 60;
        auto wait = qScopeGuard([] { fmLoaderCalldata->ServerWaitSeconds = 0; });
        ImportCallListText(nullptr, 1, path, cmd);
        disconnect(hook);
        if (resumer.joinable())
            resumer.join();
        QVERIFY(lateChunk || paused);
        QCOMPARE(prompt.kinds(), (QStringList {u"modal"_s, u"message"_s}));
        const QString text = prompt.texts().last();
        const qint64 told = fmLoaderCalldata->AddCount;
        QVERIFY2(told > 0 && told < 30000, qPrintable(QString::number(told) + text));
        QVERIFY2(text.startsWith(u"업로드 에러 발생"_s) && text.contains(connectionLostText()) &&
                     text.contains(u"오류 전에 저장된 %1건은"_s.arg(grid::withThousands(told))) &&
                     text.contains(u"발신금지 번호 1건을 작업에서 지웠습니다."_s) &&
                     !text.contains(u"connection"_s),
                 qPrintable(text));
        checkSettled(told, 1, 1); // line 5 of the file is on the do-not-call list
        QVERIFY(import::readPending(import::pendingFolder(work.path())).isEmpty());
    }

    // The server not back within the wait: the box says so, the status bar says that a load
    // waits, and the background tries settle it once the server answers again.
    void windowSettlesInTheBackground()
    {
        QVERIFY(fx->exec(u"INSERT INTO job (Id, subject) VALUES (1, 'a')"_s));
        const QString path = callList(u"later.txt"_s, 30000);
        shortTimeouts(true);
        auto longAgain = qScopeGuard([this] { shortTimeouts(false); });
        bool paused = false;
        QMetaObject::Connection hook =
            connect(fmLoaderCalldata->gaProgress, &QProgressBar::valueChanged, this, [&](int v) {
                if (v >= 20 && !paused)
                    paused = server.pause();
            });
        auto resume = qScopeGuard([this] { server.resume(); });
        testsupport::ScriptedPrompt prompt;
        prompt.modalAnswers << [](QDialog *d) {
            return d->exec();
        };
        db::Command cmd(&fmMain->C1);
        fmLoaderCalldata->ServerWaitSeconds = 2;
        auto wait = qScopeGuard([] { fmLoaderCalldata->ServerWaitSeconds = 0; });
        ImportCallListText(nullptr, 1, path, cmd);
        disconnect(hook);
        QVERIFY(paused);
        const QString text = prompt.texts().last();
        QVERIFY2(text.contains(import::notAnsweredText(2)) && !text.contains(u"connection"_s),
                 qPrintable(text));
        PendingSettler *settler = fmLoaderCalldata->Settler;
        QCOMPARE(settler->pendingCount(), 1);
        auto *state = fmMain->findChild<QLabel *>(u"lbImportState"_s);
        QVERIFY(state);
        QCOMPARE(state->text(), import::pendingStatusText(1));

        QVERIFY(server.resume());
        QElapsedTimer t;
        t.start();
        while (settler->pendingCount() > 0 && t.elapsed() < 60000) {
            settler->settleNow();
            QTest::qWait(100);
        }
        QCOMPARE(settler->pendingCount(), 0);
        QVERIFY(state->text().isEmpty());
        waitForLoadsToEnd();
        const qint64 stored =
            scalar(&fmMain->C1, u"SELECT COUNT(*) FROM calldata WHERE jobIndex=1"_s).toLongLong();
        QVERIFY(stored > 0 && stored < 30000);
        checkSettled(stored + 1, 1, 1);
    }

    // The command line with the server stopped under its load: let go on within the wait,
    // it settles and tells the rows the table holds; not back in time, it ends with its
    // own code, and the next run settles the load before its own.
    void commandLine_data()
    {
        QTest::addColumn<bool>("backInTime");
        QTest::newRow("back in time") << true;
        QTest::newRow("not back in time") << false;
    }
    void commandLine()
    {
        QFETCH(bool, backInTime);
        QVERIFY(fx->exec(u"INSERT INTO job (Id, subject) VALUES (1, 'a')"_s));
        QVERIFY(
            fx->execDirectory(u"DELETE FROM manager; DELETE FROM server;"
                              u"INSERT INTO server (scode, ip, company) VALUES (1,'127.0.0.1','c');"
                              u"INSERT INTO manager (user, password, scode) VALUES "
                              u"('night','secret1',1)"_s));
        QTemporaryDir cli;
        {
            QSettings s(cli.filePath(u"VantoManager.ini"_s), QSettings::IniFormat);
            const db::ConnectionSettings d = fx->directorySettings();
            const db::ConnectionSettings v = fx->serverSettings();
            s.setValue(u"directory/host"_s, d.host);
            s.setValue(u"directory/port"_s, d.port);
            s.setValue(u"directory/user"_s, d.user);
            s.setValue(u"directory/password"_s, d.password);
            s.setValue(u"directory/database"_s, d.database);
            s.setValue(u"server/port"_s, v.port);
            s.setValue(u"server/user"_s, v.user);
            s.setValue(u"server/password"_s, v.password);
            s.setValue(u"server/database"_s, v.database);
            s.setValue(u"server/readTimeout"_s, 2);
            s.setValue(u"server/writeTimeout"_s, 2);
            s.setValue(u"import/serverWait"_s, backInTime ? 30 : 2);
        }
        const QString path = callList(u"night.txt"_s, 150000);
        auto runCli = [&](const QString &file, const std::function<void()> &whileRunning) {
            QProcess p;
            QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
            env.insert(u"VANTO_USER"_s, u"night"_s);
            env.insert(u"VANTO_PASSWORD"_s, u"secret1"_s);
            env.insert(u"VANTO_ADMIN"_s, u"Adm1n"_s);
            p.setProcessEnvironment(env);
            p.setWorkingDirectory(cli.path());
            p.setStandardInputFile(QProcess::nullDevice());
            p.start(QStringLiteral(VANTO_PROGRAM),
                    {u"--import-calllist"_s, file, u"--job"_s, u"1"_s});
            QElapsedTimer clock;
            clock.start();
            while (!p.waitForFinished(50) && clock.elapsed() < 180000)
                whileRunning();
            return std::make_tuple(p.exitCode(), QString::fromUtf8(p.readAllStandardOutput()),
                                   QString::fromUtf8(p.readAllStandardError()));
        };
        QSqlDatabase r = root();
        QSqlQuery watch(r);
        bool paused = false;
        bool resumed = false;
        QElapsedTimer since;
        auto [code, out, err] = runCli(path, [&] {
            if (!paused) {
                if (watch.exec(u"SELECT COUNT(*) FROM calldata"_s) && watch.next() &&
                    watch.value(0).toLongLong() > 0) {
                    paused = server.pause();
                    since.start();
                }
            } else if (backInTime && !resumed && since.elapsed() > 4000) {
                resumed = server.resume();
            }
        });
        if (paused && !resumed)
            server.resume();
        watch.clear();
        QVERIFY(paused);
        const QString pendingDir = import::pendingFolder(cli.path());
        if (backInTime) {
            QCOMPARE(code, 5); // the load was cut: "업로드 에러 발생"
            waitForLoadsToEnd();
            const qint64 stored =
                scalar(&fmMain->C1, u"SELECT COUNT(*) FROM calldata WHERE jobIndex=1"_s)
                    .toLongLong();
            // The rows told are the rows stored, of which the clean-up took line 5.
            QVERIFY2(
                out.contains(
                    u"총 %1건의 자료를 추가하였습니다.\n발신금지 번호 1건을 작업에서 지웠습니다."_s
                        .arg(grid::withThousands(stored + 1))),
                qPrintable(out + err));
            QVERIFY2(!(out + err).contains(u"connection"_s), qPrintable(out + err));
            checkSettled(stored + 1, 1, 1);
            QVERIFY(import::readPending(pendingDir).isEmpty());
            return;
        }
        QCOMPARE(code, 6);
        const QList<import::Pending> left = import::readPending(pendingDir);
        QCOMPARE(left.size(), 1);
        QVERIFY2(err.contains(QDir::toNativeSeparators(left.first().path)), qPrintable(err));
        QCOMPARE(scalar(&fmMain->C1, u"SELECT COUNT(*) FROM audit"_s), u"0"_s);

        // The next run settles it first, then loads its own file.
        const QString small = work.filePath(u"small.txt"_s);
        {
            QFile f(small);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("01099990001\n01099990002\n");
        }
        auto [code2, out2, err2] = runCli(small, [] {});
        QCOMPARE(code2, 0);
        QVERIFY2(out2.contains(u"1번 작업에 끊긴 가져오기(night.txt)로 저장된 자료는"_s),
                 qPrintable(out2 + err2));
        QVERIFY(import::readPending(pendingDir).isEmpty());
        const qint64 stored =
            scalar(&fmMain->C1, u"SELECT COUNT(*) FROM calldata WHERE jobIndex=1"_s).toLongLong();
        checkSettled(stored + 1, 1, 2);
        QCOMPARE(scalar(&fmMain->C1, u"SELECT `rows` FROM audit ORDER BY Id DESC LIMIT 1"_s),
                 u"2"_s);
    }

    // Batched INSERTs: a chunk of several statements is stored whole or not at all,
    // whenever the server dies, and the rows reported stored are the rows in the table.
    void insertChunksAreWhole()
    {
        const QString path = work.filePath(u"inserts.txt"_s);
        {
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
            for (int i = 0; i < 20000; ++i)
                f.write(QByteArray("0102") + QByteArray::number(1000000 + i) + ",a,b,c,d\r\n");
        }
        import::Options o;
        o.target = import::Target::CallList;
        o.table = u"calldata"_s;
        o.jobId = 1;
        o.allowLocalLoad = false;
        o.maxStatementBytes = 400; // several INSERTs to a chunk
        import::BulkImport job(&fmMain->C1, o);
        QVERIFY(job.readFile(path));
        QList<qint64> committed {0};
        std::atomic<bool> stop {false};
        const db::ConnectionSettings rs = fx->rootSettings(fx->serverDatabase());
        const import::Result &res = job.run([&](const import::Step &step) {
            committed << step.added;
            if (committed.size() == 2) {
                // Kills the server as soon as the next chunk's first rows are in, not
                // yet committed.
                const qint64 first = step.added;
                killer = std::thread([&, rs, first] {
                    QSqlDatabase db = QSqlDatabase::addDatabase(u"QMYSQL"_s, u"dbloss-watch"_s);
                    db.setHostName(rs.host);
                    db.setPort(rs.port);
                    db.setUserName(rs.user);
                    db.setPassword(rs.password);
                    db.setDatabaseName(rs.database);
                    if (db.open()) {
                        QSqlQuery q(db);
                        q.exec(u"SET SESSION TRANSACTION ISOLATION LEVEL READ UNCOMMITTED"_s);
                        while (!stop) {
                            if (q.exec(u"SELECT COUNT(*) FROM calldata"_s) && q.next() &&
                                q.value(0).toLongLong() > first)
                                break;
                        }
                        q.clear();
                    }
                    killNow();
                    db = QSqlDatabase();
                    QSqlDatabase::removeDatabase(u"dbloss-watch"_s);
                });
            }
            return true;
        });
        stop = true;
        joinKiller();
        QVERIFY(res.failed);
        QVERIFY2(db::Connection::isLossError(res.error.code), qPrintable(res.error.message));
        QVERIFY(committed.contains(res.added));

        QVERIFY(restart());
        idle();
        QCOMPARE(scalarWhenBack(&fmMain->C1, u"SELECT COUNT(*) FROM calldata"_s),
                 QString::number(res.added));
    }

    // A streamed list cut while it arrives: the export keeps the lines that arrived and
    // says so once; after the restart the list reads whole again.
    void exportOfListCutMidway()
    {
        QVERIFY(fx->exec(u"INSERT INTO calldata (jobIndex, number) SELECT 1, CONCAT('0101', seq) "
                         u"FROM seq_1_to_3000"_s));
        db::Query q(&fmMain->C1);
        q.setStreamed(true);
        // Slow enough on the server that the kill lands in the middle.
        q.setSql(u"SELECT Id, number, SLEEP(0.002) s FROM calldata ORDER BY Id"_s);
        QVERIFY2(q.open(), qPrintable(q.lastError().message));
        QVERIFY(killNow());
        testsupport::ScriptedPrompt prompt;
        testsupport::RecordingShell shell;
        const QString path = work.filePath(u"list.txt"_s);
        prompt.fileAnswers << path;
        gridexport::TextExportTexts texts;
        texts.dialogTitle = u"텍스트화일 저장"_s;
        texts.proposedName = u"list.txt"_s;
        texts.openInEditor = false;
        const auto result = gridexport::exportText(
            nullptr, texts, gridexport::fieldLines(&q, {u"Id"_s, u"number"_s}),
            text::CodePage::Cp949);
        QCOMPARE(int(result), int(gridexport::TextExportResult::Partial));
        QCOMPARE(prompt.kinds(), (QStringList {u"save"_s, u"standardError"_s}));
        const int arrived = q.recordCount();
        QVERIFY(arrived < 3000);
        QFile f(path);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(int(f.readAll().count("\r\n")), arrived);

        QVERIFY(restart());
        idle();
        q.setSql(u"SELECT Id, number FROM calldata ORDER BY Id"_s);
        QVERIFY2(q.open(), qPrintable(q.lastError().message));
        QVERIFY(q.fetchAll());
        QCOMPARE(q.recordCount(), 3000);
        QCOMPARE(scalarWhenBack(&fmMain->C1, u"SELECT COUNT(*) FROM calldata"_s), u"3000"_s);
    }
};

VANTO_TEST_MAIN(TestDbLoss)
#include "tst_dbloss.moc"
