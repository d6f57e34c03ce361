#pragma once

#include <QByteArray>
#include <QHash>
#include <QMutex>
#include <QObject>
#include <QString>
#include <QUrl>

#include <memory>

class QWebSocket;

namespace channel {

// Received binary messages, held where the window thread never touches them: it is told
// each one's number, size and first bytes, decides from those and the last command where
// the message goes, and the channel's threads take its bytes from here to write or drop.
class Inbox
{
public:
    // The bytes handed to the window thread with each message's number: enough for the
    // update's manifest (UpdateManifest.h), and one more, so that a longer one is refused
    // by its length.
    static constexpr qsizetype kHeadBytes = 4096 + 1;

    quint64 put(const QByteArray &data);
    // The message's bytes, no longer held; empty for a number not (or no longer) held.
    QByteArray take(quint64 id);
    int count();

private:
    QMutex mutex_;
    quint64 last_ = 0;
    QHash<quint64, QByteArray> held_;
};

// The WebSocket itself, on a thread of its own: framing, masking and gathering large
// messages never hold up the window thread. Everything it receives goes out as signals,
// which reach the window thread queued, in arrival order; the bytes of binary messages
// stay in the inbox.
class SocketWorker : public QObject
{
    Q_OBJECT
public:
    explicit SocketWorker(std::shared_ptr<Inbox> inbox);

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
    // A binary message, held in the inbox under id; head: its first Inbox::kHeadBytes.
    void binaryReceived(quint64 id, qint64 size, const QByteArray &head);
    void failed(const QString &error);
    // A file to send could not be read (nothing was sent).
    void fileUnreadable(const QString &path, const QString &error);

private:
    std::shared_ptr<Inbox> inbox_;
    QWebSocket *socket_;
};

} // namespace channel
