#include "import/PendingSettler.h"

#include "platform/db/Connection.h"

#include <QApplication>

namespace {
PendingSettler *theSettler = nullptr;
}

PendingSettler::PendingSettler(db::Connection *connection, const QString &folder, int retrySeconds,
                               QObject *parent)
    : QObject(parent)
    , connection_(connection)
    , folder_(folder)
{
    theSettler = this;
    timer_.setInterval(qMax(1, retrySeconds) * 1000);
    connect(&timer_, &QTimer::timeout, this, [this] {
        // Not from inside a box or dialog: the action that opened it may be half-way
        // through its statements on the same connection.
        if (!QApplication::activeModalWidget())
            settleNow();
    });
    timer_.start();
}

PendingSettler::~PendingSettler()
{
    if (theSettler == this)
        theSettler = nullptr;
}

PendingSettler *PendingSettler::instance()
{
    return theSettler;
}

void PendingSettler::setRetrySeconds(int seconds)
{
    timer_.setInterval(qMax(1, seconds) * 1000);
}

int PendingSettler::pendingCount() const
{
    return int(import::readPending(folder_).size());
}

void PendingSettler::say(int left)
{
    if (tell)
        tell(left > 0 ? import::pendingStatusText(left) : QString());
}

QStringList PendingSettler::settleNow()
{
    QStringList texts;
    // Not while a statement waits for the server either: this tick is skipped.
    if (held_ || busy_ || !connection_ || !connection_->isOpen() || connection_->isBusy())
        return texts;
    QList<import::Pending> pending = import::readPending(folder_);
    if (pending.isEmpty()) {
        say(0);
        return texts;
    }
    busy_ = true;
    if (connection_->isLost()) {
        // Asked on a connection of its own: a stopped server holds the probe, not the window.
        if (probe_.finished() && probe_.answered()) {
            probe_.join();
            connection_->reopenNow();
        } else if (!probe_.running()) {
            probe_.start(connection_->settings(), 3);
        }
    }
    if (!connection_->isLost()) {
        for (auto it = pending.begin(); it != pending.end();) {
            const import::Settled s = import::settle(connection_, *it);
            if (!s.done)
                break;
            import::removePending(*it);
            texts << import::settledText(*it, s);
            emit settled(it->jobId);
            it = pending.erase(it);
        }
    }
    say(int(pending.size()));
    busy_ = false;
    return texts;
}
