// The lead distribution window against the private server with a pinned clock: the
// rotation over the selected consultants, take-back, the skip and failure counts of
// the closing message, delete all, the period presets, sorting, the enabling of the
// two buttons, the settings round trip and the refresh message.

#include "AgentsFixture.h"
#include "agents/Distribution.h"
#include "agents/TfmViewAdmit.h"
#include "agents/TfmViewDistribSetUp.h"
#include "agents/TfmViewDistribUser.h"
#include "agents/TfmViewDistribUserAdd.h"
#include "platform/grid/DbGrid.h"
#include "support/DeadlockPeer.h"
#include "support/ScriptedPrompt.h"
#include "SelectRows.h"
#include "support/TestMain.h"

#include <QAccessible>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QTest>

using namespace Qt::StringLiterals;
using testsupport::rows;
using testsupport::scalar;

namespace {
using agentstest::selectRows;

// Rows of the consultants grid by their codes.
QList<int> consultantRows(grid::DbGrid *g, const QStringList &codes)
{
    QList<int> out;
    for (int r = 0; r < g->model()->rowCount(); ++r) {
        // Column 1 holds the consultant code. Rows come out in grid order whatever the order of
        // codes, and a code with no row adds nothing.
        if (codes.contains(g->cellText(r, 1)))
            out << r;
    }
    return out;
}

// Row indices 0 to n-1; for example, n=3 gives {0,1,2}. A zero n gives an empty list, which
// selectRows turns into a cleared selection.
QList<int> firstRows(int n)
{
    QList<int> out;
    for (int i = 0; i < n; ++i)
        out << i;
    return out;
}

} // namespace

// Each test rebuilds the leads in admit and calls the window's handlers directly. ScriptedPrompt
// answers and records every box, so a box nobody expected shows up as an extra entry in texts() or
// kinds().
class TestAgentsAdmit : public QObject
{
    Q_OBJECT
    testsupport::DbFixture fx {u"agents_admit"_s};

    // The window is reached through the global made by createForms, which init runs before each
    // test. The test does not own it.
    TfmViewAdmit *w() { return fmViewAdmit; }

    // Shows the window on the pinned day, listing every lead in ascending Id order.
    void openAllAscending()
    {
        // The window shows without appearing on screen, so the tests need no display; show() still
        // runs the window's own show handling.
        w()->setAttribute(Qt::WA_DontShowOnScreen, true);
        w()->show();
        w()->dpFrom->setDate(QDate(2026, 3, 4)); // re-reads both lists
        w()->rbViewAllData->setChecked(true);
        // Key_Sort and Id_Sort are set before Query1 rebuilds the statement. Grid row r then holds
        // the lead with Id r+1, which firstRows and the deadlock peer's Ids rely on.
        w()->Key_Sort = u"Id"_s;
        w()->Id_Sort = u"asc"_s;
        w()->Query1();
        // fetchAll brings every row into the grid, so selections and row counts cover all leads
        // and not just the first batch.
        QVERIFY(w()->Q2_1.fetchAll());
    }

    // Leads 1..n of today, with the given consultant codes ("" for undistributed).
    void leads(const QStringList &codes)
    {
        // Resetting auto_increment numbers the new leads 1..n. The deadlock peer's "Id=1" and
        // "Id=3" and the refused lead 3 depend on this.
        QVERIFY(fx.exec(u"DELETE FROM admit; ALTER TABLE admit auto_increment=1"_s));
        // A lead with an empty code gets result2 0 and count 0; a lead with a code gets 3 and 2.
        // The remaining columns are the same for all leads, so takeBackClearsOnlyItsColumns can
        // check that they survive.
        for (const QString &c : codes)
            QVERIFY(fx.exec(
                u"INSERT INTO admit (date,time,number,ucode,result2,count,done,note,user,result1)"
                u" VALUES ('2026-03-04','10:00:00','01012345678','%1',%2,%3,1,'memo','01',2)"_s.arg(
                    c, c.isEmpty() ? u"0"_s : u"3"_s, c.isEmpty() ? u"0"_s : u"2"_s)));
    }

    // The codes are read in Id order, and an undistributed lead leaves an empty field. For
    // example, five leads with lead 3 empty read "A,B,,B,A".
    QString ucodes() { return scalar(u"SELECT GROUP_CONCAT(ucode ORDER BY Id) FROM admit"_s); }

private slots:
    void initTestCase()
    {
        // The test database is built once for the whole class, not per test.
        QVERIFY2(fx.recreate(), qPrintable(fx.lastError()));
        // The admin password '1234' matches createForms' default. Of the five consultants only A
        // to D are marked for distribution, hence the "2/4" counter later. Captions r1..r6 feed
        // settingsRoundTrip.
        QVERIFY(fx.exec(
            u"INSERT INTO cnt (admin) VALUES ('1234');"
            u"INSERT INTO user2 (Id,ucode,name,distribute) VALUES (1,'A','a',1),(2,'B','b',1),"
            u"(3,'C','c',1),(4,'D','d',1),(5,'E','e',0);"
            u"INSERT INTO result2 (Id,item) VALUES (1,'r1'),(2,'r2'),(3,'r3'),(4,'r4'),(5,'r5'),(6,'r6')"_s));
    }

    void init()
    {
        // The windows and the shared connection are made afresh for each test.
        testsupport::createForms(fx);
        // The server's clock for this connection reads 2026-03-04 11:00. As a result, "today" and
        // the period presets agree with the leads dated that day.
        QVERIFY(testsupport::DbFixture::pinClock(testsupport::run().connection(),
                                                 u"2026-03-04 11:00:00"_s));
    }

    void cleanup()
    {
        // Qt Test runs cleanup after every test, also after a failed one. A constraint left by
        // failedUpdateIsCountedAsFailed is therefore always dropped before the next test.
        testsupport::stopRun();
        QVERIFY(fx.exec(u"ALTER TABLE admit DROP CONSTRAINT IF EXISTS admit_refuse"_s));
    }

    void roundRobinTable()
    {
        // Codes are dealt in turn: 7 leads over 3 consultants give A,B,C,A,B,C,A. With no
        // consultants the result is empty, not an error.
        QCOMPARE(agents::roundRobin(7, {u"A"_s, u"B"_s, u"C"_s}).join(u','), u"A,B,C,A,B,C,A"_s);
        QCOMPARE(agents::roundRobin(3, {}).size(), 0);
    }

    void distribute_data()
    {
        QTest::addColumn<QStringList>("before"); // ucode of each lead, in list order
        QTest::addColumn<QStringList>("consultants");
        QTest::addColumn<QString>("after");
        QTest::addColumn<QString>("message");
        // Seven empty codes are seven undistributed leads.
        const QStringList seven(7, QString());
        QTest::newRow("3 consultants x 7 leads")
            << seven << QStringList {u"A"_s, u"B"_s, u"C"_s} << u"A,B,C,A,B,C,A"_s
            << u"총 7개 자료를 분배하였습니다."_s;
        QTest::newRow("1 x 4") << QStringList(4, QString()) << QStringList {u"B"_s} << u"B,B,B,B"_s
                               << u"총 4개 자료를 분배하였습니다."_s;
        // With more consultants than leads, the leads go to the first consultants in order and C
        // and D get none.
        QTest::newRow("4 x 2") << QStringList(2, QString())
                               << QStringList {u"A"_s, u"B"_s, u"C"_s, u"D"_s} << u"A,B"_s
                               << u"총 2개 자료를 분배하였습니다."_s;
        // Leads already given out are given out again; one already holds its new code.
        QTest::newRow("already distributed among the selected")
            << QStringList {u"B"_s, QString(), u"A"_s, QString()} << QStringList {u"A"_s, u"B"_s}
            << u"A,B,A,B"_s << u"총 4개 자료를 분배하였습니다."_s;
    }
    void distribute()
    {
        QFETCH(QStringList, before);
        QFETCH(QStringList, consultants);
        QFETCH(QString, after);
        QFETCH(QString, message);
        // The first before.size() rows are the leads with Ids 1..n because openAllAscending sorts
        // by Id ascending.
        leads(before);
        testsupport::ScriptedPrompt prompt;
        openAllAscending();
        selectRows(w()->G2_1, firstRows(int(before.size())));
        selectRows(w()->G2_2, consultantRows(w()->G2_2, consultants));
        // The transfer button needs at least one undistributed lead and one consultant selected.
        // The "already distributed" row keeps two empty leads for this.
        QVERIFY(w()->bnTransfer->isEnabled());
        // The confirmation is answered yes. Without an answer queued here, the distribution would
        // not run.
        prompt.confirmAnswers << true;
        w()->bnTransferClick();
        QCOMPARE(ucodes(), after);
        // Exactly two boxes appear: the confirmation counting the selected leads, then the closing
        // message. A failure box would make three.
        QCOMPARE(
            prompt.texts(),
            (QStringList {u"선택한 %1개 자료를 분배하시겠습니까?"_s.arg(before.size()), message}));
        QCOMPARE(prompt.kinds(), (QStringList {u"confirm"_s, u"information"_s}));
        // The lists were read again: the counts follow.
        QCOMPARE(w()->G2_2->cellText(consultantRows(w()->G2_2, {consultants.first()}).first(), 3),
                 QString::number(after.count(consultants.first())));
    }

    // With no consultant selected, the click stops at a hint. The single lead keeps its empty
    // code, so ucodes() reads an empty string.
    void noConsultantSelected()
    {
        leads({QString()});
        testsupport::ScriptedPrompt prompt;
        openAllAscending();
        selectRows(w()->G2_1, {0});
        prompt.confirmAnswers << true;
        w()->bnTransferClick();
        QCOMPARE(prompt.texts().last(), u"먼저 분배할 상담직원을 선택하십시오"_s);
        QCOMPARE(ucodes(), QString());
    }

    void takeBackClearsOnlyItsColumns()
    {
        // Leads 1 and 3 are taken back; lead 2 was never distributed.
        leads({u"A"_s, QString(), u"B"_s});
        testsupport::ScriptedPrompt prompt;
        openAllAscending();
        selectRows(w()->G2_1, {0, 2});
        prompt.confirmAnswers << true;
        w()->bnReturnClick();
        // Each lead ends with an empty code and result2 and count reset to 0. done, note, user and
        // result1 keep 1, memo, 01 and 2.
        QCOMPARE(
            rows(u"SELECT ucode,result2,count,done,note,user,result1 FROM admit ORDER BY Id"_s),
            u"|0|0|1|memo|01|2 |0|0|1|memo|01|2 |0|0|1|memo|01|2"_s);
        QCOMPARE(prompt.texts().last(), u"총 2개 자료를 회수하였습니다."_s);
        // After the take-back the grid is read again and no lead stays selected.
        QVERIFY(w()->G2_1->selectedRows().isEmpty());
    }

    void failedUpdateIsCountedAsFailed()
    {
        leads(QStringList(5, QString()));
        // The server refuses to give lead 3 out.
        QVERIFY(fx.exec(
            u"UPDATE admit SET number='0109' WHERE Id=3;"
            u"ALTER TABLE admit ADD CONSTRAINT admit_refuse CHECK (number <> '0109' OR ucode = '')"_s));
        testsupport::ScriptedPrompt prompt;
        openAllAscending();
        selectRows(w()->G2_1, firstRows(5));
        selectRows(w()->G2_2, consultantRows(w()->G2_2, {u"A"_s, u"B"_s}));
        prompt.confirmAnswers << true;
        // Failed lead 3 still uses its turn: A to 1, B to 2, A to 3 (refused), B to 4, A to 5.
        w()->bnTransferClick();
        // The others are written all the same, with the rotation unchanged.
        QCOMPARE(ucodes(), u"A,B,,B,A"_s);
        // The error appears as its own statement box between the confirmation and the closing
        // message.
        QCOMPARE(prompt.kinds(), (QStringList {u"confirm"_s, u"statement"_s, u"information"_s}));
        // The box names the lead by Id in its text and carries the server's error, with the
        // constraint name, in its detail.
        QVERIFY(prompt.shown.at(1).text.contains(u"Id"_s));
        QVERIFY(prompt.shown.at(1).detail.contains(u"admit_refuse"_s));
        QCOMPARE(prompt.texts().last(),
                 u"총 4개 자료를 분배하였습니다.\n1개 자료는 오류로 처리하지 못했습니다."_s);
    }

    // Another session and the distribution lock the same leads in opposite orders: the
    // server takes the distribution's whole transaction back. Nothing of it is counted as
    // done, the operator is asked whether to run it again, and what is finally told is
    // what the table holds.
    void deadlockTakesTheWholeDistributionBack_data()
    {
        // The other session first locks these rows, then updates lead 1, while the distribution
        // holds lead 1 and waits on them.
        QTest::addColumn<QStringList>("hold"); // what the other session locks first
        QTest::addColumn<bool>("again");
        QTest::addColumn<QString>("after");
        QTest::addColumn<QString>("told"); // the closing message; empty when none
        QTest::addColumn<QString>("audited"); // rows of the audit row
        const QStringList lead {u"UPDATE admit SET note='peer' WHERE Id=3"_s};
        const QStringList auditRow {u"SELECT Id FROM audit FOR UPDATE"_s};
        const QString rerun =
            u"총 3개 자료를 분배하였습니다.\n다른 곳에서 먼저 바뀐 1개 자료는 건너뛰었습니다."_s;
        // Declined: only the other session's Z on lead 1 remains, and nothing is told or audited.
        QTest::newRow("a lead's update waits")
            << lead << false << u"Z,,,"_s << QString() << QString();
        // Run again: lead 1 now holds Z and is skipped, but it keeps A's turn. Leads 2 to 4 get B,
        // A, B, and the audit records 3 rows.
        QTest::newRow("a lead's update waits, run again")
            << lead << true << u"Z,B,A,B"_s << rerun << u"3"_s;
        QTest::newRow("the audit row waits")
            << auditRow << false << u"Z,,,"_s << QString() << QString();
        QTest::newRow("the audit row waits, run again")
            << auditRow << true << u"Z,B,A,B"_s << rerun << u"3"_s;
    }
    void deadlockTakesTheWholeDistributionBack()
    {
        QFETCH(QStringList, hold);
        QFETCH(bool, again);
        QFETCH(QString, after);
        QFETCH(QString, told);
        QFETCH(QString, audited);
        leads(QStringList(4, QString()));
        QVERIFY(fx.exec(u"DELETE FROM audit"_s));
        testsupport::ScriptedPrompt prompt;
        openAllAscending();
        selectRows(w()->G2_1, firstRows(4));
        selectRows(w()->G2_2, consultantRows(w()->G2_2, {u"A"_s, u"B"_s}));
        // The peer connects as root to the server database. It runs hold, then the update of lead
        // 1 that closes the cycle.
        testsupport::DeadlockPeer peer(fx.rootSettings(fx.serverDatabase()), hold,
                                       u"UPDATE admit SET ucode='Z' WHERE Id=1"_s);
        QVERIFY2(peer.start(), qPrintable(peer.error()));
        // The run again may meet the other session still finishing, and be taken back
        // once more: it is asked again each time.
        prompt.confirmAnswers << true << again << again << again;
        w()->bnTransferClick();
        peer.finish();
        // The server must have chosen the distribution's transaction as the one to roll back;
        // otherwise the rest of the test checks nothing.
        QVERIFY2(peer.wonDeadlock(), qPrintable(peer.error()));
        QCOMPARE(ucodes(), after);
        const QStringList kinds = prompt.kinds();
        // kinds holds the first confirmation, one rerun question per take-back, then the closing
        // message when there is one. For example, [confirm, confirm, confirm, information] with a
        // message gives asked = 2.
        const qsizetype asked = kinds.size() - (told.isEmpty() ? 1 : 2); // boxes taken back
        // Without a rerun, exactly one question follows the take-back. With reruns there are one
        // to three, because three answers after the first are queued.
        QVERIFY2(again ? asked >= 1 && asked <= 3 : asked == 1, qPrintable(kinds.join(u',')));
        for (qsizetype i = 0; i < kinds.size(); ++i)
            QCOMPARE(kinds.at(i), i <= asked ? u"confirm"_s : u"information"_s);
        // The first box after the take-back says the server undid the whole operation and quotes
        // the server's deadlock error.
        QVERIFY2(prompt.texts().at(1).startsWith(u"데이터베이스 서버가 작업 전체를 되돌렸습니다"_s) &&
                     prompt.texts().at(1).contains(u"Deadlock"_s),
                 qPrintable(prompt.texts().at(1)));
        if (!told.isEmpty())
            QCOMPARE(prompt.texts().last(), told);
        // No audit row for the action gives NULL from GROUP_CONCAT, which IFNULL turns into the
        // empty string expected when declined.
        QCOMPARE(scalar(u"SELECT IFNULL(GROUP_CONCAT(`rows`),'') FROM audit WHERE "
                        u"`action`='lead.distribute'"_s),
                 audited);
    }

    void leadDistributedMeanwhileIsSkipped()
    {
        leads(QStringList(3, QString()));
        testsupport::ScriptedPrompt prompt;
        openAllAscending();
        selectRows(w()->G2_1, firstRows(3));
        selectRows(w()->G2_2, consultantRows(w()->G2_2, {u"A"_s}));
        // Lead 2 is given out by another session between opening the window and the click. The
        // window's list still shows it as undistributed.
        QVERIFY(fx.exec(u"UPDATE admit SET ucode='Z' WHERE Id=2"_s)); // someone else
        prompt.confirmAnswers << true;
        w()->bnTransferClick();
        // Lead 2 keeps Z and leads 1 and 3 get A. The skipped lead counts as neither done nor
        // failed.
        QCOMPARE(ucodes(), u"A,Z,A"_s);
        QCOMPARE(
            prompt.texts().last(),
            u"총 2개 자료를 분배하였습니다.\n다른 곳에서 먼저 바뀐 1개 자료는 건너뛰었습니다."_s);
    }

    // "미분배만 보기" / "전체자료 보기" re-read the list whenever their state changes: by
    // the arrow keys, or by an accessibility tool that toggles the button without a click.
    void filtersFollowTheirState()
    {
        leads({QString(), u"A"_s, QString()});
        testsupport::ScriptedPrompt prompt;
        w()->show(); // active, so that the keys reach the focused button
        w()->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(w()));
        w()->dpFrom->setDate(QDate(2026, 3, 4));
        // A failed fetch returns -1, so it can never match a row count.
        auto listed = [this] {
            return w()->Q2_1.fetchAll() ? w()->G2_1->model()->rowCount() : -1;
        };
        // The undistributed-only filter is on at opening and lists 2 of the 3 leads.
        QVERIFY(w()->rbViewUnDistribute->isChecked());
        QCOMPARE(listed(), 2);

        QAccessibleInterface *all = QAccessible::queryAccessibleInterface(w()->rbViewAllData);
        QVERIFY(all && all->actionInterface());
        // The accessibility toggle changes the state without any click signal.
        all->actionInterface()->doAction(QAccessibleActionInterface::toggleAction());
        QVERIFY(w()->rbViewAllData->isChecked());
        QCOMPARE(listed(), 3);

        w()->rbViewAllData->setFocus();
        // The left arrow moves the check to the other button of the group.
        QTest::keyClick(w()->rbViewAllData, Qt::Key_Left);
        QVERIFY(w()->rbViewUnDistribute->isChecked());
        QCOMPARE(listed(), 2);

        w()->rbViewAllData->setChecked(true);
        QCOMPARE(listed(), 3);
        QVERIFY(prompt.shown.isEmpty());
    }

    // At its default width (1260 pixels, on a screen that wide) the leads grid shows
    // every column, "처리" at the right included, without scrolling sideways.
    void leadColumnsFitTheDefaultWidth()
    {
        leads(QStringList(40, QString())); // enough rows for the vertical scroll bar
        testsupport::ScriptedPrompt prompt;
        w()->setAttribute(Qt::WA_DontShowOnScreen, true);
        w()->resize(1260, 614);
        w()->show();
        w()->dpFrom->setDate(QDate(2026, 3, 4));
        QVERIFY(w()->Q2_1.fetchAll());
        // Pending layout events run first, so the widths and scroll bars below are the ones laid
        // out for 1260 pixels.
        QCoreApplication::processEvents();
        grid::DbGrid *g = w()->G2_1;
        const int last = g->model()->columnCount() - 1;
        QCOMPARE(g->model()->headerData(last, Qt::Horizontal).toString(), u"처리"_s);
        QVERIFY(g->verticalScrollBar()->isVisible());
        // The last column's right edge in viewport coordinates must not pass the viewport's width.
        const int right =
            g->horizontalHeader()->sectionViewportPosition(last) + g->columnWidth(last);
        QVERIFY2(right <= g->viewport()->width(),
                 qPrintable(u"%1 of %2 pixels"_s.arg(right).arg(g->viewport()->width())));
        QVERIFY(!g->horizontalScrollBar()->isVisible());
        // Every column still shows its caption whole.
        for (int c = 1; c <= last; ++c) {
            const QString caption = g->model()->headerData(c, Qt::Horizontal).toString();
            // Each caption, from column 1 on, needs its text width plus 6 pixels.
            QVERIFY2(g->columnWidth(c) >=
                         g->horizontalHeader()->fontMetrics().horizontalAdvance(caption) + 6,
                     qPrintable(caption));
        }
    }

    void buttonsFollowTheSelection()
    {
        leads({u"A"_s, QString(), u"B"_s});
        testsupport::ScriptedPrompt prompt;
        openAllAscending();
        selectRows(w()->G2_1, {0, 2}); // only distributed leads
        // Transfer needs an undistributed lead selected; take-back needs a distributed one.
        QVERIFY(!w()->bnTransfer->isEnabled());
        QVERIFY(w()->bnReturn->isEnabled());
        selectRows(w()->G2_2, {0, 1});
        QVERIFY(!w()->bnTransfer->isEnabled());
        // The counter reads the selected consultants over those listed: 2 of the 4 marked for
        // distribution.
        QCOMPARE(w()->lbCounter2->text(), u"2/4"_s);
        // Row 1 is the undistributed lead, so both buttons are now enabled.
        selectRows(w()->G2_1, {0, 1});
        QVERIFY(w()->bnTransfer->isEnabled() && w()->bnReturn->isEnabled());
        QCOMPARE(w()->lbCounter1->text(), u"2/3"_s);
        w()->G2_2->clearSelection();
        QVERIFY(!w()->bnTransfer->isEnabled());
        // Ctrl+A selects every lead; a letter alone does nothing.
        w()->G2_1->clearSelection();
        QTest::keyClick(w()->G2_1, Qt::Key_A);
        QCOMPARE(w()->G2_1->selectedRows().size(), 0);
        QTest::keyClick(w()->G2_1, Qt::Key_A, Qt::ControlModifier);
        QCOMPARE(w()->G2_1->selectedRows().size(), 3);
    }

    void deleteAllRestartsNumbering()
    {
        leads(QStringList(3, QString()));
        testsupport::ScriptedPrompt prompt;
        openAllAscending();
        prompt.confirmAnswers << true;
        // One confirmation only, with no closing message.
        w()->bnClearClick();
        QCOMPARE(prompt.texts(), QStringList {u"정말로 모든 자료를 삭제하시겠습니까?"_s});
        QVERIFY(w()->Q2_1.fetchAll());
        QCOMPARE(w()->G2_1->model()->rowCount(), 0);
        // A new lead gets Id 1 again, so deleting everything also restarts the numbering.
        QVERIFY(fx.exec(u"INSERT INTO admit (date) VALUES ('2026-03-04')"_s));
        QCOMPARE(scalar(u"SELECT MAX(Id) FROM admit"_s), u"1"_s);
    }

    void presetsOfLeadWindow_data()
    {
        QTest::addColumn<int>("index");
        QTest::addColumn<QDate>("begin");
        QTest::addColumn<int>("listed");
        // Pinned: Wednesday 4 March 2026. Leads on 4 Mar, 2 Mar, 23 Feb, 1 Feb, 31 Jan.
        QTest::newRow("오늘") << 0 << QDate(2026, 3, 4) << 1;
        // Each row gives the preset's index, the start it must set and the leads it must list. For
        // example, 지난주부터 starts Monday 23 February and lists the leads of 4 March, 2 March and 23
        // February.
        QTest::newRow("어제부터") << 1 << QDate(2026, 3, 3) << 1;
        QTest::newRow("그제부터") << 2 << QDate(2026, 3, 2) << 2;
        QTest::newRow("이번주부터") << 3 << QDate(2026, 3, 2) << 2;
        QTest::newRow("지난주부터") << 4 << QDate(2026, 2, 23) << 3;
        QTest::newRow("이번달부터") << 5 << QDate(2026, 3, 1) << 2;
        QTest::newRow("지난달부터") << 6 << QDate(2026, 2, 1) << 4;
    }
    void presetsOfLeadWindow()
    {
        QFETCH(int, index);
        QFETCH(QDate, begin);
        QFETCH(int, listed);
        QVERIFY(
            fx.exec(u"DELETE FROM admit; INSERT INTO admit (date,ucode) VALUES"
                    u" ('2026-03-04',''),('2026-03-02','A'),('2026-02-23',''),('2026-02-01',''),"
                    u"('2026-01-31','')"_s));
        testsupport::ScriptedPrompt prompt;
        w()->setAttribute(Qt::WA_DontShowOnScreen, true);
        w()->show();
        w()->rbViewAllData->setChecked(true);
        w()->cbTerm->setCurrentIndex(index);
        w()->cbTermChange(index);
        QCOMPARE(w()->dpFrom->date(), begin);
        QVERIFY(w()->Q2_1.fetchAll());
        QCOMPARE(w()->G2_1->model()->rowCount(), listed);
        // Column 3 counts A's leads. A holds only the lead of 2 March, so it reads 1 only when the
        // period reaches back to that day.
        QCOMPARE(w()->G2_2->cellText(0, 3), begin <= QDate(2026, 3, 2) ? u"1"_s : u"0"_s);
        QVERIFY(prompt.shown.isEmpty());
    }

    void headerClicksFlipOneDirection()
    {
        // The Ids and the phone numbers sort in different orders, so each sort shows in the row
        // order.
        QVERIFY(
            fx.exec(u"DELETE FROM admit; INSERT INTO admit (Id,date,number) VALUES"
                    u" (1,'2026-03-04','0102'),(2,'2026-03-04','0103'),(3,'2026-03-04','0101')"_s));
        testsupport::ScriptedPrompt prompt;
        w()->setAttribute(Qt::WA_DontShowOnScreen, true);
        w()->show();
        w()->dpFrom->setDate(QDate(2026, 3, 4));
        auto order = [this] {
            w()->Q2_1.fetchAll();
            QStringList out;
            for (int r = 0; r < w()->G2_1->model()->rowCount(); ++r)
                out << w()->G2_1->cellText(r, 0);
            return out.join(u',');
        };
        QCOMPARE(order(), u"3,2,1"_s); // Id descending at first
        w()->G2_1HeaderClick(4); // "전화번호": the first click sorts ascending
        QCOMPARE(order(), u"3,1,2"_s);
        w()->G2_1HeaderClick(1); // "#": no field of its own, sorts by Id, flips again
        QCOMPARE(w()->Key_Sort, u"Id"_s);
        QCOMPARE(order(), u"3,2,1"_s);
        // An order that is not a field of the grid is never put into the statement.
        w()->Key_Sort = u"Id; DROP TABLE admit"_s;
        w()->Query1();
        QCOMPARE(order(), u"3,2,1"_s);
        // The search button leaves the direction descending.
        w()->bnSearch_CallDataClick();
        QCOMPARE(w()->Id_Sort, u"desc"_s);
        QVERIFY(prompt.shown.isEmpty());
    }

    void settingsRoundTrip()
    {
        testsupport::ScriptedPrompt prompt;
        QVERIFY(fx.exec(u"DELETE FROM cnt2"_s));
        w()->ViewEditSetUp(); // no settings row: no dialog
        QVERIFY(prompt.shown.isEmpty());

        // With a settings row present, the dialog opens.
        QVERIFY(fx.exec(u"INSERT INTO cnt2 (admin) VALUES ('pw')"_s));
        QStringList seen;
        // The answer stands in for the settings dialog's modal run. It records what the dialog
        // shows, then edits caption 3 and accepts.
        prompt.modalAnswers << [&](QDialog *d) {
            auto *dlg = static_cast<TfmViewDistribSetUp *>(d);
            seen << dlg->etAdminPassword->text() << dlg->etR3->text() << dlg->etR6->text()
                 << QString::number(dlg->etAdminPassword->echoMode() == QLineEdit::Password);
            // The captions change meanwhile; only the edited one is written back.
            fx.exec(u"UPDATE result2 SET item=CONCAT(item,'x')"_s);
            dlg->etR3->clear();
            // The apostrophe checks that the caption is written back as a value, not spliced into
            // the statement.
            QTest::keyClicks(dlg->etR3, u"it's"_s);
            return int(QDialog::Accepted);
        };
        w()->ViewEditSetUp();
        // The dialog shows the password "pw", captions r3 and r6, and a password field whose echo
        // mode is Password, given as "1".
        QCOMPARE(seen, (QStringList {u"pw"_s, u"r3"_s, u"r6"_s, u"1"_s}));
        // Only caption 3 is replaced; the others keep the "x" added meanwhile.
        QCOMPARE(scalar(u"SELECT GROUP_CONCAT(item ORDER BY Id) FROM result2"_s),
                 u"r1x,r2x,it's,r4x,r5x,r6x"_s);
        QCOMPARE(scalar(u"SELECT admin FROM cnt2"_s), u"pw"_s);
        // The helper query is left without a statement after saving.
        QVERIFY(w()->Q2_Temp.sql().isEmpty());
        // The captions return to r1..r6 for later tests.
        QVERIFY(fx.exec(u"UPDATE result2 SET item=CONCAT('r',Id)"_s));
    }

    void refreshMessage()
    {
        leads({QString()});
        testsupport::ScriptedPrompt prompt;
        openAllAscending();
        // A second lead appears behind the window's back.
        QVERIFY(fx.exec(u"INSERT INTO admit (date) VALUES ('2026-03-04')"_s));
        w()->PostUserMsg(TfmViewAdmit::WM_USER_2, 1234); // ignored
        // The posted message gets time to be handled; the list must still show one lead.
        QTest::qWait(20);
        QVERIFY(w()->Q2_1.fetchAll());
        QCOMPARE(w()->G2_1->model()->rowCount(), 1);
        w()->PostUserMsg(TfmViewAdmit::WM_USER_2, 32770);
        // The other value makes the window read the list again, and QTRY_COMPARE waits until it
        // shows both leads.
        QTRY_COMPARE(w()->G2_1->model()->rowCount(), 2);
    }

    void consultantWindow()
    {
        // Consultants added by earlier runs are removed, so the new one is the only row with Id
        // above 5.
        QVERIFY(fx.exec(u"DELETE FROM user2 WHERE Id>5"_s));
        testsupport::ScriptedPrompt prompt;
        TfmViewDistribUser *users = fmViewDistribUser;
        // The outer answer plays the consultant window; inside it, the add dialog's answer is
        // queued before the add click opens that dialog.
        prompt.modalAnswers << [&](QDialog *) {
            // Add one, then tick its distribution off in place.
            prompt.modalAnswers << [](QDialog *d) {
                auto *dlg = static_cast<TfmViewDistribUserAdd *>(d);
                dlg->etName->setText(u"f'name"_s);
                dlg->etPhone->setText(u"01077778888"_s);
                // The dialog is accepted only if OK is enabled once the name and phone are filled.
                return dlg->bnOK->isEnabled() ? int(QDialog::Accepted) : int(QDialog::Rejected);
            };
            users->bnAddUserClick();
            grid::DbGrid *g = users->G21;
            const int last = g->model()->rowCount() - 1;
            // Column 5 is the distribution tick, cleared in place in the grid.
            g->model()->setData(g->model()->index(last, 5), int(Qt::Unchecked), Qt::CheckStateRole);
            // The unticking gets time to reach the database before the window closes.
            QTest::qWait(20);
            return int(QDialog::Rejected);
        };
        w()->bnViewUserClick();
        // The new consultant gets code 01 and the name with its apostrophe intact. It is enabled,
        // with distribution off.
        QCOMPARE(rows(u"SELECT ucode,name,phone,enabled,distribute FROM user2 WHERE Id>5"_s),
                 u"01|f'name|01077778888|1|0"_s);
        QCOMPARE(users->G21->cellText(0, 3), QString()); // closed again
    }
};

VANTO_TEST_MAIN(TestAgentsAdmit)
#include "tst_agents_admit.moc"
