// Upload and download of one announcement file through the console's command channel
// against a running call-server simulator, beside `cp` of the same file on the same disk.
//
//   bench_channel_transfer --port WS_PORT --file FILE --work DIR
//
// Upload: from handing the file to the channel (as the announcement window does; it is
// read and sent on the channel's thread) to the server's "upload" message. Download: from the
// request to the file stored in DIR/ment/. While each runs, a 10 ms timer measures the longest
// pause of the window thread: "gap" is the wall clock between its ticks, "own" the same less the
// time the thread stood ready but waited for a core (the machine's load), "cpu" what the thread
// itself spent. "in all" is the window thread's processor time over the whole transfer (the most
// of the runs): what handling the transfer's events cost it (the 10 ms timer's own ticks
// included). The reference for the pauses is the same timer over a few seconds with the channel
// open and nothing sent: what the machine's load alone does to the window thread.

#include "../tests/channel/AbusiveServer.h"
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
#include <ctime>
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

// This thread's processor time so far, in milliseconds.
double threadCpuMs()
{
    timespec ts {};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return double(ts.tv_sec) * 1000.0 + double(ts.tv_nsec) / 1e6;
}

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
    const QString CurDir = QDir(parser.value(QStringLiteral("work"))).absolutePath();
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

    channel::WebSocketClient client(QStringLiteral("127.0.0.1"), CurDir);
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

    GuiWatchdog meter;
    // The reference: the same measure with nothing sent.
    meter.start();
    const double idleCpuBefore = threadCpuMs();
    waitFor(
        &client, [] { return false; }, 3000);
    meter.stop();
    const double idleCpu = threadCpuMs() - idleCpuBefore;
    const qint64 idleGap = meter.worstWallMs(), idleOwn = meter.worstOwnMs(),
                 idleCpuGap = meter.worstCpuMs();
    QList<double> upTimes, downTimes;
    qint64 upGap = 0, upOwn = 0, upCpu = 0, downGap = 0, downOwn = 0, downCpu = 0;
    double upAll = 0, downAll = 0; // the window thread's processor time per transfer
    auto worst = [&meter](qint64 &gap, qint64 &own, qint64 &cpu) {
        meter.stop();
        gap = std::max(gap, meter.worstWallMs());
        own = std::max(own, meter.worstOwnMs());
        cpu = std::max(cpu, meter.worstCpuMs());
    };
    for (int i = 0; i < runs; ++i) {
        uploaded = false;
        meter.start();
        double cpuBefore = threadCpuMs();
        QElapsedTimer t;
        t.start();
        // As the announcement window sends it: read and sent on the channel's thread.
        if (!client.uploadFile(file))
            return 1;
        if (!waitFor(
                &client, [&] { return uploaded; }, 120000)) {
            std::fprintf(stderr, "upload timed out\n");
            return 1;
        }
        upTimes << t.nsecsElapsed() / 1e9;
        upAll = std::max(upAll, threadCpuMs() - cpuBefore);
        worst(upGap, upOwn, upCpu);

        stored.clear();
        QFile::remove(QDir(CurDir).filePath(QStringLiteral("ment/") + name));
        meter.start();
        cpuBefore = threadCpuMs();
        t.start();
        client.sendCommand(name, QStringLiteral("download"));
        if (!waitFor(
                &client, [&] { return !stored.isEmpty(); }, 120000)) {
            std::fprintf(stderr, "download timed out\n");
            return 1;
        }
        downTimes << t.nsecsElapsed() / 1e9;
        downAll = std::max(downAll, threadCpuMs() - cpuBefore);
        worst(downGap, downOwn, downCpu);
    }
    QFile a(file), b(stored);
    a.open(QIODevice::ReadOnly);
    b.open(QIODevice::ReadOnly);
    const bool same = a.readAll() == b.readAll();

    const double cp = best(cpTimes), up = best(upTimes), down = best(downTimes);
    std::printf("file: %.1f MB, best of %d runs; downloaded copy %s\n", mb, runs,
                same ? "identical" : "DIFFERS");
    std::printf("cp:       %7.3f s  %8.1f MB/s\n", cp, mb / cp);
    std::printf("nothing sent, 3 s:                               longest window pause "
                "gap/own/cpu %lld/%lld/%lld ms  window thread cpu in all %.0f ms\n",
                idleGap, idleOwn, idleCpuGap, idleCpu);
    std::printf("upload:   %7.3f s  %8.1f MB/s  speed ratio to cp %.2f  longest window pause "
                "gap/own/cpu %lld/%lld/%lld ms  window thread cpu in all %.0f ms\n",
                up, mb / up, cp / up, upGap, upOwn, upCpu, upAll);
    std::printf("download: %7.3f s  %8.1f MB/s  speed ratio to cp %.2f  longest window pause "
                "gap/own/cpu %lld/%lld/%lld ms  window thread cpu in all %.0f ms\n",
                down, mb / down, cp / down, downGap, downOwn, downCpu, downAll);
    return same ? 0 : 1;
}
