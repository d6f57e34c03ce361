#pragma once

// What the channel benchmarks share: a desktop that starts no player, and a wait that
// sleeps in the event loop the way the window does.

#include "platform/shell/Shell.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QObject>
#include <QTimer>

#include <functional>

namespace channelbench {

class SilentShell : public shell::Shell
{
public:
    bool openWithDefaultProgram(const QString &) override { return true; }
};

// Until done() or the time-out. (processEvents with a time limit never sleeps: it would
// spin and take a core from the socket thread and the server; the timer only bounds each
// wait.)
inline bool waitFor(QObject *context, const std::function<bool()> &done, int timeoutMs)
{
    QElapsedTimer clock;
    clock.start();
    QTimer wake;
    wake.setInterval(50);
    QObject::connect(&wake, &QTimer::timeout, context, [] {});
    wake.start();
    while (!done()) {
        if (clock.elapsed() > timeoutMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    return true;
}

} // namespace channelbench
