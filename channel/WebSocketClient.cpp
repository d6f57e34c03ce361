#include "channel/WebSocketClient.h"

#include "app/Globals.h"
#include "channel/AudioFile.h"
#include "channel/Messages.h"
#include "channel/ReceivedFile.h"
#include "channel/SelfUpdate.h"
#include "channel/SocketWorker.h"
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

// Commands are a few short strings; a longer text is not one of them.
constexpr qsizetype kMaxCommandChars = 64 * 1024;

// The list windows re-read the database when told; news that comes faster is told once
// per this many milliseconds.
constexpr int kListChangedIntervalMs = 250;

bool sameFolder(const QString &a, const QString &b)
{
    return QDir::cleanPath(QDir(a).absolutePath()) == QDir::cleanPath(QDir(b).absolutePath());
}

} // namespace

WebSocketClient::WebSocketClient(QObject *parent)
    : QObject(parent)
    , programFile_(QCoreApplication::applicationFilePath())
    , updaterProgram_(updaterProgram())
    , thread_(new QThread(this))
    , worker_(new SocketWorker)
    , listTimer_(new QTimer(this))
    , reportTimer_(new QTimer(this))
    , storeThread_(new QThread(this))
    , storeContext_(new QObject)
{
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
    connect(worker_, &SocketWorker::textReceived, this, [this](const QString &text) {
        enqueue({false, text, {}});
    });
    connect(worker_, &SocketWorker::binaryReceived, this, [this](const QByteArray &data) {
        enqueue({true, {}, data});
    });
    connect(worker_, &SocketWorker::failed, this,
            [](const QString &error) { qCInfo(lcChannel, "channel: %s", qUtf8Printable(error)); });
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
    open(MyHost, settings_.port);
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
    QMetaObject::invokeMethod(worker_, [w = worker_, url] { w->open(url); });
}

void WebSocketClient::close()
{
    QMetaObject::invokeMethod(worker_, &SocketWorker::close);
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

void WebSocketClient::WebSocketClientConnect()
{
    open_ = true;
    emit stateChanged(true);
    QTimer::singleShot(50, this, &WebSocketClient::sendUpdateRequest);
}

void WebSocketClient::sendUpdateRequest()
{
    if (!isOpen())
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
    // Nothing is retried; an update request belongs to its connection.
    open_ = false;
    updateRequested_ = false;
    signature_.clear();
    emit stateChanged(false);
}

void WebSocketClient::enqueue(Event event)
{
    const qint64 size = event.binary ? event.data.size() : event.text.size() * 2;
    // Messages waiting behind an open box are bounded like a single message.
    if (queuedBytes_ + size > 2 * settings_.maxMessageBytes) {
        qCWarning(lcChannel, "channel: dropped a message of %lld bytes; too much is waiting", size);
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
        queuedBytes_ -= event.binary ? event.data.size() : event.text.size() * 2;
        if (event.binary)
            WebSocketClientBinary(event.data);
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
    if (!haveNames_) {
        qCWarning(lcChannel, "channel: dropped %lld bytes sent before any command",
                  qlonglong(data.size()));
        ++refused_;
        return;
    }
    if (data.size() > settings_.maxMessageBytes) {
        qCWarning(lcChannel, "channel: dropped %lld bytes, over the limit of %lld",
                  qlonglong(data.size()), settings_.maxMessageBytes);
        ++refused_;
        return;
    }
    if (updateRequested_ && fileName_.compare(signatureFileName(), Qt::CaseInsensitive) == 0) {
        // Kept in memory for the program that follows; never stored.
        signature_ = data;
        qCInfo(lcChannel, "channel: received the update signature (%lld bytes)",
               qlonglong(data.size()));
        return;
    }

    const ReceivedPath path = confineReceivedPath(CurDir, directory_, fileName_);
    if (!path.ok()) {
        qCWarning(lcChannel, "channel: refused the received file \"%s\": %s",
                  qUtf8Printable(path.joined), qUtf8Printable(path.refusal));
        report(QStringLiteral("서버가 보낸 화일[%1]을 저장하지 않았습니다.\n%2")
                   .arg(path.joined, path.refusal));
        ++refused_;
        return;
    }
    if (QFileInfo(path.joined).suffix().toLower() == QLatin1String("exe")) {
        receiveProgram(path.joined, path.absolute, data);
        return;
    }
    // Writing (and flushing) up to the message limit takes longer than the window thread
    // may pause: the file is written on a thread of its own while later messages wait.
    storing_ = true;
    const QString workingFolder = CurDir;
    QMetaObject::invokeMethod(storeContext_, [this, workingFolder, path, data] {
        const QString failure = storeReceivedFile(workingFolder, path.absolute, data);
        QMetaObject::invokeMethod(this, [this, path, failure] { fileWritten(path, failure); });
    });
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
        report(
            QStringLiteral("받은 화일[%1]을 저장하지 못했습니다.\n%2")
                .arg(QString(path.joined).replace(QLatin1Char('/'), QLatin1Char('\\')), failure));
        return;
    }
    emit fileStored(path.absolute);

    QString shown = path.joined;
    shown.replace(QLatin1Char('/'), QLatin1Char('\\'));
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

void WebSocketClient::receiveProgram(const QString &joined, const QString &absolute,
                                     const QByteArray &data)
{
    const QByteArray signature = signature_;
    signature_.clear();
    if (!updateRequested_) {
        refuseUpdate(QStringLiteral("실행화일[%1]이 왔지만 이 프로그램은 업데이트를 요청하지 "
                                    "않았습니다.")
                         .arg(joined));
        return;
    }
    const QFileInfo target(absolute);
    if (target.fileName().compare(updateFileName(), Qt::CaseInsensitive) != 0 ||
        !sameFolder(target.absolutePath(), CurDir)) {
        refuseUpdate(
            QStringLiteral("받은 실행화일[%1]이 작업폴더의 update.exe가 아닙니다.").arg(joined));
        return;
    }
    const auto key = parsePublicKey(settings_.updatePublicKey);
    if (!key) {
        refuseUpdate(
            QStringLiteral("설정화일의 업데이트 서명 키([update] publickey)가 잘못되었습니다."));
        return;
    }
    if (!key->isEmpty()) {
        if (signature.isEmpty()) {
            refuseUpdate(QStringLiteral("새 프로그램의 서명(update.exe.sig)이 오지 않았습니다."));
            return;
        }
        if (!verifySignature(*key, signature, data)) {
            refuseUpdate(QStringLiteral("새 프로그램의 서명이 맞지 않습니다."));
            return;
        }
    }
    if (!QFileInfo(updaterProgram_).isExecutable()) {
        refuseUpdate(QStringLiteral("프로그램을 바꿔 넣을 도우미[%1]가 없습니다.")
                         .arg(QDir::toNativeSeparators(updaterProgram_)));
        return;
    }
    const QString failure = storeReceivedFile(CurDir, absolute, data);
    if (!failure.isEmpty()) {
        qCWarning(lcChannel, "channel: cannot store %s: %s", qUtf8Printable(absolute),
                  qUtf8Printable(failure));
        refuseUpdate(QStringLiteral("새 프로그램을 저장하지 못했습니다: %1").arg(failure));
        return;
    }
    QFile::setPermissions(absolute,
                          QFile::permissions(absolute) | QFile::ExeOwner | QFile::ExeUser);
    storedUpdate_ = absolute;
    qCInfo(lcChannel, "channel: stored the new program as %s (%lld bytes)",
           qUtf8Printable(absolute), qlonglong(data.size()));
    emit fileStored(absolute);
    emit updateStored(absolute);
}

void WebSocketClient::refuseUpdate(const QString &why)
{
    ++refused_;
    qCWarning(lcChannel, "channel: update refused: %s", qUtf8Printable(why));
    report(QStringLiteral("프로그램을 업데이트하지 않았습니다.\n%1\n"
                          "지금의 프로그램을 그대로 사용합니다.")
               .arg(why),
           true);
}

void WebSocketClient::report(const QString &text, bool warning)
{
    const int quiet = qMax(0, settings_.quietReportMs);
    if (reportTimer_->isActive() || (reported_.isValid() && reported_.elapsed() < quiet)) {
        ++heldReports_;
        lastHeldReport_ = text;
        if (!reportTimer_->isActive())
            reportTimer_->start(int(quiet - reported_.elapsed()));
        return;
    }
    if (warning)
        ui::Prompt::current().warning(dialogParent_, text);
    else
        ui::Prompt::current().error(dialogParent_, text);
    reported_.start(); // the quiet time runs from when the operator closed the box
}

void WebSocketClient::reportHeld()
{
    if (heldReports_ == 0)
        return;
    if (busy_) {
        // Another box of the channel is open: tell these after it.
        reportTimer_->start(qMax(100, settings_.quietReportMs / 10));
        return;
    }
    const QString text =
        QStringLiteral("서버가 보낸 화일 %1개를 더 저장하지 않았습니다.\n마지막 화일:\n%2")
            .arg(heldReports_)
            .arg(lastHeldReport_);
    heldReports_ = 0;
    lastHeldReport_.clear();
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
{
    setObjectName(QStringLiteral("lbChannelState"));
    showState(client->isOpen());
    connect(client, &WebSocketClient::stateChanged, this, &ChannelStateLabel::showState);
}

void ChannelStateLabel::showState(bool open)
{
    setText(open ? QStringLiteral("서버채널 연결됨") : QStringLiteral("서버채널 연결 안 됨"));
    setStyleSheet(open ? QStringLiteral("color: #1a7f37;") : QStringLiteral("color: #b42318;"));
}

} // namespace channel
