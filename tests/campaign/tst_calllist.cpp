// The call list of one job and its breakdown by result, against the private server:
// what they read, re-call all, the text exports, and the ticked results deleted,
// re-called and saved through FIND_IN_SET.

#include "CampaignForms.h"
#include "campaign/TfmViewCallData.h"
#include "campaign/TfmViewCallInfor.h"
#include "platform/grid/DataSource.h"
#include "platform/grid/DbGrid.h"
#include "platform/grid/RecordPositionLabel.h"
#include "platform/grid/StaticGrid.h"
#include "platform/text/CodePage.h"
#include "reports/TfmSaveAs.h"
#include "support/RecordingShell.h"
#include "support/ScriptedPrompt.h"
#include "support/TestMain.h"

#include <QAccessible>
#include <QApplication>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

using namespace Qt::StringLiterals;
using campaigntest::scalar;

namespace {
// Returns "<missing>" when the file cannot be opened, so a failed comparison shows that instead of
// an empty array; saveTickedNumbers expects an empty array for nothing ticked, so there the file
// must exist.
QByteArray fileBytes(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}
} // namespace

// Each test starts the campaign windows in init and stops them in cleanup; fmViewCallData and
// fmViewCallInfor are reached directly by name.
class TestCallList : public QObject
{
    Q_OBJECT
    testsupport::DbFixture fx {u"calllist"_s};
    // The working directory given to startWindows, where the text exports are also written.
    QTemporaryDir work;

    // Opens the call list of the job as the job list does, and runs body while it is up
    // and every row has arrived.
    void withCallData(int job, testsupport::ScriptedPrompt &prompt,
                      const std::function<void()> &body)
    {
        // Set before showModal so the window opens on this job.
        fmViewCallData->ViewJobId = job;
        // showModal blocks while the scripted prompt runs this lambda, so body runs with the
        // window up, and returning Rejected closes it; body is captured by reference, which holds
        // because showModal returns before withCallData does.
        prompt.modalAnswers << [&body](QDialog *) {
            // The list may still be arriving: wait for its last row.
            if (QTest::qWaitFor([] { return !fmViewCallData->Q3_31.isLoading(); }))
                body();
            else
                qWarning("the call list never finished loading");
            return int(QDialog::Rejected);
        };
        ui::Prompt::current().showModal(fmViewCallData);
    }

    void showAnalysis(int job)
    {
        fmViewCallInfor->jobId = job;
        // Hiding and then showing again lets a second call with another job show that job's
        // breakdown; the breakdown tests rely on every call reflecting the current rows.
        fmViewCallInfor->hide();
        fmViewCallInfor->show();
    }

    // The breakdown as "code:caption:count:share" per row.
    QStringList breakdown() const
    {
        QStringList rows;
        const grid::StaticGrid *g = fmViewCallInfor->G21;
        for (int r = 0; r < g->rowCount(); ++r)
            rows << u"%1:%2:%3:%4"_s.arg(
                g->text(r, TfmViewCallInfor::ColCode), g->text(r, TfmViewCallInfor::ColCaption),
                g->text(r, TfmViewCallInfor::ColCount), g->text(r, TfmViewCallInfor::ColShare));
        return rows;
    }

    void tick(int code, bool on = true)
    {
        // The row is found by its code in ColCode rather than by position, because rows appear
        // only for codes that have call data.
        grid::StaticGrid *g = fmViewCallInfor->G21;
        for (int r = 0; r < g->rowCount(); ++r) {
            if (g->text(r, TfmViewCallInfor::ColCode).toInt() == code) {
                g->item(r, TfmViewCallInfor::ColTick)
                    ->setCheckState(on ? Qt::Checked : Qt::Unchecked);
                return;
            }
        }
        // QFAIL returns only from tick; the calling test is marked failed.
        QFAIL(qPrintable(u"no row for code %1"_s.arg(code)));
    }

private slots:
    void initTestCase() { QVERIFY2(fx.recreate(), qPrintable(fx.lastError())); }

    void init()
    {
        // Jobs 1 and 2 and captions for codes 1 to 6; code 0 has no caption and is shown as "미호출".
        QVERIFY2(fx.exec(u"DELETE FROM job; DELETE FROM calldata; DELETE FROM result;"
                         u"INSERT INTO job (Id, subject) VALUES (1, 'a'), (2, 'b');"
                         u"INSERT INTO result (Id, item) VALUES (1, '상담신청'), (2, '관심'),"
                         u" (3, '재통화'), (4, '거절'), (5, '결번'), (6, '부재');"_s),
                 qPrintable(fx.lastError()));
        QVERIFY(campaigntest::startForms(fx, work));
    }

    void cleanup() { testsupport::stopRun(); }

    // "전체재콜" is enabled only while the job has dialled rows; re-calling resets
    // the job's rows and no other job's.
    void recallAll()
    {
        testsupport::ScriptedPrompt prompt;
        // Job 1 has three rows, two of them dialled; job 2 has one dialled row and one undialled,
        // used first to show it is left alone and then to check the disabled button.
        QVERIFY(fx.exec(u"INSERT INTO calldata (jobIndex, number, called, callcnt, result) VALUES"
                        u" (1, '0101', 1, 2, 5), (1, '0102', 0, 0, 0), (1, '0103', 1, 1, 6),"
                        u" (2, '0201', 1, 3, 1), (2, '0202', 0, 0, 0)"_s));
        bool enabledAtFirst = false, enabledAfter = true;
        QStringList shownAfter;
        withCallData(1, prompt, [&] {
            grid::DbGrid *g = fmViewCallData->G21;
            QCOMPARE(g->model()->rowCount(), 3);
            // The counter reads as current row over row count, "1/3" with the first row current.
            QCOMPARE(fmViewCallData->lbCounter->text(), u"1/3"_s);
            QCOMPARE(g->cellText(0, 1), u"0101"_s);
            // Columns 6 and 7 show called and callcnt.
            QCOMPARE(g->cellText(0, 6), u"1"_s);
            QCOMPARE(g->cellText(0, 7), u"2"_s);
            enabledAtFirst = fmViewCallData->bnClearCalled->isEnabled();
            // The answer is queued before the click because the question is asked inside the click
            // handler.
            prompt.confirmAnswers << true;
            QTest::mouseClick(fmViewCallData->bnClearCalled, Qt::LeftButton);
            enabledAfter = fmViewCallData->bnClearCalled->isEnabled();
            for (int r = 0; r < g->model()->rowCount(); ++r)
                shownAfter << g->cellText(r, 6) + g->cellText(r, 7);
        });
        QVERIFY(enabledAtFirst);
        QVERIFY(!enabledAfter);
        // Every row shows "00" right after the re-call, without the list being reopened.
        QCOMPARE(shownAfter, (QStringList {u"00"_s, u"00"_s, u"00"_s}));
        QCOMPARE(prompt.texts(),
                 (QStringList {u"fmViewCallData"_s,
                               u"정말로 모든 전화번호를 재콜하도록 하시겠습니까?"_s}));
        // result is reset too, so the sum of all three columns over job 1 is 0.
        QCOMPARE(scalar(u"SELECT SUM(called + callcnt + result) FROM calldata WHERE jobIndex=1"_s),
                 u"0"_s);
        // Job 2 is untouched: "131" is called 1, callcnt 3, result 1, and "000" is the undialled
        // row.
        QCOMPARE(scalar(u"SELECT GROUP_CONCAT(CONCAT(called, callcnt, result) ORDER BY Id)"
                        u" FROM calldata WHERE jobIndex=2"_s),
                 u"131,000"_s);

        // A job none of whose numbers was dialled opens with the button disabled.
        withCallData(2, prompt, [&] {});
        // After this update no row of job 2 is dialled, so the next open must show the button
        // disabled.
        QVERIFY(fx.exec(u"UPDATE calldata SET called=0 WHERE jobIndex=2"_s));
        withCallData(2, prompt,
                     [&] { enabledAtFirst = fmViewCallData->bnClearCalled->isEnabled(); });
        QVERIFY(!enabledAtFirst);
    }

    // The text export: seven comma-separated fields per row in CP949 with CR LF, every
    // row whatever row is selected, and an empty file for an empty list.
    void textExport_data()
    {
        QTest::addColumn<int>("job");
        QTest::addColumn<QString>("expected"); // written in CP949
        // Empty info fields leave adjacent commas; the last two fields are called and callcnt, as
        // in "1,12".
        QTest::newRow("rows") << 1
                              << u"01012345678,,,,,0,0\r\n"
                                 u"0212345678,홍길동,서울,,비고,1,3\r\n"
                                 u"0311112222,a,b,c,d,1,12\r\n"_s;
        // Job 2 has no rows in this test, so an empty file is expected.
        QTest::newRow("empty list") << 2 << QString();
    }
    void textExport()
    {
        QFETCH(int, job);
        QFETCH(QString, expected);
        QVERIFY(fx.exec(
            u"INSERT INTO calldata (jobIndex, number, infor1, infor2, infor3, infor4, called,"
            u" callcnt) VALUES (1, '01012345678', '', '', '', '', 0, 0),"
            u" (1, '0212345678', '홍길동', '서울', '', '비고', 1, 3),"
            u" (1, '0311112222', 'a', 'b', 'c', 'd', 1, 12)"_s));
        testsupport::ScriptedPrompt prompt;
        testsupport::RecordingShell shell;
        // One file per row, removed first so that a file left over from an earlier run cannot
        // pass.
        const QString path = work.filePath(u"list%1.txt"_s.arg(job));
        QFile::remove(path);
        prompt.fileAnswers << path;
        bool sourceBack = false;
        withCallData(job, prompt, [&] {
            grid::DbGrid *g = fmViewCallData->G21;
            // Making the second row current shows that the export is not limited to the current
            // row and that it puts the selection back.
            if (g->model()->rowCount() > 1)
                g->setCurrentIndex(g->model()->index(1, 1));
            // Answers the format dialog by choosing text.
            prompt.modalAnswers << [](QDialog *d) {
                static_cast<TfmSaveAs *>(d)->rbText->setChecked(true);
                return int(QDialog::Accepted);
            };
            QTest::mouseClick(fmViewCallData->bnSaveFile, Qt::LeftButton);
            // Checked inside body, while the window is still up: after the export the data source
            // is enabled again and no busy cursor remains.
            sourceBack = fmViewCallData->S1->isEnabled() && !QApplication::overrideCursor();
            if (g->model()->rowCount() > 1)
                QCOMPARE(g->currentRow(), 1); // the walk left the selection where it was
        });
        QVERIFY(sourceBack);
        // The expected text is encoded to CP949 so the file can be compared byte for byte.
        QCOMPARE(fileBytes(path), text::Encoder(text::CodePage::Cp949).encode(expected));
        QCOMPARE(shell.kinds(), QStringList {u"editor"_s});
        QCOMPARE(shell.requests.first().path, path);
        // The prompts come in order: the call list, the format dialog, then the file name.
        QCOMPARE(prompt.kinds(), (QStringList {u"modal"_s, u"modal"_s, u"save"_s}));
        QCOMPARE(prompt.shown.at(1).text, u"fmSaveAs"_s);
        QCOMPARE(prompt.shown.at(2).text, u"텍스트화일 저장"_s);
    }

    // The spreadsheet export: a question, then the grid's rows through the main
    // window's export, numbers kept as text with their leading zero.
    void spreadsheetExport()
    {
        QVERIFY(
            fx.exec(u"INSERT INTO calldata (jobIndex, number, infor1, called, callcnt)"
                    u" VALUES (1, '01012345678', '홍길동', 1, 2), (1, '0212345678', '', 0, 0)"_s));
        testsupport::ScriptedPrompt prompt;
        testsupport::RecordingShell shell;
        bool sourceBack = false;
        withCallData(1, prompt, [&] {
            fmViewCallData->setWindowTitle(u"자료내역[순번 1]"_s);
            // Accepting the format dialog without choosing text leads to the spreadsheet question.
            prompt.modalAnswers << [](QDialog *) {
                return int(QDialog::Accepted);
            };
            prompt.confirmAnswers << true;
            QTest::mouseClick(fmViewCallData->bnSaveFile, Qt::LeftButton);
            sourceBack = fmViewCallData->S1->isEnabled() && !QApplication::overrideCursor();
        });
        QVERIFY(sourceBack);
        QCOMPARE(prompt.texts(),
                 (QStringList {u"fmViewCallData"_s, u"fmSaveAs"_s,
                               u"전체 자료를 엑셀 저장하시겠습니까?"_s}));
        // The spreadsheet is opened through the shell, not the editor, from a path under an export
        // folder.
        QCOMPARE(shell.kinds(), QStringList {u"open"_s});
        const QString path = shell.requests.first().path;
        QVERIFY2(path.endsWith(u".xlsx"_s) && path.contains(u"/export/"_s), qPrintable(path));

        QProcess reader;
        // READ_XLSX is a macro naming a reading script, run with python3; its JSON output holds a
        // rows array whose cells each carry a value.
        reader.start(u"/usr/bin/python3"_s, {QStringLiteral(READ_XLSX), path});
        QVERIFY(reader.waitForFinished(60000));
        const QJsonObject book = QJsonDocument::fromJson(reader.readAllStandardOutput()).object();
        const QJsonArray rows = book.value(u"rows"_s).toArray();
        // Three rows: the header and the two data rows.
        QCOMPARE(rows.size(), 3);
        auto cell = [&rows](int row, int column) {
            return rows.at(row).toArray().at(column).toObject().value(u"value"_s).toVariant();
        };
        QCOMPARE(cell(0, 1).toString(), u"전화번호[A열]"_s);
        // Read back as a string, the number keeps its leading 0.
        QCOMPARE(cell(1, 1).toString(), u"01012345678"_s);
        QCOMPARE(cell(1, 2).toString(), u"홍길동"_s);
        QCOMPARE(cell(2, 1).toString(), u"0212345678"_s);
    }

    // The breakdown by result: captions from `result`, "미호출" for a code without one,
    // share of the job's rows; ticks add up and are quoted by the questions.
    void breakdownAndTicks()
    {
        testsupport::ScriptedPrompt prompt;
        // seq_1_to_80 gives 80 rows: 1 to 40 undialled with result 0, 41 to 50 dialled with result
        // 5, 51 to 80 dialled with result 1.
        QVERIFY(fx.exec(u"INSERT INTO calldata (jobIndex, number, called, result)"
                        u" SELECT 1, seq, seq > 40, IF(seq <= 40, 0, IF(seq <= 50, 5, 1))"
                        u" FROM seq_1_to_80"_s));
        showAnalysis(1);
        // Shares are of the job's 80 rows: 40 is 50%, 30 is 37.5% shown as 38%, and 10 is 12.5%
        // shown as 12%.
        QCOMPARE(breakdown(),
                 (QStringList {u"0:미호출:40:50%"_s, u"1:상담신청:30:38%"_s, u"5:결번:10:12%"_s}));
        // The counter is the sum of the ticked rows' counts, 0 with nothing ticked.
        QCOMPARE(fmViewCallInfor->lbCounter->text(), u"0"_s);
        QVERIFY(!fmViewCallInfor->bnSaveToTextFile->isEnabled());

        tick(0);
        tick(5);
        // 40 + 10 = 50.
        QCOMPARE(fmViewCallInfor->lbCounter->text(), u"50"_s);
        // The ticked codes joined by commas, the form FIND_IN_SET takes.
        QCOMPARE(fmViewCallInfor->codeList(), u"0,5"_s);
        QVERIFY(fmViewCallInfor->bnSaveToTextFile->isEnabled());
        // Each question quotes the selected count; Cancel changes nothing.
        QTest::mouseClick(fmViewCallInfor->LMDSpeedButton1, Qt::LeftButton);
        QTest::mouseClick(fmViewCallInfor->bnClearCalled, Qt::LeftButton);
        QTest::mouseClick(fmViewCallInfor->bnSaveToTextFile, Qt::LeftButton);
        QCOMPARE(prompt.texts(),
                 (QStringList {u"정말로 선택한 50 건의 전화번호를 삭제하시겠습니까?"_s,
                               u"정말로 선택한 50 건의 전화번호를 제콜하시겠습니까?"_s,
                               u"정말로 선택한 50 건의 전화번호를 저장하시겠습니까?"_s}));
        // All 80 rows remain after the three cancelled questions.
        QCOMPARE(scalar(u"SELECT COUNT(*) FROM calldata"_s), u"80"_s);

        tick(0, false);
        tick(5, false);
        QCOMPARE(fmViewCallInfor->lbCounter->text(), u"0"_s);
        QVERIFY(!fmViewCallInfor->bnSaveToTextFile->isEnabled());
        // With nothing ticked, delete and re-call stay enabled, unlike the text save; the "delete
        // with nothing ticked" row checks that this changes nothing.
        QVERIFY(fmViewCallInfor->LMDSpeedButton1->isEnabled());
        QVERIFY(fmViewCallInfor->bnClearCalled->isEnabled());

        // All undialled: one full row.
        showAnalysis(2);
        // Job 2 has no call data yet, so there are no rows at all.
        QCOMPARE(breakdown(), QStringList {});
        QVERIFY(fx.exec(u"INSERT INTO calldata (jobIndex, number) VALUES (2, '1'), (2, '2')"_s));
        showAnalysis(2);
        // Rows inserted with only job and number fall under code 0.
        QCOMPARE(breakdown(), QStringList {u"0:미호출:2:100%"_s});
    }

    // "선택" toggles on a click anywhere in its cell, not only on the small box, and on
    // the space key; a screen reader hears whether it is ticked.
    void tickCellTogglesAnywhereAndTellsItsState()
    {
        testsupport::ScriptedPrompt prompt;
        // Three rows with code 1 and two with code 5.
        QVERIFY(fx.exec(u"INSERT INTO calldata (jobIndex, number, called, result)"
                        u" SELECT 1, seq, 1, IF(seq <= 3, 1, 5) FROM seq_1_to_5"_s));
        showAnalysis(1);
        grid::StaticGrid *g = fmViewCallInfor->G21;
        // The window must be exposed so that visualRect and the clicks map onto real geometry.
        QVERIFY(QTest::qWaitForWindowExposed(fmViewCallInfor));
        const int col = TfmViewCallInfor::ColTick;
        const QRect cell = g->visualRect(g->model()->index(0, col));
        // The cell must be wide enough that points 3 pixels in from either edge lie clearly apart
        // from its centre.
        QVERIFY(cell.width() > 40);
        auto ticked = [g, col](int row) {
            return g->item(row, col)->checkState() == Qt::Checked;
        };
        // The right edge, the lower-left corner and the centre; each pair of clicks ticks and then
        // unticks, so row 0 ends unticked.
        for (const QPoint at : {QPoint(cell.right() - 3, cell.center().y()),
                                QPoint(cell.left() + 3, cell.bottom() - 3), cell.center()}) {
            QTest::mouseClick(g->viewport(), Qt::LeftButton, {}, at);
            QVERIFY(ticked(0));
            // 3 is the count of code 1.
            QCOMPARE(fmViewCallInfor->lbCounter->text(), u"3"_s);
            QTest::mouseClick(g->viewport(), Qt::LeftButton, {}, at);
            QVERIFY(!ticked(0));
        }
        // The space key acts on the current cell.
        g->setCurrentCell(1, col);
        QTest::keyClick(g->viewport(), Qt::Key_Space);
        QVERIFY(ticked(1));
        // Row 1 holds code 5 with its 2 rows, and row 0 is unticked again.
        QCOMPARE(fmViewCallInfor->lbCounter->text(), u"2"_s);

        QAccessibleInterface *table = QAccessible::queryAccessibleInterface(g);
        QVERIFY(table && table->tableInterface());
        QAccessibleInterface *on = table->tableInterface()->cellAt(1, col);
        QAccessibleInterface *off = table->tableInterface()->cellAt(0, col);
        // The accessible name states in words whether the cell is ticked.
        QCOMPARE(on->text(QAccessible::Name), u"체크됨"_s);
        QCOMPARE(off->text(QAccessible::Name), u"체크 안 됨"_s);
        QVERIFY(on->state().checked && on->state().checkable);
        QVERIFY(!off->state().checked && off->state().checkable);
    }

    // Delete and re-call touch exactly the job's rows with the ticked codes.
    void actOnTickedResults_data()
    {
        QTest::addColumn<QString>("action");
        QTest::addColumn<QList<int>>("codes");
        QTest::addColumn<QStringList>("after");
        QTest::addColumn<QString>("otherJob"); // job 2's codes afterwards
        // After deleting codes 0 and 5, only the 30 rows with code 1 remain, now 100%.
        QTest::newRow("delete 0 and 5") << u"delete"_s << QList<int> {0, 5}
                                        << QStringList {u"1:상담신청:30:100%"_s} << u"0,0,5,1"_s;
        // Re-calling codes 1 and 5 turns those 40 rows back into code 0 alongside the 40 undialled
        // ones.
        QTest::newRow("re-call 1 and 5") << u"recall"_s << QList<int> {1, 5}
                                         << QStringList {u"0:미호출:80:100%"_s} << u"0,0,5,1"_s;
        // With nothing ticked the question is still asked once, and the breakdown is unchanged.
        QTest::newRow("delete with nothing ticked")
            << u"delete"_s << QList<int> {}
            << QStringList {u"0:미호출:40:50%"_s, u"1:상담신청:30:38%"_s, u"5:결번:10:12%"_s}
            << u"0,0,5,1"_s;
    }
    void actOnTickedResults()
    {
        QFETCH(QString, action);
        QFETCH(QList<int>, codes);
        QFETCH(QStringList, after);
        QFETCH(QString, otherJob);
        testsupport::ScriptedPrompt prompt;
        // Dialled rows get called and callcnt of 1, so the re-call check can expect their sum over
        // job 1 to be 0.
        QVERIFY(fx.exec(u"INSERT INTO calldata (jobIndex, number, called, callcnt, result)"
                        u" SELECT 1, seq, seq > 40, seq > 40, IF(seq <= 40, 0, IF(seq <= 50, 5, 1))"
                        u" FROM seq_1_to_80;"
                        u"INSERT INTO calldata (jobIndex, number, called, result) VALUES"
                        u" (2, 'x1', 0, 0), (2, 'x2', 0, 0), (2, 'x3', 1, 5), (2, 'x4', 1, 1)"_s));
        showAnalysis(1);
        for (int code : codes)
            tick(code);
        prompt.confirmAnswers << true;
        // LMDSpeedButton1 is the delete button and bnClearCalled the re-call.
        QTest::mouseClick(action == u"delete"_s ? fmViewCallInfor->LMDSpeedButton1
                                                : fmViewCallInfor->bnClearCalled,
                          Qt::LeftButton);
        // Exactly one question, confirmed.
        QCOMPARE(prompt.kinds(), QStringList {u"confirm"_s});
        QCOMPARE(breakdown(), after);
        // The ticks are cleared after the action.
        QCOMPARE(fmViewCallInfor->lbCounter->text(), u"0"_s);
        QCOMPARE(
            scalar(u"SELECT GROUP_CONCAT(result ORDER BY Id) FROM calldata WHERE jobIndex=2"_s),
            otherJob);
        if (action == u"recall"_s)
            QCOMPARE(scalar(u"SELECT SUM(called + callcnt) FROM calldata WHERE jobIndex=1"_s),
                     u"0"_s);
    }

    // "선택출력": the numbers of the ticked results, one per line; nothing ticked
    // gives an empty file, which is opened all the same.
    void saveTickedNumbers_data()
    {
        QTest::addColumn<QList<int>>("codes");
        QTest::addColumn<QByteArray>("expected");
        // Only job 1's numbers are written; 0205 belongs to job 2. Each line ends with CR LF.
        QTest::newRow("code 5") << QList<int> {5} << QByteArray("0105\r\n0107\r\n");
        QTest::newRow("codes 0 and 5")
            << QList<int> {0, 5} << QByteArray("0101\r\n0105\r\n0107\r\n");
        QTest::newRow("nothing ticked") << QList<int> {} << QByteArray();
    }
    void saveTickedNumbers()
    {
        QFETCH(QList<int>, codes);
        QFETCH(QByteArray, expected);
        QVERIFY(fx.exec(u"INSERT INTO calldata (jobIndex, number, called, result) VALUES"
                        u" (1, '0101', 0, 0), (1, '0105', 1, 5), (1, '0106', 1, 6),"
                        u" (1, '0107', 1, 5), (2, '0205', 1, 5)"_s));
        testsupport::ScriptedPrompt prompt;
        testsupport::RecordingShell shell;
        showAnalysis(1);
        for (int code : codes)
            tick(code);
        const QString path = work.filePath(u"numbers.txt"_s);
        QFile::remove(path);
        prompt.confirmAnswers << true;
        prompt.fileAnswers << path;
        // Called directly because, with nothing ticked, the button is disabled, as
        // breakdownAndTicks shows, so a click would do nothing.
        fmViewCallInfor->bnSaveToTextFileClick();
        // The question comes first, then the file dialog.
        QCOMPARE(prompt.kinds(), (QStringList {u"confirm"_s, u"save"_s}));
        QCOMPARE(prompt.shown.at(1).text, u"텍스트 저장"_s);
        QCOMPARE(fileBytes(path), expected);
        QCOMPARE(shell.kinds(), QStringList {u"editor"_s});
        // The query behind the save is closed afterwards.
        QVERIFY(!fmViewCallInfor->Q2_31.isOpen());
    }
};

VANTO_TEST_MAIN(TestCallList)
#include "tst_calllist.moc"
