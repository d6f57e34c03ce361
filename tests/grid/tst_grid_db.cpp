// The data-bound grid against the private database server: cell display per column
// kind, in-place edits and when they reach the database, the current row kept in
// step with the query, the record position label, and a large list.
#include "platform/db/Connection.h"
#include "platform/db/Query.h"
#include "platform/grid/CheckCell.h"
#include "platform/grid/DataSource.h"
#include "platform/grid/DbGrid.h"
#include "platform/grid/DbGridModel.h"
#include "platform/grid/RecordPositionLabel.h"
#include "tests/support/DbFixture.h"
#include "support/TestMain.h"

#include <QAccessible>
#include <QComboBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QSignalSpy>
#include <QtTest>

using namespace grid;

namespace {

// Reads one value straight from the database, past the query under test.
QString dbValue(db::Connection &c, const QString &sql)
{
    // A fresh query on the shared connection sees only what has been posted to the table, so the
    // tests can tell an edit still held in the grid's query from one already written.
    db::Query q(&c);
    q.setSql(sql);
    // A failed open and an empty result both give the marker text, so a test expecting a digit
    // fails instead of matching an empty string.
    if (!q.open() || q.isEmpty())
        return QStringLiteral("<none>");
    return q.text(0, 0);
}

// Returns the middle of the cell's visual rectangle in viewport coordinates, where the clicks sent
// to g.viewport() land; the tests call it only after the grid is shown and exposed.
QPoint cellCentre(const DbGrid &g, int row, int column)
{
    return g.visualRect(g.model()->index(row, column)).center();
}

} // namespace

// Each slot builds its own query, DataSource and grid over the one shared connection, and init()
// reloads the job and user rows before every test, so edits posted by one test do not reach the
// next.
class TestGridDb : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();

    void cellDisplay_data();
    void cellDisplay();
    void computedAndColoursReadTheirOwnRow();
    void checkBoxClickPostsOnRowChange();
    void numberEdit_data();
    void numberEdit();
    void pickListShowsAndStoresValues();
    void openEditorIsWrittenByPostEdits();
    void refusedPostIsReportedAndDropped();
    void gridAndQueryFollowEachOther();
    void multiSelectionSurvivesQueryMoves();
    void headerClickGivesFieldName_data();
    void headerClickGivesFieldName();
    void disabledSourceIsIgnoredUntilEnabled();
    void positionLabelFollowsSource();
    void largeListScrollsToTheEnd();

private:
    // Owns the test database: initTestCase() recreates it once and init() refills its tables
    // before each test.
    testsupport::DbFixture fx_ {QStringLiteral("grid")};
    // One connection shared by every query here and by dbValue(); it is opened once from the
    // fixture's server settings.
    db::Connection conn_;
};

void TestGridDb::initTestCase()
{
    // The database is recreated before connecting because the connection reads the fixture's
    // settings; a failure here stops the whole run with the fixture's or the connection's error
    // text.
    QVERIFY2(fx_.recreate(), qPrintable(fx_.lastError()));
    QVERIFY2(conn_.open(fx_.serverSettings()), qPrintable(conn_.lastError().message));
}

void TestGridDb::init()
{
    // The tests count on these rows: job Ids 1 to 5, where only Id 2 has actived=1 and nextdb=3,
    // and three users whose jobIndex values 0, 3 and 30 hit the first caption, a later caption and
    // a value past the caption list in pickListShowsAndStoresValues.
    QVERIFY2(fx_.exec(QStringLiteral(
                 "DELETE FROM job; DELETE FROM user;"
                 "INSERT INTO job (Id,subject,actived,nextdb) VALUES"
                 " (1,'one',0,0),(2,'two',1,3),(3,'three',0,0),(4,'four',0,0),(5,'five',0,0);"
                 "INSERT INTO user (Id,ucode,name,jobIndex,enabled) VALUES"
                 " (1,'01','kim',0,1),(2,'02','lee',3,0),(3,'03','park',30,1);")),
             qPrintable(fx_.lastError()));
}

// One row of typed values; each data row shows one column kind over one field.
void TestGridDb::cellDisplay_data()
{
    // checkState is compared only for check box rows and display only for the other kinds.
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("mask");
    QTest::addColumn<QString>("display");
    QTest::addColumn<QVariant>("checkState");

    // Kinds travel through the test data as int and are cast back with ColumnKind(kind) in
    // cellDisplay().
    const auto text = int(ColumnKind::Text), number = int(ColumnKind::Number),
               check = int(ColumnKind::CheckBox), pick = int(ColumnKind::PickList),
               rowNo = int(ColumnKind::RowNumber);
    QTest::newRow("text") << text << "subject" << QString() << "abc" << QVariant();
    // The query's nothing column is NULL, so a text column over it shows an empty string.
    QTest::newRow("text of NULL") << text << "nothing" << QString() << "" << QVariant();
    QTest::newRow("datetime text")
        << text << "stamp" << QString() << "2026-03-02 09:15:00" << QVariant();
    QTest::newRow("number #,0") << number << "big"
                                << "#,0"
                                << "1,234,567" << QVariant();
    QTest::newRow("number 00") << number << "small"
                               << "00"
                               << "05" << QVariant();
    QTest::newRow("number negative") << number << "neg"
                                     << "#,0"
                                     << "-1,234" << QVariant();
    // A NULL under a number mask shows 0, not an empty cell.
    QTest::newRow("number NULL shows 0") << number << "nothing"
                                         << "#,0"
                                         << "0" << QVariant();
    // total is a subquery; the expected 4,000 is 1000 summed over the four rows of seq_1_to_4.
    QTest::newRow("number from SUM") << number << "total"
                                     << "#,0"
                                     << "4,000" << QVariant();
    // Without a mask a number shows its digits with no separators.
    QTest::newRow("number plain") << number << "big" << QString() << "1234567" << QVariant();
    QTest::newRow("check box 1") << check << "flag1" << QString() << QString()
                                 << QVariant(int(Qt::Checked));
    QTest::newRow("check box 0") << check << "flag0" << QString() << QString()
                                 << QVariant(int(Qt::Unchecked));
    // small is 5, and entry 5 of the captions built in cellDisplay() is "05th".
    QTest::newRow("pick list caption") << pick << "small" << QString() << "05th" << QVariant();
    // neg is -1234, which is no caption index, so the raw value is shown.
    QTest::newRow("pick list unknown value") << pick << "neg" << QString() << "-1234" << QVariant();
    // A row number column takes no field and shows the 1-based position of the query's only row.
    QTest::newRow("row number") << rowNo << QString() << QString() << "1" << QVariant();
    // A field the query lacks displays as empty text.
    QTest::newRow("field missing") << text << "nosuchfield" << QString() << "" << QVariant();
}

void TestGridDb::cellDisplay()
{
    QFETCH(int, kind);
    QFETCH(QString, field);
    QFETCH(QString, mask);
    QFETCH(QString, display);
    QFETCH(QVariant, checkState);

    db::Query q(&conn_);
    // One row with a column per case: literal text, NULL, a cast date-time, integers of both
    // signs, a subquery sum and two flags.
    q.setSql(QStringLiteral(
        "SELECT 'abc' subject, NULL nothing, CAST('2026-03-02 09:15:00' AS DATETIME) stamp,"
        " 1234567 big, 5 small, -1234 neg, (SELECT SUM(1000) FROM seq_1_to_4) total,"
        " 1 flag1, 0 flag0"));
    QVERIFY2(q.open(), qPrintable(q.lastError().message));
    // The model reads the open query through a DataSource; no grid widget is needed to check the
    // cell data.
    DataSource ds(&q);
    DbGridModel model;
    model.setDataSource(&ds);

    QStringList captions;
    // Builds captions "00th" to "09th", so a pick list value n maps to caption index n.
    for (int i = 0; i < 10; ++i)
        captions << QStringLiteral("%1th").arg(i, 2, 10, QLatin1Char('0'));
    Column c;
    switch (ColumnKind(kind)) {
    case ColumnKind::Text:
        c = Column::text(field, QStringLiteral("c"));
        break;
    case ColumnKind::Number:
        c = Column::number(field, QStringLiteral("c"), mask);
        break;
    case ColumnKind::CheckBox:
        c = Column::checkBox(field, QStringLiteral("c"));
        break;
    case ColumnKind::PickList:
        c = Column::pickList(field, QStringLiteral("c"), captions);
        break;
    case ColumnKind::RowNumber:
        c = Column::rowNumber(QStringLiteral("c"));
        break;
    }
    // Only one column is added, so the case under test is always column 0 of the single row.
    model.addColumn(c);
    QCOMPARE(model.rowCount(), 1);
    const QModelIndex cell = model.index(0, 0);
    // Check boxes report through CheckStateRole and leave DisplayRole invalid; every other kind is
    // the reverse.
    if (ColumnKind(kind) == ColumnKind::CheckBox) {
        QCOMPARE(cell.data(Qt::CheckStateRole).toInt(), checkState.toInt());
        QVERIFY(!cell.data(Qt::DisplayRole).isValid()); // no "1"/"0" next to the box
    } else {
        QCOMPARE(cell.data(Qt::DisplayRole).toString(), display);
        QVERIFY(!cell.data(Qt::CheckStateRole).isValid());
    }
}

// A computed column and the row colours are asked about rows other than the current
// record: they must see that row's values.
void TestGridDb::computedAndColoursReadTheirOwnRow()
{
    db::Query q(&conn_);
    q.setSql(QStringLiteral("SELECT Id,subject,actived,nextdb FROM job ORDER BY Id"));
    QVERIFY(q.open());
    DataSource ds(&q);
    DbGrid g;
    g.setDataSource(&ds);
    // Field indexes are looked up once and captured; each callback is given the row to read, not
    // the query's current record.
    const int idCol = q.fieldIndex(QStringLiteral("Id"));
    const int activeCol = q.fieldIndex(QStringLiteral("actived"));
    // The computed column shows Id times two, so row 3, Id 4, gives 8.
    g.addColumn(Column::computed(QStringLiteral("twice"), [idCol](const db::Query &query, int row) {
        return QString::number(query.value(row, idCol).toInt() * 2);
    }));
    // withDisplay changes only the shown text; the column keeps subject as its field, which
    // fieldName(1) checks below.
    g.addColumn(Column::text(QStringLiteral("subject"), QStringLiteral("name"))
                    .withDisplay([](const db::Query &query, int row) {
                        return query.text(row, 1).toUpper();
                    }));
    // Rows with actived=1 get a red background and white text; other rows return RowColors as
    // constructed, and the checks below expect no colour roles for those.
    g.setRowColoring([activeCol](const db::Query &query, int row) {
        RowColors colors;
        if (query.value(row, activeCol).toInt() == 1)
            colors = {Qt::red, Qt::white};
        return colors;
    });
    // The query stays on record 0 throughout, so correct values from rows 1 and 3 prove the
    // callbacks read by row.
    QCOMPARE(q.recNo(), 0);
    QCOMPARE(g.cellText(3, 0), QStringLiteral("8"));
    // Row 1 holds subject "two", upper-cased by the display callback.
    QCOMPARE(g.cellText(1, 1), QStringLiteral("TWO"));
    QCOMPARE(g.fieldName(1), QStringLiteral("subject")); // the field, not the shown text

    // Row 1 is Id 2, the only active job; row 2 is not active.
    const QModelIndex active = g.model()->index(1, 0);
    const QModelIndex plain = g.model()->index(2, 0);
    QCOMPARE(active.data(Qt::BackgroundRole).value<QColor>(), QColor(Qt::red));
    QCOMPARE(active.data(Qt::ForegroundRole).value<QColor>(), QColor(Qt::white));
    QVERIFY(!plain.data(Qt::BackgroundRole).isValid());
    QVERIFY(!plain.data(Qt::ForegroundRole).isValid());
}

// Clicking a check box changes the row in the grid at once but writes it to the
// table only when the current row moves on.
void TestGridDb::checkBoxClickPostsOnRowChange()
{
    // Sets the accessible names given to ticked and unticked boxes, which the accessibility checks
    // below compare.
    setCheckStateNames(QStringLiteral("checked"), QStringLiteral("unchecked"));
    db::Query q(&conn_);
    q.setSql(QStringLiteral("SELECT Id,subject,actived FROM job ORDER BY Id"));
    // Edits post to the job table; refusedPostIsReportedAndDropped shows what an unknown table
    // name does.
    q.setUpdateTable(QStringLiteral("job"));
    QVERIFY(q.open());
    DataSource ds(&q);
    DbGrid g;
    g.setDataSource(&ds);
    g.addColumn(Column::text(QStringLiteral("subject"), QStringLiteral("name"), 80));
    // Two check boxes over the same field: box is editable and shownOnly is not, so one value can
    // be checked through both.
    const int box = g.addColumn(
        Column::checkBox(QStringLiteral("actived"), QStringLiteral("on"), 60).setEditable());
    const int shownOnly =
        g.addColumn(Column::checkBox(QStringLiteral("actived"), QStringLiteral("ro"), 60));
    // The grid is shown and exposed first so that clicks land on real cell rectangles.
    g.resize(300, 300);
    g.show();
    QVERIFY(QTest::qWaitForWindowExposed(&g));
    // cellEdited carries the edited row as its first argument.
    QSignalSpy edited(&g, &DbGrid::cellEdited);

    // A check box that is not editable only shows the value.
    QTest::mouseClick(g.viewport(), Qt::LeftButton, {}, cellCentre(g, 1, shownOnly));
    // Row 1 (Id 2) holds 1; neither the click nor the space key on the read-only box changes it,
    // modifies the query or emits cellEdited.
    QTest::keyClick(g.viewport(), Qt::Key_Space);
    QCOMPARE(g.cellText(1, shownOnly), QStringLiteral("1"));
    QVERIFY(!q.isModified());
    QCOMPARE(edited.count(), 0);

    // Row 3 ("four") is not the current row: the click moves there and ticks it.
    QTest::mouseClick(g.viewport(), Qt::LeftButton, {}, cellCentre(g, 3, box));
    // One click both moves the current row, taking the query's record with it, and toggles the
    // box.
    QCOMPARE(g.currentRow(), 3);
    QCOMPARE(q.recNo(), 3);
    QCOMPARE(g.cellText(3, box), QStringLiteral("1"));
    QCOMPARE(edited.count(), 1);
    QCOMPARE(edited.at(0).at(0).toInt(), 3);
    // The table still holds 0: the tick lives only in the query until the current row changes.
    QCOMPARE(dbValue(conn_, QStringLiteral("SELECT actived FROM job WHERE Id=4")),
             QStringLiteral("0"));

    // The box tells a screen reader its state, in its name and its state flags.
    auto cellAccessible = [&g](int row, int column) {
        // Looks the cell up through the grid's accessible table interface and returns null when
        // either the interface or its table part is missing, so the QVERIFY below catches both.
        QAccessibleInterface *table = QAccessible::queryAccessibleInterface(&g);
        return table && table->tableInterface() ? table->tableInterface()->cellAt(row, column)
                                                : nullptr;
    };
    QAccessibleInterface *ticked = cellAccessible(3, box);
    QVERIFY(ticked);
    QCOMPARE(ticked->text(QAccessible::Name), QStringLiteral("checked"));
    QVERIFY(ticked->state().checked);
    // Row 0 (Id 1) has actived 0, so its box reads unticked.
    QCOMPARE(cellAccessible(0, box)->text(QAccessible::Name), QStringLiteral("unchecked"));
    QVERIFY(!cellAccessible(0, box)->state().checked);
    // The read-only box reports its state in the same way.
    QCOMPARE(cellAccessible(1, shownOnly)->text(QAccessible::Name), QStringLiteral("checked"));

    // Leaving row 3 is what posts it: after Key_Down the record is 4 and the table shows Id 4
    // ticked.
    QTest::keyClick(g.viewport(), Qt::Key_Down);
    QCOMPARE(q.recNo(), 4);
    QCOMPARE(dbValue(conn_, QStringLiteral("SELECT actived FROM job WHERE Id=4")),
             QStringLiteral("1"));

    // Unticking a ticked row (Id 2) writes 0, here with the space key.
    QTest::mouseClick(g.viewport(), Qt::LeftButton, {}, cellCentre(g, 1, 0));
    // Clicking the text column of row 1 moves the record without toggling; setCurrentIndex then
    // puts the current cell on the box so the space key reaches it.
    QCOMPARE(q.recNo(), 1);
    g.setCurrentIndex(g.model()->index(1, box));
    QTest::keyClick(g.viewport(), Qt::Key_Space);
    QCOMPARE(g.cellText(1, box), QStringLiteral("0"));
    // The table still holds 1 while row 1 stays current.
    QCOMPARE(dbValue(conn_, QStringLiteral("SELECT actived FROM job WHERE Id=2")),
             QStringLiteral("1"));
    // Key_Up moves from row 1 to row 0, which posts the 0.
    QTest::keyClick(g.viewport(), Qt::Key_Up);
    // With Id 4 set and Id 2 cleared, actived now sums to 1 over the table, which the next check
    // uses to show that no other row was posted.
    QCOMPARE(dbValue(conn_, QStringLiteral("SELECT actived FROM job WHERE Id=2")),
             QStringLiteral("0"));
    // The other rows were never written.
    QCOMPARE(dbValue(conn_, QStringLiteral("SELECT SUM(actived) FROM job")), QStringLiteral("1"));
}

void TestGridDb::numberEdit_data()
{
    // typed goes to setData as text, accepted is its return value, stored is the table's value
    // after postEdits(), and shown is the grid's text under the #,0 mask.
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("accepted");
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("shown");
    QTest::newRow("digits") << "12" << true << "12"
                            << "12";
    // The separator is accepted on input and stripped before storing; the mask adds it back for
    // display.
    QTest::newRow("with separator") << "1,234" << true << "1234"
                                    << "1,234";
    // An empty entry stores 0.
    QTest::newRow("empty is 0") << "" << true << "0"
                                << "0";
    // Text that is not a number is refused, and row 1 (Id 2) keeps its nextdb of 3 in both grid
    // and table.
    QTest::newRow("not a number") << "abc" << false << "3"
                                  << "3";
}

void TestGridDb::numberEdit()
{
    QFETCH(QString, typed);
    QFETCH(bool, accepted);
    QFETCH(QString, stored);
    QFETCH(QString, shown);

    db::Query q(&conn_);
    q.setSql(QStringLiteral("SELECT Id,nextdb FROM job ORDER BY Id"));
    q.setUpdateTable(QStringLiteral("job"));
    QVERIFY(q.open());
    DataSource ds(&q);
    DbGrid g;
    g.setDataSource(&ds);
    // The Id column is not made editable, which the flag checks below confirm.
    g.addColumn(Column::number(QStringLiteral("Id"), QStringLiteral("No."), QStringLiteral("00")));
    const int col = g.addColumn(
        Column::number(QStringLiteral("nextdb"), QStringLiteral("next"), QStringLiteral("#,0"))
            .setEditable());
    // Row 1 is Id 2, whose nextdb starts at 3.
    const QModelIndex cell = g.model()->index(1, col);
    QVERIFY(g.model()->flags(cell) & Qt::ItemIsEditable);
    QVERIFY(!(g.model()->flags(g.model()->index(1, 0)) & Qt::ItemIsEditable));
    QCOMPARE(g.model()->setData(cell, typed), accepted);
    QCOMPARE(g.cellText(1, col), shown);
    // postEdits() succeeds in every case, the refused one included, and it is the step that writes
    // the table.
    QVERIFY(g.postEdits());
    QCOMPARE(dbValue(conn_, QStringLiteral("SELECT nextdb FROM job WHERE Id=2")), stored);
}

void TestGridDb::pickListShowsAndStoresValues()
{
    db::Query q(&conn_);
    q.setSql(QStringLiteral("SELECT Id,name,jobIndex FROM user ORDER BY Id"));
    q.setUpdateTable(QStringLiteral("user"));
    QVERIFY(q.open());
    DataSource ds(&q);
    DbGrid g;
    g.setDataSource(&ds);
    // Caption 0 is "shared" and captions 1 to 24 are "01th" to "24th", 25 in all, so a value n
    // shows caption n while n is 0 to 24.
    QStringList captions {QStringLiteral("shared")};
    for (int i = 1; i <= 24; ++i)
        captions << QStringLiteral("%1th").arg(i, 2, 10, QLatin1Char('0'));
    const int col = g.addColumn(
        Column::pickList(QStringLiteral("jobIndex"), QStringLiteral("job"), captions, 90)
            .setEditable());
    g.resize(300, 200);
    g.show();
    QVERIFY(QTest::qWaitForWindowExposed(&g));

    // The user rows hold jobIndex 0, 3 and 30.
    QCOMPARE(g.cellText(0, col), QStringLiteral("shared"));
    QCOMPARE(g.cellText(1, col), QStringLiteral("03th"));
    QCOMPARE(g.cellText(2, col), QStringLiteral("30")); // no caption for 30: the value

    // Choose "07th" for row 1 from the drop-down.
    const QModelIndex cell = g.model()->index(1, col);
    g.setCurrentIndex(cell);
    // edit() opens the pick list's editor, a combo box found as a child of the viewport.
    g.edit(cell);
    auto *combo = g.viewport()->findChild<QComboBox *>();
    QVERIFY(combo);
    // The combo has one entry per caption, and its current text matches the row's stored 3.
    QCOMPARE(combo->count(), 25);
    QCOMPARE(combo->currentText(), QStringLiteral("03th"));
    // The index is set and activated is emitted, as a choice in the drop-down does; the grid then
    // shows "07th".
    combo->setCurrentIndex(7);
    emit combo->activated(7);
    QCOMPARE(g.cellText(1, col), QStringLiteral("07th"));
    // The choice reaches only the query; the table keeps 3 until postEdits().
    QCOMPARE(dbValue(conn_, QStringLiteral("SELECT jobIndex FROM user WHERE Id=2")),
             QStringLiteral("3"));
    // The table stores the chosen caption's index, 7, not its text.
    QVERIFY(g.postEdits());
    QCOMPARE(dbValue(conn_, QStringLiteral("SELECT jobIndex FROM user WHERE Id=2")),
             QStringLiteral("7"));
}

// A window that closes right after the operator typed into a cell still stores the
// value: postEdits() takes it from the open editor.
void TestGridDb::openEditorIsWrittenByPostEdits()
{
    db::Query q(&conn_);
    q.setSql(QStringLiteral("SELECT Id,nextdb FROM job ORDER BY Id"));
    q.setUpdateTable(QStringLiteral("job"));
    QVERIFY(q.open());
    DataSource ds(&q);
    DbGrid g;
    g.setDataSource(&ds);
    const int col = g.addColumn(
        Column::number(QStringLiteral("nextdb"), QStringLiteral("next"), QStringLiteral("#,0"))
            .setEditable());
    g.resize(300, 200);
    g.show();
    QVERIFY(QTest::qWaitForWindowExposed(&g));
    QSignalSpy edited(&g, &DbGrid::cellEdited);

    // Row 2 is Id 3, whose nextdb starts at 0.
    const QModelIndex cell = g.model()->index(2, col);
    g.setCurrentIndex(cell);
    g.edit(cell);
    // The number column's editor is a QLineEdit in the viewport; selectAll makes the typed 7
    // replace the old text.
    auto *editor = g.viewport()->findChild<QLineEdit *>();
    QVERIFY(editor);
    editor->selectAll();
    QTest::keyClicks(editor, QStringLiteral("7"));
    // Typing alone does not reach the table.
    QCOMPARE(dbValue(conn_, QStringLiteral("SELECT nextdb FROM job WHERE Id=3")),
             QStringLiteral("0"));

    // postEdits() takes the text from the open editor, emits cellEdited once and posts the row,
    // leaving the query unmodified.
    QVERIFY(g.postEdits());
    QCOMPARE(edited.count(), 1);
    QCOMPARE(dbValue(conn_, QStringLiteral("SELECT nextdb FROM job WHERE Id=3")),
             QStringLiteral("7"));
    QVERIFY(!q.isModified());
}

// The database refuses the post: the grid reports the error once, drops the edit
// (the cell shows the stored value again) and does not hold the operator on the row.
void TestGridDb::refusedPostIsReportedAndDropped()
{
    db::Query q(&conn_);
    q.setSql(QStringLiteral("SELECT Id,nextdb FROM job ORDER BY Id"));
    // No table of that name exists, so posting an edit fails with an error that names it.
    q.setUpdateTable(QStringLiteral("no_such_table"));
    QVERIFY(q.open());
    DataSource ds(&q);
    DbGrid g;
    g.setDataSource(&ds);
    const int col = g.addColumn(
        Column::number(QStringLiteral("nextdb"), QStringLiteral("next"), QString()).setEditable());
    // postFailed carries a db::Error as its first argument.
    QSignalSpy failed(&g, &DbGrid::postFailed);

    // setData accepts the value; the failure comes only when the row is posted.
    QVERIFY(g.model()->setData(g.model()->index(1, col), QStringLiteral("9")));
    QCOMPARE(g.cellText(1, col), QStringLiteral("9"));
    // Moving the current cell to row 2 is what posts row 1.
    g.setCurrentIndex(g.model()->index(2, col));
    QCOMPARE(failed.count(), 1);
    QVERIFY(
        failed.at(0).at(0).value<db::Error>().message.contains(QStringLiteral("no_such_table")));
    // The move still happens even though the post failed: the record is 2.
    QCOMPARE(q.recNo(), 2);
    // The edit is dropped and row 1 shows its stored 3 again, which matches the untouched table.
    QCOMPARE(g.cellText(1, col), QStringLiteral("3"));
    QCOMPARE(dbValue(conn_, QStringLiteral("SELECT nextdb FROM job WHERE Id=2")),
             QStringLiteral("3"));
}

void TestGridDb::gridAndQueryFollowEachOther()
{
    db::Query q(&conn_);
    q.setSql(QStringLiteral("SELECT Id,subject FROM job ORDER BY Id"));
    QVERIFY(q.open());
    DataSource ds(&q);
    DbGrid g;
    // Columns are added before the data source is set; the width 123 and the hidden flag are
    // checked again after the query closes and reopens.
    g.addColumn(Column::text(QStringLiteral("subject"), QStringLiteral("name"), 123));
    g.addColumn(Column::text(QStringLiteral("Id"), QStringLiteral("hidden")).hide());
    g.setDataSource(&ds); // after the query opened: the grid starts on its record
    QCOMPARE(g.currentRow(), 0);

    // Moving the query moves the grid's current row and makes it the only selected row.
    q.moveTo(3);
    QCOMPARE(g.currentRow(), 3);
    QCOMPARE(g.selectedRows(), QVector<int> {3});

    // The other direction: changing the grid's current index moves the query's record.
    g.setCurrentIndex(g.model()->index(1, 0));
    QCOMPARE(q.recNo(), 1);

    // Re-reading keeps the record, and the grid goes back to it.
    q.moveTo(4);
    // refresh() re-reads the rows and keeps record 4, and the grid stays on it with all five rows.
    QVERIFY(q.refresh());
    QCOMPARE(q.recNo(), 4);
    QCOMPARE(g.currentRow(), 4);
    QCOMPARE(g.model()->rowCount(), 5);

    // Closing the query empties the model and sets the current row to -1.
    q.close();
    QCOMPARE(g.model()->rowCount(), 0);
    QCOMPARE(g.currentRow(), -1);

    // The column layout outlives the rows.
    QVERIFY(q.open());
    // Reopening puts the grid back on record 0.
    QCOMPARE(g.currentRow(), 0);
    QCOMPARE(g.columnWidth(0), 123);
    QVERIFY(g.isColumnHidden(1));
}

void TestGridDb::multiSelectionSurvivesQueryMoves()
{
    db::Query q(&conn_);
    q.setSql(QStringLiteral("SELECT Id,subject FROM job ORDER BY Id"));
    QVERIFY(q.open());
    DataSource ds(&q);
    DbGrid g;
    g.setDataSource(&ds);
    g.addColumn(Column::text(QStringLiteral("subject"), QStringLiteral("name"), 100));
    // With multi-select, Ctrl-click adds single rows and Shift-click extends the selection.
    g.setMultiSelect(true);
    g.resize(300, 300);
    g.show();
    QVERIFY(QTest::qWaitForWindowExposed(&g));

    QTest::mouseClick(g.viewport(), Qt::LeftButton, {}, cellCentre(g, 1, 0));
    QTest::mouseClick(g.viewport(), Qt::LeftButton, Qt::ControlModifier, cellCentre(g, 3, 0));
    QCOMPARE(g.selectedRows(), (QVector<int> {1, 3}));
    // Shift-click on row 4 gives 1, 3 and 4, not 1 to 4, so the range starts at row 3, the last
    // Ctrl-clicked row.
    QTest::mouseClick(g.viewport(), Qt::LeftButton, Qt::ShiftModifier, cellCentre(g, 4, 0));
    QCOMPARE(g.selectedRows(), (QVector<int> {1, 3, 4}));
    QVERIFY(g.isRowSelected(3));
    QVERIFY(!g.isRowSelected(2));

    // A walk through the records leaves the operator's selection alone.
    for (q.first(); !q.eof(); q.next()) { }
    // After the walk the grid shows row 4 as current while the selection is unchanged.
    QCOMPARE(g.currentRow(), 4);
    QCOMPARE(g.selectedRows(), (QVector<int> {1, 3, 4}));
}

void TestGridDb::headerClickGivesFieldName_data()
{
    // Columns as added in headerClickGivesFieldName(): only columns 1 and 2 are bound to fields,
    // so the row number and computed columns report an empty name.
    QTest::addColumn<int>("column");
    QTest::addColumn<QString>("field");
    QTest::newRow("row number") << 0 << QString();
    QTest::newRow("field") << 1 << QStringLiteral("subject");
    // mytime is the alias of an expression, and the header reports that alias as the field.
    QTest::newRow("alias") << 2 << QStringLiteral("mytime");
    QTest::newRow("computed") << 3 << QString();
}

void TestGridDb::headerClickGivesFieldName()
{
    QFETCH(int, column);
    QFETCH(QString, field);
    db::Query q(&conn_);
    // The third field is a time expression given the alias mytime.
    q.setSql(QStringLiteral("SELECT Id,subject,TIME_FORMAT(NOW(),'%H:%i:%s') mytime FROM job"));
    QVERIFY(q.open());
    DataSource ds(&q);
    DbGrid g;
    g.setDataSource(&ds);
    g.addColumn(Column::rowNumber(QStringLiteral("#"), 40));
    g.addColumn(Column::text(QStringLiteral("subject"), QStringLiteral("name"), 80));
    g.addColumn(Column::text(QStringLiteral("mytime"), QStringLiteral("time"), 80));
    g.addColumn(Column::computed(
        QStringLiteral("rate"), [](const db::Query &, int) { return QString(); }, 80));
    g.resize(400, 200);
    g.show();
    QVERIFY(QTest::qWaitForWindowExposed(&g));
    QSignalSpy clicked(&g, &DbGrid::headerClicked);

    QHeaderView *header = g.horizontalHeader();
    // The click goes to the middle of the header section, found from the section's viewport
    // position and size.
    const QPoint at(header->sectionViewportPosition(column) + header->sectionSize(column) / 2,
                    header->height() / 2);
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, at);
    // headerClicked carries the column and its field name.
    QCOMPARE(clicked.count(), 1);
    QCOMPARE(clicked.at(0).at(0).toInt(), column);
    QCOMPARE(clicked.at(0).at(1).toString(), field);
    // hasField matches names regardless of case, and a string that is no field name, even one
    // holding SQL text, gives false.
    QCOMPARE(g.hasField(QStringLiteral("SUBJECT")), true);
    QCOMPARE(g.hasField(QStringLiteral("Id; DROP TABLE job")), false);
}

// A long operation disables the source and walks the records: the grid and the
// label neither follow nor hear of it, and catch up when it is enabled again.
void TestGridDb::disabledSourceIsIgnoredUntilEnabled()
{
    db::Query q(&conn_);
    q.setSql(QStringLiteral("SELECT Id,subject FROM job ORDER BY Id"));
    QVERIFY(q.open());
    DataSource ds(&q);
    DbGrid g;
    g.setDataSource(&ds);
    g.addColumn(Column::text(QStringLiteral("subject"), QStringLiteral("name")));
    RecordPositionLabel label;
    label.setText(QStringLiteral("-"));
    // Label text is 1-based: record 1 of 5 shows 2/5.
    label.setDataSource(&ds);
    q.moveTo(1);
    QCOMPARE(label.text(), QStringLiteral("2/5"));
    // Counts dataChange signals from the source; none may arrive while it is disabled.
    QSignalSpy changes(&ds, &DataSource::dataChange);

    // Disabling the source empties the grid's model and makes its position 0.
    ds.setEnabled(false);
    QCOMPARE(g.model()->rowCount(), 0);
    QCOMPARE(ds.position(), 0);
    // A full walk, a move and a refresh while disabled reach neither grid nor label.
    for (q.first(); !q.eof(); q.next()) { }
    q.moveTo(3);
    QVERIFY(q.refresh());
    QCOMPARE(changes.count(), 0);
    QCOMPARE(label.text(), QStringLiteral("2/5"));
    QCOMPARE(g.currentRow(), -1);

    // Enabling emits a single dataChange, after which the grid has all five rows with record 3
    // current and the label reads 4/5.
    ds.setEnabled(true);
    QCOMPARE(changes.count(), 1);
    QCOMPARE(g.model()->rowCount(), 5);
    QCOMPARE(g.currentRow(), 3);
    QCOMPARE(label.text(), QStringLiteral("4/5"));
}

void TestGridDb::positionLabelFollowsSource()
{
    // The query has no SQL and is not open, so the label keeps its text until a change arrives.
    db::Query q(&conn_);
    DataSource ds(&q);
    RecordPositionLabel label;
    label.setText(QStringLiteral("-"));
    label.setDataSource(&ds);
    QCOMPARE(label.text(), QStringLiteral("-")); // nothing happened yet

    q.setSql(QStringLiteral("SELECT seq Id FROM seq_1_to_1500"));
    QVERIFY(q.open());
    // With 1500 rows both numbers get separators; moveTo(1023) shows 1,024 because the text is
    // 1-based.
    QCOMPARE(label.text(), QStringLiteral("1/1,500"));
    q.moveTo(1023);
    QCOMPARE(label.text(), QStringLiteral("1,024/1,500"));
    q.last();
    QCOMPARE(label.text(), QStringLiteral("1,500/1,500"));

    // Setting new SQL on the open query changes the label to 0/0 at once, before any open.
    q.setSql(QStringLiteral("SELECT Id FROM job WHERE Id<0"));
    QCOMPARE(label.text(), QStringLiteral("0/0")); // closing counts as a change
    // The label is reset so that the check below shows the open of the empty result writes 0/0
    // itself.
    label.setText(QStringLiteral("-"));
    QVERIFY(q.open());
    QCOMPARE(label.text(), QStringLiteral("0/0"));
}

void TestGridDb::largeListScrollsToTheEnd()
{
    db::Query q(&conn_);
    // 100,000 generated rows: number is "010" followed by the row number padded to 8 digits, and
    // amount is 1000 times the row number, so the last row gives "01000100000" and 100,000,000.
    q.setSql(
        QStringLiteral("SELECT seq Id, CONCAT('010', LPAD(seq, 8, '0')) number, seq * 1000 amount"
                       " FROM seq_1_to_100000"));
    // The timer covers opening, showing and scrolling; the result is only logged, with no time
    // limit.
    QElapsedTimer timer;
    timer.start();
    QVERIFY(q.open());
    DataSource ds(&q);
    DbGrid g;
    g.setDataSource(&ds);
    g.addColumn(Column::rowNumber(QStringLiteral("#"), 60));
    g.addColumn(Column::text(QStringLiteral("number"), QStringLiteral("number"), 120));
    g.addColumn(Column::number(QStringLiteral("amount"), QStringLiteral("amount"),
                               QStringLiteral("#,0"), 120));
    g.resize(400, 600);
    g.show();
    QVERIFY(QTest::qWaitForWindowExposed(&g));

    // After scrolling to the bottom and processing events, the viewport's last pixel row falls on
    // row 99999.
    g.scrollToBottom();
    QCoreApplication::processEvents();
    const int lastShown = g.rowAt(g.viewport()->height() - 1);
    QCOMPARE(lastShown, 99999);
    QCOMPARE(g.model()->index(99999, 1).data().toString(), QStringLiteral("01000100000"));
    QCOMPARE(g.model()->index(99999, 2).data().toString(), QStringLiteral("100,000,000"));
    // The row number column is 1-based: 100000 for row index 99999.
    QCOMPARE(g.cellText(99999, 0), QStringLiteral("100000"));
    // last() on the query moves the grid's current row to the last row as well.
    q.last();
    QCOMPARE(g.currentRow(), 99999);
    g.grab(); // paints the visible last rows
    qInfo("100,000 rows shown and scrolled in %lld ms", timer.elapsed());
}

VANTO_TEST_MAIN(TestGridDb)
#include "tst_grid_db.moc"
