#pragma once

#include "tools/callserver/Options.h"

#include <QDateTime>
#include <QHash>
#include <QMap>
#include <QObject>
#include <QString>

#include <array>
#include <functional>
#include <optional>
#include <random>

class QTimer;

namespace callserver {

class Database;

// The dialling engine. On every tick, while cnt.started is not 0 and a job is active,
// it dials the job's next undialled numbers in Id order, draws their results, keeps the
// per-minute counters, hands answered calls to agent phones and records the connected
// calls, leads and callback requests, as the call server does.
class Dialer : public QObject
{
    Q_OBJECT
public:
    struct Config
    {
        int rate = 3; // numbers dialled per tick
        ResultWeights weights {8, 6, 6, 10, 10, 60};
        quint32 seed = 1;
        int clockOffsetMinutes = 0; // shifts the clock that numbers the counter rows
        QString callerId = QStringLiteral("0215880000");
        // Agents' phases last this % of their drawn seconds (rounded); the history still
        // records the drawn talk time.
        int agentTimePercent = 100;
    };
    // Where "now" comes from. By default the database's NOW(), so the dialer and the
    // console agree on the current minute.
    using Clock = std::function<QDateTime()>;

    Dialer(Database &db, const Config &config, QObject *parent = nullptr);

    void setClock(Clock clock) { clock_ = std::move(clock); }
    void start(int tickMs);

    // One step of the dialer; false when the database failed. A failed step is undone
    // in the database and in memory alike (cursor, calls with agents, random draws), so
    // the next tick starts from exactly where the failed one did.
    bool tick();

    // Row of callCnt for a time of day: the minute ending n minutes after 08:00 is row n;
    // 0 before 08:00.
    static int minuteRow(const QTime &time);
    // Carrier column (0 SK, 1 KT, 2 LG, 3 other) for a number, by its prefix.
    static int carrierOf(const QString &number);

private:
    struct Counts
    {
        int r00 = 0, r01 = 0, r02 = 0, r03 = 0, r04 = 0;
        std::array<int, 4> placed {};
        std::array<int, 4> networkErrors {};
        int r090 = 0, r100 = 0, r110 = 0, r120 = 0;
    };
    struct Agent
    {
        int id = 0;
        QString ucode;
        QTime changetime;
    };
    // A call handed to an agent, followed through ringing, talking and wrap-up.
    struct AgentCall
    {
        enum Phase { Ringing, Talking, WrapUp } phase = Ringing;
        QDateTime phaseEnd;
        QDateTime connectedAt;
        QString ucode;
        QString number, infor1, infor2, infor3;
        int result = 0;
        int talkSeconds = 0;
        int waitSeconds = 0;
        int wrapSeconds = 0;
        bool played = false;
        bool stopped = false;
    };
    struct CallRow
    {
        int id = 0;
        QString number, infor1, infor2, infor3;
    };
    struct Settings
    {
        int cntId = 0;
        int limitedTime = 20;
        int validTime = 10;
        bool playing = false; // an announcement file is active
    };

    bool step(const QDateTime &now);
    bool advanceAgents(const QDateTime &now);
    bool moveIdleAgents(const QString &select, int fromStatus, int toStatus, const QDateTime &now);
    bool readyAgents(const QDateTime &now);
    bool releaseStaleAgents(const QDateTime &now);
    bool dialJob(int jobId, int nextdb, const QDateTime &now, const Settings &settings,
                 Counts &counts);
    bool dial(const CallRow &row, int jobId, const QDateTime &now, const Settings &settings,
              Counts &counts, std::optional<QList<Agent>> &agents);
    bool followNext(int jobId, int nextdb, const Settings &settings);
    std::optional<bool> hasUndialled(int jobId);
    bool addAdmit(int dbtype, const QDateTime &at, const QString &number, const QString &infor1,
                  const QString &infor2, const QString &infor3, const QString &user, int result,
                  int duration);
    bool writeCounts(const QDateTime &now, const Counts &counts);
    bool writeStatus(const Settings &settings);
    QDateTime databaseNow();
    int uniform(int low, int high);
    qint64 agentSeconds(int seconds) const; // an agent phase scaled by agentTimePercent

    // Everything a tick changes besides the database; copied before a tick and put back
    // when its transaction is rolled back.
    struct Memory
    {
        std::mt19937 rng;
        QMap<int, AgentCall> calls; // by user.Id of the agent taking the call
        QHash<int, int> cursor; // per job: the last calldata.Id looked at in this pass
        QDate counterDay;
        bool running = false;
        bool warnedNoCnt = false;
        QString lastCaller;
        QString lastPlayer;
    };

    Database &db_;
    Config config_;
    Clock clock_;
    QTimer *timer_;
    Memory m_;
};

} // namespace callserver
