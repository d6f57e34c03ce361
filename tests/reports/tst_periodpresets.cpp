// The period presets run on the server with its clock pinned, and the one-month rule.

#include "platform/db/Connection.h"
#include "platform/db/Query.h"
#include "reports/PeriodPresets.h"
#include "support/DbFixture.h"
#include "support/ScriptedPrompt.h"
#include "support/TestMain.h"

#include <QDateEdit>
#include <QTest>

using namespace Qt::StringLiterals;
using reports::PresetVariant;

// Registers the enum with the meta-type system so a QTest data column and QFETCH can carry it.
Q_DECLARE_METATYPE(reports::PresetVariant)

class TestPeriodPresets : public QObject
{
    Q_OBJECT
    testsupport::DbFixture fx {u"presets"_s};
    // One connection for the whole case; each preset runs its statement here with the clock
    // pinned.
    db::Connection conn;

private slots:
    void initTestCase()
    {
        QVERIFY2(fx.recreate(), qPrintable(fx.lastError()));
        // On failure the message carries the connection's error.
        QVERIFY2(conn.open(fx.serverSettings()), qPrintable(conn.lastError().message));
    }

    void presets_data()
    {
        QTest::addColumn<PresetVariant>("variant");
        QTest::addColumn<QString>("now");
        QTest::addColumn<QString>("item");
        QTest::addColumn<QString>("begin");
        QTest::addColumn<QString>("end"); // empty: the variant has no end date

        // Variant A starts weeks on Monday: Sunday 03-08 still belongs to the week from 03-02.
        // Variant B starts them on Sunday: 03-08 opens a new week, and Saturday 03-07 closes the
        // week from 03-01. Variant C fills only the begin date. 2024-02-29 checks a leap-year
        // February.
        const auto A = PresetVariant::A, B = PresetVariant::B, C = PresetVariant::C;
        struct Row
        {
            PresetVariant v;
            const char *now, *item, *begin, *end;
        };
        // 2026-03-02 is a Monday, 03-07 a Saturday, 03-08 and 03-01 Sundays,
        // 2026-01-01 a Thursday. Late clock times check that only the date part counts.
        const Row rows[] = {
            {A, "2026-03-02 09:15:00", "오늘", "2026-03-02", "2026-03-02"},
            {A, "2026-03-02 09:15:00", "어제", "2026-03-01", "2026-03-01"},
            {A, "2026-03-02 09:15:00", "그제", "2026-02-28", "2026-02-28"},
            {A, "2026-03-02 23:59:59", "이번주", "2026-03-02", "2026-03-02"},
            {A, "2026-03-02 23:59:59", "지난주", "2026-02-23", "2026-03-01"},
            {A, "2026-03-02 09:15:00", "이번달", "2026-03-01", "2026-03-02"},
            {A, "2026-03-02 09:15:00", "지닌달", "2026-02-01", "2026-02-28"},
            {A, "2026-03-08 23:59:59", "이번주", "2026-03-02", "2026-03-08"},
            {A, "2026-03-08 00:00:00", "지난주", "2026-02-23", "2026-03-01"},
            {A, "2026-03-07 12:00:00", "이번주", "2026-03-02", "2026-03-07"},
            {A, "2026-03-01 00:00:01", "이번달", "2026-03-01", "2026-03-01"},
            {A, "2026-03-01 00:00:01", "지닌달", "2026-02-01", "2026-02-28"},
            {A, "2024-03-01 10:00:00", "지닌달", "2024-02-01", "2024-02-29"},
            {A, "2026-01-01 10:00:00", "어제", "2025-12-31", "2025-12-31"},
            {A, "2026-01-01 10:00:00", "이번주", "2025-12-29", "2026-01-01"},
            {A, "2026-01-01 10:00:00", "지난주", "2025-12-22", "2025-12-28"},
            {A, "2026-01-01 10:00:00", "이번달", "2026-01-01", "2026-01-01"},
            {A, "2026-01-01 10:00:00", "지닌달", "2025-12-01", "2025-12-31"},

            {B, "2026-03-08 09:15:00", "오늘", "2026-03-08", "2026-03-08"},
            {B, "2026-03-08 09:15:00", "어제", "2026-03-07", "2026-03-07"},
            {B, "2026-03-08 09:15:00", "이번주", "2026-03-08", "2026-03-08"},
            {B, "2026-03-08 09:15:00", "지난주", "2026-03-01", "2026-03-07"},
            {B, "2026-03-07 23:59:59", "이번주", "2026-03-01", "2026-03-07"},
            {B, "2026-03-07 23:59:59", "지난주", "2026-02-22", "2026-02-28"},
            {B, "2026-03-02 09:15:00", "이번주", "2026-03-01", "2026-03-02"},
            {B, "2026-03-02 09:15:00", "이번달", "2026-03-01", "2026-03-02"},
            {B, "2026-03-01 09:15:00", "이번달", "2026-03-01", "2026-03-01"},
            {B, "2026-03-01 09:15:00", "지닌달", "2026-02-01", "2026-02-28"},
            {B, "2026-01-01 09:15:00", "어제", "2025-12-31", "2025-12-31"},
            {B, "2026-01-01 09:15:00", "이번달", "2026-01-01", "2026-01-01"},
            {B, "2026-01-01 09:15:00", "지닌달", "2025-12-01", "2025-12-31"},

            {C, "2026-03-02 09:15:00", "오늘", "2026-03-02", ""},
            {C, "2026-03-02 09:15:00", "어제부터", "2026-03-01", ""},
            {C, "2026-03-02 09:15:00", "그제부터", "2026-02-28", ""},
            {C, "2026-03-02 23:59:59", "이번주부터", "2026-03-02", ""},
            {C, "2026-03-02 23:59:59", "지난주부터", "2026-02-23", ""},
            {C, "2026-03-08 09:15:00", "이번주부터", "2026-03-02", ""},
            {C, "2026-03-07 09:15:00", "지난주부터", "2026-02-23", ""},
            {C, "2026-03-02 09:15:00", "이번달부터", "2026-03-01", ""},
            {C, "2026-03-02 09:15:00", "지난달부터", "2026-02-01", ""},
            {C, "2026-03-01 09:15:00", "이번달부터", "2026-03-01", ""},
            {C, "2026-01-01 09:15:00", "이번주부터", "2025-12-29", ""},
            {C, "2026-01-01 09:15:00", "이번달부터", "2026-01-01", ""},
            {C, "2026-01-01 09:15:00", "지난달부터", "2025-12-01", ""},
        };
        // Tags read "<letter> <now> <item>". The letter is taken from "ABC" by the variant's
        // integer value.
        for (const Row &r : rows)
            QTest::addRow("%c %s %s", "ABC"[int(r.v)], r.now, r.item)
                << r.v << QString::fromLatin1(r.now) << QString::fromUtf8(r.item)
                << QString::fromLatin1(r.begin) << QString::fromLatin1(r.end);
    }

    void presets()
    {
        QFETCH(PresetVariant, variant);
        QFETCH(QString, now);
        QFETCH(QString, item);
        QFETCH(QString, begin);
        QFETCH(QString, end);

        // The label's position in the variant's list is the index SetTerm takes; an unknown label
        // fails and prints its text.
        const int index = reports::presetItems(variant).indexOf(item);
        QVERIFY2(index >= 0, qPrintable(item));
        // The clock is pinned before SetTerm because the presets read the server's date.
        QVERIFY(testsupport::DbFixture::pinClock(conn, now));

        // Pickers start on a date far from every expected one, so a picker left
        // alone shows up.
        const QDate untouched(2000, 1, 1);
        QDateEdit dpFrom(untouched), dpTo(untouched);
        // A scratch query that SetTerm borrows to run the preset statement.
        db::Query scratch(&conn);
        testsupport::ScriptedPrompt prompt;
        // A null parent is used for any box SetTerm raises.
        QVERIFY(reports::SetTerm(nullptr, variant, index, scratch, &dpFrom, &dpTo));
        QVERIFY(prompt.shown.isEmpty());
        QCOMPARE(dpFrom.date().toString(u"yyyy-MM-dd"_s), begin);
        // Variant C leaves dpTo at the untouched date.
        QCOMPARE(dpTo.date(), end.isEmpty() ? untouched : QDate::fromString(end, u"yyyy-MM-dd"_s));
        // After success SetTerm leaves the scratch query with no statement and closed.
        QVERIFY(scratch.sql().isEmpty());
        QVERIFY(!scratch.isOpen());
    }

    void itemsPerVariant()
    {
        // A has seven labels including 그제. B has six and no 그제, so its valid indexes are 0 to 5.
        // C's labels end in 부터.
        QCOMPARE(reports::presetItems(PresetVariant::A),
                 (QStringList {u"오늘"_s, u"어제"_s, u"그제"_s, u"이번주"_s, u"지난주"_s,
                               u"이번달"_s, u"지닌달"_s}));
        QCOMPARE(reports::presetItems(PresetVariant::B),
                 (QStringList {u"오늘"_s, u"어제"_s, u"이번주"_s, u"지난주"_s, u"이번달"_s,
                               u"지닌달"_s}));
        QCOMPARE(reports::presetItems(PresetVariant::C),
                 (QStringList {u"오늘"_s, u"어제부터"_s, u"그제부터"_s, u"이번주부터"_s,
                               u"지난주부터"_s, u"이번달부터"_s, u"지난달부터"_s}));
    }

    // A failing preset reaches the standard error box, leaves the pickers alone
    // and still clears the scratch query.
    void failureClearsScratch()
    {
        // A second connection, so closing it leaves conn usable for later tests.
        db::Connection lost;
        QVERIFY(lost.open(fx.serverSettings()));
        QVERIFY(testsupport::DbFixture::pinClock(lost, u"2026-03-02 09:15:00"_s));
        db::Query scratch(&lost);
        // The scratch query is opened with a statement so the test can see SetTerm clear it.
        scratch.setSql(u"SELECT 1"_s);
        QVERIFY(scratch.open());
        // Closing after the open makes the preset's own statement fail.
        lost.close();

        const QDate before(2025, 5, 5);
        QDateEdit dpFrom(before), dpTo(before);
        testsupport::ScriptedPrompt prompt;
        // Index 1 of variant A is 어제; SetTerm returns false.
        QVERIFY(!reports::SetTerm(nullptr, PresetVariant::A, 1, scratch, &dpFrom, &dpTo));
        QCOMPARE(prompt.kinds(), QStringList {u"standardError"_s});
        // The box detail is exactly the statement that variant A, index 1 runs.
        QCOMPARE(prompt.shown[0].detail, reports::presetStatement(PresetVariant::A, 1));
        QCOMPARE(dpFrom.date(), before);
        QCOMPARE(dpTo.date(), before);
        QVERIFY(scratch.sql().isEmpty());
        QVERIFY(!scratch.isOpen());

        // An index outside the list is refused the same way.
        db::Query other(&conn);
        other.setSql(u"SELECT 1"_s);
        // B has six labels, so index 6 is one past the end.
        QVERIFY(!reports::SetTerm(nullptr, PresetVariant::B, 6, other, &dpFrom, &dpTo));
        QVERIFY(other.sql().isEmpty());
    }

    void oneMonthRule_data()
    {
        QTest::addColumn<QDate>("from");
        QTest::addColumn<QDate>("to");
        QTest::addColumn<bool>("allowed");
        // January 1 to February 1 is 31 days apart and allowed; one more day is refused.
        QTest::newRow("31 days") << QDate(2026, 1, 1) << QDate(2026, 2, 1) << true;
        QTest::newRow("32 days") << QDate(2026, 1, 1) << QDate(2026, 2, 2) << false;
        QTest::newRow("same day") << QDate(2026, 3, 2) << QDate(2026, 3, 2) << true;
        // A from date after the to date is not refused.
        QTest::newRow("reversed") << QDate(2026, 3, 2) << QDate(2025, 1, 1) << true;
        // December 15 to January 16 is 32 days apart across the year change, so it is refused.
        QTest::newRow("over a year end") << QDate(2025, 12, 15) << QDate(2026, 1, 16) << false;
    }

    void oneMonthRule()
    {
        QFETCH(QDate, from);
        QFETCH(QDate, to);
        QFETCH(bool, allowed);
        testsupport::ScriptedPrompt prompt;
        QCOMPARE(reports::checkSearchPeriod(nullptr, from, to), allowed);
        if (allowed) {
            QVERIFY(prompt.shown.isEmpty());
        } else {
            // The refusal uses the plain message kind, not standardError.
            QCOMPARE(prompt.kinds(), QStringList {u"message"_s});
            QCOMPARE(prompt.texts(), QStringList {u"검색기간을 1개월입니다."_s});
        }
    }

    // An empty time releases the pin on conn once all tests have run.
    void cleanupTestCase() { testsupport::DbFixture::pinClock(conn, QString()); }
};

VANTO_TEST_MAIN(TestPeriodPresets)
#include "tst_periodpresets.moc"
