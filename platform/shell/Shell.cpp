/*
 * Routes desktop requests through a replaceable Shell: current() gives the installed one or a
 * built-in default, whose methods check that the file exists before passing it to the desktop or a
 * new process.
 */
#include "platform/shell/Shell.h"

#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QUrl>

namespace shell {

namespace {
Shell desktopShell;
Shell *installed = nullptr;
} // namespace

Shell &Shell::current()
{
    // An unset pointer falls back to the default; the installed Shell is never deleted here.
    return installed ? *installed : desktopShell;
}

void Shell::install(Shell *shell)
{
    installed = shell;
}

bool Shell::openWithDefaultProgram(const QString &path)
{
    const QFileInfo file(path);
    if (!file.exists())
        return false;
    return QDesktopServices::openUrl(QUrl::fromLocalFile(file.absoluteFilePath()));
}

bool Shell::openInTextEditor(const QString &path)
{
#ifdef Q_OS_WIN
    const QFileInfo file(path);
    if (!file.exists())
        return false;
    // Goes through the virtual startDetached, so an installed Shell records this call too.
    return startDetached(QStringLiteral("notepad.exe"),
                         {QDir::toNativeSeparators(file.absoluteFilePath())});
#else
    return openWithDefaultProgram(path);
#endif
}

bool Shell::startDetached(const QString &program, const QStringList &arguments,
                          const QString &workingFolder)
{
    return QProcess::startDetached(program, arguments, workingFolder);
}

} // namespace shell
