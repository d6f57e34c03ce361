#pragma once

// Statements wait for the database server on a worker thread; the window thread waits
// for the worker in a loop of its own that keeps painting and timers running, so that
// a server that does not answer never freezes the windows. Internal to platform/db,
// except for WaitObserver, which the program installs, and whenFree.

#include <QString>

#include <functional>

class QObject;

namespace db {
class Connection;

// Told, on the window thread, about a statement that keeps the window thread waiting,
// so that the program can show it and offer to stop it.
class WaitObserver
{
public:
    virtual ~WaitObserver() = default;
    // The statement has waited shownAfterMs. cancel stops it (the statement then fails
    // and its connection is lost); it may be called until waitEnded.
    virtual void waitBegan(const std::function<void()> &cancel) = 0;
    // Every second after that, with the seconds waited so far.
    virtual void waitGoesOn(int seconds) = 0;
    virtual void waitEnded() = 0;
    // The operator's words for a statement whose wait was stopped by cancel, and for one
    // given up after its time limit: they stand in the statement's error in place of
    // the library's English, which goes to the log. Empty keeps the English.
    virtual QString stoppedText() const { return QString(); }
    virtual QString timedOutText() const { return QString(); }
    // The operator's words for a statement refused because another one waits.
    virtual QString heldText() const { return QString(); }
};

// nullptr: waits show nothing and cannot be stopped.
void setWaitObserver(WaitObserver *observer);

// Runs fn on context's thread from its event loop (queued, never at once), at a moment
// when the window thread is not waiting for a statement: work that starts statements of
// its own on a signal (a message from the network, a connection opened again, a
// window's note to itself) is held until the wait is over instead of failing beside the
// statement that waits. Dropped when context is destroyed first.
void whenFree(QObject *context, std::function<void()> fn);

namespace native {

// A wait shorter than this blocks the window thread: the answer of a server that
// answers at once is taken without running any event. The statements that follow each
// other without the window thread running its events in between share it: once they
// have used it, the next one runs events while it waits.
constexpr int quietWaitMs = 10;
// The observer hears of a wait that lasted this long.
constexpr int shownAfterMs = 400;

// Runs work, which makes blocking calls on the connection's handle, on a worker thread
// while the window thread waits: user input is held back (it reaches the windows after
// the wait) until the observer shows the wait, paint events and timers go on. The
// connection is busy meanwhile. Outside the window thread, work simply runs.
// Returns false when the operator stopped the wait (work has ended all the same,
// failed by the interruption). With limitMs above 0, a wait that lasts that long is
// stopped the same way without the operator. stop, when given, is what stops the wait
// in place of Connection::interrupt (for work that waits on something else than the
// connection's own handle); it must make work end soon.
// With leave set, a stopped wait ends at once without waiting for work to end: work then
// goes on on its worker to its own end, unwatched (for a connect, which nothing can cut
// short). Such work must own everything it touches.
bool runAway(Connection *connection, const std::function<void()> &work, int limitMs = 0,
             const std::function<void()> &stop = {}, bool leave = false);

// The window thread is inside runAway's wait.
bool waiting();

// Called on the window thread while it is inside runAway's wait, that is from an event
// run there: no statement may start, on any connection, since the action that waits may
// be between two statements of its work (in a transaction, say). False elsewhere.
bool held();
// The message for a statement refused by held() or by a busy connection, as the
// observer words it (english goes to the log).
QString heldMessage(const QString &english);

// The message for a statement whose wait was stopped (timedOut: by its time limit), as
// the observer words it; english, the reason in the library's terms, goes to the log and
// is the message when no observer words it.
QString stoppedMessage(const QString &english, bool timedOut = false);

} // namespace native
} // namespace db
