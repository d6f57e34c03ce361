// The main window against the private server: the administrator check, the live
// status and start/stop, the dashboard with a pinned server clock, and the
// operating settings update.

#include "agents/TfmViewUser.h"
#include "app/Forms.h"
#include "app/Startup.h"
#include "app/TfmLogin.h"
#include "app/TfmMain.h"
#include "app/TfmViewSetup.h"
#include "campaign/TfmViewJob.h"
#include "core/ConnectionMessages.h"
#include "core/Widgets.h"
#include "inhibit/TfmViewInhibit.h"
#include "platform/db/Query.h"
#include "platform/grid/StaticGrid.h"
#include "platform/ui/Prompt.h"
#include "platform/ui/Tag.h"
#include "reports/TfmViewCallCnt.h"
#include "session/Settings.h"
#include "support/DbFixture.h"
#include "support/RecordingShell.h"
#include "support/ScriptedPrompt.h"
#include "support/TcpProxy.h"
#include "support/TestMain.h"
#include "support/TestRun.h"

#include <QAccessible>
#include <QAction>
#include <QBarSet>
#include <QChart>
#include <QCheckBox>
#include <QClipboard>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFileDialog>
#include <QGuiApplication>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMap>
#include <QPushButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QTreeView>
#include <QValueAxis>

#include <cmath>
#include <csignal>
#include <optional>

using namespace Qt::StringLiterals;

// Qt Test case for the main window. Each test function builds a fresh logged-in program with
// create, drives fmMain and the other global forms directly, and reads the results back from
// widgets, recorded prompt boxes and the database. init resets the single cnt row, the counters
// and the audit trail before every function and data row. cleanup stops the run afterwards, so no
// state carries from one test into the next.
class TestMain : public QObject
{
    Q_OBJECT
    testsupport::DbFixture fx {u"main"_s};
    // Scratch space for the whole test class; it is removed together with the test object.
    QTemporaryDir work;
    // Members are initialised in declaration order, so work already exists when filePath is called
    // here. The session is rooted at this folder, and an accepted login is expected to create rec
    // inside it.
    const QString CurDir = work.filePath(u"cur"_s);

    // The program's run after a login that found host (the test server by default).
    void create(const QString &admin, int port = 0, int readTimeout = 0,
                std::optional<QString> host = std::nullopt)
    {
        // Zero for port or readTimeout means keep the fixture's value, so neither can be set to 0
        // through this helper.
        AppSettings settings;
        settings.server = fx.serverSettings();
        if (port)
            settings.server.port = port;
        if (readTimeout)
            settings.server.readTimeoutSeconds = readTimeout;
        // Assigning to the holder releases whatever session it owned before, so each call starts
        // from a new session object.
        testsupport::runHolder() = std::make_unique<session::Session>(CurDir, QString(), settings);
        // nullopt falls back to the fixture's host, while an engaged empty string logs in with an
        // empty address; databaseDownAtStart relies on that difference.
        testsupport::run().logIn(host.value_or(fx.env().host), admin);
        CreateForms(testsupport::run());
        fmMain->Timer1.stop(); // tests drive the refresh themselves
    }

    QString cell(int row, int column) const
    {
        // A cell the grid never filled has no item, so returning an empty string lets tests
        // compare untouched cells against QString().
        const QTableWidgetItem *it = fmMain->G2->item(row, column);
        return it ? it->text() : QString();
    }

    QString scalar(const QString &sql)
    {
        // Runs on the window's own connection C1, so session variables and CONNECTION_ID describe
        // that connection and not the fixture's.
        db::Query q(&fmMain->C1);
        q.setSql(sql);
        return q.open() && !q.isEmpty() ? q.text(0, 0) : u"<none>"_s;
    }

private slots:
    // Runs once before all test functions; a failed recreation stops the run with the fixture's
    // error text.
    void initTestCase() { QVERIFY2(fx.recreate(), qPrintable(fx.lastError())); }

    void init()
    {
        // Runs before every test function and every data row. Later checks assume this cnt row:
        // admin Adm1n, started 0, callTimeout 25 and validTime 10.
        QVERIFY(fx.exec(u"DELETE FROM cnt; DELETE FROM callCnt;"
                        u"INSERT INTO cnt (admin, started, caller, player, activeJob, mentFileName,"
                        u" callTimeout, limitedTime, delayTime, validTime)"
                        u" VALUES ('Adm1n', 0, '070-1', '070-2', '3', 'card.wav', 25, 20, 0, 10);"
                        u"DELETE FROM audit;"_s));
    }

    // The actions the audit trail holds, oldest first (the day's retention aside).
    QString auditActions()
    {
        return scalar(u"SELECT IFNULL(GROUP_CONCAT(`action` ORDER BY Id),'') FROM audit "
                      "WHERE `action`<>'audit.purge'"_s);
    }

    // Stops the run after each function, so its forms and connection do not reach the next one.
    void cleanup() { testsupport::stopRun(); }

    void administratorCheck_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("emptyCnt");
        QTest::addColumn<bool>("accepted");
        // The comparison is case-sensitive. An empty stored password accepts an empty typed one,
        // and with no cnt row at all even an empty password is refused.
        QTest::newRow("equal") << u"Adm1n"_s << u"Adm1n"_s << false << true;
        QTest::newRow("case differs") << u"Adm1n"_s << u"adm1n"_s << false << false;
        QTest::newRow("both empty") << QString() << QString() << false << true;
        QTest::newRow("typed empty") << u"Adm1n"_s << QString() << false << false;
        QTest::newRow("no cnt row") << QString() << QString() << true << false;
    }
    void administratorCheck()
    {
        QFETCH(QString, stored);
        QFETCH(QString, typed);
        QFETCH(bool, emptyCnt);
        QFETCH(bool, accepted);
        // With emptyCnt the row is removed entirely; otherwise the stored password replaces the
        // admin column.
        QVERIFY(
            fx.exec(emptyCnt ? u"DELETE FROM cnt"_s : u"UPDATE cnt SET admin='%1'"_s.arg(stored)));
        // Records each box the program asks for instead of showing it, so texts and kinds can be
        // compared afterwards.
        testsupport::ScriptedPrompt prompt;
        create(typed);
        // The check runs when the window is shown, not inside create, so every assertion on the
        // outcome follows show.
        fmMain->show();
        if (accepted) {
            QVERIFY(prompt.shown.isEmpty());
            QVERIFY(QDir(CurDir + u"/rec"_s).exists());
            // An accepted login also leaves both session timeouts of C1 at the same value.
            QCOMPARE(scalar(u"SELECT @@session.wait_timeout"_s), u"829440"_s);
            QCOMPARE(scalar(u"SELECT @@session.interactive_timeout"_s), u"829440"_s);
            // Lets queued events run, so a window that closed itself after show would already be
            // hidden here.
            QTest::qWait(50);
            QVERIFY(fmMain->isVisible());
            QCOMPARE(auditActions(), u"login"_s);
        } else {
            QCOMPARE(prompt.texts(), QStringList {u"접속정보가 틀립니다"_s});
            QCOMPARE(prompt.kinds(), QStringList {u"warning"_s});
            // QTRY keeps polling because the refused window is hidden through the event loop, not
            // inside show.
            QTRY_VERIFY(!fmMain->isVisible());
            // A refused start is its own row; nothing began, so nothing ends.
            QCOMPARE(auditActions(), u"login.refused"_s);
        }
    }

    // The run ends as a close does, with its end recorded, when the process is told to
    // stop (a desktop logout, a shutdown) or the application quits under it.
    void endRecordedWhenStopped_data()
    {
        QTest::addColumn<bool>("signal");
        QTest::newRow("SIGTERM") << true;
        QTest::newRow("application quit") << false;
    }
    void endRecordedWhenStopped()
    {
        QFETCH(bool, signal);
        testsupport::ScriptedPrompt prompt;
        create(u"Adm1n"_s);
        fmMain->show();
        QCOMPARE(auditActions(), u"login"_s);
        if (signal) {
            // Installed before raising; without it SIGTERM would end the test process itself
            // instead of closing the window.
            InstallTerminationHandler();
            ::raise(SIGTERM);
            QTRY_VERIFY(!fmMain->isVisible());
        } else {
            // As the session manager's "die" does: the application quits under the window.
            QTimer::singleShot(0, qApp, &QCoreApplication::quit);
            // The zero-delay quit is queued before exec starts, so exec returns as soon as its
            // first events are processed.
            QCoreApplication::exec();
        }
        // Both ways leave exactly one logout after the login.
        QCOMPARE(auditActions(), u"login,logout"_s);
        fmMain->close(); // a later close records no second end
        QCOMPARE(auditActions(), u"login,logout"_s);
    }

    // [export] open=0 says where the file went instead of opening it; the default opens.
    void exportOpensOrSaysWhere_data()
    {
        QTest::addColumn<bool>("open");
        QTest::newRow("open=1 (default)") << true;
        QTest::newRow("open=0") << false;
    }
    void exportOpensOrSaysWhere()
    {
        QFETCH(bool, open);
        // Built by hand because create has no parameter for exportOpen; the steps that follow
        // repeat create's own.
        AppSettings settings;
        settings.server = fx.serverSettings();
        settings.exportOpen = open;
        testsupport::runHolder() = std::make_unique<session::Session>(CurDir, QString(), settings);
        testsupport::run().logIn(fx.env().host, u"Adm1n"_s);
        CreateForms(testsupport::run());
        fmMain->Timer1.stop();
        fmMain->show();
        testsupport::ScriptedPrompt prompt;
        testsupport::RecordingShell shell;
        // A workbook (PrintGrid) and a text file.
        fmViewUser->show();
        // Two yes answers for confirm boxes and one file name; each is taken in order by whichever
        // save asks first.
        prompt.confirmAnswers << true << true;
        prompt.fileAnswers << work.filePath(u"minutes.txt"_s);
        fmViewUser->bnSaveToTextFileClick();
        fmViewUser->hide();
        fmViewCallCnt->show();
        fmViewCallCnt->bnSaveToTextFileClick();
        fmViewCallCnt->hide();
        QStringList told;
        // Only information boxes count as saying where a file went; confirm boxes and any others
        // are ignored.
        for (const auto &box : prompt.shown) {
            if (box.kind == u"information"_s)
                told << box.text;
        }
        if (open) {
            // When opening, the workbook goes to the shell's open and the text file to an editor,
            // in save order, and no box reports a path.
            QCOMPARE(shell.kinds(), (QStringList {u"open"_s, u"editor"_s}));
            QCOMPARE(told, QStringList());
        } else {
            // When not opening, the shell is never called, and each save reports its path instead.
            // The workbook's path ends in .xlsx, and the text file's path is shown with native
            // separators.
            QCOMPARE(shell.kinds(), QStringList());
            QCOMPARE(told.size(), 2);
            QVERIFY2(told.at(0).startsWith(u"화일을 저장하였습니다."_s) &&
                         told.at(0).endsWith(u".xlsx"_s),
                     qPrintable(told.at(0)));
            QCOMPARE(told.at(1),
                     u"화일을 저장하였습니다.\n\n"_s +
                         QDir::toNativeSeparators(work.filePath(u"minutes.txt"_s)));
        }
        // Both exports are audited whether or not the files were opened.
        QCOMPARE(auditActions(), u"login,export.sheet,export.text"_s);
    }

    // Qt's file dialog reads Korean whatever the machine's locale: dates in the Korean
    // format, a folder's type "폴더".
    void fileDialogInKorean()
    {
        // Applies the program's own application setup, on which the Korean texts of the dialog
        // depend.
        ConfigureApplication();
        QTemporaryDir dir;
        QVERIFY(QDir(dir.path()).mkdir(u"sub"_s));
        // A fixed modification time lets the expected date be formatted from the same QDateTime in
        // the Korean locale.
        const QDateTime when(QDate(2026, 12, 13), QTime(20, 5));
        QFile file(dir.filePath(u"a.txt"_s));
        QVERIFY(file.open(QIODevice::WriteOnly));
        QVERIFY(file.setFileTime(when, QFileDevice::FileModificationTime));
        file.close();
        QMap<QString, QStringList> rows; // name: type, date
        // openFileName blocks inside the dialog's own event loop, so this timer, started before
        // the call, inspects the dialog from within that loop.
        QTimer poll;
        poll.setInterval(20);
        connect(&poll, &QTimer::timeout, this, [&] {
            auto *dialog = qobject_cast<QFileDialog *>(QApplication::activeModalWidget());
            auto *view = dialog ? dialog->findChild<QTreeView *>(u"treeView"_s) : nullptr;
            // The model lists the folder asynchronously; until both entries are in, the next
            // timeout simply tries again.
            if (!view || view->model()->rowCount(view->rootIndex()) < 2)
                return;
            for (int r = 0; r < view->model()->rowCount(view->rootIndex()); ++r) {
                auto cell = [&](int c) {
                    return view->model()->index(r, c, view->rootIndex()).data().toString();
                };
                // In the file system model, columns 2 and 3 are the type and the modification
                // date; the name in column 0 is the key.
                rows[cell(0)] = QStringList {cell(2), cell(3)};
            }
            poll.stop();
            // Rejecting ends the modal loop, so openFileName returns and the comparisons below can
            // run.
            dialog->reject();
        });
        poll.start();
        // With no scripted prompt installed, the call builds a real QFileDialog, which the poll
        // finds as the active modal widget.
        ui::Prompt::install(nullptr);
        ui::Prompt::current().openFileName(nullptr, u"열기"_s, dir.path(), QString());
        QCOMPARE(rows.value(u"sub"_s).value(0), u"폴더"_s);
        QCOMPARE(
            rows.value(u"a.txt"_s).value(1),
            QLocale(QLocale::Korean, QLocale::SouthKorea).toString(when, QLocale::ShortFormat));
    }

    void statusFollowsStarted_data()
    {
        // Any nonzero started value, 1 or 2 here, counts as running and disables the start button.
        QTest::addColumn<int>("started");
        QTest::addColumn<bool>("startEnabled");
        QTest::newRow("stopped") << 0 << true;
        QTest::newRow("running") << 1 << false;
        QTest::newRow("running as 2") << 2 << false;
    }
    void statusFollowsStarted()
    {
        QFETCH(int, started);
        QFETCH(bool, startEnabled);
        testsupport::ScriptedPrompt prompt;
        create(u"Adm1n"_s);
        // Before the first refresh the status labels read "-".
        QCOMPARE(fmMain->lbCaller->text(), u"-"_s);
        fmMain->show();
        QVERIFY(fx.exec(u"UPDATE cnt SET started=%1"_s.arg(started)));
        // create stopped Timer1, so ticks are called directly; the last check shows that a tick
        // starts the timer again.
        fmMain->Timer1Timer();
        QCOMPARE(fmMain->bnStartJob->isEnabled(), startEnabled);
        QCOMPARE(fmMain->bnStopJob->isEnabled(), !startEnabled);
        QCOMPARE(fmMain->lbCaller->text(), u"070-1"_s);
        QCOMPARE(fmMain->lbPlayer->text(), u"070-2"_s);
        QCOMPARE(fmMain->lbCurJob->text(), u"3"_s);
        QCOMPARE(fmMain->lbCurMent->text(), u"card.wav"_s);
        // With these cnt values the job end time stays "-", running or not.
        QCOMPARE(fmMain->lbJobEndTime->text(), u"-"_s);
        QVERIFY(fmMain->Timer1.isActive());
    }

    void startAndStopUpdateAtOnce()
    {
        testsupport::ScriptedPrompt prompt;
        create(u"Adm1n"_s);
        fmMain->show();
        QVERIFY(fmMain->bnStartJob->isEnabled());
        // A click updates the database and swaps the enabled buttons at once, without waiting for
        // a refresh tick.
        QTest::mouseClick(fmMain->bnStartJob, Qt::LeftButton);
        QCOMPARE(scalar(u"SELECT started FROM cnt"_s), u"1"_s);
        QVERIFY(!fmMain->bnStartJob->isEnabled());
        QVERIFY(fmMain->bnStopJob->isEnabled());
        QTest::mouseClick(fmMain->bnStopJob, Qt::LeftButton);
        QCOMPARE(scalar(u"SELECT started FROM cnt"_s), u"0"_s);
        QVERIFY(fmMain->bnStartJob->isEnabled());
        QVERIFY(!fmMain->bnStopJob->isEnabled());
        QVERIFY(prompt.shown.isEmpty());
    }

    // Without a database the window stays, inert, after a Korean sentence saying what
    // failed (the driver's text under it); an empty address is never tried at all.
    void databaseDownAtStart_data()
    {
        QTest::addColumn<bool>("noAddress");
        QTest::addColumn<QString>("sentence");
        QTest::newRow("nothing listens")
            << false << u"콜서버 데이터베이스(%1:1)에 접속하지 못했습니다."_s;
        QTest::newRow("no address") << true << u"콜서버 주소가 비어 있어"_s;
    }
    void databaseDownAtStart()
    {
        QFETCH(bool, noAddress);
        QFETCH(QString, sentence);
        testsupport::ScriptedPrompt prompt;
        // Nothing listens on port 1. The no-address row passes an engaged empty host instead of
        // the fixture's.
        create(u"Adm1n"_s, 1, 0, noAddress ? std::optional<QString>(QString()) : std::nullopt);
        fmMain->show();
        QCOMPARE(prompt.kinds(), QStringList {u"statement"_s});
        const QString text = prompt.shown.first().text;
        // The no-address sentence has no placeholder, so arg leaves it as it is and only that
        // prefix is compared.
        QVERIFY2(text.startsWith(sentence.arg(fx.env().host)), qPrintable(text));
        if (noAddress) {
            QCOMPARE(prompt.shown.first().detail, QString());
        } else {
            // For a refused connection the text also names the [server] section and the network,
            // and the detail carries the driver's message.
            QVERIFY2(text.contains(u"[server]"_s) && text.contains(u"네트워크"_s),
                     qPrintable(text));
            QVERIFY(!prompt.shown.first().detail.isEmpty()); // the driver's own text
        }
        QVERIFY(fmMain->isVisible());
        // The connection never opened, so the tick below reads nothing: the labels stay "-" and no
        // second box appears.
        QVERIFY(!fmMain->C1.isOpen());
        fmMain->Timer1Timer();
        QCOMPARE(fmMain->lbCaller->text(), u"-"_s);
        QCOMPARE(prompt.shown.size(), 1);
        // No status was ever read, so neither button was disabled.
        QVERIFY(fmMain->bnStartJob->isEnabled());
        QVERIFY(fmMain->bnStopJob->isEnabled());
    }

    // The network stops passing data during a refresh: the tick ends within the read
    // time-out with one box saying the connection was lost, the values shown stay and
    // the timer runs again; later ticks of the same action end at once without a box,
    // and once the window thread was idle the refresh connects again.
    void stalledRefreshKeepsTheWindow()
    {
        // C1 reaches the server through this proxy, which can stop passing data while the
        // connection stays up. The read timeout given to create is 2 seconds.
        testsupport::TcpProxy proxy;
        QVERIFY(proxy.start(fx.env().host, fx.env().port));
        testsupport::ScriptedPrompt prompt;
        create(u"Adm1n"_s, proxy.port(), 2);
        fmMain->show();
        QVERIFY(fmMain->C1.isOpen());
        fmMain->Timer1Timer();
        QCOMPARE(fmMain->lbCaller->text(), u"070-1"_s);
        // Row 20 is the totals row and column 2 its placed count, which is zero before the counter
        // row below exists.
        QCOMPARE(cell(20, 2), u"0"_s);

        // Changed from outside the window's connection, so the window sees the new caller and
        // counts only when it next reads successfully.
        QVERIFY(fx.exec(u"UPDATE cnt SET caller='070-9';"
                        u"INSERT INTO callCnt (Id, r00) VALUES (1, 5)"_s));
        proxy.pause(120000); // a connection without a read time-out would wait for this
        QElapsedTimer t;
        t.start();
        // The wait box may show or not, depending on how busy the machine is: only the
        // other boxes are counted.
        const auto boxes = [&prompt] {
            QStringList out = prompt.kinds();
            out.removeAll(u"wait"_s);
            return out;
        };
        // This tick stalls inside the proxy and must be cut off by the read timeout.
        fmMain->Timer1Timer();
        // (ten times the read time-out and its retries: it did not wait for the stall)
        QVERIFY2(t.elapsed() < 60000, qPrintable(QString::number(t.elapsed())));
        // The stalled tick changed nothing on screen: the caller and the totals keep their earlier
        // values.
        QCOMPARE(fmMain->lbCaller->text(), u"070-1"_s);
        QCOMPARE(cell(20, 2), u"0"_s);
        QVERIFY(fmMain->Timer1.isActive());
        QCOMPARE(boxes(), QStringList {u"standardError"_s});
        // The position is looked up in allKinds so that it lines up with shown whether or not a
        // wait box came first.
        QCOMPARE(prompt.shown.at(prompt.allKinds().indexOf(u"standardError"_s)).text,
                 connectionLostText());
        QCOMPARE(fmMain->lbDbState->text(), connectionLostStatusText());

        // With data flowing again, a tick in the same stretch without idling still returns within
        // a second. It reads nothing and adds no box.
        proxy.resume();
        t.restart();
        fmMain->Timer1Timer();
        QVERIFY(t.elapsed() < 1000);
        QCOMPARE(fmMain->lbCaller->text(), u"070-1"_s);
        QCOMPARE(boxes().size(), 1);

        // Between two ticks the window thread waits: the next tick connects again.
        QEventLoop between;
        QTimer::singleShot(20, &between, &QEventLoop::quit);
        between.exec();
        // Only after the event loop ran is the connection used again. The new caller and the
        // placed count 5 arrive, the state label is cleared, and there is still a single box in
        // all.
        fmMain->Timer1Timer();
        QCOMPARE(fmMain->lbCaller->text(), u"070-9"_s);
        QCOMPARE(cell(20, 2), u"5"_s);
        QVERIFY(fmMain->lbDbState->text().isEmpty());
        QCOMPARE(boxes().size(), 1);
    }

    // A connection the server dropped is said in Korean when the operator acts; the
    // driver's text stays under it for the technician.
    void lostConnectionIsSaidInKorean()
    {
        testsupport::ScriptedPrompt prompt;
        create(u"Adm1n"_s);
        fmMain->show();
        QVERIFY(prompt.shown.isEmpty());
        // Read on C1 and killed from the fixture, so the window's own connection is the one that
        // is dropped.
        const QString id = scalar(u"SELECT CONNECTION_ID()"_s);
        QVERIFY(fx.exec(u"KILL %1"_s.arg(id)));
        // The click runs the start statement on the dead connection; that operator action is what
        // raises the box.
        QTest::mouseClick(fmMain->bnStartJob, Qt::LeftButton);
        QCOMPARE(prompt.kinds(), QStringList {u"standardError"_s});
        QVERIFY2(
            prompt.shown.first().text.startsWith(u"콜서버 데이터베이스와의 연결이 끊어졌습니다."_s),
            qPrintable(prompt.shown.first().text));
        // The detail holds the failed statement plus more than a few characters of the driver's
        // own text.
        QVERIFY(prompt.shown.first().detail.contains(u"UPDATE cnt SET started=1;"_s));
        QVERIFY(prompt.shown.first().detail.size() > u"UPDATE cnt SET started=1;"_s.size() + 5);
    }

    // At the window's first size every value of the status bar is read whole; only a
    // value longer than the bar allows is cut, with the whole value as its tooltip.
    void statusValuesReadableAtDefaultSize()
    {
        QVERIFY(fx.exec(u"UPDATE cnt SET caller='01010006771', player='01010006772', "
                        u"activeJob='01 12월 카드 안내', mentFileName='card_dec.wav'"_s));
        testsupport::ScriptedPrompt prompt;
        create(u"Adm1n"_s);
        fmMain->show();
        // The readability checks below only mean something at the window's first size, so that
        // size is asserted first.
        QCOMPARE(fmMain->size(), QSize(724, 854));
        fmMain->Timer1Timer();
        // Lets the layout settle after the new texts, so the contentsRect widths are final.
        QCoreApplication::processEvents();
        const QList<ElidedLabel *> values {fmMain->lbCaller, fmMain->lbPlayer, fmMain->lbCurJob,
                                           fmMain->lbCurMent, fmMain->lbJobEndTime};
        QCOMPARE(fmMain->lbCurJob->text(), u"01 12월 카드 안내"_s);
        for (ElidedLabel *l : values) {
            // A value counts as readable when it is not elided and its text fits within the
            // label's contents width.
            QVERIFY2(!l->isElided() &&
                         l->contentsRect().width() >= l->fontMetrics().horizontalAdvance(l->text()),
                     qPrintable(u"%1 \"%2\" has %3 of %4 pixels"_s.arg(l->objectName(), l->text())
                                    .arg(l->contentsRect().width())
                                    .arg(l->fontMetrics().horizontalAdvance(l->text()))));
            // A tooltip appears only on a value that had to be cut.
            QCOMPARE(l->toolTip(), QString());
        }
        // The stop button still ends inside the status panel.
        QVERIFY(fmMain->bnStopJob->geometry().right() < fmMain->pnStatus->width());

        // Five repeats of a long Korean phrase make the job name longer than its label can show.
        const QString longJob = u"07 "_s + QString(u"아주 긴 작업 이름 "_s).repeated(5).trimmed();
        QVERIFY(fx.exec(u"UPDATE cnt SET activeJob='%1'"_s.arg(longJob)));
        fmMain->Timer1Timer();
        QCoreApplication::processEvents();
        // text keeps the whole value even though the label draws it cut.
        QCOMPARE(fmMain->lbCurJob->text(), longJob);
        QVERIFY(fmMain->lbCurJob->isElided());
        QCOMPARE(fmMain->lbCurJob->toolTip(), longJob);
        for (ElidedLabel *l : {fmMain->lbCaller, fmMain->lbPlayer, fmMain->lbCurMent})
            QVERIFY2(!l->isElided(), qPrintable(l->objectName()));
        QVERIFY(fmMain->bnStopJob->geometry().right() < fmMain->pnStatus->width());
    }

    void dashboard_data()
    {
        QTest::addColumn<QString>("clock");
        // Each Id gets r00 = Id*100+200, r01 = Id, r02 = 2, r03 = 3 and r04 = 4. Id n is minute
        // 08:0n, and rows are shown newest first.
        QTest::addColumn<QString>("rows"); // Id:r00 pairs
        QTest::addColumn<QStringList>("times");
        QTest::addColumn<QString>("totalPlaced");
        // Totals sum every row: for five rows, 300+400+500+600+700 = 2,500.
        QTest::newRow("five rows") << u"2026-03-02 09:15:00"_s << u"1,2,3,4,5"_s
                                   << QStringList {u"08:05:00"_s, u"08:04:00"_s, u"08:03:00"_s,
                                                   u"08:02:00"_s, u"08:01:00"_s}
                                   << u"2,500"_s;
        QTest::newRow("skipped ids")
            << u"2026-03-02 09:15:00"_s << u"1,2,4,7"_s
            << QStringList {u"08:07:00"_s, u"08:04:00"_s, u"08:02:00"_s, u"08:01:00"_s}
            << u"2,200"_s;
        // At 08:02:30 the rows reach 08:03 (Id 3), so Id 9 stays out of the minute rows. Its 1,100
        // still counts in the totals: 300+400+500+1100 = 2,300.
        QTest::newRow("later minutes only in totals")
            << u"2026-03-02 08:02:30"_s << u"1,2,3,9"_s
            << QStringList {u"08:03:00"_s, u"08:02:00"_s, u"08:01:00"_s} << u"2,300"_s;
        // Before 08:00 no minute row is filled, yet the totals still read 300+400 = 700.
        QTest::newRow("before eight")
            << u"2026-03-02 07:30:00"_s << u"1,2"_s << QStringList {} << u"700"_s;
    }
    void dashboard()
    {
        QFETCH(QString, clock);
        QFETCH(QString, rows);
        QFETCH(QStringList, times);
        QFETCH(QString, totalPlaced);
        testsupport::ScriptedPrompt prompt;
        QStringList values;
        for (const QString &id : rows.split(u','))
            values << u"(%1, %2, %3, %4, %5, %6)"_s.arg(id, QString::number(id.toInt() * 100 + 200),
                                                        id, u"2"_s, u"3"_s, u"4"_s);
        QVERIFY(fx.exec(u"INSERT INTO callCnt (Id, r00, r01, r02, r03, r04) VALUES "_s +
                        values.join(u',')));
        create(u"Adm1n"_s);
        fmMain->show();
        QVERIFY(testsupport::DbFixture::pinClock(fmMain->C1, clock));
        // This marker in row 10 shows that rows beyond the filled ones are not cleared by the
        // refresh.
        static_cast<grid::StaticGrid *>(fmMain->G2)->setText(10, 1, u"keep"_s);
        // Reads the counters directly, without the rest of a tick.
        fmMain->Query_CallCnt();

        for (int i = 0; i < times.size(); ++i) {
            QCOMPARE(cell(i, 1), times.at(i));
            // There are only twelve bars, so a row past the last bar is not checked against a
            // label.
            if (i < fmMain->barLabels().size()) // each bar named by its own row's minute
                QCOMPARE(fmMain->barLabels().at(i), times.at(i).left(5));
            // Counts from the end of the Id list and skips a trailing 9, which never shows. For
            // "1,2,3,9" and i = 0, 4-1-0-1 = 2 gives Id 3.
            const int id = (rows.split(u',').at(rows.split(u',').size() - 1 - i -
                                                (rows.endsWith(u",9"_s) ? 1 : 0)))
                               .toInt();
            QCOMPARE(cell(i, 3), QString::number(id)); // r01 connected
            QCOMPARE(cell(i, 4), u"2"_s); // r02 valid
            QCOMPARE(cell(i, 5), u"4"_s); // r04 contact
            QCOMPARE(cell(i, 6), u"3"_s); // r03 absent
            // Bars follow the same rows: the connected bar equals r01, which is the Id.
            QCOMPARE(fmMain->barConnect->at(i), qreal(id));
            QCOMPARE(fmMain->barValid->at(i), 2.0);
            QCOMPARE(fmMain->barAbsent->at(i), 3.0);
        }
        // Rows and bars the refresh did not reach keep what they had.
        QCOMPARE(cell(times.size(), 1), QString());
        QCOMPARE(cell(10, 1), u"keep"_s);
        QCOMPARE(fmMain->barConnect->at(times.size()), 0.0);
        // Column 0 numbers the minute rows from 1, so row 19 reads "20" and row 20 is the totals
        // row, labelled 합계.
        QCOMPARE(cell(20, 0), u"합계"_s);
        QCOMPARE(cell(19, 0), u"20"_s);
        QCOMPARE(cell(20, 2), totalPlaced);
        // The query text is left empty after the refresh.
        QCOMPARE(fmMain->Q1_1.sql(), QString());
    }

    // "연결율" (connected of placed) and "컨택율" (contacts of connected) are whole
    // percents rounded half up, in the minute rows and the totals row alike.
    void ratesAreRounded_data()
    {
        QTest::addColumn<int>("placed");
        QTest::addColumn<int>("connected");
        QTest::addColumn<int>("contact");
        QTest::addColumn<QString>("connectRate");
        QTest::addColumn<QString>("contactRate");
        // Connect rate is connected/placed and contact rate is contact/connected. 2/3 = 66.7%
        // rounds to 67%, 1/2 = 50%, and 1/200 = 0.5% rounds up to 1%. Nothing placed shows 0%
        // instead of dividing by zero.
        QTest::newRow("2 of 3") << 3 << 2 << 1 << u"67%"_s << u"50%"_s;
        QTest::newRow("contacts 2 of 3") << 4 << 3 << 2 << u"75%"_s << u"67%"_s;
        QTest::newRow("1 of 3") << 3 << 1 << 0 << u"33%"_s << u"0%"_s;
        QTest::newRow("a half rounds up") << 200 << 1 << 1 << u"1%"_s << u"100%"_s;
        QTest::newRow("nothing placed") << 0 << 0 << 0 << u"0%"_s << u"0%"_s;
    }
    void ratesAreRounded()
    {
        QFETCH(int, placed);
        QFETCH(int, connected);
        QFETCH(int, contact);
        QFETCH(QString, connectRate);
        QFETCH(QString, contactRate);
        QVERIFY(fx.exec(u"INSERT INTO callCnt (Id, r00, r01, r02, r03, r04) VALUES (1, %1, %2, 0, "
                        u"0, %3)"_s.arg(placed)
                            .arg(connected)
                            .arg(contact)));
        testsupport::ScriptedPrompt prompt;
        create(u"Adm1n"_s);
        fmMain->show();
        // At 08:00:30 only Id 1, the 08:01 row, is in range, so row 0 and the totals row hold the
        // same counts.
        QVERIFY(testsupport::DbFixture::pinClock(fmMain->C1, u"2026-03-02 08:00:30"_s));
        fmMain->Query_CallCnt();
        QCOMPARE(cell(0, 7), connectRate);
        QCOMPARE(cell(0, 8), contactRate);
        QCOMPARE(cell(20, 7), connectRate);
        QCOMPARE(cell(20, 8), contactRate);
    }

    void thousandsInTheGrid()
    {
        QVERIFY(
            fx.exec(u"INSERT INTO callCnt (Id, r00, r01, r02) VALUES (1, 1234567, 2345, 1234)"_s));
        testsupport::ScriptedPrompt prompt;
        create(u"Adm1n"_s);
        fmMain->show();
        QVERIFY(testsupport::DbFixture::pinClock(fmMain->C1, u"2026-03-02 08:00:30"_s));
        fmMain->Query_CallCnt();
        // Placed and connected are grouped by thousands. The valid column (r02) is not grouped, in
        // the minute row or in the totals.
        QCOMPARE(cell(0, 2), u"1,234,567"_s);
        QCOMPARE(cell(0, 3), u"2,345"_s);
        QCOMPARE(cell(0, 4), u"1234"_s);
        QCOMPARE(cell(20, 4), u"1234"_s);
    }

    void barLabelsAtCreation_data()
    {
        QTest::addColumn<int>("seconds");
        QTest::addColumn<QStringList>("labels");
        // Creation names twelve ten-minute slots, newest first, counted back from the slot the
        // time falls in: 14:37:12 falls in 14:30, then 14:20 and so on down to 12:40.
        const QString none = u"--:--"_s;
        // Only slots of the counted day, which starts at 08:00, are named.
        QTest::newRow("00:30") << 1800 << QStringList(12, none);
        // At 08:55 six slots reach back to 08:00, and the six earlier ones read "--:--".
        QTest::newRow("08:55") << (8 * 3600 + 55 * 60)
                               << QStringList {u"08:50"_s, u"08:40"_s, u"08:30"_s, u"08:20"_s,
                                               u"08:10"_s, u"08:00"_s, none,       none,
                                               none,       none,       none,       none};
        QTest::newRow("14:37:12") << (14 * 3600 + 37 * 60 + 12)
                                  << QStringList {u"14:30"_s, u"14:20"_s, u"14:10"_s, u"14:00"_s,
                                                  u"13:50"_s, u"13:40"_s, u"13:30"_s, u"13:20"_s,
                                                  u"13:10"_s, u"13:00"_s, u"12:50"_s, u"12:40"_s};
    }
    void barLabelsAtCreation()
    {
        QFETCH(int, seconds);
        QFETCH(QStringList, labels);
        create(u"Adm1n"_s);
        // Takes a time of day in seconds, independent of the server clock.
        fmMain->PrepareDashboard(seconds);
        QCOMPARE(fmMain->barLabels(), labels);
        // Every series holds twelve bars, however many of them are named.
        QCOMPARE(fmMain->barValid->count(), 12);
        QCOMPARE(fmMain->barAbsent->count(), 12);
    }

    // The bars are named after the minutes they show, at every refresh: bar 0 is the
    // newest minute, labelled as the grid's first row.
    void barLabelsFollowTheMinutes()
    {
        QStringList values;
        // One hundred counter rows, Id 1 to 100, each with r01 = 5.
        for (int id = 1; id <= 100; ++id)
            values << u"(%1, 10, 5, 3, 2, 1)"_s.arg(id);
        QVERIFY(fx.exec(u"INSERT INTO callCnt (Id, r00, r01, r02, r03, r04) VALUES "_s +
                        values.join(u',')));
        testsupport::ScriptedPrompt prompt;
        create(u"Adm1n"_s);
        fmMain->show();
        const QString none = u"--:--"_s;

        // At 09:15:00, 75 minutes after 08:00, the newest row is the next minute, 09:16 (Id 76).
        // The twelve bars step back one minute each, to 09:05.
        QVERIFY(testsupport::DbFixture::pinClock(fmMain->C1, u"2026-03-02 09:15:00"_s));
        fmMain->Timer1Timer();
        QCOMPARE(
            fmMain->barLabels(),
            (QStringList {u"09:16"_s, u"09:15"_s, u"09:14"_s, u"09:13"_s, u"09:12"_s, u"09:11"_s,
                          u"09:10"_s, u"09:09"_s, u"09:08"_s, u"09:07"_s, u"09:06"_s, u"09:05"_s}));
        QCOMPARE(cell(0, 1), u"09:16:00"_s);

        // Fifteen minutes later the same bars show other minutes, and say so.
        QVERIFY(testsupport::DbFixture::pinClock(fmMain->C1, u"2026-03-02 09:30:40"_s));
        // Refresh labels go by single minutes, unlike the ten-minute slots at creation: at
        // 09:30:40 the bars run from 09:31 back to 09:20.
        fmMain->Timer1Timer();
        QCOMPARE(fmMain->barLabels().first(), u"09:31"_s);
        QCOMPARE(fmMain->barLabels().last(), u"09:20"_s);
        QCOMPARE(cell(0, 1), u"09:31:00"_s);

        // Early in the day there are fewer minutes than bars.
        QVERIFY(testsupport::DbFixture::pinClock(fmMain->C1, u"2026-03-02 08:02:10"_s));
        // At 08:02:10 only three minutes exist, so the other nine bars are unnamed.
        fmMain->Timer1Timer();
        QCOMPARE(fmMain->barLabels(),
                 (QStringList {u"08:03"_s, u"08:02"_s, u"08:01"_s, none, none, none, none, none,
                               none, none, none, none}));

        // Before 08:00 nothing is read: the bars keep their values and their names.
        QVERIFY(testsupport::DbFixture::pinClock(fmMain->C1, u"2026-03-02 07:40:00"_s));
        fmMain->Timer1Timer();
        // The 08:03 bar keeps both its name and its r01 value of 5 from the previous tick.
        QCOMPARE(fmMain->barLabels().first(), u"08:03"_s);
        QCOMPARE(fmMain->barConnect->at(0), 5.0);
    }

    // At the window's default size the chart gives its panel's height to the bars: every
    // label of the value axis has a line of its own, on a quiet day and a busy one.
    void chartHasRoomAtDefaultSize_data()
    {
        QTest::addColumn<int>("highest"); // r01 of the newest minute; 0 for no rows
        QTest::addColumn<int>("labels");
        // With no counts the axis spans 0 to 5 by 1, which is six labels; 130 gives 0 to 150 by
        // 50, which is four.
        QTest::newRow("no counts") << 0 << 6; // 0 to 5
        QTest::newRow("busy") << 130 << 4; // 0 to 150 by 50
    }
    void chartHasRoomAtDefaultSize()
    {
        QFETCH(int, highest);
        QFETCH(int, labels);
        // Id 80 falls among the minutes shown at the pinned 09:20, so its value sets the axis
        // range.
        if (highest > 0)
            QVERIFY(fx.exec(u"INSERT INTO callCnt (Id, r00, r01, r02, r03, r04) VALUES "
                            u"(80, 200, %1, 0, 0, 0)"_s.arg(highest)));
        testsupport::ScriptedPrompt prompt;
        create(u"Adm1n"_s);
        fmMain->show();
        QCOMPARE(fmMain->size(), QSize(724, 854));
        QVERIFY(testsupport::DbFixture::pinClock(fmMain->C1, u"2026-03-02 09:20:00"_s));
        fmMain->Timer1Timer();
        QCoreApplication::processEvents();
        auto *axis = qobject_cast<QValueAxis *>(fmMain->CH2->axes(Qt::Vertical).value(0));
        QVERIFY(axis);
        // The label count comes from the axis itself: max divided by the tick interval, plus one,
        // e.g. 150/50+1 = 4.
        QCOMPARE(int(std::lround(axis->max() / axis->tickInterval())) + 1, labels);
        const QRectF plot = fmMain->CH2->plotArea();
        const int line = QFontMetrics(axis->labelsFont()).height();
        // Each label gets at least one and a half lines of plot height.
        QVERIFY2(plot.height() >= 1.5 * labels * line,
                 qPrintable(u"plot %1 px high for %2 labels of %3 px"_s.arg(plot.height())
                                .arg(labels)
                                .arg(line)));
        // The legend and the margins take little of the height.
        const int viewHeight = fmMain->CH2->size().height();
        QVERIFY2(plot.height() >= 0.7 * viewHeight,
                 qPrintable(u"plot %1 of %2 px"_s.arg(plot.height()).arg(viewHeight)));
    }

    // The value axis starts at 0 and ticks on whole numbers, also with nothing counted.
    void valueAxis_data()
    {
        QTest::addColumn<QString>("rows"); // r01/r02/r03 of the newest minutes
        QTest::addColumn<int>("top");
        QTest::addColumn<int>("step");
        QTest::newRow("no counter rows") << QString() << 5 << 1;
        QTest::newRow("all zero") << u"0/0/0"_s << 5 << 1;
        QTest::newRow("three") << u"1/1/1,0/1/0"_s << 5 << 1;
        QTest::newRow("six") << u"2/2/2"_s << 6 << 2;
        // Each row name gives the largest sum of one row's r01, r02 and r03. 10+10+3 = 23 rounds
        // up to 25 by 5, and 100+20+10 = 130 rounds up to 150 by 50.
        QTest::newRow("twenty-three") << u"10/10/3,1/1/1"_s << 25 << 5;
        QTest::newRow("hundred and thirty") << u"100/20/10"_s << 150 << 50;
        QTest::newRow("a thousand") << u"600/300/100"_s << 1000 << 200;
    }
    void valueAxis()
    {
        QFETCH(QString, rows);
        QFETCH(int, top);
        QFETCH(int, step);
        QStringList values;
        // Rows are inserted from Id 80 downward, minutes inside the twelve bars at 09:20.
        int id = 80;
        for (const QString &r : rows.split(u',', Qt::SkipEmptyParts)) {
            const QStringList v = r.split(u'/');
            // The first arg fills %1 with the Id, and the second fills %2 to %4 with r01, r02 and
            // r03.
            values << u"(%1, 1, %2, %3, %4, 0)"_s.arg(id--).arg(v[0], v[1], v[2]);
        }
        if (!values.isEmpty())
            QVERIFY(fx.exec(u"INSERT INTO callCnt (Id, r00, r01, r02, r03, r04) VALUES "_s +
                            values.join(u',')));
        testsupport::ScriptedPrompt prompt;
        create(u"Adm1n"_s);
        fmMain->show();
        QVERIFY(testsupport::DbFixture::pinClock(fmMain->C1, u"2026-03-02 09:20:00"_s));
        fmMain->Timer1Timer();
        auto *axis = qobject_cast<QValueAxis *>(fmMain->CH2->axes(Qt::Vertical).value(0));
        QVERIFY(axis);
        QCOMPARE(axis->min(), 0.0);
        QCOMPARE(axis->max(), qreal(top));
        // Dynamic ticks anchored at 0, together with the %d format, keep every label a whole
        // number.
        QCOMPARE(axis->tickType(), QValueAxis::TicksDynamic);
        QCOMPARE(axis->tickAnchor(), 0.0);
        QCOMPARE(axis->tickInterval(), qreal(step));
        QCOMPARE(axis->labelFormat(), u"%d"_s);
    }

    // Captions are exactly the windows' own: no application name is added to them.
    void windowCaptionsAreExact()
    {
        create(u"Adm1n"_s);
        QCOMPARE(fmMain->windowTitle(), u"Vanto Manager[2024-12-04]"_s);
        QCOMPARE(fmViewSetup->windowTitle(), u"운용환경 설정"_s);
        // The login window has its own caption, distinct from the main window's.
        TfmLogin login(testsupport::run());
        QCOMPARE(login.windowTitle(), u"Orvex Manager"_s);

        // A display name, once set, is what the platform appends to every caption
        // ("… — Vanto Manager"); the program must leave it unset, so that it keeps
        // following the application name.
        const QString name = QCoreApplication::applicationName();
        // After the program's setup, changing the application name must change the display name
        // too; a display name fixed by the setup would not follow.
        ConfigureApplication();
        QCoreApplication::setApplicationName(u"probe"_s);
        const QString display = QGuiApplication::applicationDisplayName();
        // Restores the name so later tests see the original.
        QCoreApplication::setApplicationName(name);
        QCOMPARE(display, u"probe"_s);
    }

    void gridAndToolbarLayout()
    {
        testsupport::ScriptedPrompt prompt;
        create(u"Adm1n"_s);
        fmMain->show();
        QCOMPARE(fmMain->G2->height(), 522);
        // At a fixed width of 700 the columns share 698 pixels; qWait(0) lets the resize land
        // before the widths are divided.
        fmMain->G2->setFixedWidth(700);
        QTest::qWait(0);
        fmMain->GridWidthEqual();
        QList<int> widths;
        for (int c = 0; c < 9; ++c)
            widths << fmMain->G2->columnWidth(c);
        // 698 over nine columns is 77 with 5 left over, so the first five columns get 78.
        QCOMPARE(widths, (QList<int> {78, 78, 78, 78, 78, 77, 77, 77, 77}));

        // The seven toolbar buttons stay centred as the window changes width.
        for (int w : {724, 900, 1300}) {
            fmMain->resize(w, 854);
            QTest::qWait(0);
            QCoreApplication::processEvents();
            const int bar = fmMain->pnMenu->width();
            const int left = fmMain->bnViewJob->geometry().left();
            // geometry().right() is the last pixel column of the button, hence the extra 1 when
            // measuring the right margin.
            const int right = bar - fmMain->bnEditSetup->geometry().right() - 1;
            // The buttons must be centred within 8 pixels at every width tried.
            QVERIFY2(qAbs(left - right) <= 8,
                     qPrintable(u"%1 %2 %3"_s.arg(bar).arg(left).arg(right)));
        }
    }

    void settingsUpdate_data()
    {
        QTest::addColumn<QString>("edits"); // what the operator does, in order
        QTest::addColumn<bool>("ok");
        QTest::addColumn<QString>("statement");
        QTest::newRow("ring time only")
            << u"ring=20"_s << true << u"UPDATE cnt SET callTimeout=20;"_s;
        // Columns appear in the statement in a fixed order (admin, callTimeout, limitedTime,
        // delayTime, validTime), whatever order they were edited in. A quote in the password is
        // escaped with a backslash.
        QTest::newRow("valid time then password")
            << u"valid=12,admin=n'ew"_s << true << u"UPDATE cnt SET admin='n\\'ew',validTime=12;"_s;
        // A control that was changed and then set back is still written, so the statement holds
        // delayTime=0 though the stored value is the same.
        QTest::newRow("set back to first value")
            << u"delay=3,delay=0"_s << true << u"UPDATE cnt SET delayTime=0;"_s;
        QTest::newRow("all four")
            << u"limit=30,ring=16,valid=5,delay=8"_s << true
            << u"UPDATE cnt SET callTimeout=16,limitedTime=30,delayTime=8,validTime=5;"_s;
        // The check box alone writes nothing to cnt. With nothing edited, OK stays disabled, so
        // there is no statement either.
        QTest::newRow("only the check box") << u"check"_s << true << QString();
        QTest::newRow("cancel") << u"ring=20"_s << false << QString();
        QTest::newRow("nothing edited") << QString() << true << QString();
    }
    void settingsUpdate()
    {
        QFETCH(QString, edits);
        QFETCH(bool, ok);
        QFETCH(QString, statement);
        testsupport::ScriptedPrompt prompt;
        create(u"Adm1n"_s);
        fmMain->show();
        const QString before = scalar(u"SELECT CONCAT_WS('|',admin,callTimeout,limitedTime,"
                                      u"delayTime,validTime) FROM cnt"_s);
        // Captured inside the answer, while the dialog is up, for the checks made after it closes.
        bool okEnabledAtShow = true;
        QString shownAdmin;
        int shownRing = 0;
        // The answer runs in place of the dialog's modal loop, and its return value is taken as
        // the dialog's result.
        prompt.modalAnswers << [&](QDialog *d) {
            auto *dlg = static_cast<TfmViewSetup *>(d);
            okEnabledAtShow = dlg->bnOK->isEnabled();
            shownAdmin = dlg->etAdminPassword->text();
            shownRing = dlg->seCallTimeout->value();
            for (const QString &e : edits.split(u',', Qt::SkipEmptyParts)) {
                const QString key = e.section(u'=', 0, 0);
                const QString value = e.section(u'=', 1);
                if (key == u"ring"_s)
                    dlg->seCallTimeout->setValue(value.toInt());
                else if (key == u"limit"_s)
                    dlg->seLmitedTime->setValue(value.toInt());
                else if (key == u"delay"_s)
                    dlg->seDelayTime->setValue(value.toInt());
                else if (key == u"valid"_s)
                    dlg->seValidTime->setValue(value.toInt());
                else if (key == u"admin"_s)
                    dlg->etAdminPassword->setText(value);
                else if (key == u"check"_s)
                    QTest::mouseClick(dlg->cbSendRecFile, Qt::LeftButton);
            }
            if (!ok) {
                QTest::mouseClick(dlg->bnCancel, Qt::LeftButton);
                return dlg->result();
            }
            if (!dlg->bnOK->isEnabled())
                return int(QDialog::Rejected); // the operator cannot press a disabled OK
            QTest::mouseClick(dlg->bnOK, Qt::LeftButton);
            return dlg->result();
        };
        // Cleared so that its text afterwards is only the statement this dialog produced.
        fmMain->MyCmd1_1.clear();
        QTest::mouseClick(fmMain->bnEditSetup, Qt::LeftButton);
        QCOMPARE(prompt.kinds(), QStringList {u"modal"_s});
        // OK starts disabled, and the dialog opens with the stored admin password and a ring time
        // of 25.
        QVERIFY(!okEnabledAtShow);
        QCOMPARE(shownAdmin, u"Adm1n"_s);
        QCOMPARE(shownRing, 25);
        QCOMPARE(fmMain->MyCmd1_1.text(), statement);
        const QString after = scalar(u"SELECT CONCAT_WS('|',admin,callTimeout,limitedTime,"
                                     u"delayTime,validTime) FROM cnt"_s);
        if (statement.isEmpty())
            QCOMPARE(after, before);
        else
            QVERIFY(after != before || edits.startsWith(u"delay=3,delay=0"_s));
        // The temporary query's text is left empty after the update.
        QCOMPARE(fmMain->Q1_Temp.sql(), QString());
    }

    // A password the server would store changed ('?' for a character euc-kr cannot
    // hold, or cut to the column's length) is refused by the dialog and not stored,
    // whether the server is strict or only warns.
    void settingsRefuseChangedValues_data()
    {
        QTest::addColumn<QString>("mode");
        QTest::addColumn<QString>("password");
        QTest::newRow("won sign, lenient") << QString() << u"pw₩1"_s;
        QTest::newRow("won sign, strict") << testsupport::DbFixture::strictMode << u"pw₩1"_s;
        QTest::newRow("too long, lenient") << QString() << QString(40, u'p');
    }
    void settingsRefuseChangedValues()
    {
        QFETCH(QString, mode);
        QFETCH(QString, password);
        testsupport::ScriptedPrompt prompt;
        create(u"Adm1n"_s);
        fmMain->show();
        // The SQL mode is set on C1, the connection the update uses; an empty mode is the lenient
        // case.
        QVERIFY(testsupport::DbFixture::setSqlMode(fmMain->C1, mode));
        prompt.modalAnswers << [&](QDialog *d) {
            auto *dlg = static_cast<TfmViewSetup *>(d);
            dlg->etAdminPassword->setText(password);
            // validTime is edited as well, so the check below shows the whole update was refused,
            // not just the password.
            dlg->seValidTime->setValue(12);
            QTest::mouseClick(dlg->bnOK, Qt::LeftButton);
            return dlg->result();
        };
        // Called directly rather than through the toolbar button.
        fmMain->ViewEditSetUp();
        QCOMPARE(prompt.kinds(), (QStringList {u"modal"_s, u"warning"_s}));
        // The warning starts by naming the field at fault.
        QVERIFY(prompt.shown.last().text.startsWith(u"관리자비번 항목"_s));
        // Both columns keep the values init gave them.
        QCOMPARE(scalar(u"SELECT CONCAT_WS('|', admin, validTime) FROM cnt"_s), u"Adm1n|10"_s);
    }

    // Every change of value marks its control and enables "확인", however it was made:
    // the mouse, the keyboard, or an assistive tool working through the accessibility
    // interface.
    void changeMarksWhateverTheInput_data()
    {
        QTest::addColumn<QString>("control");
        QTest::addColumn<QString>("how");
        QTest::newRow("check box, mouse") << u"cbSendRecFile"_s << u"mouse"_s;
        QTest::newRow("check box, space key") << u"cbSendRecFile"_s << u"key"_s;
        QTest::newRow("check box, accessibility toggle") << u"cbSendRecFile"_s << u"toggle"_s;
        QTest::newRow("spin edit, accessibility value") << u"seValidTime"_s << u"value"_s;
        QTest::newRow("spin edit, up key") << u"seValidTime"_s << u"key"_s;
        QTest::newRow("password, accessibility text") << u"etAdminPassword"_s << u"text"_s;
        QTest::newRow("password, typed") << u"etAdminPassword"_s << u"key"_s;
    }
    void changeMarksWhateverTheInput()
    {
        QFETCH(QString, control);
        QFETCH(QString, how);
        create(u"Adm1n"_s);
        // Shown non-modally, so input can be sent to the dialog without a scripted answer.
        TfmViewSetup *dlg = fmViewSetup;
        dlg->show();
        QVERIFY(QTest::qWaitForWindowExposed(dlg));
        auto *w = dlg->findChild<QWidget *>(control);
        QVERIFY(w);
        // Tag 0 marks an unchanged control; every way of changing it below must raise the tag to
        // 1.
        QCOMPARE(ui::tag(w), 0);
        QVERIFY(!dlg->bnOK->isEnabled());
        QAccessibleInterface *a = QAccessible::queryAccessibleInterface(w);
        QVERIFY(a);
        if (how == u"mouse"_s) {
            QTest::mouseClick(w, Qt::LeftButton, {}, QPoint(8, w->height() / 2)); // the box
        } else if (how == u"key"_s) {
            w->setFocus();
            if (control == u"cbSendRecFile"_s)
                QTest::keyClick(w, Qt::Key_Space);
            else if (control == u"seValidTime"_s)
                QTest::keyClick(w, Qt::Key_Up);
            else
                QTest::keyClicks(w, u"x"_s);
        } else if (how == u"toggle"_s) {
            QVERIFY(a->actionInterface());
            const QString action = QAccessibleActionInterface::toggleAction();
            QVERIFY2(a->actionInterface()->actionNames().contains(action),
                     qPrintable(a->actionInterface()->actionNames().join(u',')));
            a->actionInterface()->doAction(action);
            // QTRY allows the check state to follow the action later rather than at once.
            QTRY_VERIFY(static_cast<QCheckBox *>(w)->isChecked());
        } else if (how == u"value"_s) {
            QVERIFY(a->valueInterface());
            // Goes through the accessibility value interface, bypassing mouse and keyboard
            // entirely.
            a->valueInterface()->setCurrentValue(20);
            QCOMPARE(static_cast<QSpinBox *>(w)->value(), 20);
        } else if (how == u"text"_s) {
            a->setText(QAccessible::Value, u"new-pw"_s);
            QCOMPARE(static_cast<QLineEdit *>(w)->text(), u"new-pw"_s);
        }
        // Every path ends in the same marking and the same enabled OK.
        QCOMPARE(ui::tag(w), 1);
        QVERIFY(dlg->bnOK->isEnabled());
        dlg->hide();
    }

    // The toolbar and status bar open their windows, shown but not modal.
    void opensWindows()
    {
        testsupport::ScriptedPrompt prompt;
        create(u"Adm1n"_s);
        fmMain->show();
        QVERIFY(!fmViewJob->isVisible());
        QTest::mouseClick(fmMain->bnViewJob, Qt::LeftButton);
        QVERIFY(fmViewJob->isVisible());
        fmViewJob->hide();
        QTest::mouseClick(fmMain->bnCurJob, Qt::LeftButton); // the status bar's ":"
        QVERIFY(fmViewJob->isVisible());
        // Unlike the start and stop buttons, this button is expected to be enabled right after
        // show.
        QVERIFY(fmMain->bnViewInhibit->isEnabled());
        QTest::mouseClick(fmMain->bnViewInhibit, Qt::LeftButton);
        QVERIFY(fmViewInhibit->isVisible());
        // Both windows stay non-modal, so the main window remains usable beside them.
        QVERIFY(!fmViewJob->isModal() && !fmViewInhibit->isModal());
        QCOMPARE(prompt.kinds(), QStringList());
    }

    void copyHostToClipboard()
    {
        testsupport::ScriptedPrompt prompt;
        create(u"Adm1n"_s);
        auto *action = fmMain->findChild<QAction *>(u"acCopyHost"_s);
        QVERIFY(action);
        action->trigger();
        // The copied text is the session's host, and a single information box confirms the copy.
        QCOMPARE(QGuiApplication::clipboard()->text(), testsupport::run().host());
        QCOMPARE(prompt.kinds(), QStringList {u"information"_s});
        QCOMPARE(prompt.shown.first().text, u"서버주소를 클립보드에 복사하였습니다."_s);
    }

    void settingsNeedACntRow()
    {
        QVERIFY(fx.exec(u"DELETE FROM cnt"_s));
        testsupport::ScriptedPrompt prompt;
        // With no cnt row even an empty password is refused at show.
        create(QString());
        fmMain->show(); // refused: no cnt row to check against
        // Clears the refusal box, so only what ViewEditSetUp shows is counted.
        prompt.reset();
        fmMain->ViewEditSetUp();
        // Without a cnt row the settings dialog is not opened at all: not even a modal box is
        // recorded.
        QVERIFY(prompt.shown.isEmpty());
    }
};

VANTO_TEST_MAIN(TestMain)
#include "tst_main.moc"
