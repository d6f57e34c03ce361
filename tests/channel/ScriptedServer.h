#pragma once

#include <QHostAddress>
#include <QList>
#include <QObject>
#include <QVariant>
#include <QWebSocket>
#include <QWebSocketServer>

#include <nlohmann/json.hpp>

// A WebSocket server the test scripts: it takes one console, keeps what the console
// sends (text as QString, binary as QByteArray, in order) and sends what the test says,
// as a broken or hostile call server might.
class ScriptedServer : public QObject
{
public:
    // On a free loopback port, or on the given one (a server that comes back).
    explicit ScriptedServer(quint16 port = 0)
        : server_(QStringLiteral("scripted"), QWebSocketServer::NonSecureMode)
    {
        server_.listen(QHostAddress::LocalHost, port);
        connect(&server_, &QWebSocketServer::newConnection, this, [this] {
            peer = server_.nextPendingConnection();
            peer->setParent(this);
            ++connections;
            if (closeAtOnce) {
                peer->close();
                return;
            }
            connect(peer, &QWebSocket::textMessageReceived, this,
                    [this](const QString &t) { received.append(QVariant(t)); });
            connect(peer, &QWebSocket::binaryMessageReceived, this,
                    [this](const QByteArray &b) { received.append(QVariant(b)); });
        });
    }
    quint16 port() const { return server_.serverPort(); }
    bool isListening() const { return server_.isListening(); }

    void sendText(const QString &text) { peer->sendTextMessage(text); }
    void sendBinary(const QByteArray &data) { peer->sendBinaryMessage(data); }
    void sendCommand(const QString &fileName, const QString &directory, const QString &cmd)
    {
        nlohmann::ordered_json j;
        j["filename"] = fileName.toStdString();
        j["directory"] = directory.toStdString();
        j["cmd"] = cmd.toStdString();
        sendText(QString::fromStdString(j.dump()));
    }

    QWebSocket *peer = nullptr;
    QVariantList received;
    int connections = 0;
    bool closeAtOnce = false; // completes each handshake, then closes at once

private:
    QWebSocketServer server_;
};
