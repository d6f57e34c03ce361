#pragma once

#include "import/ImportSettle.h"
#include "platform/db/Probe.h"

#include <QObject>
#include <QTimer>

#include <functional>

// Settles, in the background, the loads the server dropped that could not be settled at
// once (their files in rec/pending, this run's and those left by an earlier run or the
// command line): at each try, when the connection answers again (a probe on a connection
// of its own finds out without holding the window), each is counted, cleaned up and
// recorded, and its file removed. What is left is said through `tell`.
class PendingSettler : public QObject
{
    Q_OBJECT
public:
    PendingSettler(db::Connection *connection, const QString &folder, int retrySeconds,
                   QObject *parent = nullptr);
    ~PendingSettler() override;

    // The one of the run, if made.
    static PendingSettler *instance();

    // Tries now; returns the texts of the loads it settled. Nothing runs while held
    // (a load is under way on the connection).
    QStringList settleNow();
    int pendingCount() const;
    void setHeld(bool held) { held_ = held; }
    void setRetrySeconds(int seconds);

    std::function<void(const QString &)> tell; // the status text; empty when nothing is left

signals:
    void settled(int jobId);

private:
    void say(int left);
    db::Connection *connection_;
    QString folder_;
    QTimer timer_;
    db::AnswerProbe probe_;
    bool held_ = false;
    bool busy_ = false;
};
