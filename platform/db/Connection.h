#pragma once

#include "platform/db/Error.h"

#include <QByteArrayView>
#include <QDeadlineTimer>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariant>

struct st_mysql;

namespace db {

struct ConnectionSettings
{
    QString host;
    int port = 3306;
    QString user;
    QString password;
    QString database;
    // Time-outs in seconds. A statement waits at most readTimeoutSeconds for the
    // server's answer (a half-open network then fails it instead of freezing the
    // window thread; the connection is lost afterwards), and a send waits at most
    // writeTimeoutSeconds. A statement the server works on longer than the read
    // time-out fails the same way.
    int connectTimeoutSeconds = 10;
    int readTimeoutSeconds = 30;
    int writeTimeoutSeconds = 30;
};

// What a statement found when it asked the connection whether it may run
// (Connection::beginStatement).
enum class Readiness {
    Run, // the connection is usable: run the statement
    Failed, // the connection is lost and stays so for now: the error says why
    Done // the statement ended a transaction that was lost with the connection
};

// One MySQL/MariaDB connection. Opened through Qt's QMYSQL driver; statements run on
// the driver's native handle so that results stay in the client library's buffer and
// multi-statement texts report every failure. Requests of the server for local files
// are refused, except during db::loadLocalFile for the file given there.
//
// A server that goes away (killed, restarted, the network cut) does not leave the
// connection dead until the program restarts. The statement that meets the failure
// fails, and the connection is lost: every later statement fails at once, without
// waiting on the network, until the window thread has gone idle (the action that met
// the failure has ended). The first statement after that opens the connection again
// with the same settings and runs the session's SET statements again, in the order
// they first ran (character set, sql_mode, time-outs, a pinned clock); results read on
// the old connection are let go first (aboutToClose). When that fails the next try
// waits for the next idle moment, so one action meets at most one connect time-out;
// when the try itself was slow (a host that does not answer, not one that refuses),
// the next one waits at least reopenBackoffMs, so that the 3-second refresh does not
// keep the window thread in connect time-outs while the network is down.
// A connection that went away while the window thread was idle is found by a ping
// before the first statement of the next action, and opened again before it runs.
// A transaction that was open when the connection was lost is gone with it (the
// server took it back): until its owner ends it, statements fail; its ROLLBACK
// succeeds and its COMMIT fails, so no action goes on with half of its work on a
// new connection.
// A statement that fails inside a transaction may have ended it too: on a deadlock (or,
// on a cluster, a write that lost to one made on another node) the server takes the
// whole transaction back and the session is in autocommit again. After such a failure
// the server is asked whether the transaction is still open; when it is not, the
// transaction counts as aborted: until its owner ends it, statements fail at once with
// the server's error, its ROLLBACK runs and its COMMIT fails, so that the rest of the
// action never runs outside the transaction it began.
class Connection : public QObject
{
    Q_OBJECT
public:
    explicit Connection(QObject *parent = nullptr);
    ~Connection() override;

    bool open(const ConnectionSettings &settings);
    void close();
    // Open, or lost and to be opened again by the next action's first statement.
    bool isOpen() const;
    bool isLost() const { return lost_; }
    // The outage being lived through, counted from 1; 0 before the first.
    int outage() const { return outage_; }
    // The failure that made the connection lost (empty while it is not).
    const Error &lossError() const { return lossError_; }
    // The server took back the open transaction when a statement failed; its owner has
    // not ended it yet. abortError() is that statement's failure.
    bool transactionAborted() const { return transactionAborted_; }
    const Error &abortError() const { return abortError_; }
    // Asks the server whether a transaction is open on this connection (false when the
    // connection is not usable).
    bool transactionOpen();
    // The SET statements that are run again on a new connection, oldest first.
    QStringList sessionStatements() const { return session_; }

    // Before every statement (the database layer calls it): lets a usable connection
    // run the statement, opens a lost one again when that is due, or fails the
    // statement with *error set (statement given as shown). statementUtf8 is the text
    // about to run, so that the end of a lost transaction is recognised.
    Readiness beginStatement(QByteArrayView statementUtf8, const QString &shown, Error *error);
    // After a statement: a failure that says the server is gone makes the connection
    // lost (wasInTransaction: a transaction was open when the statement was sent); a
    // SET statement that succeeded is kept for a new connection.
    void statementFailed(const Error &error, bool wasInTransaction, QByteArrayView statementUtf8);
    void statementSucceeded(QByteArrayView statementUtf8);
    // The failure means that the connection is gone, not that the statement was wrong.
    static bool isLossError(unsigned code);
    // A failed try to open the connection again that took longer than slowReopenMs
    // holds the next try off for reopenBackoffMs.
    static constexpr int slowReopenMs = 1000;
    static constexpr int reopenBackoffMs = 30000;
    // Opens a lost connection again at once, whatever the idle and back-off rules say:
    // for a caller that has just seen the server answer on a connection of its own.
    // True when the connection is usable afterwards.
    bool reopenNow(Error *error = nullptr);
    const ConnectionSettings &settings() const { return settings_; }
    const Error &lastError() const { return error_; }

    // No statement may start on this connection now: one of its statements is waiting
    // for the server on a worker thread while the window thread runs events, or (asked
    // on the window thread) the window thread is inside the wait of another statement,
    // whose action may be half-way through its work. A statement that tries anyway
    // fails at once without reaching the server (code 2014, the operator's words from
    // the wait observer); timers that would use the connection skip their turn, and
    // work started by a signal waits for db::whenFree.
    bool isBusy() const;
    void setBusy(bool busy) { busy_ = busy; }
    // Stops the statement that is waiting: asks the server, on a connection of its own
    // with the same settings, to stop it (KILL QUERY, which takes back what it did), and
    // cuts this connection's socket so that the wait ends now even when the server does
    // not answer at all. The connection is lost afterwards (markInterrupted).
    void interrupt();
    // After an interrupted statement: the connection is lost, and opened again by the
    // next action.
    void markInterrupted(const Error &error, bool inTransaction);
    // Requests to stop a statement that have not reached their server yet.
    static int pendingStops();
    // Connects left to their workers when their wait was stopped, not ended yet.
    static int pendingConnects();

    st_mysql *handle() const;

    // The session's sql_mode holds NO_BACKSLASH_ESCAPES (as the server last reported
    // it): a backslash is then an ordinary character inside quotes.
    bool noBackslashEscapes() const;

    // The value as an SQL literal: texts escaped by the client library (following the
    // session's escaping mode) and quoted, numbers as digits, dates as 'YYYY-MM-DD',
    // date-times as 'YYYY-MM-DD HH:MM:SS', booleans as 1/0, null as NULL.
    // A number that is not finite (NaN, infinity) has no literal: with error given it
    // is refused there; without, its text ("nan", "inf") is returned for showing only,
    // and a server would refuse it.
    QString literal(const QVariant &value, Error *error = nullptr) const;
    QByteArray escape(const QByteArray &utf8) const;

    // Replaces each ? that stands outside quotes, back-quotes and comments by the
    // literal of the next value. Extra values are ignored; missing ones become NULL.
    // Quotes are read in the session's escaping mode. With error given, a value that
    // has no literal sets it (the first one only) and the text is not to be run.
    QString fill(const QString &pattern, const QVariantList &values, Error *error = nullptr) const;

signals:
    void aboutToClose();
    void connectionLost(const db::Error &error); // once per outage
    void reconnected();
    // A statement has waited this many seconds for the server's answer (once a second,
    // from 1); waitOver follows when the wait ends, however it ends.
    void waiting(int seconds);
    void waitOver();

private:
    bool openHandle();
    void closeHandle();
    bool handleOpen() const;
    bool reopen(Error *error, const QString &shown);
    void markLost(const Error &error, bool inTransaction, bool stopped = false);
    void watchIdle();

    QString name_;
    ConnectionSettings settings_;
    Error error_;
    QStringList session_; // SET statements, run again on a new connection
    bool lost_ = false;
    bool transactionLost_ = false; // its owner has not ended it yet
    bool transactionAborted_ = false; // taken back by the server; its owner has not ended it
    Error abortError_;
    bool idle_ = false; // the window thread went idle since the last statement
    bool watching_ = false;
    bool lastNoBackslash_ = false; // the escaping mode while no handle is open
    bool busy_ = false;
    bool openStopped_ = false; // the last try to open was stopped while it waited
    int outage_ = 0;
    Error lossError_;
    bool lossStopped_ = false; // the loss was a wait that was stopped
    QDeadlineTimer nextReopen_ {0}; // no new try before it expires (after a slow failed try)
};

} // namespace db
