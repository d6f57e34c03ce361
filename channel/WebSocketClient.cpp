#include "channel/WebSocketClient.h"

#include "channel/AudioFile.h"
#include "channel/Messages.h"
#include "channel/ReceivedFile.h"
#include "channel/SelfUpdate.h"
#include "channel/SocketWorker.h"
#include "channel/UpdateManifest.h"
#include "platform/shell/Shell.h"
#include "platform/ui/Prompt.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QThread>
#include <QTimer>
#include <QUrl>
#include <QWebSocketProtocol>

Q_LOGGING_CATEGORY(lcChannel, "vanto.channel")

namespace channel {

namespace {

// The head of a binary message holds a whole manifest, or shows by its length that the
// message is longer than one.
static_assert(Inbox::kHeadBytes == manifest::kMaxBytes + 1);

// Commands are a few short strings; a longer text is not one of them.
constexpr qsizetype kMaxCommandChars = 64 * 1024;

// The list windows re-read the database when told; news that comes faster is told once
// per this many milliseconds.
constexpr int kListChangedIntervalMs = 250;

} // namespace

WebSocketClient::WebSocketClient(const QString &host, const QString &workingFolder, QObject *parent)
    : QObject(parent)
    , host_(host)
    , CurDir(workingFolder)
    , programFile_(QCoreApplication::applicationFilePath())
    , updaterProgram_(updaterProgram())
    , runningVersion_(manifest::runningVersion())
    , thread_(new QThread(this))
    , worker_(nullptr)
    , reconnectTimer_(new QTimer(this))
    , handshakeTimer_(new QTimer(this))
    , listTimer_(new QTimer(this))
    , reportTimer_(new QTimer(this))
    , inbox_(std::make_shared<Inbox>())
    , storeThread_(new QThread(this))
    , storeContext_(new QObject)
{
    worker_ = new SocketWorker(inbox_);
    reconnectTimer_->setSingleShot(true);
    connect(reconnectTimer_, &QTimer::timeout, this, [this] {
        if (closing_ || open_)
            return;
        qCInfo(lcChannel, "channel: connecting again to %s", qUtf8Printable(url_.toString()));
        emit reconnecting();
        startConnecting();
    });
    handshakeTimer_->setSingleShot(true);
    connect(handshakeTimer_, &QTimer::timeout, this, [this] {
        if (closing_ || open_)
            return;
        qCInfo(lcChannel, "channel: no answer to the handshake within %d ms; giving up",
               settings_.handshakeTimeoutMs);
        QMetaObject::invokeMethod(worker_, &SocketWorker::abort);
        scheduleReconnect();
    });
    storeContext_->moveToThread(storeThread_);
    connect(storeThread_, &QThread::finished, storeContext_, &QObject::deleteLater);
    storeThread_->start();
    listTimer_->setSingleShot(true);
    connect(listTimer_, &QTimer::timeout, this, [this] {
        listTold_.start();
        emit listChanged();
    });
    reportTimer_->setSingleShot(true);
    connect(reportTimer_, &QTimer::timeout, this, &WebSocketClient::reportHeld);
    worker_->moveToThread(thread_);
    connect(thread_, &QThread::finished, worker_, &QObject::deleteLater);
    connect(worker_, &SocketWorker::connected, this, [this](const QString &url) {
        qCInfo(lcChannel, "channel: connected to %s", qUtf8Printable(url));
        WebSocketClientConnect();
    });
    connect(worker_, &SocketWorker::disconnected, this, &WebSocketClient::socketClosed);
    connect(worker_, &SocketWorker::fileUnreadable, this, &WebSocketClient::fileUnreadable);
    connect(worker_, &SocketWorker::textReceived, this, [this](const QString &text) {
        enqueue({false, text, 0, 0, {}});
    });
    connect(worker_, &SocketWorker::binaryReceived, this,
            [this](quint64 id, qint64 size, const QByteArray &head) {
                enqueue({true, {}, id, size, head});
            });
    connect(worker_, &SocketWorker::failed, this, [this](const QString &error) {
        qCInfo(lcChannel, "channel: %s", qUtf8Printable(error));
        if (!open_) // a try to connect that failed
            scheduleReconnect();
    });
    thread_->start();
    configure(settings_);
}

WebSocketClient::~WebSocketClient()
{
    QMetaObject::invokeMethod(worker_, &SocketWorker::abort, Qt::BlockingQueuedConnection);
    thread_->quit();
    thread_->wait();
    // A file being written is finished first; its report then dies with this object.
    storeThread_->quit();
    storeThread_->wait();
}

void WebSocketClient::configure(const ChannelSettings &settings)
{
    settings_ = settings;
    if (settings_.maxMessageBytes <= 0)
        settings_.maxMessageBytes = ChannelSettings().maxMessageBytes;
    const qint64 limit = settings_.maxMessageBytes;
    QMetaObject::invokeMethod(worker_, [w = worker_, limit] { w->setLimit(limit); });
}

void WebSocketClient::OpenWebSocketSClient()
{
    open(host_, settings_.port);
}

void WebSocketClient::open(const QString &host, int port)
{
    if (opened_) // one connection per run
        return;
    opened_ = true;
    QUrl url;
    url.setScheme(QStringLiteral("ws"));
    url.setHost(host);
    url.setPort(port);
    url.setPath(QStringLiteral("/"));
    url_ = url;
    startConnecting();
}

void WebSocketClient::startConnecting()
{
    handshakeTimer_->start(qMax(1, settings_.handshakeTimeoutMs));
    QMetaObject::invokeMethod(worker_, [w = worker_, url = url_] { w->open(url); });
}

void WebSocketClient::connectNow()
{
    // Only while waiting for the next try: a try under way is left to finish.
    if (closing_ || !opened_ || open_ || !reconnectTimer_->isActive())
        return;
    reconnectTimer_->stop();
    qCInfo(lcChannel, "channel: connecting now to %s", qUtf8Printable(url_.toString()));
    emit reconnecting();
    startConnecting();
}

void WebSocketClient::close()
{
    closing_ = true;
    reconnectTimer_->stop();
    handshakeTimer_->stop();
    QMetaObject::invokeMethod(worker_, &SocketWorker::close);
}

void WebSocketClient::scheduleReconnect()
{
    // One wait per failure: a failed try reports both an error and a close.
    if (closing_ || !opened_ || open_ || reconnectTimer_->isActive())
        return;
    handshakeTimer_->stop();
    const int first = qMax(1, settings_.reconnectFirstMs);
    const int most = qMax(first, settings_.reconnectMaxMs);
    reconnectDelayMs_ = reconnectDelayMs_ == 0 ? first : qMin(most, reconnectDelayMs_ * 2);
    qCInfo(lcChannel, "channel: next try in %d ms", reconnectDelayMs_);
    reconnectTimer_->start(reconnectDelayMs_);
    emit reconnectScheduled(reconnectDelayMs_);
}

int WebSocketClient::heldMessageCount() const
{
    return inbox_->count();
}

bool WebSocketClient::isOpen() const
{
    return open_;
}

bool WebSocketClient::WriteJSON(const QString &text)
{
    if (!isOpen())
        return false;
    QMetaObject::invokeMethod(worker_, [w = worker_, text] { w->sendText(text); });
    return true;
}

bool WebSocketClient::sendCommand(const QString &fileName, const QString &cmd)
{
    return WriteJSON(fileCommand(fileName, mentDirectory(), cmd));
}

bool WebSocketClient::sendFile(const QByteArray &data)
{
    if (!isOpen())
        return false;
    QMetaObject::invokeMethod(worker_, [w = worker_, data] { w->sendBinary(data); });
    return true;
}

bool WebSocketClient::uploadFile(const QString &path)
{
    if (!isOpen())
        return false;
    const QString command =
        fileCommand(QFileInfo(path).fileName(), mentDirectory(), QStringLiteral("upload"));
    QMetaObject::invokeMethod(worker_,
                              [w = worker_, command, path] { w->sendFileFrom(command, path); });
    return true;
}

void WebSocketClient::WebSocketClientConnect()
{
    open_ = true;
    reconnectTimer_->stop();
    handshakeTimer_->stop();
    upSince_.start();
    emit stateChanged(true);
    QTimer::singleShot(50, this, &WebSocketClient::sendUpdateRequest);
}

void WebSocketClient::sendUpdateRequest()
{
    if (!isOpen() || !updateRequests_)
        return;
    const QString name = QFileInfo(programFile_).fileName().toLower();
    // The program file in the working folder, its name compared without letter case.
    QString found;
    const QFileInfoList files = QDir(CurDir).entryInfoList(QDir::Files);
    for (const QFileInfo &file : files) {
        if (file.fileName().toLower() == name) {
            found = file.absoluteFilePath();
            break;
        }
    }
    if (found.isEmpty())
        return;
    const QString ucode =
        QFileInfo(found).lastModified().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    if (WriteJSON(updateRequest(name, ucode))) {
        updateRequested_ = true;
        requestedProgram_ = found;
    }
}

void WebSocketClient::socketClosed(int closeCode, const QString &reason)
{
    lastCloseCode_ = closeCode;
    if (closeCode == QWebSocketProtocol::CloseCodeTooMuchData)
        qCWarning(lcChannel, "channel: the server sent a message over %lld bytes; dropped it",
                  settings_.maxMessageBytes);
    qCInfo(lcChannel, "channel: closed (%s)", qUtf8Printable(reason));
    WebSocketClientDisconnect();
}

void WebSocketClient::WebSocketClientDisconnect()
{
    // An update request belongs to its connection; the next one sends its own.
    const bool wasOpen = open_;
    open_ = false;
    // A connection that lasted counts as a good one: the waits start over.
    if (wasOpen && upSince_.isValid() && upSince_.elapsed() >= settings_.stableMs)
        reconnectDelayMs_ = 0;
    updateRequested_ = false;
    signature_.clear();
    if (wasOpen)
        emit stateChanged(false);
    scheduleReconnect();
}

void WebSocketClient::enqueue(Event event)
{
    const qint64 size = event.binary ? event.size : event.text.size() * 2;
    // Messages waiting behind an open box are bounded like a single message.
    if (queuedBytes_ + size > 2 * settings_.maxMessageBytes) {
        qCWarning(lcChannel, "channel: dropped a message of %lld bytes; too much is waiting", size);
        if (event.binary)
            discard(event.id);
        ++handled_;
        ++refused_;
        return;
    }
    queuedBytes_ += size;
    queue_.enqueue(std::move(event));
    drain();
}

void WebSocketClient::drain()
{
    if (busy_ || storing_)
        return;
    busy_ = true;
    while (!queue_.isEmpty() && !storing_) {
        const Event event = queue_.dequeue();
        queuedBytes_ -= event.binary ? event.size : event.text.size() * 2;
        if (event.binary)
            binaryMessage(event.id, event.size, event.head);
        else
            WebSocketClientMessage(event.text);
        if (!storing_) // a file being written counts once it is there
            ++handled_;
    }
    busy_ = false;
}

void WebSocketClient::WebSocketClientMessage(const QString &text)
{
    if (text.size() > kMaxCommandChars) {
        qCWarning(lcChannel, "channel: dropped a text message of %lld characters",
                  qlonglong(text.size()));
        ++refused_;
        return;
    }
    const auto command = parseCommand(text);
    if (!command) {
        qCWarning(lcChannel, "channel: dropped a message that is not a command: %s",
                  qUtf8Printable(text.left(200)));
        ++refused_;
        return;
    }
    fileName_ = command->fileName;
    directory_ = command->directory;
    haveNames_ = true;
    reconnectDelayMs_ = 0; // the server speaks the channel's language: the waits start over
    if (command->cmd == QLatin1String("actived") || command->cmd == QLatin1String("deleteFile") ||
        command->cmd == QLatin1String("upload"))
        tellListChanged();
}

void WebSocketClient::tellListChanged()
{
    // The first news is told at once; more within the interval makes one more telling at
    // its end, so a server that floods the channel with news costs one list refresh per
    // interval instead of one per message, and the last news is never lost.
    if (!listTold_.isValid() || listTold_.elapsed() >= kListChangedIntervalMs) {
        listTimer_->stop(); // (a late timer's telling is this one)
        listTold_.start();
        emit listChanged();
    } else if (!listTimer_->isActive()) {
        listTimer_->start(int(kListChangedIntervalMs - listTold_.elapsed()));
    }
}

void WebSocketClient::WebSocketClientBinary(const QByteArray &data)
{
    binaryMessage(inbox_->put(data), data.size(), data.left(Inbox::kHeadBytes));
}

void WebSocketClient::discard(quint64 id)
{
    // The last reference to a large message is dropped there too: freeing it is work the
    // window thread never does.
    QMetaObject::invokeMethod(storeContext_, [inbox = inbox_, id] { inbox->take(id); });
}

void WebSocketClient::binaryMessage(quint64 id, qint64 size, const QByteArray &head)
{
    if (!haveNames_) {
        qCWarning(lcChannel, "channel: dropped %lld bytes sent before any command",
                  qlonglong(size));
        discard(id);
        ++refused_;
        return;
    }
    if (size > settings_.maxMessageBytes) {
        qCWarning(lcChannel, "channel: dropped %lld bytes, over the limit of %lld", qlonglong(size),
                  settings_.maxMessageBytes);
        discard(id);
        ++refused_;
        return;
    }
    const ReceivedPath path = confineReceivedPath(CurDir, directory_, fileName_);
    const bool program = QFileInfo(path.joined).suffix().toLower() == QLatin1String("exe");
    if (!path.ok() && program && path.misplaced) {
        // A program anywhere but as update.exe in the working folder is a refused update.
        receiveProgram(path, id);
        return;
    }
    if (!path.ok()) {
        discard(id);
        refuseFile(path.joined, path.refusal);
        return;
    }
    if ((path.kind == ReceivedKind::Signature || program) && !storedUpdate_.isEmpty()) {
        // The operator has been told the update is in; it is what the swap will put in
        // place, and nothing may change it before then.
        discard(id);
        ++refused_;
        const QString why = QStringLiteral("이미 받은 업데이트가 적용을 기다리고 있어 [%1]을 "
                                           "받지 않았습니다.")
                                .arg(path.joined);
        qCWarning(lcChannel, "channel: update refused: an update is already pending (%s)",
                  qUtf8Printable(path.joined));
        emit updateRefused(why);
        return;
    }
    if (path.kind == ReceivedKind::Signature) {
        discard(id);
        if (!updateRequested_) {
            refuseFile(path.joined,
                       QStringLiteral("이 연결에서 업데이트를 요청하지 않았으므로 "
                                      "update.exe.sig를 받지 않습니다."));
            return;
        }
        // Kept in memory for the program that follows; never stored. A manifest is
        // shorter than the head; a longer message is refused by the head's length.
        signature_ = head;
        qCInfo(lcChannel, "channel: received the update signature (%lld bytes)", qlonglong(size));
        return;
    }
    if (program) {
        receiveProgram(path, id);
        return;
    }
    // Writing (and flushing) up to the message limit takes longer than the window thread
    // may pause: the file is written on a thread of its own while later messages wait.
    storing_ = true;
    const QString workingFolder = CurDir;
    QMetaObject::invokeMethod(storeContext_, [this, inbox = inbox_, workingFolder, path, id] {
        const QString failure = storeReceivedFile(workingFolder, path.absolute, inbox->take(id));
        QMetaObject::invokeMethod(this, [this, path, failure] { fileWritten(path, failure); });
    });
}

QString WebSocketClient::shownPath(const ReceivedPath &path) const
{
    // One form in every box: from the working folder, with the system's separators
    // (.\ment\a.wav on Windows).
    return QDir::toNativeSeparators(QStringLiteral("./") +
                                    QDir(CurDir).relativeFilePath(path.absolute));
}

void WebSocketClient::fileWritten(const ReceivedPath &path, const QString &failure)
{
    storing_ = false;
    ++handled_;
    // Boxes wait for the operator; later messages wait for them, as in drain().
    busy_ = true;
    announceStored(path, failure);
    busy_ = false;
    drain();
}

void WebSocketClient::announceStored(const ReceivedPath &path, const QString &failure)
{
    if (!failure.isEmpty()) {
        qCWarning(lcChannel, "channel: cannot store %s: %s", qUtf8Printable(path.absolute),
                  qUtf8Printable(failure));
        ++refused_;
        const QString shown = shownPath(path);
        report(StoreFailed,
               QStringLiteral("받은 화일[%1]을 저장하지 못했습니다.\n%2").arg(shown, failure),
               QStringLiteral("[%1] %2").arg(shown, failure));
        return;
    }
    emit fileStored(path.absolute);

    const QString shown = shownPath(path);
    ui::Prompt &prompt = ui::Prompt::current();
    if (isAudioFileName(path.absolute)) {
        prompt.message(dialogParent_, shown);
        shell::Shell::current().openWithDefaultProgram(path.absolute);
    } else {
        // Opening any other received file would run whatever the server chose.
        prompt.message(dialogParent_,
                       shown +
                           QStringLiteral("\n음성화일이 아니므로 저장만 하고 열지 않았습니다."));
    }
}

void WebSocketClient::refuseFile(const QString &joined, const QString &why)
{
    qCWarning(lcChannel, "channel: refused the received file \"%s\": %s", qUtf8Printable(joined),
              qUtf8Printable(why));
    ++refused_;
    report(NotStored,
           QStringLiteral("서버가 보낸 화일[%1]을 저장하지 않았습니다.\n%2").arg(joined, why),
           QStringLiteral("[%1] %2").arg(joined, why));
}

void WebSocketClient::receiveProgram(const ReceivedPath &path, quint64 id)
{
    const QString &joined = path.joined;
    const QString &absolute = path.absolute;
    const QByteArray signature = signature_;
    signature_.clear();
    if (!updateRequested_) {
        discard(id);
        refuseUpdate(QStringLiteral("실행화일[%1]이 왔지만 이 프로그램은 업데이트를 요청하지 "
                                    "않았습니다.")
                         .arg(joined));
        return;
    }
    if (path.kind != ReceivedKind::Program) {
        discard(id);
        refuseUpdate(
            QStringLiteral("받은 실행화일[%1]이 작업폴더의 update.exe가 아닙니다.").arg(joined));
        return;
    }
    const auto key = parsePublicKey(settings_.updatePublicKey);
    if (!key) {
        discard(id);
        refuseUpdate(
            QStringLiteral("설정화일의 업데이트 서명 키([update] publickey)가 잘못되었습니다."));
        return;
    }
    manifest::Checked checked;
    if (!key->isEmpty()) {
        // The signature covers a manifest naming the program's hash and a version, which
        // must be newer than this console's: a program signed once is not taken again.
        if (signature.isEmpty()) {
            discard(id);
            refuseUpdate(QStringLiteral("새 프로그램의 서명(update.exe.sig)이 오지 않았습니다."));
            return;
        }
        checked = manifest::verify(signature, *key);
        if (!checked.manifest) {
            discard(id);
            refuseUpdate(checked.refusal);
            return;
        }
    }
    if (!QFileInfo(updaterProgram_).isExecutable()) {
        discard(id);
        refuseUpdate(QStringLiteral("프로그램을 바꿔 넣을 도우미[%1]가 없습니다.")
                         .arg(QDir::toNativeSeparators(updaterProgram_)));
        return;
    }
    // Hashing and writing up to the message limit take longer than the window thread may
    // pause: both run on the thread that writes received files, while later messages wait.
    storing_ = true;
    const QString workingFolder = CurDir;
    const std::optional<manifest::Manifest> signedManifest = checked.manifest;
    const QString runningVersion = runningVersion_;
    QMetaObject::invokeMethod(
        storeContext_,
        [this, inbox = inbox_, workingFolder, absolute, id, signedManifest, runningVersion] {
            const QByteArray data = inbox->take(id);
            QString refusal;
            if (signedManifest)
                refusal = manifest::refusalFor(*signedManifest, QFileInfo(absolute).fileName(),
                                               data, runningVersion);
            const QString failure =
                refusal.isEmpty() ? storeReceivedFile(workingFolder, absolute, data) : QString();
            const qint64 size = data.size();
            QMetaObject::invokeMethod(
                this,
                [this, absolute, refusal, failure, size,
                 version = signedManifest ? signedManifest->version : QString()] {
                    programWritten(absolute, refusal, failure, size, version);
                });
        });
}

void WebSocketClient::programWritten(const QString &absolute, const QString &refusal,
                                     const QString &failure, qint64 size, const QString &version)
{
    storing_ = false;
    ++handled_;
    // Boxes wait for the operator; later messages wait for them, as in drain().
    busy_ = true;
    if (!refusal.isEmpty()) {
        refuseUpdate(refusal);
    } else if (!failure.isEmpty()) {
        qCWarning(lcChannel, "channel: cannot store %s: %s", qUtf8Printable(absolute),
                  qUtf8Printable(failure));
        refuseUpdate(QStringLiteral("새 프로그램을 저장하지 못했습니다: %1").arg(failure));
    } else {
        if (!version.isEmpty())
            qCInfo(lcChannel, "channel: the update's manifest holds (version %s, running %s)",
                   qUtf8Printable(version), qUtf8Printable(runningVersion_));
        QFile::setPermissions(absolute,
                              QFile::permissions(absolute) | QFile::ExeOwner | QFile::ExeUser);
        storedUpdate_ = absolute;
        qCInfo(lcChannel, "channel: stored the new program as %s (%lld bytes)",
               qUtf8Printable(absolute), size);
        emit fileStored(absolute);
        emit updateStored(absolute);
    }
    busy_ = false;
    drain();
}

void WebSocketClient::refuseUpdate(const QString &why)
{
    ++refused_;
    qCWarning(lcChannel, "channel: update refused: %s", qUtf8Printable(why));
    emit updateRefused(why);
    report(UpdateRefused,
           QStringLiteral("프로그램을 업데이트하지 않았습니다.\n%1\n"
                          "지금의 프로그램을 그대로 사용합니다.")
               .arg(why),
           why);
}

void WebSocketClient::report(ReportKind kind, const QString &text, const QString &detail)
{
    const int quiet = qMax(0, settings_.quietReportMs);
    if (reportTimer_->isActive() || (reported_.isValid() && reported_.elapsed() < quiet)) {
        Held &h = held_[kind];
        ++h.count;
        if (h.details.size() < kMaxListed)
            h.details << detail;
        if (!reportTimer_->isActive())
            reportTimer_->start(int(quiet - reported_.elapsed()));
        return;
    }
    if (kind == UpdateRefused)
        ui::Prompt::current().warning(dialogParent_, text);
    else
        ui::Prompt::current().error(dialogParent_, text);
    reported_.start(); // the quiet time runs from when the operator closed the box
}

QString WebSocketClient::heldReportText() const
{
    // One paragraph per kind of refusal, each worded for what was refused, with the names
    // (at most kMaxListed, then how many more).
    auto listed = [](const Held &h) {
        QString out = h.details.join(QLatin1Char('\n'));
        if (h.count > h.details.size())
            out += QStringLiteral("\n외 %1개").arg(h.count - h.details.size());
        return out;
    };
    QStringList parts;
    if (const Held &h = held_[NotStored]; h.count > 0)
        parts << QStringLiteral("서버가 보낸 화일 %1개를 더 저장하지 않았습니다.\n%2")
                     .arg(h.count)
                     .arg(listed(h));
    if (const Held &h = held_[StoreFailed]; h.count > 0)
        parts << QStringLiteral("받은 화일 %1개를 더 저장하지 못했습니다.\n%2")
                     .arg(h.count)
                     .arg(listed(h));
    if (const Held &h = held_[UpdateRefused]; h.count > 0)
        parts << QStringLiteral("서버가 보낸 새 프로그램 %1개를 더 받아들이지 않았습니다. 지금의 "
                                "프로그램을 그대로 사용합니다.\n%2")
                     .arg(h.count)
                     .arg(listed(h));
    return parts.join(QStringLiteral("\n\n"));
}

void WebSocketClient::reportHeld()
{
    const bool onlyUpdates = held_[NotStored].count == 0 && held_[StoreFailed].count == 0;
    if (onlyUpdates && held_[UpdateRefused].count == 0)
        return;
    if (busy_) {
        // Another box of the channel is open: tell these after it.
        reportTimer_->start(qMax(100, settings_.quietReportMs / 10));
        return;
    }
    const QString text = heldReportText();
    for (Held &h : held_)
        h = Held();
    if (onlyUpdates)
        ui::Prompt::current().warning(dialogParent_, text);
    else
        ui::Prompt::current().error(dialogParent_, text);
    reported_.start();
}

bool WebSocketClient::startUpdateSwap()
{
    if (storedUpdate_.isEmpty() || requestedProgram_.isEmpty() ||
        !QFileInfo(storedUpdate_).isFile())
        return false;
    return startSwap(updaterProgram_, QCoreApplication::applicationPid(), requestedProgram_,
                     storedUpdate_, CurDir);
}

ChannelStateLabel::ChannelStateLabel(WebSocketClient *client, QWidget *parent)
    : QLabel(parent)
    , tick_(new QTimer(this))
{
    setObjectName(QStringLiteral("lbChannelState"));
    tick_->setInterval(1000);
    connect(tick_, &QTimer::timeout, this, &ChannelStateLabel::render);
    connect(client, &WebSocketClient::stateChanged, this, &ChannelStateLabel::showState);
    connect(client, &WebSocketClient::reconnectScheduled, this, [this](int ms) {
        trying_ = false;
        next_ = QDeadlineTimer(ms);
        tick_->start();
        render();
    });
    connect(client, &WebSocketClient::reconnecting, this, [this] {
        trying_ = true;
        next_ = QDeadlineTimer(QDeadlineTimer::Forever);
        tick_->stop();
        render();
    });
    showState(client->isOpen());
}

void ChannelStateLabel::showState(bool open)
{
    open_ = open;
    if (open) {
        trying_ = false;
        next_ = QDeadlineTimer(QDeadlineTimer::Forever);
        tick_->stop();
    }
    setStyleSheet(open ? QStringLiteral("color: #1a7f37;") : QStringLiteral("color: #b42318;"));
    render();
}

void ChannelStateLabel::render()
{
    QString text =
        open_ ? QStringLiteral("서버채널 연결됨") : QStringLiteral("서버채널 연결 안 됨");
    if (!open_ && !next_.isForever()) {
        const qint64 seconds = (next_.remainingTime() + 999) / 1000;
        text += QStringLiteral(" - %1초 후 다시 연결").arg(qMax<qint64>(1, seconds));
    } else if (!open_ && trying_) {
        text += QStringLiteral(" - 다시 연결하는 중");
    }
    setText(text);
}

} // namespace channel
