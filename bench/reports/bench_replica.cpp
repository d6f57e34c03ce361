// The connected-call history read from a replica against the same read from the primary
// (1,000,000 calls over 31 days, opened in the history window, best of BENCH_RUNS), and
// the call server's kind of work on the primary (single-row INSERTs into `called`) per
// second, alone and while the history is read again and again on the replica.
// Starts a primary and a replica of its own (bench/reports/run-replica).

#include "app/Forms.h"
#include "app/TfmMain.h"
#include "bench/BenchPorts.h"
#include "reports/ReportReading.h"
#include "reports/TfmViewCalled.h"
#include "session/Session.h"
#include "session/Settings.h"
#include "support/DbFixture.h"
#include "support/ReplicaPair.h"
#include "support/ScriptedPrompt.h"

#include <QApplication>
#include <QDateEdit>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <thread>

#include <sched.h>

using namespace Qt::StringLiterals;

namespace {

double openHistory(int runs, int *rows)
{
    double best = 1e9;
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer clock;
        clock.start();
        fmViewCalled->bnSearchClick();
        fmViewCalled->Q2_21.fetchAll();
        best = std::min(best, clock.nsecsElapsed() / 1e9);
        *rows = fmViewCalled->Q2_21.recordCount();
    }
    return best;
}

// Puts every thread of a process on one core (taskset -a); true when it worked.
bool pinProcess(qint64 pid, int core)
{
    if (pid <= 0)
        return false;
    QProcess p;
    p.start(u"taskset"_s, {u"-apc"_s, QString::number(core), QString::number(pid)});
    return p.waitForFinished(10000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

// Puts the calling thread on one core.
void pinThread(int core)
{
    cpu_set_t set;
    CPU_ZERO(&set);
    CPU_SET(core, &set);
    sched_setaffinity(0, sizeof set, &set);
}

// Single-row INSERTs on a connection of its own for the given time; rows per second.
double insertRate(const db::ConnectionSettings &server, double seconds)
{
    db::Connection c;
    if (!c.open(server))
        return -1;
    db::Command cmd(&c);
    QElapsedTimer clock;
    clock.start();
    long n = 0;
    while (clock.nsecsElapsed() / 1e9 < seconds) {
        if (!cmd.execute(u"INSERT INTO called (date, time, number, phone, ucode, calltime) "
                         u"VALUES ('2026-03-01', CURTIME(), '01012345678', '07012345678', "
                         u"'01', 30)"_s))
            return -1;
        ++n;
    }
    return n / (clock.nsecsElapsed() / 1e9);
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int runs = qEnvironmentVariableIntValue("BENCH_RUNS") > 0
        ? qEnvironmentVariableIntValue("BENCH_RUNS")
        : 3;
    testsupport::ReplicaPair pair;
    const QString started = pair.start();
    if (!started.isEmpty()) {
        std::fprintf(stderr, "servers: %s\n", qPrintable(started));
        return 1;
    }
    struct Stop
    {
        testsupport::ReplicaPair &p;
        ~Stop() { p.stop(); }
    } stop {pair};
    pair.primary.exportForFixture();
    testsupport::DbFixture fx(u"bench_replica"_s);
    if (!fx.recreate()) {
        std::fprintf(stderr, "database: %s\n", qPrintable(fx.lastError()));
        return 1;
    }
    std::printf("filling `called` on the primary: 1,000,000 rows over 31 days ...\n");
    std::fflush(stdout);
    QElapsedTimer fill;
    fill.start();
    bool filled = fx.exec(u"INSERT INTO cnt (admin) VALUES ('Adm1n')"_s);
    for (int day = 0; filled && day < 31; ++day)
        filled = fx.exec(
            u"INSERT INTO called (date, time, number, phone, ucode, calltime, waittime, played,"
            u" stopped, result)"
            u" SELECT '2026-01-01' + INTERVAL %1 DAY, SEC_TO_TIME(28800 + seq * 43200 DIV 32258),"
            u"  CONCAT('010', LPAD((seq * 7919 + %1) % 100000000, 8, '0')), '07012345678',"
            u"  LPAD(seq % 100, 2, '0'), seq % 300, seq % 40, seq % 2, (seq DIV 2) % 2, seq % 7"
            u" FROM seq_1_to_%2"_s.arg(day)
                .arg(day == 30 ? 1000000 - 30 * 32258 : 32258));
    if (!filled || !pair.sync(900)) {
        std::fprintf(stderr, "fill: %s\n", qPrintable(fx.lastError()));
        return 1;
    }
    std::printf("filled and replicated in %.1f s\n", fill.nsecsElapsed() / 1e9);

    QTemporaryDir work;
    testsupport::ScriptedPrompt prompt;
    const QDate from(2026, 1, 1), to(2026, 1, 31);
    double times[2] = {0, 0};
    int rows[2] = {0, 0};
    for (int onReplica = 0; onReplica < 2; ++onReplica) {
        AppSettings settings = bench::benchSettings();
        settings.server = fx.serverSettings();
        if (onReplica) {
            settings.reports = fx.serverSettings();
            settings.reports.port = pair.replica.port();
        }
        session::Session run(work.path(), QString(), settings);
        run.logIn(fx.env().host, u"Adm1n"_s);
        CreateForms(run);
        fmMain->Timer1.stop();
        fmMain->show();
        fmMain->Timer1.stop();
        fmViewCalled->show();
        if (fmViewCalled->Reading->onReplica() != bool(onReplica)) {
            std::fprintf(stderr, "the history did not read where it should\n");
            return 1;
        }
        fmViewCalled->dpFrom->setDate(from);
        fmViewCalled->dpTo->setDate(to);
        times[onReplica] = openHistory(runs, &rows[onReplica]);
        DestroyForms();
    }
    std::printf("history, 31 days (%d / %d rows), all rows arrived, best of %d:\n", rows[0],
                rows[1], runs);
    std::printf("  from the replica %7.3f s   from the primary %7.3f s   ratio %5.2f  (goal <= "
                "1.1)\n",
                times[1], times[0], times[0] > 0 ? times[1] / times[0] : 0.0);

    // The call server's INSERTs on the primary, alone and while the history is read on
    // the replica over and over: first as the processes fall on this machine's cores,
    // then with the primary and its client on core 0 and the replica and its reader on
    // core 1, which stands in for a replica on a machine of its own.
    const double seconds = 10;
    auto measureInserts = [&](bool pinned) {
        if (pinned && (!pinProcess(pair.primary.pid(), 0) || !pinProcess(pair.replica.pid(), 1))) {
            std::fprintf(stderr, "could not pin the servers to cores\n");
            return;
        }
        double alone = 0;
        std::thread([&] {
            if (pinned)
                pinThread(0);
            alone = insertRate(fx.serverSettings(), seconds);
        }).join();
        std::atomic<bool> reading {true};
        std::atomic<int> reads {0};
        std::thread reader([&] {
            if (pinned)
                pinThread(1);
            db::ConnectionSettings r = fx.serverSettings();
            r.port = pair.replica.port();
            db::Connection c;
            if (!c.open(r))
                return;
            db::Query q(&c);
            q.setStreamed(true);
            while (reading) {
                q.setSql(u"SELECT *,TIME_FORMAT(time,'%H:%i:%s') mytime FROM called WHERE date "
                         u"BETWEEN '2026-01-01' AND '2026-01-31' ORDER BY Id ;"_s);
                if (!q.open() || !q.fetchAll())
                    return;
                q.clear();
                ++reads;
            }
        });
        double busy = 0;
        std::thread([&] {
            if (pinned)
                pinThread(0);
            busy = insertRate(fx.serverSettings(), seconds);
        }).join();
        reading = false;
        reader.join();
        std::printf("INSERTs into called on the primary, %.0f s each%s: alone %.0f/s, while the "
                    "history is read on the replica (%d reads) %.0f/s, ratio %.2f\n",
                    seconds, pinned ? ", primary on core 0, replica on core 1" : "", alone,
                    reads.load(), busy, alone > 0 ? busy / alone : 0.0);
    };
    measureInserts(false);
    measureInserts(true);
    return 0;
}
