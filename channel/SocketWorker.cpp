/*
 * Connects the WebSocket, running on its own thread, to the rest of the channel. Inbox hands out
 * rising numbers for received binary messages under a mutex, so the socket's thread can put them
 * while other threads take them. SocketWorker owns the QWebSocket and turns each socket event into
 * a signal. A binary message is stored in the inbox first, and only its number, size and first
 * kHeadBytes are emitted. The send methods do nothing unless the socket is connected.
 */
#include "channel/SocketWorker.h"

#include <QFile>
#include <QWebSocket>

#include <algorithm>

namespace channel {

quint64 Inbox::put(const QByteArray &data)
{
    QMutexLocker lock(&mutex_);
    // The pre-increment makes the first number 1, and numbers only rise, so a taken number is
    // never handed out again.
    held_.insert(++last_, data);
    return last_;
}

QByteArray Inbox::take(quint64 id)
{
    QMutexLocker lock(&mutex_);
    // QHash::take removes the entry, so a second take of the same number gives an empty array.
    return held_.take(id);
}

int Inbox::count()
{
    QMutexLocker lock(&mutex_);
    return int(held_.size());
}

SocketWorker::SocketWorker(std::shared_ptr<Inbox> inbox)
    : inbox_(std::move(inbox))
    , socket_(new QWebSocket(QString(), QWebSocketProtocol::VersionLatest, this))
{
    connect(socket_, &QWebSocket::connected, this,
            [this] { emit connected(socket_->requestUrl().toString()); });
    connect(socket_, &QWebSocket::disconnected, this,
            [this] { emit disconnected(int(socket_->closeCode()), socket_->closeReason()); });
    connect(socket_, &QWebSocket::textMessageReceived, this, &SocketWorker::textReceived);
    connect(socket_, &QWebSocket::binaryMessageReceived, this, [this](const QByteArray &data) {
        // A 10-byte message gives a 10-byte head. A 1 MiB message gives its first 4097 bytes, one
        // more than a manifest may have.
        const QByteArray head(data.constData(), std::min(data.size(), Inbox::kHeadBytes));
        // The bytes are put into the inbox before the signal is emitted, so the id it carries can
        // already be taken when the signal arrives.
        emit binaryReceived(inbox_->put(data), data.size(), head);
    });
    // qOverload picks the error signal over QWebSocket's error() getter of the same name.
    connect(socket_, qOverload<QAbstractSocket::SocketError>(&QWebSocket::error), this,
            [this](QAbstractSocket::SocketError) { emit failed(socket_->errorString()); });
}

void SocketWorker::setLimit(qint64 maxMessageBytes)
{
    // Qt refuses a larger message by closing the connection with code 1009 (message too
    // big); it never holds more than this in memory.
    socket_->setMaxAllowedIncomingMessageSize(quint64(maxMessageBytes));
    // Capping the frame size too refuses a single oversized frame before it is gathered.
    socket_->setMaxAllowedIncomingFrameSize(quint64(maxMessageBytes));
    // A file goes out as one frame: Qt's default of 512 KiB frames makes the peer gather
    // the message frame by frame, copying it again with every frame.
    socket_->setOutgoingFrameSize(
        std::min(quint64(maxMessageBytes), QWebSocket::maxOutgoingFrameSize()));
}

void SocketWorker::open(const QUrl &url)
{
    socket_->open(url);
}

void SocketWorker::sendText(const QString &text)
{
    // Text sent while not connected is dropped, with no signal.
    if (socket_->state() == QAbstractSocket::ConnectedState)
        socket_->sendTextMessage(text);
}

void SocketWorker::sendBinary(const QByteArray &data)
{
    if (socket_->state() == QAbstractSocket::ConnectedState)
        socket_->sendBinaryMessage(data);
}

void SocketWorker::sendFileFrom(const QString &command, const QString &path)
{
    if (socket_->state() != QAbstractSocket::ConnectedState)
        return;
    QFile file(path);
    QByteArray data;
    if (file.open(QIODevice::ReadOnly))
        data = file.readAll();
    // A failed open also leaves an error set, so this one check covers both a failed open and a
    // failed read. An empty but readable file is still sent.
    if (file.error() != QFileDevice::NoError) {
        emit fileUnreadable(path, file.errorString());
        return;
    }
    // The command goes first, so the peer takes the binary message that follows as that command's
    // file.
    socket_->sendTextMessage(command);
    socket_->sendBinaryMessage(data);
}

void SocketWorker::close()
{
    socket_->close();
}

void SocketWorker::abort()
{
    socket_->abort();
}

} // namespace channel
