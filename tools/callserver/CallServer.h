#pragma once

#include <QHash>
#include <QHostAddress>
#include <QMap>
#include <QObject>
#include <QString>

#include <optional>

class QTimer;
class QWebSocket;
class QWebSocketServer;

namespace callserver {

class Database;

// The WebSocket endpoint the consoles connect to (RFC 6455, plain TCP, path "/").
// Commands arrive as JSON text messages; file contents as binary messages. Announcement
// files live in <folder>/ment; the update program is a file of its own. Every change to
// the files is mirrored in table mentFile and announced to every connected console.
class CallServer : public QObject
{
    Q_OBJECT
public:
    struct Config
    {
        QString folder; // <folder>/ment holds the announcement files
        QString updateProgram; // sent to consoles older than it; may not exist
        qint64 maxMessageBytes = 64LL * 1024 * 1024;
    };

    CallServer(Database &db, const Config &config, QObject *parent = nullptr);
    ~CallServer() override;

    bool listen(const QHostAddress &address, quint16 port);
    quint16 port() const;
    QString announcementFolder() const;
    int clientCount() const { return int(clients_.size()); }

    // Compares mentFile.actived with what was seen last and tells every console of each
    // file whose flag changed. The first call only takes note.
    void pollActived();
    void startPolling(int intervalMs);

    // The directory the consoles are told for announcement files.
    static QString mentDirectory() { return QStringLiteral("./ment/"); }

    // One message from a console: a command, or the bytes of the file it announced.
    // The sockets' signals arrive here; the socket need not be connected.
    void onText(QWebSocket *socket, const QString &text);
    void onBinary(QWebSocket *socket, const QByteArray &data);

private:
    struct Client
    {
        QString pendingUpload; // file name announced by "upload", waiting for its bytes
        bool uploadPending = false;
    };
    struct MentRow
    {
        int id = 0;
        QString fileName;
        int actived = 0;
    };

    void onNewConnection();
    void onDisconnected(QWebSocket *socket);

    void upload(QWebSocket *socket, const QString &fileName);
    void storeUpload(const QString &fileName, const QByteArray &data);
    void download(QWebSocket *socket, const QString &fileName);
    void deleteFile(const QString &fileName);
    void updateApp(QWebSocket *socket, const QString &ucode);

    std::optional<MentRow> findRow(const QString &fileName);
    void broadcast(const QString &fileName, const QString &directory, const QString &cmd);
    static QString command(const QString &fileName, const QString &directory, const QString &cmd);
    static QString peer(const QWebSocket *socket);

    Database &db_;
    Config config_;
    QWebSocketServer *server_;
    QTimer *pollTimer_;
    QHash<QWebSocket *, Client> clients_;
    QMap<int, MentRow> seenActived_; // by mentFile.Id
    bool activedSeen_ = false;
};

} // namespace callserver
