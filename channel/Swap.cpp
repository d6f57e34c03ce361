#include "channel/Swap.h"

#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QList>
#include <QProcess>
#include <QThread>

#include <filesystem>
#include <system_error>
#include <vector>

#ifdef Q_OS_WIN
#include <windows.h>
#else
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace channel::swap {

namespace {

bool processRuns(qint64 pid)
{
#ifdef Q_OS_WIN
    HANDLE h = OpenProcess(SYNCHRONIZE, FALSE, DWORD(pid));
    if (!h)
        return false;
    const bool runs = WaitForSingleObject(h, 0) == WAIT_TIMEOUT;
    CloseHandle(h);
    return runs;
#else
    if (::kill(pid_t(pid), 0) != 0 && errno != EPERM)
        return false;
    // An ended process whose parent has not collected it yet is as good as gone.
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (stat.open(QIODevice::ReadOnly)) {
        const QByteArray line = stat.readAll();
        const qsizetype close = line.lastIndexOf(')');
        if (close > 0 && close + 2 < line.size() && line.at(close + 2) == 'Z')
            return false;
    }
    return true;
#endif
}

std::filesystem::path fsPath(const QString &path)
{
#ifdef Q_OS_WIN
    return std::filesystem::path(path.toStdWString());
#else
    return std::filesystem::path(QFile::encodeName(path).toStdString());
#endif
}

} // namespace

bool waitForProcessEnd(qint64 pid, int timeoutMs)
{
    if (pid <= 0)
        return true;
#ifdef Q_OS_WIN
    HANDLE h = OpenProcess(SYNCHRONIZE, FALSE, DWORD(pid));
    if (!h)
        return true;
    const bool ended = WaitForSingleObject(h, DWORD(timeoutMs)) == WAIT_OBJECT_0;
    CloseHandle(h);
    return ended;
#else
    QDeadlineTimer deadline(timeoutMs);
    while (processRuns(pid)) {
        if (deadline.hasExpired())
            return false;
        QThread::msleep(50);
    }
    return true;
#endif
}

QString replaceProgram(const QString &target, const QString &source, int retryMs, int mode)
{
    namespace fs = std::filesystem;
    const fs::path to = fsPath(target);
    const fs::path from = fsPath(source);
    std::error_code ec;

    // rename() replaces the old file in one step (MoveFileEx with replace on Windows).
    QDeadlineTimer deadline(retryMs);
    for (;;) {
        ec.clear();
        fs::rename(from, to, ec);
        if (!ec)
            break;
#ifndef Q_OS_WIN
        // Only a busy file may come free; a folder the console cannot write does not.
        if (ec != std::errc::device_or_resource_busy && ec != std::errc::text_file_busy)
            return QString::fromStdString(ec.message());
#endif
        if (deadline.hasExpired())
            return QString::fromStdString(ec.message());
        QThread::msleep(200);
    }
    if (mode < 0)
        return QString(); // the moved file keeps its own mode
    fs::permissions(to, fs::perms(mode) & fs::perms::mask, fs::perm_options::replace, ec);
    return ec ? QString::fromStdString(ec.message()) : QString();
}

int programMode(const QString &path)
{
    namespace fs = std::filesystem;
    std::error_code ec;
    fs::perms perms = fs::status(fsPath(path), ec).permissions();
    if (ec || perms == fs::perms::unknown)
        perms = fs::perms::owner_read | fs::perms::owner_write;
    // Whoever may read the program may run it.
    perms |= fs::perms::owner_exec;
    if ((perms & fs::perms::group_read) != fs::perms::none)
        perms |= fs::perms::group_exec;
    if ((perms & fs::perms::others_read) != fs::perms::none)
        perms |= fs::perms::others_exec;
    return int(perms & fs::perms::mask);
}

QStringList arguments(qint64 pid, const QString &program, const QString &update,
                      const QString &folder)
{
    return {QStringLiteral("--pid"),     QString::number(pid),
            QStringLiteral("--program"), program,
            QStringLiteral("--update"),  update,
            QStringLiteral("--folder"),  folder};
}

bool isProgramForThisMachine(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QByteArray head = file.read(4096);
#ifdef Q_OS_WIN
    // MZ, the offset of the PE header at 0x3c, "PE\0\0" and the machine of this build.
    if (head.size() < 0x40 || !head.startsWith("MZ"))
        return false;
    const quint32 pe = quint8(head[0x3c]) | quint8(head[0x3d]) << 8 | quint8(head[0x3e]) << 16 |
        quint32(quint8(head[0x3f])) << 24;
    if (pe + 6 > quint32(head.size()) || head.mid(int(pe), 4) != QByteArray("PE\0\0", 4))
        return false;
    const quint16 machine = quint16(quint8(head[int(pe) + 4]) | quint8(head[int(pe) + 5]) << 8);
#if defined(_M_X64) || defined(__x86_64__)
    return machine == 0x8664;
#elif defined(_M_ARM64) || defined(__aarch64__)
    return machine == 0xaa64;
#else
    return machine == 0x14c;
#endif
#else
    // An ELF file of this process's class, byte order and machine, and executable.
    QFile self(QStringLiteral("/proc/self/exe"));
    if (!self.open(QIODevice::ReadOnly))
        return false;
    const QByteArray own = self.read(20);
    if (head.size() < 20 || own.size() < 20 || !head.startsWith(QByteArray("\x7f\x45\x4c\x46", 4)))
        return false;
    const quint8 type = quint8(head[16]); // e_type (low byte, little endian): 2 EXEC, 3 DYN
    return head.mid(4, 2) == own.mid(4, 2) && head.mid(18, 2) == own.mid(18, 2) &&
        (type == 2 || type == 3) && head[17] == 0;
#endif
}

bool startAndWatch(const QString &program, const QStringList &arguments, const QString &folder,
                   int watchMs, QString *why)
{
#ifdef Q_OS_WIN
    qint64 pid = 0;
    if (!QProcess::startDetached(program, arguments, folder, &pid)) {
        *why = QStringLiteral("cannot-start");
        return false;
    }
    HANDLE h = OpenProcess(SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION, FALSE, DWORD(pid));
    if (!h)
        return true;
    QElapsedTimer ran;
    ran.start();
    const bool ended = WaitForSingleObject(h, DWORD(qMax(0, watchMs))) == WAIT_OBJECT_0;
    DWORD code = 0;
    if (ended)
        GetExitCodeProcess(h, &code);
    CloseHandle(h);
    if (ended)
        *why = QStringLiteral("ended:%1:%2").arg(code).arg(ran.elapsed() / 1000);
    return !ended;
#else
    const QByteArray path = QFile::encodeName(program);
    const QByteArray dir = QFile::encodeName(folder);
    QList<QByteArray> args {path};
    for (const QString &a : arguments)
        args << a.toLocal8Bit();
    std::vector<char *> argv;
    for (QByteArray &a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    // The child tells through a pipe closed on exec whether exec itself failed.
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) {
        *why = QStringLiteral("cannot-start");
        return false;
    }
    const pid_t child = ::fork();
    if (child < 0) {
        ::close(fds[0]);
        ::close(fds[1]);
        *why = QStringLiteral("cannot-start");
        return false;
    }
    if (child == 0) {
        ::close(fds[0]);
        ::setsid();
        int error = 0;
        if (::chdir(dir.constData()) != 0)
            error = errno;
        else {
            ::execv(path.constData(), argv.data());
            error = errno;
        }
        [[maybe_unused]] const ssize_t n = ::write(fds[1], &error, sizeof error);
        ::_exit(127);
    }
    ::close(fds[1]);
    int error = 0;
    ssize_t n;
    do
        n = ::read(fds[0], &error, sizeof error);
    while (n < 0 && errno == EINTR);
    ::close(fds[0]);
    if (n == ssize_t(sizeof error)) {
        ::waitpid(child, nullptr, 0);
        *why = QStringLiteral("cannot-start");
        return false;
    }
    QDeadlineTimer deadline(qMax(0, watchMs));
    QElapsedTimer ran;
    ran.start();
    for (;;) {
        int status = 0;
        const pid_t r = ::waitpid(child, &status, WNOHANG);
        if (r == child) {
            *why = QStringLiteral("ended:%1:%2")
                       .arg(WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status))
                       .arg(ran.elapsed() / 1000);
            return false;
        }
        if (r < 0 || deadline.hasExpired())
            return true; // still running: it goes on without this helper
        QThread::msleep(50);
    }
#endif
}

QString updateFailureText(const QString &reason)
{
    QString why;
    if (reason == QLatin1String("not-a-program"))
        why =
            QStringLiteral("받은 새 프로그램이 이 컴퓨터에서 실행할 수 있는 프로그램이 아닙니다.");
    else if (reason == QLatin1String("cannot-start"))
        why = QStringLiteral("새 프로그램을 시작하지 못했습니다.");
    else if (reason == QLatin1String("no-update"))
        why = QStringLiteral("받은 새 프로그램(update.exe)이 작업폴더에 없습니다.");
    else if (reason.startsWith(QLatin1String("ended:"))) {
        // "ended:<exit code>:<seconds it ran>"
        const int code = reason.section(QLatin1Char(':'), 1, 1).toInt();
        const int seconds = reason.section(QLatin1Char(':'), 2, 2).toInt();
        why = seconds < 1
            ? QStringLiteral("새 프로그램이 시작하자마자 끝났습니다(종료 코드 %1).").arg(code)
            : QStringLiteral("새 프로그램이 %1초 만에 끝났습니다(종료 코드 %2).")
                  .arg(seconds)
                  .arg(code);
    } else
        why = QStringLiteral("새 프로그램을 바꿔 넣지 못했습니다.");
    return QStringLiteral("프로그램 업데이트에 실패하여 이전 프로그램을 다시 시작했습니다.\n%1\n"
                          "이번 실행 중에는 업데이트를 다시 받지 않습니다.")
        .arg(why);
}

namespace {

// The old program, started again to tell the operator why the update failed. Whatever
// went wrong, the operator is not left without a console: when the program file itself
// could not be put back, its copy set aside is started.
void startOld(const QString &program, const QString &backup, const QString &folder,
              const QString &reason)
{
    const QString which =
        !QFileInfo(program).isExecutable() && QFileInfo(backup).isExecutable() ? backup : program;
    if (!QProcess::startDetached(which, {updateFailedArgument(), reason}, folder))
        qWarning("vanto-update: cannot start %s again", qUtf8Printable(which));
}

} // namespace

int run(const QStringList &args)
{
    qint64 pid = 0;
    int watchMs = kDefaultWatchMs;
    QString program, update, folder;
    for (int i = 0; i + 1 < args.size(); i += 2) {
        const QString &key = args.at(i);
        const QString &value = args.at(i + 1);
        if (key == QLatin1String("--pid"))
            pid = value.toLongLong();
        else if (key == QLatin1String("--program"))
            program = value;
        else if (key == QLatin1String("--update"))
            update = value;
        else if (key == QLatin1String("--folder"))
            folder = value;
        else if (key == QLatin1String("--watch-ms"))
            watchMs = value.toInt();
    }
    if (program.isEmpty()) {
        qWarning("vanto-update: no program named");
        return 2;
    }
    // While the console still runs it is the operator's console: nothing is touched and
    // no second one is started.
    if (!waitForProcessEnd(pid, 60000)) {
        qWarning("vanto-update: the console (process %lld) did not end; nothing replaced", pid);
        return 3;
    }
    const QString backup = program + QStringLiteral(".old");
    if (update.isEmpty() || !QFileInfo(update).isFile()) {
        qWarning("vanto-update: nothing to replace (program \"%s\", update \"%s\")",
                 qUtf8Printable(program), qUtf8Printable(update));
        startOld(program, backup, folder, QStringLiteral("no-update"));
        return 2;
    }
    if (!isProgramForThisMachine(update)) {
        qWarning("vanto-update: %s is not a program for this machine; kept %s",
                 qUtf8Printable(update), qUtf8Printable(program));
        QFile::remove(update);
        startOld(program, backup, folder, QStringLiteral("not-a-program"));
        return 6;
    }
    // The program's own mode, read before anything moves: the new program gets it, and
    // the old one keeps it when it is put back.
    const int mode = programMode(program);
    // The old program stays beside the new one until the new one has proved itself.
    QFile::remove(backup);
    QString why = replaceProgram(backup, program, 30000, -1);
    if (!why.isEmpty()) {
        qWarning("vanto-update: cannot set %s aside: %s", qUtf8Printable(program),
                 qUtf8Printable(why));
        QFile::remove(update); // a later start must not find it and try again
        startOld(program, backup, folder, QStringLiteral("cannot-replace"));
        return 4;
    }
    why = replaceProgram(program, update, 30000, mode);
    if (!why.isEmpty()) {
        qWarning("vanto-update: cannot replace %s: %s", qUtf8Printable(program),
                 qUtf8Printable(why));
        replaceProgram(program, backup, 30000, -1);
        QFile::remove(update);
        startOld(program, backup, folder, QStringLiteral("cannot-replace"));
        return 4;
    }
    QString failure;
    if (startAndWatch(program, {}, folder, watchMs, &failure)) {
        QFile::remove(backup);
        return 0;
    }
    qWarning("vanto-update: the new %s failed (%s); the old one is back", qUtf8Printable(program),
             qUtf8Printable(failure));
    // rename() puts the old one back over the new one in one step.
    why = replaceProgram(program, backup, 30000, -1);
    if (!why.isEmpty())
        qWarning("vanto-update: cannot put %s back: %s", qUtf8Printable(program),
                 qUtf8Printable(why));
    startOld(program, backup, folder, failure);
    return 5;
}

} // namespace channel::swap
