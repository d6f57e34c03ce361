// The agent phones window and its dialog against the private server: the list with
// its server-computed captions, the next free agent code, add / edit / delete, and
// the in-place edits of the job slot and the connect permission.

#include "AgentsFixture.h"
#include "agents/TfmViewUser.h"
#include "agents/TfmViewUserAdd.h"
#include "platform/grid/DbGrid.h"
#include "platform/grid/DbGridModel.h"
#include "platform/grid/RecordPositionLabel.h"
#include "support/RecordingShell.h"
#include "support/ScriptedPrompt.h"
#include "support/TestMain.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;
using testsupport::rows;
using testsupport::scalar;

// Each test starts from the same three agent rows and drives the window through its public members
// and slots. ScriptedPrompt answers message boxes and modal dialogs in the order they were queued,
// and records what was shown.
class TestAgentsUser : public QObject
{
    Q_OBJECT
    testsupport::DbFixture fx {u"agents_user"_s};
    QTemporaryDir work; // the working folder of the run

    // Returns the global window that createForms builds in init, so every test gets a window built
    // for it.
    TfmViewUser *w() { return fmViewUser; }

    // WA_DontShowOnScreen lets show() run the window's show handling, which fills the grid,
    // without anything appearing on screen.
    void openWindow()
    {
        w()->setAttribute(Qt::WA_DontShowOnScreen, true);
        w()->show();
    }

private slots:
    // Runs once: it rebuilds the database and gives cnt its single admin row.
    void initTestCase()
    {
        QVERIFY2(fx.recreate(), qPrintable(fx.lastError()));
        QVERIFY(fx.exec(u"INSERT INTO cnt (admin) VALUES ('1234')"_s));
    }

    // Runs before every test. Codes 01, 02 and 04 leave 03 as the lowest free code, which addPhone
    // expects. The server clock is pinned at 09:15:00 so that the elapsed-time captions are fixed.
    void init()
    {
        QVERIFY(fx.exec(
            u"DELETE FROM user;"
            u"INSERT INTO user "
            u"(Id,ucode,name,phone,jobIndex,enabled,denyring,actstatus,changetime,count,connect)"
            u" VALUES (1,'01','kim','01012345678',3,1,0,3,'09:10:00',1234,5),"
            u" (2,'02','lee','0212345678',0,0,1,7,'09:14:30',0,0),"
            u" (3,'04','park','01099998888',15,1,0,5,NULL,0,0)"_s));
        testsupport::createForms(fx, work.path());
        QVERIFY(testsupport::DbFixture::pinClock(testsupport::run().connection(),
                                                 u"2026-03-02 09:15:00"_s));
    }

    // Ends the run after each test, so the next init creates the forms again.
    void cleanup() { testsupport::stopRun(); }

    void listShowsServerCaptionsAndDashes()
    {
        testsupport::ScriptedPrompt prompt;
        openWindow();
        grid::DbGrid *g = w()->G21;
        QCOMPARE(g->model()->rowCount(), 3);
        QStringList row0, row1;
        for (int c = 0; c < g->columnCount(); ++c) {
            row0 << g->cellText(0, c);
            row1 << g->cellText(1, c);
        }
        // Row 0 is Id 1. 01012345678 is grouped as 010-1234-5678 and count 1234 gains a thousands
        // separator. A changetime of 09:10:00 against the pinned 09:15:00 gives 00:05:00.
        QCOMPARE(row0,
                 (QStringList {u"1"_s, u"010-1234-5678"_s, u"kim"_s, u"1,234"_s, u"5"_s,
                               u"콜연결"_s, u"00:05:00"_s, u"03번"_s, u"1"_s}));
        // An unknown activity code gives an empty cell; the stored digits stay as they are.
        QCOMPARE(row1.mid(1, 7),
                 (QStringList {u"02-1234-5678"_s, u"lee"_s, u"0"_s, u"0"_s, QString(),
                               u"00:00:30"_s, u"공용작업"_s}));
        // The counter reads current row over total, here 1 of 3. With a current row, both edit and
        // delete are enabled.
        QCOMPARE(w()->lbCounter->text(), u"1/3"_s);
        QVERIFY(w()->bnEditUser->isEnabled() && w()->bnDeleteUser->isEnabled());
        QVERIFY(prompt.shown.isEmpty());
    }

    // Codes are two digits from 01 to 24, and the lowest free one is returned. Codes outside that
    // form, such as 1, AB, 25 or 00, take no slot.
    void newUserCode_data()
    {
        QTest::addColumn<QStringList>("codes");
        QTest::addColumn<QString>("expected");
        QTest::newRow("empty table") << QStringList() << u"01"_s;
        QTest::newRow("gap is filled") << QStringList {u"01"_s, u"02"_s, u"04"_s} << u"03"_s;
        QTest::newRow("foreign codes do not block")
            << QStringList {u"1"_s, u"AB"_s, u"25"_s, u"00"_s} << u"01"_s;
        QStringList all;
        for (int n = 1; n <= 24; ++n)
            all << u"%1"_s.arg(n, 2, 10, QLatin1Char('0'));
        QTest::newRow("all 24 used") << all << QString();
        QStringList but24 = all.mid(0, 23);
        // Codes 01 to 23 leave only the last slot, 24, free.
        QTest::newRow("only 24 free") << but24 << u"24"_s;
    }
    void newUserCode()
    {
        QFETCH(QStringList, codes);
        QFETCH(QString, expected);
        QVERIFY(fx.exec(u"DELETE FROM user"_s));
        for (const QString &c : codes)
            QVERIFY(fx.exec(u"INSERT INTO user (ucode) VALUES ('%1')"_s.arg(c)));
        bool ok = false;
        QCOMPARE(w()->GetNewUserCode(&ok), expected);
        // ok is true even when the table is full, so only the empty string tells that no code is
        // free.
        QVERIFY(ok);
        // GetNewUserCode must leave its helper query Q2_22 with no statement text.
        QVERIFY(w()->Q2_22.sql().isEmpty());
    }

    void allCodesUsedRefusesAddition()
    {
        // LPAD over the sequence table fills codes 01 to 24.
        QVERIFY(fx.exec(
            u"DELETE FROM user; INSERT INTO user (ucode) SELECT LPAD(seq,2,'0') FROM seq_1_to_24"_s));
        testsupport::ScriptedPrompt prompt;
        openWindow();
        // Answers any modal that might open. prompt.kinds() then shows that only the warning
        // appeared, and the count shows that nothing was inserted.
        prompt.modalAnswers << [](QDialog *) {
            return int(QDialog::Accepted);
        };
        w()->bnAddUserClick();
        QCOMPARE(prompt.kinds(), QStringList {u"warning"_s});
        QCOMPARE(scalar(u"SELECT COUNT(*) FROM user"_s), u"24"_s);
    }

    void addPhone()
    {
        testsupport::ScriptedPrompt prompt;
        openWindow();
        fmViewUserAdd->cbDenyRing->setChecked(true); // left over from an earlier edit
        QStringList okStates;
        prompt.modalAnswers << [&](QDialog *d) {
            auto *dlg = static_cast<TfmViewUserAdd *>(d);
            okStates << dlg->windowTitle() << dlg->lbUCode->text()
                     << QString::number(dlg->bnOK->isEnabled());
            QTest::keyClicks(dlg->etName, u"choi's"_s);
            QTest::keyClicks(dlg->etPhone, u"010a-123b456"_s); // letters are discarded
            okStates << dlg->etPhone->text() << QString::number(dlg->bnOK->isEnabled());
            QTest::keyClick(dlg->etPhone, Qt::Key_8);
            okStates << QString::number(dlg->bnOK->isEnabled());
            dlg->etName->clear();
            okStates << QString::number(dlg->bnOK->isEnabled());
            dlg->etName->setText(u"choi's"_s);
            dlg->cbJobIndex->setCurrentIndex(7);
            okStates << QString::number(dlg->bnOK->isEnabled());
            QTest::keyClicks(dlg->etExtension, u"301"_s); // the callback group
            okStates << QString::number(dlg->bnOK->isEnabled());
            return int(QDialog::Accepted);
        };
        w()->bnAddUserClick();
        // Traced: the title and the free code 03 come first, with OK off. The dropped letters
        // leave 010123456, nine digits, so OK stays off. The 8 makes ten digits and turns OK on.
        // Clearing the name turns it off again. Restoring the name and picking job slot 7 turns it
        // on, and the extension keeps it on.
        QCOMPARE(okStates,
                 (QStringList {u"직원추가"_s, u"03"_s, u"0"_s, u"010123456"_s, u"0"_s, u"1"_s,
                               u"0"_s, u"1"_s, u"1"_s}));
        // The name keeps its quote and enabled comes in as 1. The deny-ring box, ticked before the
        // dialog opened, is stored as 0.
        QCOMPARE(rows(u"SELECT ucode,name,phone,jobIndex,enabled,denyring,extension FROM user "
                      u"WHERE ucode='03'"_s),
                 u"03|choi's|0101234568|7|1|0|301"_s);
        QCOMPARE(w()->G21->model()->rowCount(), 4); // the list was read again
    }

    void editBuildsUpdateFromMarkedFields_data()
    {
        QTest::addColumn<QString>("edits");
        // name|phone|jobIndex|enabled|denyring|extension
        QTest::addColumn<QString>("expected");
        // Someone else renamed the phone meanwhile: only marked fields are written.
        QTest::newRow("phone only") << u"phone=01055556666"_s << u"other|01055556666|3|0|0|"_s;
        QTest::newRow("name and deny-ring") << u"name=kim2,deny"_s << u"kim2|01012345678|3|0|1|"_s;
        // Two clicks leave the box at the shown 1, but the field is marked, so 1 overwrites the
        // server's 0.
        QTest::newRow("box ticked and unticked is still written")
            << u"enabled,enabled"_s << u"other|01012345678|3|1|0|"_s;
        QTest::newRow("job slot") << u"job=9"_s << u"other|01012345678|9|0|0|"_s;
        QTest::newRow("callback group") << u"ext=201"_s << u"other|01012345678|3|0|0|201"_s;
        // A change of state without a click (the space bar, an accessibility tool).
        QTest::newRow("deny-ring toggled without a click")
            << u"denytoggle"_s << u"other|01012345678|3|0|1|"_s;
    }
    void editBuildsUpdateFromMarkedFields()
    {
        QFETCH(QString, edits);
        QFETCH(QString, expected);
        testsupport::ScriptedPrompt prompt;
        openWindow();
        // This changes the server row after the grid was read. The dialog therefore shows kim with
        // enabled 1, while the row holds other and 0. Each expected row shows which fields were
        // written.
        QVERIFY(fx.exec(u"UPDATE user SET name='other', enabled=0 WHERE Id=1"_s));
        // The dialog shows the row as read (enabled=1); unticking and ticking marks it.
        prompt.modalAnswers << [&](QDialog *d) {
            auto *dlg = static_cast<TfmViewUserAdd *>(d);
            // The dialog must open with OK off and with the edit title. Otherwise it is cancelled,
            // the row keeps its server values and the comparison fails.
            if (dlg->bnOK->isEnabled() || dlg->windowTitle() != u"직원수정"_s)
                return int(QDialog::Rejected);
            for (const QString &e : edits.split(u',')) {
                const QString key = e.section(u'=', 0, 0), value = e.section(u'=', 1);
                if (key == u"phone"_s)
                    dlg->etPhone->setText(value);
                else if (key == u"name"_s)
                    dlg->etName->setText(value);
                else if (key == u"deny"_s)
                    dlg->cbDenyRing->click();
                else if (key == u"enabled"_s)
                    dlg->cbEnabled->click();
                else if (key == u"job"_s)
                    dlg->cbJobIndex->setCurrentIndex(value.toInt());
                else if (key == u"denytoggle"_s)
                    dlg->cbDenyRing->toggle();
                else if (key == u"ext"_s)
                    dlg->etExtension->setText(value);
            }
            return int(QDialog::Accepted);
        };
        w()->bnEditUserClick();
        QCOMPARE(rows(u"SELECT name,phone,jobIndex,enabled,denyring,extension FROM user "
                      u"WHERE Id=1"_s),
                 expected);
        // Only the dialog itself appears, with no message box.
        QVERIFY(prompt.kinds() == QStringList {u"modal"_s});
    }

    // First, an accepted edit of Id 3 writes the new name and keeps slot 15. Then a cancelled
    // dialog writes nothing, so the name x, set on the server in between, survives.
    void editWithoutChangeRunsNothing()
    {
        testsupport::ScriptedPrompt prompt;
        openWindow();
        w()->G21->selectRow(2); // job slot 15: the dialog still shows and keeps it
        int shownSlot = -1;
        prompt.modalAnswers << [&](QDialog *d) {
            auto *dlg = static_cast<TfmViewUserAdd *>(d);
            shownSlot = dlg->jobIndex();
            dlg->etName->setText(u"park2"_s);
            return int(QDialog::Accepted);
        };
        w()->bnEditUserClick();
        QCOMPARE(shownSlot, 15);
        QCOMPARE(rows(u"SELECT name,jobIndex FROM user WHERE Id=3"_s), u"park2|15"_s);

        prompt.modalAnswers << [](QDialog *) {
            return int(QDialog::Rejected);
        };
        QVERIFY(fx.exec(u"UPDATE user SET name='x' WHERE Id=3"_s));
        w()->bnEditUserClick();
        QCOMPARE(scalar(u"SELECT name FROM user WHERE Id=3"_s), u"x"_s);
    }

    void deleteAsksWithStoredDigits()
    {
        testsupport::ScriptedPrompt prompt;
        openWindow();
        // The first confirmation is refused and nothing is deleted. The second is granted and
        // removes the current row, Id 1.
        prompt.confirmAnswers << false << true;
        w()->bnDeleteUserClick();
        QCOMPARE(scalar(u"SELECT COUNT(*) FROM user"_s), u"3"_s);
        w()->bnDeleteUserClick();
        // Both questions quote the phone as stored, not its grouped caption.
        QCOMPARE(prompt.texts(),
                 (QStringList {u"정말로 폰번호[01012345678]를 삭제하시겠습니까?"_s,
                               u"정말로 폰번호[01012345678]를 삭제하시겠습니까?"_s}));
        QCOMPARE(scalar(u"SELECT GROUP_CONCAT(Id ORDER BY Id) FROM user"_s), u"2,3"_s);
        // The grid is read again after the delete and holds the two remaining rows.
        QCOMPARE(w()->G21->model()->rowCount(), 2);
    }

    void inPlaceEditsAreWrittenById()
    {
        testsupport::ScriptedPrompt prompt;
        openWindow();
        grid::DbGrid *g = w()->G21;
        // The call server moves the activity meanwhile; only the edited column is written.
        QVERIFY(fx.exec(u"UPDATE user SET actstatus=2, count=99 WHERE Id=2"_s));
        // Column 7 of row 1 (Id 2) is the job slot. QTRY_COMPARE allows the write to reach the
        // table after setData returns.
        QVERIFY(g->model()->setData(g->model()->index(1, 7), u"12"_s, Qt::EditRole));
        QVERIFY(w()->Edited);
        QTRY_COMPARE(scalar(u"SELECT jobIndex FROM user WHERE Id=2"_s), u"12"_s);
        // Unticking column 8 of row 2 (Id 3) writes enabled = 0 for that Id only.
        QVERIFY(
            g->model()->setData(g->model()->index(2, 8), int(Qt::Unchecked), Qt::CheckStateRole));
        QTRY_COMPARE(scalar(u"SELECT enabled FROM user WHERE Id=3"_s), u"0"_s);
        // Id 2 keeps the server's actstatus 2 and count 99, so the job-slot write did not send the
        // stale grid values.
        QCOMPARE(rows(u"SELECT actstatus,count,enabled FROM user WHERE Id=2"_s), u"2|99|0"_s);
        // Id 1 is untouched by either edit.
        QCOMPARE(rows(u"SELECT jobIndex,enabled FROM user WHERE Id=1"_s), u"3|1"_s);

        // A choice still pending when the window closes is stored by the closing.
        w()->Q2_21.moveTo(0);
        // The value is set on the current record without being posted. Closing the window must
        // store it and leave Q2_21 closed.
        QVERIFY(w()->Q2_21.setValue(u"jobIndex"_s, 21));
        w()->close();
        QCOMPARE(scalar(u"SELECT jobIndex FROM user WHERE Id=1"_s), u"21"_s);
        QVERIFY(!w()->Q2_21.isOpen());
        // No prompt appears for any in-place write.
        QVERIFY(prompt.shown.isEmpty());
    }

    void exportAsksThenWritesSpreadsheet()
    {
        testsupport::ScriptedPrompt prompt;
        testsupport::RecordingShell shell;
        openWindow();
        // Refusing the first confirmation asks the shell for nothing. Granting the second writes
        // an .xlsx file under the run's export folder and asks the shell to open it once.
        prompt.confirmAnswers << false << true;
        w()->bnSaveToTextFileClick();
        QVERIFY(shell.requests.isEmpty());
        w()->bnSaveToTextFileClick();
        QCOMPARE(prompt.texts(), QStringList(2, u"전체 자료를 엑셀 저장하시겠습니까?"_s));
        QCOMPARE(shell.kinds(), QStringList {u"open"_s});
        QVERIFY(shell.requests.first().path.endsWith(u".xlsx"_s));
        QVERIFY(QFileInfo::exists(shell.requests.first().path));
        QVERIFY(shell.requests.first().path.startsWith(work.path() + u"/export/"_s));
    }
};

VANTO_TEST_MAIN(TestAgentsUser)
#include "tst_agents_user.moc"
