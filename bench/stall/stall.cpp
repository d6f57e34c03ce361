// The window thread's longest pause while the windows read and write, with the server
// answering and with it stopped (SIGSTOP) until the wait box's 취소 is pressed 1.5 s
// into the wait. A timer on the window thread every 2 ms records the longest gap
// between its runs; the reference is the same timer with nothing else running.
// Prints one line per action and the load average beside the figures.
//   bench/stall/run [rounds] [action]

#include "DbServer.h"
#include "bench/BenchPorts.h"

#include "agents/Distribution.h"
#include "agents/TfmViewAdmit.h"
#include "agents/TfmViewCallback.h"
#include "agents/TfmViewUser.h"
#include "app/Forms.h"
#include "app/ServerWait.h"
#include "app/TfmMain.h"
#include "campaign/TfmEditMentFile.h"
#include "campaign/TfmViewCallData.h"
#include "campaign/TfmViewCallInfor.h"
#include "campaign/TfmViewJob.h"
#include "inhibit/TfmViewInhibit.h"
#include "inhibit/TfmViewInhibitSub.h"
#include "platform/db/Connection.h"
#include "platform/db/Query.h"
#include "reports/TfmViewAudit.h"
#include "reports/TfmViewCallCnt.h"
#include "reports/TfmViewCalled.h"
#include "reports/TfmViewCalled_Analy.h"
#include "support/DbFixture.h"
#include "support/ScriptedPrompt.h"
#include "support/TestRun.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdio>
#include <functional>

using namespace Qt::StringLiterals;

namespace {

// Runs a nested event loop for ms milliseconds so that queued events, timers and deferred
// deletions get processed before the next step; 200 ms at start-up, 20 ms by default between
// steps.
void settle(int ms = 20)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

// Returns the first three space-separated fields of /proc/loadavg, the 1, 5 and 15 minute load
// averages, or "?" where the file cannot be opened.
QString loadAverage()
{
    QFile f(u"/proc/loadavg"_s);
    if (!f.open(QIODevice::ReadOnly))
        return u"?"_s;
    return QString::fromLatin1(f.readAll()).section(u' ', 0, 2);
}

// Runs what and returns the longest gap (ms) between two runs of a 2 ms timer.
qint64 longestPause(const std::function<void()> &what)
{
    // The probe fires only when the window thread gets back to its event loop, so a gap longer
    // than 2 ms means the thread was busy in the action or elsewhere.
    QTimer probe;
    probe.setInterval(2);
    QElapsedTimer since;
    qint64 longest = 0;
    QObject::connect(&probe, &QTimer::timeout, &probe,
                     [&] { longest = qMax(longest, since.restart()); });
    // Each tick restarts the clock and keeps the largest elapsed time since the previous tick.
    since.start();
    probe.start();
    // Started from the event loop, as the operator's click starts an action.
    QEventLoop loop;
    // A zero-delay single shot runs the action inside loop.exec(), so the probe is already live
    // while the action starts; any nested loop the action opens, such as the wait box, lets the
    // probe keep ticking.
    QTimer::singleShot(0, &loop, [&] {
        what();
        loop.quit();
    });
    loop.exec();
    probe.stop();
    // The time since the last tick is taken once more, so a stall between the final tick and the
    // action's return also counts.
    return qMax(longest, since.elapsed());
}

struct Action
{
    const char *name;
    std::function<void()> run;
};

} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    // A non-numeric rounds argument gives 0 from atoi and is raised to 1.
    const int rounds = argc > 1 ? qMax(1, atoi(argv[1])) : 3;
    const QString only = argc > 2 ? QString::fromLocal8Bit(argv[2]) : QString(); // one action
    dbloss::DbServer server;
    if (!server.start() || !server.load()) {
        std::fprintf(stderr, "server: %s\n", qPrintable(server.lastOutput()));
        return 1;
    }
    server.exportForFixture();
    testsupport::DbFixture fx(u"stallbench"_s);
    // The cnt row holds the admin name used to log in below; jobs 1 and 2 give the call-list and
    // analysis actions a job to read.
    if (!fx.recreate() ||
        !fx.exec(u"DELETE FROM cnt; INSERT INTO cnt (admin) VALUES ('Adm1n');"
                 "INSERT INTO job (Id, subject) VALUES (1, '첫 작업'), (2, '둘째');"_s)) {
        std::fprintf(stderr, "fixture: %s\n", qPrintable(fx.lastError()));
        return 1;
    }
    QTemporaryDir work;
    testsupport::ScriptedPrompt prompt;
    ServerWaitBox box;
    // Database waits are reported to this box; it is detached again before it goes out of scope at
    // the end.
    db::setWaitObserver(&box);
    CreateForms(testsupport::startRun(fx, work.path(), u"Adm1n"_s, bench::benchSettings()));
    // The main window's own timer is stopped so that its periodic refresh does not add pauses to
    // the figures.
    fmMain->Timer1.stop();
    // The window is shown, so its show-time code runs, without appearing on a screen.
    fmMain->setAttribute(Qt::WA_DontShowOnScreen, true);
    fmMain->show();

    int dnc = 0;
    const QList<Action> actions {
        {"job list",
         [] {
             fmViewJob->Query();
         }},
        {"call list",
         [] {
             fmViewCallData->ViewJobId = 1;
             fmViewCallData->Query();
         }},
        {"analysis",
         [] {
             fmViewCallInfor->jobId = 1;
             fmViewCallInfor->Query();
         }},
        {"history",
         [] {
             fmViewCalled->Query();
         }},
        {"per-agent",
         [] {
             fmViewCalled_Analy->Query();
         }},
        {"per-minute",
         [] {
             fmViewCallCnt->Query();
         }},
        {"agents",
         [] {
             fmViewUser->Query();
         }},
        {"callbacks",
         [] {
             fmViewCallback->Query1();
         }},
        {"leads",
         [] {
             fmViewAdmit->Query1();
         }},
        {"do-not-call",
         [] {
             fmViewInhibit->Query();
         }},
        {"announcements",
         [] {
             fmEditMentFile->Query();
         }},
        {"audit",
         [] {
             fmViewAudit->Query();
         }},
        {"settings",
         [] {
             fmMain->bnEditSetupClick();
         }},
        {"refresh",
         [] {
             fmMain->Timer1Timer();
             // Stopped again after the refresh, whatever state Timer1Timer leaves the timer in, so
             // it cannot tick during later measurements.
             fmMain->Timer1.stop();
         }},
        {"distribute",
         [] {
             agents::assignRows(&fmMain->C1, u"admit"_s, u"ucode"_s, QString(), {{1, QString()}},
                                {u"A"_s}, 1000, u"lead.distribute"_s);
         }},
        {"do-not-call add",
         [&dnc] {
             // Each add uses a new number: the first call gives 0101234 followed by 0001, that is
             // 01012340001, the next 01012340002, across both phases of every round.
             fmViewInhibitSub->etNumber->setText(
                 u"0101234%1"_s.arg(++dnc, 4, 10, QLatin1Char('0')));
             fmViewInhibitSub->bnAddClick();
         }},
    };

    settle(200);
    qint64 reference = 0;
    // The reference is the worst probe gap over all rounds while only a 300 ms settle runs.
    for (int r = 0; r < rounds; ++r)
        reference = qMax(reference, longestPause([] { settle(300); }));
    std::printf("load average %s; reference (the probe alone, 300 ms): %lld ms\n",
                qPrintable(loadAverage()), static_cast<long long>(reference));
    std::printf("%-16s %12s %12s %14s\n", "action", "answering", "stopped", "cancel->end");
    qint64 worstAnswering = 0;
    qint64 worstStopped = 0;
    for (const Action &a : actions) {
        // With a second argument, only the action of exactly that name is measured.
        if (!only.isEmpty() && only != QLatin1String(a.name))
            continue;
        qint64 answering = 0;
        qint64 stopped = 0;
        qint64 ended = 0;
        for (int r = 0; r < rounds; ++r) {
            // Before every round, row 1 of admit gets an empty ucode again, so each distribute
            // round starts from the same row state.
            fx.exec(u"UPDATE admit SET ucode='' WHERE Id=1"_s);
            settle();
            // The connection open and answering first, as before any action.
            db::Query ping(&fmMain->C1);
            ping.setSql(u"SELECT 1"_s);
            // A first round trip opens the connection and gets an answer, so the answering figure
            // leaves out connecting.
            ping.open();
            settle();
            answering = qMax(answering, longestPause(a.run));
            settle();
            QElapsedTimer sinceCancel;
            QObject context;
            // The single shot is tied to context, so it is dropped with it when the action ends
            // within 1.5 s; sinceCancel becomes valid only when cancelWait returns true.
            QTimer::singleShot(1500, &context, [&] {
                if (prompt.cancelWait())
                    sinceCancel.start();
            });
            // With the server stopped, the action waits on it until the cancel above, and the
            // probe measures the window thread meanwhile.
            server.pause();
            stopped = qMax(stopped, longestPause(a.run));
            // The largest cancel-to-end time over the rounds; -1 when no round reached a cancel.
            ended = qMax(ended, sinceCancel.isValid() ? sinceCancel.elapsed() : -1);
            server.resume();
            settle();
        }
        worstAnswering = qMax(worstAnswering, answering);
        worstStopped = qMax(worstStopped, stopped);
        std::printf("%-16s %9lld ms %9lld ms %11lld ms\n", a.name,
                    static_cast<long long>(answering), static_cast<long long>(stopped),
                    static_cast<long long>(ended));
        std::fflush(stdout);
    }
    std::printf("longest pause: %lld ms answering, %lld ms stopped (goal 50 ms; %.1fx and "
                "%.1fx the reference); load average %s\n",
                static_cast<long long>(worstAnswering), static_cast<long long>(worstStopped),
                double(worstAnswering) / qMax<qint64>(1, reference),
                double(worstStopped) / qMax<qint64>(1, reference), qPrintable(loadAverage()));
    db::setWaitObserver(nullptr);
    testsupport::stopRun();
    // Waits at most 600 times 100 ms, one minute, for pending connection stops to finish before
    // the server is stopped.
    for (int i = 0; i < 600 && db::Connection::pendingStops() > 0; ++i)
        settle(100);
    server.stop();
    return 0;
}
