#pragma once

#include "channel/ReceivedFile.h"

#include <QByteArray>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QLabel>
#include <QObject>
#include <QPointer>
#include <QQueue>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QVariant>

#include <memory>

class QThread;
class QTimer;
class QWidget;

namespace channel {

class Inbox;
class SocketWorker;

struct ChannelSettings
{
    int port = 6909;
    qint64 maxMessageBytes = 64LL * 1024 * 1024; // a larger message is refused
    // "[update] publickey"; empty: updates are not signed. When set, update.exe.sig must
    // be a manifest signed with it (channel/UpdateManifest.h).
    QString updatePublicKey;
    // After a box about a file that was not stored, more such files within this time are
    // told in one box at its end, so a server sending many bad files makes two boxes,
    // not one per file.
    int quietReportMs = 10000;
    // A dropped or failed connection is tried again after this wait, doubled at each
    // failure up to reconnectMaxMs, and back to the first only once a connection has
    // carried a valid command or stayed up for stableMs: a server that accepts and drops
    // at once is not asked again every few seconds.
    int reconnectFirstMs = 2000;
    int reconnectMaxMs = 60000;
    int stableMs = 60000;
    // A server that takes the connection but does not answer the WebSocket handshake is
    // given up after this long, and tried again as after any failure.
    int handshakeTimeoutMs = 10000;
};

// The console's end of the call server's command channel (WebSocket, plain TCP, path
// "/"). Owned by the main window. The socket works on a thread of its own; its events
// are handled here on the window thread, one at a time in arrival order: while a handler
// waits for the operator (a message box), or a received file is being written (on a
// thread of its own), later messages wait their turn. The bytes of a received file never
// reach the window thread: it decides from the message's size, first bytes and the last
// command where the file goes, and the file is hashed, written or dropped on the channel's
// threads, which report back only the outcome.
//
// What it remembers between messages: the file name and directory of the last complete
// command, for the binary message that follows.
class WebSocketClient : public QObject
{
    Q_OBJECT
public:
    // The channel of one run: to the call server at host (MyHost), with received files
    // confined to the working folder (CurDir).
    WebSocketClient(const QString &host, const QString &workingFolder, QObject *parent = nullptr);
    ~WebSocketClient() override;

    void configure(const ChannelSettings &settings);
    const ChannelSettings &settings() const { return settings_; }
    // The program whose name and time the update request carries (default: this one).
    void setProgramFile(const QString &path) { programFile_ = path; }
    // Where the boxes of received files appear.
    void setDialogParent(QWidget *parent) { dialogParent_ = parent; }
    // The helper that swaps the program files (default: vanto-update beside this one).
    void setUpdaterProgram(const QString &path) { updaterProgram_ = path; }
    // Whether connecting sends the update request (off for a run after a failed update).
    void setUpdateRequests(bool on) { updateRequests_ = on; }
    // The version a signed update must be newer than (default: the one built in).
    void setRunningVersion(const QString &version) { runningVersion_ = version; }

    // Opens the channel to the run's host on the configured port; once per run. A connection that
    // drops or fails is tried again with a growing wait (see ChannelSettings).
    void OpenWebSocketSClient();
    void open(const QString &host, int port);
    // Tries to connect at once while the channel waits for its next try (the operator
    // knows the server is back).
    void connectNow();
    // Closes the channel for good (the main window closing): no more tries.
    void close();
    bool isOpen() const;

    // Sends a command as one text message; false (and nothing else) when the channel is
    // not open. Sending goes on in the background.
    bool WriteJSON(const QString &text);
    // An announcement command ("upload", "download", "deleteFile") for ./ment/.
    bool sendCommand(const QString &fileName, const QString &cmd);
    // A file's bytes as one binary message, right after its upload command.
    bool sendFile(const QByteArray &data);
    // The upload of the file at path: its command, then its bytes, read and sent on the
    // socket's thread. False (nothing sent) when the channel is not open; a file that
    // cannot be read is told by fileUnreadable.
    bool uploadFile(const QString &path);

    QString fileName() const { return fileName_; }
    QString directory() const { return directory_; }
    bool updateRequested() const { return updateRequested_; }
    // The program file in the working folder the update request named.
    QString requestedProgram() const { return requestedProgram_; }
    // How many received messages have been handled (or dropped) so far.
    int handledCount() const { return handled_; }
    // How many of them were dropped or refused (not a command, too big, nowhere to go).
    int refusedCount() const { return refused_; }
    // How many received binary messages are held, not yet written or dropped.
    int heldMessageCount() const;
    // A received file is being written on the channel's own thread; later messages
    // wait until it is there.
    bool isStoring() const { return storing_; }
    // The close code of the last closed connection (1009: a message over the limit).
    int lastCloseCode() const { return lastCloseCode_; }

    // The four events of the channel.
    void WebSocketClientConnect();
    // (the close code and reason of the socket, for the log)
    void socketClosed(int closeCode, const QString &reason);
    void WebSocketClientMessage(const QString &text);
    void WebSocketClientBinary(const QByteArray &data);
    // A binary message held in the channel's inbox under id (size bytes, head its first
    // Inbox::kHeadBytes).
    void binaryMessage(quint64 id, qint64 size, const QByteArray &head);
    void WebSocketClientDisconnect();

    // Starts the helper that puts the stored update.exe in place of the program once this
    // process has ended. False when there is nothing to swap.
    bool startUpdateSwap();

signals:
    void stateChanged(bool open);
    // The next try to connect is due in ms milliseconds.
    void reconnectScheduled(int ms);
    // A try to connect again has begun.
    void reconnecting();
    // The server says the announcement files changed ("actived", "deleteFile", "upload").
    void listChanged();
    // A new program was stored as update.exe in the working folder (and its signature
    // checked when a key is set).
    void updateStored(const QString &path);
    // A new program that came was not taken, for this reason.
    void updateRefused(const QString &why);
    void fileStored(const QString &path);
    // A file uploadFile() was given could not be read; nothing was sent.
    void fileUnreadable(const QString &path, const QString &error);

private:
    const QString host_; // MyHost
    const QString CurDir; // the working folder
    struct Event
    {
        bool binary = false;
        QString text;
        quint64 id = 0; // of a binary message in the inbox
        qint64 size = 0;
        QByteArray head;
    };
    // Frees the held binary message id on the writing thread.
    void discard(quint64 id);
    void scheduleReconnect();
    void enqueue(Event event);
    void drain();
    void sendUpdateRequest();
    void receiveProgram(const ReceivedPath &path, quint64 id);
    void refuseUpdate(const QString &why);
    void refuseFile(const QString &joined, const QString &why);
    // The kinds of refusal a box tells of; held ones are told together, worded per kind.
    enum ReportKind { NotStored, StoreFailed, UpdateRefused, ReportKinds };
    // A box about a refusal (an error box for files, a warning for a refused program);
    // detail is what a box of several lists for each. See quietReportMs.
    void report(ReportKind kind, const QString &text, const QString &detail);
    QString heldReportText() const;
    void reportHeld();
    void tellListChanged();
    void fileWritten(const ReceivedPath &path, const QString &failure);
    void announceStored(const ReceivedPath &path, const QString &failure);
    // A received program has been checked against its manifest and stored (or not).
    void programWritten(const QString &absolute, const QString &refusal, const QString &failure,
                        qint64 size, const QString &version);
    // Where a received file is, as the boxes show it.
    QString shownPath(const ReceivedPath &path) const;

    ChannelSettings settings_;
    QString programFile_;
    QString updaterProgram_;
    QString runningVersion_;
    bool updateRequests_ = true;
    QPointer<QWidget> dialogParent_;
    QThread *thread_;
    SocketWorker *worker_;
    bool open_ = false; // between the connect and disconnect events
    QQueue<Event> queue_;
    qint64 queuedBytes_ = 0;
    bool busy_ = false;
    bool storing_ = false; // a received file is being written; later messages wait
    int handled_ = 0;
    int refused_ = 0;
    int lastCloseCode_ = 0;
    bool opened_ = false;
    bool closing_ = false; // closed for good: no more tries
    QUrl url_;
    void startConnecting();
    QTimer *reconnectTimer_;
    QTimer *handshakeTimer_; // gives up a connection whose handshake is not answered
    int reconnectDelayMs_ = 0; // the last wait; 0 after a connection that proved itself
    QElapsedTimer upSince_; // when the open connection was made
    QString fileName_;
    QString directory_;
    bool haveNames_ = false; // a command has been received
    bool updateRequested_ = false;
    QString requestedProgram_;
    QByteArray signature_; // the update's manifest (its first Inbox::kHeadBytes)
    QString storedUpdate_;
    QElapsedTimer listTold_; // when listChanged was last emitted
    QTimer *listTimer_; // emits the one listChanged a burst of news left pending
    QElapsedTimer reported_; // when the last box of report() was closed
    static constexpr int kMaxListed = 10;
    struct Held
    {
        int count = 0; // reports held back since then
        QStringList details; // the first kMaxListed of them
    };
    Held held_[ReportKinds];
    QTimer *reportTimer_; // shows the held reports at the end of the quiet time
    std::shared_ptr<Inbox> inbox_; // received binary messages, until handled
    QThread *storeThread_; // writes received files
    QObject *storeContext_; // lives on storeThread_
};

// The channel's state for the status bar: "서버채널 연결됨" or "서버채널 끊김".
// While it is down, the next try: "서버채널 연결 안 됨 - 8초 후 다시 연결".
class ChannelStateLabel : public QLabel
{
    Q_OBJECT
public:
    explicit ChannelStateLabel(WebSocketClient *client, QWidget *parent = nullptr);
    void showState(bool open);

private:
    void render();

    bool open_ = false;
    bool trying_ = false;
    QDeadlineTimer next_ {QDeadlineTimer::Forever};
    QTimer *tick_;
};

} // namespace channel
