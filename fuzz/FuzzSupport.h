#pragma once

// Shared by the fuzz targets: a Qt application object made once, Qt's log kept quiet
// (the parsers log every refusal, which would drown the fuzzer's own output), a private
// temporary folder, and a check that aborts with a message so libFuzzer keeps the input.

#include <QByteArray>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>
#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>

namespace fuzz {

inline void quietHandler(QtMsgType type, const QMessageLogContext &, const QString &text)
{
    if (type == QtFatalMsg || qEnvironmentVariableIsSet("VANTO_FUZZ_LOG"))
        std::fprintf(stderr, "%s\n", qUtf8Printable(text));
}

// Makes the application object of type App once; argv lives for the whole run.
template<typename App = QCoreApplication> inline void initApp()
{
    static int argc = 1;
    static char name[] = "fuzz";
    static char *argv[] = {name, nullptr};
    // Never destroyed: objects of the targets that outlive a run may still need it.
    static App *app = nullptr;
    if (!app) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        qInstallMessageHandler(quietHandler);
        app = new App(argc, argv);
    }
}

// A folder of the run's own, removed at exit; in memory where the system offers it, as
// the targets write and remove files with every input.
inline QString tempFolder()
{
    static const QString base = QFileInfo(QStringLiteral("/dev/shm")).isWritable()
        ? QStringLiteral("/dev/shm")
        : QDir::tempPath();
    static QTemporaryDir dir(base + QStringLiteral("/vanto-fuzz-XXXXXX"));
    return dir.path();
}

inline QString writeTemp(const QString &name, const uint8_t *data, size_t size)
{
    const QString path = tempFolder() + QLatin1Char('/') + name;
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
        f.write(reinterpret_cast<const char *>(data), qint64(size)) != qint64(size)) {
        std::fprintf(stderr, "cannot write %s\n", qUtf8Printable(path));
        std::abort();
    }
    return path;
}

[[noreturn]] inline void failed(const char *what, const char *file, int line)
{
    std::fprintf(stderr, "fuzz check failed: %s (%s:%d)\n", what, file, line);
    std::abort();
}

// The lines of a text as the plain rule splits them: at LF, CR or CR LF; a last line
// without an end counts, an end at the very end adds no empty line.
inline QStringList splitLines(const QString &text)
{
    QStringList lines;
    qsizetype pos = 0;
    while (pos < text.size()) {
        qsizetype end = pos;
        while (end < text.size() && text[end] != u'\n' && text[end] != u'\r')
            ++end;
        lines << text.mid(pos, end - pos);
        pos = end + 1;
        if (end + 1 < text.size() && text[end] == u'\r' && text[end + 1] == u'\n')
            ++pos;
    }
    return lines;
}

} // namespace fuzz

#define FUZZ_CHECK(cond)                                                                           \
    do {                                                                                           \
        if (!(cond))                                                                               \
            fuzz::failed(#cond, __FILE__, __LINE__);                                               \
    } while (false)
