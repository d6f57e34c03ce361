// What the audit trail adds, in one run against the private test server (scripts/db):
//   1. 10,000 leads distributed by agents::assignRows, with and without the audit row
//      written in its transaction, alternately, median of five each;
//   2. a call-list import of N lines (default 1,000,000) through import::BulkImport,
//      without and with its audit row (file digest and insert);
//   3. the audit window showing its first rows of a 1,000,000-row table.
//
//   bench_audit [IMPORT_LINES]    (environment as scripts/test sets it)

#include "agents/Distribution.h"
#include "app/Forms.h"
#include "app/TfmMain.h"
#include "audit/Audit.h"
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
#include <cstdio>

namespace {

double median(QVector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.at(v.size() / 2);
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
    CreateForms(testsupport::startRun(fx, work.path(), QStringLiteral("a")));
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
    QVector<double> without, with;
    for (int round = 0; round < 5; ++round) {
        for (bool withAudit : {false, true}) {
            fx.exec(QStringLiteral("UPDATE admit SET ucode='';"));
            QElapsedTimer t;
            t.start();
            const agents::AssignOutcome out = agents::assignRows(
                c, QStringLiteral("admit"), QStringLiteral("ucode"), QString(), rows, targets, 1000,
                withAudit ? QStringLiteral("lead.distribute") : QString());
            const double ms = t.nsecsElapsed() / 1e6;
            if (out.changed != leads)
                std::fprintf(stderr, "distribution changed %d\n", out.changed);
            (withAudit ? with : without).append(ms);
        }
    }
    const double dWithout = median(without), dWith = median(with);
    std::printf("distribute %d leads: without audit %.1f ms, with audit %.1f ms (median of 5): "
                "+%.1f%% (goal < 5%%)\n",
                leads, dWithout, dWith, (dWith / dWithout - 1) * 100);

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
    // Twice each, in the order without, with, with, without, the best of each kept; the
    // table emptied by TRUNCATE, which leaves the server no purge of a million deleted
    // rows to do during the next import.
    double importMs[2] = {1e18, 1e18};
    for (bool withAudit : {false, true, true, false}) {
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
        importMs[withAudit] = std::min(importMs[withAudit], t.nsecsElapsed() / 1e6);
        if (r.added != importLines)
            std::fprintf(stderr, "import added %lld\n", r.added);
    }
    std::printf("import %d lines (best of 2 each): without audit %.0f ms, with audit %.0f ms: "
                "+%.1f%% (goal < 5%%)\n",
                importLines, importMs[0], importMs[1], (importMs[1] / importMs[0] - 1) * 100);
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
