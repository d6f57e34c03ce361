/*
 * Runs an import from the command line without a window. IsUnattended decides from argv whether to
 * take this path. RunUnattended checks the arguments, reads the current folder's settings, logs in
 * against the directory database, opens the server database, and checks the admin password and the
 * job. It then settles loads left pending by earlier runs, converts a workbook to a temporary CSV
 * when needed, checks the column map against the file, and runs BulkImport with progress on
 * stderr. Afterwards it cleans up the job or, when the connection dropped, keeps a pending record
 * and waits for the server; results go to stdout and the outcome to the exit code.
 */
#include "import/Unattended.h"

#include "audit/Audit.h"
#include "core/ConnectionMessages.h"
#include "core/Schema.h"
#include "import/BulkImport.h"
#include "import/ColumnPreview.h"
#include "import/ImportAudit.h"
#include "import/ImportSettings.h"
#include "import/ImportSettle.h"
#include "import/SheetImport.h"
#include "platform/db/Command.h"
#include "platform/db/Connection.h"
#include "platform/db/Query.h"
#include "platform/grid/NumberMask.h"
#include "session/Settings.h"

#include <QDir>
#include <QFileInfo>
#include <QSysInfo>
#include <QTemporaryFile>
#include <QTextStream>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <memory>
#include <string>
#include <termios.h>
#include <thread>
#include <unistd.h>

namespace {

// UTF-8 text printed only for --help.
const char usageText[] =
    "사용법:\n"
    "  VantoManager                                   콘솔을 엽니다\n"
    "  VantoManager --import-calllist FILE --job N    N번 작업에 발신자료를 추가합니다\n"
    "  VantoManager --import-inhibit FILE             발신금지 번호를 등록합니다\n"
    "  VantoManager --help\n"
    "\n"
    "추가할 때의 선택:\n"
    "  --duplicates keep|job|all   이미 있는 번호를 건너뜁니다: 모두 추가(keep, 기본값),\n"
    "                              같은 작업에 있는 번호(job), 모든 작업에 있는 번호(all)\n"
    "                              (발신금지 번호는 job과 all에서 이미 등록된 번호를\n"
    "                              건너뜁니다); 기본값은 설정화일의 [import] duplicates=\n"
    "  --columns number=C,infor1=A,infor2=B\n"
    "                              발신자료에서 전화번호(number)와 정보1~4(infor1~infor4)가\n"
    "                              있는 열; 적지 않은 정보는 쓰지 않습니다. 없으면 A열이\n"
    "                              전화번호, B~E열이 정보1~4입니다\n"
    "  --header                    발신자료의 첫 줄은 제목이므로 추가하지 않습니다\n"
    "\n"
    "창 없이 콘솔과 같은 방법으로 추가하며, 명령을 시작한 폴더에서 동작합니다:\n"
    "그 폴더의 VantoManager.ini가 디렉토리 DB와 서버 DB의 접속정보를 정하고\n"
    "([directory]와 [server]의 host/port/user/password/database), 추가하지 않은 줄의\n"
    "보고서는 rec/<화일이름>.rejected.txt에 씁니다. 로그인은 콘솔과 같습니다:\n"
    "환경변수 VANTO_USER와 VANTO_PASSWORD, 없으면 콘솔에 저장한 로그인을 씁니다.\n"
    "관리자비번은 환경변수 VANTO_ADMIN, 없으면 입력을 받습니다. 비밀번호는 명령줄\n"
    "인자로 받지 않습니다.\n"
    "\n"
    "발신자료는 \"자료추가\"와 같이 추가됩니다: 엑셀화일(.xls, .xlsx)은 쉼표로 분리된\n"
    "자료로 바꾸어 읽고, 추가한 뒤(취소나 오류로 끝나도 추가한 자료가 있으면) 작업의\n"
    "발신금지 번호를 지우고 작업의 lastdate를 정합니다.\n"
    "\n"
    "\n"
    "추가하는 도중 서버가 응답하지 않으면 설정화일의 [import] serverWait=초(기본 60)\n"
    "동안 기다렸다가, 서버가 다시 응답하면 저장된 건수를 데이터베이스에서 세고 정리를\n"
    "마칩니다. 그 안에 응답하지 않으면 정리할 내용을 rec/pending/에 남기고 종료코드 6으로\n"
    "끝나며, 다음 실행(명령줄이나 콘솔)이 추가하기 전에 먼저 정리합니다.\n"
    "\n"
    "종료코드: 0 완료; 1 인자가 잘못됨; 2 로그인 거부 또는 열 지정 거부(--columns가\n"
    "잘못되었거나 화일에 없는 열을 지정함); 3 없는 작업;\n"
    "4 화일이 없거나 읽을 수 없음; 5 데이터베이스 오류;\n"
    "6 서버가 응답하지 않아 정리를 다음 실행으로 미룸.\n";

// Process exit codes, numbered as the usage text lists them.
enum Exit {
    Ok = 0,
    Usage = 1,
    Refused = 2, // the login, or a column map that is malformed or names a missing column
    UnknownJob = 3,
    Unreadable = 4,
    DatabaseError = 5,
    LeftPending = 6
};

// The database's words for a failure; a lost connection in Korean.
QString errorText(const db::Error &error)
{
    // A lost connection gets the shared Korean text plus the error code; any other error keeps the
    // database's own message.
    if (isConnectionLost(error))
        return connectionLostText() + QStringLiteral(" (오류 %1)").arg(error.code);
    return error.message;
}

QTextStream &out()
{
    // Created on first use and kept for the run; messages and progress go to stderr, results to
    // stdout.
    static QTextStream s(stdout);
    return s;
}

QTextStream &err()
{
    static QTextStream s(stderr);
    return s;
}

int failWith(int code, const QString &reason)
{
    // Every refusal becomes one stderr line with a fixed prefix, and the code is passed back to
    // become the exit status.
    err() << "VantoManager: " << reason << Qt::endl;
    return code;
}

// Reads a line from the terminal without echoing it.
QString readSecret(const QString &prompt)
{
    err() << prompt << Qt::flush;
    termios old {};
    // Echo is turned off only when stdin is a terminal whose settings could be read; piped input
    // is read as it is.
    const bool tty = isatty(STDIN_FILENO) && tcgetattr(STDIN_FILENO, &old) == 0;
    if (tty) {
        termios quiet = old;
        quiet.c_lflag &= ~tcflag_t(ECHO);
        // Only ECHO is cleared, so Enter still ends the line.
        tcsetattr(STDIN_FILENO, TCSANOW, &quiet);
    }
    std::string line;
    std::getline(std::cin, line);
    if (tty) {
        // The saved settings are restored, and a newline is written because the typed Enter was
        // not echoed.
        tcsetattr(STDIN_FILENO, TCSANOW, &old);
        err() << Qt::endl;
    }
    return QString::fromStdString(line);
}

} // namespace

bool IsUnattended(int argc, char *argv[])
{
    // Any of the four flags anywhere after the program name selects this path; their values are
    // not checked here.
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
    QString columnsText;
    bool columnsGiven = false;
    bool header = false;
    bool help = false;
    for (int i = 1; i < arguments.size(); ++i) {
        const QString a = arguments.at(i);
        // value takes the next argument and moves i past it; it returns false when the flag is the
        // last argument.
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
        else if (a == QLatin1String("--columns"))
            ok = columnsGiven = value(&columnsText);
        else if (a == QLatin1String("--header"))
            header = true;
        else
            return failWith(Usage,
                            QStringLiteral("알 수 없는 인자입니다: %1 (--help 참고)").arg(a));
        if (!ok)
            return failWith(Usage, QStringLiteral("%1 뒤에 값이 필요합니다 (--help 참고)").arg(a));
    }
    // Help is printed only after the whole parse, so an unknown argument or a flag without a value
    // still fails first, while missing options do not matter.
    if (help) {
        out() << QString::fromUtf8(usageText) << Qt::flush;
        return Ok;
    }
    // Exactly one import must be named: neither or both is a usage error.
    if (calllist.isEmpty() == inhibit.isEmpty())
        return failWith(Usage,
                        QStringLiteral("--import-calllist와 --import-inhibit 중 하나를 주십시오"));
    const bool isCallList = !calllist.isEmpty();
    bool jobOk = false;
    const int jobId = jobText.toInt(&jobOk);
    // A call list needs a positive integer job, so "0", "-3" or "abc" are refused.
    if (isCallList && (!jobOk || jobId <= 0))
        return failWith(Usage,
                        QStringLiteral("--import-calllist에는 작업번호를 --job N으로 주십시오"));
    // An inhibit import takes no job, no columns and no header.
    if (!isCallList && !jobText.isEmpty())
        return failWith(Usage, QStringLiteral("--job은 --import-calllist와 함께 씁니다"));
    if (!isCallList && (columnsGiven || header))
        return failWith(Usage,
                        QStringLiteral("--columns와 --header는 --import-calllist와 함께 씁니다"));
    // Which columns hold the number and the fields: the loader's own layout unless given.
    import::ColumnMap columns;
    // Without --columns, the default map is used with only the header flag set.
    columns.header = header;
    if (columnsGiven) {
        QString reason;
        const std::optional<import::ColumnMap> map =
            import::parseColumns(columnsText, header, &reason);
        if (!map)
            return failWith(Refused, reason);
        columns = *map;
    }

    // The run's values, as the console's start-up and login find them.
    const QString CurDir = QDir::currentPath();
    const QString FileName = settingsFilePath(CurDir);
    const AppSettings settings = readSettings(FileName);
    const ImportSettings importSettings = readImportSettings(FileName);
    QString MyHost;
    import::Duplicates duplicates = importSettings.duplicates;
    if (!duplicatesText.isEmpty()) {
        bool ok = false;
        // An empty --duplicates keeps the settings' default; an unknown word is refused through
        // ok.
        duplicates = import::duplicatesFromText(duplicatesText, &ok);
        if (!ok)
            return failWith(Usage,
                            QStringLiteral("--duplicates에는 keep, job, all 중 하나를 주십시오"));
    }

    // The operator's login, as the console's login dialog checks it.
    QString user = qEnvironmentVariable("VANTO_USER");
    QString password = qEnvironmentVariable("VANTO_PASSWORD");
    // The environment comes first and a saved login fills in the user. The saved password is used
    // only when it belongs to that user, so a VANTO_USER naming someone else never borrows it.
    if (user.isEmpty() && settings.login.save)
        user = settings.login.user;
    if (password.isEmpty() && settings.login.save && user == settings.login.user)
        password = settings.login.password;
    if (user.isEmpty() || password.isEmpty())
        return failWith(Refused,
                        QStringLiteral("로그인 정보가 없습니다: VANTO_USER와 "
                                       "VANTO_PASSWORD를 주거나 콘솔에 로그인을 저장하십시오"));
    QString admin = qEnvironmentVariable("VANTO_ADMIN");
    if (admin.isEmpty()) {
        // Without a terminal, a missing VANTO_ADMIN is refused instead of waiting on standard
        // input.
        if (!isatty(STDIN_FILENO))
            return failWith(Refused,
                            QStringLiteral("관리자비번이 없습니다: VANTO_ADMIN을 주십시오"));
        admin = readSecret(QStringLiteral("관리자비번: "));
    }

    {
        // The directory connection exists only in this block, which ends once the server address
        // is known.
        db::Connection directory;
        if (!directory.open(settings.directory))
            return failWith(DatabaseError,
                            QStringLiteral("디렉토리 DB에 접속할 수 없습니다: %1")
                                .arg(directory.lastError().message));
        db::Query login(&directory);
        // User and password are bound as parameters, not spliced into the SQL text.
        login.setSql(QStringLiteral("SELECT ip,M.scode,company FROM manager M LEFT OUTER JOIN "
                                    "server S ON S.scode=M.scode WHERE user=? AND password=?;"),
                     {user, password});
        if (!login.open())
            return failWith(
                DatabaseError,
                QStringLiteral("로그인을 확인하지 못했습니다: %1").arg(login.lastError().message));
        // No row means the user and password matched no manager.
        if (login.isEmpty())
            return failWith(Refused, QStringLiteral("로그인이 거부되었습니다: %1").arg(user));
        // The address comes from the left-joined server row, so a manager without one has an empty
        // ip and is refused.
        MyHost = login.asString(schema::server::ip).trimmed();
        if (MyHost.isEmpty())
            return failWith(Refused,
                            QStringLiteral("디렉토리 DB에 %1의 서버 주소(ip)가 "
                                           "없습니다")
                                .arg(user));
    }
    const QString &MyAdmin = admin;

    db::Connection c1;
    db::ConnectionSettings server = settings.server;
    server.host = MyHost;
    // An empty database name in the settings falls back to the schema's server database.
    if (server.database.isEmpty())
        server.database = schema::serverDatabase;
    if (!c1.open(server))
        return failWith(DatabaseError,
                        QStringLiteral("서버 DB(%1)에 접속할 수 "
                                       "없습니다: %2")
                            .arg(MyHost, c1.lastError().message));
    db::Query q(&c1);
    q.setSql(QStringLiteral("SELECT admin FROM cnt;"));
    if (!q.open())
        return failWith(DatabaseError, q.lastError().message);
    // The admin password must equal the value in cnt; an empty cnt is refused like a mismatch.
    if (q.isEmpty() || q.asString(schema::cnt::admin) != MyAdmin)
        return failWith(Refused,
                        QStringLiteral("접속정보가 틀립니다 (관리자비번이 맞지 않습니다)"));
    if (isCallList) {
        // The job's existence is checked before anything is settled or read.
        q.setSql(QStringLiteral("SELECT Id FROM job WHERE Id=?;"), {jobId});
        if (!q.open())
            return failWith(DatabaseError, q.lastError().message);
        if (q.isEmpty())
            return failWith(UnknownJob, QStringLiteral("%1번 작업이 없습니다").arg(jobId));
    }
    q.close();

    // Loads an earlier run could not settle (the server gone too long) are settled first.
    audit::setSession(user, QSysInfo::machineHostName());
    const QString pendingDir = import::pendingFolder(CurDir);
    // Pending loads are settled in the order read, and each settled one is removed. The first that
    // fails ends the run with DatabaseError, leaving it and the rest on disk.
    for (const import::Pending &p : import::readPending(pendingDir)) {
        const import::Settled s = import::settle(&c1, p);
        if (!s.done)
            return failWith(DatabaseError,
                            QStringLiteral("이전에 끊긴 가져오기(%1)를 정리하지 못했습니다: %2")
                                .arg(QDir::toNativeSeparators(p.path), errorText(s.error)));
        import::removePending(p);
        out() << import::settledText(p, s) << Qt::endl;
    }

    import::Options options;
    options.target = isCallList ? import::Target::CallList : import::Target::Inhibit;
    options.jobId = jobId;
    options.duplicates = duplicates;
    options.reportFolder = importReportFolder(CurDir);
    options.reportCodePage = importSettings.codePage;
    QString path = isCallList ? calllist : inhibit;
    // Only a regular file passes, so a folder path is refused as missing.
    if (!QFileInfo(path).isFile())
        return failWith(Unreadable, QStringLiteral("화일이 없습니다: %1").arg(path));

    // A call list is told by its name as "자료추가" tells it: a workbook is converted to
    // comma-separated text first (into a file of its own in the working folder, removed
    // afterwards), a text file is read as it is.
    std::unique_ptr<QTemporaryFile> converted;
    if (isCallList) {
        switch (import::fileKindOf(path)) {
        case import::FileKind::None:
            return failWith(Unreadable,
                            QStringLiteral("발신자료는 엑셀화일(.xls, .xlsx)이나 텍스트화일(.csv, "
                                           ".txt)이어야 합니다: %1")
                                .arg(path));
        case import::FileKind::Text:
            break;
        case import::FileKind::Sheet: {
            // The unique name comes from QTemporaryFile's XXXXXX pattern. Because QTemporaryFile
            // removes its file by default, the file is deleted on every return from here on.
            converted = std::make_unique<QTemporaryFile>(
                QDir(CurDir).filePath(QStringLiteral(".vanto-import-XXXXXX.csv")));
            if (!converted->open())
                return failWith(Unreadable,
                                QStringLiteral("변환할 화일을 만들 수 없습니다. %1")
                                    .arg(import::folderNotWritableText(CurDir)));
            // Opened only to create the file under its unique name, then closed so the converter
            // can write the path itself.
            converted->close();
            int shown = -1;
            const import::SheetConversion c = import::convertSheet(
                path, converted->fileName(), sheet::ReadLimits(),
                [&shown](qint64 done, qint64 total) {
                    // A percent is given only when the total is known, clamped to 0..100; 250 of
                    // 1000 gives 25.
                    const int percent =
                        total > 0 ? int(qBound(qint64(0), done * 100 / total, qint64(100))) : -1;
                    // Only a new percent is printed, and the \r rewrites the same line.
                    if (percent >= 0 && percent != shown) {
                        shown = percent;
                        err() << QStringLiteral("\r통합 문서 변환 %1%").arg(percent, 3)
                              << Qt::flush;
                    }
                    // Always true, because the command line offers no cancel.
                    return true;
                });
            // The progress line is wiped: what follows (the reason of a refusal, the
            // import's own progress) takes its place.
            if (shown >= 0)
                err() << QStringLiteral("\r%1\r").arg(QString(24, QLatin1Char(' '))) << Qt::flush;
            // The reason is flattened to one line for stderr.
            if (!c.ok)
                return failWith(Unreadable,
                                QStringLiteral("Excel동작에서 에러가 발생했습니다!!! %1: %2")
                                    .arg(path,
                                         import::sheetErrorText(c.error, converted->fileName())
                                             .replace(QLatin1Char('\n'), QLatin1Char(' '))));
            // Changed cells go to the report, and the report is named after the workbook rather
            // than the temporary file.
            options.cellChanges = c.changes;
            options.reportName = QFileInfo(path).fileName();
            path = converted->fileName();
            break;
        }
        }
    }
    // path may now point at the temporary CSV, while messages keep the name the operator gave.
    const QString shownPath = isCallList ? calllist : inhibit;
    if (columnsGiven) {
        // A map naming a column the file does not have is refused before anything is stored.
        QString readError;
        // A negative width means the file could not be read, with the reason in readError.
        const int width = import::textFileColumns(path, &readError);
        if (width < 0)
            return failWith(
                Unreadable,
                QStringLiteral("화일을 읽을 수 없습니다: %1: %2").arg(shownPath, readError));
        const QString missing = import::missingColumnText(columns, width);
        if (!missing.isEmpty())
            return failWith(Refused, QStringLiteral("%1: %2").arg(shownPath, missing));
    }
    options.columns = columns;
    import::BulkImport job(&c1, options);
    if (!job.readFile(path)) {
        const import::Result &r = job.result();
        return failWith(
            Unreadable,
            r.fileMissing
                ? QStringLiteral("화일이 없습니다: %1").arg(shownPath)
                : QStringLiteral("화일을 읽을 수 없습니다: %1: %2").arg(shownPath, r.readError));
    }
    // The line count goes to stderr with the progress, keeping stdout for results.
    err() << QStringLiteral("%1: %2줄").arg(shownPath, grid::withThousands(job.lineCount())) << Qt::endl;
    // The table is marked right before the run, calldata or inhibit, so a later settle can count
    // what this load stored.
    const import::LoadMark mark =
        import::markLoad(&c1, isCallList ? QStringLiteral("calldata") : QStringLiteral("inhibit"));
    import::Result r = job.run([](const import::Step &step) {
        // Printed only when the percent changes; the position shown is capped at lineCount.
        if (step.percentChanged)
            err() << QStringLiteral("\r%1% %2/%3줄, %4건 추가")
                         .arg(step.percent, 3)
                         .arg(grid::withThousands(qMin(step.listIndex, step.lineCount)),
                              grid::withThousands(step.lineCount), grid::withThousands(step.added))
                  << Qt::flush;
        // Always true: the run cannot be cancelled from here.
        return true;
    });
    // Ends the \r progress line.
    err() << Qt::endl;

    // The job's do-not-call numbers go and its lastdate is set whenever this load stored
    // rows, also when a chunk failed.
    bool cleanupFailed = false;
    QString cleanupLine;
    QStringList cleanupErrors;
    // -1 stays when no cleanup ran or nothing was deleted.
    qint64 removed = -1;
    // A load the server dropped is settled from what the database holds, once it answers.
    bool dropped = r.failed && isConnectionLost(r.error) && mark.isSet();
    // Cleanup runs only for a call list that cleanupDue says needs it, and a connection lost
    // during cleanup also counts as dropped when a mark is set.
    if (!dropped && isCallList && import::cleanupDue(r, false)) {
        const import::CleanupOutcome cleanup = import::runCleanup(&c1, jobId);
        if (cleanup.connectionLost && mark.isSet()) {
            dropped = true;
        } else {
            for (const import::CleanupOutcome::Failure &f : cleanup.failures)
                cleanupErrors << QStringLiteral("%1: %2").arg(f.statement, errorText(f.error));
            cleanupFailed = !cleanup.failures.isEmpty();
            // The cleanup line and count come only when cleanup deleted; failed statements are
            // gathered separately for the error exit.
            if (cleanup.deleted) {
                cleanupLine = import::cleanupText(cleanup);
                removed = cleanup.removed;
            }
        }
    }
    if (dropped) {
        import::Pending pending =
            import::pendingOf(options, mark, shownPath, r, false, QStringLiteral("command line"));
        QString pendingError;
        // The record is written before waiting, so a process killed during the wait still leaves
        // it for the next run.
        const bool kept = import::writePending(pendingDir, &pending, &pendingError);
        const int seconds = importSettings.serverWaitSeconds;
        int shownLeft = -1;
        // Polls every 100 ms and prints only when the seconds left change; the callback never ends
        // the wait early.
        const bool answered = import::waitForServer(&c1, seconds, [&](int left) {
            if (left != shownLeft) {
                shownLeft = left;
                err() << QStringLiteral("\r%1 ").arg(import::waitingText(left)) << Qt::flush;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            return true;
        });
        err() << Qt::endl;
        import::Settled settled;
        if (answered)
            settled = import::settle(&c1, pending);
        // A settled load takes its added and removed counts from the database, replacing the
        // counts from the run.
        if (settled.done) {
            import::removePending(pending);
            r.added = settled.added;
            removed = settled.removed;
            cleanupLine = import::cleanupText(settled.removed);
        } else {
            out() << QStringLiteral("업로드 에러 발생") << Qt::endl;
            out() << QStringLiteral("서버에 보낸 %1건 중 저장된 건수는 아직 확인하지 못했습니다.")
                         .arg(grid::withThousands(r.added))
                  << Qt::endl;
            // The exit code is LeftPending either way; the message tells whether the record
            // reached disk.
            if (!kept)
                return failWith(LeftPending,
                                QStringLiteral("%1 정리할 내용을 %2에 쓰지 못했습니다.")
                                    .arg(import::notAnsweredText(seconds),
                                         QDir::toNativeSeparators(pendingError)));
            return failWith(
                LeftPending,
                QStringLiteral("%1 정리할 내용은 %2에 남겼으며, 다음 실행이 먼저 "
                               "정리합니다.")
                    .arg(import::notAnsweredText(seconds), QDir::toNativeSeparators(pending.path)));
        }
    } else {
        // The audit row, on the load's connection.
        audit::ensureTable(&c1);
        // Only a load that was not dropped writes its audit row here. A failed audit write is only
        // reported and does not change the exit code.
        if (!import::recordImport(&c1, options, shownPath, r, removed, false,
                                  QStringLiteral("command line")))
            err() << audit::writeFailedText() << Qt::endl;
    }
    // r.failed stays set even after a successful settle, so the error line and DatabaseError still
    // follow.
    if (r.failed)
        out() << QStringLiteral("업로드 에러 발생") << Qt::endl;
    // A call list shows its count with thousands separators, the inhibit list in brackets without
    // them.
    if (isCallList)
        out() << QStringLiteral("총 %1건의 자료를 추가하였습니다.").arg(grid::withThousands(r.added))
              << Qt::endl;
    else
        out() << QStringLiteral("총 [%1]개의 발신번호를 등록하였습니다.").arg(r.added) << Qt::endl;
    if (!cleanupLine.isEmpty())
        out() << cleanupLine << Qt::endl;
    if (cleanupFailed)
        out() << import::cleanupFailedText(jobId) << Qt::endl;
    const QString summary = import::summaryText(r);
    if (!summary.isEmpty())
        out() << summary << Qt::endl;
    // A load error takes precedence over cleanup errors for the message; both exit with
    // DatabaseError.
    if (r.failed)
        return failWith(DatabaseError,
                        QStringLiteral("데이터베이스 오류: %1").arg(errorText(r.error)));
    if (cleanupFailed)
        return failWith(
            DatabaseError,
            QStringLiteral("데이터베이스 오류: %1").arg(cleanupErrors.join(QStringLiteral("; "))));
    return Ok;
}
