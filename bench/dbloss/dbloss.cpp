// The database going away under long work: a server of its own is killed (SIGKILL, by
// its pid) in the middle of a 1,000,000-line import, an export of a 1,000,000-row list,
// a distribution of 10,000 leads and the main window's running refresh, then started
// again. Prints for each: what the action reported, what the table holds after the
// restart, the boxes shown, whether the next action worked and how long it took.
//   bench/dbloss/run [import|export|distribution|refresh ...]

#include "DbServer.h"
#include "bench/BenchPorts.h"

#include "agents/Distribution.h"
#include "app/Forms.h"
#include "app/TfmMain.h"
#include "campaign/CallListImport.h"
#include "campaign/TfmLoaderCalldata.h"
#include "core/ConnectionMessages.h"
#include "core/Widgets.h"
#include "platform/db/Command.h"
#include "platform/db/Query.h"
#include "reports/TextExport.h"
#include "session/Session.h"
#include "session/Settings.h"
#include "support/DbFixture.h"
#include "support/RecordingShell.h"
#include "support/ScriptedPrompt.h"

#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QLabel>
#include <QProgressBar>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTimer>

#include <atomic>
#include <cstdio>
#include <memory>
#include <thread>

using namespace Qt::StringLiterals;

namespace {

// Points to the DbServer that main owns; the benches and the killer thread use it to kill and
// restart the server.
dbloss::DbServer *server = nullptr;
// Points to the fixture built in main; the benches use it to reset tables with plain SQL outside
// the main window's connection.
testsupport::DbFixture *fx = nullptr;
// The one background thread that kills the server. Each assignment in killAfter or benchRefresh
// needs the previous thread joined first: assigning to a std::thread that is still joinable calls
// std::terminate.
std::thread killer;

// Runs a nested event loop for ms milliseconds, so queued signals, timers and paints are handled
// while the bench waits.
void idle(int ms = 20)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

QString scalar(const QString &sql)
{
    db::Query q(&fmMain->C1);
    q.setSql(sql);
    if (!q.open())
        return u"<error %1>"_s.arg(q.lastError().message);
    return q.isEmpty() ? u"<none>"_s : q.text(0, 0);
}

// Kills the server from another thread after ms milliseconds. With killAfter(0) from a progress
// slot, the import keeps running in the window thread while the kill happens.
void killAfter(int ms)
{
    killer = std::thread([ms] {
        std::this_thread::sleep_for(std::chrono::milliseconds(ms));
        server->kill();
    });
}

// Does nothing when no thread was started or it has already been joined.
void joinKiller()
{
    if (killer.joinable())
        killer.join();
}

// Sums up the boxes the prompt recorded, skipping the kinds "modal" and "save". Newlines in a text
// become " / ", giving for example "2 box(es) [kind] text; [kind] text".
QString boxes(const testsupport::ScriptedPrompt &p)
{
    QStringList out;
    for (const auto &s : p.shown) {
        if (s.kind == u"modal"_s || s.kind == u"save"_s)
            continue;
        out << u"[%1] %2"_s.arg(s.kind, QString(s.text).replace(u'\n', u" / "_s));
    }
    return u"%1 box(es) %2"_s.arg(out.size()).arg(out.join(u"; "_s));
}

// Starts the server again; then the console's next action, timed from the start.
double restartAndTime(const std::function<bool()> &nextAction, bool *worked)
{
    // The kill must be over before the restart, or start() could race the dying server.
    joinKiller();
    QElapsedTimer t;
    t.start();
    // If the server does not come back, worked is false and -1 is returned; the next action is not
    // tried.
    if (!server->start()) {
        std::printf("  restart FAILED: %s\n", qPrintable(server->lastOutput()));
        *worked = false;
        return -1;
    }
    const double started = t.elapsed() / 1000.0;
    // Lets queued events from the restart land before the next action is timed.
    idle();
    QElapsedTimer a;
    a.start();
    *worked = nextAction();
    std::printf("  server up again in %.2f s; next action %s in %.2f s\n", started,
                *worked ? "worked" : "FAILED", a.elapsed() / 1000.0);
    // Returns the time since the restart began, next action included; callers only use the printed
    // figures.
    return t.elapsed() / 1000.0;
}

void benchImport()
{
    std::printf("import of 1,000,000 lines, server killed at 30%%\n");
    // Leaves one job with Id 1, the job the import below is given.
    fx->exec(
        u"DELETE FROM calldata; DELETE FROM job; INSERT INTO job (Id, subject) VALUES (1,'a')"_s);
    QTemporaryDir dir;
    const QString path = dir.filePath(u"million.txt"_s);
    {
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        QByteArray chunk;
        // Lines such as "01010000000,name0,addr,etc\r\n". They are written in chunks of just over
        // 1 MiB (1 << 20 = 1,048,576 bytes), so the whole file is never held in memory.
        for (int i = 0; i < 1000000; ++i) {
            chunk += "010" + QByteArray::number(10000000 + i) + ",name" + QByteArray::number(i) +
                ",addr,etc\r\n";
            if (chunk.size() > (1 << 20)) {
                f.write(chunk);
                chunk.clear();
            }
        }
        f.write(chunk);
    }
    // valueChanged fires again and again; fired limits the kill to the first value of 30 or more.
    bool fired = false;
    auto hook = QObject::connect(fmLoaderCalldata->gaProgress, &QProgressBar::valueChanged,
                                 fmLoaderCalldata, [&](int v) {
                                     if (v >= 30 && !fired) {
                                         fired = true;
                                         killAfter(0);
                                     }
                                 });
    testsupport::ScriptedPrompt prompt;
    // Any modal dialog the import opens is run with its own exec, and its result is the answer.
    prompt.modalAnswers << [](QDialog *d) {
        return d->exec();
    };
    db::Command cmd(&fmMain->C1);
    QElapsedTimer t;
    t.start();
    ImportCallListText(nullptr, 1, path, cmd);
    const double took = t.elapsed() / 1000.0;
    QObject::disconnect(hook);
    // AddCount after the return is the number of lines the import says it stored; the row count
    // after the restart is checked against it.
    const qint64 reported = fmLoaderCalldata->AddCount;
    std::printf("  action returned after %.2f s; reported stored: %lld of 1,000,000 lines\n", took,
                static_cast<long long>(reported));
    std::printf("  %s\n", qPrintable(boxes(prompt)));
    bool worked = false;
    QString rows;
    // The next action counts calldata rows; it counts as working when scalar returned a number
    // rather than a "<…>" text.
    restartAndTime(
        [&] {
            rows = scalar(u"SELECT COUNT(*) FROM calldata"_s);
            return !rows.startsWith(u'<');
        },
        &worked);
    std::printf("  rows in calldata after restart: %s (%s the reported count)\n", qPrintable(rows),
                rows == QString::number(reported) ? "equal to" : "DIFFERENT from");
}

void benchExport()
{
    std::printf("export of a 1,000,000-row list while it arrives, server killed at 300,000 rows\n");
    // seq_1_to_1000000 is MariaDB's sequence table, so one statement inserts all 1,000,000 rows.
    fx->exec(
        u"DELETE FROM calldata; INSERT INTO calldata (jobIndex, number, infor1) "
        u"SELECT 1, CONCAT('010', 10000000 + seq), CONCAT('name', seq) FROM seq_1_to_1000000"_s);
    db::Query q(&fmMain->C1);
    // When streamed, rows arrive in batches and rowsAppended reports each batch's last index. The
    // kill happens in the window thread at the first batch ending at 300,000 or later, so no
    // killer thread is involved.
    q.setStreamed(true);
    q.setSql(u"SELECT Id, number, infor1 FROM calldata ORDER BY Id"_s);
    bool fired = false;
    QObject::connect(&q, &db::Query::rowsAppended, &q, [&](int, int last) {
        if (last >= 300000 && !fired) {
            fired = true;
            server->kill();
        }
    });
    testsupport::ScriptedPrompt prompt;
    testsupport::RecordingShell shell;
    QTemporaryDir dir;
    const QString path = dir.filePath(u"list.txt"_s);
    // The save dialog is answered with this path, so the file can be read back afterwards.
    prompt.fileAnswers << path;
    gridexport::TextExportTexts texts;
    texts.dialogTitle = u"텍스트화일 저장"_s;
    texts.proposedName = u"list.txt"_s;
    texts.openInEditor = false;
    QElapsedTimer t;
    t.start();
    // The query is opened before the export, so the export reads rows while they are still
    // arriving.
    q.open();
    const auto result = gridexport::exportText(
        nullptr, texts, gridexport::fieldLines(&q, {u"Id"_s, u"number"_s, u"infor1"_s}),
        text::CodePage::Cp949);
    const double took = t.elapsed() / 1000.0;
    QFile f(path);
    f.open(QIODevice::ReadOnly);
    // Lines in the file are counted to compare with the rows that arrived and with the Partial
    // result.
    qint64 lines = 0;
    while (!f.atEnd()) {
        f.readLine();
        ++lines;
    }
    std::printf(
        "  action returned after %.2f s; result %s; rows arrived %d; lines in file %lld\n", took,
        result == gridexport::TextExportResult::Partial ? "partial (reported)" : "NOT partial",
        q.recordCount(), static_cast<long long>(lines));
    std::printf("  %s\n", qPrintable(boxes(prompt)));
    bool worked = false;
    restartAndTime(
        [&] {
            q.setSql(u"SELECT Id, number, infor1 FROM calldata ORDER BY Id"_s);
            // Works only if the reopened list comes back whole: 1,000,000 rows.
            return q.open() && q.fetchAll() && q.recordCount() == 1000000;
        },
        &worked);
    std::printf("  the list read again whole: %d rows\n", q.recordCount());
}

// batch: rows per UPDATE (the windows use 1000; 1 makes the work long enough to
// be cut anywhere).
void benchDistribution(int batch)
{
    std::printf("distribution of 10,000 leads to five consultants (%d per statement), server "
                "killed half-way\n",
                batch);
    fx->exec(u"DELETE FROM admit; INSERT INTO admit (date, number) "
             u"SELECT CURDATE(), CONCAT('010', seq) FROM seq_1_to_10000"_s);
    QVector<agents::ListedRow> leads;
    {
        db::Query q(&fmMain->C1);
        q.setSql(u"SELECT Id FROM admit ORDER BY Id"_s);
        q.open();
        for (int r = 0; r < q.recordCount(); ++r)
            leads.append({q.value(r, 0).toLongLong(), QString()});
    }
    const QStringList codes = {u"A1"_s, u"A2"_s, u"A3"_s, u"A4"_s, u"A5"_s};
    // One consultant code per lead, taken in rotation from codes.
    const QStringList targets = agents::roundRobin(int(leads.size()), codes);
    // A dry run for the duration, taken back afterwards.
    QElapsedTimer dry;
    dry.start();
    // The dry run measures a whole distribution. The reset after it means the measured run starts
    // with every ucode empty.
    agents::assignRows(&fmMain->C1, u"admit"_s, u"ucode"_s, QString(), leads, targets, batch);
    const qint64 full = dry.elapsed();
    fx->exec(u"UPDATE admit SET ucode=''"_s);
    std::printf("  a whole distribution takes %.3f s; the kill comes after %.3f s\n", full / 1000.0,
                full / 2000.0);

    idle();
    testsupport::ScriptedPrompt prompt;
    // Kills at half the dry run's time; a run of 800 ms, for example, gets killAfter(400).
    killAfter(int(full / 2));
    QElapsedTimer t;
    t.start();
    const agents::AssignOutcome out =
        agents::assignRows(&fmMain->C1, u"admit"_s, u"ucode"_s, QString(), leads, targets, batch);
    const double took = t.elapsed() / 1000.0;
    // The box is recorded by prompt rather than shown, and is then listed by boxes().
    agents::showOutcome(nullptr, u"총 %1개 자료를 분배하였습니다."_s, out);
    std::printf("  action returned after %.3f s; lost %s, changed %d, failed %d\n", took,
                out.lost ? "yes" : "no", out.changed, out.failed);
    std::printf("  %s\n", qPrintable(boxes(prompt)));
    bool worked = false;
    QString left;
    restartAndTime(
        [&] {
            // Counts the leads that survived the kill, then clears them and redoes the whole
            // distribution with assignRows's default batch. It works only if all 10,000 change.
            left = scalar(u"SELECT COUNT(*) FROM admit WHERE ucode<>''"_s);
            fx->exec(u"UPDATE admit SET ucode=''"_s);
            const agents::AssignOutcome again =
                agents::assignRows(&fmMain->C1, u"admit"_s, u"ucode"_s, QString(), leads, targets);
            return again.changed == leads.size();
        },
        &worked);
    // Atomic storage leaves either 0 or 10000; the last check compares the survivors with what the
    // outcome reported.
    std::printf("  leads handed out after the restart, before the next action: %s "
                "(all or nothing: %s; as the outcome said: %s)\n",
                qPrintable(left), left == u"0"_s || left == u"10000"_s ? "yes" : "NO",
                left == QString::number(out.changed) ? "yes" : "NO");
}

void benchRefresh()
{
    std::printf("main window refresh every 3 s, server killed under a tick, down 15 s\n");
    testsupport::ScriptedPrompt prompt;
    // A separate root connection through Qt's own MySQL driver holds the table lock, apart from
    // the application's C1.
    QSqlDatabase root = QSqlDatabase::addDatabase(u"QMYSQL"_s, u"bench-root"_s);
    const db::ConnectionSettings rs = fx->rootSettings(fx->serverDatabase());
    root.setHostName(rs.host);
    root.setPort(rs.port);
    root.setUserName(rs.user);
    root.setPassword(rs.password);
    root.setDatabaseName(rs.database);
    root.open();
    // main stopped Timer1 after CreateForms; it runs only during this bench and is stopped again
    // at the end.
    fmMain->Timer1.start();
    idle(3500); // a tick with the server up
    std::atomic<bool> killed {false};
    {
        // The next tick's first statement waits on this lock until the kill.
        QSqlQuery lock(root);
        // The lock belongs to the root session, not to this QSqlQuery, so it outlasts the block
        // until the kill ends the session.
        lock.exec(u"LOCK TABLES callCnt WRITE"_s);
        // killed is atomic because this thread sets it while the probe reads it in the window
        // thread.
        killer = std::thread([&killed] {
            std::this_thread::sleep_for(std::chrono::milliseconds(3500));
            server->kill();
            killed = true;
        });
    }
    // The window thread's longest stall once the server is gone.
    QElapsedTimer longest;
    qint64 worst = 0;
    bool measuring = false;
    // The probe fires every 10 ms, so a longer gap between two timeouts is time the window thread
    // was blocked.
    QTimer probe;
    probe.setInterval(10);
    longest.start();
    QObject::connect(&probe, &QTimer::timeout, &probe, [&] {
        const qint64 gap = longest.restart();
        // The first gap after the kill still holds the wait on the lock.
        if (killed && measuring)
            worst = qMax(worst, gap);
        // measuring becomes true one timeout after killed, so the first gap after the kill is
        // skipped.
        measuring = killed.load();
    });
    probe.start();
    // 4000 ms covers the kill at 3500 ms; the next 15000 ms are the time spent down.
    idle(4000 + 15000);
    joinKiller();
    const int boxesWhileDown = int(prompt.shown.size());
    std::printf("  boxes while the server was down (about 5 ticks): %d; status bar: \"%s\"\n",
                boxesWhileDown, qPrintable(fmMain->lbDbState->text()));
    std::printf("  longest stall of the window thread after the kill: %lld ms\n",
                static_cast<long long>(worst));
    std::printf("  %s\n", qPrintable(boxes(prompt)));
    QElapsedTimer t;
    server->start();
    t.start();
    // Waits at most 20 s, polling every 50 ms, until a tick reconnects C1.
    while (fmMain->C1.isLost() && t.elapsed() < 20000)
        idle(50);
    std::printf("  connection back %.2f s after the server was up (next tick); status bar "
                "\"%s\"; boxes since: %d\n",
                t.elapsed() / 1000.0, qPrintable(fmMain->lbDbState->text()),
                int(prompt.shown.size()) - boxesWhileDown);
    probe.stop();
    fmMain->Timer1.stop();
    root.close();
}

} // namespace

int main(int argc, char **argv)
{
    // Set before QApplication is built, so the windows need no display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QStringList which = app.arguments().mid(1);
    // Without arguments, all four benches run in this order.
    if (which.isEmpty())
        which = {u"import"_s, u"export"_s, u"distribution"_s, u"refresh"_s};

    dbloss::DbServer s;
    server = &s;
    // Without a loaded server no bench can run, so the program exits with 1.
    if (!s.start() || !s.load()) {
        std::printf("cannot start a server: %s\n", qPrintable(s.lastOutput()));
        return 1;
    }
    s.exportForFixture();
    testsupport::DbFixture f(u"benchdbloss"_s);
    fx = &f;
    f.recreate();
    // The admin 'Adm1n' is the user logged in below.
    f.exec(u"DELETE FROM cnt; INSERT INTO cnt (admin, activeJob) VALUES ('Adm1n', 'job-1')"_s);
    QTemporaryDir work;
    AppSettings settings = bench::benchSettings();
    settings.server = f.serverSettings();
    session::Session run(work.path(), QString(), settings);
    run.logIn(f.env().host, u"Adm1n"_s);
    CreateForms(run);
    // Stopped so no refresh runs during the other benches; benchRefresh starts it itself.
    fmMain->Timer1.stop();
    // The window is shown, so its widgets act as visible, without appearing on screen.
    fmMain->setAttribute(Qt::WA_DontShowOnScreen, true);
    fmMain->show();

    for (const QString &w : which) {
        if (w == u"import"_s)
            benchImport();
        else if (w == u"export"_s)
            benchExport();
        else if (w == u"distribution"_s) {
            // First with the windows' 1000 rows per statement, then with 1 row, which is long
            // enough to be cut anywhere.
            benchDistribution(1000);
            benchDistribution(1);
        } else if (w == u"refresh"_s)
            benchRefresh();
        std::fflush(stdout);
        joinKiller();
        // After each bench the server is restarted if its pid is zero or C1 is still lost, so the
        // next bench starts against a working server.
        if (!s.pid() || fmMain->C1.isLost()) {
            s.start();
            idle();
        }
    }
    DestroyForms();
    s.stop();
    return 0;
}
