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
// open and nothing sent: what the machine's load alone does to the window thread. "gaps over
// 50 ms" counts the ticks that came more than 50 ms after the one before, over all runs: on a
// machine whose load comes and goes, less a matter of luck than the longest gap. Beside the
// window thread, a plain thread of the same process sleeps 10 ms at a time over the same
// moments: when it sees the same gaps, they are the machine's, not the transfer's work on the
// window thread.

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
#include <atomic>
#include <cstdio>
#include <ctime>
#include <functional>
#include <thread>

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

// A plain thread of this process that does nothing but sleep 10 ms at a time, measured over
// the same moments as the window thread: what the machine's load does to any thread then,
// with no event loop and no work of its own.
class SleeperProbe
{
public:
    SleeperProbe()
        : thread_([this] { run(); })
    {
    }
    ~SleeperProbe()
    {
        quit_ = true;
        thread_.join();
    }
    void start()
    {
        worst_ = 0;
        ticks_ = 0;
        over50_ = 0;
        measuring_ = true;
    }
    void stop() { measuring_ = false; }
    qint64 worstMs() const { return worst_ / 1000000; }
    int ticks() const { return ticks_; }
    int over50() const { return over50_; }

private:
    static qint64 now()
    {
        timespec ts {};
        clock_gettime(CLOCK_MONOTONIC, &ts);
        return qint64(ts.tv_sec) * 1000000000 + ts.tv_nsec;
    }
    void run()
    {
        qint64 last = now();
        while (!quit_) {
            const timespec tenMs {0, 10000000};
            nanosleep(&tenMs, nullptr);
            const qint64 t = now();
            const qint64 gap = t - last;
            last = t;
            if (!measuring_)
                continue;
            worst_ = std::max(worst_.load(), gap);
            ++ticks_;
            if (gap > 50000000)
                ++over50_;
        }
    }
    std::atomic<bool> quit_ {false};
    std::atomic<bool> measuring_ {false};
    std::atomic<qint64> worst_ {0};
    std::atomic<int> ticks_ {0};
    std::atomic<int> over50_ {0};
    std::thread thread_;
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
    SleeperProbe bare;
    // The longest pauses and the gaps over 50 ms of the window thread and, over the same
    // moments, of the plain thread; of all runs of a phase.
    struct Phase
    {
        qint64 gap = 0, own = 0, cpu = 0, bareGap = 0;
        int ticks = 0, over = 0, bareTicks = 0, bareOver = 0;
        double all = 0; // the window thread's processor time, the most of one run
    };
    double cpuBefore = 0;
    auto begin = [&] {
        meter.start();
        bare.start();
        cpuBefore = threadCpuMs();
    };
    auto end = [&](Phase &p) {
        meter.stop();
        bare.stop();
        p.all = std::max(p.all, threadCpuMs() - cpuBefore);
        p.gap = std::max(p.gap, meter.worstWallMs());
        p.own = std::max(p.own, meter.worstOwnMs());
        p.cpu = std::max(p.cpu, meter.worstCpuMs());
        p.ticks += meter.ticks();
        p.over += meter.over50();
        p.bareGap = std::max(p.bareGap, bare.worstMs());
        p.bareTicks += bare.ticks();
        p.bareOver += bare.over50();
    };
    // The reference: the same measure with nothing sent.
    Phase idle, upload, download;
    begin();
    waitFor(
        &client, [] { return false; }, 3000);
    end(idle);
    QList<double> upTimes, downTimes;
    for (int i = 0; i < runs; ++i) {
        uploaded = false;
        begin();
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
        end(upload);

        stored.clear();
        QFile::remove(QDir(CurDir).filePath(QStringLiteral("ment/") + name));
        begin();
        t.start();
        client.sendCommand(name, QStringLiteral("download"));
        if (!waitFor(
                &client, [&] { return !stored.isEmpty(); }, 120000)) {
            std::fprintf(stderr, "download timed out\n");
            return 1;
        }
        downTimes << t.nsecsElapsed() / 1e9;
        end(download);
    }
    QFile a(file), b(stored);
    a.open(QIODevice::ReadOnly);
    b.open(QIODevice::ReadOnly);
    const bool same = a.readAll() == b.readAll();

    const double cp = best(cpTimes), up = best(upTimes), down = best(downTimes);
    std::printf("file: %.1f MB, best of %d runs; downloaded copy %s\n", mb, runs,
                same ? "identical" : "DIFFERS");
    std::printf("cp:       %7.3f s  %8.1f MB/s\n", cp, mb / cp);
    auto pauses = [](const Phase &p) {
        std::printf("  window thread: longest pause gap/own/cpu %lld/%lld/%lld ms, gaps over 50 ms "
                    "%d of %d, cpu in all %.0f ms; plain sleeping thread: longest %lld ms, gaps "
                    "over 50 ms %d of %d\n",
                    p.gap, p.own, p.cpu, p.over, p.ticks, p.all, p.bareGap, p.bareOver,
                    p.bareTicks);
    };
    std::printf("nothing sent, 3 s:\n");
    pauses(idle);
    std::printf("upload:   %7.3f s  %8.1f MB/s  speed ratio to cp %.2f\n", up, mb / up, cp / up);
    pauses(upload);
    std::printf("download: %7.3f s  %8.1f MB/s  speed ratio to cp %.2f\n", down, mb / down,
                cp / down);
    pauses(download);
    return same ? 0 : 1;
}
