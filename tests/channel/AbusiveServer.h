#pragma once

#include <QAtomicInteger>
#include <QByteArray>
#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QHostAddress>
#include <QList>
#include <QMutex>
#include <QObject>
#include <QQueue>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <QTimer>
#include <QtEndian>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <atomic>
#include <ctime>
#include <functional>
#include <memory>

// A call server gone bad, speaking raw WebSocket over TCP on a thread of its own, so that
// what it does costs the console's window thread nothing and anything can go on the wire:
// text frames that are not UTF-8, half a frame, a frame header announcing 200 MB. It takes
// one console and runs its steps in order; a step may take time (a flood, a stream).
class AbusiveServer
{
public:
    AbusiveServer()
    {
        core_ = new Core;
        core_->moveToThread(&thread_);
        QObject::connect(&thread_, &QThread::finished, core_, &QObject::deleteLater);
        thread_.start();
        QMetaObject::invokeMethod(
            core_, [this] { port_ = core_->listen(); }, Qt::BlockingQueuedConnection);
    }
    ~AbusiveServer()
    {
        QMetaObject::invokeMethod(
            core_, [c = core_] { c->drop(); }, Qt::BlockingQueuedConnection);
        thread_.quit();
        thread_.wait();
    }
    quint16 port() const { return port_; }

    // --- steps, queued; they run on the server's thread once a console is connected ---
    void text(const QByteArray &utf8) { frame(0x1, utf8); }
    void binary(const QByteArray &data) { frame(0x2, data); }
    void command(const QString &fileName, const QString &directory, const QString &cmd)
    {
        text(commandText(fileName, directory, cmd));
    }
    // (The frame is put together on the server's thread: the caller's thread, the window
    // thread in the test, pays for nothing but the message.)
    void frame(quint8 opcode, const QByteArray &payload, bool fin = true)
    {
        step([=](Core &c) {
            c.write(header(opcode, quint64(payload.size()), fin) + payload);
            c.next();
        });
    }
    void raw(const QByteArray &bytes)
    {
        step([bytes](Core &c) {
            c.write(bytes);
            c.next();
        });
    }
    // count messages at perSecond, spread evenly; message(i) gives the i-th payload.
    void flood(int count, int perSecond, std::function<QByteArray(int)> message)
    {
        step([=](Core &c) { c.flood(count, perSecond, message); });
    }
    // One binary message of size bytes in frames of frameBytes (0: a single frame),
    // generated as it goes: never more than a few MB wait in the socket's buffer.
    void stream(qint64 size, qint64 frameBytes = 0)
    {
        step([=](Core &c) { c.stream(size, frameBytes); });
    }
    void pause(int ms)
    {
        step([ms](Core &c) { QTimer::singleShot(ms, &c, [&c] { c.next(); }); });
    }
    // Closes the TCP connection without a closing handshake, once what was written is out.
    void drop()
    {
        step([](Core &c) { c.dropWhenFlushed(); });
    }

    // --- what happened, readable from any thread ---
    bool connected() const { return core_->connected; }
    bool finished() const { return core_->finished; } // every step ran, or the peer is gone
    bool peerGone() const { return core_->peerGone; }
    int closeCode() const { return core_->closeCode; } // the console's close frame; 0: none
    qint64 messagesSent() const { return core_->messagesSent; }
    qint64 bytesSent() const { return core_->bytesSent; }
    QList<QByteArray> received() const
    {
        QMutexLocker lock(&core_->mutex);
        return core_->texts;
    }

    static QByteArray commandText(const QString &fileName, const QString &directory,
                                  const QString &cmd)
    {
        nlohmann::ordered_json j;
        j["filename"] = fileName.toStdString();
        j["directory"] = directory.toStdString();
        j["cmd"] = cmd.toStdString();
        return QByteArray::fromStdString(j.dump());
    }

    // A server frame (never masked) announcing length bytes of payload.
    static QByteArray header(quint8 opcode, quint64 length, bool fin = true)
    {
        QByteArray h;
        h.append(char((fin ? 0x80 : 0) | opcode));
        if (length < 126) {
            h.append(char(length));
        } else if (length <= 0xffff) {
            h.append(char(126));
            char b[2];
            qToBigEndian<quint16>(quint16(length), b);
            h.append(b, 2);
        } else {
            h.append(char(127));
            char b[8];
            qToBigEndian<quint64>(length, b);
            h.append(b, 8);
        }
        return h;
    }

private:
    class Core : public QObject
    {
    public:
        using Step = std::function<void(Core &)>;

        quint16 listen()
        {
            server_ = new QTcpServer(this);
            server_->listen(QHostAddress::LocalHost, 0);
            QObject::connect(server_, &QTcpServer::newConnection, this, [this] {
                QTcpSocket *s = server_->nextPendingConnection();
                if (socket_) { // one console only
                    s->abort();
                    s->deleteLater();
                    return;
                }
                socket_ = s;
                QObject::connect(s, &QTcpSocket::readyRead, this, [this] { readClient(); });
                QObject::connect(s, &QTcpSocket::disconnected, this, [this] { gone(); });
                QObject::connect(s, &QTcpSocket::bytesWritten, this, [this] {
                    if (streamLeft_ > 0 || streamDropPending_)
                        pump();
                });
            });
            return server_->serverPort();
        }

        void queue(Step s)
        {
            steps_.enqueue(std::move(s));
            finished = false;
            if (!busy_)
                next();
        }

        // Runs the next step; a step calls next() when it is done.
        void next()
        {
            busy_ = false;
            if (!upgraded_ || peerGone)
                return;
            if (steps_.isEmpty()) {
                finished = true;
                return;
            }
            busy_ = true;
            Step s = steps_.dequeue();
            s(*this);
        }

        void write(const QByteArray &bytes)
        {
            if (!socket_ || peerGone)
                return;
            socket_->write(bytes);
            bytesSent += bytes.size();
        }

        void drop()
        {
            floodTimer_.stop();
            streamLeft_ = 0;
            if (socket_ && !peerGone) {
                socket_->abort();
                gone();
            }
        }

        void flood(int count, int perSecond, std::function<QByteArray(int)> message)
        {
            floodCount_ = count;
            floodSent_ = 0;
            floodRate_ = perSecond;
            floodMessage_ = std::move(message);
            floodClock_.start();
            floodTimer_.setTimerType(Qt::PreciseTimer);
            floodTimer_.setInterval(5);
            QObject::disconnect(&floodTimer_, nullptr, this, nullptr);
            QObject::connect(&floodTimer_, &QTimer::timeout, this, [this] {
                // Sends what is due by now, so a late tick never lowers the rate.
                const qint64 due =
                    std::min<qint64>(floodCount_, floodClock_.elapsed() * floodRate_ / 1000 + 1);
                QByteArray batch;
                for (; floodSent_ < due; ++floodSent_) {
                    const QByteArray m = floodMessage_(int(floodSent_));
                    batch += header(0x1, quint64(m.size())) + m;
                    ++messagesSent;
                }
                write(batch);
                if (floodSent_ >= floodCount_) {
                    floodTimer_.stop();
                    next();
                }
            });
            floodTimer_.start();
        }

        void stream(qint64 size, qint64 frameBytes)
        {
            streamSize_ = size;
            streamLeft_ = size;
            streamFrame_ = frameBytes > 0 ? frameBytes : size;
            streamFrameLeft_ = 0;
            pump();
        }

        void dropWhenFlushed()
        {
            streamDropPending_ = true;
            pump();
        }

        std::atomic<bool> connected {false};
        std::atomic<bool> finished {true};
        std::atomic<bool> peerGone {false};
        std::atomic<int> closeCode {0};
        std::atomic<qint64> messagesSent {0};
        std::atomic<qint64> bytesSent {0};
        QMutex mutex;
        QList<QByteArray> texts; // text messages from the console

    private:
        void pump()
        {
            if (streamDropPending_) {
                if (socket_ && socket_->bytesToWrite() == 0) {
                    streamDropPending_ = false;
                    drop();
                }
                return;
            }
            // Keeps a few MB in flight: the generated payload never piles up here.
            while (socket_ && !peerGone && streamLeft_ > 0 &&
                   socket_->bytesToWrite() < 4 * 1024 * 1024) {
                QByteArray chunk;
                if (streamFrameLeft_ == 0) {
                    const qint64 frame = std::min(streamFrame_, streamLeft_);
                    const bool first = streamLeft_ == streamSize_;
                    const bool last = frame == streamLeft_;
                    chunk = header(first ? 0x2 : 0x0, quint64(frame), last);
                    streamFrameLeft_ = frame;
                }
                const qint64 n = std::min<qint64>(streamFrameLeft_, 1024 * 1024);
                chunk += QByteArray(int(n), 'B');
                streamFrameLeft_ -= n;
                streamLeft_ -= n;
                write(chunk);
            }
            if (streamLeft_ == 0 && !peerGone && socket_) {
                streamLeft_ = -1;
                ++messagesSent;
                next();
            }
        }

        void readClient()
        {
            in_ += socket_->readAll();
            if (!upgraded_) {
                const int end = in_.indexOf("\r\n\r\n");
                if (end < 0)
                    return;
                QByteArray key;
                for (const QByteArray &line : in_.left(end).split('\n')) {
                    if (line.toLower().startsWith("sec-websocket-key:"))
                        key = line.mid(18).trimmed();
                }
                in_.remove(0, end + 4);
                const QByteArray accept =
                    QCryptographicHash::hash(key + "258EAFA5-E914-47DA-95CA-C5AB0DC85B11",
                                             QCryptographicHash::Sha1)
                        .toBase64();
                socket_->write("HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\n"
                               "Connection: Upgrade\r\nSec-WebSocket-Accept: " +
                               accept + "\r\n\r\n");
                upgraded_ = true;
                connected = true;
                if (!steps_.isEmpty())
                    next();
            }
            // The console's frames: small and masked.
            while (in_.size() >= 2) {
                const quint8 opcode = quint8(in_[0]) & 0x0f;
                quint64 length = quint8(in_[1]) & 0x7f;
                int at = 2;
                if (length == 126) {
                    if (in_.size() < 4)
                        return;
                    length = qFromBigEndian<quint16>(in_.constData() + 2);
                    at = 4;
                } else if (length == 127) {
                    if (in_.size() < 10)
                        return;
                    length = qFromBigEndian<quint64>(in_.constData() + 2);
                    at = 10;
                }
                if (quint64(in_.size()) < at + 4 + length)
                    return;
                QByteArray payload = in_.mid(at + 4, qsizetype(length));
                for (qsizetype i = 0; i < payload.size(); ++i)
                    payload[i] = char(payload[i] ^ in_[at + int(i % 4)]);
                in_.remove(0, qsizetype(at + 4 + length));
                if (opcode == 0x8) {
                    closeCode =
                        payload.size() >= 2 ? qFromBigEndian<quint16>(payload.constData()) : 1005;
                } else if (opcode == 0x1) {
                    QMutexLocker lock(&mutex);
                    texts.append(payload);
                }
            }
        }

        void gone()
        {
            floodTimer_.stop();
            peerGone = true;
            finished = true;
            steps_.clear();
            busy_ = false;
        }

        QTcpServer *server_ = nullptr;
        QTcpSocket *socket_ = nullptr;
        QByteArray in_;
        bool upgraded_ = false;
        bool busy_ = false;
        QQueue<Step> steps_;
        QTimer floodTimer_ {this};
        QElapsedTimer floodClock_;
        qint64 floodCount_ = 0, floodSent_ = 0, floodRate_ = 0;
        std::function<QByteArray(int)> floodMessage_;
        qint64 streamSize_ = 0, streamLeft_ = 0, streamFrame_ = 0, streamFrameLeft_ = 0;
        bool streamDropPending_ = false;
    };

    void step(Core::Step s)
    {
        core_->finished = false;
        QMetaObject::invokeMethod(core_, [c = core_, s = std::move(s)] { c->queue(s); });
    }

    QThread thread_;
    Core *core_ = nullptr;
    quint16 port_ = 0;
};

// The window thread's pauses while it runs: a 10 ms timer records the longest gap between
// its ticks. Three views of a gap: the wall clock; the wall clock less the time the thread
// stood ready to run but waited for a core (the kernel's run-queue delay), which leaves
// the console's own work and anything it blocked on; and the processor time alone. On a
// loaded machine the first counts the load too; the second is the pause the console made.
class GuiWatchdog : public QObject
{
public:
    GuiWatchdog()
    {
        timer_.setTimerType(Qt::PreciseTimer);
        timer_.setInterval(10);
        QObject::connect(&timer_, &QTimer::timeout, this, [this] { tick(); });
    }
    void start()
    {
        worstWall_ = worstOwn_ = worstCpu_ = 0;
        ticks_ = over50_ = 0;
        last_ = sample();
        timer_.start();
    }
    void stop()
    {
        tick();
        timer_.stop();
    }
    qint64 worstWallMs() const { return worstWall_ / 1000000; }
    qint64 worstOwnMs() const { return worstOwn_ / 1000000; }
    qint64 worstCpuMs() const { return worstCpu_ / 1000000; }
    // How many gaps were measured since start(), and how many of them were over 50 ms
    // on the wall clock: less at the mercy of one unlucky moment than the longest.
    int ticks() const { return ticks_; }
    int over50() const { return over50_; }

private:
    struct Sample
    {
        qint64 wall = 0, cpu = 0, waited = 0; // nanoseconds
    };
    static Sample sample()
    {
        Sample s;
        timespec ts {};
        clock_gettime(CLOCK_MONOTONIC, &ts);
        s.wall = qint64(ts.tv_sec) * 1000000000 + ts.tv_nsec;
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
        s.cpu = qint64(ts.tv_sec) * 1000000000 + ts.tv_nsec;
        // "on-cpu ns, run-queue wait ns, slices" of this thread
        QFile f(QStringLiteral("/proc/thread-self/schedstat"));
        if (f.open(QIODevice::ReadOnly)) {
            const QList<QByteArray> fields = f.readAll().split(' ');
            if (fields.size() >= 2)
                s.waited = fields.at(1).toLongLong();
        }
        return s;
    }
    void tick()
    {
        const Sample now = sample();
        const qint64 wall = now.wall - last_.wall;
        worstWall_ = std::max(worstWall_, wall);
        ++ticks_;
        if (wall > 50000000)
            ++over50_;
        worstOwn_ = std::max(worstOwn_, wall - (now.waited - last_.waited));
        worstCpu_ = std::max(worstCpu_, now.cpu - last_.cpu);
        last_ = now;
    }
    QTimer timer_;
    Sample last_;
    qint64 worstWall_ = 0;
    qint64 worstOwn_ = 0;
    qint64 worstCpu_ = 0;
    int ticks_ = 0;
    int over50_ = 0;
};

// The abuses, as the test and the bench run them. Each is a script for the server; the
// ones the channel lives through end with a good file, "./ment/after.wav", so that its
// arrival tells that everything before it was handled.
namespace abuse {

struct Sizes
{
    int floodCount = 30000; // messages
    int floodRate = 10000; // per second
    qint64 limit = 64LL * 1024 * 1024; // the console's message limit
    qint64 big = 200LL * 1024 * 1024; // the over-limit binary
    qint64 early = 32LL * 1024 * 1024; // the binary before any command
    int malformedRepeat = 200; // how often each small malformed text is sent
    int silenceMs = 2000; // half a frame, then nothing for this long
    int largeFiles = 3; // files just under the limit, sent one after another
};

inline const QByteArray &afterBytes()
{
    static const QByteArray b("RIFF-after");
    return b;
}

// name, whether the channel stays open, the close code the console sends when it does not
struct Kind
{
    QString name;
    bool survives;
    int closeCode;
};

inline QList<Kind> kinds()
{
    return {
        {QStringLiteral("flood"), true, 0},
        {QStringLiteral("malformed json"), true, 0},
        {QStringLiteral("invalid utf-8"), false, 1007},
        {QStringLiteral("over the limit"), false, 1009},
        {QStringLiteral("over the limit in frames"), false, 1009},
        {QStringLiteral("binary first"), true, 0},
        {QStringLiteral("large files"), true, 0},
        {QStringLiteral("half frame then drop"), false, 0},
        {QStringLiteral("fragment then drop"), false, 0},
        {QStringLiteral("half frame then silence"), false, 0},
        {QStringLiteral("path tricks"), true, 0},
    };
}

// The texts that are not commands, or commands with odd members.
inline QList<QByteArray> malformedTexts()
{
    return {
        R"({"filename":"a.wav","directory":)",
        R"({"filename":"a.wav","directory":"./ment/","cmd":"download")",
        R"({"filename":["a"],"directory":{},"cmd":null})",
        R"({"filename":true,"directory":"./ment/","cmd":"download"})",
        R"({"filename":1e999999,"directory":"./ment/","cmd":"download"})",
        R"({"filename":-0.0000000000000000000000000001,"directory":"","cmd":""})",
        R"({"filename":"\ud800","directory":"./ment/","cmd":"download"})",
        R"({"filename":"a\u0000.wav","directory":"./ment/","cmd":"download"})",
        QByteArray("{\"filename\":\"a\0b\",\"directory\":\"./\",\"cmd\":\"x\"}", 43),
        "\xef\xbb\xbf{\"filename\":\"bom.wav\",\"directory\":\"./ment/\",\"cmd\":\"download\"}",
        R"("just a string")",
        "42",
        "null",
        "[]",
        "",
        "{}",
        R"({"filename":"a.wav","filename":"b.wav","directory":"./","cmd":"download","x":[1,2,{}]})",
    };
}

// Deep nesting and huge strings, inside and over the size of any command.
inline QList<QByteArray> bulkyTexts()
{
    return {
        QByteArray(60000, '['),
        QByteArray(60000, '[') + QByteArray(60000, ']'),
        QByteArray("{\"a\":").repeated(12000),
        QByteArray(1000000, '['),
        "{\"filename\":\"" + QByteArray(60000, 'x') +
            "\",\"directory\":\"./ment/\",\"cmd\":\"download\"}",
        "{\"filename\":\"" + QByteArray(1024 * 1024, 'x') +
            "\",\"directory\":\"./ment/\",\"cmd\":\"download\"}",
    };
}

struct PathTrick
{
    QString directory;
    QString fileName;
};

// Names that try to leave the working folder; sibling is a folder beside it.
inline QList<PathTrick> pathTricks(const QString &sibling)
{
    return {
        {QStringLiteral("./ment/"), QStringLiteral("../../escape.wav")},
        {QStringLiteral("../"), QStringLiteral("escape.wav")},
        {QStringLiteral("./ment/../../"), QStringLiteral("escape.wav")},
        {QString(), sibling + QStringLiteral("/absolute.wav")},
        {sibling + QStringLiteral("/"), QStringLiteral("absolute.wav")},
        {QStringLiteral("./ment/"), QStringLiteral("..\\..\\escape.wav")},
        {QStringLiteral(".\\ment\\"), QStringLiteral("escape.wav")},
        {QString(), QStringLiteral("C:\\escape.wav")},
        {QString(), QStringLiteral("c:escape.wav")},
        {QStringLiteral("C:/"), QStringLiteral("escape.wav")},
        {QStringLiteral("./ment/"), QStringLiteral("a") + QChar(0) + QStringLiteral("b.wav")},
        {QStringLiteral("./ment/"), QString(300, QLatin1Char('n')) + QStringLiteral(".wav")},
        {QStringLiteral("./") + QStringLiteral("d/").repeated(2100), QStringLiteral("deep.wav")},
        {QStringLiteral("./ment/link/"), QStringLiteral("through-link.wav")},
        {QStringLiteral("./ment/"), QStringLiteral("filelink.wav")},
        {QStringLiteral("./ment/"), QStringLiteral("dangling.wav")},
        {QStringLiteral("./"), QStringLiteral("update.exe")},
    };
}

// The links the path tricks try to follow, made in the working folder beforehand: a
// folder link and a file link into the sibling, and a link to a file not there yet.
inline bool preparePathTricks(const QString &work, const QString &sibling)
{
    QDir(work).mkpath(QStringLiteral("ment"));
    QFile target(sibling + QStringLiteral("/target.wav"));
    if (!target.open(QIODevice::WriteOnly) || target.write("sibling's own") < 0)
        return false;
    target.close();
    return QFile::link(sibling, work + QStringLiteral("/ment/link")) &&
        QFile::link(sibling + QStringLiteral("/target.wav"),
                    work + QStringLiteral("/ment/filelink.wav")) &&
        QFile::link(sibling + QStringLiteral("/new.wav"),
                    work + QStringLiteral("/ment/dangling.wav"));
}

// Queues the named abuse on the server.
inline void script(AbusiveServer &s, const QString &name, const Sizes &z, const QString &sibling)
{
    const QString ment = QStringLiteral("./ment/");
    if (name == QLatin1String("flood")) {
        s.flood(z.floodCount, z.floodRate, [](int i) {
            return AbusiveServer::commandText(QStringLiteral("flood%1.wav").arg(i),
                                              QStringLiteral("./ment/"), QStringLiteral("upload"));
        });
    } else if (name == QLatin1String("malformed json")) {
        const QList<QByteArray> texts = malformedTexts();
        s.flood(int(texts.size()) * z.malformedRepeat, z.floodRate,
                [texts](int i) { return texts.at(i % texts.size()); });
        // Twenty of each in a row: what one costs, twenty cost in one go.
        for (const QByteArray &t : bulkyTexts())
            for (int i = 0; i < 20; ++i)
                s.text(t);
    } else if (name == QLatin1String("invalid utf-8")) {
        s.text("{\"filename\":\"\xff\xfe.wav\",\"directory\":\"./ment/\",\"cmd\":\"download\"}");
        s.binary("never stored");
    } else if (name == QLatin1String("over the limit")) {
        s.command(QStringLiteral("big.wav"), ment, QStringLiteral("download"));
        s.stream(z.big);
    } else if (name == QLatin1String("over the limit in frames")) {
        s.command(QStringLiteral("big.wav"), ment, QStringLiteral("download"));
        s.stream(z.big, 512 * 1024);
    } else if (name == QLatin1String("binary first")) {
        s.stream(z.early);
    } else if (name == QLatin1String("large files")) {
        // Good files, each as large as the limit lets it be: stored, never a long pause.
        for (int i = 1; i <= z.largeFiles; ++i) {
            s.command(QStringLiteral("large%1.wav").arg(i), ment, QStringLiteral("download"));
            s.stream(z.limit - 1024);
        }
    } else if (name == QLatin1String("half frame then drop")) {
        s.command(QStringLiteral("half.wav"), ment, QStringLiteral("download"));
        s.raw(AbusiveServer::header(0x2, 1024 * 1024) + QByteArray(512 * 1024, 'H'));
        s.drop();
    } else if (name == QLatin1String("fragment then drop")) {
        s.command(QStringLiteral("half.wav"), ment, QStringLiteral("download"));
        s.frame(0x2, QByteArray(64 * 1024, 'F'), false);
        s.drop();
    } else if (name == QLatin1String("half frame then silence")) {
        s.command(QStringLiteral("half.wav"), ment, QStringLiteral("download"));
        s.raw(AbusiveServer::header(0x2, 1024 * 1024) + QByteArray(512 * 1024, 'H'));
        s.pause(z.silenceMs);
        s.drop();
    } else if (name == QLatin1String("path tricks")) {
        for (const PathTrick &t : pathTricks(sibling)) {
            s.command(t.fileName, t.directory, QStringLiteral("download"));
            s.binary("trick");
        }
    }
    for (const Kind &k : kinds()) {
        if (k.name == name && k.survives) {
            s.command(QStringLiteral("after.wav"), ment, QStringLiteral("download"));
            s.binary(afterBytes());
        }
    }
}

} // namespace abuse
