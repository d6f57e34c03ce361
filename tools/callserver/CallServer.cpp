/*
 * Runs the WebSocket server the consoles talk to, backed by the mentFile table reached through
 * Database. onNewConnection registers each socket in clients_ with size limits and routes its
 * messages: onText parses a JSON command and dispatches upload, download, deleteFile or updateAPP,
 * while onBinary takes the bytes that an earlier upload command announced. Each stored or deleted
 * file is written to the announcement folder and the table, then broadcast to every connected
 * console. pollActived, run on a timer after startPolling, compares the actived flags with its
 * last snapshot in seenActived_ and broadcasts each change. An upload command must come before its
 * binary message on the same socket.
 */
#include "tools/callserver/CallServer.h"

#include "tools/callserver/Database.h"
#include "tools/callserver/FileNames.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QTimer>
#include <QWebSocket>
#include <QWebSocketServer>

#include <nlohmann/json.hpp>

#include <algorithm>

namespace callserver {

namespace {

// Commands are a few short strings; anything longer is not one of ours.
constexpr qsizetype kMaxCommandChars = 64 * 1024;

// Returns the named member only when it is present and a JSON string; a missing member, a number
// or null all give nullopt, so callers treat them alike.
std::optional<QString> member(const nlohmann::json &object, const char *name)
{
    const auto it = object.find(name);
    if (it == object.end() || !it->is_string())
        return std::nullopt;
    return QString::fromStdString(it->get<std::string>());
}

} // namespace

// The server and the timer are children of this object and go with it; the timer only starts in
// startPolling.
CallServer::CallServer(Database &db, const Config &config, QObject *parent)
    : QObject(parent)
    , db_(db)
    , config_(config)
    , server_(new QWebSocketServer(QStringLiteral("vanto-callserver"),
                                   QWebSocketServer::NonSecureMode, this))
    , pollTimer_(new QTimer(this))
{
    connect(server_, &QWebSocketServer::newConnection, this, &CallServer::onNewConnection);
    connect(server_, &QWebSocketServer::acceptError, this, [this](QAbstractSocket::SocketError) {
        qWarning("websocket: cannot accept a connection: %s",
                 qUtf8Printable(server_->errorString()));
    });
    connect(pollTimer_, &QTimer::timeout, this, &CallServer::pollActived);
}

// Closing stops new connections; the accepted sockets, parented to this object in onNewConnection,
// are deleted with it as children.
CallServer::~CallServer()
{
    server_->close();
}

bool CallServer::listen(const QHostAddress &address, quint16 port)
{
    // The folder is created before listening; the result is not checked, as storeUpload creates it
    // again when it is missing.
    QDir().mkpath(announcementFolder());
    if (!server_->listen(address, port)) {
        qWarning("websocket: cannot listen on %s:%u: %s", qUtf8Printable(address.toString()),
                 unsigned(port), qUtf8Printable(server_->errorString()));
        return false;
    }
    // serverPort() gives the port actually bound, which differs from the argument when port 0 let
    // the system choose one.
    qInfo("websocket: listening on %s:%u, announcements in %s", qUtf8Printable(address.toString()),
          unsigned(server_->serverPort()),
          qUtf8Printable(QDir(announcementFolder()).absolutePath()));
    return true;
}

quint16 CallServer::port() const
{
    return server_->serverPort();
}

QString CallServer::announcementFolder() const
{
    return QDir(config_.folder).filePath(QStringLiteral("ment"));
}

void CallServer::startPolling(int intervalMs)
{
    // The immediate call takes the first snapshot, which only records flags, so the first timer
    // tick can already report changes.
    pollActived();
    pollTimer_->start(intervalMs);
}

QString CallServer::peer(const QWebSocket *socket)
{
    return QStringLiteral("%1:%2").arg(socket->peerAddress().toString()).arg(socket->peerPort());
}

void CallServer::onNewConnection()
{
    // Drains every pending connection, since one newConnection signal may stand for several.
    while (QWebSocket *socket = server_->nextPendingConnection()) {
        socket->setParent(this);
        // Qt refuses a message over the limit by closing the connection with code 1009;
        // the message is dropped either way and the server carries on.
        socket->setMaxAllowedIncomingMessageSize(quint64(config_.maxMessageBytes));
        socket->setMaxAllowedIncomingFrameSize(quint64(config_.maxMessageBytes));
        // A file goes out as one frame rather than Qt's 512 KiB frames, which the
        // console would gather again copy by copy.
        socket->setOutgoingFrameSize(
            std::min(quint64(config_.maxMessageBytes), QWebSocket::maxOutgoingFrameSize()));
        // Each socket starts with no upload pending; the lambdas capture the pointer, which stays
        // valid until onDisconnected schedules its deletion.
        clients_.insert(socket, Client {});
        connect(socket, &QWebSocket::textMessageReceived, this,
                [this, socket](const QString &text) { onText(socket, text); });
        connect(socket, &QWebSocket::binaryMessageReceived, this,
                [this, socket](const QByteArray &data) { onBinary(socket, data); });
        connect(socket, &QWebSocket::disconnected, this,
                [this, socket]() { onDisconnected(socket); });
        qInfo("websocket: %s connected (%d open)", qUtf8Printable(peer(socket)),
              int(clients_.size()));
    }
}

void CallServer::onDisconnected(QWebSocket *socket)
{
    // Logs the limit breach that made Qt close the socket, so the dropped message leaves a trace.
    if (socket->closeCode() == QWebSocketProtocol::CloseCodeTooMuchData)
        qWarning("websocket: %s sent a message over %lld bytes; dropped it and closed",
                 qUtf8Printable(peer(socket)), config_.maxMessageBytes);
    // Removing the entry also discards any upload still waiting for its bytes.
    clients_.remove(socket);
    qInfo("websocket: %s disconnected (%d open)", qUtf8Printable(peer(socket)),
          int(clients_.size()));
    // deleteLater, because the socket is still emitting disconnected while this runs.
    socket->deleteLater();
}

void CallServer::onText(QWebSocket *socket, const QString &text)
{
    const QString from = peer(socket);
    // The size test comes before parsing, so a long text never reaches the JSON parser.
    if (text.size() > kMaxCommandChars) {
        qWarning("websocket: %s: dropped a text message of %lld characters", qUtf8Printable(from),
                 qlonglong(text.size()));
        return;
    }
    // With exceptions off, bad JSON yields a discarded value instead of throwing.
    const nlohmann::json message = nlohmann::json::parse(text.toStdString(), nullptr, false);
    if (message.is_discarded() || !message.is_object()) {
        qWarning("websocket: %s: dropped a message that is not a JSON object",
                 qUtf8Printable(from));
        return;
    }
    // Both members are required for every command, updateAPP included, although updateAPP does not
    // use the file name.
    const auto cmd = member(message, "cmd");
    const auto fileName = member(message, "filename");
    if (!cmd || !fileName) {
        qWarning("websocket: %s: dropped a message without \"cmd\" or \"filename\"",
                 qUtf8Printable(from));
        return;
    }

    if (*cmd == QLatin1String("updateAPP")) {
        const auto ucode = member(message, "ucode");
        if (!ucode) {
            qWarning("websocket: %s: dropped updateAPP without \"ucode\"", qUtf8Printable(from));
            return;
        }
        updateApp(socket, *ucode);
        return;
    }

    const bool fileCommand = *cmd == QLatin1String("upload") || *cmd == QLatin1String("download") ||
        *cmd == QLatin1String("deleteFile");
    if (!fileCommand) {
        qWarning("websocket: %s: dropped unknown command \"%s\"", qUtf8Printable(from),
                 qUtf8Printable(*cmd));
        return;
    }
    // The directory must be present as a string, but its value is never used.
    if (!member(message, "directory")) {
        qWarning("websocket: %s: dropped %s without \"directory\"", qUtf8Printable(from),
                 qUtf8Printable(*cmd));
        return;
    }
    // The console always names "./ment/"; the files go to the announcement folder
    // whatever it says, so a directory can never lead elsewhere.
    if (!isSafeFileName(*fileName)) {
        qWarning("websocket: %s: refused %s of the file name \"%s\"", qUtf8Printable(from),
                 qUtf8Printable(*cmd), qUtf8Printable(*fileName));
        if (*cmd == QLatin1String("upload"))
            clients_[socket] = Client {}; // its bytes will be dropped
        return;
    }

    if (*cmd == QLatin1String("upload"))
        upload(socket, *fileName);
    else if (*cmd == QLatin1String("download"))
        download(socket, *fileName);
    else
        deleteFile(*fileName);
}

void CallServer::onBinary(QWebSocket *socket, const QByteArray &data)
{
    // A socket unknown to clients_, such as one passed straight to onText, is treated like one
    // with no upload pending.
    auto it = clients_.find(socket);
    if (it == clients_.end() || !it->uploadPending) {
        qWarning("websocket: %s: dropped %lld bytes sent without an upload command",
                 qUtf8Printable(peer(socket)), qlonglong(data.size()));
        return;
    }
    // The state is cleared before storing, so each upload command accepts one binary message and a
    // second one is dropped.
    const QString fileName = it->pendingUpload;
    *it = Client {};
    storeUpload(fileName, data);
}

void CallServer::upload(QWebSocket *socket, const QString &fileName)
{
    // operator[] adds the entry if the socket is missing; a second upload before the bytes arrive
    // replaces the waiting name.
    Client &client = clients_[socket];
    client.pendingUpload = fileName;
    client.uploadPending = true;
}

std::optional<CallServer::MentRow> CallServer::findRow(const QString &fileName)
{
    // fileName is compared under the table's collation, which ignores letter case.
    auto query = db_.run(
        QStringLiteral("SELECT Id, fileName, actived FROM mentFile WHERE fileName=? ORDER BY Id "
                       "LIMIT 1"),
        {fileName});
    // A failed query and a missing row both give nullopt, so callers cannot tell a database error
    // from an unknown file.
    if (!query || !query->next())
        return std::nullopt;
    return MentRow {query->value(0).toInt(), query->value(1).toString(), query->value(2).toInt()};
}

void CallServer::storeUpload(const QString &fileName, const QByteArray &data)
{
    const QDir folder(announcementFolder());
    if (!folder.exists() && !QDir().mkpath(folder.path())) {
        qWarning("upload %s: cannot create %s", qUtf8Printable(fileName),
                 qUtf8Printable(folder.path()));
        return;
    }
    // Reconnects if needed; the result is not checked, so a dead connection shows up as failed
    // statements below.
    db_.ensureOpen();
    const auto existing = findRow(fileName);
    const QString path = folder.filePath(fileName);
    // Recorded before writing, so a failed row write removes only a file this upload created,
    // never one that was already there.
    const bool existedOnDisk = QFileInfo::exists(path);

    // QSaveFile writes to a temporary file and replaces path only on commit, so a failed write
    // leaves any earlier file untouched.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(data) != data.size() || !file.commit()) {
        qWarning("upload %s: cannot write %s: %s", qUtf8Printable(fileName), qUtf8Printable(path),
                 qUtf8Printable(file.errorString()));
        return;
    }

    bool stored = false;
    if (existing) {
        // The UPDATE also stores the new letter case: a row for Hello.wav receiving hello.wav
        // keeps its Id and actived flag and takes the new spelling.
        stored = db_.run(QStringLiteral("UPDATE mentFile SET fileName=?, size=?, dateTime=NOW() "
                                        "WHERE Id=?"),
                         {fileName, qlonglong(data.size()), existing->id})
                     .has_value();
        // The row named the file in another letter case: that file is now replaced.
        if (stored && existing->fileName != fileName && isSafeFileName(existing->fileName))
            QFile::remove(folder.filePath(existing->fileName));
    } else {
        stored = db_.run(QStringLiteral("INSERT INTO mentFile (fileName, size, dateTime, actived) "
                                        "VALUES (?, ?, NOW(), 0)"),
                         {fileName, qlonglong(data.size())})
                     .has_value();
    }
    if (!stored) {
        // Without its row the console would never see the file; do not keep it.
        if (!existedOnDisk)
            QFile::remove(path);
        qWarning("upload %s: the mentFile row could not be written", qUtf8Printable(fileName));
        return;
    }
    qInfo("upload %s: stored %lld bytes", qUtf8Printable(fileName), qlonglong(data.size()));
    // Sent to every client, the uploader included.
    broadcast(fileName, mentDirectory(), QStringLiteral("upload"));
}

void CallServer::download(QWebSocket *socket, const QString &fileName)
{
    db_.ensureOpen();
    // The row's own spelling wins, so a request for HELLO.WAV finds Hello.wav on disk; an unsafe
    // stored name falls back to the requested one.
    const auto row = findRow(fileName);
    const QString name = row && isSafeFileName(row->fileName) ? row->fileName : fileName;
    QFile file(QDir(announcementFolder()).filePath(name));
    // A missing file is only logged; the console gets no reply.
    if (!QFileInfo(file.fileName()).isFile()) {
        qWarning("download %s: no such file", qUtf8Printable(fileName));
        return;
    }
    if (!file.open(QIODevice::ReadOnly)) {
        qWarning("download %s: %s", qUtf8Printable(fileName), qUtf8Printable(file.errorString()));
        return;
    }
    // The socket copies the bytes into its own frame before sendBinaryMessage returns, so
    // a mapping of the file (alive until then) spares reading it into a buffer first.
    const qint64 size = file.size();
    // An empty file is not mapped and a failed mapping gives nullptr; both fall back to readAll.
    uchar *mapped = size > 0 ? file.map(0, size) : nullptr;
    const QByteArray bytes = mapped
        ? QByteArray::fromRawData(reinterpret_cast<const char *>(mapped), qsizetype(size))
        : file.readAll();
    // The text command goes first so the console knows which file the following binary message
    // holds; only this socket receives it.
    socket->sendTextMessage(command(name, mentDirectory(), QStringLiteral("download")));
    socket->sendBinaryMessage(bytes);
    qInfo("download %s: sent %lld bytes to %s", qUtf8Printable(name), qlonglong(bytes.size()),
          qUtf8Printable(peer(socket)));
}

void CallServer::deleteFile(const QString &fileName)
{
    db_.ensureOpen();
    const auto row = findRow(fileName);
    const QString name = row && isSafeFileName(row->fileName) ? row->fileName : fileName;
    const QString path = QDir(announcementFolder()).filePath(name);
    // With a row, the row is deleted first and the file goes only if that succeeded; without a
    // row, the file must exist on disk to be deleted.
    if (row) {
        // The condition keeps an active file even if it became active just now.
        auto query =
            db_.run(QStringLiteral("DELETE FROM mentFile WHERE Id=? AND actived=0"), {row->id});
        // A failed statement leaves row and file in place, the failure being logged by
        // Database::run.
        if (!query)
            return;
        if (query->numRowsAffected() == 0) {
            qWarning("deleteFile %s: refused, the file is in use (actived)", qUtf8Printable(name));
            return;
        }
        // Drops the row from the snapshot so it matches the table.
        seenActived_.remove(row->id);
    } else if (!QFileInfo(path).isFile()) {
        qWarning("deleteFile %s: no such file", qUtf8Printable(fileName));
        return;
    }
    if (QFileInfo(path).isFile() && !QFile::remove(path))
        qWarning("deleteFile %s: cannot remove %s", qUtf8Printable(name), qUtf8Printable(path));
    qInfo("deleteFile %s: deleted", qUtf8Printable(name));
    // Announced under the row's spelling when there is a row.
    broadcast(name, mentDirectory(), QStringLiteral("deleteFile"));
}

void CallServer::updateApp(QWebSocket *socket, const QString &ucode)
{
    const QDateTime theirs = QDateTime::fromString(ucode, QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    // A time in any other form is dropped with no reply to the console.
    if (!theirs.isValid()) {
        qWarning("updateAPP from %s: dropped, \"ucode\" is not a time: %s",
                 qUtf8Printable(peer(socket)), qUtf8Printable(ucode));
        return;
    }
    const QFileInfo program(config_.updateProgram);
    // With no update program configured or none on disk, the console gets no reply.
    if (config_.updateProgram.isEmpty() || !program.isFile())
        return;
    // The console sends its time to the second; compare at that precision.
    QDateTime ours = program.lastModified();
    // Drops milliseconds: a program written at 12:00:00.700 compares equal to a console time of
    // 12:00:00 and is not sent again.
    ours.setTime(QTime(ours.time().hour(), ours.time().minute(), ours.time().second()));
    if (ours <= theirs) {
        qInfo("updateAPP from %s: up to date (%s)", qUtf8Printable(peer(socket)),
              qUtf8Printable(ucode));
        return;
    }
    QFile file(program.filePath());
    if (!file.open(QIODevice::ReadOnly)) {
        qWarning("updateAPP: %s", qUtf8Printable(file.errorString()));
        return;
    }
    const QByteArray bytes = file.readAll();
    // A detached signature beside the program goes first, for consoles that check it.
    QFile signature(program.filePath() + QStringLiteral(".sig"));
    // A missing signature is skipped and the program is still sent.
    if (signature.open(QIODevice::ReadOnly)) {
        socket->sendTextMessage(command(QStringLiteral("update.exe.sig"), QStringLiteral("./"),
                                        QStringLiteral("updateAPP")));
        socket->sendBinaryMessage(signature.readAll());
    }
    socket->sendTextMessage(
        command(QStringLiteral("update.exe"), QStringLiteral("./"), QStringLiteral("updateAPP")));
    socket->sendBinaryMessage(bytes);
    qInfo("updateAPP from %s: sent the program of %s (%lld bytes)", qUtf8Printable(peer(socket)),
          qUtf8Printable(ours.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"))),
          qlonglong(bytes.size()));
}

void CallServer::pollActived()
{
    if (!db_.ensureOpen())
        return;
    // The whole table is read on each poll; only actived is compared, keyed by Id.
    auto query = db_.run(QStringLiteral("SELECT Id, fileName, actived FROM mentFile ORDER BY Id"));
    if (!query)
        return;
    QMap<int, MentRow> now;
    while (query->next()) {
        MentRow row {query->value(0).toInt(), query->value(1).toString(), query->value(2).toInt()};
        now.insert(row.id, row);
    }
    // The first successful poll broadcasts nothing, as there is no earlier snapshot to compare
    // with.
    if (activedSeen_) {
        for (const MentRow &row : std::as_const(now)) {
            const auto before = seenActived_.constFind(row.id);
            const int was = before == seenActived_.cend() ? 0 : before->actived;
            // Only a change between zero and nonzero counts: 1 to 2 is silent, 0 to 1 and 1 to 0
            // are announced; a row missing from the last snapshot counts as 0, so a new row
            // already active is announced too.
            if ((was != 0) != (row.actived != 0))
                broadcast(row.fileName, mentDirectory(), QStringLiteral("actived"));
        }
    }
    // Rows gone from the table drop out of the snapshot here without a broadcast; a closed
    // database or failed query returns earlier and keeps the old snapshot.
    seenActived_ = now;
    activedSeen_ = true;
}

QString CallServer::command(const QString &fileName, const QString &directory, const QString &cmd)
{
    // ordered_json keeps insertion order, so the compact text always reads
    // {"filename":...,"directory":...,"cmd":...} in that order.
    nlohmann::ordered_json object;
    object["filename"] = fileName.toStdString();
    object["directory"] = directory.toStdString();
    object["cmd"] = cmd.toStdString();
    return QString::fromStdString(object.dump());
}

void CallServer::broadcast(const QString &fileName, const QString &directory, const QString &cmd)
{
    const QString text = command(fileName, directory, cmd);
    // The text is built once and sent to every registered socket in hash order.
    for (auto it = clients_.cbegin(); it != clients_.cend(); ++it)
        it.key()->sendTextMessage(text);
}

} // namespace callserver
