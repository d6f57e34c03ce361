// The job list and its rename dialog against the private server: the counts and rates
// of each job, the active-job rules, what the buttons write to `job` and `calldata`,
// the linked job number edited in place, and what the list hands to the windows it
// opens.

#include "CampaignForms.h"
#include "campaign/TfmViewCallData.h"
#include "campaign/TfmViewCallInfor.h"
#include "campaign/TfmViewJob.h"
#include "campaign/TfmViewJob_Add.h"
#include "platform/grid/DataSource.h"
#include "platform/grid/DbGrid.h"
#include "platform/grid/RecordPositionLabel.h"
#include "platform/grid/StaticGrid.h"
#include "support/ScriptedPrompt.h"
#include "support/TestMain.h"

#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QScreen>
#include <QTest>

using namespace Qt::StringLiterals;
using campaigntest::scalar;

namespace {
// Grid columns by what they show.
enum {
    // The enum names only the columns these checks read; columns 8 to 11 lie between the answered
    // rate and the not-in-service count and are not named here.
    ColId = 0,
    ColSubject = 1,
    ColLastDate = 2,
    ColRows = 3,
    ColCalled = 4,
    ColCallRate = 5,
    ColAnswered = 6,
    ColAnswerRate = 7,
    ColR5 = 12,
    ColR5Rate = 13,
    ColR6 = 14,
    ColR6Rate = 15,
    ColNextDb = 16
};
} // namespace

// Each slot starts from an empty `job` and `calldata` after init, inserts its own rows, then reads
// the forms through their exposed widgets and queries. It confirms writes with scalar SQL against
// the server.
class TestViewJob : public QObject
{
    Q_OBJECT
    testsupport::DbFixture fx {u"viewjob"_s};
    // A fresh temporary directory handed to startForms on every init. It lives as long as the test
    // object.
    QTemporaryDir work;

    grid::DbGrid *grid() const { return fmViewJob->G21; }

    // Scans the grid top to bottom and compares the Id cell as an integer, so an Id shown as "07"
    // still matches 7. Returns -1 when the job is not listed.
    int rowOfJob(int id) const
    {
        for (int row = 0; row < grid()->model()->rowCount(); ++row) {
            if (grid()->cellText(row, ColId).toInt() == id)
                return row;
        }
        return -1;
    }

    // Moving the grid's current index is what moves the list query's current record, so the final
    // check proves the two agree. A failed QVERIFY here returns only from this helper.
    void selectJob(int id)
    {
        const int row = rowOfJob(id);
        QVERIFY2(row >= 0, qPrintable(u"job %1 not listed"_s.arg(id)));
        // The subject column is used so that the current cell is an ordinary text cell rather than
        // the editable linked-number cell.
        grid()->setCurrentIndex(grid()->model()->index(row, ColSubject));
        QCOMPARE(fmViewJob->Q2_21.asInteger(u"Id"_s), id);
    }

    void openList()
    {
        fmViewJob->show(); // as the main window's "콜자료" does (tst_main)
        QVERIFY(fmViewJob->isVisible());
    }

private slots:
    // The database is recreated once for the whole class; init then empties the two tables before
    // every slot.
    void initTestCase() { QVERIFY2(fx.recreate(), qPrintable(fx.lastError())); }

    void init()
    {
        // Both tables are emptied before the forms start, so each list opens on exactly the rows
        // the slot inserts.
        QVERIFY2(fx.exec(u"DELETE FROM job; DELETE FROM calldata;"_s), qPrintable(fx.lastError()));
        QVERIFY(campaigntest::startForms(fx, work));
    }

    // Stops the running forms so the next init starts them again on a clean state.
    void cleanup() { testsupport::stopRun(); }

    // Counts and the four rates: the call rate over all rows, the others over the
    // dialled rows; divide first, round half to even, "0%" without a denominator.
    void countsAndRates_data()
    {
        QTest::addColumn<int>("rows");
        QTest::addColumn<int>("dialled");
        QTest::addColumn<int>("answered"); // result 1 to 4, among the dialled
        QTest::addColumn<int>("r5");
        QTest::addColumn<int>("r6");
        QTest::addColumn<QStringList>("counts"); // 자료건수, 호출, 응답, 결번, 부재
        QTest::addColumn<QStringList>("rates"); // 호출율, 응답율, 결번율, 부재율
        QTest::newRow("empty list")
            << 0 << 0 << 0 << 0 << 0 << QStringList {u"0"_s, u"0"_s, u"0"_s, u"0"_s, u"0"_s}
            << QStringList {u"0%"_s, u"0%"_s, u"0%"_s, u"0%"_s};
        // 1 of 8 is 12.5%, and half to even rounds it down to 12 rather than up.
        QTest::newRow("1 of 8 is 12.5, shown 12")
            << 8 << 1 << 0 << 0 << 0 << QStringList {u"8"_s, u"1"_s, u"0"_s, u"0"_s, u"0"_s}
            << QStringList {u"12%"_s, u"0%"_s, u"0%"_s, u"0%"_s};
        // 3 of 8 is 37.5%, and half to even rounds it up to 38, the neighbouring even value.
        QTest::newRow("3 of 8 is 37.5, shown 38")
            << 8 << 3 << 0 << 0 << 0 << QStringList {u"8"_s, u"3"_s, u"0"_s, u"0"_s, u"0"_s}
            << QStringList {u"38%"_s, u"0%"_s, u"0%"_s, u"0%"_s};
        QTest::newRow("2 of 3 answered")
            << 3 << 3 << 2 << 0 << 0 << QStringList {u"3"_s, u"3"_s, u"2"_s, u"0"_s, u"0"_s}
            << QStringList {u"100%"_s, u"67%"_s, u"0%"_s, u"0%"_s};
        QTest::newRow("dialled without results")
            << 5 << 4 << 0 << 0 << 0 << QStringList {u"5"_s, u"4"_s, u"0"_s, u"0"_s, u"0"_s}
            << QStringList {u"80%"_s, u"0%"_s, u"0%"_s, u"0%"_s};
        // Traced: 8 of 10 rows dialled gives 80%. Over the 8 dialled rows, 1 answered is 12.5 →
        // 12, 3 not-in-service is 37.5 → 38, and 4 unanswered is 50.
        QTest::newRow("rates over the dialled rows")
            << 10 << 8 << 1 << 3 << 4 << QStringList {u"10"_s, u"8"_s, u"1"_s, u"3"_s, u"4"_s}
            << QStringList {u"80%"_s, u"12%"_s, u"38%"_s, u"50%"_s};
        // 3 dialled out of 1200 is 0.25%, which rounds to 0%. The answer rate divides by the
        // dialled rows instead, so 3 of 3 shows 100%. The row count is shown with a group
        // separator.
        QTest::newRow("thousands")
            << 1200 << 3 << 3 << 0 << 0 << QStringList {u"1,200"_s, u"3"_s, u"3"_s, u"0"_s, u"0"_s}
            << QStringList {u"0%"_s, u"100%"_s, u"0%"_s, u"0%"_s};
    }
    void countsAndRates()
    {
        QFETCH(int, rows);
        QFETCH(int, dialled);
        QFETCH(int, answered);
        QFETCH(int, r5);
        QFETCH(int, r6);
        QFETCH(QStringList, counts);
        QFETCH(QStringList, rates);
        // Job 7 exists in every row of the table, so the list always shows one line, even for the
        // empty case.
        QVERIFY(fx.exec(u"INSERT INTO job (Id, subject) VALUES (7, 'seven')"_s));
        if (rows > 0) {
            // The first rows are dialled; among them the answered come first, then the
            // not-in-service, then the unanswered.
            QVERIFY2(fx.exec(u"INSERT INTO calldata (jobIndex, number, called, result)"
                             u" SELECT 7, seq, seq <= %2,"
                             u" CASE WHEN seq <= %3 THEN 1 + seq %% 4 WHEN seq <= %3 + %4 THEN 5"
                             u" WHEN seq <= %3 + %4 + %5 THEN 6 ELSE 0 END"
                             u" FROM seq_1_to_%1"_s.arg(rows)
                                 .arg(dialled)
                                 .arg(answered)
                                 .arg(r5)
                                 .arg(r6)
                                 .replace(u"%%"_s, u"%"_s)),
                     qPrintable(fx.lastError()));
        }
        openList();
        QCOMPARE(grid()->model()->rowCount(), 1);
        // The Id is shown with a leading zero, so 7 reads "07".
        QCOMPARE(grid()->cellText(0, ColId), u"07"_s);
        QCOMPARE((QStringList {grid()->cellText(0, ColRows), grid()->cellText(0, ColCalled),
                               grid()->cellText(0, ColAnswered), grid()->cellText(0, ColR5),
                               grid()->cellText(0, ColR6)}),
                 counts);
        QCOMPARE((QStringList {grid()->cellText(0, ColCallRate), grid()->cellText(0, ColAnswerRate),
                               grid()->cellText(0, ColR5Rate), grid()->cellText(0, ColR6Rate)}),
                 rates);
    }

    // The list reads its counts in one pass; the figures must be those of one subquery per
    // count and job, cell for cell, NULLs included: jobs without rows, rows whose result
    // or called is NULL (older call servers allow it), results outside 1 to 6, rows of a
    // job that does not exist.
    void figuresAsOneSubqueryPerCount()
    {
        // The reference query computes each figure with its own correlated subquery. SUM over no
        // rows gives NULL while COUNT gives 0, so the list's single pass must reproduce those
        // NULLs exactly.
        const QString perCount = u"SELECT Id,subject,lastdate,actived,nextdb,"
            "(SELECT COUNT(*) FROM calldata C WHERE C.jobIndex=J.Id) cnt1,"
            "(SELECT SUM(IF(called=1,1,0)) FROM calldata C WHERE C.jobIndex=J.Id) cnt2,"
            "(SELECT SUM(IF(result BETWEEN 1 AND 4=1,1,0)) FROM calldata C WHERE C.jobIndex=J.Id) cnt3,"
            "(SELECT SUM(IF(result=1,1,0)) FROM calldata C WHERE C.jobIndex=J.Id) r1,"
            "(SELECT SUM(IF(result=2,1,0)) FROM calldata C WHERE C.jobIndex=J.Id) r2,"
            "(SELECT SUM(IF(result=3,1,0)) FROM calldata C WHERE C.jobIndex=J.Id) r3,"
            "(SELECT SUM(IF(result=4,1,0)) FROM calldata C WHERE C.jobIndex=J.Id) r4,"
            "(SELECT SUM(IF(result=5,1,0)) FROM calldata C WHERE C.jobIndex=J.Id) r5,"
            "(SELECT SUM(IF(result=6,1,0)) FROM calldata C WHERE C.jobIndex=J.Id) r6 "
            "FROM job J ORDER BY J.id;"_s;
        // NULL called and result values can only be inserted after the columns are made nullable.
        QVERIFY2(fx.exec(u"ALTER TABLE calldata MODIFY called TINYINT NULL DEFAULT 0,"
                         u" MODIFY result INT NULL DEFAULT 0"_s),
                 qPrintable(fx.lastError()));
        // The guard deletes the rows before restoring NOT NULL; altering the columns back while
        // NULL values remain would fail or rewrite them. It runs even when a check below returns
        // early.
        const auto restore = qScopeGuard([this] {
            fx.exec(u"DELETE FROM calldata; ALTER TABLE calldata MODIFY called TINYINT NOT NULL"
                    u" DEFAULT 0, MODIFY result INT NOT NULL DEFAULT 0"_s);
        });
        // Jobs 1 and 5 have no rows. Job 2 mixes NULL called and result values. Rows with jobIndex
        // 99 and 0 belong to no job, so no line of the list may count them.
        QVERIFY2(fx.exec(
                     u"INSERT INTO job (Id, subject, lastdate, actived, nextdb) VALUES"
                     u" (1, 'empty', NULL, 0, 0), (2, 'nulls', '2026-03-01 10:00:00', 1, 3),"
                     u" (3, 'mixed', '2026-03-02 11:00:00', 0, 0), (4, 'one', NULL, 0, 9),"
                     u" (5, 'empty too', NULL, 0, 0);"
                     u" INSERT INTO calldata (jobIndex, number, called, result) VALUES"
                     u" (2, '1', NULL, NULL), (2, '2', 1, NULL), (2, '3', NULL, 2),"
                     u" (4, '4', 1, 6), (99, '5', 1, 1), (0, '6', 1, 3);"
                     u" INSERT INTO calldata (jobIndex, number, called, result)"
                     u" SELECT 3, seq, seq % 3 = 0, CAST(seq % 9 AS SIGNED) - 1 FROM seq_1_to_500"_s),
                 qPrintable(fx.lastError()));
        openList();
        db::Query reference(&testsupport::run().connection());
        reference.setSql(perCount);
        QVERIFY2(reference.open(), qPrintable(reference.lastError().message));
        // The list's own query is compared with the reference, which checks both the field names
        // and the order in which they are returned.
        const db::Query &shown = fmViewJob->Q2_21;
        QCOMPARE(shown.fieldNames(), reference.fieldNames());
        QCOMPARE(shown.recordCount(), 5);
        QCOMPARE(shown.recordCount(), reference.recordCount());
        for (int row = 0; row < reference.recordCount(); ++row) {
            for (int col = 0; col < reference.fieldCount(); ++col) {
                const QString where = u"job row %1, %2"_s.arg(row).arg(reference.fieldName(col));
                // Nullness is checked separately because a NULL and an empty or zero text could
                // otherwise compare equal.
                QVERIFY2(shown.isNull(row, col) == reference.isNull(row, col), qPrintable(where));
                QVERIFY2(shown.text(row, col) == reference.text(row, col),
                         qPrintable(where + u": "_s + shown.text(row, col) + u" against "_s +
                                    reference.text(row, col)));
            }
        }
        // The job of 500 rows carries every kind of figure, so the comparison above is not
        // one of zeros and NULLs alone.
        QCOMPARE(grid()->cellText(rowOfJob(3), ColRows), u"500"_s);
        // The called count is the multiples of 3 up to 500: 500 / 3 = 166.
        QCOMPARE(grid()->cellText(rowOfJob(3), ColCalled), u"166"_s);
        // Result 6 means seq % 9 = 7, which holds for seq = 7, 16, … up to 493: (500 − 7) / 9 =
        // 54, plus one, gives 55 rows.
        QCOMPARE(grid()->cellText(rowOfJob(3), ColR6), u"55"_s);
    }

    // At most one active job: while one is, "진행선택" is disabled on every row.
    // Make active and release write the row back without reading the list again.
    void activeJobRules()
    {
        // The scripted prompt records every dialog and message. The final check needs it to stay
        // empty, which proves neither button asks a question.
        testsupport::ScriptedPrompt prompt;
        QVERIFY(fx.exec(u"INSERT INTO job (Id, subject, actived, nextdb) VALUES"
                        u" (3, 'three', 1, 9), (5, 'five', 0, 0)"_s));
        fmViewJob->show(); // as the status bar's ":" does (tst_main)
        QVERIFY(fmViewJob->isVisible());
        const int row3 = rowOfJob(3);
        const QModelIndex cell3 = grid()->model()->index(row3, ColSubject);
        // The active job's row is painted red with white text.
        QCOMPARE(cell3.data(Qt::BackgroundRole).value<QColor>(), QColor(255, 0, 0));
        QCOMPARE(cell3.data(Qt::ForegroundRole).value<QColor>(), QColor(255, 255, 255));

        selectJob(5);
        // Job 3 is already active, so job 5 cannot be started, and job 5 itself has nothing to
        // stop.
        QVERIFY(!fmViewJob->bnStatusRun->isEnabled());
        QVERIFY(!fmViewJob->bnStatusStop->isEnabled());
        selectJob(3);
        QVERIFY(!fmViewJob->bnStatusRun->isEnabled());
        QVERIFY(fmViewJob->bnStatusStop->isEnabled());

        // Changed behind the window's back: a re-read list would show it.
        QVERIFY(fx.exec(u"UPDATE job SET subject='renamed' WHERE Id=5"_s));
        QTest::mouseClick(fmViewJob->bnStatusStop, Qt::LeftButton);
        // Stopping clears both the active flag and the linked job number in `job`.
        QCOMPARE(scalar(u"SELECT CONCAT(actived, '/', nextdb) FROM job WHERE Id=3"_s), u"0/0"_s);
        // The grid cell follows the write in place, without a re-read of the list.
        QCOMPARE(grid()->cellText(row3, ColNextDb), u"0"_s);
        QVERIFY(!cell3.data(Qt::BackgroundRole).isValid());
        QVERIFY(!fmViewJob->bnStatusStop->isEnabled());
        QVERIFY(fmViewJob->bnStatusRun->isEnabled());

        selectJob(5);
        // The subject changed behind the window still reads "five", which proves the stop click
        // did not read the list again.
        QCOMPARE(grid()->cellText(rowOfJob(5), ColSubject), u"five"_s);
        QVERIFY(fmViewJob->bnStatusRun->isEnabled());
        // Made active elsewhere meanwhile: the click makes no second active job.
        QVERIFY(fx.exec(u"UPDATE job SET actived=1 WHERE Id=3"_s));
        QTest::mouseClick(fmViewJob->bnStatusRun, Qt::LeftButton);
        // The run click sees the externally set active job, so job 3 remains the only active one
        // and job 5 is not written.
        QCOMPARE(scalar(u"SELECT GROUP_CONCAT(Id) FROM job WHERE actived=1"_s), u"3"_s);
        QVERIFY(!fmViewJob->bnStatusRun->isEnabled());
        QVERIFY(fx.exec(u"UPDATE job SET actived=0 WHERE Id=3"_s));
        // After the external reset, moving off job 5 and back onto it re-evaluates the buttons,
        // which enables run again.
        selectJob(3);
        selectJob(5);
        QVERIFY(fmViewJob->bnStatusRun->isEnabled());
        QTest::mouseClick(fmViewJob->bnStatusRun, Qt::LeftButton);
        QCOMPARE(scalar(u"SELECT GROUP_CONCAT(Id) FROM job WHERE actived=1"_s), u"5"_s);
        // Only the newly active row turns red; the check uses the Id column to show that the
        // colour covers more than the subject cell.
        QCOMPARE(
            grid()->model()->index(rowOfJob(5), ColId).data(Qt::BackgroundRole).value<QColor>(),
            QColor(255, 0, 0));
        QVERIFY(!fmViewJob->bnStatusRun->isEnabled());
        QVERIFY(fmViewJob->bnStatusStop->isEnabled());
        selectJob(3);
        QVERIFY(!fmViewJob->bnStatusRun->isEnabled());
        // The run click also wrote back in place: the stale subject is still shown.
        QCOMPARE(grid()->cellText(rowOfJob(5), ColSubject), u"five"_s);
        QVERIFY(prompt.shown.isEmpty());
    }

    // The windows opened from the list get the row position in their caption, and the
    // job's Id to work on.
    void captionsCarryRowPosition()
    {
        testsupport::ScriptedPrompt prompt;
        QVERIFY(fx.exec(u"INSERT INTO job (Id, subject) VALUES (1, 'a'), (2, 'b'), (7, 'g');"
                        u"INSERT INTO calldata (jobIndex, number) VALUES (7, '0101'), (7, '0102'),"
                        u" (1, '0199');"_s));
        openList();
        selectJob(7);
        // Jobs are listed in Id order 1, 2, 7, so job 7 sits at position 3 of 3. The counter is
        // one-based.
        QCOMPARE(fmViewJob->lbCounter->text(), u"3/3"_s);

        QString title;
        int jobId = 0;
        int rows = -1;
        // This answer runs while the call-data window is shown modally. It records what the window
        // received, waits for its query to finish loading, and closes it with Rejected.
        prompt.modalAnswers << [&](QDialog *dialog) {
            title = dialog->windowTitle();
            jobId = fmViewCallData->ViewJobId;
            if (!QTest::qWaitFor([] { return !fmViewCallData->Q3_31.isLoading(); }))
                return int(QDialog::Rejected); // rows stays -1 and the check below fails
            rows = fmViewCallData->G21->model()->rowCount();
            return int(QDialog::Rejected);
        };
        QTest::mouseClick(fmViewJob->bnViewCallData, Qt::LeftButton);
        // The caption carries the row position 3 rather than the job Id 7.
        QCOMPARE(title, u"자료내역[순번 3]"_s);
        QCOMPARE(jobId, 7);
        // Job 7 has two call-data rows; the row of job 1 must not appear.
        QCOMPARE(rows, 2);
        QVERIFY(!fmViewCallData->isVisible());

        QTest::mouseClick(fmViewJob->bnAnaly, Qt::LeftButton);
        // The analysis window opens without blocking, so it is still visible after the click
        // returns.
        QVERIFY(fmViewCallInfor->isVisible());
        QCOMPARE(fmViewCallInfor->windowTitle(), u"자료분석[순번 3]"_s);
        QCOMPARE(fmViewCallInfor->jobId, 7);
        QCOMPARE(fmViewCallInfor->G21->rowCount(), 1);
        // The two rows of job 7 fall into the single analysis row, counted as 2.
        QCOMPARE(fmViewCallInfor->G21->item(0, TfmViewCallInfor::ColCount)->text(), u"2"_s);

        // Opened again on another job while still shown: it follows the new job.
        selectJob(1);
        // Clicking again while the window is still shown must reload it for job 1, at position 1
        // with its one row.
        QTest::mouseClick(fmViewJob->bnAnaly, Qt::LeftButton);
        QCOMPARE(fmViewCallInfor->windowTitle(), u"자료분석[순번 1]"_s);
        QCOMPARE(fmViewCallInfor->G21->item(0, TfmViewCallInfor::ColCount)->text(), u"1"_s);
    }

    void emptyCallList_data()
    {
        QTest::addColumn<bool>("yes");
        QTest::newRow("yes") << true;
        QTest::newRow("cancel") << false;
    }
    void emptyCallList()
    {
        QFETCH(bool, yes);
        testsupport::ScriptedPrompt prompt;
        QVERIFY(fx.exec(u"INSERT INTO job (Id, subject, lastdate, nextdb) VALUES"
                        u" (1, 'a', '2026-03-01 10:00:00', 0), (4, 'd', '2026-03-02 09:15:00', 6);"
                        u"INSERT INTO calldata (jobIndex, number, called, result)"
                        u" SELECT IF(seq <= 5, 4, 1), seq, seq % 2, seq % 7 FROM seq_1_to_8"_s));
        openList();
        selectJob(4);
        QCOMPARE(grid()->cellText(rowOfJob(4), ColLastDate), u"2026-03-02 09:15:00"_s);
        prompt.confirmAnswers << yes;
        QTest::mouseClick(fmViewJob->bnClear, Qt::LeftButton);
        // Job 4 is the second row, so the question names position 2 rather than Id 4.
        QCOMPARE(prompt.texts(), QStringList {u"정말로 순번[2]의 전 자료를 삭제하시겠습니까?"_s});
        QCOMPARE(prompt.kinds(), QStringList {u"confirm"_s});
        QCOMPARE(scalar(u"SELECT COUNT(*) FROM calldata WHERE jobIndex=4"_s),
                 yes ? u"0"_s : u"5"_s);
        // Confirming also resets the job's last date to NULL and its linked job number to 0;
        // cancelling leaves both as they were.
        QCOMPARE(
            scalar(u"SELECT CONCAT(IFNULL(lastdate, 'NULL'), '/', nextdb) FROM job WHERE Id=4"_s),
            yes ? u"NULL/0"_s : u"2026-03-02 09:15:00/6"_s);
        // Job 1's three rows stay untouched in both cases, so only the selected job's rows are
        // deleted.
        QCOMPARE(scalar(u"SELECT COUNT(*) FROM calldata WHERE jobIndex=1"_s), u"3"_s);

        const int row = rowOfJob(4);
        QCOMPARE(fmViewJob->Q2_21.asInteger(u"Id"_s), 4); // still on the emptied job
        // A NULL last date is shown as an empty cell.
        QCOMPARE(grid()->cellText(row, ColLastDate), yes ? QString() : u"2026-03-02 09:15:00"_s);
        QCOMPARE(grid()->cellText(row, ColNextDb), yes ? u"0"_s : u"6"_s);
        QCOMPARE(grid()->cellText(row, ColRows), yes ? u"0"_s : u"5"_s);
        QCOMPARE(grid()->cellText(row, ColCalled), yes ? u"0"_s : u"3"_s);
        QCOMPARE(grid()->cellText(row, ColCallRate), yes ? u"0%"_s : u"60%"_s);
    }

    // The linked job number typed into its cell reaches `job` when the row is left,
    // and when the window is closed at once.
    void linkedJobNumber_data()
    {
        QTest::addColumn<bool>("closeAtOnce");
        QTest::newRow("row left") << false;
        QTest::newRow("closed at once") << true;
    }
    void linkedJobNumber()
    {
        QFETCH(bool, closeAtOnce);
        testsupport::ScriptedPrompt prompt;
        QVERIFY(
            fx.exec(u"INSERT INTO job (Id, subject, nextdb) VALUES (1, 'a', 0), (2, 'b', 0)"_s));
        openList();
        const QModelIndex cell = grid()->model()->index(rowOfJob(2), ColNextDb);
        grid()->setCurrentIndex(cell);
        // The grid's editor for this cell is reached through indexWidget, and the typed text
        // replaces the whole old value.
        grid()->edit(cell);
        auto *editor = qobject_cast<QLineEdit *>(grid()->indexWidget(cell));
        QVERIFY(editor);
        editor->selectAll();
        QTest::keyClicks(editor, u"15"_s);
        if (closeAtOnce) {
            fmViewJob->close();
            QVERIFY(!fmViewJob->isVisible());
        } else {
            // Nothing is written while typing; the value reaches `job` only once the row is left.
            QCOMPARE(scalar(u"SELECT nextdb FROM job WHERE Id=2"_s), u"0"_s);
            selectJob(1);
        }
        QCOMPARE(scalar(u"SELECT nextdb FROM job WHERE Id=2"_s), u"15"_s);
        // Job 1, the row moved to, keeps its value, so the write goes only to the edited row.
        QCOMPARE(scalar(u"SELECT nextdb FROM job WHERE Id=1"_s), u"0"_s);
        QVERIFY(prompt.shown.isEmpty());
    }

    // The rename dialog: OK only after an edit, only a changed name is written, an
    // emptied name is stored as empty, a quote is stored as typed.
    void rename_data()
    {
        QTest::addColumn<QString>("typed"); // null: the dialog is cancelled
        QTest::addColumn<QString>("stored");
        // The apostrophe and question mark must be stored as typed rather than being treated as
        // SQL syntax or parameter markers.
        QTest::newRow("new name") << u"봄 행사's ?"_s << u"봄 행사's ?"_s;
        QTest::newRow("emptied") << u""_s << u""_s;
        QTest::newRow("cancelled") << QString() << u"old name"_s;
    }
    void rename()
    {
        QFETCH(QString, typed);
        QFETCH(QString, stored);
        testsupport::ScriptedPrompt prompt;
        QVERIFY(fx.exec(u"INSERT INTO job (Id, subject) VALUES (1, 'a'), (6, 'old name'),"
                        u" (8, 'c')"_s));
        openList();
        selectJob(6);
        bool okBefore = true;
        bool okAfter = false;
        QString shownName, shownPosition, title;
        // This answer drives the rename dialog while it is modal. It captures what the dialog
        // shows, edits the name, clicks OK, and returns the dialog's own result.
        prompt.modalAnswers << [&](QDialog *d) {
            auto *dialog = static_cast<TfmViewJob_Add *>(d);
            title = dialog->windowTitle();
            shownName = dialog->etjob_subject->text();
            // Job 6 is the second row of Ids 1, 6 and 8, so the dialog shows position 2.
            shownPosition = dialog->lbjod_Id->text();
            okBefore = dialog->bnOK->isEnabled();
            if (typed.isNull())
                return int(QDialog::Rejected);
            dialog->etjob_subject->selectAll();
            // Clearing through a key press is what counts as an edit, so even an emptied name
            // enables OK.
            QTest::keyClick(dialog->etjob_subject, Qt::Key_Backspace);
            dialog->etjob_subject->insert(typed); // as typed through an input method
            okAfter = dialog->bnOK->isEnabled();
            QTest::mouseClick(dialog->bnOK, Qt::LeftButton);
            return dialog->result();
        };
        QTest::mouseClick(fmViewJob->bnEditJob, Qt::LeftButton);
        QCOMPARE(title, u"목록 수정"_s);
        QCOMPARE(shownName, u"old name"_s);
        QCOMPARE(shownPosition, u"2"_s);
        // OK stays disabled until the name is edited, including in the cancelled case.
        QVERIFY(!okBefore);
        if (!typed.isNull())
            QVERIFY(okAfter);
        QCOMPARE(scalar(u"SELECT subject FROM job WHERE Id=6"_s), stored);
        QCOMPARE(grid()->cellText(rowOfJob(6), ColSubject), stored);
        QCOMPARE(fmViewJob->Q2_21.asInteger(u"Id"_s), 6);
        // The other jobs keep their names, so the update is limited to job 6.
        QCOMPARE(scalar(u"SELECT GROUP_CONCAT(subject ORDER BY Id) FROM job WHERE Id<>6"_s),
                 u"a,c"_s);
        // The only prompt is the modal dialog itself; no confirmation is asked.
        QCOMPARE(prompt.kinds(), QStringList {u"modal"_s});
    }

    // A name typed back to what it was still counts as an edit.
    void nameTypedBackIsStillAnEdit()
    {
        // The shared dialog is driven directly, without the list. WA_DontShowOnScreen lets it be
        // shown and receive keys without appearing on screen.
        TfmViewJob_Add *dialog = fmViewJob_Add;
        dialog->etjob_subject->setText(u"same"_s);
        dialog->setAttribute(Qt::WA_DontShowOnScreen, true);
        dialog->show();
        // A text set from code leaves the edit tag at 0.
        QCOMPARE(TfmViewJob_Add::tag(dialog->etjob_subject), 0);
        QVERIFY(!dialog->bnOK->isEnabled());
        QTest::keyClick(dialog->etjob_subject, Qt::Key_End);
        QTest::keyClick(dialog->etjob_subject, Qt::Key_Backspace);
        QTest::keyClicks(dialog->etjob_subject, u"e"_s);
        QCOMPARE(dialog->etjob_subject->text(), u"same"_s);
        // Deleting the last letter and typing it again restores "same" but sets the tag to 1, so
        // the check is whether a key edit happened, not whether the text differs.
        QCOMPARE(TfmViewJob_Add::tag(dialog->etjob_subject), 1);
        QVERIFY(dialog->bnOK->isEnabled());
        dialog->hide();
    }

    // "새로고침" reads the list again and stays on the same job.
    void refreshKeepsCurrentJob()
    {
        QVERIFY(fx.exec(u"INSERT INTO job (Id, subject) VALUES (1, 'a'), (2, 'b'), (3, 'c')"_s));
        openList();
        selectJob(3);
        // Job 1 is deleted and a row is added to job 3 behind the window's back, so only a fresh
        // read can show either change.
        QVERIFY(fx.exec(u"DELETE FROM job WHERE Id=1;"
                        u"INSERT INTO calldata (jobIndex, number) VALUES (3, '0101')"_s));
        QTest::mouseClick(fmViewJob->bnRefresh, Qt::LeftButton);
        QCOMPARE(grid()->model()->rowCount(), 2);
        QCOMPARE(fmViewJob->Q2_21.asInteger(u"Id"_s), 3);
        // With job 1 gone, job 3 moves from the third row to the second (index 1). The one-based
        // counter therefore reads "2/2".
        QCOMPARE(grid()->currentRow(), 1);
        QCOMPARE(grid()->cellText(1, ColRows), u"1"_s);
        QCOMPARE(fmViewJob->lbCounter->text(), u"2/2"_s);
    }

    // Without a job every action that needs one is disabled.
    void emptyListDisablesTheJobButtons()
    {
        openList();
        QCOMPARE(grid()->model()->rowCount(), 0);
        for (QPushButton *b : {fmViewJob->bnStatusRun, fmViewJob->bnStatusStop,
                               fmViewJob->bnAddNumber, fmViewJob->bnClear, fmViewJob->bnEditJob,
                               fmViewJob->bnViewCallData, fmViewJob->bnAnaly})
            QVERIFY2(!b->isEnabled(), qPrintable(b->objectName()));
        // Refresh is the only button that stays usable with no job.
        QVERIFY(fmViewJob->bnRefresh->isEnabled());
        QCOMPARE(fmViewJob->lbCounter->text(), u"0/0"_s);
    }

    // The grid shows whole rows: 25, or fewer where the window would pass 0.8 of
    // the screen height.
    void heightShowsWholeRows()
    {
        openList();
        const int screenHeight = fmViewJob->screen()->geometry().height();
        // A row height of 24 pixels is assumed. The viewport may exceed a whole number of rows by
        // at most one pixel.
        const int rowHeight = 24;
        const int viewport = grid()->viewport()->height();
        // For example, a viewport of 600 gives 600 / 24 = 25 whole rows with no remainder.
        const int rows = viewport / rowHeight;
        QVERIFY2(viewport - rows * rowHeight <= 1,
                 qPrintable(u"viewport %1 for rows of %2"_s.arg(viewport).arg(rowHeight)));
        QVERIFY(rows <= TfmViewJob::GridRows);
        // Either all GridRows rows fit, or fewer are shown and the grid is no taller than 0.8 of
        // the screen height.
        QVERIFY(rows == TfmViewJob::GridRows || grid()->height() <= screenHeight * 0.8);
    }
};

VANTO_TEST_MAIN(TestViewJob)
#include "tst_viewjob.moc"
