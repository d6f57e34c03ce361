// Number masks, the record position text and the unbound grid: no database needed.
#include "platform/grid/NumberMask.h"
#include "platform/grid/RecordPositionLabel.h"
#include "platform/grid/StaticGrid.h"
#include "support/TestMain.h"

#include <QHeaderView>
#include <QScrollBar>
#include <QtTest>

using namespace grid;

// Checks formatNumber on integers and doubles, formatNumberText on cell text,
// RecordPositionLabel::format, and StaticGrid's text, alignment, row heights and width spreading,
// all without a database.
class TestGridFormat : public QObject
{
    Q_OBJECT
private slots:
    void integerMask_data();
    void integerMask();
    void floatMask_data();
    void floatMask();
    void cellText_data();
    void cellText();
    void positionText_data();
    void positionText();
    void staticGridNumbersAndAlignment();
    void staticGridHeights();
    void staticGridSpreadsWidth();
};

void TestGridFormat::integerMask_data()
{
    // As the rows show, "," groups thousands, a run of 0 sets the minimum digits, ".00" adds fixed
    // decimals, other characters such as % are copied as they stand, and an empty mask gives plain
    // digits.
    QTest::addColumn<qint64>("value");
    QTest::addColumn<QString>("mask");
    QTest::addColumn<QString>("expected");
    QTest::newRow("thousands") << qint64(1234567) << QStringLiteral("#,0")
                               << QStringLiteral("1,234,567");
    QTest::newRow("thousands, three digits")
        << qint64(999) << QStringLiteral("#,0") << QStringLiteral("999");
    QTest::newRow("thousands, exactly 1000")
        << qint64(1000) << QStringLiteral("#,0") << QStringLiteral("1,000");
    QTest::newRow("thousands, zero") << qint64(0) << QStringLiteral("#,0") << QStringLiteral("0");
    QTest::newRow("thousands, negative")
        << qint64(-1234) << QStringLiteral("#,0") << QStringLiteral("-1,234");
    QTest::newRow("thousands, negative 100")
        << qint64(-100) << QStringLiteral("#,0") << QStringLiteral("-100");
    QTest::newRow("two digits, 5") << qint64(5) << QStringLiteral("00") << QStringLiteral("05");
    QTest::newRow("two digits, 0") << qint64(0) << QStringLiteral("00") << QStringLiteral("00");
    QTest::newRow("two digits, 123")
        << qint64(123) << QStringLiteral("00") << QStringLiteral("123");
    // The minus sign stays outside the padding: -5 under 00 is -05.
    QTest::newRow("two digits, -5") << qint64(-5) << QStringLiteral("00") << QStringLiteral("-05");
    QTest::newRow("no mask") << qint64(1234567) << QString() << QStringLiteral("1234567");
    QTest::newRow("no mask, negative") << qint64(-42) << QString() << QStringLiteral("-42");
    QTest::newRow("decimals on integer")
        << qint64(1234) << QStringLiteral("#,0.00") << QStringLiteral("1,234.00");
    QTest::newRow("literal suffix") << qint64(12) << QStringLiteral("0%") << QStringLiteral("12%");
    // The lowest qint64 has no positive counterpart, so this row checks that grouping handles the
    // full magnitude.
    QTest::newRow("lowest qint64") << std::numeric_limits<qint64>::min() << QStringLiteral("#,0")
                                   << QStringLiteral("-9,223,372,036,854,775,808");
}

void TestGridFormat::integerMask()
{
    QFETCH(qint64, value);
    QFETCH(QString, mask);
    QFETCH(QString, expected);
    QCOMPARE(formatNumber(value, mask), expected);
}

void TestGridFormat::floatMask_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<QString>("mask");
    QTest::addColumn<QString>("expected");
    // A mask without decimals rounds the fraction away rather than showing it.
    QTest::newRow("thousands drops fraction")
        << 1234567.4 << QStringLiteral("#,0") << QStringLiteral("1,234,567");
    QTest::newRow("thousands rounds up")
        << 999.6 << QStringLiteral("#,0") << QStringLiteral("1,000");
    // Halves round away from zero in both directions: 2.5 to 3 and -2.5 to -3.
    QTest::newRow("half rounds away from zero")
        << 2.5 << QStringLiteral("#,0") << QStringLiteral("3");
    QTest::newRow("negative half") << -2.5 << QStringLiteral("#,0") << QStringLiteral("-3");
    QTest::newRow("two decimals") << 1234.5 << QStringLiteral("#,0.00")
                                  << QStringLiteral("1,234.50");
    // # decimals are optional: trailing zeros are dropped, and the point goes too when none
    // remain.
    QTest::newRow("optional decimals trimmed")
        << 2.5 << QStringLiteral("0.##") << QStringLiteral("2.5");
    QTest::newRow("optional decimals all zero")
        << 2.0 << QStringLiteral("0.##") << QStringLiteral("2");
    // -1234.25 to one decimal is -1,234.3, again rounding away from zero.
    QTest::newRow("negative") << -1234.25 << QStringLiteral("#,0.0") << QStringLiteral("-1,234.3");
    // A negative value that rounds to zero, and negative zero itself, show no minus sign.
    QTest::newRow("negative rounding to zero")
        << -0.001 << QStringLiteral("0.00") << QStringLiteral("0.00");
    QTest::newRow("negative zero") << -0.0 << QStringLiteral("#,0") << QStringLiteral("0");
    QTest::newRow("two digits") << 7.0 << QStringLiteral("00") << QStringLiteral("07");
    QTest::newRow("no mask") << 2.5 << QString() << QStringLiteral("2.5");
}

void TestGridFormat::floatMask()
{
    QFETCH(double, value);
    QFETCH(QString, mask);
    QFETCH(QString, expected);
    QCOMPARE(formatNumber(value, mask), expected);
}

void TestGridFormat::cellText_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("mask");
    QTest::addColumn<QString>("expected");
    // Empty text counts as zero under any mask.
    QTest::newRow("empty is zero") << QString() << QStringLiteral("#,0") << QStringLiteral("0");
    QTest::newRow("empty is zero, two digits")
        << QString() << QStringLiteral("00") << QStringLiteral("00");
    // 9007199254740993 is 2^53 + 1, which a double cannot hold; the expected digits show the text
    // is not rounded as a double would be.
    QTest::newRow("big integer stays exact")
        << QStringLiteral("9007199254740993") << QStringLiteral("#,0")
        << QStringLiteral("9,007,199,254,740,993");
    // Decimal text is rounded by the mask: 1234.50 under #,0 becomes 1,235.
    QTest::newRow("decimal text") << QStringLiteral("1234.50") << QStringLiteral("#,0")
                                  << QStringLiteral("1,235");
    // Text that is not a number is shown unchanged.
    QTest::newRow("not a number") << QStringLiteral("n/a") << QStringLiteral("#,0")
                                  << QStringLiteral("n/a");
}

void TestGridFormat::cellText()
{
    QFETCH(QString, text);
    QFETCH(QString, mask);
    QFETCH(QString, expected);
    QCOMPARE(formatNumberText(text, mask), expected);
}

void TestGridFormat::positionText_data()
{
    QTest::addColumn<qint64>("position");
    QTest::addColumn<qint64>("count");
    QTest::addColumn<QString>("expected");
    // format shows the position and count as given, each with thousand separators, and 0/0 when
    // empty.
    QTest::newRow("empty") << qint64(0) << qint64(0) << QStringLiteral("0/0");
    QTest::newRow("small") << qint64(3) << qint64(12) << QStringLiteral("3/12");
    QTest::newRow("thousands") << qint64(1024) << qint64(1500) << QStringLiteral("1,024/1,500");
    QTest::newRow("million") << qint64(1234) << qint64(1000000)
                             << QStringLiteral("1,234/1,000,000");
}

void TestGridFormat::positionText()
{
    QFETCH(qint64, position);
    QFETCH(qint64, count);
    QFETCH(QString, expected);
    QCOMPARE(RecordPositionLabel::format(position, count), expected);
}

void TestGridFormat::staticGridNumbersAndAlignment()
{
    // In a 3 by 3 grid each column has a header, an alignment and an optional mask that setNumber
    // applies.
    StaticGrid g(3, 3);
    g.setColumn(0, QStringLiteral("#"), Qt::AlignCenter);
    g.setColumn(1, QStringLiteral("calls"), Qt::AlignRight, QStringLiteral("#,0"));
    g.setColumn(2, QStringLiteral("valid"), Qt::AlignRight);
    g.setText(0, 0, QStringLiteral("01"));
    g.setNumber(0, 1, qint64(12345));
    g.setNumber(0, 2, qint64(12345));
    QCOMPARE(g.text(0, 0), QStringLiteral("01"));
    QCOMPARE(g.text(0, 1), QStringLiteral("12,345"));
    // Column 2 has no mask, so the same number shows plain.
    QCOMPARE(g.text(0, 2), QStringLiteral("12345"));
    QCOMPARE(g.text(1, 1), QString()); // never written
    QCOMPARE(Qt::Alignment(g.item(0, 0)->textAlignment()) & Qt::AlignHorizontal_Mask,
             Qt::AlignHCenter);
    QCOMPARE(Qt::Alignment(g.item(0, 1)->textAlignment()) & Qt::AlignHorizontal_Mask,
             Qt::AlignRight);
    // Writing a cell again replaces its text and keeps the column's alignment.
    g.setNumber(0, 1, qint64(7));
    QCOMPARE(g.text(0, 1), QStringLiteral("7"));
    QCOMPARE(Qt::Alignment(g.item(0, 1)->textAlignment()) & Qt::AlignHorizontal_Mask,
             Qt::AlignRight);
    // The grid offers the user no edit triggers.
    QVERIFY(g.editTriggers() == QAbstractItemView::NoEditTriggers);
}

void TestGridFormat::staticGridHeights()
{
    // Twenty rows of 22, a last row of 22 + 11 = 33 and a header of 26, inside a frame on both
    // sides, give the contentHeight compared below.
    StaticGrid g(21, 9);
    g.setHeaderHeight(26);
    g.setUniformRowHeight(22);
    g.setLastRowExtra(11);
    QCOMPARE(g.rowHeight(0), 22);
    QCOMPARE(g.rowHeight(19), 22);
    QCOMPARE(g.rowHeight(20), 33);
    QCOMPARE(g.contentHeight(), 2 * g.frameWidth() + 26 + 20 * 22 + 33);

    // A grid of that height, its columns spread over its width, shows every row
    // without a scroll bar.
    g.setFixedSize(700, g.contentHeight());
    // Columns are spread over the width left inside the frame.
    g.spreadColumnWidths(700 - 2 * g.frameWidth());
    g.show();
    QVERIFY(QTest::qWaitForWindowExposed(&g));
    // The viewport's last pixel row falls in row 20 and the vertical scroll bar has no range.
    QCOMPARE(g.rowAt(g.viewport()->height() - 1), 20);
    QCOMPARE(g.verticalScrollBar()->maximum(), 0);

    // Growing the grid moves the extra height to the new last row.
    g.setRowCount(22);
    // After growing to 22 rows, row 20 is back to 22 and the new last row 21 holds the 33.
    QCOMPARE(g.rowHeight(20), 22);
    QCOMPARE(g.rowHeight(21), 33);
}

void TestGridFormat::staticGridSpreadsWidth()
{
    // One row and ten columns, with column 3 hidden.
    StaticGrid g(1, 10);
    g.setColumnHidden(3, true);
    g.spreadColumnWidths(698);
    // 698 over 9 visible columns: the five leftmost get 78, the other four 77.
    const QList<int> expected {78, 78, 78, 78, 78, 77, 77, 77, 77};
    QList<int> widths;
    // Only visible columns are collected, in order, so the list lines up with expected.
    for (int c = 0; c < g.columnCount(); ++c) {
        if (!g.isColumnHidden(c))
            widths << g.columnWidth(c);
    }
    QCOMPARE(widths, expected);
}

VANTO_TEST_MAIN(TestGridFormat)
#include "tst_grid_format.moc"
