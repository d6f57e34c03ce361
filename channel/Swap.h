#pragma once

#include <QString>
#include <QStringList>

// Replacing the console's program file by a new one once the running console has ended.
// Runs in the small helper program started for it (no command interpreter is involved);
// needs nothing but Qt Core.
namespace channel::swap {

// Waits until the process has ended; false when it still runs after timeoutMs.
bool waitForProcessEnd(qint64 pid, int timeoutMs);

// Moves source over target, retrying while target is still in use (Windows keeps a
// running program's file locked for a moment), and gives it mode (permission bits; -1
// keeps the moved file's own). Returns an empty string on success, else the reason.
QString replaceProgram(const QString &target, const QString &source, int retryMs, int mode);

// The permission bits a program at path should keep: its own, executable wherever it is
// readable.
int programMode(const QString &path);

// True when path holds a program this machine runs (an executable of its own format and
// processor), not merely some bytes named update.exe.
bool isProgramForThisMachine(const QString &path);

// Starts program in folder with arguments, detached from this process, and watches it
// for watchMs: true when it still runs then. Otherwise false, with why set to
// "cannot-start" or "ended:<exit code>".
bool startAndWatch(const QString &program, const QStringList &arguments, const QString &folder,
                   int watchMs, QString *why);

// The argument the old program is started with after a failed update, followed by the
// reason ("not-a-program", "no-update", "cannot-replace", "cannot-start",
// "ended:<exit code>:<seconds it ran>").
inline QString updateFailedArgument()
{
    return QStringLiteral("--update-failed");
}
// What the operator is told of a reason, in Korean.
QString updateFailureText(const QString &reason);

// How long the new program must keep running before the old one is thrown away.
constexpr int kDefaultWatchMs = 5000;

// The helper's work: --pid N --program TARGET --update SOURCE --folder DIR [--watch-ms M].
// Waits for N to end; refuses SOURCE when it is missing or no program for this machine;
// otherwise keeps TARGET as TARGET.old, puts SOURCE in its place with TARGET's own mode
// and starts it in DIR. When the new program cannot be put in place, does not start or
// ends within M milliseconds (default kDefaultWatchMs), the old one is put back. Every
// way out that did not start the new program starts the old one with
// --update-failed REASON so that it can tell the operator; only while N still runs is
// nothing started. Exit codes: 0 replaced, 2 nothing to replace, 3 the console did not
// end, 4 cannot replace, 5 the new program failed and the old one is back, 6 not a
// program, the old one kept.
int run(const QStringList &arguments);

// The arguments run() takes, in that order.
QStringList arguments(qint64 pid, const QString &program, const QString &update,
                      const QString &folder);

} // namespace channel::swap
