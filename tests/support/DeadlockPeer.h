#pragma once

// A second session that makes the console's transaction the victim of a real deadlock on
// the test server. On a thread of its own it opens a connection, starts a transaction
// that writes many rows of a scratch table (so that it weighs more than the console's:
// InnoDB takes back the lighter of the two), runs `hold` (locking what the console will
// wait for) and reports that it holds. It then waits until a transaction of another session on
// the same database waits for a lock, and runs `want`, which asks for a row the waiting console
// already holds: the server finds the cycle and takes the console's transaction back;
// `want` then goes through, and the peer commits.

#include "platform/db/Command.h"
#include "platform/db/Connection.h"
#include "platform/db/Query.h"

#include <QDeadlineTimer>
#include <QStringList>

#include <atomic>
#include <future>
#include <thread>

namespace testsupport {

class DeadlockPeer
{
public:
    DeadlockPeer(const db::ConnectionSettings &settings, const QStringList &hold,
                 const QString &want)
        : settings_(settings)
        , hold_(hold)
        , want_(want)
    {
    }
    ~DeadlockPeer() { finish(); }

    // Starts the peer and waits until it holds its locks; false (with error()) when it
    // could not.
    bool start()
    {
        std::future<bool> holding = holding_.get_future();
        thread_ = std::thread([this] { run(); });
        if (holding.wait_for(std::chrono::seconds(60)) != std::future_status::ready ||
            !holding.get()) {
            finish();
            return false;
        }
        return true;
    }

    // Waits for the peer to end (it gives up waiting for the console after 60 s).
    void finish()
    {
        if (thread_.joinable())
            thread_.join();
    }

    // After finish(): the peer saw the console wait and its own `want` went through.
    bool wonDeadlock() const { return won_; }
    QString error() const { return error_; }

private:
    void run()
    {
        db::Connection c;
        bool held = c.open(settings_);
        db::Command cmd(&c);
        const QStringList setup {
            QStringLiteral("CREATE TABLE IF NOT EXISTS peer_weight (n INT NOT NULL) ENGINE=InnoDB"),
            QStringLiteral("START TRANSACTION"),
            QStringLiteral("INSERT INTO peer_weight WITH RECURSIVE s(n) AS (SELECT 1 UNION ALL "
                           "SELECT n+1 FROM s WHERE n<500) SELECT n FROM s")};
        for (const QString &s : setup + hold_) {
            if (!held)
                break;
            db::Query q(&c); // `hold` may read (SELECT ... FOR UPDATE)
            q.setSql(s);
            held = s.startsWith(QLatin1String("SELECT")) ? q.open() : cmd.execute(s);
            if (!held)
                error_ = s + QStringLiteral(": ") +
                    (cmd.lastError().isSet() ? cmd.lastError().message : q.lastError().message);
        }
        if (!held && error_.isEmpty())
            error_ = c.lastError().message;
        holding_.set_value(held);
        if (!held)
            return;
        // Until the console waits for one of the held locks.
        QDeadlineTimer deadline(60000);
        bool waiting = false;
        QString asked;
        while (!waiting && !deadline.hasExpired()) {
            db::Query q(&c);
            // A session of this database (tests of other databases may run beside it).
            q.setSql(
                QStringLiteral("SELECT COUNT(*) FROM information_schema.INNODB_TRX t JOIN "
                               "information_schema.PROCESSLIST p ON p.ID=t.trx_mysql_thread_id "
                               "WHERE t.trx_state='LOCK WAIT' AND p.DB=DATABASE()"));
            if (!q.open())
                asked = q.lastError().message;
            waiting = !q.isEmpty() && q.value(0, 0).toInt() > 0;
            // The server refreshes that table only when it was not read for 0.1 s.
            if (!waiting)
                std::this_thread::sleep_for(std::chrono::milliseconds(200));
        }
        won_ = waiting && cmd.execute(want_);
        if (!won_)
            error_ = waiting ? cmd.lastError().message : QStringLiteral("nobody waited ") + asked;
        cmd.execute(QStringLiteral("COMMIT"));
        c.close();
    }

    db::ConnectionSettings settings_;
    QStringList hold_;
    QString want_;
    std::promise<bool> holding_;
    std::thread thread_;
    std::atomic<bool> won_ {false};
    QString error_;
};

} // namespace testsupport
