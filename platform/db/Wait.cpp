#include "platform/db/Wait.h"

#include "platform/db/Connection.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QEventLoop>
#include <QPointer>
#include <QThread>
#include <QTimer>

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include <mysql.h>

namespace db {

namespace {
WaitObserver *observer = nullptr;
int waitDepth = 0;

// The window thread's stretch without events: the statements of one action share one
// quiet wait, so that an action of many short statements on a machine short of
// processor time (where each one's worker is slow to start and to report) does not hold
// the window thread for the sum of their waits. The stretch ends when the window thread
// next runs its events, which delivers the mark posted when it began.
QElapsedTimer stretch; // running while a stretch is open
class StretchMark : public QObject
{
public:
    using QObject::QObject;
    bool event(QEvent *e) override
    {
        if (e->type() != QEvent::User)
            return QObject::event(e);
        stretch.invalidate();
        return true;
    }
};
QPointer<StretchMark> stretchMark;

// Work given to whenFree that came due while the window thread waited: queued again
// once the outermost wait is over.
struct HeldWork
{
    QPointer<QObject> context;
    std::function<void()> fn;
};
std::vector<HeldWork> heldWork;

void releaseHeldWork()
{
    std::vector<HeldWork> due;
    due.swap(heldWork);
    for (HeldWork &w : due) {
        if (w.context)
            whenFree(w.context, std::move(w.fn));
    }
}

// Milliseconds the window thread may still block in a quiet wait before it runs events.
qint64 quietLeft(QCoreApplication *app)
{
    // Outside any event loop (start-up, a test driving the windows) there is no stretch
    // to end: each statement has its own quiet wait, as no event would run anyway.
    if (QThread::currentThread()->loopLevel() == 0)
        return native::quietWaitMs;
    if (!stretch.isValid()) {
        if (!stretchMark)
            stretchMark = new StretchMark(app);
        stretch.start();
        QCoreApplication::postEvent(stretchMark, new QEvent(QEvent::User));
    }
    return native::quietWaitMs - stretch.elapsed();
}

// What the worker and the window thread share.
struct Handover
{
    std::mutex mutex;
    std::condition_variable ended;
    bool done = false;
    bool left = false; // the window thread no longer waits: nobody to wake
};
} // namespace

void setWaitObserver(WaitObserver *o)
{
    observer = o;
}

void whenFree(QObject *context, std::function<void()> fn)
{
    if (!context)
        return;
    QMetaObject::invokeMethod(
        context,
        [guard = QPointer<QObject>(context), fn = std::move(fn)]() mutable {
            if (native::held()) {
                heldWork.push_back({guard, std::move(fn)});
                return;
            }
            fn();
        },
        Qt::QueuedConnection);
}

namespace native {

bool waiting()
{
    return waitDepth > 0;
}

bool held()
{
    if (waitDepth == 0)
        return false;
    QCoreApplication *app = QCoreApplication::instance();
    return app && QThread::currentThread() == app->thread();
}

QString heldMessage(const QString &english)
{
    const QString words = observer ? observer->heldText() : QString();
    if (words.isEmpty())
        return english;
    qWarning("database: %s", qUtf8Printable(english));
    return words;
}

QString stoppedMessage(const QString &english, bool timedOut)
{
    const QString words =
        observer ? (timedOut ? observer->timedOutText() : observer->stoppedText()) : QString();
    if (words.isEmpty())
        return english;
    qWarning("database: %s", qUtf8Printable(english));
    return words;
}

bool runAway(Connection *connection, const std::function<void()> &work, int limitMs,
             const std::function<void()> &stop, bool leave)
{
    QCoreApplication *app = QCoreApplication::instance();
    if (!app || QThread::currentThread() != app->thread() || !connection) {
        work();
        return true;
    }
    auto handover = std::make_shared<Handover>();
    QObject waker; // receives the worker's wake-up on the window thread
    // The worker holds its own copy of work: work that is left runs on after this returns.
    std::thread worker([handover, work, &waker] {
        mysql_thread_init();
        work();
        mysql_thread_end();
        std::lock_guard<std::mutex> lock(handover->mutex);
        handover->done = true;
        handover->ended.notify_all();
        // Wakes the wait loop. Under the lock: waker lives until the window thread has
        // either joined this thread or marked it left.
        if (!handover->left)
            QCoreApplication::postEvent(&waker, new QEvent(QEvent::User));
    });
    bool done = false;
    {
        const qint64 left = quietLeft(app);
        std::unique_lock<std::mutex> lock(handover->mutex);
        done = left > 0 ? handover->ended.wait_for(lock, std::chrono::milliseconds(left),
                                                   [&] { return handover->done; })
                        : handover->done;
    }
    bool cancelled = false;
    if (!done) {
        connection->setBusy(true);
        ++waitDepth;
        QElapsedTimer since;
        since.start();
        // Wakes the loop so that the box is shown and counts on time.
        QTimer pulse;
        pulse.setInterval(100);
        QObject::connect(&pulse, &QTimer::timeout, &waker, [] {});
        pulse.start();
        bool shown = false;
        int seconds = 0; // told to the observer
        int silent = 0; // told by the connection
        auto interrupt = [connection, &stop] {
            if (stop)
                stop();
            else
                connection->interrupt();
        };
        WaitObserver *told = nullptr;
        QEventLoop loop;
        auto finished = [&] {
            std::lock_guard<std::mutex> lock(handover->mutex);
            return handover->done;
        };
        while (!finished()) {
            QEventLoop::ProcessEventsFlags flags = QEventLoop::WaitForMoreEvents;
            // Until the wait is shown, clicks and keys stay queued for after it: the
            // window that asked cannot start a second action meanwhile.
            if (!shown)
                flags |= QEventLoop::ExcludeUserInputEvents;
            loop.processEvents(flags);
            if (finished())
                break;
            const qint64 ms = since.elapsed();
            if (ms / 1000 > silent) {
                silent = int(ms / 1000);
                emit connection->waiting(silent);
            }
            if (limitMs > 0 && ms >= limitMs && !cancelled) {
                cancelled = true;
                interrupt();
            }
            if (cancelled && leave)
                break;
            if (!shown && ms >= shownAfterMs) {
                shown = true;
                told = observer;
                if (told) {
                    told->waitBegan([&cancelled, &interrupt, &waker] {
                        if (cancelled)
                            return;
                        cancelled = true;
                        interrupt();
                        // The loop sees it at once, also when nothing else happens.
                        QCoreApplication::postEvent(&waker, new QEvent(QEvent::User));
                    });
                }
            } else if (shown && told && ms / 1000 > seconds) {
                seconds = int(ms / 1000);
                told->waitGoesOn(seconds);
            }
        }
        if (told)
            told->waitEnded();
        --waitDepth;
        connection->setBusy(false);
        if (waitDepth == 0 && !heldWork.empty())
            releaseHeldWork();
        if (silent > 0)
            emit connection->waitOver();
    }
    if (cancelled && leave) {
        std::lock_guard<std::mutex> lock(handover->mutex);
        if (!handover->done) {
            handover->left = true;
            worker.detach();
            return false;
        }
    }
    worker.join();
    return !cancelled;
}

} // namespace native
} // namespace db
