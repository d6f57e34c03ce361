// vanto-callserver: a call-server simulator that owns a vantodata database and answers
// the console's WebSocket channel.

#include "tools/callserver/CallServer.h"
#include "tools/callserver/Database.h"
#include "tools/callserver/Dialer.h"
#include "tools/callserver/Options.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QProcessEnvironment>

#include <random>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

int main(int argc, char *argv[])
{
#if defined(__GLIBC__)
    // Files pass through several buffers of their own size; reusing freed heap spares a
    // page fault per 4 KiB of every one of them. Up to 256 MiB stays with the process.
    mallopt(M_MMAP_MAX, 0);
    mallopt(M_TRIM_THRESHOLD, 256 * 1024 * 1024);
#endif
    qSetMessagePattern(QStringLiteral("%{time yyyy-MM-dd hh:mm:ss.zzz} %{type}: %{message}"));
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("vanto-callserver"));

    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Call-server simulator: dials the active job of a vantodata database and "
                       "serves the console's WebSocket channel."));
    callserver::addOptions(parser);
    // A parse error here and a bad option value below both exit with status 2, while a failed
    // listen exits with 1.
    if (!parser.parse(QCoreApplication::arguments())) {
        qCritical("%s", qUtf8Printable(parser.errorText()));
        return 2;
    }
    // Help is checked after parse(), so an unknown option is reported before any help is shown;
    // showHelp prints the usage and ends the process with status 0.
    if (parser.isSet(QStringLiteral("help")))
        parser.showHelp(0);

    QString error;
    const auto options =
        callserver::readOptions(parser, QProcessEnvironment::systemEnvironment(), &error);
    if (!options) {
        qCritical("%s", qUtf8Printable(error));
        return 2;
    }
    // With no seed given, a fresh random_device value is drawn; it is logged at start, so the same
    // draws can be repeated by passing that value back.
    const quint32 seed = options->seed.value_or(std::random_device {}());

    callserver::Database db(QStringLiteral("callserver"));
    // A failed open is not fatal: the server and the dialer are still built on this same Database
    // object.
    if (!db.open(options->db))
        qWarning("starting without the database; trying again on every tick");
    else
        qInfo("database %s@%s:%d/%s open", qUtf8Printable(options->db.user),
              qUtf8Printable(options->db.host), options->db.port,
              qUtf8Printable(options->db.database));

    callserver::CallServer server(
        db, {options->folder, options->updateProgramPath(), options->maxMessageBytes});
    // The listen is tried before the dialer exists, so a busy address or port ends the process
    // before any number is dialled.
    if (!server.listen(options->wsAddress, options->wsPort))
        return 1;
    // Server polling and the dialer use the same tick interval in milliseconds.
    server.startPolling(options->tickMs);

    callserver::Dialer::Config config;
    config.rate = options->rate;
    config.weights = options->weights;
    config.seed = seed;
    config.clockOffsetMinutes = options->clockOffsetMinutes;
    config.callerId = options->callerId;
    config.agentTimePercent = options->agentTimePercent;
    callserver::Dialer dialer(db, config);
    dialer.start(options->tickMs);
    qInfo("dialer: %d numbers every %d ms, seed %u, counter clock offset %d minutes", options->rate,
          options->tickMs, seed, options->clockOffsetMinutes);
    // The event loop drives both the server's polling and the dialer's ticks until the application
    // quits.
    return app.exec();
}
