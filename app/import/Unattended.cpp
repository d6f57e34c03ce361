/*
 * Runs the bulk imports from the command line without windows. The arguments are parsed and
 * checked, and the settings come from the working folder. The operator login is checked against
 * the directory database, which also yields the call server's address. The administrator password
 * is then checked on that server, and the file is loaded through the shared loader with progress
 * on stderr. Call lists get the same clean-up afterwards that the console does. Each failure
 * returns one of the numbered exit codes.
 */
#include "app/import/Unattended.h"

#include "app/Globals.h"
#include "app/Settings.h"
#include "app/import/BulkImport.h"
#include "app/import/ImportSettings.h"
#include "app/schema/Schema.h"
#include "platform/db/Command.h"
#include "platform/db/Connection.h"
#include "platform/db/Query.h"

#include <QDir>
#include <QLocale>
#include <QTextStream>

#include <cstdio>
#include <cstring>
#include <iostream>
#include <string>
#include <termios.h>
#include <unistd.h>

namespace {

// Printed unchanged to stdout by --help.
const char usageText[] =
    "Usage:\n"
    "  VantoManager                                   the console\n"
    "  VantoManager --import-calllist FILE --job N    load a call list into job N\n"
    "  VantoManager --import-inhibit FILE             load numbers into the do-not-call list\n"
    "  VantoManager --help\n"
    "\n"
    "Options of the imports:\n"
    "  --duplicates keep|job|all   skip numbers already stored: keep them all (default),\n"
    "                              skip those of the same job, or of any job (the do-not-call\n"
    "                              import skips numbers already on the list for job and all);\n"
    "                              default from [import] duplicates= of the settings file\n"
    "\n"
    "The imports run without windows through the console's own loader, in the folder the\n"
    "command is started from: VantoManager.ini there names the directory and server\n"
    "database accounts ([directory] and [server] host/port/user/password/database), the\n"
    "rejected-line report goes to rec/<file name>.rejected.txt. The operator logs in as in\n"
    "the console: VANTO_USER and VANTO_PASSWORD from the environment, else the login the\n"
    "console remembered; the administrator password from VANTO_ADMIN, else typed at a\n"
    "prompt. No password is taken as an argument.\n"
    "\n"
    "A call list is loaded like \"자료추가\" does: the job's numbers on the do-not-call list\n"
    "are deleted and the job's lastdate set afterwards.\n"
    "\n"
    "Exit codes: 0 done; 1 wrong arguments; 2 login refused; 3 unknown job;\n"
    "4 file missing or unreadable; 5 database error.\n";

// These values are the exit codes the usage text lists.
enum Exit { Ok = 0, Usage = 1, Refused = 2, UnknownJob = 3, Unreadable = 4, DatabaseError = 5 };

// Function-local statics create each stream once, on first use. stderr carries progress and
// diagnostics, stdout the results.
QTextStream &out()
{
    static QTextStream s(stdout);
    return s;
}

QTextStream &err()
{
    static QTextStream s(stderr);
    return s;
}

// Returns the code so that callers can write "return failWith(…)".
int failWith(int code, const QString &reason)
{
    err() << "VantoManager: " << reason << Qt::endl;
    return code;
}

QString thousands(qint64 n)
{
    // The English locale groups with commas whatever the default locale is: 1234567 gives
    // "1,234,567".
    return QLocale(QLocale::English).toString(n);
}

// Reads a line from the terminal without echoing it.
QString readSecret(const QString &prompt)
{
    err() << prompt << Qt::flush;
    termios old {};
    // Echo is turned off only when stdin is a terminal whose attributes could be read. Piped input
    // is read as it comes.
    const bool tty = isatty(STDIN_FILENO) && tcgetattr(STDIN_FILENO, &old) == 0;
    if (tty) {
        termios quiet = old;
        quiet.c_lflag &= ~tcflag_t(ECHO);
        tcsetattr(STDIN_FILENO, TCSANOW, &quiet);
    }
    std::string line;
    std::getline(std::cin, line);
    if (tty) {
        tcsetattr(STDIN_FILENO, TCSANOW, &old);
        // Enter was not echoed, so a newline is written to end the prompt line.
        err() << Qt::endl;
    }
    return QString::fromStdString(line);
}

} // namespace

bool IsUnattended(int argc, char *argv[])
{
    // This scans the raw argv before any Qt application object exists, so the choice between the
    // windowed and the console run is made first. --job alone does not count.
    for (int i = 1; i < argc; ++i) {
        const char *a = argv[i];
        if (!std::strcmp(a, "--import-calllist") || !std::strcmp(a, "--import-inhibit") ||
            !std::strcmp(a, "--help") || !std::strcmp(a, "-h"))
            return true;
    }
    return false;
}

int RunUnattended(const QStringList &arguments)
{
    QString calllist;
    QString inhibit;
    QString jobText;
    QString duplicatesText;
    bool help = false;
    for (int i = 1; i < arguments.size(); ++i) {
        const QString a = arguments.at(i);
        // value() consumes the next argument by advancing i, whatever it looks like: "--job
        // --help" makes jobText "--help".
        auto value = [&](QString *target) {
            if (i + 1 >= arguments.size())
                return false;
            *target = arguments.at(++i);
            return true;
        };
        bool ok = true;
        if (a == QLatin1String("--help") || a == QLatin1String("-h"))
            help = true;
        else if (a == QLatin1String("--import-calllist"))
            ok = value(&calllist);
        else if (a == QLatin1String("--import-inhibit"))
            ok = value(&inhibit);
        else if (a == QLatin1String("--job"))
            ok = value(&jobText);
        else if (a == QLatin1String("--duplicates"))
            ok = value(&duplicatesText);
        else
            return failWith(Usage, QStringLiteral("unknown argument %1 (see --help)").arg(a));
        if (!ok)
            return failWith(Usage, QStringLiteral("%1 needs a value (see --help)").arg(a));
    }
    if (help) {
        out() << QString::fromUtf8(usageText) << Qt::flush;
        return Ok;
    }
    // Equal emptiness means that both imports or neither were given.
    if (calllist.isEmpty() == inhibit.isEmpty())
        return failWith(Usage, QStringLiteral("give either --import-calllist or --import-inhibit"));
    const bool isCallList = !calllist.isEmpty();
    bool jobOk = false;
    // Empty or non-numeric text leaves jobOk false, so "--job 12x" and a missing --job are both
    // refused, and so is "--job 0" by the range test.
    const int jobId = jobText.toInt(&jobOk);
    if (isCallList && (!jobOk || jobId <= 0))
        return failWith(Usage, QStringLiteral("--import-calllist needs --job N with the job's number"));
    if (!isCallList && !jobText.isEmpty())
        return failWith(Usage, QStringLiteral("--job belongs to --import-calllist"));

    // The globals are set before the settings are read, so the settings file is the one in the
    // folder the command started from.
    CurDir = QDir::currentPath();
    FileName = settingsFilePath(CurDir);
    const AppSettings settings = readSettings(FileName);
    const ImportSettings importSettings = readImportSettings(FileName);
    import::Duplicates duplicates = importSettings.duplicates;
    // A --duplicates value overrides the settings file. Bad text is a usage error rather than a
    // fall-back to that value.
    if (!duplicatesText.isEmpty()) {
        bool ok = false;
        duplicates = import::duplicatesFromText(duplicatesText, &ok);
        if (!ok)
            return failWith(Usage, QStringLiteral("--duplicates takes keep, job or all"));
    }

    // The operator's login, as the console's login dialog checks it.
    QString user = qEnvironmentVariable("VANTO_USER");
    QString password = qEnvironmentVariable("VANTO_PASSWORD");
    if (user.isEmpty() && settings.login.save)
        user = settings.login.user;
    // The saved password is used only for the saved user, so a different user taken from the
    // environment never gets it.
    if (password.isEmpty() && settings.login.save && user == settings.login.user)
        password = settings.login.password;
    if (user.isEmpty() || password.isEmpty())
        return failWith(Refused, QStringLiteral("no operator login: set VANTO_USER and "
                                                "VANTO_PASSWORD, or save the login in the console"));
    QString admin = qEnvironmentVariable("VANTO_ADMIN");
    if (admin.isEmpty()) {
        // Without a terminal there is no prompt, and a missing password ends with exit code 2.
        if (!isatty(STDIN_FILENO))
            return failWith(Refused, QStringLiteral("no administrator password: set VANTO_ADMIN"));
        admin = readSecret(QStringLiteral("관리자비번: "));
    }

    {
        // The directory connection lives only for this block. The import later runs on the server
        // connection alone.
        db::Connection directory;
        if (!directory.open(settings.directory))
            return failWith(DatabaseError, QStringLiteral("cannot reach the directory database: %1")
                                               .arg(directory.lastError().message));
        db::Query login(&directory);
        login.setSql(QStringLiteral("SELECT ip,M.scode,company FROM manager M LEFT OUTER JOIN "
                                    "server S ON S.scode=M.scode WHERE user=? AND password=?;"),
                     {user, password});
        if (!login.open())
            return failWith(DatabaseError, QStringLiteral("login lookup failed: %1")
                                               .arg(login.lastError().message));
        if (login.isEmpty())
            return failWith(Refused, QStringLiteral("login refused for %1").arg(user));
        // The left join keeps operators whose server has no row, and their empty address is
        // refused just below.
        MyHost = login.asString(schema::server::ip).trimmed();
        if (MyHost.isEmpty())
            return failWith(Refused, QStringLiteral("the directory database has no server address "
                                                    "(ip) for %1's server")
                                         .arg(user));
        // The administrator password is kept only after the operator login has succeeded.
        MyAdmin = admin;
    }

    db::Connection c1;
    // The server settings come from the file, but the host is always the looked-up address. An
    // empty database name becomes schema::serverDatabase.
    db::ConnectionSettings server = settings.server;
    server.host = MyHost;
    if (server.database.isEmpty())
        server.database = schema::serverDatabase;
    if (!c1.open(server))
        return failWith(DatabaseError, QStringLiteral("cannot reach the call server's database "
                                                      "at %1: %2")
                                           .arg(MyHost, c1.lastError().message));
    db::Query q(&c1);
    q.setSql(QStringLiteral("SELECT admin FROM cnt;"));
    if (!q.open())
        return failWith(DatabaseError, q.lastError().message);
    // The typed password must equal cnt.admin exactly. An empty cnt table is refused too.
    if (q.isEmpty() || q.asString(schema::cnt::admin) != MyAdmin)
        return failWith(Refused, QStringLiteral("접속정보가 틀립니다 (administrator password refused)"));
    if (isCallList) {
        q.setSql(QStringLiteral("SELECT Id FROM job WHERE Id=?;"), {jobId});
        if (!q.open())
            return failWith(DatabaseError, q.lastError().message);
        if (q.isEmpty())
            return failWith(UnknownJob, QStringLiteral("there is no job %1").arg(jobId));
    }
    // The query is closed before the import, which works on the same connection.
    q.close();

    import::Options options;
    options.target = isCallList ? import::Target::CallList : import::Target::Inhibit;
    options.jobId = jobId;
    options.duplicates = duplicates;
    options.reportFolder = importReportFolder(CurDir);
    options.reportCodePage = importSettings.codePage;
    const QString path = isCallList ? calllist : inhibit;
    import::BulkImport job(&c1, options);
    // A file that cannot be read gives exit code 4, with fileMissing choosing between the two
    // messages.
    if (!job.readFile(path)) {
        const import::Result &r = job.result();
        return failWith(Unreadable, r.fileMissing ? QStringLiteral("no file %1").arg(path)
                                                  : QStringLiteral("cannot read %1: %2")
                                                        .arg(path, r.readError));
    }
    err() << QStringLiteral("%1: %2 lines").arg(path, thousands(job.lineCount())) << Qt::endl;
    // A line is printed only when the percentage changes, and "\r" redraws it in place. qMin keeps
    // the shown position from passing the line count.
    const import::Result &r = job.run([](const import::Step &step) {
        if (step.percentChanged)
            err() << QStringLiteral("\r%1% %2/%3 lines, %4 stored")
                         .arg(step.percent, 3)
                         .arg(thousands(qMin(step.listIndex, step.lineCount)),
                              thousands(step.lineCount), thousands(step.added))
                  << Qt::flush;
        return true;
    });
    // Ends the redrawn progress line so that later output starts on a fresh line.
    err() << Qt::endl;
    // The count of rows stored before the error is printed before exiting with code 5.
    if (r.failed) {
        out() << QStringLiteral("업로드 에러 발생") << Qt::endl;
        out() << QStringLiteral("총 %1건의 자료를 추가하였습니다.").arg(thousands(r.added)) << Qt::endl;
        return failWith(DatabaseError, QStringLiteral("database error: %1").arg(r.error.message));
    }

    if (isCallList) {
        db::Command cmd(&c1);
        // Both statements run only for call lists and only after a successful import, each bound
        // to the job's id. The first failure stops the run with exit code 5.
        for (const QString &sql : {import::inhibitCleanupSql(), import::lastdateSql()}) {
            if (!cmd.execute(sql, {jobId}))
                return failWith(DatabaseError, QStringLiteral("%1: %2")
                                                   .arg(cmd.text(), cmd.lastError().message));
        }
        out() << QStringLiteral("총 %1건의 자료를 추가하였습니다.").arg(thousands(r.added)) << Qt::endl;
    } else {
        // The do-not-call count is printed without thousands grouping.
        out() << QStringLiteral("총 [%1]개의 발신번호를 등록하였습니다.").arg(r.added) << Qt::endl;
    }
    const QString summary = import::summaryText(r);
    // The summary is printed only when there is one.
    if (!summary.isEmpty())
        out() << summary << Qt::endl;
    return Ok;
}
