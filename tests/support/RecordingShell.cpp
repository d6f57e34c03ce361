/*
 * Stands in for the desktop shell during a test. The constructor installs this object in place of
 * whatever current() returned. Every open, editor or start request is appended to requests with
 * its kind and arguments, and each one answers result. The destructor puts the earlier shell back.
 */
#include "tests/support/RecordingShell.h"

namespace testsupport {

RecordingShell::RecordingShell()
    : previous_(&shell::Shell::current())
{
    shell::Shell::install(this);
}

RecordingShell::~RecordingShell()
{
    // The desktop shell is what current() gives when nothing is installed.
    shell::Shell::install(nullptr);
    // Reinstalls the earlier shell only when it was something other than the desktop default that
    // install(nullptr) has just restored.
    if (previous_ != &shell::Shell::current())
        shell::Shell::install(previous_);
}

QStringList RecordingShell::kinds() const
{
    QStringList all;
    for (const Request &request : requests)
        all.append(request.kind);
    return all;
}

bool RecordingShell::openWithDefaultProgram(const QString &path)
{
    // The empty arguments and folder keep every Request the same shape, so a test can compare
    // whole lists of requests.
    requests.append({QStringLiteral("open"), path, {}, {}});
    return result;
}

bool RecordingShell::openInTextEditor(const QString &path)
{
    requests.append({QStringLiteral("editor"), path, {}, {}});
    return result;
}

bool RecordingShell::startDetached(const QString &program, const QStringList &arguments,
                                   const QString &workingFolder)
{
    requests.append({QStringLiteral("start"), program, arguments, workingFolder});
    return result;
}

} // namespace testsupport
