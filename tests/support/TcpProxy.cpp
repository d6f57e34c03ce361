/*
 * A loopback forwarder that a test controls from its own thread. TcpProxy owns a QThread and a
 * ProxyWorker moved onto it. Each public call runs the matching worker method on that thread
 * through a blocking queued call, so the call returns only after the worker has finished. The
 * worker accepts clients, connects one upstream socket per client to the target, and copies bytes
 * both ways while forwarding is on. A pause leaves data unread in the sockets, and resume passes
 * on what piled up.
 */
#include "TcpProxy.h"

#include <QHostAddress>
#include <QMetaObject>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

namespace testsupport {

class ProxyWorker : public QObject
{
    Q_OBJECT
public:
    QString host;
    quint16 targetPort = 0;
    QTcpServer *server = nullptr;
    bool forwarding = true;
    // Each client socket paired with its upstream socket. The guarded pointers become null once a
    // socket is deleted after it disconnects, so later loops over the pairs must test them.
    QList<QPair<QPointer<QTcpSocket>, QPointer<QTcpSocket>>> pairs;
    // Made inside listen, so it belongs to the worker's thread. Only that thread can start or stop
    // it.
    QTimer *resumeTimer = nullptr; // made on the proxy's thread

    int listen()
    {
        server = new QTcpServer(this);
        connect(server, &QTcpServer::newConnection, this, &ProxyWorker::accept);
        resumeTimer = new QTimer(this);
        resumeTimer->setSingleShot(true);
        connect(resumeTimer, &QTimer::timeout, this, &ProxyWorker::resume);
        // Port 0 lets the system choose a free port. A return of 0 tells start that listening
        // failed.
        return server->listen(QHostAddress::LocalHost, 0) ? server->serverPort() : 0;
    }

    void accept()
    {
        while (QTcpSocket *client = server->nextPendingConnection()) {
            auto *upstream = new QTcpSocket(this);
            // Both sockets of a pair have the worker as parent, so they live on its thread and go
            // when it is deleted.
            client->setParent(this);
            pairs.append(qMakePair(QPointer<QTcpSocket>(client), QPointer<QTcpSocket>(upstream)));
            link(client, upstream);
            link(upstream, client);
            // Each client gets its own upstream connection. Bytes the client sends before that
            // connection is up are written to the upstream socket as they arrive.
            upstream->connectToHost(host, targetPort);
        }
    }

    void link(QTcpSocket *from, QTcpSocket *to)
    {
        // Either side may already be gone when the other one's signal arrives.
        QPointer<QTcpSocket> f(from), t(to);
        connect(from, &QTcpSocket::readyRead, this, [this, f, t] {
            if (f && t)
                pass(f, t);
        });
        connect(from, &QTcpSocket::disconnected, this, [f, t] {
            if (t && t->state() == QAbstractSocket::ConnectedState)
                t->disconnectFromHost();
            if (f)
                f->deleteLater();
        });
    }

    void pass(QTcpSocket *from, QTcpSocket *to)
    {
        // While paused, the bytes stay in the source socket's buffer. resume later passes them on,
        // so nothing is dropped.
        if (forwarding && from->bytesAvailable() > 0)
            to->write(from->readAll());
    }

    void pause(int resumeAfterMs)
    {
        forwarding = false;
        // With 0 or less, forwarding stays off until resume is called.
        if (resumeAfterMs > 0)
            resumeTimer->start(resumeAfterMs);
    }

    void dropAll()
    {
        for (const auto &p : std::as_const(pairs)) {
            for (const QPointer<QTcpSocket> &s : {p.first, p.second}) {
                if (s)
                    s->abort();
            }
        }
        // Aborted sockets are forgotten. Connections accepted later are added to the list anew.
        pairs.clear();
    }

    void resume()
    {
        resumeTimer->stop();
        forwarding = true;
        for (const auto &p : std::as_const(pairs)) {
            if (p.first && p.second) {
                // Both directions are drained at once, because data that arrived during the pause
                // would otherwise wait for the next readyRead.
                pass(p.first, p.second);
                pass(p.second, p.first);
            }
        }
    }
};

TcpProxy::TcpProxy()
{
    worker_ = new ProxyWorker;
    worker_->moveToThread(&thread_);
    // The worker is deleted on its own thread once that thread's event loop has ended.
    QObject::connect(&thread_, &QThread::finished, worker_, &QObject::deleteLater);
    thread_.start();
}

TcpProxy::~TcpProxy()
{
    thread_.quit();
    thread_.wait();
}

bool TcpProxy::start(const QString &targetHost, int targetPort)
{
    int port = 0;
    QMetaObject::invokeMethod(
        worker_,
        [&] {
            worker_->host = targetHost;
            worker_->targetPort = quint16(targetPort);
            port = worker_->listen();
        },
        Qt::BlockingQueuedConnection);
    // port is written by the worker's lambda. The blocking call guarantees the write has happened
    // before port is read here.
    port_ = port;
    return port_ != 0;
}

void TcpProxy::pause(int resumeAfterMs)
{
    QMetaObject::invokeMethod(
        worker_, [this, resumeAfterMs] { worker_->pause(resumeAfterMs); },
        Qt::BlockingQueuedConnection);
}

void TcpProxy::dropAll()
{
    QMetaObject::invokeMethod(
        worker_, [this] { worker_->dropAll(); }, Qt::BlockingQueuedConnection);
}

void TcpProxy::resume()
{
    QMetaObject::invokeMethod(
        worker_, [this] { worker_->resume(); }, Qt::BlockingQueuedConnection);
}

} // namespace testsupport

#include "TcpProxy.moc"
