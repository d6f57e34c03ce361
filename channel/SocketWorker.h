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
    // Reads the file at path here and sends command, then the file's bytes: neither the
    // reading nor the framing of a large file holds up the window thread.
    void sendFileFrom(const QString &command, const QString &path);
    void close();
    void abort();

signals:
    void connected(const QString &url);
    void disconnected(int closeCode, const QString &reason);
    void textReceived(const QString &text);
    void binaryReceived(const QByteArray &data);
    void failed(const QString &error);
    // A file to send could not be read (nothing was sent).
    void fileUnreadable(const QString &path, const QString &error);

private:
    QWebSocket *socket_;
};

} // namespace channel
