#include "tools/callserver/Dialer.h"

#include "tools/callserver/Database.h"

#include <QSet>
#include <QTimer>

namespace callserver {

namespace {

constexpr int kMorningSeconds = 8 * 3600; // row 1 of the counters starts at 08:00

} // namespace

Dialer::Dialer(Database &db, const Config &config, QObject *parent)
    : QObject(parent)
    , db_(db)
    , config_(config)
    , timer_(new QTimer(this))
{
    m_.rng.seed(config.seed);
    connect(timer_, &QTimer::timeout, this, &Dialer::tick);
}

void Dialer::start(int tickMs)
{
    timer_->start(tickMs);
}

int Dialer::minuteRow(const QTime &time)
{
    const int seconds = time.msecsSinceStartOfDay() / 1000;
    if (seconds < kMorningSeconds)
        return 0;
    return (seconds - kMorningSeconds) / 60 + 1;
}

int Dialer::carrierOf(const QString &number)
{
    // Old mobile prefixes belong to one carrier each. Numbers ported to 010 no longer
    // tell their carrier; the simulator spreads them by their last digit in about the
    // carriers' market shares (0-3 SK, 4-6 KT, 7-9 LG). Everything else (fixed lines,
    // 070) is "other".
    if (number.startsWith(QLatin1String("011")) || number.startsWith(QLatin1String("017")))
        return 0;
    if (number.startsWith(QLatin1String("016")) || number.startsWith(QLatin1String("018")))
        return 1;
    if (number.startsWith(QLatin1String("019")))
        return 2;
    if (number.startsWith(QLatin1String("010")) && number.size() > 3 && number.back().isDigit()) {
        const int digit = number.back().digitValue();
        return digit <= 3 ? 0 : digit <= 6 ? 1 : 2;
    }
    return 3;
}

qint64 Dialer::agentSeconds(int seconds) const
{
    return (qint64(seconds) * config_.agentTimePercent + 50) / 100;
}

int Dialer::uniform(int low, int high)
{
    return std::uniform_int_distribution<int>(low, std::max(low, high))(m_.rng);
}

QDateTime Dialer::databaseNow()
{
    const auto now = db_.value(QStringLiteral("SELECT NOW()"));
    return now ? now->toDateTime() : QDateTime();
}

bool Dialer::tick()
{
    if (!db_.ensureOpen())
        return false;
    const QDateTime now = clock_ ? clock_() : databaseNow();
    if (!now.isValid())
        return false;
    if (!db_.transaction()) {
        qWarning("dialer: cannot begin a transaction");
        return false;
    }
    const Memory before = m_;
    if (step(now) && db_.commit())
        return true;
    db_.rollback();
    m_ = before;
    qWarning("dialer: tick at %s undone", qUtf8Printable(now.toString(Qt::ISODate)));
    return false;
}

bool Dialer::step(const QDateTime &now)
{
    // Calls already with agents go on whether or not the dialer runs.
    if (!advanceAgents(now) || !releaseStaleAgents(now))
        return false;

    auto cnt = db_.run(QStringLiteral(
        "SELECT Id, started, limitedTime, validTime FROM cnt ORDER BY Id LIMIT 0,1"));
    if (!cnt)
        return false;
    if (!cnt->next()) {
        if (!m_.warnedNoCnt)
            qWarning("dialer: table cnt has no row; nothing to do");
        m_.warnedNoCnt = true;
        return true;
    }
    m_.warnedNoCnt = false;
    Settings settings;
    settings.cntId = cnt->value(0).toInt();
    const bool started = cnt->value(1).toInt() != 0;
    settings.limitedTime = cnt->value(2).toInt();
    settings.validTime = cnt->value(3).toInt();

    if (!started) {
        // The last numbers stay shown, as a call server leaves them, until the next calls.
        if (m_.running)
            qInfo("dialer: stopped");
        m_.running = false;
        return true;
    }
    if (!m_.running)
        qInfo("dialer: started");
    m_.running = true;

    auto ment = db_.run(
        QStringLiteral("SELECT fileName FROM mentFile WHERE actived=1 ORDER BY Id LIMIT 1"));
    if (!ment)
        return false;
    settings.playing = ment->next();

    auto job =
        db_.run(QStringLiteral("SELECT Id, nextdb FROM job WHERE actived=1 ORDER BY Id LIMIT 1"));
    if (!job)
        return false;
    if (job->next()) {
        if (!readyAgents(now))
            return false;
        Counts counts;
        if (!dialJob(job->value(0).toInt(), job->value(1).toInt(), now, settings, counts))
            return false;
        if (!writeCounts(now, counts))
            return false;
    }
    return writeStatus(settings);
}

bool Dialer::writeStatus(const Settings &settings)
{
    QString activeJob;
    auto job =
        db_.run(QStringLiteral("SELECT Id, subject FROM job WHERE actived=1 ORDER BY Id LIMIT 1"));
    if (!job)
        return false;
    if (job->next())
        activeJob = QStringLiteral("%1 %2")
                        .arg(job->value(0).toInt(), 2, 10, QLatin1Char('0'))
                        .arg(job->value(1).toString())
                        .trimmed()
                        .left(64);
    QString mentFileName;
    auto ment = db_.run(
        QStringLiteral("SELECT fileName FROM mentFile WHERE actived=1 ORDER BY Id LIMIT 1"));
    if (!ment)
        return false;
    if (ment->next())
        mentFileName = ment->value(0).toString();
    // A number not yet known in this run leaves the one shown before.
    return db_
        .run(QStringLiteral("UPDATE cnt SET caller=IF(?='',caller,?), player=IF(?='',player,?), "
                            "activeJob=?, mentFileName=? WHERE Id=?"),
             {m_.lastCaller, m_.lastCaller, m_.lastPlayer, m_.lastPlayer, activeJob, mentFileName,
              settings.cntId})
        .has_value();
}

std::optional<bool> Dialer::hasUndialled(int jobId)
{
    const auto found = db_.value(
        QStringLiteral("SELECT EXISTS(SELECT 1 FROM calldata c WHERE c.jobIndex=? AND c.called=0 "
                       "AND NOT EXISTS(SELECT 1 FROM inhibit i WHERE i.number=c.number))"),
        {jobId});
    if (!found)
        return std::nullopt;
    return found->toInt() != 0;
}

bool Dialer::dialJob(int jobId, int nextdb, const QDateTime &now, const Settings &settings,
                     Counts &counts)
{
    // The numbers are taken in Id order from a cursor, so a do-not-call number is looked
    // up once per pass over the list: it is skipped and its inhibit.count raised, and the
    // next tick goes on after it. When nothing is left after the cursor but numbers were
    // set back to undialled before it (a re-call), a new pass starts from the top.
    int quota = config_.rate;
    int cursor = m_.cursor.value(jobId, 0);
    bool restarted = false;
    std::optional<QList<Agent>> agents; // read when the first answered call needs one
    while (quota > 0) {
        auto rows =
            db_.run(QStringLiteral("SELECT c.Id, c.number, c.infor1, c.infor2, c.infor3, "
                                   "EXISTS(SELECT 1 FROM inhibit i WHERE i.number=c.number) "
                                   "FROM calldata c WHERE c.jobIndex=? AND c.called=0 AND c.Id>? "
                                   "ORDER BY c.Id LIMIT ?"),
                    {jobId, cursor, quota + 50});
        if (!rows)
            return false;
        QList<std::pair<CallRow, bool>> batch;
        while (rows->next()) {
            batch.append({CallRow {rows->value(0).toInt(), rows->value(1).toString(),
                                   rows->value(2).toString(), rows->value(3).toString(),
                                   rows->value(4).toString()},
                          rows->value(5).toInt() != 0});
        }
        rows.reset();
        for (const auto &[row, inhibited] : std::as_const(batch)) {
            if (quota == 0)
                break;
            cursor = row.id;
            if (inhibited) {
                if (!db_.run(QStringLiteral("UPDATE inhibit SET count=count+1 WHERE number=?"),
                             {row.number}))
                    return false;
                qInfo("dialer: %s is on the do-not-call list; skipped", qUtf8Printable(row.number));
                continue;
            }
            if (!dial(row, jobId, now, settings, counts, agents))
                return false;
            --quota;
        }
        m_.cursor.insert(jobId, cursor);
        if (!batch.isEmpty())
            continue;

        const auto left = hasUndialled(jobId);
        if (!left)
            return false;
        if (*left && !restarted && cursor > 0) {
            cursor = 0;
            restarted = true;
            continue;
        }
        m_.cursor.remove(jobId);
        return followNext(jobId, nextdb, settings);
    }
    return true;
}

bool Dialer::followNext(int jobId, int nextdb, const Settings &settings)
{
    // Follow the chain of linked jobs to the first one with numbers left; a chain that
    // comes back on itself or ends without one stops the dialer.
    QSet<int> visited {jobId};
    int next = nextdb;
    while (next != 0 && !visited.contains(next)) {
        visited.insert(next);
        auto linked = db_.run(QStringLiteral("SELECT nextdb FROM job WHERE Id=?"), {next});
        if (!linked)
            return false;
        if (!linked->next())
            break;
        const int after = linked->value(0).toInt();
        const auto left = hasUndialled(next);
        if (!left)
            return false;
        if (*left) {
            if (!db_.run(QStringLiteral("UPDATE job SET actived=0 WHERE Id=?"), {jobId}) ||
                !db_.run(QStringLiteral("UPDATE job SET actived=1 WHERE Id=?"), {next}))
                return false;
            m_.cursor.remove(next);
            qInfo("dialer: job %d has no numbers left; linked job %d takes over", jobId, next);
            return true;
        }
        next = after;
    }
    if (!db_.run(QStringLiteral("UPDATE cnt SET started=0 WHERE Id=?"), {settings.cntId}))
        return false;
    m_.running = false;
    qInfo("dialer: job %d has no numbers left and no linked job does; stopped", jobId);
    return true;
}

bool Dialer::dial(const CallRow &row, int jobId, const QDateTime &now, const Settings &settings,
                  Counts &counts, std::optional<QList<Agent>> &agents)
{
    std::discrete_distribution<int> draw(config_.weights.begin(), config_.weights.end());
    const int result = draw(m_.rng) + 1;
    const int carrier = carrierOf(row.number);

    if (!db_.run(
            QStringLiteral("UPDATE calldata SET called=1, callcnt=callcnt+1, result=? WHERE Id=?"),
            {result, row.id}))
        return false;
    ++counts.r00;
    ++counts.placed[carrier];
    m_.lastCaller = row.number;

    if (result == 5) { // not in service: the network refuses the call
        ++counts.networkErrors[carrier];
        return true;
    }
    if (result == 6) { // no answer
        ++counts.r03;
        return true;
    }

    // Answered (1 to 4): the announcement plays until the callee acts or the call
    // reaches its time limit.
    ++counts.r01;
    if (settings.playing)
        m_.lastPlayer = row.number;
    const int listened = uniform(1, std::max(1, settings.limitedTime));
    if (listened >= settings.validTime)
        ++counts.r02;

    if (result == 4) { // refused: hung up during the announcement
        ++counts.r110;
        return true;
    }
    if (result == 3) { // asked to be called back later
        ++counts.r120;
        return addAdmit(1, now, row.number, row.infor1, row.infor2, row.infor3, QString(), result,
                        listened);
    }

    // 1 and 2 ask for an agent: the job's own agents first, then those of the shared job,
    // the one waiting longest first.
    if (!agents) {
        auto free =
            db_.run(QStringLiteral("SELECT Id, ucode, changetime FROM user WHERE enabled=1 AND "
                                   "denyring=0 AND actstatus=4 AND (jobIndex=? OR jobIndex=0) "
                                   "ORDER BY jobIndex=0, changetime, Id"),
                    {jobId});
        if (!free)
            return false;
        agents.emplace();
        while (free->next()) {
            const int id = free->value(0).toInt();
            if (!m_.calls.contains(id))
                agents->append(Agent {id, free->value(1).toString(), free->value(2).toTime()});
        }
    }
    if (agents->isEmpty()) { // nobody free: the connection fails, a callback is noted
        ++counts.r100;
        return addAdmit(1, now, row.number, row.infor1, row.infor2, row.infor3, QString(), result,
                        listened);
    }
    const Agent agent = agents->takeFirst();
    ++counts.r090;
    ++counts.r04;

    AgentCall call;
    call.phase = AgentCall::Ringing;
    call.phaseEnd = now.addSecs(agentSeconds(uniform(2, 6)));
    call.ucode = agent.ucode;
    call.number = row.number;
    call.infor1 = row.infor1;
    call.infor2 = row.infor2;
    call.infor3 = row.infor3;
    call.result = result;
    call.talkSeconds = uniform(15, 90);
    call.wrapSeconds = uniform(5, 15);
    call.played = settings.playing;
    call.stopped = uniform(0, 3) != 0;
    if (agent.changetime.isValid()) {
        int waited = agent.changetime.secsTo(now.time());
        if (waited < 0)
            waited += 24 * 3600; // waiting since before midnight
        call.waitSeconds = waited;
    }
    m_.calls.insert(agent.id, call);
    return db_
        .run(QStringLiteral("UPDATE user SET actstatus=2, changetime=?, count=count+1 WHERE Id=?"),
             {now.time(), agent.id})
        .has_value();
}

bool Dialer::moveIdleAgents(const QString &select, int fromStatus, int toStatus,
                            const QDateTime &now)
{
    // Agents selected here and not busy with one of our calls move to toStatus; the
    // update repeats the state test in case the row changed in between.
    auto found = db_.run(select);
    if (!found)
        return false;
    QList<int> ids;
    while (found->next()) {
        const int id = found->value(0).toInt();
        if (!m_.calls.contains(id))
            ids.append(id);
    }
    found.reset();
    for (const int id : std::as_const(ids)) {
        if (!db_.run(QStringLiteral("UPDATE user SET actstatus=?, changetime=? WHERE Id=? AND "
                                    "actstatus=?"),
                     {toStatus, now.time(), id, fromStatus}))
            return false;
    }
    return true;
}

bool Dialer::releaseStaleAgents(const QDateTime &now)
{
    // Ringing (2) and connected (3) are ours to set. An agent left in them without a call
    // of ours was left by an earlier run of the simulator: it is getting ready again.
    return moveIdleAgents(QStringLiteral("SELECT Id FROM user WHERE actstatus=2 ORDER BY Id"), 2, 1,
                          now) &&
        moveIdleAgents(QStringLiteral("SELECT Id FROM user WHERE actstatus=3 ORDER BY Id"), 3, 1,
                       now);
}

bool Dialer::readyAgents(const QDateTime &now)
{
    // Agents getting ready (1) wait for calls (4) while the dialer runs.
    return moveIdleAgents(
        QStringLiteral("SELECT Id FROM user WHERE enabled=1 AND actstatus=1 ORDER BY Id"), 1, 4,
        now);
}

bool Dialer::advanceAgents(const QDateTime &now)
{
    for (auto it = m_.calls.begin(); it != m_.calls.end();) {
        const int agentId = it.key();
        AgentCall &call = it.value();
        bool finished = false;
        while (!finished && call.phaseEnd <= now) {
            const QDateTime at = call.phaseEnd;
            switch (call.phase) {
            case AgentCall::Ringing:
                if (!db_.run(QStringLiteral("UPDATE user SET actstatus=3, changetime=?, "
                                            "connect=connect+1 WHERE Id=?"),
                             {at.time(), agentId}))
                    return false;
                call.connectedAt = at;
                call.phase = AgentCall::Talking;
                call.phaseEnd = at.addSecs(agentSeconds(call.talkSeconds));
                break;
            case AgentCall::Talking:
                if (!db_.run(QStringLiteral("INSERT INTO called (date, time, number, phone, ucode, "
                                            "calltime, waittime, played, stopped, result) VALUES "
                                            "(?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
                             {call.connectedAt.date(), call.connectedAt.time(), call.number,
                              config_.callerId, call.ucode, call.talkSeconds, call.waitSeconds,
                              call.played ? 1 : 0, call.stopped ? 1 : 0, call.result}))
                    return false;
                // Consultation requests the agent took become leads.
                if (call.result == 1 &&
                    !addAdmit(0, at, call.number, call.infor1, call.infor2, call.infor3, call.ucode,
                              call.result, call.talkSeconds))
                    return false;
                if (!db_.run(QStringLiteral("UPDATE user SET actstatus=1, changetime=? WHERE Id=?"),
                             {at.time(), agentId}))
                    return false;
                call.phase = AgentCall::WrapUp;
                call.phaseEnd = at.addSecs(agentSeconds(call.wrapSeconds));
                break;
            case AgentCall::WrapUp:
                if (!db_.run(QStringLiteral("UPDATE user SET actstatus=4, changetime=? WHERE Id=?"),
                             {at.time(), agentId}))
                    return false;
                finished = true;
                break;
            }
        }
        if (finished)
            it = m_.calls.erase(it);
        else
            ++it;
    }
    return true;
}

bool Dialer::addAdmit(int dbtype, const QDateTime &at, const QString &number, const QString &infor1,
                      const QString &infor2, const QString &infor3, const QString &user, int result,
                      int duration)
{
    return db_
        .run(QStringLiteral("INSERT INTO admit (dbtype, date, time, number, infor1, infor2, "
                            "infor3, user, result1, callee, duration) VALUES "
                            "(?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
             {dbtype, at.date(), at.time(), number, infor1, infor2, infor3, user, result,
              config_.callerId, duration})
        .has_value();
}

bool Dialer::writeCounts(const QDateTime &now, const Counts &counts)
{
    const QDateTime shifted = now.addSecs(qint64(config_.clockOffsetMinutes) * 60);
    // The counters hold one day; the first tick of a new day starts them afresh.
    if (m_.counterDay.isValid() && shifted.date() != m_.counterDay) {
        if (!db_.run(QStringLiteral("DELETE FROM callCnt")))
            return false;
        qInfo("dialer: new day %s, per-minute counters emptied",
              qUtf8Printable(shifted.date().toString(Qt::ISODate)));
    }
    m_.counterDay = shifted.date();

    const int row = minuteRow(shifted.time());
    if (row <= 0 || counts.r00 == 0)
        return true; // before 08:00 there is no row to count in
    return db_
        .run(QStringLiteral(
                 "INSERT INTO callCnt (Id, r00, r01, r02, r03, r04, r001, r002, r003, r004, "
                 "r011, r012, r013, r014, r090, r100, r110, r120) "
                 "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?) "
                 "ON DUPLICATE KEY UPDATE r00=r00+VALUES(r00), r01=r01+VALUES(r01), "
                 "r02=r02+VALUES(r02), r03=r03+VALUES(r03), r04=r04+VALUES(r04), "
                 "r001=r001+VALUES(r001), r002=r002+VALUES(r002), r003=r003+VALUES(r003), "
                 "r004=r004+VALUES(r004), r011=r011+VALUES(r011), r012=r012+VALUES(r012), "
                 "r013=r013+VALUES(r013), r014=r014+VALUES(r014), r090=r090+VALUES(r090), "
                 "r100=r100+VALUES(r100), r110=r110+VALUES(r110), r120=r120+VALUES(r120)"),
             {row, counts.r00, counts.r01, counts.r02, counts.r03, counts.r04, counts.placed[0],
              counts.placed[1], counts.placed[2], counts.placed[3], counts.networkErrors[0],
              counts.networkErrors[1], counts.networkErrors[2], counts.networkErrors[3],
              counts.r090, counts.r100, counts.r110, counts.r120})
        .has_value();
}

} // namespace callserver
