// The connected-call history and the per-agent sums against the private server.

#include "app/Forms.h"
#include "platform/grid/DbGrid.h"
#include "platform/grid/RecordPositionLabel.h"
#include "reports/TfmViewCalled.h"
#include "reports/TfmViewCalled_Analy.h"
#include "session/Settings.h"
#include "support/DbFixture.h"
#include "support/RecordingShell.h"
#include "support/ScriptedPrompt.h"
#include "support/TestRun.h"
#include "support/TestMain.h"

#include <QAbstractAxis>
#include <QBarSeries>
#include <QBarSet>
#include <QChart>
#include <QComboBox>
#include <QDateEdit>
#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

// Each test function fills its own rows in the fixture's database and then starts a fresh window
// session through create(). cleanup() stops that session again, so no window or query state
// carries over from one test into the next.
class TestHistory : public QObject
{
    Q_OBJECT
    testsupport::DbFixture fx {u"history"_s};
    // Working directory handed to the session; perAgentSheet expects exported workbooks to be
    // written under its "export" subfolder.
    QTemporaryDir work;

    // The windows in a session of their own, its shared connection open; no main window.
    void create() { QVERIFY(testsupport::startWindows(fx, work.path(), u"Adm1n"_s)); }

    // The history streams its rows; wait until all are there.
    static void settle() { QVERIFY(fmViewCalled->Q2_21.fetchAll()); }

    // Returns the text of column c for every row currently in the grid's model. For the history
    // grid it first waits for the streamed fetch to finish, because rowCount() could otherwise
    // still be short.
    QStringList column(grid::DbGrid *g, int c)
    {
        if (g == fmViewCalled->G21)
            settle();
        QStringList out;
        for (int r = 0; r < g->model()->rowCount(); ++r)
            out << g->cellText(r, c);
        return out;
    }

private slots:
    void initTestCase()
    {
        // Drops and rebuilds the test database once for the whole case; on failure the message
        // carries the fixture's last error.
        QVERIFY2(fx.recreate(), qPrintable(fx.lastError()));
        // Adds the admin row under the same name that create() passes when it starts the windows.
        QVERIFY(fx.exec(u"INSERT INTO cnt (admin) VALUES ('Adm1n')"_s));
    }

    // Runs after every test function, pass or fail, so the next create() starts with no windows
    // open.
    void cleanup() { testsupport::stopRun(); }

    // Today's calls on first show, then header clicks: one direction flag for the
    // whole window, "#" back to arrival order.
    void sortToggling_data()
    {
        // Header column indexes, clicked in this order after the first show.
        QTest::addColumn<QList<int>>("clicks");
        // Expected ending of the history statement: a space before ";" means ascending, "desc"
        // means descending.
        QTest::addColumn<QString>("orderBy");
        QTest::addColumn<QStringList>("numbers"); // the "전화번호" column top to bottom
        // With no clicks the statement orders by Id, which is the order the rows were inserted.
        QTest::newRow("first show")
            << QList<int> {} << u"ORDER BY Id ;"_s
            << QStringList {u"010-1111-1111"_s, u"02-222-2222"_s, u"031-333-3333"_s};
        // Column 5 sorts on calltime, and the first click is descending: 30, 12, 5 gives 02, 031,
        // 010.
        QTest::newRow("콜시간 once")
            << QList<int> {5} << u"ORDER BY calltime desc;"_s
            << QStringList {u"02-222-2222"_s, u"031-333-3333"_s, u"010-1111-1111"_s};
        // The second click flips the one shared flag back to ascending even though the column
        // changed; mytime 09:00, 10:00, 11:00 gives 031, 010, 02.
        QTest::newRow("콜시간 then 시간")
            << QList<int> {5, 2} << u"ORDER BY mytime ;"_s
            << QStringList {u"031-333-3333"_s, u"010-1111-1111"_s, u"02-222-2222"_s};
        // "#" (column 0) returns to Id order with no "desc".
        QTest::newRow("then #") << QList<int> {5, 2, 0} << u"ORDER BY Id ;"_s
                                << QStringList {u"010-1111-1111"_s, u"02-222-2222"_s,
                                                u"031-333-3333"_s};
        // After "#" the next click starts descending again. Numbers compare as stored strings, so
        // '0313333333' > '022222222' > '01011111111'; the grid shows them with dashes.
        QTest::newRow("# then 전화번호")
            << QList<int> {5, 2, 0, 3} << u"ORDER BY number desc;"_s
            << QStringList {u"031-333-3333"_s, u"02-222-2222"_s, u"010-1111-1111"_s};
        // Two clicks on the same column: descending first, then ascending on phone.
        QTest::newRow("same column twice")
            << QList<int> {4, 4} << u"ORDER BY phone ;"_s
            << QStringList {u"010-1111-1111"_s, u"02-222-2222"_s, u"031-333-3333"_s};
    }
    void sortToggling()
    {
        QFETCH(QList<int>, clicks);
        QFETCH(QString, orderBy);
        QFETCH(QStringList, numbers);
        // Three rows are dated today and one yesterday; only today's three appear on first show,
        // which the "1/3" counter below confirms.
        QVERIFY(fx.exec(
            u"DELETE FROM called;"
            u"INSERT INTO called (date, time, number, phone, calltime, played, stopped) VALUES"
            u" (CURDATE(), '10:00:00', '01011111111', '07001', 5, 1, 0),"
            u" (CURDATE(), '11:00:00', '022222222', '07002', 30, 0, 1),"
            u" (CURDATE(), '09:00:00', '0313333333', '07003', 12, 1, 1),"
            u" (CURDATE() - INTERVAL 1 DAY, '09:00:00', '0109999999', '07004', 99, 0, 0)"_s));
        // The prompt catcher is in place before the windows exist, so any box raised during show
        // is recorded.
        testsupport::ScriptedPrompt prompt;
        create();
        fmViewCalled->show();
        for (int c : clicks)
            fmViewCalled->G21HeaderClick(c);
        // On a mismatch the message shows the whole statement.
        QVERIFY2(fmViewCalled->Q2_21.text().endsWith(orderBy),
                 qPrintable(fmViewCalled->Q2_21.text()));
        QCOMPARE(column(fmViewCalled->G21, 3), numbers);
        // Sorting must raise no box at all.
        QVERIFY(prompt.shown.isEmpty());
        if (clicks.isEmpty()) {
            // In Id order row 0 is the first insert: time 10:00:00, played 1 and stopped 0 in
            // columns 2, 6 and 7.
            QCOMPARE(fmViewCalled->G21->cellText(0, 2), u"10:00:00"_s);
            QCOMPARE(fmViewCalled->G21->cellText(0, 6), u"1"_s);
            QCOMPARE(fmViewCalled->G21->cellText(0, 7), u"0"_s);
            // The counter reads current row over total, counting from one.
            QCOMPARE(fmViewCalled->lbCounter1->text(), u"1/3"_s);
        }
    }

    // Sort columns other than the grid's fields, or another direction, never reach SQL.
    void sortStateIsChecked_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("direction");
        QTest::newRow("injected column") << u"Id; DROP TABLE called"_s << QString();
        QTest::newRow("unknown column") << u"waittime"_s << QString();
        QTest::newRow("injected direction") << u"date"_s << u"desc, (SELECT 1)"_s;
    }
    void sortStateIsChecked()
    {
        QFETCH(QString, key);
        QFETCH(QString, direction);
        testsupport::ScriptedPrompt prompt;
        create();
        fmViewCalled->show();
        // Writes the sort state directly, skipping header clicks, so the values reach the check
        // inside Query().
        fmViewCalled->Key_Sort = key;
        fmViewCalled->Id_Sort = direction;
        // Forgets boxes from the first show so that only Query()'s boxes are counted.
        prompt.reset();
        fmViewCalled->Query();
        QCOMPARE(prompt.kinds(), QStringList {u"standardError"_s});
        // After the refusal the history query stays closed instead of running the statement.
        QVERIFY(!fmViewCalled->Q2_21.isOpen());
        // The count statement still succeeds, so the called table survived the injected text.
        QCOMPARE(fx.exec(u"SELECT COUNT(*) FROM called"_s), true);
    }

    // Presets fill the pickers only; the search button applies the one-month rule.
    void presetsAndSearch()
    {
        // One row for today, one inside January 2026 and one on 2026-02-01.
        QVERIFY(fx.exec(u"DELETE FROM called;"
                        u"INSERT INTO called (date, number) VALUES (CURDATE(), '0101'),"
                        u" ('2026-01-10', '0102'), ('2026-02-01', '0103')"_s));
        testsupport::ScriptedPrompt prompt;
        create();
        fmViewCalled->show();
        settle();
        // The first show reads today only, so just the CURDATE() row.
        QCOMPARE(fmViewCalled->Q2_21.recordCount(), 1);
        // Pins the server clock on the session's own connection, because presets compute their
        // dates on the server.
        QVERIFY(testsupport::DbFixture::pinClock(testsupport::run().connection(),
                                                 u"2026-03-02 09:15:00"_s));
        // Index 6 of the history's preset list; with the clock at 2026-03-02 it yields February 1
        // to 28.
        fmViewCalled->cbTerm->setCurrentIndex(6);
        fmViewCalled->cbTermChange();
        QCOMPARE(fmViewCalled->dpFrom->date(), QDate(2026, 2, 1));
        QCOMPARE(fmViewCalled->dpTo->date(), QDate(2026, 2, 28));
        QCOMPARE(fmViewCalled->Q2_21.recordCount(), 1); // not re-read yet
        // The scratch query used by the preset is left with no statement.
        QVERIFY(fmViewCalled->Q2_31.sql().isEmpty());

        // 2026-01-01 to 2026-02-02 is 32 days apart, one more than the rule allows, so the search
        // is refused with a message and the old row stays.
        fmViewCalled->dpFrom->setDate(QDate(2026, 1, 1));
        fmViewCalled->dpTo->setDate(QDate(2026, 2, 2));
        fmViewCalled->bnSearch->click();
        QCOMPARE(prompt.texts(), QStringList {u"검색기간을 1개월입니다."_s});
        QCOMPARE(fmViewCalled->Q2_21.recordCount(), 1);

        // 2026-01-01 to 2026-02-01 is 31 days apart and passes; BETWEEN is inclusive, so the 02-01
        // row is included.
        fmViewCalled->dpTo->setDate(QDate(2026, 2, 1));
        fmViewCalled->bnSearch->click();
        // Still only the one refusal box from before.
        QCOMPARE(prompt.shown.size(), 1);
        QCOMPARE(column(fmViewCalled->G21, 3), (QStringList {u"0102"_s, u"0103"_s}));
        QVERIFY(fmViewCalled->Q2_21.text().contains(u"BETWEEN '2026-01-01' AND '2026-02-01'"_s));
        // An empty time lifts the pin again.
        testsupport::DbFixture::pinClock(testsupport::run().connection(), QString());
    }

    // The tenth of 1,200 rows, Ctrl+A and a plain A.
    void counterAndSelectAll()
    {
        // 1,200 rows dated today, numbered from the server's seq_1_to_1200 sequence table.
        QVERIFY(fx.exec(
            u"DELETE FROM called;"
            u"INSERT INTO called (date, number) SELECT CURDATE(), seq FROM seq_1_to_1200"_s));
        testsupport::ScriptedPrompt prompt;
        create();
        fmViewCalled->show();
        grid::DbGrid *g = fmViewCalled->G21;
        settle();
        QCOMPARE(fmViewCalled->Q2_21.recordCount(), 1200);
        // Row 9 is the tenth row; the counter counts from one and groups thousands with a comma.
        g->selectRow(9);
        QCOMPARE(fmViewCalled->lbCounter1->text(), u"10/1,200"_s);

        // A without Ctrl keeps the single selection.
        QTest::keyClick(g, Qt::Key_A);
        QCOMPARE(g->selectedRows().size(), 1);
        QTest::keyClick(g, Qt::Key_A, Qt::ControlModifier);
        // Ctrl+A selects every fetched row, which relies on settle() above; the counter still
        // follows the current row.
        QCOMPARE(g->selectedRows().size(), 1200);
        QCOMPARE(fmViewCalled->lbCounter1->text(), u"10/1,200"_s);
    }

    // "엑셀출력" sends G21 through PrintGrid: every row, numbers as stored.
    void historyToSpreadsheet()
    {
        QVERIFY(fx.exec(u"DELETE FROM called;"
                        u"INSERT INTO called (date, time, number, phone, calltime) VALUES"
                        u" (CURDATE(), '10:00:00', '01011111111', '07001', 5),"
                        u" (CURDATE(), '11:00:00', '022222222', '07002', 30)"_s));
        testsupport::ScriptedPrompt prompt;
        testsupport::RecordingShell shell;
        create();
        fmViewCalled->show();
        settle();
        // With no answer queued the confirm box is declined, and no file is opened.
        fmViewCalled->bnSaveToTextFile->click(); // Cancel: nothing written
        QVERIFY(shell.requests.isEmpty());
        prompt.confirmAnswers << true;
        fmViewCalled->bnSaveToTextFile->click();
        QCOMPARE(prompt.texts(),
                 (QStringList {u"전체 자료를 엑셀 저장하시겠습니까?"_s,
                               u"전체 자료를 엑셀 저장하시겠습니까?"_s}));
        // Saving hands exactly one file to the shell to open.
        QCOMPARE(shell.kinds(), QStringList {u"open"_s});
        QProcess py;
        // READ_XLSX names a reader script that prints the workbook as JSON, with a rows array of
        // cell objects.
        py.start(u"/usr/bin/python3"_s, {QStringLiteral(READ_XLSX), shell.requests[0].path});
        QVERIFY(py.waitForFinished(30000));
        const QJsonArray rows =
            QJsonDocument::fromJson(py.readAllStandardOutput()).object()[u"rows"_s].toArray();
        // The header row plus the two data rows.
        QCOMPARE(rows.size(), 3);
        auto value = [&](int r, int c) {
            const QJsonValue v = rows[r].toArray()[c].toObject()[u"value"_s];
            // Numeric cells come back as doubles and are turned into text; text cells are taken as
            // they are.
            return v.isDouble() ? QString::number(v.toDouble()) : v.toString();
        };
        QCOMPARE(value(0, 3), u"전화번호"_s);
        // The number keeps its leading zero and has no dashes, unlike the grid's display.
        QCOMPARE(value(1, 3), u"01011111111"_s);
        QCOMPARE(value(2, 2), u"11:00:00"_s);
    }

    // "개별실적" hands the pickers' period over, without the one-month rule.
    void perAgentHandOver()
    {
        testsupport::ScriptedPrompt prompt;
        create();
        fmViewCalled->show();
        // A half-year period, far over one month, passes because the hand-over does not apply the
        // rule.
        fmViewCalled->dpFrom->setDate(QDate(2025, 1, 1));
        fmViewCalled->dpTo->setDate(QDate(2025, 6, 30));
        fmViewCalled->bnUserAnaly->click();
        QVERIFY(fmViewCalled_Analy->isVisible());
        QCOMPARE(fmViewCalled_Analy->BeginDate, QDate(2025, 1, 1));
        QCOMPARE(fmViewCalled_Analy->EndDate, QDate(2025, 6, 30));
        // The per-agent statement groups by ucode over the inclusive period.
        QVERIFY(fmViewCalled_Analy->Q2_31.text().contains(
            u"BETWEEN '2025-01-01' AND '2025-06-30' GROUP BY ucode;"_s));
        QVERIFY(prompt.shown.isEmpty());

        // Already open: a second hand-over reads the new period at once, and the chart's
        // previous axes are gone.
        QList<QPointer<QAbstractAxis>> oldAxes;
        // Each QPointer turns null once its axis object is deleted.
        for (QAbstractAxis *axis : fmViewCalled_Analy->CH1->axes())
            oldAxes << axis;
        fmViewCalled->dpTo->setDate(QDate(2025, 1, 31));
        fmViewCalled->bnUserAnaly->click();
        // The window is already visible, and the second click re-reads at once with the new end
        // date.
        QVERIFY(fmViewCalled_Analy->Q2_31.text().contains(u"AND '2025-01-31'"_s));
        // A new pair of axes replaces the old pair, and the old axes are deleted, not just
        // detached.
        QCOMPARE(fmViewCalled_Analy->CH1->axes().size(), 2);
        QCOMPARE(oldAxes.size(), 2);
        for (const QPointer<QAbstractAxis> &axis : oldAxes)
            QVERIFY(axis.isNull());
        // Closing each window clears its query's statement.
        fmViewCalled_Analy->close();
        QVERIFY(fmViewCalled_Analy->Q2_31.sql().isEmpty());
        fmViewCalled->close();
        QVERIFY(fmViewCalled->Q2_21.sql().isEmpty());
    }

    void perAgentSums_data()
    {
        QTest::addColumn<QDate>("begin");
        QTest::addColumn<QDate>("end");
        QTest::addColumn<QStringList>("rows"); // cells of columns 1..13 joined by '|'
        // Expected rows, sorted as strings. A1 has one call for each result from 0 to 6: 7 calls,
        // 5 connected, and a 1 in each of the six count columns. Calltime 10+20+…+70 = 280,
        // average 280/7 = 40.00; waittime 28/7 = 4.00. B2's two result-6 calls land in 부재. Z9 has
        // an empty name, a total of 3,000 shown with a separator, and waittime 1/3 shown as 0.33.
        const QStringList all {
            // A1: results 0..6 once each; calltime 10..70, waittime 1..7
            u"A1|김철수|7|5|1|1|1|1|1|1|280|40.00|4.00"_s,
            // B2: known, every call absent
            u"B2|이영희|2|0|0|0|0|0|0|2|3|1.50|0.50"_s,
            // Z9: no user row
            u"Z9||3|1|0|0|0|0|1|0|3,000|1,000.00|0.33"_s,
        };
        // 03-01 to 03-02 is inclusive. C3's rows on 02-28 and 03-03 fall outside it, so C3 gets no
        // row.
        QTest::newRow("period") << QDate(2026, 3, 1) << QDate(2026, 3, 2) << all;
        QTest::newRow("empty period") << QDate(2026, 4, 1) << QDate(2026, 4, 30) << QStringList {};
        // A begin date after the end date gives no rows and raises no box.
        QTest::newRow("reversed period")
            << QDate(2026, 3, 2) << QDate(2026, 3, 1) << QStringList {};
    }
    void perAgentSums()
    {
        QFETCH(QDate, begin);
        QFETCH(QDate, end);
        QFETCH(QStringList, rows);
        QVERIFY(fx.exec(u"DELETE FROM called; DELETE FROM user;"
                        u"INSERT INTO user (ucode, name) VALUES ('A1', '김철수'), ('B2', "
                        u"'이영희'), ('C3', '박민수');"
                        u"INSERT INTO called (date, ucode, result, calltime, waittime) VALUES"
                        u" ('2026-03-01', 'A1', 0, 10, 1), ('2026-03-01', 'A1', 1, 20, 2),"
                        u" ('2026-03-01', 'A1', 2, 30, 3), ('2026-03-02', 'A1', 3, 40, 4),"
                        u" ('2026-03-02', 'A1', 4, 50, 5), ('2026-03-02', 'A1', 5, 60, 6),"
                        u" ('2026-03-02', 'A1', 6, 70, 7),"
                        u" ('2026-03-01', 'B2', 6, 1, 0), ('2026-03-02', 'B2', 6, 2, 1),"
                        u" ('2026-03-01', 'Z9', 7, 1000, 0), ('2026-03-01', 'Z9', 5, 1000, 1),"
                        u" ('2026-03-02', 'Z9', 0, 1000, 0),"
                        u" ('2026-02-28', 'C3', 1, 5, 5), ('2026-03-03', 'C3', 1, 5, 5)"_s));
        testsupport::ScriptedPrompt prompt;
        create();
        // The period is set before show(), which reads it.
        fmViewCalled_Analy->BeginDate = begin;
        fmViewCalled_Analy->EndDate = end;
        fmViewCalled_Analy->show();
        QVERIFY(prompt.shown.isEmpty());
        grid::DbGrid *g = fmViewCalled_Analy->G21;
        QStringList got;
        for (int r = 0; r < g->model()->rowCount(); ++r) {
            QStringList cells;
            for (int c = 1; c <= 13; ++c)
                cells << g->cellText(r, c);
            got << cells.join(u'|');
        }
        got.sort(); // the server's group order is not promised
        QCOMPARE(got, rows);
        // The chart above the grid: calls and connected calls per agent.
        const auto *bars = qobject_cast<QBarSeries *>(fmViewCalled_Analy->CH1->series().value(0));
        QVERIFY(bars);
        // Two bar sets, each with one bar per agent row.
        QCOMPARE(bars->barSets().size(), 2);
        QCOMPARE(bars->barSets()[0]->count(), rows.size());
        qreal calls = 0;
        for (int i = 0; i < bars->barSets()[0]->count(); ++i)
            calls += bars->barSets()[0]->at(i);
        // The first set's bars add up to 7+2+3 = 12 calls for A1, B2 and Z9.
        QCOMPARE(calls, rows.isEmpty() ? 0.0 : 12.0);
        // After show the counter label reads "-" in all three cases, whether rows are present or
        // not.
        QCOMPARE(fmViewCalled_Analy->lbCounter->text(), u"-"_s);
    }

    // A failing statement shows its own text; the grid stays empty.
    void perAgentFailure()
    {
        testsupport::ScriptedPrompt prompt;
        create();
        // Closing the session's shared connection makes the per-agent statement fail.
        testsupport::run().connection().close();
        fmViewCalled_Analy->BeginDate = QDate(2026, 3, 1);
        fmViewCalled_Analy->EndDate = QDate(2026, 3, 2);
        fmViewCalled_Analy->show();
        // The failure box has kind "statement", and its text is the SQL itself.
        QCOMPARE(prompt.kinds(), QStringList {u"statement"_s});
        QVERIFY(prompt.shown[0].text.startsWith(u"SELECT ucode,(SELECT name FROM user U"_s));
        QCOMPARE(fmViewCalled_Analy->G21->model()->rowCount(), 0);
    }

    // The fixed-column sheet, read back by openpyxl.
    void perAgentSheet()
    {
        // One row for agent '07' and one row with an empty ucode and no user row.
        QVERIFY2(fx.exec(u"DELETE FROM called; DELETE FROM user;"
                         u"INSERT INTO user (ucode, name) VALUES ('07', '김철수');"
                         u"INSERT INTO called (date, ucode, result, calltime, waittime) VALUES"
                         u" ('2026-03-01', '07', 1, 1500, 3), ('2026-03-01', '', 6, 10, 0)"_s),
                 qPrintable(fx.lastError()));
        testsupport::ScriptedPrompt prompt;
        testsupport::RecordingShell shell;
        create();
        fmViewCalled_Analy->BeginDate = QDate(2026, 3, 1);
        fmViewCalled_Analy->EndDate = QDate(2026, 3, 1);
        fmViewCalled_Analy->show();
        // Queues a yes for the confirm box.
        prompt.confirmAnswers << true;
        fmViewCalled_Analy->bnSaveToTextFile->click();
        QCOMPARE(prompt.kinds(), QStringList {u"confirm"_s});
        QCOMPARE(prompt.texts(), QStringList {u"전체 자료를 엑셀 저장하시겠습니까?"_s});
        QCOMPARE(shell.kinds(), QStringList {u"open"_s});
        const QString path = shell.requests[0].path;
        // The file lands under the session's work/export folder.
        QVERIFY2(path.startsWith(QDir(work.path()).filePath(u"export"_s)), qPrintable(path));

        QProcess py;
        py.start(u"/usr/bin/python3"_s, {QStringLiteral(READ_XLSX), path});
        QVERIFY(py.waitForFinished(30000));
        QCOMPARE(py.exitCode(), 0);
        const QJsonObject book = QJsonDocument::fromJson(py.readAllStandardOutput()).object();
        // The sheet is named after today's local date.
        QCOMPARE(book[u"sheets"_s].toArray()[0].toString(),
                 QDate::currentDate().toString(u"yyyy-MM-dd"_s));
        // The header plus two group rows, and fourteen columns including "#".
        QCOMPARE(book[u"maxRow"_s].toInt(), 3);
        QCOMPARE(book[u"maxColumn"_s].toInt(), 14);
        const QJsonArray rows = book[u"rows"_s].toArray();
        auto value = [&](int r, int c) {
            const QJsonValue v = rows[r].toArray()[c].toObject()[u"value"_s];
            return v.isDouble() ? QString::number(v.toDouble()) : v.toString();
        };
        QStringList header;
        for (int c = 0; c < 14; ++c)
            header << value(0, c);
        QCOMPARE(header,
                 (QStringList {u"#"_s, u"직원코드"_s, u"이름"_s, u"호출"_s, u"콜연결"_s, QString(),
                               QString(), QString(), QString(), u"결번"_s, u"부재"_s, u"총콜시간"_s,
                               u"평균콜시간"_s, u"평균콜대기"_s}));
        // Style of the header cell: fill and font colours are compared on their last six hex
        // digits only.
        const QJsonObject h = rows[0].toArray()[0].toObject();
        QCOMPARE(h[u"fill"_s].toString().right(6), u"808080"_s);
        QCOMPARE(h[u"font"_s].toString().right(6), u"FFFFFF"_s);
        QCOMPARE(h[u"size"_s].toDouble(), 9.0);
        // Rows in the server's group order: '' sorts before '07'.
        QStringList second, third;
        for (int c = 0; c < 14; ++c) {
            second << value(1, c);
            third << value(2, c);
        }
        // The empty-code row: 1 call, none connected, its result 6 counted in 부재, total 10,
        // average 10.00, wait 0.00.
        QCOMPARE(second,
                 (QStringList {u"1"_s, QString(), QString(), u"1"_s, u"0"_s, u"0"_s, u"0"_s, u"0"_s,
                               u"0"_s, u"0"_s, u"1"_s, u"10"_s, u"10.00"_s, u"0.00"_s}));
        // The '07' row: its result 1 is counted as connected and in the first count column. The
        // total 1500 is stored as a number; the averages are formatted text.
        QCOMPARE(third,
                 (QStringList {u"2"_s, u"07"_s, u"김철수"_s, u"1"_s, u"1"_s, u"1"_s, u"0"_s, u"0"_s,
                               u"0"_s, u"0"_s, u"0"_s, u"1500"_s, u"1,500.00"_s, u"3.00"_s}));
        // The code cell is stored as string type "s", so it stays '07' instead of becoming 7.
        QCOMPARE(rows[2].toArray()[1].toObject()[u"type"_s].toString(), u"s"_s);
        const QJsonObject widths = book[u"widths"_s].toObject();
        // Columns A and B have the same width, and C is wider.
        QVERIFY(qAbs(widths[u"A"_s].toDouble() - widths[u"B"_s].toDouble()) < 0.01);
        QVERIFY(widths[u"C"_s].toDouble() > widths[u"B"_s].toDouble());
    }
};

VANTO_TEST_MAIN(TestHistory)
#include "tst_history.moc"
