/*
 * Checks the text helpers from core/TextUtils.h against fixed tables of input and expected text.
 * The tables cover formatting second counts and dates, second counts read from times, dashes
 * inserted into stored phone numbers and digits pulled out of typed ones. The helpers that read
 * the clock themselves are checked between two readings of the local clock and retried when the
 * day turns over. initTestCase first moves the process to a zone nine hours from UTC, so a helper
 * reading UTC would fail those checks.
 */
#include "core/TextUtils.h"
#include "support/TestMain.h"

#include <QTest>

#include <cstdlib>
#include <ctime>

class TestTextUtils : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();

    void sec2Time_data();
    void sec2Time();

    void getSec5Int_data();
    void getSec5Int();
    void getSec5IntReadsLocalClock();

    void getLDate5Str_data();
    void getLDate5Str();
    void getLDate5StrReadsLocalDate();

    void addToHiphone_data();
    void addToHiphone();

    void transNumber_data();
    void transNumber();
};

void TestTextUtils::initTestCase()
{
    // A zone nine hours from UTC, so that reading the UTC clock instead of the local one
    // shows in the clock-reading tests.
    qputenv("TZ", "Asia/Seoul");
    // tzset() makes the C library take up the new TZ value at once, before any test slot reads the
    // local clock.
    tzset();
}

void TestTextUtils::sec2Time_data()
{
    QTest::addColumn<int>("seconds");
    QTest::addColumn<QString>("expected");

    QTest::newRow("zero") << 0 << QStringLiteral("00:00:00");
    QTest::newRow("one minute past eight") << 28860 << QStringLiteral("08:01:00");
    QTest::newRow("seconds only") << 59 << QStringLiteral("00:00:59");
    QTest::newRow("last second of the first hour") << 3599 << QStringLiteral("00:59:59");
    QTest::newRow("one hour") << 3600 << QStringLiteral("01:00:00");
    // 52632 = 14 × 3600 + 37 × 60 + 12, giving 14:37:12.
    QTest::newRow("all three parts") << 52632 << QStringLiteral("14:37:12");
    QTest::newRow("last second of the day") << 86399 << QStringLiteral("23:59:59");
    // Hours are not wrapped at 24 and may grow past two digits: 360061 = 100 × 3600 + 61 gives
    // 100:01:01.
    QTest::newRow("a whole day, no wrap") << 86400 << QStringLiteral("24:00:00");
    QTest::newRow("25 hours") << 90000 << QStringLiteral("25:00:00");
    QTest::newRow("three-digit hours") << 360061 << QStringLiteral("100:01:01");
}

void TestTextUtils::sec2Time()
{
    QFETCH(int, seconds);
    QFETCH(QString, expected);
    QCOMPARE(Sec2Time(seconds), expected);
}

void TestTextUtils::getSec5Int_data()
{
    QTest::addColumn<QTime>("time");
    QTest::addColumn<int>("expected");

    QTest::newRow("midnight") << QTime(0, 0) << 0;
    // Milliseconds are dropped, not rounded: 999 ms past midnight still counts as 0, and
    // 23:59:59.999 gives 86399.
    QTest::newRow("milliseconds dropped") << QTime(0, 0, 0, 999) << 0;
    QTest::newRow("afternoon") << QTime(14, 37, 12, 500) << 52632;
    QTest::newRow("last second") << QTime(23, 59, 59, 999) << 86399;
}

void TestTextUtils::getSec5Int()
{
    QFETCH(QTime, time);
    QFETCH(int, expected);
    QCOMPARE(GetSec5Int(time), expected);
}

void TestTextUtils::getSec5IntReadsLocalClock()
{
    // Bracket the call with readings of the local clock; retry when midnight falls between.
    for (int attempt = 0; attempt < 3; ++attempt) {
        const QTime before = QTime::currentTime();
        const int now = GetSec5Int();
        const QTime after = QTime::currentTime();
        // A later reading smaller than the earlier one means midnight passed between them, which
        // no result could satisfy.
        if (after < before)
            continue;
        // Whole seconds by integer division, matching the truncation above; a helper reading UTC
        // would be off by 32400 seconds in this zone and fall outside the bracket.
        QVERIFY2(now >= before.msecsSinceStartOfDay() / 1000 &&
                     now <= after.msecsSinceStartOfDay() / 1000,
                 qPrintable(QString::number(now)));
        return;
    }
    // Reached only after three attempts in a row crossed midnight.
    QFAIL("the clock kept passing midnight");
}

void TestTextUtils::getLDate5Str_data()
{
    QTest::addColumn<QDateTime>("now");
    QTest::addColumn<int>("offset");
    QTest::addColumn<QString>("expected");

    // Only the date part of now, moved by offset days, should appear; rows late in the evening
    // check that the time of day never pushes it to the next day.
    const QDateTime morning(QDate(2026, 3, 2), QTime(9, 15));
    QTest::newRow("today") << morning << 0 << QStringLiteral("2026-03-02");
    QTest::newRow("tomorrow") << morning << 1 << QStringLiteral("2026-03-03");
    QTest::newRow("back over a month end") << morning << -2 << QStringLiteral("2026-02-28");
    QTest::newRow("leap day") << QDateTime(QDate(2024, 2, 28), QTime(23, 59, 59)) << 1
                              << QStringLiteral("2024-02-29");
    QTest::newRow("into a new year")
        << QDateTime(QDate(2025, 12, 31), QTime(12, 0)) << 1 << QStringLiteral("2026-01-01");
    // The 365 days ahead cross no leap day, so the same calendar day a year on is expected.
    QTest::newRow("a year ahead") << morning << 365 << QStringLiteral("2027-03-02");
    QTest::newRow("just before midnight")
        << QDateTime(QDate(2026, 7, 9), QTime(23, 59, 59)) << 0 << QStringLiteral("2026-07-09");
}

void TestTextUtils::getLDate5Str()
{
    QFETCH(QDateTime, now);
    QFETCH(int, offset);
    QFETCH(QString, expected);
    // The moment is passed in, so these rows do not depend on the clock.
    QCOMPARE(GetLDate5Str(offset, now), expected);
}

void TestTextUtils::getLDate5StrReadsLocalDate()
{
    // Reads today's date before and after both calls; if it changed in between, the expected texts
    // would be ambiguous and the attempt is repeated.
    for (int attempt = 0; attempt < 3; ++attempt) {
        const QDate before = QDate::currentDate();
        const QString today = GetLDate5Str(0);
        const QString yesterday = GetLDate5Str(-1);
        if (QDate::currentDate() != before)
            continue;
        QCOMPARE(today, before.toString(QStringLiteral("yyyy-MM-dd")));
        QCOMPARE(yesterday, before.addDays(-1).toString(QStringLiteral("yyyy-MM-dd")));
        return;
    }
    QFAIL("the date kept changing");
}

void TestTextUtils::addToHiphone_data()
{
    // Texts shorter than 5 characters stay as they are, 8 characters split 4-4, a leading '0' with
    // 9 to 11 characters gives three groups, and the rows for 5, 9 and 11 characters without a
    // leading '0' expect two groups, the last of 4.
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("shown");

    // Three groups: "02" numbers.
    QTest::newRow("02, 10 digits")
        << QStringLiteral("0212345678") << QStringLiteral("02-1234-5678");
    // After "02" the last group takes four characters and the middle what is left: 9 characters
    // give 2-3-4, 11 give 2-5-4.
    QTest::newRow("02, 9 digits") << QStringLiteral("021234567") << QStringLiteral("02-123-4567");
    QTest::newRow("02, 11 digits")
        << QStringLiteral("02123456789") << QStringLiteral("02-12345-6789");
    // Three groups: other numbers with a leading 0.
    QTest::newRow("mobile, 11 digits")
        << QStringLiteral("01012345678") << QStringLiteral("010-1234-5678");
    // Other leading-'0' numbers take a three-character first group: 10 characters give 3-3-4, 11
    // give 3-4-4.
    QTest::newRow("area 031, 10 digits")
        << QStringLiteral("0311234567") << QStringLiteral("031-123-4567");
    QTest::newRow("nine zeros") << QStringLiteral("000000000") << QStringLiteral("000-00-0000");
    // Only the first two characters are compared with "02"; here the '2' is third, so the
    // three-character first group applies.
    QTest::newRow("0 then 2 later")
        << QStringLiteral("0021234567") << QStringLiteral("002-123-4567");
    // The grouping looks only at length and leading characters, not at whether the characters are
    // digits.
    QTest::newRow("not checked for digits")
        << QStringLiteral("0a0bcdefgh") << QStringLiteral("0a0-bcd-efgh");
    // Two groups.
    QTest::newRow("9 without leading 0")
        << QStringLiteral("123456789") << QStringLiteral("12345-6789");
    QTest::newRow("11 without leading 0")
        << QStringLiteral("82101234567") << QStringLiteral("8210123-4567");
    QTest::newRow("8 digits") << QStringLiteral("15881234") << QStringLiteral("1588-1234");
    // At 8 characters even a leading "02" or "0" is split 4-4.
    QTest::newRow("8 starting 02") << QStringLiteral("02123456") << QStringLiteral("0212-3456");
    QTest::newRow("8 starting 0") << QStringLiteral("01234567") << QStringLiteral("0123-4567");
    QTest::newRow("5 characters") << QStringLiteral("12345") << QStringLiteral("1-2345");
    // No dash.
    QTest::newRow("4 characters") << QStringLiteral("0123") << QStringLiteral("0123");
    QTest::newRow("1 character") << QStringLiteral("0") << QStringLiteral("0");
    QTest::newRow("empty") << QString() << QString();
}

void TestTextUtils::addToHiphone()
{
    QFETCH(QString, stored);
    QFETCH(QString, shown);
    QCOMPARE(AddToHiphone(stored), shown);
}

void TestTextUtils::transNumber_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("digits");

    // Only ASCII '0' to '9' survive, in their original order; separators, brackets, letters and
    // whitespace are all removed.
    QTest::newRow("dashes, brackets, spaces")
        << QStringLiteral("(02) 123-4567 ") << QStringLiteral("021234567");
    QTest::newRow("mobile with dashes")
        << QStringLiteral("010-1234-5678") << QStringLiteral("01012345678");
    QTest::newRow("quotes and dots")
        << QStringLiteral("\"010.1234.5678\"") << QStringLiteral("01012345678");
    QTest::newRow("letters between") << QStringLiteral("tel:0a1b0") << QStringLiteral("010");
    QTest::newRow("several fields") << QStringLiteral("010-1,x,22") << QStringLiteral("010122");
    // Digits from other scripts are removed like any other character, leaving only the ASCII
    // "1234".
    QTest::newRow("full-width digits dropped")
        << QString::fromUtf8("０１０-1234") << QStringLiteral("1234");
    QTest::newRow("Arabic-Indic digits dropped")
        << QString::fromUtf8("\xd9\xa0\xd9\xa1 5") << QStringLiteral("5");
    QTest::newRow("Hangul dropped")
        << QString::fromUtf8("전화 02-1234") << QStringLiteral("021234");
    QTest::newRow("tab and CR") << QStringLiteral("\t0101\r") << QStringLiteral("0101");
    // A text without any ASCII digit gives an empty result.
    QTest::newRow("no digit") << QStringLiteral("번호없음") << QString();
    QTest::newRow("empty") << QString() << QString();
}

void TestTextUtils::transNumber()
{
    QFETCH(QString, text);
    QFETCH(QString, digits);
    QCOMPARE(TransNumber(text), digits);
}

VANTO_TEST_APPLESS_MAIN(TestTextUtils)
#include "tst_textutils.moc"
