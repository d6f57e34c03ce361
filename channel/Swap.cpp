#include "channel/Swap.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QThread>

#include <filesystem>
#include <system_error>

#ifdef Q_OS_WIN
#include <windows.h>
#else
#include <cerrno>
#include <csignal>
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

QString replaceProgram(const QString &target, const QString &source, int retryMs)
{
    namespace fs = std::filesystem;
    const fs::path to = fsPath(target);
    const fs::path from = fsPath(source);
    std::error_code ec;
    fs::perms perms = fs::status(to, ec).permissions();
    if (ec || perms == fs::perms::unknown)
        perms = fs::perms::owner_read | fs::perms::owner_write;
    perms |= fs::perms::owner_exec;
    if ((perms & fs::perms::group_read) != fs::perms::none)
        perms |= fs::perms::group_exec;
    if ((perms & fs::perms::others_read) != fs::perms::none)
        perms |= fs::perms::others_exec;

    // rename() replaces the old file in one step (MoveFileEx with replace on Windows).
    QDeadlineTimer deadline(retryMs);
    for (;;) {
        ec.clear();
        fs::rename(from, to, ec);
        if (!ec)
            break;
        if (deadline.hasExpired())
            return QString::fromStdString(ec.message());
        QThread::msleep(200);
    }
    fs::permissions(to, perms, fs::perm_options::replace, ec);
    return ec ? QString::fromStdString(ec.message()) : QString();
}

QStringList arguments(qint64 pid, const QString &program, const QString &update,
                      const QString &folder)
{
    return {QStringLiteral("--pid"),     QString::number(pid),
            QStringLiteral("--program"), program,
            QStringLiteral("--update"),  update,
            QStringLiteral("--folder"),  folder};
}

int run(const QStringList &args)
{
    qint64 pid = 0;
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
    }
    if (program.isEmpty() || update.isEmpty() || !QFileInfo(update).isFile()) {
        qWarning("vanto-update: nothing to replace (program \"%s\", update \"%s\")",
                 qUtf8Printable(program), qUtf8Printable(update));
        return 2;
    }
    if (!waitForProcessEnd(pid, 60000)) {
        qWarning("vanto-update: the console (process %lld) did not end; nothing replaced", pid);
        return 3;
    }
    const QString why = replaceProgram(program, update, 30000);
    if (!why.isEmpty()) {
        qWarning("vanto-update: cannot replace %s: %s", qUtf8Printable(program),
                 qUtf8Printable(why));
        return 4;
    }
    if (!QProcess::startDetached(program, {}, folder)) {
        qWarning("vanto-update: cannot start %s", qUtf8Printable(program));
        return 5;
    }
    return 0;
}

} // namespace channel::swap
