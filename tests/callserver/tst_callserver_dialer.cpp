// The dialer against a real database: which numbers it dials, what it counts, how it
// follows linked jobs and how agents take the answered calls. The clock is pinned.

#include "tests/callserver/CallServerTestSupport.h"
#include "tools/callserver/Database.h"
#include "tools/callserver/Dialer.h"
#include "support/TestMain.h"

#include <QSqlRecord>
#include <QTest>

#include <memory>

using namespace callserver;

namespace {

// Job 1 has eight numbers, two of them (Id 2 and 6) on the do-not-call list, so it
// dials 1, 3, 4, 5, 7, 8 in that order; their prefixes give two SK, one KT, two LG and
// one other number. Jobs 2 and 3 have numbers of their own.
const char *const kFixture = R"SQL(
INSERT INTO cnt (admin, started, limitedTime, validTime) VALUES ('1234', 1, 20, 10);
INSERT INTO job (Id, subject, actived, nextdb) VALUES
  (1, '첫 작업', 1, 0), (2, '연결 작업', 0, 0), (3, '', 0, 0);
INSERT INTO calldata (Id, jobIndex, number, infor1, infor2, infor3) VALUES
  (1, 1, '01120000001', '고객1', '서울', '카드'), (2, 1, '01020000002', '', '', ''),
  (3, 1, '01620000003', '고객3', '', ''), (4, 1, '01920000004', '고객4', '', ''),
  (5, 1, '0212345005', '', '', ''), (6, 1, '01050000006', '', '', ''),
  (7, 1, '01080000007', '', '', ''), (8, 1, '01030000003', '', '', ''),
  (9, 2, '01040000009', '', '', ''), (10, 2, '01040000010', '', '', ''),
  (11, 2, '01040000011', '', '', ''),
  (12, 3, '01040000012', '', '', ''), (13, 3, '01040000013', '', '', '');
INSERT INTO inhibit (number, regDate, count) VALUES
  ('01020000002', '2026-03-01', 0), ('01050000006', '2026-03-01', 0),
  ('01099999999', '2026-03-01', 0);
INSERT INTO mentFile (fileName, size, dateTime, actived) VALUES
  ('intro.wav', 10, '2026-03-01 00:00:00', 1);
)SQL";

// The pinned start of every test. At 09:15:00 it falls in counting row 76: 75 minutes after 08:00,
// plus one.
const QDateTime kMorning(QDate(2026, 3, 2), QTime(9, 15, 0));

} // namespace

// Each slot runs against a freshly rebuilt database. The dialer writes through db_ and every check
// reads through reader_. Time only moves when a test changes now_.
class TestDialer : public QObject
{
    Q_OBJECT

private slots:
    // QtTest calls this before every test function and before every data row, so no row sees rows
    // left by another.
    void init();
    // Called directly by sameSeed_sameRun and failedTick_isUndoneInMemoryToo to rebuild between
    // runs, not only by QtTest.
    void cleanup();

    void dialsNextNumbersInIdOrder_data();
    void dialsNextNumbersInIdOrder();
    void doNotCallNumbers_neverDialledAndCountedOncePerPass();
    void minuteRow_followsTheClock_data();
    void minuteRow_followsTheClock();
    void minuteCounters_addUpToTheDialledNumbers_data();
    void minuteCounters_addUpToTheDialledNumbers();
    void minuteCounters_startAfreshEachDay();
    void linkedJobs_takeOverUntilNothingIsLeft_data();
    void linkedJobs_takeOverUntilNothingIsLeft();
    void dialsOnlyWhenStartedWithAnActiveJob_data();
    void dialsOnlyWhenStartedWithAnActiveJob();
    void answeredCalls_goToAgentsAndBecomeHistoryAndLeads();
    void agentTime_scalesThePhasesNotTheHistory();
    void sameSeed_sameRun();
    void failedTick_isUndoneInMemoryToo();

private:
    // The six weights set how often results 1 to 6 are drawn. The defaults add up to 100. Seed 7,
    // no clock offset and full agent time are what most tests need.
    std::unique_ptr<Dialer> makeDialer(int rate, quint32 seed = 7,
                                       ResultWeights weights = {8, 6, 6, 10, 10, 60},
                                       int offsetMinutes = 0, int agentTimePercent = 100);
    // Returns the first column of each row, or an empty list if the query cannot run.
    QList<int> ints(const QString &sql);
    // Returns -1 when the query yields no value, so a failed query is not mistaken for a count of
    // 0.
    int scalar(const QString &sql);
    // Each row becomes one string with its cells joined by '|', for example "76|6", so whole
    // tables can be compared as lists.
    QStringList rows(const QString &sql);

    // The fixture is rebuilt in init. Its server settings feed both connections through
    // settingsOf.
    testsupport::DbFixture fx_ {QStringLiteral("callserver_dialer")};
    // The dialer's own session. Session-level settings such as SET timestamp are applied here so
    // they reach only the dialer.
    std::unique_ptr<Database> db_;
    // A second session for the checks, kept apart from the dialer's connection and its session
    // state.
    std::unique_ptr<Database> reader_;
    // The moment the installed clock returns. Tests move it by hand between ticks.
    QDateTime now_;
};

void TestDialer::init()
{
    // Drops and recreates the schema so every row starts from kFixture alone.
    QVERIFY2(fx_.recreate(), qPrintable(fx_.lastError()));
    QVERIFY2(fx_.exec(QString::fromUtf8(kFixture)), qPrintable(fx_.lastError()));
    db_ = std::make_unique<Database>(QStringLiteral("dialer"));
    QVERIFY(db_->open(test::settingsOf(fx_)));
    reader_ = std::make_unique<Database>(QStringLiteral("reader"));
    QVERIFY(reader_->open(test::settingsOf(fx_)));
    // Resets the clock, because tests leave now_ wherever they moved it.
    now_ = kMorning;
}

void TestDialer::cleanup()
{
    // The reader is released first, then the dialer's connection, the reverse of the order init
    // opened them.
    reader_.reset();
    db_.reset();
}

std::unique_ptr<Dialer> TestDialer::makeDialer(int rate, quint32 seed, ResultWeights weights,
                                               int offsetMinutes, int agentTimePercent)
{
    Dialer::Config config;
    config.rate = rate;
    config.seed = seed;
    config.weights = weights;
    config.clockOffsetMinutes = offsetMinutes;
    config.agentTimePercent = agentTimePercent;
    auto dialer = std::make_unique<Dialer>(*db_, config);
    // The lambda reads now_ at each call rather than copying it, so later changes to now_ are seen
    // by a dialer that already exists.
    dialer->setClock([this] { return now_; });
    return dialer;
}

QList<int> TestDialer::ints(const QString &sql)
{
    QList<int> out;
    auto query = reader_->run(sql);
    // A null query ends the loop at once, giving an empty list instead of crashing.
    while (query && query->next())
        out << query->value(0).toInt();
    return out;
}

int TestDialer::scalar(const QString &sql)
{
    const auto v = reader_->value(sql);
    return v ? v->toInt() : -1;
}

QStringList TestDialer::rows(const QString &sql)
{
    QStringList out;
    auto query = reader_->run(sql);
    while (query && query->next()) {
        QStringList cells;
        // The record's column count decides how many cells each row has, so SELECT * works for any
        // table.
        for (int i = 0; i < query->record().count(); ++i)
            cells << query->value(i).toString();
        out << cells.join(QLatin1Char('|'));
    }
    return out;
}

// Blocked numbers are stepped over without using up the rate, and each one passed bumps its
// inhibit count. Take "three ticks of two": 1,3 and then 4,5, passing Id 2, and then 7,8, passing
// Id 6. The counts are ordered by number, so Id 2 comes first.
void TestDialer::dialsNextNumbersInIdOrder_data()
{
    QTest::addColumn<int>("rate");
    QTest::addColumn<int>("ticks");
    QTest::addColumn<QList<int>>("dialled");
    QTest::addColumn<QList<int>>("inhibitCounts"); // of the numbers of Id 2 and 6

    QTest::newRow("one") << 1 << 1 << QList<int> {1} << QList<int> {0, 0};
    QTest::newRow("two, passing a blocked number")
        << 2 << 1 << QList<int> {1, 3} << QList<int> {1, 0};
    QTest::newRow("two ticks go on") << 2 << 2 << QList<int> {1, 3, 4, 5} << QList<int> {1, 0};
    // Rate 4 stops at Id 5, so Id 6 is never reached and its count stays 0.
    QTest::newRow("four at once") << 4 << 1 << QList<int> {1, 3, 4, 5} << QList<int> {1, 0};
    QTest::newRow("three ticks of two")
        << 2 << 3 << QList<int> {1, 3, 4, 5, 7, 8} << QList<int> {1, 1};
    // A rate above what is left dials all six numbers of job 1 and passes each blocked number
    // once.
    QTest::newRow("more than there are")
        << 20 << 1 << QList<int> {1, 3, 4, 5, 7, 8} << QList<int> {1, 1};
    // Ticks with rate zero still succeed but dial nothing and count nothing.
    QTest::newRow("rate zero") << 0 << 3 << QList<int> {} << QList<int> {0, 0};
}

void TestDialer::dialsNextNumbersInIdOrder()
{
    QFETCH(int, rate);
    QFETCH(int, ticks);
    QFETCH(QList<int>, dialled);
    QFETCH(QList<int>, inhibitCounts);

    auto dialer = makeDialer(rate);
    for (int i = 0; i < ticks; ++i) {
        // Each tick must succeed. One second between ticks keeps all of them in the same minute.
        QVERIFY(dialer->tick());
        now_ = now_.addSecs(1);
    }

    QCOMPARE(ints(QStringLiteral("SELECT Id FROM calldata WHERE called=1 ORDER BY Id")), dialled);
    // Each dialled number was dialled once and got a result from 1 to 6.
    QCOMPARE(scalar(QStringLiteral("SELECT COUNT(*) FROM calldata WHERE called=1 AND callcnt=1 "
                                   "AND result BETWEEN 1 AND 6")),
             dialled.size());
    // The fixture holds 13 numbers across the three jobs. Every number not dialled, jobs 2 and 3
    // included, must stay untouched.
    QCOMPARE(scalar(QStringLiteral("SELECT COUNT(*) FROM calldata WHERE called=0 AND callcnt=0 "
                                   "AND result=0")),
             13 - dialled.size());
    QCOMPARE(ints(QStringLiteral("SELECT count FROM inhibit WHERE number IN "
                                 "('01020000002', '01050000006') ORDER BY number")),
             inhibitCounts);
    // This blocked number is in no job, so it is never passed and never counted.
    QCOMPARE(scalar(QStringLiteral("SELECT count FROM inhibit WHERE number='01099999999'")), 0);
}

void TestDialer::doNotCallNumbers_neverDialledAndCountedOncePerPass()
{
    // With rate 3 the six numbers need two ticks, 1,3,4 and then 5,7,8. The loop ticks until the
    // dialer clears started itself, at most six times.
    auto dialer = makeDialer(3);
    for (int i = 0; i < 6 && scalar(QStringLiteral("SELECT started FROM cnt")) != 0; ++i) {
        QVERIFY(dialer->tick());
        now_ = now_.addSecs(1);
    }
    QCOMPARE(scalar(QStringLiteral("SELECT started FROM cnt")), 0);
    QCOMPARE(
        ints(QStringLiteral("SELECT Id FROM calldata WHERE jobIndex=1 AND called=0 ORDER BY Id")),
        (QList<int> {2, 6}));
    // Ordered by inhibit Id: each blocked number is counted once in the pass, and the one in no
    // job stays at 0.
    QCOMPARE(ints(QStringLiteral("SELECT count FROM inhibit ORDER BY Id")), (QList<int> {1, 1, 0}));

    // The operator re-calls one number and starts again: a new pass over the list, in
    // which the blocked numbers are looked up once more and still not dialled, and the
    // dialer stops again at its end.
    QVERIFY(fx_.exec(
        QStringLiteral("UPDATE calldata SET called=0 WHERE Id=4; UPDATE cnt SET started=1;")));
    // Rate 3, but only Id 4 is left to dial in this pass.
    QVERIFY(dialer->tick());
    // The dial count adds up across passes and is not reset by the operator's re-call.
    QCOMPARE(scalar(QStringLiteral("SELECT callcnt FROM calldata WHERE Id=4")), 2);
    QCOMPARE(
        ints(QStringLiteral("SELECT Id FROM calldata WHERE jobIndex=1 AND called=0 ORDER BY Id")),
        (QList<int> {2, 6}));
    QCOMPARE(ints(QStringLiteral("SELECT count FROM inhibit ORDER BY Id")), (QList<int> {2, 2, 0}));
    QCOMPARE(scalar(QStringLiteral("SELECT started FROM cnt")), 0);
}

// A row is the minute since 08:00 plus one, from 1 at 08:00 to 960 at 23:59. The offset is added
// to the clock first. For example 02:30 plus 390 minutes is 09:00, which is 60 minutes in, so row
// 61. 09:15 minus 120 minutes is 07:15, which has no row.
void TestDialer::minuteRow_followsTheClock_data()
{
    QTest::addColumn<QTime>("time");
    QTest::addColumn<int>("offsetMinutes");
    QTest::addColumn<int>("row"); // 0: no row

    QTest::newRow("08:00:00 is row 1") << QTime(8, 0, 0) << 0 << 1;
    QTest::newRow("08:00:59 is row 1") << QTime(8, 0, 59) << 0 << 1;
    QTest::newRow("08:01:00 is row 2") << QTime(8, 1, 0) << 0 << 2;
    QTest::newRow("09:15:00 is row 76") << QTime(9, 15, 0) << 0 << 76;
    QTest::newRow("23:59:59 is row 960") << QTime(23, 59, 59) << 0 << 960;
    QTest::newRow("07:59:59 has no row") << QTime(7, 59, 59) << 0 << 0;
    QTest::newRow("02:30 shifted by 390 min") << QTime(2, 30, 0) << 390 << 61;
    QTest::newRow("09:15 shifted back 120 min") << QTime(9, 15, 0) << -120 << 0;
}

void TestDialer::minuteRow_followsTheClock()
{
    QFETCH(QTime, time);
    QFETCH(int, offsetMinutes);
    QFETCH(int, row);

    // Keeps the pinned date and changes only the time of day.
    now_ = QDateTime(kMorning.date(), time);
    auto dialer = makeDialer(2, 7, {8, 6, 6, 10, 10, 60}, offsetMinutes);
    QVERIFY(dialer->tick());

    // The numbers are dialled either way; only the counting row depends on the clock.
    QCOMPARE(scalar(QStringLiteral("SELECT COUNT(*) FROM calldata WHERE called=1")), 2);
    // With rate 2 the one expected row counts two dialled numbers, for example "76|2". No row
    // means an empty table.
    const QStringList expected =
        row == 0 ? QStringList() : QStringList {QStringLiteral("%1|2").arg(row)};
    QCOMPARE(rows(QStringLiteral("SELECT Id, r00 FROM callCnt")), expected);
}

// Five seeds give different draws of results, so the relations below are checked for more than one
// outcome.
void TestDialer::minuteCounters_addUpToTheDialledNumbers_data()
{
    QTest::addColumn<quint32>("seed");
    for (quint32 seed : {1u, 2u, 3u, 4u, 5u})
        QTest::newRow(qPrintable(QStringLiteral("seed %1").arg(seed))) << seed;
}

void TestDialer::minuteCounters_addUpToTheDialledNumbers()
{
    QFETCH(quint32, seed);
    // Even weights so every kind of result turns up; the dialer's own clock (the
    // database's NOW()) pinned on its session.
    auto dialer = makeDialer(20, seed, {1, 1, 1, 1, 1, 1});
    // Clears the test clock so the dialer reads the time from its own session.
    dialer->setClock({});
    // SET timestamp pins NOW() for the db_ session only, leaving reader_ on real time.
    QVERIFY(db_->run(QStringLiteral("SET timestamp=UNIX_TIMESTAMP('2026-03-02 09:15:00')")));
    // Rate 20 dials all six of job 1's numbers in one tick, all within row 76.
    QVERIFY(dialer->tick());

    QCOMPARE(ints(QStringLiteral("SELECT Id FROM callCnt")), QList<int> {76});
    auto count = [this](const QString &condition) {
        return scalar(QStringLiteral("SELECT COUNT(*) FROM calldata WHERE called=1 AND ") +
                      condition);
    };
    // The condition "1" matches every dialled number.
    const int placed = count(QStringLiteral("1"));
    QCOMPARE(placed, 6);
    QCOMPARE(scalar(QStringLiteral("SELECT r00 FROM callCnt")), placed);
    // r01 and the four columns r090 to r120 both add up to the numbers with results 1 to 4. r03
    // counts result 6, and r011 to r014 split result 5.
    QCOMPARE(scalar(QStringLiteral("SELECT r01 FROM callCnt")),
             count(QStringLiteral("result BETWEEN 1 AND 4")));
    QCOMPARE(scalar(QStringLiteral("SELECT r03 FROM callCnt")), count(QStringLiteral("result=6")));
    QCOMPARE(scalar(QStringLiteral("SELECT r011+r012+r013+r014 FROM callCnt")),
             count(QStringLiteral("result=5")));
    QCOMPARE(scalar(QStringLiteral("SELECT r090+r100+r110+r120 FROM callCnt")),
             count(QStringLiteral("result BETWEEN 1 AND 4")));
    // These two must agree whatever the seed, and r02 may never exceed r01.
    QCOMPARE(scalar(QStringLiteral("SELECT r04 FROM callCnt")),
             scalar(QStringLiteral("SELECT r090 FROM callCnt")));
    QVERIFY(scalar(QStringLiteral("SELECT r02 <= r01 FROM callCnt")) == 1);
    // Per carrier: 011 and 010-...3 are SK, 016 KT, 019 and 010-...7 LG, 02 other.
    QCOMPARE(rows(QStringLiteral("SELECT r001, r002, r003, r004 FROM callCnt")),
             QStringList {QStringLiteral("2|1|2|1")});
    // The console reads the second spelling too.
    QCOMPARE(scalar(QStringLiteral("SELECT r001+r002+r003+r004 FROM callcnt WHERE Id=76")), placed);

    // A minute and a half later the re-called numbers count in their own minute.
    QCOMPARE(scalar(QStringLiteral("SELECT started FROM cnt")), 0); // nothing left
    // Re-calls all of job 1. The blocked numbers are still called=0, and only they are left
    // uncalled.
    QVERIFY(fx_.exec(QStringLiteral(
        "UPDATE calldata SET called=0 WHERE jobIndex=1; UPDATE cnt SET started=1;")));
    // 09:16:30 is 76 minutes after 08:00, which gives row 77.
    QVERIFY(db_->run(QStringLiteral("SET timestamp=UNIX_TIMESTAMP('2026-03-02 09:16:30')")));
    QVERIFY(dialer->tick());
    QCOMPARE(rows(QStringLiteral("SELECT Id, r00 FROM callCnt ORDER BY Id")),
             (QStringList {QStringLiteral("76|6"), QStringLiteral("77|6")}));
    // Across both minutes r00 adds up to every dial made: six numbers twice, 12.
    QCOMPARE(scalar(QStringLiteral("SELECT SUM(r00) FROM callCnt")),
             scalar(QStringLiteral("SELECT SUM(callcnt) FROM calldata")));
}

void TestDialer::minuteCounters_startAfreshEachDay()
{
    // Rate 1, so each tick dials exactly one number.
    auto dialer = makeDialer(1);
    now_ = QDateTime(QDate(2026, 3, 2), QTime(23, 59, 30));
    QVERIFY(dialer->tick());
    QCOMPARE(rows(QStringLiteral("SELECT Id, r00 FROM callCnt")),
             QStringList {QStringLiteral("960|1")});

    // After midnight yesterday's minutes are gone; nothing is counted before 08:00.
    now_ = QDateTime(QDate(2026, 3, 3), QTime(0, 0, 10));
    // This tick still dials Id 3, but it clears the previous day's rows and, before 08:00, counts
    // nothing.
    QVERIFY(dialer->tick());
    QCOMPARE(rows(QStringLiteral("SELECT Id, r00 FROM callCnt")), QStringList());
    now_ = QDateTime(QDate(2026, 3, 3), QTime(8, 0, 5));
    // Five seconds past 08:00 is the first minute of the day, so row 1 gets the dial of Id 4.
    QVERIFY(dialer->tick());
    QCOMPARE(rows(QStringLiteral("SELECT Id, r00 FROM callCnt")),
             QStringList {QStringLiteral("1|1")});
    // Three dials in all, Ids 1, 3 and 4, including the one made after midnight that was not
    // counted.
    QCOMPARE(scalar(QStringLiteral("SELECT COUNT(*) FROM calldata WHERE called=1")), 3);
}

// Each job's nextdb names the job that takes over when it runs out. "link back to the first"
// expects job 1 not to be taken up again once job 2 is done. In "passes a job with nothing left",
// job 1 links to job 3, whose numbers are all done, and job 3 links on to job 2. In "link to a
// missing job", job 9 does not exist, so the run ends with job 1.
void TestDialer::linkedJobs_takeOverUntilNothingIsLeft_data()
{
    QTest::addColumn<QList<int>>("nextdb"); // of jobs 1, 2, 3
    QTest::addColumn<bool>("job3Done"); // job 3's numbers were all dialled before
    QTest::addColumn<QList<int>>("activeJobs");

    QTest::newRow("no link") << QList<int> {0, 0, 0} << false << QList<int> {1};
    QTest::newRow("linked job takes over") << QList<int> {2, 0, 0} << false << QList<int> {1, 2};
    QTest::newRow("chain of three") << QList<int> {2, 3, 0} << false << QList<int> {1, 2, 3};
    QTest::newRow("link back to the first") << QList<int> {2, 1, 0} << false << QList<int> {1, 2};
    QTest::newRow("passes a job with nothing left")
        << QList<int> {3, 0, 2} << true << QList<int> {1, 2};
    QTest::newRow("link to a missing job") << QList<int> {9, 0, 0} << false << QList<int> {1};
}

void TestDialer::linkedJobs_takeOverUntilNothingIsLeft()
{
    QFETCH(QList<int>, nextdb);
    QFETCH(bool, job3Done);
    QFETCH(QList<int>, activeJobs);

    // nextdb is zero-based, so entry job-1 belongs to job Id job.
    for (int job = 1; job <= 3; ++job)
        QVERIFY(fx_.exec(
            QStringLiteral("UPDATE job SET nextdb=%1 WHERE Id=%2;").arg(nextdb[job - 1]).arg(job)));
    if (job3Done)
        QVERIFY(
            fx_.exec(QStringLiteral("UPDATE calldata SET called=1, result=6 WHERE jobIndex=3;")));

    auto dialer = makeDialer(2);
    // Job 1 is the fixture's only active job at the start.
    QList<int> seen {1};
    // Twenty ticks of two are far more than the eleven numbers in the three jobs need. The loop
    // ends as soon as the dialer clears started.
    for (int i = 0; i < 20 && scalar(QStringLiteral("SELECT started FROM cnt")) != 0; ++i) {
        QVERIFY(dialer->tick());
        now_ = now_.addSecs(1);
        const QList<int> active = ints(QStringLiteral("SELECT Id FROM job WHERE actived=1"));
        // After every tick exactly one job is active. The takeover swaps the flag and never leaves
        // two jobs on or none.
        QCOMPARE(active.size(), 1);
        // Only a change of job is recorded, so the list holds the order in which jobs became
        // active.
        if (active.first() != seen.last())
            seen << active.first();
    }
    QCOMPARE(seen, activeJobs);
    QCOMPARE(scalar(QStringLiteral("SELECT started FROM cnt")), 0);

    // Every number of the jobs that ran was dialled once, except the blocked ones; the
    // other jobs were not touched.
    for (int job = 1; job <= 3; ++job) {
        // Job 3's numbers were marked done by hand with callcnt 0, so they would not pass the
        // checks below.
        if (job == 3 && job3Done)
            continue;
        const int untouched =
            scalar(QStringLiteral("SELECT COUNT(*) FROM calldata WHERE jobIndex=%1 AND called=0")
                       .arg(job));
        const int dialledOnce =
            scalar(QStringLiteral("SELECT COUNT(*) FROM calldata WHERE jobIndex=%1 AND callcnt=1")
                       .arg(job));
        const int all =
            scalar(QStringLiteral("SELECT COUNT(*) FROM calldata WHERE jobIndex=%1").arg(job));
        if (activeJobs.contains(job)) {
            // Job 1 keeps its two blocked numbers uncalled. Any linked job that ran ends with
            // nothing left.
            QCOMPARE(untouched, job == 1 ? 2 : 0);
            QCOMPARE(dialledOnce, all - untouched);
        } else {
            QCOMPARE(untouched, all);
        }
    }
    // The Id is padded to two digits, so 2 becomes "02", the way activeJob begins, as in "01 첫
    // 작업".
    const QString lastJob = QStringLiteral("%1").arg(activeJobs.last(), 2, 10, QLatin1Char('0'));
    // value(0) gives an empty string when there is no row, so a missing cnt row fails the check.
    QVERIFY(rows(QStringLiteral("SELECT activeJob FROM cnt")).value(0).startsWith(lastJob));
}

void TestDialer::dialsOnlyWhenStartedWithAnActiveJob_data()
{
    QTest::addColumn<int>("started");
    QTest::addColumn<bool>("jobActive");
    QTest::addColumn<int>("dialled");

    QTest::newRow("stopped") << 0 << true << 0;
    QTest::newRow("no active job") << 1 << false << 0;
    QTest::newRow("started") << 1 << true << 3;
    // Any non-zero started counts as running, not only 1.
    QTest::newRow("any non-zero runs") << 2 << true << 3;
}

void TestDialer::dialsOnlyWhenStartedWithAnActiveJob()
{
    QFETCH(int, started);
    QFETCH(bool, jobActive);
    QFETCH(int, dialled);
    // "actived=actived" leaves the fixture's flags as they are, with job 1 active. "0" switches
    // every job off.
    QVERIFY(fx_.exec(QStringLiteral("UPDATE cnt SET started=%1; UPDATE job SET actived=%2;")
                         .arg(started)
                         .arg(jobActive ? QStringLiteral("actived") : QStringLiteral("0"))));
    auto dialer = makeDialer(3);
    // Rate 3 dials Ids 1, 3 and 4 and passes the blocked Id 2.
    QVERIFY(dialer->tick());
    QCOMPARE(scalar(QStringLiteral("SELECT COUNT(*) FROM calldata WHERE called=1")), dialled);
    QCOMPARE(scalar(QStringLiteral("SELECT COALESCE(SUM(r00), 0) FROM callCnt")), dialled);
    // Three numbers do not empty job 1, so the tick never changes started on its own.
    QCOMPARE(scalar(QStringLiteral("SELECT started FROM cnt")), started);
    if (dialled > 0) {
        QCOMPARE(rows(QStringLiteral("SELECT activeJob, mentFileName FROM cnt")),
                 QStringList {QStringLiteral("01 첫 작업|intro.wav")});
        // caller shows the number dialled last in the tick, Id 4.
        QCOMPARE(rows(QStringLiteral("SELECT caller FROM cnt")),
                 QStringList {QStringLiteral("01920000004")});
        // Stopped, the last numbers stay shown.
        QVERIFY(fx_.exec(QStringLiteral("UPDATE cnt SET started=0;")));
        // A tick while stopped dials nothing and leaves caller as it was.
        QVERIFY(dialer->tick());
        QCOMPARE(rows(QStringLiteral("SELECT caller FROM cnt")),
                 QStringList {QStringLiteral("01920000004")});
    }
}

void TestDialer::answeredCalls_goToAgentsAndBecomeHistoryAndLeads()
{
    // Every answered call asks for an agent. Agent 1 works on job 1, agent 2 on the shared
    // job and has waited longer; the others may not take job 1's calls. Agent 7 was left
    // connected by an earlier run.
    QVERIFY(fx_.exec(QStringLiteral("INSERT INTO user (Id, ucode, name, jobIndex, enabled, "
                                    "denyring, actstatus, changetime, count, connect) VALUES "
                                    "(1, '01', 'own', 1, 1, 0, 4, '09:10:00', 5, 3),"
                                    "(2, '02', 'shared', 0, 1, 0, 4, '09:00:00', 0, 0),"
                                    "(3, '03', 'other job', 2, 1, 0, 4, '08:00:00', 0, 0),"
                                    "(4, '04', 'not allowed', 0, 0, 0, 4, '08:00:00', 0, 0),"
                                    "(5, '05', 'refuses calls', 0, 1, 1, 4, '08:00:00', 0, 0),"
                                    "(6, '06', 'on a break', 1, 1, 0, 5, '08:00:00', 0, 0),"
                                    "(7, '07', 'left over', 3, 1, 0, 3, '07:00:00', 0, 0);")));
    // Rate 1 with all weight on result 1, so every dialled number is answered.
    auto dialer = makeDialer(1, 7, {1, 0, 0, 0, 0, 0});

    QVERIFY(dialer->tick()); // 09:15:00, number 1
    // Agent 1 gets the first call although agent 2 has waited longer. Its changetime becomes the
    // handover time and its count goes from 5 to 6, while connect stays at 3 until the call is
    // talked.
    QCOMPARE(
        rows(QStringLiteral("SELECT actstatus, changetime, count, connect FROM user WHERE Id=1")),
        QStringList {QStringLiteral("2|09:15:00|6|3")});
    // The agent left at status 3 is put back to 4 by the first tick.
    QCOMPARE(scalar(QStringLiteral("SELECT actstatus FROM user WHERE Id=7")), 4);
    now_ = now_.addSecs(1);
    // Agent 1 is busy, so the agent with jobIndex 0 takes Id 3.
    QVERIFY(dialer->tick()); // 09:15:01, number 3 to the shared agent
    QCOMPARE(rows(QStringLiteral("SELECT actstatus, count FROM user WHERE Id=2")),
             QStringList {QStringLiteral("2|1")});
    now_ = now_.addSecs(1);
    // Every other agent is ruled out: wrong job, not enabled, refusing calls, on a break (status
    // 5), or left on job 3. The call becomes a dbtype 1 row with no user.
    QVERIFY(dialer->tick()); // 09:15:02, number 4: nobody free, a callback request
    QCOMPARE(
        rows(QStringLiteral("SELECT dbtype, date, time, number, infor1, user, result1 FROM admit")),
        QStringList {QStringLiteral("1|2026-03-02|09:15:02|01920000004|고객4||1")});
    // Three answered calls in row 76: two reached an agent and one did not, as r090 is 2 and r100
    // is 1.
    QCOMPARE(rows(QStringLiteral("SELECT r01, r04, r090, r100 FROM callCnt WHERE Id=76")),
             QStringList {QStringLiteral("3|2|2|1")});

    // Stop dialling; the calls go on. Ringing lasts a few seconds, then both talk.
    QVERIFY(fx_.exec(QStringLiteral("UPDATE cnt SET started=0;")));
    // Ten seconds in, ringing, which lasts at most six seconds, is over for both calls.
    now_ = kMorning.addSecs(10);
    QVERIFY(dialer->tick());
    QCOMPARE(ints(QStringLiteral("SELECT actstatus FROM user WHERE Id IN (1, 2) ORDER BY Id")),
             (QList<int> {3, 3}));
    // connect goes up once a call is talked, from 3 to 4 and from 0 to 1.
    QCOMPARE(ints(QStringLiteral("SELECT connect FROM user WHERE Id IN (1, 2) ORDER BY Id")),
             (QList<int> {4, 1}));
    // Nothing is written to the history while calls are still going on.
    QCOMPARE(scalar(QStringLiteral("SELECT COUNT(*) FROM called")), 0);

    // Ten minutes on both calls are over and the agents wait again.
    now_ = kMorning.addSecs(600);
    QVERIFY(dialer->tick());
    // Only the agent on a break keeps status 5. Every other agent is back at 4.
    QCOMPARE(ints(QStringLiteral("SELECT actstatus FROM user ORDER BY Id")),
             (QList<int> {4, 4, 4, 4, 4, 5, 4}));
    QCOMPARE(ints(QStringLiteral("SELECT count FROM user ORDER BY Id")),
             (QList<int> {6, 1, 0, 0, 0, 0, 0}));
    // waittime is seconds from the agent's changetime to the handover: 09:10:00 to 09:15:00 is
    // 300, and 09:00:00 to 09:15:01 is 901.
    QCOMPARE(rows(QStringLiteral("SELECT date, number, phone, ucode, waittime, played, result "
                                 "FROM called ORDER BY ucode")),
             (QStringList {QStringLiteral("2026-03-02|01120000001|0215880000|01|300|1|1"),
                           QStringLiteral("2026-03-02|01620000003|0215880000|02|901|1|1")}));
    // Answered after two to six seconds of ringing, talked 15 to 90 seconds.
    QCOMPARE(scalar(QStringLiteral(
                 "SELECT COUNT(*) FROM called WHERE time BETWEEN '09:15:02' AND '09:15:07' "
                 "AND calltime BETWEEN 15 AND 90")),
             2);
    // Each talked call also becomes a dbtype 0 lead with its customer fields and the agent's
    // ucode.
    QCOMPARE(rows(QStringLiteral("SELECT number, infor1, infor2, infor3, user, result1 FROM admit "
                                 "WHERE dbtype=0 ORDER BY user")),
             (QStringList {QStringLiteral("01120000001|고객1|서울|카드|01|1"),
                           QStringLiteral("01620000003|고객3|||02|1")}));
    // The lead's duration falls in the same 15 to 90 seconds range as the talk time.
    QCOMPARE(scalar(QStringLiteral(
                 "SELECT COUNT(*) FROM admit WHERE dbtype=0 AND duration BETWEEN 15 AND 90")),
             2);
}

void TestDialer::agentTime_scalesThePhasesNotTheHistory()
{
    // At 10 % a call rings at most 1 s, talks at most 9 s and wraps up at most 2 s, so
    // 13 s after it was handed over its agent waits again; the history keeps the talk
    // time drawn for a real call (15 to 90 s).
    QVERIFY(fx_.exec(QStringLiteral("INSERT INTO user (Id, ucode, jobIndex, enabled, denyring, "
                                    "actstatus, changetime) VALUES "
                                    "(1, '01', 1, 1, 0, 4, '09:00:00'),"
                                    "(2, '02', 0, 1, 0, 4, '09:00:00');")));
    // agentTimePercent 10 shortens the ringing, talking and wrap-up phases to a tenth.
    auto dialer = makeDialer(2, 7, {1, 0, 0, 0, 0, 0}, 0, 10);
    QVERIFY(dialer->tick()); // 09:15:00, numbers 1 and 2 to both agents
    QCOMPARE(ints(QStringLiteral("SELECT actstatus FROM user ORDER BY Id")), (QList<int> {2, 2}));
    QVERIFY(fx_.exec(QStringLiteral("UPDATE cnt SET started=0;")));
    // One tick per second, so each shortened phase ends on time.
    for (int s = 1; s <= 13; ++s) {
        now_ = kMorning.addSecs(s);
        QVERIFY(dialer->tick());
    }
    QCOMPARE(ints(QStringLiteral("SELECT actstatus FROM user ORDER BY Id")), (QList<int> {4, 4}));
    // Answered within a second of the handover, yet calltime keeps the full 15 to 90 seconds.
    QCOMPARE(scalar(QStringLiteral("SELECT COUNT(*) FROM called WHERE time BETWEEN '09:15:00' AND "
                                   "'09:15:01' AND calltime BETWEEN 15 AND 90")),
             2);
}

void TestDialer::sameSeed_sameRun()
{
    // One agent on job 1, and job 1 linked to job 2, so handovers, history, leads and the takeover
    // all come from the random draws.
    QVERIFY(fx_.exec(QStringLiteral("INSERT INTO user (ucode, jobIndex, enabled, actstatus, "
                                    "changetime) VALUES ('01', 1, 1, 4, '09:00:00');"
                                    "UPDATE job SET nextdb=2 WHERE Id=1;")));
    // Six ticks 20 seconds apart, rate 2 and seed 42. Then the affected tables are dumped,
    // calldata first.
    auto run = [this]() {
        now_ = kMorning;
        auto dialer = makeDialer(2, 42, {3, 3, 1, 1, 1, 1});
        for (int i = 0; i < 6; ++i) {
            // A failed tick returns a marker list, which cannot match the other run.
            if (!dialer->tick())
                return QStringList {QStringLiteral("tick failed")};
            now_ = now_.addSecs(20);
        }
        return rows(QStringLiteral("SELECT Id, called, result FROM calldata ORDER BY Id")) +
            rows(QStringLiteral("SELECT * FROM callCnt ORDER BY Id")) +
            rows(QStringLiteral("SELECT * FROM called ORDER BY Id")) +
            rows(QStringLiteral("SELECT * FROM admit ORDER BY Id")) +
            rows(QStringLiteral("SELECT * FROM user ORDER BY Id"));
    };
    const QStringList first = run();
    // calldata alone gives 13 rows, so a longer list proves other tables got rows too.
    QVERIFY(first.size() > 13);

    // Rebuilds the database and both connections inside the test, so the second run starts from
    // exactly the same state.
    cleanup();
    init();
    QVERIFY(fx_.exec(QStringLiteral("INSERT INTO user (ucode, jobIndex, enabled, actstatus, "
                                    "changetime) VALUES ('01', 1, 1, 4, '09:00:00');"
                                    "UPDATE job SET nextdb=2 WHERE Id=1;")));
    // The same seed on the same data must give every table the same rows.
    QCOMPARE(run(), first);
}

void TestDialer::failedTick_isUndoneInMemoryToo()
{
    // Every answered call goes to one of two agents and becomes a lead. A trigger refuses
    // the counter insert of one tick, which rolls that tick back after its number was
    // dialled and its call handed to an agent. Ticking again at the same moment must
    // give exactly the run that never failed.
    auto run = [this](int failAt) {
        // Each run starts from a fresh database, so the clean and failed runs can be compared.
        cleanup();
        init();
        // The trigger refuses every callCnt insert while failCallCnt has a row. If the setup
        // fails, the error text is returned instead, which makes the comparison fail.
        if (!fx_.exec(QStringLiteral(
                "INSERT INTO user (Id, ucode, jobIndex, enabled, actstatus, changetime) VALUES "
                "(1, '01', 1, 1, 4, '09:00:00'), (2, '02', 0, 1, 4, '09:05:00');"
                "CREATE TABLE failCallCnt (n INT);"
                "CREATE TRIGGER callCnt_fail BEFORE INSERT ON callCnt FOR EACH ROW BEGIN "
                "IF EXISTS (SELECT 1 FROM failCallCnt) THEN "
                "SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = 'refused'; END IF; END")))
            return QStringList {fx_.lastError()};
        // Rate 1, seed 9, and every call answered.
        auto dialer = makeDialer(1, 9, {1, 0, 0, 0, 0, 0});
        QStringList log;
        for (int k = 0; k < 14; ++k) {
            // The first twelve ticks are 20 seconds apart, from 0 to 220 seconds. The last two
            // come at 1200 and 1800 seconds, long after every call is over.
            now_ = kMorning.addSecs(k < 12 ? k * 20 : 600 * (k - 10));
            // At failAt the tick runs once with the trigger armed, and is then run again normally
            // at the same moment.
            if (k == failAt) {
                fx_.exec(QStringLiteral("INSERT INTO failCallCnt VALUES (1)"));
                // The false result of the refused tick is written as 0.
                log << QStringLiteral("failed tick returned %1").arg(dialer->tick());
                fx_.exec(QStringLiteral("DELETE FROM failCallCnt"));
            }
            if (!dialer->tick())
                log << QStringLiteral("tick %1 failed").arg(k);
        }
        // The log comes first, so the failed run's one extra line can be taken off its front.
        return log + rows(QStringLiteral("SELECT Id, called, callcnt, result FROM calldata")) +
            rows(QStringLiteral("SELECT * FROM callCnt ORDER BY Id")) +
            rows(QStringLiteral("SELECT * FROM called ORDER BY Id")) +
            rows(QStringLiteral("SELECT * FROM admit ORDER BY Id")) +
            rows(QStringLiteral("SELECT * FROM user ORDER BY Id"));
    };
    // -1 matches no k, so no tick is refused.
    const QStringList clean = run(-1);
    QVERIFY(clean.size() > 13);
    // reader_ now sees the clean run's database, which must have at least two calls in the
    // history.
    QVERIFY(scalar(QStringLiteral("SELECT COUNT(*) FROM called")) >= 2);

    // The second tick, at 20 seconds, is the one refused.
    QStringList failed = run(1);
    QCOMPARE(failed.takeFirst(), QStringLiteral("failed tick returned 0"));
    // No number appears twice in the history or the leads, so the undone call was not kept in
    // memory and handed over again.
    QCOMPARE(rows(QStringLiteral("SELECT number FROM called GROUP BY number HAVING COUNT(*)>1")),
             QStringList());
    QCOMPARE(rows(QStringLiteral("SELECT number FROM admit GROUP BY number HAVING COUNT(*)>1")),
             QStringList());
    // Once the log line is removed, the failed run must match the clean run row for row.
    QCOMPARE(failed, clean);
}

VANTO_TEST_GUILESS_MAIN(TestDialer)
#include "tst_callserver_dialer.moc"
