#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QUrl>

class QWebSocket;

namespace channel {

// The WebSocket itself, on a thread of its own: framing, masking and gathering large
// messages never hold up the window thread. Everything it receives goes out as signals,
// which reach the window thread queued, in arrival order.
class SocketWorker : public QObject
{
    Q_OBJECT
public:
    SocketWorker();

    // Called on the worker's thread (queued from the window thread).
    void setLimit(qint64 maxMessageBytes);
    void open(const QUrl &url);
    void sendText(const QString &text);
    void sendBinary(const QByteArray &data);
    void close();
    void abort();

signals:
    void connected(const QString &url);
    void disconnected(int closeCode, const QString &reason);
    void textReceived(const QString &text);
    void binaryReceived(const QByteArray &data);
    void failed(const QString &error);

private:
    QWebSocket *socket_;
};

} // namespace channel
