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
// running program's file locked for a moment), and keeps target executable. Returns an
// empty string on success, else the reason.
QString replaceProgram(const QString &target, const QString &source, int retryMs);

// The helper's work: --pid N --program TARGET --update SOURCE --folder DIR. Waits for N
// to end, replaces TARGET by SOURCE, starts TARGET in DIR. Returns the exit code.
int run(const QStringList &arguments);

// The arguments run() takes, in that order.
QStringList arguments(qint64 pid, const QString &program, const QString &update,
                      const QString &folder);

} // namespace channel::swap
