// The callback window against the private server with a pinned clock: which requests
// it lists, distribution by the agents' groups leaving named requests alone, take-back,
// the one-month rule, the result caption, and the text export.

#include "AgentsFixture.h"
#include "agents/TfmViewCallback.h"
#include "platform/grid/DbGrid.h"
#include "support/RecordingShell.h"
#include "support/DeadlockPeer.h"
#include "support/ScriptedPrompt.h"
#include "SelectRows.h"
#include "support/TestMain.h"

#include <QComboBox>
#include <QDateEdit>
#include <QFile>
#include <QItemSelectionModel>
#include <QLabel>
#include <QPushButton>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;
using testsupport::rows;
using testsupport::scalar;

namespace {
using agentstest::selectRows;
constexpr int colUserNameInTest = 4; // "이름"

} // namespace

class TestAgentsCallback : public QObject
{
    Q_OBJECT
    testsupport::DbFixture fx {u"agents_callback"_s};

    TfmViewCallback *w() { return fmViewCallback; }

    void open(const QDate &from, const QDate &to)
    {
        w()->setAttribute(Qt::WA_DontShowOnScreen, true);
        w()->show();
        w()->dpFrom->setDate(from);
        w()->dpTo->setDate(to);
        w()->bnSearchClick();
    }

    QString extensions()
    {
        return scalar(
            u"SELECT GROUP_CONCAT(CONCAT(Id,'=',extension) ORDER BY Id) FROM admit WHERE dbtype=1"_s);
    }

private slots:
    void initTestCase()
    {
        QVERIFY2(fx.recreate(), qPrintable(fx.lastError()));
        QVERIFY(fx.exec(u"INSERT INTO cnt (admin) VALUES ('1234');"
                        u"INSERT INTO user (Id,ucode,name,extension) VALUES (1,'01','kim','101'),"
                        u"(2,'02','lee','102'),(3,'03','park','103');"
                        u"INSERT INTO result2 (Id,item) VALUES (1,'계약'),(2,'보류')"_s));
    }

    void init()
    {
        // Requests 1..7 of dbtype 1 (3 and 5 already given to 101; 6 to a group no phone
        // has); 8 is a lead, 9 and 10 lie outside 1 to 3 December.
        QVERIFY(fx.exec(
            u"DELETE FROM admit; ALTER TABLE admit auto_increment=1;"
            u"INSERT INTO admit "
            u"(Id,dbtype,date,time,number,extension,done,result2,callee,duration,note) VALUES"
            u" (1,1,'2026-12-01','09:05:10','01011112222','',1,1,'0215880000',75,'n1'),"
            u" (2,1,'2026-12-01','09:06:00','0212345678','',0,0,'',3,''),"
            u" (3,1,'2026-12-02','10:00:00','01011113333','101',1,2,'',1234,''),"
            u" (4,1,'2026-12-02','10:01:00','01011114444','',0,0,'',0,''),"
            u" (5,1,'2026-12-03','11:00:00','01011115555','101',0,0,'',0,''),"
            u" (6,1,'2026-12-03','11:30:00','01011116666','999',0,0,'',0,''),"
            u" (7,1,'2026-12-03','12:00:00','01011117777','',0,0,'',0,''),"
            u" (8,0,'2026-12-02','10:00:00','01099990000','',0,0,'',0,''),"
            u" (9,1,'2026-11-30','10:00:00','01099991111','',0,0,'',0,''),"
            u" (10,1,'2026-12-04','10:00:00','01099992222','',0,0,'',0,'')"_s));
        testsupport::createForms(fx);
        QVERIFY(testsupport::DbFixture::pinClock(testsupport::run().connection(),
                                                 u"2026-12-03 15:00:00"_s));
    }

    void cleanup() { testsupport::stopRun(); }

    void listsRequestsOfThePeriod()
    {
        testsupport::ScriptedPrompt prompt;
        open(QDate(2026, 12, 1), QDate(2026, 12, 3));
        grid::DbGrid *g = w()->G21;
        QCOMPARE(g->model()->rowCount(), 7);
        QStringList first;
        for (int c = 1; c <= 9; ++c)
            first << g->cellText(0, c);
        QCOMPARE(first,
                 (QStringList {u"2026-12-01"_s, u"09:05"_s, QString(), QString(),
                               u"010-1111-2222"_s, u"75"_s, u"계약"_s, u"n1"_s, u"1"_s}));
        QCOMPARE(g->cellText(2, 4), u"kim"_s);
        QCOMPARE(g->cellText(2, 6), u"1,234"_s);
        // Agent groups with their counts of the period.
        QCOMPARE(w()->G22->cellText(0, 1), u"101"_s);
        QCOMPARE(w()->G22->cellText(0, 3), u"2"_s);
        QCOMPARE(w()->G22->cellText(0, 4), u"1"_s);
        QVERIFY(prompt.shown.isEmpty());
    }

    void oneMonthRule()
    {
        testsupport::ScriptedPrompt prompt;
        open(QDate(2026, 1, 1), QDate(2026, 2, 1));
        QVERIFY(prompt.shown.isEmpty());
        w()->dpTo->setDate(QDate(2026, 2, 2));
        w()->bnSearchClick();
        QCOMPARE(prompt.texts(), QStringList {u"검색기간을 1개월입니다."_s});
        // Presets only fill the pickers.
        w()->cbTerm->setCurrentIndex(2);
        w()->cbTermChange(2); // "이번주" on Thursday 3 December: Sunday 29 November
        QCOMPARE(w()->dpFrom->date(), QDate(2026, 11, 29));
        QCOMPARE(w()->dpTo->date(), QDate(2026, 12, 3));
    }

    void distributeLeavesNamedRequestsAlone()
    {
        testsupport::ScriptedPrompt prompt;
        open(QDate(2026, 12, 1), QDate(2026, 12, 3));
        // Five selected, two of them show an agent's name; groups 101 and 102 selected.
        selectRows(w()->G21, {0, 1, 2, 3, 4});
        selectRows(w()->G22, {0, 1});
        QCOMPARE(w()->lbSelectCount->text(), u"5"_s);
        QVERIFY(w()->bnTransfer->isEnabled());
        prompt.confirmAnswers << true;
        w()->bnTransferClick();
        QCOMPARE(extensions(), u"1=101,2=102,3=101,4=101,5=101,6=999,7=,9=,10="_s);
        QCOMPARE(prompt.texts(),
                 (QStringList {u"선택한 5개 자료를 분배하시겠습니까?"_s,
                               u"총 3개 자료를 분배하였습니다."_s}));
        QCOMPARE(w()->G22->cellText(1, 3), u"1"_s); // re-read

        // Only named requests selected: nothing to do, nothing re-read.
        prompt.reset();
        selectRows(w()->G21, {0, 2});
        selectRows(w()->G22, {2});
        prompt.confirmAnswers << true;
        w()->bnTransferClick();
        QCOMPARE(prompt.texts().last(), u"총 0개 자료를 분배하였습니다."_s);
        QCOMPARE(w()->G21->selectedRows().size(), 2);

        // A group no phone carries shows no name and is given out again.
        selectRows(w()->G21, {5});
        prompt.confirmAnswers << true;
        w()->bnTransferClick();
        QCOMPARE(scalar(u"SELECT extension FROM admit WHERE Id=6"_s), u"103"_s);
    }

    void phonesWithoutExtensionNameNoRequest()
    {
        // Two phones added in "폰등록" without an extension: undistributed requests
        // (extension '') must not be taken for theirs, nor counted as given to them.
        QVERIFY(fx.exec(u"INSERT INTO user (Id,ucode,name,extension) VALUES "
                        u"(4,'04','new1',''),(5,'05','new2','')"_s));
        auto cleanupUsers = qScopeGuard([this] { fx.exec(u"DELETE FROM user WHERE Id>3"_s); });
        testsupport::ScriptedPrompt prompt;
        open(QDate(2026, 12, 1), QDate(2026, 12, 3));
        QVERIFY2(prompt.shown.isEmpty(), qPrintable(prompt.texts().join(u'\n')));
        grid::DbGrid *g = w()->G21;
        QCOMPARE(g->model()->rowCount(), 7);
        QStringList names;
        for (int r = 0; r < 7; ++r)
            names << g->cellText(r, colUserNameInTest);
        QCOMPARE(names,
                 (QStringList {QString(), QString(), u"kim"_s, QString(), u"kim"_s, QString(),
                               QString()}));
        QCOMPARE(w()->G22->model()->rowCount(), 5);
        for (int r = 3; r < 5; ++r) {
            QCOMPARE(w()->G22->cellText(r, 3), u"0"_s);
            QCOMPARE(w()->G22->cellText(r, 4), u"0"_s);
        }

        // The undistributed ones are given out to the groups chosen.
        selectRows(g, {0, 1, 2, 3, 4});
        selectRows(w()->G22, {0, 1});
        prompt.confirmAnswers << true;
        w()->bnTransferClick();
        QCOMPARE(prompt.texts().last(), u"총 3개 자료를 분배하였습니다."_s);
        QCOMPARE(extensions(), u"1=101,2=102,3=101,4=101,5=101,6=999,7=,9=,10="_s);

        // A phone without an extension has no group to give requests to.
        prompt.reset();
        selectRows(g, {6});
        selectRows(w()->G22, {3, 4});
        prompt.confirmAnswers << true;
        w()->bnTransferClick();
        QCOMPARE(prompt.kinds(), (QStringList {u"confirm"_s, u"information"_s}));
        QVERIFY(prompt.texts().last().startsWith(u"선택한 폰에 분배그룹이 없습니다."_s));
        QCOMPARE(scalar(u"SELECT extension FROM admit WHERE Id=7"_s), QString());
    }

    void takeBackCountsEveryRequest()
    {
        testsupport::ScriptedPrompt prompt;
        open(QDate(2026, 12, 1), QDate(2026, 12, 3));
        selectRows(w()->G21, {0, 2}); // 1 never given out but done, 3 given to 101
        QVERIFY(w()->bnReturn->isEnabled());
        prompt.confirmAnswers << true;
        w()->bnReturnClick();
        QCOMPARE(rows(u"SELECT extension,done FROM admit WHERE Id IN (1,3) ORDER BY Id"_s),
                 u"|0 |0"_s);
        QCOMPARE(prompt.texts().last(), u"총 2개 자료를 회수하였습니다."_s);
    }

    // Another session and the take-back lock the same requests in opposite orders: the
    // server takes the take-back's transaction back. Nothing is counted as done, the
    // operator may run it again, and what is told is what the table holds.
    void deadlockTakesTheTakeBackBack_data()
    {
        QTest::addColumn<bool>("again");
        QTest::addColumn<QString>("after"); // extension of 3 and 5
        QTest::addColumn<QString>("told"); // the closing message; empty when none
        QTest::newRow("not run again") << false << u"3=102,5=101"_s << QString();
        QTest::newRow("run again")
            << true << u"3=102,5="_s
            << u"총 1개 자료를 회수하였습니다.\n다른 곳에서 먼저 바뀐 1개 자료는 건너뛰었습니다."_s;
    }
    void deadlockTakesTheTakeBackBack()
    {
        QFETCH(bool, again);
        QFETCH(QString, after);
        QFETCH(QString, told);
        testsupport::ScriptedPrompt prompt;
        open(QDate(2026, 12, 1), QDate(2026, 12, 3));
        selectRows(w()->G21, {2, 4}); // 3 and 5, both given to 101
        testsupport::DeadlockPeer peer(fx.rootSettings(fx.serverDatabase()),
                                       {u"UPDATE admit SET note='peer' WHERE Id=5"_s},
                                       u"UPDATE admit SET extension='102' WHERE Id=3"_s);
        QVERIFY2(peer.start(), qPrintable(peer.error()));
        // The run again may meet the other session still finishing, and be taken back
        // once more: it is asked again each time.
        prompt.confirmAnswers << true << again << again << again;
        w()->bnReturnClick();
        peer.finish();
        QVERIFY2(peer.wonDeadlock(), qPrintable(peer.error()));
        QCOMPARE(scalar(u"SELECT GROUP_CONCAT(CONCAT(Id,'=',extension) ORDER BY Id) FROM admit "
                        u"WHERE Id IN (3,5)"_s),
                 after);
        const QStringList kinds = prompt.kinds();
        const qsizetype asked = kinds.size() - (told.isEmpty() ? 1 : 2); // boxes taken back
        QVERIFY2(again ? asked >= 1 && asked <= 3 : asked == 1, qPrintable(kinds.join(u',')));
        for (qsizetype i = 0; i < kinds.size(); ++i)
            QCOMPARE(kinds.at(i), i <= asked ? u"confirm"_s : u"information"_s);
        QVERIFY2(prompt.texts().at(1).startsWith(u"데이터베이스 서버가 작업 전체를 되돌렸습니다"_s),
                 qPrintable(prompt.texts().at(1)));
        if (!told.isEmpty())
            QCOMPARE(prompt.texts().last(), told);
    }

    void selectAllButtonsAndKeys()
    {
        testsupport::ScriptedPrompt prompt;
        open(QDate(2026, 12, 1), QDate(2026, 12, 3));
        w()->bnSelectAddG1Click();
        QCOMPARE(w()->G21->selectedRows().size(), 7);
        w()->bnSelectAddG1Click();
        QCOMPARE(w()->G21->selectedRows().size(), 0);
        QTest::keyClick(w()->G21, Qt::Key_A);
        QCOMPARE(w()->G21->selectedRows().size(), 0);
        QTest::keyClick(w()->G21, Qt::Key_A, Qt::ControlModifier);
        QCOMPARE(w()->G21->selectedRows().size(), 7);
        QCOMPARE(w()->lbSelectCount->text(), u"7"_s);
        QVERIFY(w()->bnSelectAddG2->isEnabled());
    }

    void sortingFlipsBetweenAscendingAndDesc()
    {
        testsupport::ScriptedPrompt prompt;
        open(QDate(2026, 12, 1), QDate(2026, 12, 3));
        w()->G21HeaderClick(6); // "연결초": first click descending
        QCOMPARE(w()->G21->cellText(0, 6), u"1,234"_s);
        w()->G21HeaderClick(6);
        QCOMPARE(w()->G21->cellText(0, 6), u"0"_s);
        w()->G21HeaderClick(0);
        QCOMPARE(w()->G21->cellText(0, 11), u"1"_s);
        QVERIFY(prompt.shown.isEmpty());
    }

    void textExport()
    {
        QTemporaryDir dir;
        testsupport::ScriptedPrompt prompt;
        testsupport::RecordingShell shell;
        open(QDate(2026, 12, 1), QDate(2026, 12, 3));
        const QString path = dir.filePath(u"out.txt"_s);
        prompt.confirmAnswers << true;
        prompt.fileAnswers << path;
        w()->bnSaveToTextFileClick();
        QFile f(path);
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QList<QByteArray> lines = f.readAll().split('\n');
        QCOMPARE(lines.size(), 8); // seven lines and the end after the last CR LF
        QCOMPARE(lines.first(),
                 QByteArray("2026-12-01\t09:05:10\t\t01011112222\t0215880000\t75\t1\tn1\r"));
        QVERIFY(prompt.kinds().contains(u"save"_s));
        QCOMPARE(shell.kinds(), QStringList {u"editor"_s});
    }
};

VANTO_TEST_MAIN(TestAgentsCallback)
#include "tst_agents_callback.moc"
