// The connected-call history over two million calls spread over 60 days (50,000 on
// the busiest day): opening a 31-day period in the history window against the mariadb
// client fetching the same statement to /dev/null, re-sorting by a header click against
// a fresh open, and the per-agent sums of that period. Prints each figure beside its
// reference from the same run.
//
// Runs against the private server the test command starts (the VANTO_TEST_DB_*
// variables); bench/reports/run starts one and runs this.

#include "app/Forms.h"
#include "app/TfmMain.h"
#include "bench/BenchPorts.h"
#include "platform/db/Command.h"
#include "platform/db/Query.h"
#include "platform/grid/DbGrid.h"
#include "reports/TfmViewCalled.h"
#include "reports/TfmViewCalled_Analy.h"
#include "session/Session.h"
#include "session/Settings.h"
#include "support/DbFixture.h"
#include "support/RecordingShell.h"
#include "support/ScriptedPrompt.h"

#include <xlsxwriter.h>

#include <QApplication>
#include <QDateEdit>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

// The process's peak resident memory so far.
long peakRssKb()
{
    QFile f(u"/proc/self/status"_s);
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &l : f.readAll().split('\n'))
        if (l.startsWith("VmHWM:"))
            return l.mid(6).trimmed().split(' ').value(0).toLong();
    return 0;
}

// The load average of the last minute, five and fifteen, as the system gives it.
QByteArray loadAverage()
{
    QFile f(u"/proc/loadavg"_s);
    return f.open(QIODevice::ReadOnly) ? f.readAll().split(' ').mid(0, 3).join(' ') : "?";
}

double best(int runs, const std::function<void()> &work)
{
    std::vector<double> t;
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer clock;
        clock.start();
        work();
        t.push_back(clock.nsecsElapsed() / 1e9);
    }
    return *std::min_element(t.begin(), t.end());
}

void line(const char *what, double seconds, const char *reference, double refSeconds,
          const char *goal)
{
    std::printf("%-44s %7.3f s   %-30s %7.3f s   ratio %5.2f  (goal %s)\n", what, seconds,
                reference, refSeconds, refSeconds > 0 ? seconds / refSeconds : 0.0, goal);
    std::fflush(stdout);
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int runs = qEnvironmentVariableIntValue("BENCH_RUNS") > 0
        ? qEnvironmentVariableIntValue("BENCH_RUNS")
        : 3;

    testsupport::DbFixture fx(u"bench_history"_s);
    if (!fx.recreate()) {
        std::fprintf(stderr, "database: %s\n", qPrintable(fx.lastError()));
        return 1;
    }
    std::printf("load average at the start: %s\n", loadAverage().constData());
    std::printf("filling `called`: 2,000,000 rows over 60 days ...\n");
    std::fflush(stdout);
    QElapsedTimer fill;
    fill.start();
    // Every third day is a busy one (50,000 calls), the others 25,000: 20 x 50,000 +
    // 40 x 25,000. Rows arrive in time order, as the call server writes them; 100 agent
    // codes, 90 of them with a user row.
    // One statement per day keeps the server's temporary space small.
    bool filled = fx.exec(u"INSERT INTO cnt (admin) VALUES ('Adm1n');"
                          u"INSERT INTO user (ucode, name) SELECT LPAD(seq, 2, '0'),"
                          u" CONCAT('상담원', seq) FROM seq_0_to_89;"_s);
    for (int day = 0; filled && day < 60; ++day) {
        const int calls = day % 3 == 0 ? 50000 : 25000;
        filled = fx.exec(
            u"INSERT INTO called (date, time, number, phone, ucode, calltime, waittime, played,"
            u" stopped, result)"
            u" SELECT '2026-01-01' + INTERVAL %1 DAY, SEC_TO_TIME(28800 + seq * 43200 DIV %2),"
            u"  CONCAT('010', LPAD((seq * 7919 + %1) % 100000000, 8, '0')), '07012345678',"
            u"  LPAD(seq % 100, 2, '0'), seq % 300, seq % 40, seq % 2, (seq DIV 2) % 2,"
            u"  seq % 7"
            u" FROM seq_1_to_%2"_s.arg(day)
                .arg(calls));
    }
    filled = filled && fx.exec(u"ANALYZE TABLE called"_s);
    if (!filled) {
        std::fprintf(stderr, "fill: %s\n", qPrintable(fx.lastError()));
        return 1;
    }
    std::printf("filled in %.1f s\n", fill.nsecsElapsed() / 1e9);

    const QDate from(2026, 1, 1), to(2026, 2, 1); // 31 days, about 1,050,000 rows
    QTemporaryDir work;
    AppSettings settings = bench::benchSettings();
    settings.server = fx.serverSettings();
    session::Session run(work.path(), QString(), settings);
    run.logIn(fx.env().host, u"Adm1n"_s);
    testsupport::ScriptedPrompt prompt; // any box would be recorded, not shown
    CreateForms(run);
    fmMain->Timer1.stop();
    fmMain->show();
    fmMain->Timer1.stop();
    if (!fmMain->C1.isOpen()) {
        std::fprintf(stderr, "the main window did not connect\n");
        return 1;
    }
    fmViewCalled->show();
    fmViewCalled->dpFrom->setDate(from);
    fmViewCalled->dpTo->setDate(to);

    // The statement exactly as the window sends it.
    fmViewCalled->bnSearchClick();
    fmViewCalled->Q2_21.fetchAll();
    const QString statement = fmViewCalled->Q2_21.text();
    const int rows = fmViewCalled->Q2_21.recordCount();
    std::printf("period %s..%s: %d rows\n  %s\n", qPrintable(from.toString(Qt::ISODate)),
                qPrintable(to.toString(Qt::ISODate)), rows, qPrintable(statement));

    auto client = [&] {
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(u"MYSQL_PWD"_s, fx.serverSettings().password);
        p.setProcessEnvironment(env);
        p.setStandardOutputFile(QProcess::nullDevice());
        p.start(u"mariadb"_s,
                {u"--no-defaults"_s, u"-h"_s, fx.env().host, u"-P"_s,
                 QString::number(fx.env().port), u"-u"_s, fx.serverSettings().user,
                 u"--default-character-set=utf8mb4"_s, u"-B"_s, u"-e"_s, statement,
                 fx.serverDatabase()});
        p.waitForFinished(-1);
        if (p.exitCode() != 0)
            std::fprintf(stderr, "mariadb: %s\n", p.readAllStandardError().constData());
    };
    // Until the grid shows the first rows (the rest keep arriving), and until all are in.
    double tAll = 1e9;
    auto open = [&] {
        QElapsedTimer clock;
        clock.start();
        fmViewCalled->Key_Sort = u"Id"_s;
        fmViewCalled->Id_Sort.clear();
        fmViewCalled->bnSearchClick();
        QCoreApplication::processEvents(); // the grid's first paint
        fmViewCalled->Q2_21.fetchAll();
        tAll = qMin(tAll, clock.nsecsElapsed() / 1e9);
    };
    // A header click on "콜시간" against opening the same sorted list afresh after the
    // window released its rows (closed and opened again). Each starts from the list in
    // arrival order, every row in (or, second case, its rows still arriving), so that the
    // server has just read the same period before either; the two run in pairs whose order
    // alternates, and the ratio is the median of the pairs'.
    auto arrival = [&](bool complete) {
        fmViewCalled->G21HeaderClick(0);
        if (complete)
            fmViewCalled->Q2_21.fetchAll();
    };
    QString sortedStatement;
    auto sorted = [&](bool click, bool complete) {
        arrival(complete);
        if (!click) {
            fmViewCalled->Q2_21.clear(); // as closing the window does
            fmViewCalled->Key_Sort = u"calltime"_s;
            fmViewCalled->Id_Sort = u"desc"_s;
        }
        QElapsedTimer clock;
        clock.start();
        if (click)
            fmViewCalled->G21HeaderClick(5); // "콜시간", descending
        else
            fmViewCalled->Query();
        QCoreApplication::processEvents();
        fmViewCalled->Q2_21.fetchAll();
        const double t = clock.nsecsElapsed() / 1e9;
        if (sortedStatement.isEmpty())
            sortedStatement = fmViewCalled->Q2_21.text();
        else if (fmViewCalled->Q2_21.text() != sortedStatement)
            std::fprintf(stderr, "the click and the fresh open ran different statements\n");
        fmViewCalled->Id_Sort.clear(); // the next click sorts descending again
        return t;
    };
    // Median and extremes of the pairs' ratios, with the medians of each side.
    auto pairs = [&](const char *what, bool complete, int n) {
        std::vector<double> clicks, fresh, ratios;
        for (int i = 0; i < n; ++i) {
            double c, f;
            if (i % 2 == 0) {
                c = sorted(true, complete);
                f = sorted(false, complete);
            } else {
                f = sorted(false, complete);
                c = sorted(true, complete);
            }
            clicks.push_back(c);
            fresh.push_back(f);
            ratios.push_back(c / f);
        }
        auto median = [](std::vector<double> v) {
            std::sort(v.begin(), v.end());
            return v[v.size() / 2];
        };
        std::printf("%-44s %7.3f s   %-30s %7.3f s   ratio %5.2f  (median of %d alternated "
                    "pairs, from %.2f to %.2f; goal <= 1.00)\n",
                    what, median(clicks), "fresh open, same order", median(fresh), median(ratios),
                    n, *std::min_element(ratios.begin(), ratios.end()),
                    *std::max_element(ratios.begin(), ratios.end()));
        std::fflush(stdout);
    };

    client(); // warm the server's caches for both
    const double tClient = best(runs, client);
    double tOpen = 1e9;
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer clock;
        clock.start();
        fmViewCalled->G21HeaderClick(0); // arrival order, first rows on screen
        QCoreApplication::processEvents();
        tOpen = qMin(tOpen, clock.nsecsElapsed() / 1e9);
        fmViewCalled->Q2_21.fetchAll();
    }
    open();
    open();
    line("TfmViewCalled open, 31 days, first rows shown", tOpen, "mariadb client to /dev/null",
         tClient, "<= 0.50");
    line("TfmViewCalled open, 31 days, all rows in", tAll, "mariadb client to /dev/null", tClient,
         "-");
    const int resortPairs = std::max(runs, 5);
    pairs("TfmViewCalled re-sort by 콜시간 (header click)", true, resortPairs);
    pairs("  the same while the rows still arrive", false, resortPairs);

    fmViewCalled_Analy->BeginDate = from;
    fmViewCalled_Analy->EndDate = to;
    fmViewCalled_Analy->show();
    const double tAnaly = best(runs, [] { fmViewCalled_Analy->Query(); });
    std::printf("%-44s %7.3f s   %d agents   (goal < 2 s)\n", "TfmViewCalled_Analy, 31 days",
                tAnaly, fmViewCalled_Analy->Q2_31.recordCount());

    // The history of the period through PrintGrid, against plain libxlsxwriter writing
    // the same cells (header, row numbers, every field as text) in constant-memory mode.
    {
        testsupport::RecordingShell shell; // the workbook is not opened
        // A sheet holds 1,048,576 rows: 30 days (about 1,000,000 calls) fit.
        fmViewCalled->dpFrom->setDate(QDate(2026, 1, 2));
        fmViewCalled->dpTo->setDate(QDate(2026, 1, 31));
        fmViewCalled->G21HeaderClick(0);
        fmViewCalled->Q2_21.fetchAll();
        db::Query &q = fmViewCalled->Q2_21;
        grid::DbGrid *g = fmViewCalled->G21;
        const QString plainPath = QDir(work.path()).filePath(u"plain.xlsx"_s);
        auto plain = [&] {
            lxw_workbook_options options {};
            options.constant_memory = LXW_TRUE;
            const QByteArray tmp = work.path().toUtf8();
            options.tmpdir = const_cast<char *>(tmp.constData());
            lxw_workbook *book = workbook_new_opt(plainPath.toUtf8().constData(), &options);
            lxw_worksheet *sheet = workbook_add_worksheet(book, "sheet");
            std::vector<int> fields;
            for (int c = 0; c < g->columnCount(); ++c) {
                worksheet_write_string(sheet, 0, lxw_col_t(c),
                                       g->column(c).caption.toUtf8().constData(), nullptr);
                fields.push_back(g->fieldName(c).isEmpty() ? -1 : q.fieldIndex(g->fieldName(c)));
            }
            for (int r = 0; r < q.recordCount(); ++r)
                for (size_t c = 0; c < fields.size(); ++c) {
                    if (fields[c] < 0)
                        worksheet_write_number(sheet, lxw_row_t(r + 1), lxw_col_t(c), r + 1,
                                               nullptr);
                    else
                        worksheet_write_string(sheet, lxw_row_t(r + 1), lxw_col_t(c),
                                               q.text(r, fields[c]).toUtf8().constData(), nullptr);
                }
            workbook_close(book);
        };
        const long rssBefore = peakRssKb();
        const double tPrint = best(1, [&] { fmMain->PrintGrid(&fmViewCalled->S1, g); });
        const long rssPrint = peakRssKb() - rssBefore;
        const double tPlain = best(1, plain);
        line("PrintGrid of the period's history", tPrint, "plain libxlsxwriter", tPlain, "<= 1.20");
        std::printf("  peak memory growth during PrintGrid: %ld kB; rows: %d; files: %s\n",
                    rssPrint, q.recordCount(), qPrintable(shell.requests.value(0).path));
    }

    std::printf("load average at the end: %s\n", loadAverage().constData());
    if (!prompt.shown.isEmpty())
        std::printf("boxes shown: %s\n", qPrintable(prompt.texts().join(u" | "_s)));
    DestroyForms();
    return 0;
}
