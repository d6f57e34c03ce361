// A call list of a million numbers: opening it in a grid, exporting it to .xlsx and to a
// text file, each beside a reference measured in the same run.
//
//   biglist            loads the rows (unless there already) and runs every measurement,
//                      each in a process of its own so that peak memory is its own
//   biglist MODE       one measurement; prints "key value" lines
//
// The database comes from VANTO_BENCH_DB_HOST, _PORT, _USER, _PASSWORD, _NAME;
// VANTO_BENCH_ROWS sets the list's length (default 1000000).

#include "app/TfmMain.h"
#include "bench/BenchPorts.h"
#include "campaign/TfmViewJob.h"
#include "platform/db/Command.h"
#include "platform/db/Connection.h"
#include "platform/db/Query.h"
#include "platform/grid/DataSource.h"
#include "platform/grid/DbGrid.h"
#include "platform/grid/DbGridModel.h"
#include "platform/shell/Shell.h"
#include "platform/text/TextWriter.h"
#include "platform/ui/Prompt.h"
#include "reports/TextExport.h"
#include "session/Session.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <mysql.h>
#include <xlsxwriter.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>

namespace {

// The job whose rows are listed and exported. load also adds job 2 with a tenth as many rows, so
// every statement has to filter on jobIndex.
const int JobId = 1;

// An unset or empty variable both fall back to the default.
QString env(const char *name, const char *fallback)
{
    const QByteArray v = qgetenv(name);
    return v.isEmpty() ? QString::fromLatin1(fallback) : QString::fromLocal8Bit(v);
}

// Each child process builds its settings from the same variables, so every mode reaches the same
// server and database.
db::ConnectionSettings settings()
{
    db::ConnectionSettings s;
    s.host = env("VANTO_BENCH_DB_HOST", "127.0.0.1");
    s.port = env("VANTO_BENCH_DB_PORT", "3306").toInt();
    s.user = env("VANTO_BENCH_DB_USER", "vanto");
    s.password = env("VANTO_BENCH_DB_PASSWORD", "");
    s.database = env("VANTO_BENCH_DB_NAME", "vantodata");
    return s;
}

// A value that is not a number converts to 0.
int rowsWanted()
{
    return env("VANTO_BENCH_ROWS", "1000000").toInt();
}

// The same statement serves the mariadb client, the client library and the grid, so references and
// the console fetch the same rows in the same Id order.
QString listStatement()
{
    return QStringLiteral("SELECT * FROM calldata WHERE jobIndex=%1 ORDER BY Id;").arg(JobId);
}

// Peak resident memory of this process in MB.
double peakMb()
{
    // ru_maxrss is kept in kB on Linux, so dividing by 1024 gives MB. It is the peak since the
    // process started and clear_refs does not reset it, which is why growth figures use resetPeak
    // and vmHwmMb instead.
    rusage u {};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_maxrss / 1024.0;
}

// CPU time of this process (all threads) in seconds.
double cpuSeconds()
{
    rusage u {};
    getrusage(RUSAGE_SELF, &u);
    // Adds seconds and microseconds separately. For example, 1.6 s user and 0.7 s system give 1 +
    // 0 + (600000 + 700000) / 1e6 = 2.3.
    return u.ru_utime.tv_sec + u.ru_stime.tv_sec + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

// Current resident memory: the second field of statm is the resident page count, multiplied by the
// page size. For example, 51,200 pages of 4096 bytes is 200 MB.
double currentMb()
{
    QFile f(QStringLiteral("/proc/self/statm"));
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    const QList<QByteArray> parts = f.readAll().split(' ');
    return parts.size() > 1 ? parts[1].toDouble() * sysconf(_SC_PAGESIZE) / (1024.0 * 1024.0) : 0;
}

// Starts peak-memory counting afresh (Linux: writing 5 to clear_refs resets VmHWM).
void resetPeak()
{
    QFile f(QStringLiteral("/proc/self/clear_refs"));
    if (f.open(QIODevice::WriteOnly))
        f.write("5");
}

// Read after resetPeak, this is the peak since that reset rather than since the process started.
double vmHwmMb()
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : f.readAll().split('\n')) {
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').value(0).toDouble() / 1024.0;
    }
    return 0;
}

// Writes one "key value" line, the format measure parses, and flushes at once so every figure
// reaches the parent's pipe even if the process fails later.
void put(const char *key, double value)
{
    std::printf("%s %.4f\n", key, value);
    std::fflush(stdout);
}

// ---- loading

int load()
{
    // Skips loading only when job 1 holds exactly the wanted count. Any other count, fewer or
    // more, deletes every calldata and job row and loads again from the seq_1_to_N sequence
    // tables. For example, called alternates 0 and 1, callcnt runs 0 to 3 and result 0 to 6, and
    // infor2 to infor4 are filled on every third, fifth and seventh row.
    db::Connection c;
    if (!c.open(settings())) {
        std::fprintf(stderr, "connect: %s\n", qPrintable(c.lastError().message));
        return 1;
    }
    const int rows = rowsWanted();
    db::Query q(&c);
    q.setSql(QStringLiteral("SELECT COUNT(*) FROM calldata WHERE jobIndex=%1").arg(JobId));
    if (q.open() && q.text(0, 0).toInt() == rows) {
        std::printf("rows already there: %d\n", rows);
        return 0;
    }
    QElapsedTimer t;
    t.start();
    db::Command cmd(&c);
    // Numbers with their leading zero, Korean names in infor1, an address in some rows,
    // and a mix of dialled and undialled rows; a second job beside it.
    const QString sql =
        QStringLiteral(
            "DELETE FROM calldata; DELETE FROM job;"
            "INSERT INTO job (Id, subject) VALUES (1, 'bench'), (2, 'other');"
            "INSERT INTO calldata (jobIndex, number, infor1, infor2, infor3, infor4, called,"
            " callcnt, result)"
            " SELECT %1, CONCAT('010', LPAD(seq, 8, '0')), CONCAT('홍길동', seq % 1000),"
            " IF(seq % 3 = 0, '서울시 강남구 테헤란로', ''), IF(seq % 5 = 0, 'VIP', ''),"
            " IF(seq % 7 = 0, '재통화 요망', ''), seq % 2, seq % 4, seq % 7 FROM seq_1_to_%2;"
            "INSERT INTO calldata (jobIndex, number) SELECT 2, CONCAT('02', LPAD(seq, 8, '0'))"
            " FROM seq_1_to_%3;")
            .arg(JobId)
            .arg(rows)
            .arg(rows / 10);
    if (!cmd.execute(sql)) {
        std::fprintf(stderr, "load: %s\n", qPrintable(cmd.lastError().message));
        return 1;
    }
    std::printf("loaded %d rows in %.1f s\n", rows, t.elapsed() / 1000.0);
    return 0;
}

// ---- references

// The mariadb client's buffered fetch of the list to /dev/null: wall time and peak memory
// of the child.
int clientFetch()
{
    const db::ConnectionSettings s = settings();
    QElapsedTimer t;
    t.start();
    const pid_t pid = fork();
    if (pid == 0) {
        const int devnull = ::open("/dev/null", O_WRONLY);
        dup2(devnull, 1);
        const QByteArray port = QByteArray::number(s.port);
        const QByteArray host = s.host.toUtf8(), user = s.user.toUtf8(),
                         pw = "--password=" + s.password.toUtf8(), dbn = s.database.toUtf8(),
                         stmt = listStatement().toUtf8();
        execlp("mariadb", "mariadb", "--no-defaults", "--default-character-set=utf8mb4", "-h",
               host.constData(), "-P", port.constData(), "-u", user.constData(), pw.constData(),
               dbn.constData(), "-e", stmt.constData(), static_cast<char *>(nullptr));
        _exit(127);
    }
    int status = 0;
    rusage u {};
    wait4(pid, &status, 0, &u);
    put("seconds", t.nsecsElapsed() / 1e9);
    put("mb", u.ru_maxrss / 1024.0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? 0 : 1;
}

// The client library alone, buffered.
MYSQL_RES *fetchBuffered(MYSQL **handle)
{
    const db::ConnectionSettings s = settings();
    MYSQL *h = mysql_init(nullptr);
    mysql_options(h, MYSQL_SET_CHARSET_NAME, "utf8mb4");
    if (!mysql_real_connect(h, s.host.toUtf8().constData(), s.user.toUtf8().constData(),
                            s.password.toUtf8().constData(), s.database.toUtf8().constData(),
                            static_cast<unsigned>(s.port), nullptr, 0)) {
        std::fprintf(stderr, "connect: %s\n", mysql_error(h));
        std::exit(1);
    }
    const QByteArray stmt = listStatement().toUtf8();
    mysql_real_query(h, stmt.constData(), static_cast<unsigned long>(stmt.size()));
    *handle = h;
    return mysql_store_result(h);
}

// The timer covers connecting, querying and storing the whole result; "mb" is this process's
// lifetime peak.
int libraryFetch()
{
    QElapsedTimer t;
    t.start();
    MYSQL *h = nullptr;
    MYSQL_RES *res = fetchBuffered(&h);
    put("seconds", t.nsecsElapsed() / 1e9);
    put("mb", peakMb());
    mysql_free_result(res);
    mysql_close(h);
    return 0;
}

// The same captions and pixel widths as callListGrid, so the reference sheet has the same shape as
// the console's. The widths are divided by 10 in integer arithmetic for libxlsxwriter's column
// widths, so 155 becomes 15.
const char *const Captions[] = {"순번",       "전화번호[A열]", "내용1[B열]", "내용2[C열]",
                                "내용3[D열]", "내용4[E열]",    "호출",       "호출횟수"};
const int Widths[] = {40, 100, 150, 150, 150, 155, 40, 69};
// calldata columns: Id jobIndex number infor1 infor2 infor3 infor4 called callcnt result
const int ListFields[] = {2, 3, 4, 5, 6, 7, 8};

// Plain libxlsxwriter in constant-memory mode writing the cells of the call list grid.
int xlsxReference(const QString &path)
{
    // The rows are fetched before timing starts. Resident memory is noted and the peak reset, so
    // "mbgrowth" counts only what writing the sheet adds on top of the stored result.
    MYSQL *h = nullptr;
    MYSQL_RES *res = fetchBuffered(&h);
    const double before = currentMb();
    resetPeak();
    QElapsedTimer t;
    t.start();
    const double cpu0 = cpuSeconds();
    const QByteArray dir = QFileInfo(path).absolutePath().toUtf8();
    lxw_workbook_options options {};
    // Constant-memory mode keeps each row only until the next one starts and stages data in
    // temporary files, placed in the output's own folder. Zip64 allows a package larger than 4 GB.
    options.constant_memory = LXW_TRUE;
    options.tmpdir = const_cast<char *>(dir.constData());
    options.use_zip64 = LXW_TRUE;
    lxw_workbook *book = workbook_new_opt(path.toUtf8().constData(), &options);
    lxw_worksheet *sheet = workbook_add_worksheet(book, "2026-01-01");
    lxw_format *head = workbook_add_format(book);
    format_set_pattern(head, LXW_PATTERN_SOLID);
    format_set_bg_color(head, 0x808080);
    format_set_font_color(head, 0xFFFFFF);
    format_set_font_size(head, 9);
    format_set_align(head, LXW_ALIGN_CENTER);
    format_set_align(head, LXW_ALIGN_VERTICAL_CENTER);
    lxw_format *num = workbook_add_format(book);
    format_set_font_size(num, 9);
    format_set_align(num, LXW_ALIGN_CENTER);
    format_set_align(num, LXW_ALIGN_VERTICAL_CENTER);
    lxw_format *txt = workbook_add_format(book);
    format_set_font_size(txt, 9);
    format_set_align(txt, LXW_ALIGN_CENTER);
    format_set_align(txt, LXW_ALIGN_VERTICAL_CENTER);
    // Format "@" stores the cells as text, so numbers such as 010... keep their leading zero.
    format_set_num_format(txt, "@");
    for (int c = 0; c < 8; ++c) {
        worksheet_write_string(sheet, 0, static_cast<lxw_col_t>(c), Captions[c], head);
        worksheet_set_column(sheet, static_cast<lxw_col_t>(c), static_cast<lxw_col_t>(c),
                             Widths[c] / 10, nullptr);
    }
    lxw_row_t r = 1;
    // Constant-memory mode needs rows written in ascending order, which this loop does. Column 0
    // receives the 1-based row number, and columns 1 to 7 receive the fields picked by ListFields.
    while (MYSQL_ROW row = mysql_fetch_row(res)) {
        worksheet_write_number(sheet, r, 0, r, num);
        for (int c = 0; c < 7; ++c)
            worksheet_write_string(sheet, r, static_cast<lxw_col_t>(c + 1), row[ListFields[c]],
                                   txt);
        ++r;
    }
    // Closing assembles and writes the file, so it falls inside the timing.
    workbook_close(book);
    put("seconds", t.nsecsElapsed() / 1e9);
    put("cpu", cpuSeconds() - cpu0);
    put("mbgrowth", vmHwmMb() - before);
    mysql_free_result(res);
    mysql_close(h);
    return 0;
}

// snprintf + fwrite of the seven comma-separated fields of every row.
int textReference(const QString &path)
{
    MYSQL *h = nullptr;
    MYSQL_RES *res = fetchBuffered(&h);
    QElapsedTimer t;
    t.start();
    const double cpu0 = cpuSeconds();
    FILE *f = std::fopen(path.toUtf8().constData(), "wb");
    char line[2048];
    // Fields 2 to 8 are the same seven columns the console exports, written as the stored UTF-8
    // with no conversion.
    while (MYSQL_ROW row = mysql_fetch_row(res)) {
        const int n = std::snprintf(line, sizeof line, "%s,%s,%s,%s,%s,%s,%s\r\n", row[2], row[3],
                                    row[4], row[5], row[6], row[7], row[8]);
        std::fwrite(line, 1, static_cast<size_t>(n), f);
    }
    std::fclose(f);
    put("seconds", t.nsecsElapsed() / 1e9);
    put("cpu", cpuSeconds() - cpu0);
    mysql_free_result(res);
    mysql_close(h);
    return 0;
}

// ---- the console's side

class QuietShell : public shell::Shell
{
public:
    bool openWithDefaultProgram(const QString &) override { return true; }
    bool openInTextEditor(const QString &) override { return true; }
};

// Stands in for every dialog: confirmations return true, save dialogs return path, and each
// message is recorded. printGrid treats any recorded message as a failure.
class AnsweringPrompt : public ui::Prompt
{
public:
    QString path;
    QStringList shown;
    bool confirm(QWidget *, const QString &) override { return true; }
    QString saveFileName(QWidget *, const QString &, const QString &, const QString &) override
    {
        return path;
    }
    void message(QWidget *, const QString &text) override { shown << text; }
    void information(QWidget *, const QString &text) override { shown << text; }
    void warning(QWidget *, const QString &text) override { shown << text; }
    void error(QWidget *, const QString &text) override { shown << text; }
    void standardError(QWidget *, const QString &m, const QString &d) override
    {
        shown << m + QLatin1Char('\n') + d;
    }
};

// The call list grid, laid out as the call list window lays it out.
void callListGrid(grid::DbGrid &g)
{
    g.addColumn(grid::Column::rowNumber(QStringLiteral("순번"), 40));
    g.addColumn(grid::Column::text(QStringLiteral("number"), QStringLiteral("전화번호[A열]"), 100));
    g.addColumn(grid::Column::text(QStringLiteral("infor1"), QStringLiteral("내용1[B열]"), 150));
    g.addColumn(grid::Column::text(QStringLiteral("infor2"), QStringLiteral("내용2[C열]"), 150));
    g.addColumn(grid::Column::text(QStringLiteral("infor3"), QStringLiteral("내용3[D열]"), 150));
    g.addColumn(
        grid::Column::text(QStringLiteral("infor4"), QStringLiteral("내용4[E열]"), 155).fill());
    g.addColumn(grid::Column::checkBox(QStringLiteral("called"), QStringLiteral("호출"), 40));
    g.addColumn(grid::Column::number(QStringLiteral("callcnt"), QStringLiteral("호출횟수"),
                                     QStringLiteral("#,0"), 69));
}

// Opening the list in a shown grid: until its first rows are painted, and until every row
// is there and the grid is scrolled to the last one and painted.
int gridOpen(bool streamed)
{
    db::Connection c;
    if (!c.open(settings()))
        return 1;
    grid::DbGrid g;
    callListGrid(g);
    db::Query q(&c);
    q.setStreamed(streamed);
    grid::DataSource ds(&q);
    g.setDataSource(&ds);
    g.resize(981, 600);
    g.show();
    QCoreApplication::processEvents();

    QElapsedTimer t;
    t.start();
    q.setSql(listStatement());
    if (!q.open()) {
        std::fprintf(stderr, "open: %s\n", qPrintable(q.lastError().message));
        return 1;
    }
    // WaitForMoreEvents blocks until the next event, for example arriving rows, instead of
    // spinning the CPU.
    while (g.gridModel()->rowCount() == 0 && q.isLoading())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    g.viewport()->repaint();
    put("first", t.nsecsElapsed() / 1e9);
    while (q.isLoading())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    QCoreApplication::processEvents();
    g.scrollToBottom();
    g.viewport()->repaint();
    put("all", t.nsecsElapsed() / 1e9);
    put("rows", g.gridModel()->rowCount());
    put("mb", peakMb());
    return g.gridModel()->rowCount() == rowsWanted() ? 0 : 1;
}

// Loads the list into a streamed query behind the grid (not timed).
bool loadList(db::Connection &c, db::Query &q, grid::DataSource &ds, grid::DbGrid &g)
{
    if (!c.open(settings()))
        return false;
    callListGrid(g);
    q.setConnection(&c);
    q.setStreamed(true);
    q.setSql(listStatement());
    ds.setQuery(&q);
    g.setDataSource(&ds);
    return q.open() && q.fetchAll();
}

// Installs the quiet shell and the answering prompt in place of the real ones, builds the main
// window on a session in folder, and times PrintGrid over the loaded grid. It reports growth the
// same way xlsxReference does. Afterwards it removes both replacements, and returns 1 if any
// message was shown.
int printGrid(const QString &folder)
{
    db::Connection c;
    db::Query q;
    grid::DataSource ds;
    grid::DbGrid g;
    g.setWindowTitle(QStringLiteral("자료내역[순번 1]"));
    if (!loadList(c, q, ds, g))
        return 1;
    QuietShell shell;
    shell::Shell::install(&shell);
    AnsweringPrompt prompt;
    ui::Prompt::install(&prompt);
    session::Session run(folder, QString(), bench::benchSettings());
    TfmMain main(run);
    // Stops the main window's timer so its work does not fall inside the measurement.
    main.Timer1.stop();
    const double before = currentMb();
    resetPeak();
    QElapsedTimer t;
    t.start();
    const double cpu0 = cpuSeconds();
    main.PrintGrid(&ds, &g);
    put("seconds", t.nsecsElapsed() / 1e9);
    put("cpu", cpuSeconds() - cpu0);
    put("mbgrowth", vmHwmMb() - before);
    ui::Prompt::install(nullptr);
    shell::Shell::install(nullptr);
    if (!prompt.shown.isEmpty()) {
        std::fprintf(stderr, "%s\n", qPrintable(prompt.shown.join(QLatin1Char('\n'))));
        return 1;
    }
    return 0;
}

// Exports the seven fields in CP949 through the console's text export. The prompt answers the save
// dialog with path, and the result must be Written for the mode to succeed.
int textExport(const QString &path)
{
    db::Connection c;
    db::Query q;
    grid::DataSource ds;
    grid::DbGrid g;
    if (!loadList(c, q, ds, g))
        return 1;
    QuietShell shell;
    shell::Shell::install(&shell);
    AnsweringPrompt prompt;
    prompt.path = path;
    ui::Prompt::install(&prompt);
    gridexport::TextExportTexts texts;
    texts.dialogTitle = QStringLiteral("텍스트화일 저장");
    texts.proposedName = QStringLiteral("자료내역.txt");
    texts.detach = &ds;
    QElapsedTimer t;
    t.start();
    const double cpu0 = cpuSeconds();
    const auto result = gridexport::exportText(
        &g, texts,
        gridexport::fieldLines(&q,
                               {QStringLiteral("number"), QStringLiteral("infor1"),
                                QStringLiteral("infor2"), QStringLiteral("infor3"),
                                QStringLiteral("infor4"), QStringLiteral("called"),
                                QStringLiteral("callcnt")}),
        text::CodePage::Cp949);
    put("seconds", t.nsecsElapsed() / 1e9);
    put("cpu", cpuSeconds() - cpu0);
    ui::Prompt::install(nullptr);
    shell::Shell::install(nullptr);
    return result == gridexport::TextExportResult::Written ? 0 : 1;
}

// A job list statement through the same Query the job window opens it with: the
// window's own (one pass over the covering index) or the one-subquery-per-count form
// whose figures it must give.
int jobList(const QString &sql)
{
    db::Connection c;
    if (!c.open(settings()))
        return 1;
    db::Query q(&c);
    q.setSql(sql);
    QElapsedTimer t;
    t.start();
    if (!q.open())
        return 1;
    put("seconds", t.nsecsElapsed() / 1e9);
    put("jobs", q.recordCount());
    return 0;
}

// Nine correlated subqueries per job, each reading that job's calldata rows again: the reference
// the window's own statement has to beat.
const QString PerCountJobList = QStringLiteral(
    "SELECT Id,subject,lastdate,actived,nextdb,(SELECT COUNT(*) FROM calldata C WHERE "
    "C.jobIndex=J.Id) cnt1,(SELECT SUM(IF(called=1,1,0)) FROM calldata C WHERE "
    "C.jobIndex=J.Id) cnt2,(SELECT SUM(IF(result BETWEEN 1 AND 4=1,1,0)) FROM calldata C "
    "WHERE C.jobIndex=J.Id) cnt3,(SELECT SUM(IF(result=1,1,0)) FROM calldata C WHERE "
    "C.jobIndex=J.Id) r1,(SELECT SUM(IF(result=2,1,0)) FROM calldata C WHERE "
    "C.jobIndex=J.Id) r2,(SELECT SUM(IF(result=3,1,0)) FROM calldata C WHERE "
    "C.jobIndex=J.Id) r3,(SELECT SUM(IF(result=4,1,0)) FROM calldata C WHERE "
    "C.jobIndex=J.Id) r4,(SELECT SUM(IF(result=5,1,0)) FROM calldata C WHERE "
    "C.jobIndex=J.Id) r5,(SELECT SUM(IF(result=6,1,0)) FROM calldata C WHERE "
    "C.jobIndex=J.Id) r6 FROM job J ORDER BY J.id;");

// ---- the whole run

struct Figures : std::map<std::string, double>
{
    // Set from the first key a child prints, for example "seconds" or "first".
    std::string primary; // the first figure printed: the one runs are compared by
};

// Runs one mode in a child process; the best of `runs` by the first figure.
Figures measure(const QString &mode, const QStringList &args = {}, int runs = 3)
{
    Figures best;
    for (int i = 0; i < runs; ++i) {
        QProcess p;
        p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        p.start(QCoreApplication::applicationFilePath(), QStringList {mode} + args);
        p.waitForFinished(-1);
        Figures f;
        for (const QByteArray &line : p.readAllStandardOutput().split('\n')) {
            const QList<QByteArray> kv = line.split(' ');
            if (kv.size() != 2)
                continue;
            if (f.primary.empty())
                f.primary = kv[0].toStdString();
            f[kv[0].toStdString()] = kv[1].toDouble();
        }
        if (p.exitCode() != 0 || f.empty()) {
            std::fprintf(stderr, "%s failed\n", qPrintable(mode));
            std::exit(1);
        }
        if (best.empty() || f[f.primary] < best[f.primary])
            best = f;
    }
    return best;
}

void line(const char *what, double ours, const char *unit, const char *reference, double ref,
          double goal)
{
    // A reference of zero or less gives a ratio of 0. For example, ours 1.2 against 1.0 with a
    // goal of 1.2 prints 1.20x and "met", because the comparison is <=.
    const double ratio = ref > 0 ? ours / ref : 0;
    std::printf("%-34s %9.3f %-3s | %-34s %9.3f %-3s | %5.2fx (goal <= %.1fx) %s\n", what, ours,
                unit, reference, ref, unit, ratio, goal, ratio <= goal ? "met" : "MISSED");
}

int all()
{
    // Line buffering makes each result line appear at once even when stdout is a file or pipe.
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    if (load() != 0)
        return 1;
    // The temporary folder, with every exported file, is removed when all returns.
    QTemporaryDir dir(QDir::temp().filePath(QStringLiteral("biglist-XXXXXX")));
    const QString xlsxRef = dir.filePath(QStringLiteral("reference.xlsx"));
    const QString textRef = dir.filePath(QStringLiteral("reference.txt"));
    const QString textOurs = dir.filePath(QStringLiteral("ours.txt"));

    Figures client = measure(QStringLiteral("client"));
    Figures library = measure(QStringLiteral("library"));
    Figures buffered = measure(QStringLiteral("grid-buffered"));
    Figures streamed = measure(QStringLiteral("grid"));
    // The two spreadsheet writers take half a minute each: alternate them, so that a
    // change in the machine's load falls on both, and keep the better of two runs.
    Figures xr, xo;
    for (int i = 0; i < 2; ++i) {
        Figures r = measure(QStringLiteral("xlsx-reference"), {xlsxRef}, 1);
        Figures o = measure(QStringLiteral("xlsx"), {dir.path()}, 1);
        if (xr.empty() || r["seconds"] < xr["seconds"])
            xr = r;
        if (xo.empty() || o["seconds"] < xo["seconds"])
            xo = o;
    }
    Figures tr = measure(QStringLiteral("text-reference"), {textRef});
    Figures to = measure(QStringLiteral("text"), {textOurs});
    Figures jobs = measure(QStringLiteral("jobs"), {}, 1);
    Figures jobsPerCount = measure(QStringLiteral("jobs-per-count"), {}, 1);

    std::printf("\n%d rows of one job (SELECT * FROM calldata WHERE jobIndex=%d ORDER BY Id)\n",
                rowsWanted(), JobId);
    std::printf("mariadb client, buffered, to /dev/null: %.3f s, %.0f MB; client library "
                "alone, buffered: %.3f s, %.0f MB\n",
                client["seconds"], client["mb"], library["seconds"], library["mb"]);
    std::printf("grid over the buffered Query (before): first rows %.3f s, all %.3f s, %.0f "
                "MB\n\n",
                buffered["first"], buffered["all"], buffered["mb"]);
    line("grid, first rows shown", streamed["first"], "s", "mariadb client fetch",
         client["seconds"], 0.5);
    line("grid, scrollable to the last row", streamed["all"], "s", "mariadb client fetch",
         client["seconds"], 0.8);
    line("grid, peak memory", streamed["mb"], "MB", "mariadb client", client["mb"], 1.0);
    line("PrintGrid to .xlsx", xo["seconds"], "s", "plain libxlsxwriter", xr["seconds"], 1.2);
    line("PrintGrid to .xlsx, CPU time", xo["cpu"], "s", "plain libxlsxwriter", xr["cpu"], 1.2);
    std::printf("%-34s %9.1f MB  | %-34s %9.1f MB\n", "PrintGrid, memory growth while writing",
                xo["mbgrowth"], "plain libxlsxwriter", xr["mbgrowth"]);
    line("text export (CP949)", to["seconds"], "s", "snprintf + fwrite (UTF-8)", tr["seconds"],
         1.5);
    line("text export (CP949), CPU time", to["cpu"], "s", "snprintf + fwrite (UTF-8)", tr["cpu"],
         1.5);
    std::printf("%-34s %9.3f s   | %-34s %9.3f s   | (goal <= 0.6 s) %s\n", "job list statement",
                jobs["seconds"], "one subquery per count and job", jobsPerCount["seconds"],
                jobs["seconds"] <= 0.6 ? "met" : "MISSED");
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    const QString mode = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QString();
    const QString arg = argc > 2 ? QString::fromLocal8Bit(argv[2]) : QString();
    // The four reference modes are handled before QApplication is created, so their time and
    // memory include no Qt application setup. Any other mode, including none, runs all() after the
    // offscreen application exists.
    if (mode == QLatin1String("client"))
        return clientFetch();
    if (mode == QLatin1String("library"))
        return libraryFetch();
    if (mode == QLatin1String("xlsx-reference"))
        return xlsxReference(arg);
    if (mode == QLatin1String("text-reference"))
        return textReference(arg);
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    if (mode == QLatin1String("load"))
        return load();
    if (mode == QLatin1String("grid"))
        return gridOpen(true);
    if (mode == QLatin1String("grid-buffered"))
        return gridOpen(false);
    if (mode == QLatin1String("xlsx"))
        return printGrid(arg);
    if (mode == QLatin1String("text"))
        return textExport(arg);
    if (mode == QLatin1String("jobs"))
        return jobList(TfmViewJob::ListSql);
    if (mode == QLatin1String("jobs-per-count"))
        return jobList(PerCountJobList);
    return all();
}
