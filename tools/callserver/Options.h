#pragma once

#include <QHostAddress>
#include <QString>

#include <array>
#include <optional>

class QCommandLineParser;
class QProcessEnvironment;

namespace callserver {

struct DbSettings
{
    QString host = QStringLiteral("127.0.0.1");
    int port = 3306;
    QString user = QStringLiteral("vanto");
    QString password;
    QString database = QStringLiteral("vantodata");
};

// Relative weights of the result codes 1 to 6 drawn for a dialled number.
using ResultWeights = std::array<int, 6>;

struct Options
{
    DbSettings db;
    QHostAddress wsAddress = QHostAddress(QHostAddress::LocalHost); // other hosts only when asked
    quint16 wsPort = 6909;
    QString folder = QStringLiteral("."); // holds ment/ and the update program
    QString updateProgram; // empty: <folder>/update.exe
    int rate = 3; // numbers dialled per tick
    int tickMs = 1000;
    std::optional<quint32> seed; // none: a fresh seed, logged at start
    ResultWeights weights {8, 6, 6, 10, 10, 60};
    int clockOffsetMinutes = 0;
    int agentTimePercent = 100; // how long agents ring, talk and wrap up, in % of a real call
    qint64 maxMessageBytes = 64LL * 1024 * 1024;
    QString callerId = QStringLiteral("0215880000");

    QString updateProgramPath() const;
};

// Declares every option on the parser.
void addOptions(QCommandLineParser &parser);

// Builds the options from a parser that has parsed the command line. The database
// settings start from the console's settings file (--ini, section [server]); command-line
// values override them. The password comes from --db-password-file, else the environment
// variable VANTO_DB_PASSWORD, else the settings file. On a bad value returns nothing and
// says why in *error.
std::optional<Options> readOptions(const QCommandLineParser &parser,
                                   const QProcessEnvironment &environment, QString *error);

std::optional<ResultWeights> parseWeights(const QString &text);

} // namespace callserver
