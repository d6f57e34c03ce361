// The per-minute counts by carrier, their export, and the dashboard's two rate columns.

#include "app/Forms.h"
#include "app/TfmMain.h"
#include "platform/grid/DbGrid.h"
#include "platform/grid/RecordPositionLabel.h"
#include "platform/grid/StaticGrid.h"
#include "reports/TfmViewCallCnt.h"
#include "session/Settings.h"
#include "support/DbFixture.h"
#include "support/RecordingShell.h"
#include "support/ScriptedPrompt.h"
#include "support/TestRun.h"
#include "support/TestMain.h"

#include <QAbstractAxis>
#include <QAction>
#include <QChart>
#include <QDir>
#include <QFile>
#include <QLineSeries>
#include <QPointer>
#include <QPushButton>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

// Each test builds the whole application through create against the callcnt database that
// initTestCase recreates once; init empties callCnt so a test sees only the minutes it inserts,
// and cleanup stops the run so the next create starts with new forms.
class TestCallCnt : public QObject
{
    Q_OBJECT
    testsupport::DbFixture fx {u"callcnt"_s};
    QTemporaryDir work;

    // Starts a run in the temporary folder as Adm1n, the user initTestCase puts into cnt, then
    // pins the server clock through fmMain->C1; the report picks its minutes from that clock, so
    // it is pinned before the report window is shown.
    void create(const QString &clock)
    {
        CreateForms(testsupport::startRun(fx, work.path(), u"Adm1n"_s));
        // Timer1 is stopped both before and after show, so it is stopped when the test goes on,
        // whatever show does to it.
        fmMain->Timer1.stop();
        fmMain->show();
        fmMain->Timer1.stop();
        QVERIFY(fmMain->C1.isOpen());
        QVERIFY(testsupport::DbFixture::pinClock(fmMain->C1, clock));
    }

    // Twelve columns, in the order of the cells lists in rates_data, so a whole row compares in
    // one QCOMPARE.
    QStringList row(int r)
    {
        QStringList cells;
        for (int c = 0; c < 12; ++c)
            cells << fmViewCallCnt->G21->cellText(r, c);
        return cells;
    }

private slots:
    void initTestCase()
    {
        QVERIFY2(fx.recreate(), qPrintable(fx.lastError()));
        QVERIFY(fx.exec(u"INSERT INTO cnt (admin) VALUES ('Adm1n')"_s));
    }

    // Emptied before each test, since every test counts the rows it gets back.
    void init() { QVERIFY(fx.exec(u"DELETE FROM callCnt"_s)); }
    void cleanup() { testsupport::stopRun(); }

    // Rows up to the minute in progress on the server's clock, newest first.
    void minutesUpToNow_data()
    {
        QTest::addColumn<QString>("clock");
        QTest::addColumn<QStringList>("times");
        // Each Id is minutes after 08:00, so Ids 1, 2 and 960 are 08:01:00, 08:02:00 and 24:00:00;
        // at 07:59:00 none is listed, at 07:59:01 the first is, and Id 961 never is, even at
        // 23:59:30.
        QTest::newRow("07:59:00") << u"2026-03-02 07:59:00"_s << QStringList {};
        QTest::newRow("07:59:01") << u"2026-03-02 07:59:01"_s << QStringList {u"08:01:00"_s};
        QTest::newRow("08:00:30") << u"2026-03-02 08:00:30"_s << QStringList {u"08:01:00"_s};
        QTest::newRow("08:01:00") << u"2026-03-02 08:01:00"_s
                                  << QStringList {u"08:02:00"_s, u"08:01:00"_s};
        QTest::newRow("23:59:30") << u"2026-03-02 23:59:30"_s
                                  << QStringList {u"24:00:00"_s, u"08:02:00"_s, u"08:01:00"_s};
    }
    void minutesUpToNow()
    {
        QFETCH(QString, clock);
        QFETCH(QStringList, times);
        QVERIFY(fx.exec(
            u"INSERT INTO callCnt (Id, r001) VALUES (0, 1), (1, 1), (2, 1), (960, 1), (961, 1)"_s));
        // Made before the forms so any prompt the load raises is recorded; the empty check at the
        // end proves none was.
        testsupport::ScriptedPrompt prompt;
        create(clock);
        fmViewCallCnt->show();
        QStringList got;
        for (int r = 0; r < fmViewCallCnt->G21->model()->rowCount(); ++r)
            got << fmViewCallCnt->G21->cellText(r, 0);
        // Row 0 (08:00:00) is always there; the rest must match.
        QCOMPARE(got.last(), u"08:00:00"_s);
        got.removeLast();
        QCOMPARE(got, times);
        QVERIFY(prompt.shown.isEmpty());
    }

    void rates_data()
    {
        QTest::addColumn<QString>("values"); // Id, r001..r004, r011..r014, r090, r100, r110, r120
        QTest::addColumn<QStringList>("cells");
        // Cells: the minute; t1, the sum of r001..r004; the sum of r090, r100, r110 and r120 with
        // its percent of t1; r100 with its percent of that sum; the sum of r011..r014 with its
        // percent of t1; then r011/r001 to r014/r004 as percents. A zero denominator shows 0.00.
        QTest::newRow("no calls") << u"5,0,0,0,0,0,0,0,0,0,0,0,0"_s
                                  << QStringList {u"08:05:00"_s, u"0"_s,    u"0"_s,    u"0.00"_s,
                                                  u"0"_s,        u"0.00"_s, u"0"_s,    u"0.00"_s,
                                                  u"0.00"_s,     u"0.00"_s, u"0.00"_s, u"0.00"_s};
        // Answered are r090 and r110, 1 each: 2 of 4 calls is 50.00, while r100 and r011..r014
        // stay 0.
        QTest::newRow("answers, no errors")
            << u"6,3,1,0,0,0,0,0,0,1,0,1,0"_s
            << QStringList {u"08:06:00"_s, u"4"_s,    u"2"_s,    u"50.00"_s, u"0"_s,    u"0.00"_s,
                            u"0"_s,        u"0.00"_s, u"0.00"_s, u"0.00"_s,  u"0.00"_s, u"0.00"_s};
        // Traced: 3+6+9+1200 is 1,218 with a separator; 300+100+50+50 is 500, and 500 of 1218 is
        // 41.05; 100 of 500 is 20.00; 1+2+3+7 is 13, 1.07 of 1218; 1/3, 2/6 and 3/9 give 33.33 and
        // 7/1200 gives 0.58.
        QTest::newRow("every carrier")
            << u"7,3,6,9,1200,1,2,3,7,300,100,50,50"_s
            << QStringList {u"08:07:00"_s, u"1,218"_s, u"500"_s,   u"41.05"_s,
                            u"100"_s,      u"20.00"_s, u"13"_s,    u"1.07"_s,
                            u"33.33"_s,    u"33.33"_s, u"33.33"_s, u"0.58"_s};
    }
    void rates()
    {
        QFETCH(QString, values);
        QFETCH(QStringList, cells);
        QVERIFY(fx.exec(u"INSERT INTO callCnt (Id, r001, r002, r003, r004, r011, r012, r013,"
                        u" r014, r090, r100, r110, r120) VALUES (%1)"_s.arg(values)));
        testsupport::ScriptedPrompt prompt;
        // At 09:15 Ids 5 to 7 are all past minutes, so the one inserted row is listed.
        create(u"2026-03-02 09:15:00"_s);
        fmViewCallCnt->show();
        QCOMPARE(fmViewCallCnt->G21->model()->rowCount(), 1);
        QCOMPARE(row(0), cells);
        QCOMPARE(fmViewCallCnt->lbCounter->text(), u"1/1"_s);
        // The answer rate of the minute on the chart above the grid.
        const auto *line = qobject_cast<QLineSeries *>(fmViewCallCnt->CH1->series().value(0));
        QVERIFY(line);
        QCOMPARE(line->count(), 1);
        // The chart point must equal the fourth cell, the answer rate, read back as a number.
        QCOMPARE(line->at(0).y(), cells[3].toDouble());
    }

    // 76 minutes at 09:15: 76 lines, newest first, eleven TABs each, CR LF, the file
    // opened in the editor; the grid comes back to its record.
    void exportFile()
    {
        // Ids 1 to 80 go in but 76 are listed at 09:15; r001 equals the Id, so totals run from
        // 1076 (76+1000) down to 1001.
        QVERIFY(fx.exec(u"INSERT INTO callCnt (Id, r001, r002, r090, r100, r011)"
                        u" SELECT seq, seq, 1000, 2, 1, 1 FROM seq_1_to_80"_s));
        testsupport::ScriptedPrompt prompt;
        testsupport::RecordingShell shell;
        create(u"2026-03-02 09:15:00"_s);
        fmViewCallCnt->show();
        QCOMPARE(fmViewCallCnt->Q2_21.recordCount(), 76);
        // Row 4 is selected so the counter can show afterwards that the grid returned to record 5
        // of 76.
        fmViewCallCnt->G21->selectRow(4);
        const QString path = QDir(work.path()).filePath(u"minutes.txt"_s);
        // Answers are queued before the click: yes to the question, then the path for the save
        // dialog, whose proposed name holds the local date from QDate::currentDate rather than the
        // pinned server date.
        prompt.confirmAnswers << true;
        prompt.fileAnswers << path;
        fmViewCallCnt->bnSaveToTextFile->click();
        QCOMPARE(prompt.shown.value(0).text, u"정말로 모든 자료를 저장하시겠습니까?"_s);
        QCOMPARE(prompt.shown.value(1).kind, u"save"_s);
        QCOMPARE(prompt.shown.value(1).text, u"텍스트 저장"_s);
        QVERIFY(prompt.shown.value(1).detail.endsWith(
            u"분간호출내역(%1).txt"_s.arg(QDate::currentDate().toString(u"yyyy-MM-dd"_s))));
        QCOMPARE(prompt.shown.size(), 2);
        QCOMPARE(shell.kinds(), QStringList {u"editor"_s});
        QCOMPARE(shell.requests[0].path, path);

        QFile f(path);
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QByteArray bytes = f.readAll();
        QVERIFY(bytes.endsWith("\r\n"));
        // Splitting on LF leaves an empty piece after the final CR LF, dropped before counting.
        QList<QByteArray> lines = bytes.split('\n');
        lines.removeLast();
        QCOMPARE(lines.size(), 76);
        for (const QByteArray &line : lines) {
            QVERIFY(line.endsWith('\r'));
            QCOMPARE(line.count('\t'), 11);
        }
        // The file has no thousands separator: 1076; 3/1076 is 0.28, 1/3 is 33.33, 1/1076 is 0.09
        // and r011/r001, 1/76, is 1.32.
        QCOMPARE(
            lines.first(),
            QByteArray("09:16:00\t1076\t3\t0.28\t1\t33.33\t1\t0.09\t1.32\t0.00\t0.00\t0.00\r"));
        QVERIFY(lines.last().startsWith("08:01:00\t1001\t3\t0.30\t1\t33.33\t1\t"));
        QCOMPARE(fmViewCallCnt->lbCounter->text(), u"5/76"_s);
        QVERIFY(fmViewCallCnt->S1.isEnabled());
    }

    // A disk that fills up half-way is told in Korean, not passed off as a saved file;
    // the grid comes back as it was.
    void exportOnFullDisk()
    {
        // /dev/full opens but fails every write with ENOSPC, like a disk filling during the
        // export.
        if (!QFile::exists(u"/dev/full"_s))
            QSKIP("no /dev/full here");
        QVERIFY(fx.exec(u"INSERT INTO callCnt (Id, r001) SELECT seq, 1 FROM seq_1_to_76"_s));
        testsupport::ScriptedPrompt prompt;
        testsupport::RecordingShell shell;
        create(u"2026-03-02 09:15:00"_s);
        fmViewCallCnt->show();
        fmViewCallCnt->G21->selectRow(2);
        prompt.confirmAnswers << true;
        prompt.fileAnswers << u"/dev/full"_s;
        fmViewCallCnt->bnSaveToTextFile->click();
        QCOMPARE(prompt.kinds(), (QStringList {u"confirm"_s, u"save"_s, u"standardError"_s}));
        QVERIFY(prompt.shown[2].text.startsWith(u"파일을 쓰는 중 오류가 발생했습니다."_s));
        QVERIFY(fmViewCallCnt->S1.isEnabled());
        // Row 2 was selected, so even the failed export returns the counter to 3/76.
        QCOMPARE(fmViewCallCnt->lbCounter->text(), u"3/76"_s);
    }

    // "새로고침" shows a minute added since the window opened; a failing statement
    // shows its text and leaves the grid empty.
    void refreshAndFailure()
    {
        QVERIFY(fx.exec(u"INSERT INTO callCnt (Id, r001) VALUES (1, 1)"_s));
        testsupport::ScriptedPrompt prompt;
        create(u"2026-03-02 09:15:00"_s);
        fmViewCallCnt->show();
        QCOMPARE(fmViewCallCnt->Q2_21.recordCount(), 1);
        QVERIFY(fx.exec(u"INSERT INTO callCnt (Id, r001) VALUES (2, 1)"_s));
        // A QPointer goes null when its axis is deleted, so the loop below proves the refresh
        // deleted the old axes.
        QList<QPointer<QAbstractAxis>> oldAxes;
        for (QAbstractAxis *axis : fmViewCallCnt->CH1->axes())
            oldAxes << axis;
        fmViewCallCnt->bnRefresh->click();
        QCOMPARE(fmViewCallCnt->Q2_21.recordCount(), 2);
        QVERIFY(prompt.shown.isEmpty());
        // The chart's previous axes are gone, not kept for the whole day.
        QCOMPARE(fmViewCallCnt->CH1->axes().size(), 2);
        QCOMPARE(oldAxes.size(), 2);
        for (const QPointer<QAbstractAxis> &axis : oldAxes)
            QVERIFY(axis.isNull());

        // Closing the window clears its query's SQL; with C1 closed too, the next show must report
        // the statement by its SELECT text and list no rows.
        fmViewCallCnt->close();
        QVERIFY(fmViewCallCnt->Q2_21.sql().isEmpty());
        fmMain->C1.close();
        fmViewCallCnt->show();
        QCOMPARE(prompt.kinds(), QStringList {u"statement"_s});
        QVERIFY(prompt.shown[0].text.startsWith(u"SELECT Id,r001+r002+r003+r004 t1"_s));
        QCOMPARE(fmViewCallCnt->G21->model()->rowCount(), 0);
    }

    // Offered from the main window's status bar menu.
    void openedFromMainWindow()
    {
        testsupport::ScriptedPrompt prompt;
        create(u"2026-03-02 09:15:00"_s);
        QVERIFY(!fmViewCallCnt->isVisible());
        // After create the window exists but is hidden; only the main window's action shows it.
        fmMain->acViewCallCnt->trigger();
        QVERIFY(fmViewCallCnt->isVisible());
        QCOMPARE(fmViewCallCnt->windowTitle(), u"분간 호출현황"_s);
    }

    // The dashboard's "연결율" (r01 of r00) and "컨택율" (r04 of r01), whole percents.
    void dashboardRates()
    {
        // At 08:02:30 minutes 3, 2 and 1 fill rows 0 to 2, newest first, and row 20 is checked
        // against the sums 203, 52 and 21.
        QVERIFY(fx.exec(u"INSERT INTO callCnt (Id, r00, r01, r04) VALUES"
                        u" (1, 200, 50, 20), (2, 3, 2, 1), (3, 0, 0, 0)"_s));
        testsupport::ScriptedPrompt prompt;
        create(u"2026-03-02 08:02:30"_s);
        fmMain->Query_CallCnt();
        auto cell = [](int r, int c) {
            const QTableWidgetItem *it = fmMain->G2->item(r, c);
            return it ? it->text() : QString();
        };
        QCOMPARE(cell(0, 7), u"0%"_s); // minute 3: nothing placed
        QCOMPARE(cell(0, 8), u"0%"_s);
        // Percents are rounded: 2/3 is 66.7 and 52/203 is 25.6, shown as 67% and 26%; a minute
        // with no calls shows 0% rather than dividing by zero.
        QCOMPARE(cell(1, 7), u"67%"_s); // 2 of 3
        QCOMPARE(cell(1, 8), u"50%"_s); // 1 of 2
        QCOMPARE(cell(2, 7), u"25%"_s);
        QCOMPARE(cell(2, 8), u"40%"_s);
        QCOMPARE(cell(20, 7), u"26%"_s); // 52 of 203 (25.6)
        QCOMPARE(cell(20, 8), u"40%"_s); // 21 of 52
    }
};

VANTO_TEST_MAIN(TestCallCnt)
#include "tst_callcnt.moc"
