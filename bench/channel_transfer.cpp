// Upload and download of one announcement file through the console's command channel
// against a running call-server simulator, beside `cp` of the same file on the same disk.
//
//   bench_channel_transfer --port WS_PORT --file FILE --work DIR
//
// Upload: from reading the file (as the announcement window does) to the server's
// "upload" message. Download: from the request to the file stored in DIR/ment/.
// While each runs, a 10 ms timer measures the longest pause of the window thread.

#include "app/Globals.h"
#include "ChannelBench.h"
#include "channel/WebSocketClient.h"
#include "platform/shell/Shell.h"
#include "platform/ui/Prompt.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <functional>

namespace {

// Boxes and the desktop's player stay out of the measurement.
class SilentPrompt : public ui::Prompt
{
public:
    void message(QWidget *, const QString &) override { }
    void error(QWidget *, const QString &text) override
    {
        std::fprintf(stderr, "error: %s\n", qUtf8Printable(text));
    }
};

// The longest gap between ticks of a 10 ms timer while it runs.
class StallMeter : public QObject
{
public:
    StallMeter()
    {
        connect(&timer_, &QTimer::timeout, this,
                [this] { worst_ = std::max(worst_, clock_.restart()); });
        timer_.setInterval(10);
    }
    void start()
    {
        worst_ = 0;
        clock_.start();
        timer_.start();
    }
    qint64 stop()
    {
        timer_.stop();
        return std::max(worst_, clock_.elapsed());
    }

private:
    QTimer timer_;
    QElapsedTimer clock_;
    qint64 worst_ = 0;
};

double best(QList<double> v)
{
    std::sort(v.begin(), v.end());
    return v.first();
}

} // namespace

using channelbench::SilentShell;
using channelbench::waitFor;

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QCommandLineParser parser;
    parser.addOption(
        {QStringLiteral("port"), QStringLiteral("simulator port"), QStringLiteral("n")});
    parser.addOption(
        {QStringLiteral("file"), QStringLiteral("file to send"), QStringLiteral("path")});
    parser.addOption(
        {QStringLiteral("work"), QStringLiteral("working folder"), QStringLiteral("dir")});
    parser.addOption({QStringLiteral("runs"), QStringLiteral("repetitions"), QStringLiteral("n"),
                      QStringLiteral("3")});
    parser.process(app);
    const QString file = parser.value(QStringLiteral("file"));
    CurDir = QDir(parser.value(QStringLiteral("work"))).absolutePath();
    QDir().mkpath(CurDir);
    const int runs = std::max(1, parser.value(QStringLiteral("runs")).toInt());
    const double mb = double(QFileInfo(file).size()) / (1024.0 * 1024.0);

    SilentPrompt prompt;
    ui::Prompt::install(&prompt);
    SilentShell shell;
    shell::Shell::install(&shell);

    // cp of the same file on the same disk.
    QList<double> cpTimes;
    const QString copy = QDir(CurDir).filePath(QStringLiteral("cp-copy.bin"));
    for (int i = 0; i < runs; ++i) {
        QFile::remove(copy);
        QElapsedTimer t;
        t.start();
        if (QProcess::execute(QStringLiteral("cp"), {file, copy}) != 0)
            return 1;
        cpTimes << t.nsecsElapsed() / 1e9;
    }
    QFile::remove(copy);

    channel::WebSocketClient client;
    channel::ChannelSettings settings;
    settings.maxMessageBytes = qint64(mb + 16) * 1024 * 1024;
    client.configure(settings);
    client.open(QStringLiteral("127.0.0.1"), parser.value(QStringLiteral("port")).toInt());
    if (!waitFor(
            &client, [&] { return client.isOpen(); }, 5000)) {
        std::fprintf(stderr, "cannot connect to the simulator\n");
        return 1;
    }
    const QString name = QFileInfo(file).fileName();
    bool uploaded = false;
    QString stored;
    // The server's "upload" message tells that the file is stored.
    QObject::connect(&client, &channel::WebSocketClient::listChanged, &client,
                     [&] { uploaded = true; });
    QObject::connect(&client, &channel::WebSocketClient::fileStored, &client,
                     [&](const QString &path) { stored = path; });

    StallMeter meter;
    QList<double> upTimes, downTimes;
    qint64 upStall = 0, downStall = 0;
    for (int i = 0; i < runs; ++i) {
        uploaded = false;
        meter.start();
        QElapsedTimer t;
        t.start();
        QFile in(file);
        if (!in.open(QIODevice::ReadOnly))
            return 1;
        const QByteArray bytes = in.readAll();
        client.sendCommand(name, QStringLiteral("upload"));
        client.sendFile(bytes);
        if (!waitFor(
                &client, [&] { return uploaded; }, 120000)) {
            std::fprintf(stderr, "upload timed out\n");
            return 1;
        }
        upTimes << t.nsecsElapsed() / 1e9;
        upStall = std::max(upStall, meter.stop());

        stored.clear();
        QFile::remove(QDir(CurDir).filePath(QStringLiteral("ment/") + name));
        meter.start();
        t.start();
        client.sendCommand(name, QStringLiteral("download"));
        if (!waitFor(
                &client, [&] { return !stored.isEmpty(); }, 120000)) {
            std::fprintf(stderr, "download timed out\n");
            return 1;
        }
        downTimes << t.nsecsElapsed() / 1e9;
        downStall = std::max(downStall, meter.stop());
    }
    QFile a(file), b(stored);
    a.open(QIODevice::ReadOnly);
    b.open(QIODevice::ReadOnly);
    const bool same = a.readAll() == b.readAll();

    const double cp = best(cpTimes), up = best(upTimes), down = best(downTimes);
    std::printf("file: %.1f MB, best of %d runs; downloaded copy %s\n", mb, runs,
                same ? "identical" : "DIFFERS");
    std::printf("cp:       %7.3f s  %8.1f MB/s\n", cp, mb / cp);
    std::printf("upload:   %7.3f s  %8.1f MB/s  speed ratio to cp %.2f  longest pause %lld ms\n",
                up, mb / up, cp / up, upStall);
    std::printf("download: %7.3f s  %8.1f MB/s  speed ratio to cp %.2f  longest pause %lld ms\n",
                down, mb / down, cp / down, downStall);
    return same ? 0 : 1;
}
