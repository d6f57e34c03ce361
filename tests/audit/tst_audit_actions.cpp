// The audit rows the operator's actions write through the windows: one row per action
// with who, what, on what, how many and what changed; none for a change that failed;
// never a password.

#include "agents/Distribution.h"
#include "app/Forms.h"
#include "app/TfmMain.h"
#include "app/TfmViewSetup.h"
#include "audit/Audit.h"
#include "campaign/TfmViewJob.h"
#include "campaign/TfmViewJob_Add.h"
#include "inhibit/TfmViewInhibit.h"
#include "inhibit/TfmViewInhibitSub.h"
#include "platform/db/Query.h"
#include "platform/grid/Column.h"
#include "platform/grid/DbGrid.h"
#include "platform/text/CodePage.h"
#include "reports/TfmViewAudit.h"
#include "support/DbFixture.h"
#include "support/RecordingShell.h"
#include "support/ScriptedPrompt.h"
#include "support/TestMain.h"
#include "support/TestRun.h"

#include <QAction>
#include <QComboBox>
#include <QDateEdit>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

// Drives the manager's own windows against a freshly recreated private database and checks the
// audit rows each operator action writes, reading them back through the console's connection C1.
// initTestCase drops the audit table, sets a known administrator password and timeout, starts a
// run, creates the forms and pins the server clock; the tests then share those forms and that
// connection. Each test notes lastId() before acting and compares only the rows after it, so rows
// left by earlier tests do not matter. Qt Test runs the slots in declaration order, and
// passwordsNeverAppear relies on the settings row written earlier by actionWritesItsRow.
class TestAuditActions : public QObject
{
    Q_OBJECT
    testsupport::DbFixture fx {u"auditact"_s};
    // Holds the run's ini file and the export files; QTemporaryDir removes it with the test
    // object.
    QTemporaryDir work;

    // The audit rows after the one with that Id, as "operator|console|action|target|rows|detail".
    QStringList rowsAfter(qint64 id)
    {
        // Reads through the console's own connection, the one the windows write with.
        db::Query q(&fmMain->C1);
        // The Id is bound, not pasted in; CONCAT_WS skips NULL arguments, so the IFNULLs keep six
        // fields and tell a missing count ('-') from a count of 0.
        q.setSql(u"SELECT CONCAT_WS('|',`operator`,`console`,`action`,`target`,IFNULL(`rows`,'-'),"
                 "IFNULL(`detail`,'')) FROM audit WHERE Id>? ORDER BY Id;"_s,
                 {id});
        QStringList out;
        // A failed read becomes a one-item list carrying the server's message, so the caller's
        // QCOMPARE prints the cause instead of an empty list.
        if (!q.open())
            return {u"<error> "_s + q.lastError().message};
        for (int r = 0; r < q.recordCount(); ++r)
            out << q.text(r, 0);
        return out;
    }

    // IFNULL gives 0 on an empty table; -1 on a failed read makes rowsAfter return every row, so a
    // later comparison fails rather than passes.
    qint64 lastId()
    {
        db::Query q(&fmMain->C1);
        q.setSql(u"SELECT IFNULL(MAX(Id),0) FROM audit;"_s);
        return q.open() ? q.value(0, 0).toLongLong() : -1;
    }

    // Finds the grid row whose first column holds the Id and makes it current; if none matches
    // nothing moves and the check below fails, which returns only from this helper.
    void selectJob(int id)
    {
        grid::DbGrid *g = fmViewJob->G21;
        for (int row = 0; row < g->model()->rowCount(); ++row) {
            if (g->cellText(row, 0).toInt() == id) {
                g->setCurrentIndex(g->model()->index(row, 1));
                break;
            }
        }
        // The selection must carry through to the dataset behind the grid, since the job buttons
        // act on Q2_21's current record.
        QCOMPARE(fmViewJob->Q2_21.asInteger(u"Id"_s), id);
    }

    // The answer is queued before the click because the edit dialog is modal: the prompt hands it
    // to the lambda, which types the name, presses OK and returns the dialog's result.
    void rename(testsupport::ScriptedPrompt &prompt, const QString &name)
    {
        prompt.modalAnswers << [name](QDialog *d) {
            auto *dialog = static_cast<TfmViewJob_Add *>(d);
            dialog->etjob_subject->setText(name);
            QTest::mouseClick(dialog->bnOK, Qt::LeftButton);
            return dialog->result();
        };
        fmViewJob->bnEditJobClick();
    }

private slots:
    void initTestCase()
    {
        QVERIFY2(fx.recreate(), qPrintable(fx.lastError()));
        // The console makes the table itself when the schema lacks it.
        QVERIFY(fx.exec(u"DROP TABLE audit;"_s));
        // 'Adm1n' and 25 are the values the settings case changes from and passwordsNeverAppear
        // searches for.
        QVERIFY(fx.exec(u"DELETE FROM cnt; INSERT INTO cnt (admin,callTimeout) VALUES ('Adm1n',25);"_s));
        audit::setSession(u"kim"_s, u"desk-7"_s);
        testsupport::startRun(fx, work.path(), u"Adm1n"_s, AppSettings(),
                              work.filePath(u"VantoManager.ini"_s));
        CreateForms(testsupport::run());
        // Stopped so the main timer does not fire while the tests act on the forms.
        fmMain->Timer1.stop();
        fmMain->show();
        QVERIFY(fmMain->C1.isOpen());
        // Fixes the server clock on C1 for the rows written from here on.
        QVERIFY(testsupport::DbFixture::pinClock(fmMain->C1, u"2026-03-02 09:15:00"_s));
    }

    void cleanupTestCase() { testsupport::stopRun(); }

    // On the new table the daily retention runs first and removes nothing, so its row (0 rows,
    // keepdays=365) comes before the login row.
    void loginIsRecordedOnATableMadeForIt()
    {
        QCOMPARE(rowsAfter(0).value(0), u"kim|desk-7|audit.purge|audit|0|keepdays=365"_s);
        QCOMPARE(rowsAfter(0).value(1), u"kim|desk-7|login||-|"_s);
    }

    // Each action through its window, and the one row it writes.
    void actionWritesItsRow_data()
    {
        QTest::addColumn<QString>("action");
        QTest::addColumn<QStringList>("rows");
        QTest::newRow("start dialling") << u"start"_s << QStringList {u"kim|desk-7|dial.start|cnt|-|"_s};
        QTest::newRow("stop dialling") << u"stop"_s << QStringList {u"kim|desk-7|dial.stop|cnt|-|"_s};
        // The password shows only that it changed; the timeout shows old → new.
        QTest::newRow("settings, password masked")
            << u"settings"_s
            << QStringList {u"kim|desk-7|settings|cnt|1|admin: changed; callTimeout: 25 → 20"_s};
        QTest::newRow("do-not-call add")
            << u"inhibit add"_s << QStringList {u"kim|desk-7|inhibit.add|inhibit|1|number=01012345678"_s};
        QTest::newRow("do-not-call delete")
            << u"inhibit delete"_s << QStringList {u"kim|desk-7|inhibit.delete|inhibit|1|number=01012345678"_s};
        // The row stores the file name in native separators, so the expected text is built the
        // same way.
        QTest::newRow("do-not-call export")
            << u"inhibit export"_s
            << QStringList {u"kim|desk-7|inhibit.export|inhibit|2|file=%1"_s.arg(
                   QDir::toNativeSeparators(QDir(QDir::tempPath()).filePath(u"audit-dnc.txt"_s)))};
        // 2 is the two numbers the test inserts before each case.
        QTest::newRow("do-not-call clear")
            << u"inhibit clear"_s << QStringList {u"kim|desk-7|inhibit.clear|inhibit|2|"_s};
        QTest::newRow("job rename")
            << u"rename"_s << QStringList {u"kim|desk-7|job.rename|1|1|subject: a → 새 이름"_s};
        QTest::newRow("job made active")
            << u"active"_s << QStringList {u"kim|desk-7|job.active|1|1|actived: 0 → 1"_s};
        // For this case the setup makes the job active (actived=1), so releasing changes both
        // actived and nextdb from 5 to 0.
        QTest::newRow("job released")
            << u"release"_s << QStringList {u"kim|desk-7|job.release|1|1|actived: 1 → 0; nextdb: 5 → 0"_s};
        // 3 is the calldata rows the setup gives job 1.
        QTest::newRow("job emptied")
            << u"empty"_s << QStringList {u"kim|desk-7|job.empty|1|3|"_s};
        // Round robin over A and B for leads 1, 2, 3 gives 1 and 3 to A and 2 to B, hence A=2;
        // B=1.
        QTest::newRow("leads distributed, per consultant")
            << u"distribute"_s << QStringList {u"kim|desk-7|lead.distribute|admit|3|A=2; B=1"_s};
        QTest::newRow("leads taken back, per consultant")
            << u"takeback"_s << QStringList {u"kim|desk-7|lead.takeback|admit|3|A=2; B=1"_s};
    }

    void actionWritesItsRow()
    {
        QFETCH(QString, action);
        QFETCH(QStringList, rows);
        testsupport::ScriptedPrompt prompt;
        // Every case starts from the same job, calldata and inhibit rows; only the release case
        // starts with the job active, so each action has something to change.
        QVERIFY(fx.exec(u"DELETE FROM inhibit; DELETE FROM job; DELETE FROM calldata;"
                        u"INSERT INTO job (Id,subject,actived,nextdb) VALUES (1,'a',%1,5);"
                        u"INSERT INTO calldata (jobIndex,number) VALUES (1,'0101'),(1,'0102'),(1,'0103');"
                        u"INSERT INTO inhibit (number) VALUES ('0211112222'),('0233334444');"_s
                            .arg(action == u"release"_s ? 1 : 0)));
        const qint64 before = lastId();
        if (action == u"start"_s) {
            fmMain->bnStartJobClick();
        } else if (action == u"stop"_s) {
            fmMain->bnStopJobClick();
        } else if (action == u"settings"_s) {
            prompt.modalAnswers << [](QDialog *d) {
                auto *dlg = static_cast<TfmViewSetup *>(d);
                dlg->etAdminPassword->setText(u"Zx9secret"_s);
                dlg->seCallTimeout->setValue(20);
                QTest::mouseClick(dlg->bnOK, Qt::LeftButton);
                return dlg->result();
            };
            fmMain->ViewEditSetUp();
            QVERIFY(fx.exec(u"UPDATE cnt SET admin='Adm1n', callTimeout=25;"_s));
        } else if (action.startsWith(u"inhibit "_s)) {
            TfmViewInhibitSub *sub = fmViewInhibitSub;
            // Typed with dashes; the expected rows hold digits only.
            sub->etNumber->setText(u"010-1234-5678"_s);
            if (action == u"inhibit add"_s) {
                sub->bnAddClick();
            } else if (action == u"inhibit delete"_s) {
                // The number is put in first so the delete has a row to remove.
                QVERIFY(fx.exec(u"INSERT INTO inhibit (number) VALUES ('01012345678');"_s));
                sub->bnDeleteClick();
            } else if (action == u"inhibit export"_s) {
                // Confirm first, then the file name: the export asks in that order.
                prompt.confirmAnswers << true;
                prompt.fileAnswers << QDir(QDir::tempPath()).filePath(u"audit-dnc.txt"_s);
                fmViewInhibit->bnSaveNumberClick();
            } else {
                prompt.confirmAnswers << true;
                fmViewInhibit->bnClearNumberClick();
            }
        } else if (action == u"distribute"_s || action == u"takeback"_s) {
            // For a distribution the three leads start unowned; for a take-back they belong to A,
            // B and A, matching the leads list below.
            QVERIFY(fx.exec(u"DELETE FROM admit; INSERT INTO admit (Id,ucode) VALUES "
                            "(1,'%1'),(2,'%2'),(3,'%1');"_s.arg(action == u"takeback"_s ? u"A"_s : QString(),
                                                                action == u"takeback"_s ? u"B"_s : QString())));
            QVector<agents::ListedRow> leads;
            for (int id = 1; id <= 3; ++id)
                leads.append({id, action == u"takeback"_s ? (id == 2 ? u"B"_s : u"A"_s) : QString()});
            // A take-back assigns every lead to nobody; a distribution spreads them over A and B.
            const QStringList targets = action == u"takeback"_s
                ? QStringList {QString(), QString(), QString()}
                : agents::roundRobin(3, {u"A"_s, u"B"_s});
            // Called directly with the action code it should record, not through a window.
            const agents::AssignOutcome out = agents::assignRows(
                &fmMain->C1, u"admit"_s, u"ucode"_s, QString(), leads, targets, 1000,
                action == u"takeback"_s ? u"lead.takeback"_s : u"lead.distribute"_s);
            QCOMPARE(out.changed, 3);
        } else {
            fmViewJob->show();
            selectJob(1);
            if (action == u"rename"_s) {
                rename(prompt, u"새 이름"_s);
            } else if (action == u"active"_s) {
                fmViewJob->bnStatusRunClick();
            } else if (action == u"release"_s) {
                fmViewJob->bnStatusStopClick();
            } else {
                prompt.confirmAnswers << true;
                fmViewJob->bnClearClick();
            }
            fmViewJob->hide();
        }
        // Exactly the expected rows, and none left waiting to be written.
        QCOMPARE(rowsAfter(before), rows);
        QCOMPARE(audit::pendingCount(), 0);
    }

    // A change the database refused leaves no row saying it happened.
    void failedChangeWritesNoRow()
    {
        testsupport::ScriptedPrompt prompt;
        QVERIFY(fx.exec(u"DELETE FROM job; INSERT INTO job (Id,subject) VALUES (1,'a');"_s));
        const qint64 before = lastId();
        fmViewJob->show();
        selectJob(1);
        // 80 characters exceed the subject column, so the server refuses the update rather than
        // cutting it.
        rename(prompt, QString(80, u'x')); // longer than the column: refused, not cut
        fmViewJob->hide();
        // The window reported the failure, so the missing row below is not merely an action that
        // never ran.
        QVERIFY(prompt.kinds().contains(u"standardError"_s));
        QCOMPARE(rowsAfter(before), QStringList());

        // A distribution that cannot commit: the row written inside it goes with it.
        QVERIFY(fx.exec(u"DELETE FROM admit; INSERT INTO admit (Id,ucode) VALUES (1,'');"_s));
        // Every update of admit now fails, so assignRows cannot commit and its staged audit row
        // must go with the rollback.
        QVERIFY(fx.exec(u"CREATE TRIGGER admit_refuse BEFORE UPDATE ON admit FOR EACH ROW "
                        "SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT='refused';"_s));
        const agents::AssignOutcome out = agents::assignRows(
            &fmMain->C1, u"admit"_s, u"ucode"_s, QString(), {{1, QString()}}, {u"A"_s}, 1000,
            u"lead.distribute"_s);
        // Dropped before the checks so a failing check cannot leave the trigger in place for later
        // tests.
        QVERIFY(fx.exec(u"DROP TRIGGER admit_refuse;"_s));
        QCOMPARE(out.changed, 0);
        QCOMPARE(rowsAfter(before), QStringList());
        // A rolled-back row is not kept for a later write either.
        QCOMPARE(audit::pendingCount(), 0);
    }

    // Neither the old nor the new administrator password is stored anywhere in the trail.
    void passwordsNeverAppear()
    {
        // LIKE binds tighter than OR, so this counts rows holding either password in any text
        // column.
        db::Query q(&fmMain->C1);
        q.setSql(u"SELECT COUNT(*) FROM audit WHERE CONCAT_WS('|',`operator`,`console`,`action`,"
                 "`target`,`detail`) LIKE '%Zx9secret%' OR CONCAT_WS('|',`operator`,`console`,"
                 "`action`,`target`,`detail`) LIKE '%Adm1n%';"_s);
        QVERIFY(q.open());
        QCOMPARE(q.value(0, 0).toInt(), 0);
        q.setSql(u"SELECT COUNT(*) FROM audit WHERE `action`='settings';"_s);
        QVERIFY(q.open());
        // Proves the search above looked at a real settings row, not an empty trail.
        QVERIFY(q.value(0, 0).toInt() >= 1); // the settings row exists, masked
    }

    // A write that fails is told once on the status bar and kept; the next action writes it.
    void failedWriteIsToldAndRetried()
    {
        // With the table renamed away, the next write fails.
        QVERIFY(fx.exec(u"RENAME TABLE audit TO audit_off;"_s));
        // Cleared so the message checked below can only come from this click.
        fmMain->statusBar()->clearMessage();
        fmMain->bnStartJobClick();
        QCOMPARE(fmMain->statusBar()->currentMessage(), audit::writeFailedText());
        QCOMPARE(audit::pendingCount(), 1);
        QVERIFY(fx.exec(u"RENAME TABLE audit_off TO audit;"_s));
        // Taken after the table is back: the kept row gets its Id only when written, so both rows
        // fall after it.
        const qint64 before = lastId();
        fmMain->bnStopJobClick();
        // The kept start row is written before the stop row that triggered the retry.
        QCOMPARE(rowsAfter(before), (QStringList {u"kim|desk-7|dial.start|cnt|-|"_s,
                                                  u"kim|desk-7|dial.stop|cnt|-|"_s}));
        QCOMPARE(audit::pendingCount(), 0);
    }

    // Every control that changes a row in place (an editable grid column: a tick, a choice,
    // a number) and every export button, found in the windows themselves, writes a row: a
    // control added without its row fails here.
    void everyEditAndExportWritesARow_data()
    {
        QTest::addColumn<QString>("window");
        QTest::addColumn<QString>("control");
        QTest::addColumn<int>("column");
        const QStringList exportCaptions {u"엑셀출력"_s, u"엑셀저장"_s, u"자료저장"_s};
        int edits = 0;
        int exports = 0;
        // Walks every grid under the main window, so a column added later becomes a test row
        // without listing it here.
        for (grid::DbGrid *g : fmMain->findChildren<grid::DbGrid *>()) {
            for (int c = 0; c < g->columnCount(); ++c) {
                // Only columns the operator can see and edit count as in-place changes.
                if (!g->column(c).editable || !g->column(c).visible)
                    continue;
                // The title and caption name the row; the object names and column index are what
                // the test uses to find the control again.
                QTest::addRow("%s: %s", qPrintable(g->window()->windowTitle()),
                              qPrintable(g->column(c).caption))
                    << g->window()->objectName() << g->objectName() << c;
                ++edits;
            }
        }
        // Export buttons are found by their caption, not by name.
        for (QPushButton *b : fmMain->findChildren<QPushButton *>()) {
            if (!exportCaptions.contains(b->text()))
                continue;
            QTest::addRow("%s: %s", qPrintable(b->window()->windowTitle()), qPrintable(b->text()))
                << b->window()->objectName() << b->objectName() << -1;
            ++exports;
        }
        // The walk itself found what the windows hold (폰등록 and 분배직원등록 ticks, the
        // reports' exports), so an empty list cannot pass for a complete one.
        QVERIFY(edits >= 4);
        QVERIFY(exports >= 8);
    }

    void everyEditAndExportWritesARow()
    {
        QFETCH(QString, window);
        QFETCH(QString, control);
        QFETCH(int, column);
        testsupport::ScriptedPrompt prompt;
        testsupport::RecordingShell shell;
        // One row in each table behind these grids, so every grid has a first row to edit.
        QVERIFY(fx.exec(
            u"DELETE FROM user; DELETE FROM user2; DELETE FROM job;"
            u"INSERT INTO user (ucode,name,phone,jobIndex,enabled) VALUES ('01','a','0101',0,1);"
            u"INSERT INTO user2 (ucode,name,phone,enabled,distribute) VALUES ('A','b','0102',1,0);"
            u"INSERT INTO job (Id,subject,actived,nextdb) VALUES (1,'a',0,0);"_s));
        // The main window is not its own child, so it is matched by name first.
        QWidget *w = window == fmMain->objectName() ? static_cast<QWidget *>(fmMain)
                                                    : fmMain->findChild<QWidget *>(window);
        QVERIFY(w);
        w->show();
        const qint64 before = lastId();
        if (column >= 0) {
            auto *g = w->findChild<grid::DbGrid *>(control);
            QVERIFY(g);
            // The grid may fill after the window shows; editing before it has a row would test
            // nothing.
            QVERIFY(QTest::qWaitFor([g] { return g->model()->rowCount() > 0; }));
            const grid::Column &c = g->column(column);
            const QModelIndex cell = g->model()->index(0, column);
            const QString now = g->cellText(0, column);
            bool set = false;
            // Each kind gets a value sure to differ from the current one: a tick flips, a pick
            // list takes the first item whose caption differs, a number switches between 5 and 6.
            if (c.kind == grid::ColumnKind::CheckBox) {
                set = g->model()->setData(cell, now == u"1"_s ? Qt::Unchecked : Qt::Checked,
                                          Qt::CheckStateRole);
            } else if (c.kind == grid::ColumnKind::PickList) {
                for (const grid::PickItem &item : c.items) {
                    if (item.caption != now) {
                        set = g->model()->setData(cell, item.value, Qt::EditRole);
                        break;
                    }
                }
            } else {
                set = g->model()->setData(cell, now == u"5"_s ? u"6"_s : u"5"_s, Qt::EditRole);
            }
            QVERIFY(set);
            // Sends the edit to the database, which is where the row must come from.
            QVERIFY(g->postEdits());
        } else {
            auto *b = w->findChild<QPushButton *>(control);
            QVERIFY(b);
            QVERIFY(b->isEnabled());
            // Enough answers for any export: two confirmations, a file inside the work dir and an
            // accepted dialog.
            prompt.confirmAnswers << true << true;
            prompt.fileAnswers << work.filePath(u"export-%1.txt"_s.arg(window));
            prompt.modalAnswers << [](QDialog *) {
                return int(QDialog::Accepted);
            };
            b->click();
        }
        // Lets queued work from the click or the edit finish before the rows are read.
        QCoreApplication::processEvents();
        w->hide();
        const QStringList rows = rowsAfter(before);
        // On failure the prompts' texts show what the window asked or reported instead.
        QVERIFY2(!rows.isEmpty(), qPrintable(prompt.texts().join(u" / "_s)));
        for (const QString &row : rows) {
            // The action is the third field; an unknown code comes back from actionCaption
            // unchanged, so this catches codes without a caption.
            const QString action = row.section(u'|', 2, 2);
            QVERIFY2(audit::actionCaption(action) != action, qPrintable(action));
        }
    }

    // "작업기록" from the status bar's menu: the period's rows newest first, narrowed by
    // operator and by action, and written out as text.
    void windowListsFiltersAndExports()
    {
        testsupport::ScriptedPrompt prompt;
        // Rows at 23:59:59 the day before and at midnight the day after sit on the edges of
        // 2026-03-02, so only three fall in the period.
        QVERIFY(fx.exec(u"DELETE FROM audit; INSERT INTO audit (`at`,`operator`,`console`,`action`,"
                        "`target`,`rows`,`detail`) VALUES "
                        "('2026-03-01 23:59:59','kim','d','login','',NULL,''),"
                        "('2026-03-02 08:00:00','kim','d','inhibit.add','inhibit',1,'number=0101'),"
                        "('2026-03-02 09:00:00','lee','e','inhibit.add','inhibit',1,'number=0102'),"
                        "('2026-03-02 10:00:00','lee','e','job.empty','3',7,''),"
                        "('2026-03-03 00:00:00','kim','d','logout','',NULL,'');"_s));
        fmMain->acViewAudit->trigger();
        QVERIFY(fmViewAudit->isVisible());
        fmViewAudit->dpFrom->setDate(QDate(2026, 3, 2));
        fmViewAudit->dpTo->setDate(QDate(2026, 3, 2));
        // Waits for the load to end, then lists each shown row as "at operator" in display order.
        auto shown = [] {
            if (!QTest::qWaitFor([] { return !fmViewAudit->Q2_21.isLoading(); }))
                return QStringList {u"<still loading>"_s};
            QStringList out;
            for (int r = 0; r < fmViewAudit->Q2_21.recordCount(); ++r)
                out << fmViewAudit->Q2_21.text(r, fmViewAudit->Q2_21.fieldIndex(u"at"_s)) + u' '
                        + fmViewAudit->Q2_21.text(r, fmViewAudit->Q2_21.fieldIndex(u"operator"_s));
            return out;
        };
        fmViewAudit->bnSearchClick();
        // Newest first, and the edge rows stay out.
        QCOMPARE(shown(), (QStringList {u"2026-03-02 10:00:00 lee"_s, u"2026-03-02 09:00:00 lee"_s,
                                        u"2026-03-02 08:00:00 kim"_s}));
        // The operators offered come from the listed rows.
        QCOMPARE(fmViewAudit->cbOperator->count(), 3); // 전체, kim, lee
        fmViewAudit->cbOperator->setCurrentText(u"lee"_s);
        // Query reruns the listing with the current filters.
        fmViewAudit->Query();
        QCOMPARE(shown().size(), 2);
        // The actions are chosen by their Korean caption; the code is what is looked for.
        QCOMPARE(fmViewAudit->cbAction->itemText(fmViewAudit->cbAction->findData(u"inhibit.add"_s)),
                 u"수신거부 등록"_s);
        // Chosen by caption; the filter looks for the code stored as the item's data.
        fmViewAudit->cbAction->setCurrentText(u"수신거부 등록"_s);
        fmViewAudit->Query();
        QCOMPARE(shown(), QStringList {u"2026-03-02 09:00:00 lee"_s});
        // Column 4 shows the action's caption and column 7 the detail as detailText renders it.
        QCOMPARE(fmViewAudit->G21->cellText(0, 4), u"수신거부 등록"_s);
        QCOMPARE(fmViewAudit->G21->cellText(0, 7), u"번호: 0102"_s);

        // Hostile filter text is a value, never SQL.
        fmViewAudit->cbOperator->addItem(u"x' OR '1'='1"_s, u"x' OR '1'='1"_s);
        fmViewAudit->cbOperator->setCurrentText(u"x' OR '1'='1"_s);
        fmViewAudit->Query();
        QCOMPARE(shown(), QStringList());

        // Index 0 is the unfiltered choice for both boxes.
        fmViewAudit->cbOperator->setCurrentIndex(0);
        fmViewAudit->cbAction->setCurrentIndex(0);
        fmViewAudit->Query();
        // 건수 is empty where no count applies, 0 where none was counted.
        QVERIFY(QTest::qWaitFor([] { return !fmViewAudit->Q2_21.isLoading(); }));
        // Gives kim's 08:00 row a count of 0 and the job.empty row no count, to tell the two apart
        // in the grid.
        QVERIFY(fx.exec(
            u"UPDATE audit SET `rows`=0 WHERE `operator`='kim' AND `at`<'2026-03-02 09:00:00';"
            "UPDATE audit SET `rows`=NULL WHERE `action`='job.empty';"_s));
        fmViewAudit->Query();
        QVERIFY(QTest::qWaitFor([] { return !fmViewAudit->Q2_21.isLoading(); }));
        // Row 0 is the newest (job.empty, NULL) and shows empty; row 2 is kim's 08:00 row and
        // shows 0.
        QCOMPARE(fmViewAudit->G21->cellText(0, 6), QString());
        QCOMPARE(fmViewAudit->G21->cellText(2, 6), u"0"_s);
        // Restores the count so the exported line carries 7.
        QVERIFY(fx.exec(u"UPDATE audit SET `rows`=7 WHERE `action`='job.empty';"_s));
        fmViewAudit->Query();
        const QString file = work.filePath(u"audit.txt"_s);
        prompt.confirmAnswers << true;
        prompt.fileAnswers << file;
        fmViewAudit->bnSaveToTextFileClick();
        QFile f(file);
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QList<QByteArray> lines = f.readAll().split('\n');
        // Splitting at '\n' leaves an empty piece after the last line, hence four.
        QCOMPARE(lines.size(), 4); // three lines and the end
        // The action in Korean, as the window shows it (in the configured code page).
        QCOMPARE(text::decodeText(lines.first()),
                 u"2026-03-02 10:00:00\tlee\te\t작업자료 비우기\t3\t7\t\r"_s);
        fmViewAudit->close();
    }

    // The list comes in index order whatever the filters, so its first rows show before
    // the whole period is read: no sort of the period.
    void windowListNeedsNoSort_data()
    {
        QTest::addColumn<QString>("operatorChoice");
        QTest::addColumn<QString>("actionChoice");
        QTest::newRow("no filter") << QString() << QString();
        QTest::newRow("operator") << u"kim"_s << QString();
        QTest::newRow("action") << QString() << u"inhibit.add"_s;
        QTest::newRow("both") << u"kim"_s << u"inhibit.add"_s;
    }

    void windowListNeedsNoSort()
    {
        QFETCH(QString, operatorChoice);
        QFETCH(QString, actionChoice);
        // Empty means the unfiltered first item; a value not yet offered is added with itself as
        // data, then chosen by that data.
        auto choose = [](QComboBox *box, const QString &value) {
            if (value.isEmpty())
                return box->setCurrentIndex(0);
            if (box->findData(value) < 0)
                box->addItem(value, value);
            box->setCurrentIndex(box->findData(value));
        };
        choose(fmViewAudit->cbOperator, operatorChoice);
        choose(fmViewAudit->cbAction, actionChoice);
        QVariantList values;
        // The window's own listing statement, with the filter values it binds returned through
        // values.
        const QString statement = fmViewAudit->listStatement(&values);
        db::Query q(&fmMain->C1);
        // chopped(1) drops the statement's last character before EXPLAIN, with the same bound
        // values.
        q.setSql(u"EXPLAIN "_s + statement.chopped(1), values);
        QVERIFY2(q.open(), qPrintable(q.lastError().message));
        // One plan row: the listing reads a single table.
        QCOMPARE(q.recordCount(), 1);
        const QString extra = q.text(0, q.fieldIndex(u"Extra"_s));
        // A filesort would mean the whole period is read and sorted before the first row shows.
        QVERIFY2(!extra.contains(u"filesort"_s), qPrintable(statement + u" / "_s + extra));
        // Puts the filters back so the next data row starts unfiltered.
        fmViewAudit->cbOperator->setCurrentIndex(0);
        fmViewAudit->cbAction->setCurrentIndex(0);
    }
};

VANTO_TEST_MAIN(TestAuditActions)
#include "tst_audit_actions.moc"
