/*
 * Builds the simulator's settings from the command line, falling back on a console INI file and an
 * environment variable. addOptions registers the options on a QCommandLineParser; after the parser
 * has processed the arguments, readOptions starts from the Options defaults, overlays the INI
 * file's [server] section, then applies each option that was set, so a command-line value beats
 * the INI one. Numeric options go through readInt, which checks a fixed range per option. The
 * first bad value stops the reading: an error message is written and nothing is returned.
 * parseWeights checks the six result weights on its own.
 */
#include "tools/callserver/Options.h"

#include <QCommandLineParser>
#include <QDir>
#include <QFile>
#include <QProcessEnvironment>
#include <QSettings>

namespace callserver {

namespace {

const QString kIni = QStringLiteral("ini");
const QString kDbHost = QStringLiteral("db-host");
const QString kDbPort = QStringLiteral("db-port");
const QString kDbUser = QStringLiteral("db-user");
const QString kDbName = QStringLiteral("db-name");
const QString kDbPasswordFile = QStringLiteral("db-password-file");
const QString kWsAddress = QStringLiteral("ws-address");
const QString kWsPort = QStringLiteral("ws-port");
const QString kFolder = QStringLiteral("folder");
const QString kUpdateProgram = QStringLiteral("update-program");
const QString kRate = QStringLiteral("rate");
const QString kTickMs = QStringLiteral("tick-ms");
const QString kSeed = QStringLiteral("seed");
const QString kWeights = QStringLiteral("weights");
const QString kClockOffset = QStringLiteral("clock-offset-minutes");
const QString kMaxMessage = QStringLiteral("max-message-kb");
const QString kCallerId = QStringLiteral("caller-id");
const QString kAgentTime = QStringLiteral("agent-time-percent");

// Accepts only text that converts to a whole number inside [min, max]; for example, --rate 20000
// against 0..10000 gives "--rate must be a whole number from 0 to 10000". error is dereferenced
// without a null test, so callers must pass a real string.
std::optional<qint64> readInt(const QCommandLineParser &parser, const QString &name, qint64 min,
                              qint64 max, QString *error)
{
    bool ok = false;
    const qint64 value = parser.value(name).toLongLong(&ok);
    if (!ok || value < min || value > max) {
        *error =
            QStringLiteral("--%1 must be a whole number from %2 to %3").arg(name).arg(min).arg(max);
        return std::nullopt;
    }
    return value;
}

} // namespace

// An explicit --update-program path wins; otherwise the program is update.exe inside the folder.
QString Options::updateProgramPath() const
{
    if (!updateProgram.isEmpty())
        return updateProgram;
    return QDir(folder).filePath(QStringLiteral("update.exe"));
}

void addOptions(QCommandLineParser &parser)
{
    parser.addHelpOption();
    parser.addOptions({
        {kIni, QStringLiteral("Console settings file whose [server] section gives the database."),
         QStringLiteral("path")},
        {kDbHost, QStringLiteral("Database host (default 127.0.0.1)."), QStringLiteral("host")},
        {kDbPort, QStringLiteral("Database port (default 3306)."), QStringLiteral("port")},
        {kDbUser, QStringLiteral("Database account (default vanto)."), QStringLiteral("user")},
        {kDbName, QStringLiteral("Database name (default vantodata)."), QStringLiteral("name")},
        {kDbPasswordFile,
         QStringLiteral(
             "File whose first line is the database password (else $VANTO_DB_PASSWORD)."),
         QStringLiteral("file")},
        {kWsAddress,
         QStringLiteral("Address the WebSocket endpoint listens on (default 127.0.0.1; "
                        "0.0.0.0 for every network)."),
         QStringLiteral("address")},
        {kWsPort, QStringLiteral("WebSocket port (default 6909, 0 picks a free one)."),
         QStringLiteral("port")},
        {kFolder, QStringLiteral("Own folder: ment/ for announcements, update.exe (default .)."),
         QStringLiteral("dir")},
        {kUpdateProgram,
         QStringLiteral("Program sent to consoles that are older (default <folder>/update.exe)."),
         QStringLiteral("file")},
        {kRate, QStringLiteral("Numbers dialled per tick (default 3)."), QStringLiteral("n")},
        {kTickMs, QStringLiteral("Milliseconds between ticks (default 1000)."),
         QStringLiteral("ms")},
        {kSeed, QStringLiteral("Seed of the random draws, for repeatable runs."),
         QStringLiteral("n")},
        {kWeights, QStringLiteral("Weights of results 1..6 (default 8,6,6,10,10,60)."),
         QStringLiteral("w1,..,w6")},
        {kClockOffset,
         QStringLiteral("Minutes added to the clock that numbers the per-minute counter rows."),
         QStringLiteral("minutes")},
        {kMaxMessage, QStringLiteral("Largest accepted WebSocket message in KiB (default 65536)."),
         QStringLiteral("kib")},
        {kAgentTime,
         QStringLiteral("Ringing, talking and wrap-up last this % of their drawn seconds, for runs "
                        "faster than the clock; the history keeps the drawn talk time (default "
                        "100)."),
         QStringLiteral("percent")},
        {kCallerId,
         QStringLiteral("Calling number written to the call history (default 0215880000)."),
         QStringLiteral("number")},
    });
}

// Needs exactly six comma-separated parts, each trimmed and from 0 to 1000000. For example, "8,
// 6,6,10,10,60" is accepted, while "1,2,3" is refused for its count. The sum is at most 6000000,
// so it cannot overflow an int.
std::optional<ResultWeights> parseWeights(const QString &text)
{
    const QStringList parts = text.split(QLatin1Char(','));
    if (parts.size() != 6)
        return std::nullopt;
    ResultWeights weights {};
    int sum = 0;
    for (int i = 0; i < 6; ++i) {
        bool ok = false;
        const int w = parts[i].trimmed().toInt(&ok);
        if (!ok || w < 0 || w > 1000000)
            return std::nullopt;
        weights[i] = w;
        sum += w;
    }
    // All zeros are refused, because the weights feed a discrete draw that then has nothing to
    // pick.
    if (sum == 0)
        return std::nullopt;
    return weights;
}

std::optional<Options> readOptions(const QCommandLineParser &parser,
                                   const QProcessEnvironment &environment, QString *error)
{
    Options o;

    if (parser.isSet(kIni)) {
        const QString path = parser.value(kIni);
        // Checked first because QSettings silently yields the defaults for a missing file, which
        // would hide a typing error in the path.
        if (!QFile::exists(path)) {
            *error = QStringLiteral("settings file %1 does not exist").arg(path);
            return std::nullopt;
        }
        QSettings ini(path, QSettings::IniFormat);
        ini.beginGroup(QStringLiteral("server"));
        o.db.host = ini.value(QStringLiteral("host"), o.db.host).toString();
        bool ok = false;
        // A bad or out-of-range INI port is ignored, keeping the earlier value; a bad --db-port is
        // an error.
        const int port = ini.value(QStringLiteral("port"), o.db.port).toInt(&ok);
        if (ok && port > 0 && port < 65536)
            o.db.port = port;
        o.db.user = ini.value(QStringLiteral("user"), o.db.user).toString();
        o.db.password = ini.value(QStringLiteral("password"), o.db.password).toString();
        o.db.database = ini.value(QStringLiteral("database"), o.db.database).toString();
        ini.endGroup();
    }

    // Command-line database options are applied after the INI values so that they replace them.
    if (parser.isSet(kDbHost))
        o.db.host = parser.value(kDbHost);
    if (parser.isSet(kDbPort)) {
        const auto v = readInt(parser, kDbPort, 1, 65535, error);
        if (!v)
            return std::nullopt;
        o.db.port = int(*v);
    }
    if (parser.isSet(kDbUser))
        o.db.user = parser.value(kDbUser);
    if (parser.isSet(kDbName))
        o.db.database = parser.value(kDbName);

    if (parser.isSet(kDbPasswordFile)) {
        QFile file(parser.value(kDbPasswordFile));
        if (!file.open(QIODevice::ReadOnly)) {
            *error = QStringLiteral("cannot read the password file %1").arg(file.fileName());
            return std::nullopt;
        }
        // The first line, without its line end; a file written by echo ends in one.
        QByteArray line = file.readLine();
        // Both line-end bytes are stripped, so a CRLF line ends clean. An empty file gives an
        // empty password rather than an error.
        while (line.endsWith('\n') || line.endsWith('\r'))
            line.chop(1);
        o.db.password = QString::fromUtf8(line);
    } else if (environment.contains(QStringLiteral("VANTO_DB_PASSWORD"))) {
        o.db.password = environment.value(QStringLiteral("VANTO_DB_PASSWORD"));
    }

    if (parser.isSet(kWsAddress)) {
        QHostAddress address;
        // setAddress takes an IP literal only; a host name is refused.
        if (!address.setAddress(parser.value(kWsAddress))) {
            *error = QStringLiteral("--ws-address is not an IP address");
            return std::nullopt;
        }
        o.wsAddress = address;
    }
    if (parser.isSet(kWsPort)) {
        // Port 0 is allowed here, unlike the database port.
        const auto v = readInt(parser, kWsPort, 0, 65535, error);
        if (!v)
            return std::nullopt;
        o.wsPort = quint16(*v);
    }
    if (parser.isSet(kFolder))
        o.folder = parser.value(kFolder);
    if (parser.isSet(kUpdateProgram))
        o.updateProgram = parser.value(kUpdateProgram);
    if (parser.isSet(kRate)) {
        // A rate of 0 is accepted.
        const auto v = readInt(parser, kRate, 0, 10000, error);
        if (!v)
            return std::nullopt;
        o.rate = int(*v);
    }
    if (parser.isSet(kTickMs)) {
        const auto v = readInt(parser, kTickMs, 10, 3600000, error);
        if (!v)
            return std::nullopt;
        o.tickMs = int(*v);
    }
    if (parser.isSet(kSeed)) {
        // The full unsigned 32-bit range is accepted, which fits qint64 before the cast to
        // quint32.
        const auto v = readInt(parser, kSeed, 0, 0xffffffffLL, error);
        if (!v)
            return std::nullopt;
        o.seed = quint32(*v);
    }
    if (parser.isSet(kWeights)) {
        const auto w = parseWeights(parser.value(kWeights));
        if (!w) {
            *error = QStringLiteral("--weights needs six non-negative whole numbers, not all 0");
            return std::nullopt;
        }
        o.weights = *w;
    }
    if (parser.isSet(kClockOffset)) {
        // The offset is limited to one day either way, that is ±1440 minutes.
        const auto v = readInt(parser, kClockOffset, -1440, 1440, error);
        if (!v)
            return std::nullopt;
        o.clockOffsetMinutes = int(*v);
    }
    if (parser.isSet(kMaxMessage)) {
        const auto v = readInt(parser, kMaxMessage, 1, 1024 * 1024, error);
        if (!v)
            return std::nullopt;
        // Kibibytes become bytes; the largest value, 1048576 KiB, is 1073741824 bytes, computed in
        // qint64.
        o.maxMessageBytes = *v * 1024;
    }
    if (parser.isSet(kAgentTime)) {
        // At least 1 %, so a scaled agent phase is never forced to zero by a zero percentage.
        const auto v = readInt(parser, kAgentTime, 1, 1000, error);
        if (!v)
            return std::nullopt;
        o.agentTimePercent = int(*v);
    }
    if (parser.isSet(kCallerId))
        o.callerId = parser.value(kCallerId);

    return o;
}

} // namespace callserver
