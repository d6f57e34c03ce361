// A database server that stops answering (SIGSTOP) under the console: every window's
// action waits for it away from the window thread, which keeps answering; after a
// moment a box counts the seconds and its "취소" ends the action as a failure the
// operator is told of; once the server goes on, the same action succeeds and the
// database holds its result once.

#include "DbServer.h"

#include "agents/Distribution.h"
#include "agents/TfmViewAdmit.h"
#include "agents/TfmViewCallback.h"
#include "agents/TfmViewUser.h"
#include "app/Forms.h"
#include "app/ServerWait.h"
#include "app/TfmMain.h"
#include "app/TfmViewSetup.h"
#include "campaign/TfmEditMentFile.h"
#include "campaign/TfmViewCallData.h"
#include "campaign/TfmViewCallInfor.h"
#include "campaign/TfmViewJob.h"
#include "campaign/TfmViewJob_Add.h"
#include "inhibit/TfmViewInhibit.h"
#include "inhibit/TfmViewInhibitSub.h"
#include "platform/db/Command.h"
#include "platform/db/Connection.h"
#include "platform/db/Query.h"
#include "platform/db/RowStream.h"
#include "platform/grid/DbGrid.h"
#include "reports/TfmViewAudit.h"
#include "reports/TfmViewCallCnt.h"
#include "reports/TfmViewCalled.h"
#include "reports/TfmViewCalled_Analy.h"
#include "support/DbFixture.h"
#include "support/ScriptedPrompt.h"
#include "support/TestMain.h"
#include "support/TestRun.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <memory>

using namespace Qt::StringLiterals;

namespace stall {

// Lets the window thread go idle, as it does between two actions of the operator.
void settle(int ms = 20)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

// The longest time the window thread went without running its timer, while started.
class GapProbe : public QObject
{
public:
    GapProbe()
    {
        timer_.setInterval(20);
        connect(&timer_, &QTimer::timeout, this, [this] {
            longest = qMax(longest, since_.restart());
            ++ticks;
        });
    }
    void start()
    {
        longest = 0;
        ticks = 0;
        since_.start();
        timer_.start();
    }
    void stop()
    {
        timer_.stop();
        longest = qMax(longest, since_.elapsed());
    }
    qint64 longest = 0;
    int ticks = 0;

private:
    QTimer timer_;
    QElapsedTimer since_;
};

// A run of English words, as the client library's messages read (statements have their
// words in capitals or joined by signs).
const QRegularExpression &englishProse()
{
    static const QRegularExpression words(u"\\b[a-z]+('s)? [a-z]+ [a-z]+ [a-z]+\\b"_s);
    return words;
}

// Kinds of boxes that tell the operator of a failure.
bool toldFailure(const testsupport::ScriptedPrompt &prompt)
{
    for (const auto &s : prompt.shown) {
        if (s.kind == u"message"_s || s.kind == u"statement"_s || s.kind == u"standardError"_s ||
            s.kind == u"error"_s || s.kind == u"warning"_s)
            return true;
    }
    return false;
}

} // namespace stall

class TestStall : public QObject
{
    Q_OBJECT
    dbloss::DbServer server;
    std::unique_ptr<testsupport::DbFixture> fx;
    QTemporaryDir work;
    ServerWaitBox box;
    bool paused = false;

    QString value(const QString &sql)
    {
        db::Query q(&fmMain->C1);
        q.setSql(sql);
        if (!q.open())
            return u"<error %1>"_s.arg(q.lastError().message);
        return q.isEmpty() ? u"<none>"_s : q.text(0, 0);
    }

    void selectJob(int id)
    {
        grid::DbGrid *g = fmViewJob->G21;
        for (int row = 0; row < g->model()->rowCount(); ++row) {
            if (g->cellText(row, 0).toInt() == id) {
                g->setCurrentIndex(g->model()->index(row, 1));
                return;
            }
        }
    }

    // Runs the action of the row as the operator would start it. False when an action
    // that reports to its caller (not in a box) failed.
    bool act(const QString &action, testsupport::ScriptedPrompt &prompt)
    {
        if (action == u"job list"_s) {
            return fmViewJob->Query();
        } else if (action == u"call list"_s) {
            fmViewCallData->ViewJobId = 1;
            fmViewCallData->Query();
        } else if (action == u"analysis"_s) {
            fmViewCallInfor->jobId = 1;
            fmViewCallInfor->Query();
        } else if (action == u"history"_s) {
            fmViewCalled->Query();
        } else if (action == u"per-agent"_s) {
            fmViewCalled_Analy->Query();
        } else if (action == u"per-minute"_s) {
            fmViewCallCnt->Query();
        } else if (action == u"agents"_s) {
            fmViewUser->Query();
        } else if (action == u"callbacks"_s) {
            fmViewCallback->Query1();
        } else if (action == u"leads"_s) {
            fmViewAdmit->Query1();
        } else if (action == u"do-not-call"_s) {
            fmViewInhibit->Query();
        } else if (action == u"announcements"_s) {
            fmEditMentFile->Query();
        } else if (action == u"audit"_s) {
            fmViewAudit->Query();
        } else if (action == u"settings"_s) {
            fmMain->bnEditSetupClick();
        } else if (action == u"rename"_s) {
            prompt.modalAnswers << [](QDialog *d) {
                auto *dialog = static_cast<TfmViewJob_Add *>(d);
                dialog->etjob_subject->setText(u"새 이름"_s);
                QTest::mouseClick(dialog->bnOK, Qt::LeftButton);
                return dialog->result();
            };
            fmViewJob->bnEditJobClick();
        } else if (action == u"distribute"_s) {
            const agents::AssignOutcome out = agents::assignRows(
                &fmMain->C1, u"admit"_s, u"ucode"_s, QString(), {{1, QString()}, {2, QString()}},
                {u"A"_s, u"B"_s}, 1000, u"lead.distribute"_s);
            return out.changed == 2 && !out.firstError.isSet();
        } else if (action == u"do-not-call add"_s) {
            fmViewInhibitSub->etNumber->setText(u"010-1234-5678"_s);
            fmViewInhibitSub->bnAddClick();
        } else {
            qWarning("no such action: %s", qPrintable(action));
            return false;
        }
        return true;
    }

    // What a write left in the database, as one text; empty for a read.
    QString result(const QString &action)
    {
        if (action == u"rename"_s)
            return value(u"SELECT GROUP_CONCAT(subject ORDER BY Id) FROM job"_s);
        if (action == u"distribute"_s)
            return value(u"SELECT CONCAT(GROUP_CONCAT(ucode ORDER BY Id), ' / ', "
                         "(SELECT COUNT(*) FROM audit WHERE action='lead.distribute'))"
                         " FROM admit"_s);
        if (action == u"do-not-call add"_s)
            return value(u"SELECT COUNT(*) FROM inhibit WHERE number='01012345678'"_s);
        return QString();
    }

private slots:
    void initTestCase()
    {
        QVERIFY2(server.start(), qPrintable(server.lastOutput()));
        QVERIFY2(server.load(), qPrintable(server.lastOutput()));
        server.exportForFixture();
        fx = std::make_unique<testsupport::DbFixture>(u"stall"_s);
        QVERIFY2(fx->recreate(), qPrintable(fx->lastError()));
        QVERIFY(fx->exec(
            u"DELETE FROM cnt; INSERT INTO cnt (admin, activeJob) VALUES ('Adm1n', 'job-7');"_s));
        CreateForms(testsupport::startRun(*fx, work.path(), u"Adm1n"_s));
        fmMain->Timer1.stop(); // the test drives every refresh
        fmMain->setAttribute(Qt::WA_DontShowOnScreen, true);
        fmMain->show();
        QVERIFY(fmMain->C1.isOpen());
        db::setWaitObserver(&box);
    }

    void init()
    {
        if (paused)
            QVERIFY(server.resume());
        paused = false;
        QVERIFY(fx->exec(u"DELETE FROM calldata; DELETE FROM admit; DELETE FROM job; "
                         "DELETE FROM inhibit; DELETE FROM audit; "
                         "INSERT INTO job (Id, subject) VALUES (1, '첫 작업'), (2, '둘째'); "
                         "INSERT INTO admit (Id, ucode) VALUES (1, ''), (2, '');"_s));
        // The shared connection open and answering, as before any action.
        stall::settle();
        QCOMPARE(value(u"SELECT 1"_s), u"1"_s);
        stall::settle();
    }

    void cleanupTestCase()
    {
        if (paused)
            server.resume();
        db::setWaitObserver(nullptr);
        // Requests to stop a statement reach the server once it goes on.
        QTRY_COMPARE_WITH_TIMEOUT(db::Connection::pendingStops(), 0, 60000);
        QTRY_COMPARE_WITH_TIMEOUT(db::Connection::pendingConnects(), 0, 60000);
        testsupport::stopRun();
        server.stop();
    }

    void stalledServer_data()
    {
        QTest::addColumn<QString>("action");
        QTest::addColumn<QString>("expected"); // what a write leaves; empty for a read
        // The window tells of a failed read in a box; the others keep their list empty.
        QTest::addColumn<bool>("tells");
        QTest::newRow("job list") << u"job list"_s << QString() << false;
        QTest::newRow("call list") << u"call list"_s << QString() << true;
        QTest::newRow("analysis") << u"analysis"_s << QString() << true;
        QTest::newRow("history") << u"history"_s << QString() << true;
        QTest::newRow("per-agent") << u"per-agent"_s << QString() << true;
        QTest::newRow("per-minute") << u"per-minute"_s << QString() << true;
        QTest::newRow("agents") << u"agents"_s << QString() << true;
        QTest::newRow("callbacks") << u"callbacks"_s << QString() << true;
        QTest::newRow("leads") << u"leads"_s << QString() << true;
        QTest::newRow("do-not-call") << u"do-not-call"_s << QString() << true;
        QTest::newRow("announcements") << u"announcements"_s << QString() << true;
        QTest::newRow("audit") << u"audit"_s << QString() << true;
        QTest::newRow("settings") << u"settings"_s << QString() << true;
        QTest::newRow("rename") << u"rename"_s << u"새 이름,둘째"_s << true;
        QTest::newRow("distribute") << u"distribute"_s << u"A,B / 1"_s << false;
        QTest::newRow("do-not-call add") << u"do-not-call add"_s << u"1"_s << true;
    }

    // The server stops before the action: the window thread keeps answering, the wait
    // box counts, "취소" ends the action with a failure told; after the server goes on
    // the same action succeeds, and a write is found once.
    void stalledServer()
    {
        QFETCH(QString, action);
        QFETCH(QString, expected);
        QFETCH(bool, tells);
        if (action == u"rename"_s) {
            fmViewJob->show();
            fmViewJob->Query();
            selectJob(1);
            stall::settle();
        }
        const QString before = result(action);
        testsupport::ScriptedPrompt prompt;
        stall::GapProbe probe;
        QElapsedTimer sinceCancel;
        QObject context;
        QTimer::singleShot(1500, &context, [&] {
            if (prompt.cancelWait())
                sinceCancel.start();
        });
        probe.start();
        QVERIFY(server.pause());
        paused = true;
        const bool done = act(action, prompt);
        const qint64 afterCancel = sinceCancel.isValid() ? sinceCancel.elapsed() : -1;
        probe.stop();
        QVERIFY(server.resume());
        paused = false;

        QVERIFY2(afterCancel >= 0,
                 qPrintable(u"no wait box to cancel was shown: "_s + prompt.allKinds().join(u' ') +
                            u" "_s + prompt.texts().join(u" | "_s)));
        QVERIFY2(afterCancel < 10000, qPrintable(QString::number(afterCancel)));
        QVERIFY2(probe.longest < 1000, qPrintable(QString::number(probe.longest)));
        QVERIFY(!prompt.waitOpen);
        QCOMPARE(prompt.waitTexts.value(0), u"서버 응답을 기다리고 있습니다… (0초)"_s);
        QVERIFY2(prompt.waitTexts.contains(u"서버 응답을 기다리고 있습니다… (1초)"_s),
                 qPrintable(prompt.waitTexts.join(u'|')));
        const qsizetype box = prompt.allKinds().indexOf(u"wait"_s);
        QVERIFY(box >= 0);
        QCOMPARE(prompt.shown.at(box).detail, u"취소"_s);
        QCOMPARE(stall::toldFailure(prompt), tells);
        // Korean only: the reason in the client library's words went to the log.
        for (const auto &s : prompt.shown) {
            const QString said = s.text + u'\n' + s.detail;
            QVERIFY2(!stall::englishProse().match(said).hasMatch(), qPrintable(said));
        }
        QVERIFY(tells || !done);
        stall::settle();
        QCOMPARE(result(action), before); // nothing of the stopped action was kept
        // A streamed read let go at 취소 ends by itself once the server goes on: its
        // worker closes its connection and is joined, the window thread never waited.
        QTRY_COMPARE_WITH_TIMEOUT(db::stream::Reader::lettingGo(), 0, 30000);

        // The operator tries again once the server answers: a new action.
        prompt.shown.clear();
        prompt.waitTexts.clear();
        stall::settle();
        if (action == u"rename"_s) {
            // The list let go of its rows with the lost connection: read again, as the
            // window's refresh button does.
            QVERIFY(fmViewJob->Query());
            selectJob(1);
            prompt.modalAnswers.clear();
        }
        QVERIFY(act(action, prompt));
        QVERIFY2(!stall::toldFailure(prompt),
                 qPrintable(prompt.allKinds().join(u' ') + u": "_s + prompt.texts().join(u" | "_s)));
        QVERIFY(!prompt.allKinds().contains(u"wait"_s));
        QVERIFY2(result(action) == expected,
                 qPrintable(result(action) + u" after "_s + prompt.allKinds().join(u' ')));
        fmViewJob->hide();
    }

    // A server stopped in the middle of a transaction: 취소 ends the wait, the rest of
    // the action fails at once, and the server takes back what the transaction did when
    // it goes on (the statement that was waiting included); nothing of it is committed.
    void stoppedTransactionIsTakenBack()
    {
        testsupport::ScriptedPrompt prompt;
        prompt.waitAnswers << true;
        db::Command cmd(&fmMain->C1);
        QVERIFY(cmd.execute(u"START TRANSACTION"_s));
        QVERIFY(cmd.execute(u"INSERT INTO inhibit (number) VALUES ('0101111')"_s));
        QVERIFY(server.pause());
        paused = true;
        QVERIFY(!cmd.execute(u"INSERT INTO inhibit (number) VALUES ('0102222')"_s));
        QVERIFY(!cmd.execute(u"COMMIT"_s));
        QVERIFY(server.resume());
        paused = false;
        QCOMPARE(prompt.allKinds(), QStringList {u"wait"_s});
        stall::settle();
        QCOMPARE(value(u"SELECT COUNT(*) FROM inhibit"_s), u"0"_s);
    }

    // A statement fails inside a transaction and the server stops right after its answer:
    // asking the server whether the transaction is still open waits for it as any
    // statement does (box, "취소"), and the transaction is taken back.
    void stallAfterAFailureInATransaction()
    {
        testsupport::ScriptedPrompt prompt;
        prompt.waitAnswers << false << true;
        db::Command cmd(&fmMain->C1);
        QVERIFY(cmd.execute(u"START TRANSACTION"_s));
        QVERIFY(cmd.execute(u"INSERT INTO inhibit (number) VALUES ('0101111')"_s));
        // The failing statement waits long enough to be said over; the server stops
        // as soon as its answer is in.
        QObject context;
        bool armed = true;
        connect(&fmMain->C1, &db::Connection::waitOver, &context, [&] {
            if (!armed)
                return;
            armed = false;
            paused = server.pause();
        });
        stall::GapProbe probe;
        probe.start();
        QVERIFY(!cmd.execute(u"DO SLEEP(1.5); SELECT * FROM no_such_table"_s));
        probe.stop();
        const db::Error failure = cmd.lastError();
        QVERIFY(!cmd.execute(u"COMMIT"_s));
        QVERIFY(paused);
        QVERIFY(server.resume());
        paused = false;
        QCOMPARE(failure.code, 1146u);
        QVERIFY2(probe.longest < 1000, qPrintable(QString::number(probe.longest)));
        QCOMPARE(prompt.allKinds(), (QStringList {u"wait"_s, u"wait"_s}));
        stall::settle();
        QCOMPARE(value(u"SELECT COUNT(*) FROM inhibit"_s), u"0"_s);
    }

    // The connection was lost and the server stopped: the next action's connect waits
    // for it, and "취소" ends that action at once, leaving the connect to its worker
    // (which nothing can cut short). Once the server goes on, the left connect ends by
    // itself and the next action connects and reads.
    void stoppedConnectIsLeftToItsWorker()
    {
        testsupport::ScriptedPrompt prompt;
        QVERIFY(server.pause());
        paused = true;
        prompt.waitAnswers << true;
        QVERIFY(value(u"SELECT COUNT(*) FROM job"_s).startsWith(u"<error"_s));
        QVERIFY(fmMain->C1.isLost());
        stall::settle(); // a new action opens the connection again

        prompt.shown.clear();
        stall::GapProbe probe;
        QElapsedTimer sinceCancel;
        QObject context;
        QTimer::singleShot(1500, &context, [&] {
            if (prompt.cancelWait())
                sinceCancel.start();
        });
        probe.start();
        QVERIFY(act(u"agents"_s, prompt));
        const qint64 afterCancel = sinceCancel.isValid() ? sinceCancel.elapsed() : -1;
        probe.stop();
        // The connect is still waiting for the stopped server: the window did not.
        const int left = db::Connection::pendingConnects();
        QVERIFY(server.resume());
        paused = false;
        QCOMPARE(left, 1);
        QVERIFY2(afterCancel >= 0, qPrintable(prompt.allKinds().join(u' ')));
        QVERIFY2(afterCancel < 10000, qPrintable(QString::number(afterCancel)));
        QVERIFY2(probe.longest < 1000, qPrintable(QString::number(probe.longest)));
        QVERIFY(stall::toldFailure(prompt));
        for (const auto &s : prompt.shown)
            QVERIFY2(!stall::englishProse().match(s.text + u'\n' + s.detail).hasMatch(),
                     qPrintable(s.detail));
        QVERIFY(!prompt.waitOpen);

        QTRY_COMPARE_WITH_TIMEOUT(db::Connection::pendingConnects(), 0, 60000);
        stall::settle();
        prompt.shown.clear();
        QVERIFY(act(u"agents"_s, prompt));
        QVERIFY2(!stall::toldFailure(prompt), qPrintable(prompt.texts().join(u" | "_s)));
        QCOMPARE(value(u"SELECT COUNT(*) FROM job"_s), u"2"_s);
    }

    // The main window's status bar and dashboard say that the server does not answer
    // while the refresh waits for it, and clear themselves once it answers.
    void statusSaysServerSilentAndRecovers()
    {
        testsupport::ScriptedPrompt prompt;
        QObject context;
        QString during;
        QString dashboardDuring;
        bool dashboardShown = false;
        QTimer::singleShot(1600, &context, [&] {
            during = fmMain->lbDbState->text();
            dashboardDuring = fmMain->lbDashState->text();
            dashboardShown = fmMain->lbDashState->isVisibleTo(fmMain);
            paused = !server.resume();
        });
        QVERIFY(server.pause());
        paused = true;
        fmMain->Timer1Timer();
        fmMain->Timer1.stop();
        QCOMPARE(during, u"서버 응답 없음 (1초)"_s);
        QCOMPARE(dashboardDuring, during);
        QVERIFY(dashboardShown);
        QCOMPARE(fmMain->lbDbState->text(), QString());
        QVERIFY(!fmMain->lbDashState->isVisibleTo(fmMain));
        QVERIFY(!fmMain->C1.isLost());
    }

    // Short statements one after another, as an action of many runs them: once they have
    // used the quiet wait between them, the next ones run the window thread's events
    // while their workers work, so the window thread is not held for the sum of their
    // waits (each short enough to be waited for without running events).
    void shortStatementsInARowLetEventsRun()
    {
        QObject context;
        int doneWhenRan = -1; // statements ended when the posted call ran
        int done = 0;
        const int statements = 10;
        bool ok = true;
        // Run from the event loop, as an action started by the operator.
        QEventLoop loop;
        QTimer::singleShot(0, &loop, [&] {
            // Runs at the next events the window thread takes.
            QMetaObject::invokeMethod(
                &context, [&] { doneWhenRan = done; }, Qt::QueuedConnection);
            db::Query q(&fmMain->C1);
            for (int i = 0; i < statements && ok; ++i) {
                q.setSql(u"SELECT SLEEP(0.004)"_s);
                ok = q.open();
                done += ok ? 1 : 0;
            }
            loop.quit();
        });
        loop.exec();
        QVERIFY(ok);
        QVERIFY2(doneWhenRan >= 0 && doneWhenRan < statements,
                 qPrintable(QString::number(doneWhenRan)));
    }

    void startedWhileAnotherWaits_data()
    {
        QTest::addColumn<QString>("starter");
        // Started by events run while the first statement waits: the main window's
        // refresh tick, a window's statement (a timer that clicks a window, or a box's
        // button), a streamed read that would wait inside the wait, a statement on a
        // second connection between the waiting action's statements, and news from the
        // call server that reads the announcement list again.
        QTest::newRow("refresh tick") << u"refresh tick"_s;
        QTest::newRow("write on the shared connection") << u"write"_s;
        QTest::newRow("streamed read on the shared connection") << u"streamed"_s;
        QTest::newRow("statement on another connection") << u"other"_s;
        QTest::newRow("announcement list news") << u"news"_s;
    }

    // A statement waits for a stopped server; an event run meanwhile starts a second
    // one. The second never reaches the server (the server's own log of statements is
    // the witness), nothing says so in English, a tick is skipped and news is read once
    // the wait is over; the first ends well once the server goes on.
    void startedWhileAnotherWaits()
    {
        QFETCH(QString, starter);
        QVERIFY(fx->exec(u"SET GLOBAL log_output='TABLE'; SET GLOBAL general_log=1; "
                         "TRUNCATE mysql.general_log;"_s));
        db::Connection other;
        QVERIFY(other.open(fmMain->C1.settings()));
        fmEditMentFile->show();
        fmEditMentFile->Query();
        fmEditMentFile->Q21.close();
        stall::settle();

        testsupport::ScriptedPrompt prompt;
        QObject context;
        bool busyThen = false;
        bool tickSkipped = false;
        db::Error second;
        QTimer::singleShot(150, &context, [&] {
            busyThen = fmMain->C1.isBusy();
            if (starter == u"refresh tick"_s) {
                fmMain->Timer1Timer();
                tickSkipped = !fmMain->Timer1.isActive();
            } else if (starter == u"write"_s) {
                db::Command cmd(&fmMain->C1);
                cmd.execute(u"INSERT INTO job (Id, subject) VALUES (8, 'second-write')"_s);
                second = cmd.lastError();
            } else if (starter == u"streamed"_s) {
                db::Query q(&fmMain->C1);
                q.setStreamed(true);
                q.setSql(u"SELECT Id, 'second-streamed' FROM job"_s);
                q.open();
                second = q.lastError();
            } else if (starter == u"other"_s) {
                db::Query q(&other);
                q.setSql(u"SELECT 'second-other'"_s);
                q.open();
                second = q.lastError();
            } else if (starter == u"news"_s) {
                fmEditMentFile->ServerListChanged();
            }
        });
        QTimer::singleShot(1200, &context, [&] { paused = !server.resume(); });
        QVERIFY(server.pause());
        paused = true;
        fmMain->Timer1.stop();
        db::Command first(&fmMain->C1);
        const bool firstDone =
            first.execute(u"INSERT INTO job (Id, subject) VALUES (7, 'first-write')"_s);
        QVERIFY(!paused);
        stall::settle(200);
        fmEditMentFile->hide();
        // The server's log is read as root; the count is kept where the console reads it.
        QVERIFY(fx->exec(u"SET GLOBAL general_log=0; DROP TABLE IF EXISTS seen; "
                         "CREATE TABLE seen AS SELECT COUNT(*) AS n FROM mysql.general_log "
                         "WHERE argument LIKE '%second-%' AND argument NOT LIKE '%general_log%'"_s));

        QVERIFY(busyThen);
        QVERIFY2(firstDone, qPrintable(first.lastError().message));
        QCOMPARE(value(u"SELECT GROUP_CONCAT(subject ORDER BY Id) FROM job WHERE Id > 2"_s),
                 u"first-write"_s);
        QCOMPARE(value(u"SELECT n FROM seen"_s), u"0"_s);
        if (starter == u"refresh tick"_s)
            QVERIFY(tickSkipped);
        if (starter == u"write"_s || starter == u"streamed"_s || starter == u"other"_s)
            QVERIFY(second.isSet());
        // The operator's words only; the client library's went to the log.
        QVERIFY2(!stall::englishProse().match(second.message).hasMatch(),
                 qPrintable(second.message));
        for (const auto &s : prompt.shown) {
            const QString said = s.text + u'\n' + s.detail;
            QVERIFY2(!stall::englishProse().match(said).hasMatch(), qPrintable(said));
        }
        if (starter == u"news"_s) {
            // Nothing told; the list was read once the wait was over.
            QVERIFY2(!stall::toldFailure(prompt), qPrintable(prompt.texts().join(u" | "_s)));
            QVERIFY(fmEditMentFile->Q21.isOpen());
        }
        QVERIFY(!fmMain->C1.isBusy());
    }
};

VANTO_TEST_MAIN(TestStall)
#include "tst_stall.moc"
