// What the audit trail adds, in one run against the private test server (scripts/db):
//   1. 10,000 leads distributed by agents::assignRows, with and without the audit row
//      written in its transaction;
//   2. a call-list import of N lines (default 1,000,000) through import::BulkImport,
//      without and with its audit row (file digest and insert);
//   3. the audit window showing its first rows of a 1,000,000-row table.
// Both costs are measured in pairs: each pair runs the work once without and once with
// the row, the order alternating from pair to pair, and the figure is the median of the
// pairs' ratios with its spread (quartiles, extremes) and a 95 % interval of that median.
// Runs drift and cluster with the machine's other work; a pair's two runs share most of
// it, so the ratios are much tighter than the runs.
//
//   bench_audit [IMPORT_LINES]    (environment as scripts/test sets it)
//   BENCH_PAIRS (default 41) pairs of distributions, BENCH_IMPORT_PAIRS (default 5) of imports

#include "agents/Distribution.h"
#include "app/Forms.h"
#include "app/TfmMain.h"
#include "audit/Audit.h"
#include "bench/BenchPorts.h"
#include "import/BulkImport.h"
#include "import/ImportAudit.h"
#include "platform/grid/DbGrid.h"
#include "reports/TfmViewAudit.h"
#include "support/DbFixture.h"
#include "support/TestRun.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

double median(QVector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.at(v.size() / 2);
}

// Paired runs of the same work without and with the extra step.
struct Pairs
{
    QVector<double> without, with;
};

// Value at a fraction of the sorted list (linear between neighbours).
double quantile(QVector<double> v, double at)
{
    std::sort(v.begin(), v.end());
    const double pos = at * (v.size() - 1);
    const int below = int(pos);
    const int above = std::min(below + 1, int(v.size()) - 1);
    return v.at(below) + (v.at(above) - v.at(below)) * (pos - below);
}

// The overhead of the pairs: the median of the runs and of the pairs' ratios, the ratios'
// quartiles and extremes, and a distribution-free 95 % interval of the median ratio (the
// order statistics n/2 -+ 0.98 sqrt(n), from the binomial distribution of the signs).
void reportPairs(const char *what, const Pairs &p, const char *unit, double scale)
{
    QVector<double> ratios;
    for (int i = 0; i < p.without.size(); ++i)
        ratios << p.with.at(i) / p.without.at(i);
    QVector<double> sorted = ratios;
    std::sort(sorted.begin(), sorted.end());
    const int n = int(sorted.size());
    const double half = 0.98 * std::sqrt(double(n));
    const int lo = std::max(0, int(std::floor(n / 2.0 - half)));
    const int hi = std::min(n - 1, int(std::ceil(n / 2.0 + half)) - 1);
    auto pct = [](double r) {
        return (r - 1) * 100;
    };
    std::printf("%s, %d pairs: without %.1f %s, with %.1f %s (medians of the runs; runs from "
                "%.1f to %.1f %s)\n",
                what, n, median(p.without) * scale, unit, median(p.with) * scale, unit,
                std::min(*std::min_element(p.without.begin(), p.without.end()),
                         *std::min_element(p.with.begin(), p.with.end())) *
                    scale,
                std::max(*std::max_element(p.without.begin(), p.without.end()),
                         *std::max_element(p.with.begin(), p.with.end())) *
                    scale,
                unit);
    std::printf("  paired overhead: median %+.1f %%, 95 %% interval of the median %+.1f %% to "
                "%+.1f %%; quartiles %+.1f %% and %+.1f %%, extremes %+.1f %% and %+.1f %% "
                "(goal < 5 %%)\n",
                pct(quantile(ratios, 0.5)), pct(sorted.at(lo)), pct(sorted.at(hi)),
                pct(quantile(ratios, 0.25)), pct(quantile(ratios, 0.75)), pct(sorted.first()),
                pct(sorted.last()));
}

int envCount(const char *name, int fallback)
{
    const int v = qEnvironmentVariableIntValue(name);
    return v > 0 ? v : fallback;
}

double loadAverage()
{
    QFile f(QStringLiteral("/proc/loadavg"));
    return f.open(QIODevice::ReadOnly) ? f.readAll().split(' ').value(0).toDouble() : -1;
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int importLines = argc > 1 ? atoi(argv[1]) : 1000000;
    testsupport::DbFixture fx(QStringLiteral("benchaudit"));
    if (!fx.recreate()) {
        std::fprintf(stderr, "%s\n", qPrintable(fx.lastError()));
        return 1;
    }
    QTemporaryDir work;
    fx.exec(QStringLiteral("DELETE FROM cnt; INSERT INTO cnt (admin) VALUES ('a');"
                           "INSERT INTO job (Id,subject) VALUES (1,'bench');"));
    audit::setSession(QStringLiteral("bench"), QStringLiteral("bench-host"));
    CreateForms(
        testsupport::startRun(fx, work.path(), QStringLiteral("a"), bench::benchSettings()));
    fmMain->Timer1.stop();
    fmMain->show();
    db::Connection *c = &fmMain->C1;
    std::printf("load average at start: %.2f\n", loadAverage());

    // 1. Distribution of 10,000 leads to 7 consultants.
    const int leads = 10000;
    fx.exec(QStringLiteral("DELETE FROM admit;"));
    QString fill = QStringLiteral("INSERT INTO admit (Id,ucode) VALUES ");
    for (int i = 1; i <= leads; ++i)
        fill += QStringLiteral("%1(%2,'')").arg(i > 1 ? QStringLiteral(",") : QString()).arg(i);
    fx.exec(fill);
    const QStringList codes = {QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C"),
                               QStringLiteral("D"), QStringLiteral("E"), QStringLiteral("F"),
                               QStringLiteral("G")};
    QVector<agents::ListedRow> rows;
    for (int i = 1; i <= leads; ++i)
        rows.append({i, QString()});
    const QStringList targets = agents::roundRobin(leads, codes);
    Pairs distribution;
    const int pairs = envCount("BENCH_PAIRS", 41);
    for (int pair = 0; pair < pairs; ++pair) {
        for (bool withAudit : {pair % 2 == 1, pair % 2 == 0}) {
            fx.exec(QStringLiteral("UPDATE admit SET ucode='';"));
            QElapsedTimer t;
            t.start();
            const agents::AssignOutcome out = agents::assignRows(
                c, QStringLiteral("admit"), QStringLiteral("ucode"), QString(), rows, targets, 1000,
                withAudit ? QStringLiteral("lead.distribute") : QString());
            const double ms = t.nsecsElapsed() / 1e6;
            if (out.changed != leads)
                std::fprintf(stderr, "distribution changed %d\n", out.changed);
            (withAudit ? distribution.with : distribution.without).append(ms);
        }
    }
    reportPairs(qPrintable(QStringLiteral("distribute %1 leads").arg(leads)), distribution, "ms",
                1);

    // 2. Call-list import, without and with its audit row.
    const QString path = work.filePath(QStringLiteral("calls.csv"));
    {
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        QByteArray block;
        for (int i = 0; i < importLines; ++i) {
            block += QByteArray("010") + QByteArray::number(10000000 + (i * 7919) % 89999999) +
                ",name" + QByteArray::number(i % 1000) + ",memo\r\n";
            if (block.size() > (1 << 20)) {
                f.write(block);
                block.clear();
            }
        }
        f.write(block);
    }
    // In pairs as above; the table emptied by TRUNCATE, which leaves the server no purge of
    // a million deleted rows to do during the next import.
    Pairs imports;
    const int importPairs = envCount("BENCH_IMPORT_PAIRS", 5);
    for (int run = 0; run < 2 * importPairs; ++run) {
        const bool withAudit = (run % 2 == 1) == ((run / 2) % 2 == 0);
        fx.exec(QStringLiteral("TRUNCATE TABLE calldata;"));
        import::Options options;
        options.target = import::Target::CallList;
        options.table = QStringLiteral("calldata");
        options.jobId = 1;
        QElapsedTimer t;
        t.start();
        import::BulkImport job(c, options);
        job.readFile(path);
        const import::Result &r = job.run([](const import::Step &) { return true; });
        const import::CleanupOutcome cleanup = import::runCleanup(c, 1);
        if (withAudit)
            import::recordImport(c, options, path, r, cleanup.removed, false,
                                 QStringLiteral("bench"));
        (withAudit ? imports.with : imports.without).append(t.nsecsElapsed() / 1e9);
        if (r.added != importLines)
            std::fprintf(stderr, "import added %lld\n", r.added);
    }
    reportPairs(qPrintable(QStringLiteral("import %1 lines").arg(importLines)), imports, "s", 1);
    {
        // The audit row alone, timed on its own as a check of the difference above.
        import::Options options;
        options.jobId = 1;
        import::Result r;
        QElapsedTimer t;
        t.start();
        import::recordImport(c, options, path, r, 0, false, QStringLiteral("bench"));
        std::printf("the import's audit row alone (digest of %.1f MB and insert): %.0f ms\n",
                    QFileInfo(path).size() / 1048576.0, t.nsecsElapsed() / 1e6);
    }

    // 3. The window over a million rows.
    fx.exec(QStringLiteral(
        "INSERT INTO audit (`at`,`operator`,`console`,`action`,`target`,`rows`,`detail`) "
        "SELECT NOW() - INTERVAL (seq MOD 86000) SECOND,CONCAT('op',seq MOD 5),'bench-host',"
        "'inhibit.add','inhibit',1,CONCAT('number=010',seq) FROM seq_1_to_1000000;"));
    // Opened three times (closed in between), the median reported beside each figure.
    QVector<double> firstTimes;
    for (int round = 0; round < 3; ++round) {
        QElapsedTimer t;
        t.start();
        fmViewAudit->show();
        while (fmViewAudit->G21->model()->rowCount() == 0 && t.elapsed() < 30000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        const double firstMs = t.nsecsElapsed() / 1e6;
        const int firstRows = fmViewAudit->G21->model()->rowCount();
        while (fmViewAudit->Q2_21.isLoading() && t.elapsed() < 120000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        std::printf("audit window, 1,000,000-row table (today's period: %d rows): first %d rows "
                    "in %.0f ms, all in %.0f ms\n",
                    fmViewAudit->Q2_21.recordCount(), firstRows, firstMs, t.nsecsElapsed() / 1e6);
        firstTimes << firstMs;
        fmViewAudit->close();
        QCoreApplication::processEvents();
    }
    std::printf("audit window: first rows in %.0f ms, median of 3 (goal < 500 ms)\n",
                median(firstTimes));
    std::printf("load average at end: %.2f\n", loadAverage());
    testsupport::stopRun();
    return 0;
}
