/*
 * Qt Test cases for the ui layer's wait cursor and layout helpers. The WaitCursor cases watch the
 * application's override cursor through overrideShape while guards nest, restore early or unwind
 * through an exception. The pure helpers (margins, grid rows, column widths) are driven by data
 * tables whose rows give the inputs and the expected result. The widget helpers are applied to
 * real windows, which are shown and settled with processEvents before their geometry is checked.
 * Each test builds its own widgets, and each WaitCursor case ends with no override cursor set.
 */
#include "platform/ui/Layout.h"
#include "platform/ui/WaitCursor.h"
#include "support/TestMain.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QScreen>
#include <QStandardItemModel>
#include <QTableView>
#include <QTest>
#include <QVBoxLayout>

#include <algorithm>
#include <numeric>
#include <stdexcept>

namespace {

// The shape of the cursor the application shows over its windows; -1 for none set.
int overrideShape()
{
    const QCursor *cursor = QGuiApplication::overrideCursor();
    return cursor ? int(cursor->shape()) : -1;
}

// Throws while a WaitCursor is alive, so the caller can check that unwinding the stack takes the
// cursor away again.
void longOperationThatFails()
{
    ui::WaitCursor wait;
    throw std::runtime_error("connection lost");
}

} // namespace

class TestUiLayout : public QObject
{
    Q_OBJECT

private slots:
    void waitCursorRestoresWhateverHappens();
    void waitCursorEarlyRestoreLeavesOuterAlone();

    void centredLeftMargin_data();
    void centredLeftMargin();
    void centrePairFollowsTheBar();

    void toolbarRightMargin_data();
    void toolbarRightMargin();

    void gridRowsWithin_data();
    void gridRowsWithin();
    void sizeForGridRowsShowsWholeRows_data();
    void sizeForGridRowsShowsWholeRows();

    void equalColumnWidths_data();
    void equalColumnWidths();
    void gridWidthEqualSkipsHiddenColumns();
};

// A default WaitCursor shows Qt::WaitCursor and a Database one shows Qt::BusyCursor; the end of
// the inner guard must bring back the outer shape rather than clear the cursor, and the end of the
// outer guard must leave no override at all.
void TestUiLayout::waitCursorRestoresWhateverHappens()
{
    QCOMPARE(overrideShape(), -1);
    {
        ui::WaitCursor outer;
        QCOMPARE(overrideShape(), int(Qt::WaitCursor));
        {
            ui::WaitCursor inner(ui::WaitCursor::Database);
            QCOMPARE(overrideShape(), int(Qt::BusyCursor));
        }
        QCOMPARE(overrideShape(), int(Qt::WaitCursor));
    }
    QCOMPARE(overrideShape(), -1);

    QVERIFY_THROWS_EXCEPTION(std::runtime_error, longOperationThatFails());
    QCOMPARE(overrideShape(), -1);
}

// restore() may run before the destructor and more than once: the second call and the later
// destructor of the inner guard must each do nothing, leaving the outer Database cursor until the
// outer guard restores it.
void TestUiLayout::waitCursorEarlyRestoreLeavesOuterAlone()
{
    ui::WaitCursor outer(ui::WaitCursor::Database);
    {
        ui::WaitCursor inner;
        inner.restore();
        QCOMPARE(overrideShape(), int(Qt::BusyCursor));
        inner.restore();
        QCOMPARE(overrideShape(), int(Qt::BusyCursor));
    }
    // Leaving the inner scope after its early restore must not take the outer cursor away.
    QCOMPARE(overrideShape(), int(Qt::BusyCursor));
    outer.restore();
    QCOMPARE(overrideShape(), -1);
}

void TestUiLayout::centredLeftMargin_data()
{
    QTest::addColumn<int>("bar");
    QTest::addColumn<int>("content");
    QTest::addColumn<int>("margin");

    // The expected margin is half the free width, cut toward zero: (400 - 160) / 2 = 120 and (499
    // - 75) / 2 = 212; content as wide as the bar or wider gives 0.
    QTest::newRow("even") << 400 << 160 << 120;
    QTest::newRow("odd difference rounds down") << 499 << 75 << 212;
    QTest::newRow("exact fit") << 150 << 150 << 0;
    QTest::newRow("too wide") << 100 << 160 << 0;
}

void TestUiLayout::centredLeftMargin()
{
    QFETCH(int, bar);
    QFETCH(int, content);
    QFETCH(int, margin);
    QCOMPARE(ui::centredLeftMargin(bar, content), margin);
}

void TestUiLayout::centrePairFollowsTheBar()
{
    QWidget dialog;
    auto *column = new QVBoxLayout(&dialog);
    column->setContentsMargins(0, 0, 0, 0);
    column->addStretch();
    auto *bar = new QWidget(&dialog);
    column->addWidget(bar);
    auto *row = new QHBoxLayout(bar);
    auto *ok = new QPushButton(QStringLiteral("OK"), bar);
    auto *cancel = new QPushButton(QStringLiteral("Cancel"), bar);
    ok->setFixedWidth(75);
    cancel->setFixedWidth(75);
    row->addWidget(ok);
    row->addWidget(cancel);

    // The pair is centred once, before the dialog is shown; the later resize to 700 checks that it
    // stays centred as the bar grows, without calling centrePair again.
    dialog.resize(401, 120);
    ui::centrePair(bar, ok, cancel);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));

    const auto checkCentred = [&]() {
        QApplication::processEvents();
        // Width the two buttons take together, from the left edge of OK to the right edge of
        // Cancel, including any spacing between them.
        const int pair = cancel->geometry().right() + 1 - ok->x();
        QCOMPARE(ok->x(), (bar->width() - pair) / 2);
        // The gap left of OK and the gap right of Cancel may differ by one pixel when the free
        // width is odd.
        QVERIFY(qAbs(ok->x() - (bar->width() - cancel->geometry().right() - 1)) <= 1);
    };
    checkCentred();
    QCOMPARE(ok->width(), 75); // the stretch after the pair keeps the buttons' width

    dialog.resize(700, 120);
    QTRY_COMPARE(bar->width(), 700);
    checkCentred();
}

void TestUiLayout::toolbarRightMargin_data()
{
    QTest::addColumn<int>("toolbar");
    QTest::addColumn<int>("button");
    QTest::addColumn<int>("count");
    QTest::addColumn<int>("margin");

    // Every expected margin equals (toolbar - count * (button + 1)) / 2 cut toward zero: (1000 -
    // 567) / 2 = 216, (1001 - 567) / 2 = 217, (566 - 567) / 2 = 0 and (500 - 567) / 2 = -33.
    QTest::newRow("seven of 80 in 1000") << 1000 << 80 << 7 << 216;
    QTest::newRow("odd rest rounds down") << 1001 << 80 << 7 << 217;
    QTest::newRow("exact fit") << 567 << 80 << 7 << 0;
    QTest::newRow("too narrow, toward zero") << 566 << 80 << 7 << 0;
    QTest::newRow("much too narrow") << 500 << 80 << 7 << -33;
}

void TestUiLayout::toolbarRightMargin()
{
    QFETCH(int, toolbar);
    QFETCH(int, button);
    QFETCH(int, count);
    QFETCH(int, margin);

    QCOMPARE(ui::centreToolbarRightMargin(toolbar, button, count), margin);

    QHBoxLayout layout;
    layout.setContentsMargins(3, 4, 5, 6);
    ui::applyToolbarRightMargin(&layout, toolbar, button, count);
    // applyToolbarRightMargin is expected to replace only the right margin and clamp it at zero,
    // so -33 becomes 0 while left, top and bottom stay 3, 4 and 6.
    QCOMPARE(layout.contentsMargins(), QMargins(3, 4, qMax(0, margin), 6));
}

void TestUiLayout::gridRowsWithin_data()
{
    QTest::addColumn<int>("header");
    QTest::addColumn<int>("row");
    QTest::addColumn<int>("wanted");
    QTest::addColumn<int>("screen");
    QTest::addColumn<int>("rows");
    QTest::addColumn<int>("height");

    // 25 rows of 18 + 1 under a 24-pixel header: 24 + 475 + 1 = 500.
    QTest::newRow("fits") << 24 << 18 << 25 << 1080 << 25 << 500;
    // 0.8 * 625 = 500: exactly at the limit still fits.
    QTest::newRow("at the limit") << 24 << 18 << 25 << 625 << 25 << 500;
    // 0.8 * 624 = 499.2: cut to (499.2 - 24) / 18 = 26.4 -> 26 rows (the cut divides by
    // the row height alone, so it may keep as many rows as wanted or more).
    QTest::newRow("just over") << 24 << 18 << 25 << 624 << 26 << 519;
    // 0.8 * 600 = 480: (480 - 24) / 18 = 25.33 -> 25.
    QTest::newRow("small screen") << 24 << 18 << 25 << 600 << 25 << 500;
    // 0.8 * 400 = 320: (320 - 24) / 18 = 16.4 -> 16.
    QTest::newRow("cut") << 24 << 18 << 25 << 400 << 16 << 329;
    // 0.8 * 400 = 320 holds 30 + 12 * 21 + 1 = 283, so all twelve rows stay; as in the rows above,
    // each row counts as its height plus one.
    QTest::newRow("twelve rows") << 30 << 20 << 12 << 400 << 12 << 283;
    // 0.8 * 300 = 240: (240 - 30) / 20 = 10.5 -> 10 rows, and 30 + 10 * 21 + 1 = 241.
    QTest::newRow("twelve rows cut") << 30 << 20 << 12 << 300 << 10 << 241;
    // 0.8 * 30 = 24 is less than the 30-pixel header, so no row fits; the height is still the
    // header plus one, 31.
    QTest::newRow("no room") << 30 << 20 << 12 << 30 << 0 << 31;
}

void TestUiLayout::gridRowsWithin()
{
    QFETCH(int, header);
    QFETCH(int, row);
    QFETCH(int, wanted);
    QFETCH(int, screen);
    QFETCH(int, rows);
    QFETCH(int, height);

    const ui::GridRows fit = ui::gridRowsWithin(header, row, wanted, screen);
    QCOMPARE(fit.rows, rows);
    QCOMPARE(fit.height, height);
}

void TestUiLayout::sizeForGridRowsShowsWholeRows_data()
{
    QTest::addColumn<int>("wanted");
    QTest::addColumn<int>("headerHeight"); // 0: the header's own
    QTest::newRow("few rows") << 5 << 0;
    QTest::newRow("more than the screen holds") << 200 << 0;
    QTest::newRow("header of fixed height") << 5 << 26;
}

void TestUiLayout::sizeForGridRowsShowsWholeRows()
{
    QFETCH(int, wanted);
    QFETCH(int, headerHeight);

    QWidget window;
    auto *layout = new QVBoxLayout(&window);
    auto *top = new QPushButton(QStringLiteral("toolbar"), &window);
    layout->addWidget(top);
    auto *grid = new QTableView(&window);
    layout->addWidget(grid);
    QStandardItemModel model(300, 3);
    grid->setModel(&model);
    grid->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    if (headerHeight)
        grid->horizontalHeader()->setFixedHeight(headerHeight);
    window.resize(400, 300);

    // sizeForGridRows runs before show(), so the check covers its sizing of a window not yet on
    // screen; it returns how many rows it made room for.
    const int rows = ui::sizeForGridRows(&window, grid, wanted);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QApplication::processEvents();

    const int screen = window.screen()->geometry().height();
    const int section = grid->verticalHeader()->defaultSectionSize();
    // Five rows are expected to fit; 200 rows of default height are expected to be cut to fewer,
    // but at least one.
    if (wanted == 5)
        QCOMPARE(rows, 5);
    else
        QVERIFY(rows > 0 && rows < wanted);
    // The viewport holds exactly the rows, no part row.
    QCOMPARE(grid->viewport()->height(), rows * section);
    // The grid may exceed four fifths of the screen height by at most one row.
    QVERIFY(grid->height() <= screen * 8 / 10 + section);
    // The window is expected to be centred vertically on its screen, with an odd pixel dropped.
    QCOMPARE(window.y() - window.screen()->geometry().top(), (screen - window.height()) / 2);
}

void TestUiLayout::equalColumnWidths_data()
{
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("columns");
    QTest::addColumn<QList<int>>("widths");

    // The expected widths split the width less two pixels: 700 - 2 = 698 = 9 * 77 + 5, so the
    // first five columns get 78 and the other four get 77.
    QTest::newRow("700 over 9") << 700 << 9 << QList<int> {78, 78, 78, 78, 78, 77, 77, 77, 77};
    QTest::newRow("no rest") << 302 << 3 << QList<int> {100, 100, 100};
    QTest::newRow("rest of two") << 304 << 3 << QList<int> {101, 101, 100};
    // One column gets 500 - 2 = 498; zero columns give an empty list.
    QTest::newRow("one column") << 500 << 1 << QList<int> {498};
    QTest::newRow("no column") << 500 << 0 << QList<int> {};
}

void TestUiLayout::equalColumnWidths()
{
    QFETCH(int, width);
    QFETCH(int, columns);
    QFETCH(QList<int>, widths);
    QCOMPARE(ui::equalColumnWidths(width, columns), widths);
}

void TestUiLayout::gridWidthEqualSkipsHiddenColumns()
{
    QTableView grid;
    QStandardItemModel model(3, 6);
    grid.setModel(&model);
    grid.setColumnHidden(1, true);
    grid.horizontalHeader()->moveSection(5, 0); // column 5 now shows first
    grid.resize(600, 200);
    grid.show();
    QVERIFY(QTest::qWaitForWindowExposed(&grid));

    // A width whose rest over the five visible columns is not zero, so that the columns
    // with the extra pixel can be told apart.
    while (grid.viewport()->width() % 5 != 3) {
        // Grows one pixel at a time and lets the layout settle, so the viewport's new width is
        // read back before the remainder is tested again.
        grid.resize(grid.width() + 1, grid.height());
        QApplication::processEvents();
    }
    // Applied once at the final width; it is expected to split the viewport among the five visible
    // columns in the order shown and to leave column 1 hidden.
    ui::gridWidthEqual(&grid);

    // Visible columns in the order shown fill the viewport; the wider ones come first and
    // differ by one pixel at most.
    const QList<int> shownOrder = {5, 0, 2, 3, 4};
    QList<int> widths;
    for (int column : shownOrder)
        widths.append(grid.columnWidth(column));
    const int total = std::accumulate(widths.begin(), widths.end(), 0);
    QCOMPARE(total, grid.viewport()->width());
    // Read in reverse, the widths must ascend, so they never grow from left to right on screen; a
    // remainder of 3 gives three columns of w + 1 and then two of w.
    QVERIFY(std::is_sorted(widths.rbegin(), widths.rend()));
    QVERIFY(widths.first() - widths.last() <= 1);
    QCOMPARE(widths.last(), (grid.viewport()->width()) / 5);
    QVERIFY(grid.isColumnHidden(1));
}

VANTO_TEST_MAIN(TestUiLayout)
#include "tst_uilayout.moc"
