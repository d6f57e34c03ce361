// The do-not-call list against the private server: the list window, the single-number
// dialog (numbers kept and compared as digits), the export, clearing, and the bulk
// import window.

#include "app/Forms.h"
#include "import/BulkImport.h"
#include "inhibit/TfmLoaderInhibit.h"
#include "inhibit/TfmViewInhibit.h"
#include "inhibit/TfmViewInhibitSub.h"
#include "platform/db/Query.h"
#include "session/Settings.h"
#include "support/DbFixture.h"
#include "support/DeadlockPeer.h"
#include "support/ScriptedPrompt.h"
#include "support/TestMain.h"
#include "support/TestRun.h"

#include <QDate>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

// Runs each test slot against a freshly recreated database; every slot drives the real list window
// (fmViewInhibit), its single-number dialog (fmViewInhibitSub) and the loader (fmLoaderInhibit) as
// globals, so slots share them and depend on init and cleanup to reset them.
class TestInhibit : public QObject
{
    Q_OBJECT
    testsupport::DbFixture fx {u"inhibit"_s};
    // Holds the settings file started with the windows and every file a test writes or exports; it
    // lives for the whole run, so a later slot may overwrite a file name an earlier one used.
    QTemporaryDir work;

    // Reads the list in insertion order as one comma-joined string, so both stored form and order
    // are compared at once; after the table is emptied the expected value is an empty QString, and
    // "<error>" marks a failed query or no result row.
    QString numbers()
    {
        db::Query q(&testsupport::run().connection());
        q.setSql(u"SELECT GROUP_CONCAT(number ORDER BY Id) FROM inhibit"_s);
        return q.open() && !q.isEmpty() ? q.text(0, 0) : u"<error>"_s;
    }

    QString file(const QString &name) const { return work.filePath(name); }

    // A failing QVERIFY here returns from this helper only, so the calling slot carries on and
    // fails later on the file's content.
    void writeFile(const QString &name, const QByteArray &bytes)
    {
        QFile f(file(name));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }

private slots:
    void initTestCase()
    {
        // Recreates the database from scratch once; the message shown is the fixture's last error,
        // so a broken server is reported before any slot runs.
        QVERIFY2(fx.recreate(), qPrintable(fx.lastError()));
        // The list window and its dialogs without the main window (tst_main opens it).
        QVERIFY(testsupport::startWindows(fx, work.path(), QString(), AppSettings(),
                                          file(u"VantoManager.ini"_s)));
    }

    void cleanupTestCase() { testsupport::stopRun(); }

    void init()
    {
        // Resetting auto_increment makes the next row get Id 1, which clearAll relies on and which
        // keeps the ORDER BY Id in numbers() equal to insert order.
        QVERIFY(fx.exec(u"DELETE FROM inhibit; ALTER TABLE inhibit auto_increment=1;"
                        u"DELETE FROM inhibit_member; DELETE FROM inhibit_source"_s));
    }

    void cleanup()
    {
        // Hiding the dialog and closing the window makes the next slot's show() start the window
        // afresh, re-reading and converting the list.
        fmViewInhibitSub->hide();
        fmViewInhibit->close();
    }

    void buttonsEnable_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("enabled");
        // Cases as written: empty, an 8-character number and a 10-digit one starting with 1
        // disable all three buttons; an 11-digit number starting with 0 and a 9-character one with
        // a hyphen enable them.
        QTest::newRow("empty") << QString() << false;
        QTest::newRow("11 digits with 0") << u"01012345678"_s << true;
        QTest::newRow("10 digits with 1") << u"1012345678"_s << false;
        QTest::newRow("8 characters with 0") << u"01234567"_s << false;
        QTest::newRow("9 characters with hyphen") << u"0212-3456"_s << true;
    }
    void buttonsEnable()
    {
        QFETCH(QString, text);
        QFETCH(bool, enabled);
        fmViewInhibitSub->etNumber->setText(text);
        // The text is set before FormShow, so the check covers the button state FormShow itself
        // sets from the text already in the field.
        fmViewInhibitSub->FormShow();
        QCOMPARE(fmViewInhibitSub->bnSearch->isEnabled(), enabled);
        QCOMPARE(fmViewInhibitSub->bnAdd->isEnabled(), enabled);
        QCOMPARE(fmViewInhibitSub->bnDelete->isEnabled(), enabled);
    }

    // A number typed with hyphens or blanks is stored as digits and found however typed.
    void singleNumberAsDigits()
    {
        // Records the kind and text of every prompt the code under test raises and answers them
        // from queued answers instead of blocking.
        testsupport::ScriptedPrompt prompt;
        fmViewInhibit->show();
        TfmViewInhibitSub *d = fmViewInhibitSub;
        d->FormShow();
        d->etNumber->setText(u"010-1234-5678"_s);
        QTest::mouseClick(d->bnAdd, Qt::LeftButton);
        // "010-1234-5678" is stored as "01012345678": the hyphens are dropped before the insert.
        QCOMPARE(numbers(), u"01012345678"_s);
        QVERIFY(d->Changed);
        // The counter reads row position over row count, so one stored row after the add gives
        // "1/1".
        QCOMPARE(fmViewInhibit->lbCounter->text(), u"1/1"_s);

        // The same digits typed with blanks count as a duplicate, so this add only warns and the
        // table keeps one row.
        d->etNumber->setText(u"010 1234 5678"_s);
        QTest::mouseClick(d->bnAdd, Qt::LeftButton);
        QTest::mouseClick(d->bnSearch, Qt::LeftButton);
        d->etNumber->setText(u"01099998888"_s);
        QTest::mouseClick(d->bnSearch, Qt::LeftButton);
        QTest::mouseClick(d->bnDelete, Qt::LeftButton);
        // One prompt per click in order: the duplicate add warns, the search that finds the number
        // informs, the search for an absent number is an error, and deleting that absent number
        // warns.
        QCOMPARE(prompt.kinds(), (QStringList {u"warning"_s, u"information"_s, u"error"_s, u"warning"_s}));
        QCOMPARE(prompt.texts(),
                 (QStringList {u"전화번호[010 1234 5678]는 이미 수신거부 자료에 존제합니다."_s,
                               u"전화번호[010 1234 5678]는 수신거부 자료에 존제합니다."_s,
                               u"전화번호[01099998888]는 수신거부 자료에 존제하지 않습니다."_s,
                               u"전화번호[01099998888]는 수신거부 자료에 존제하지 않습니다."_s}));
        QCOMPARE(numbers(), u"01012345678"_s);

        // Deleting, however typed, removes every row with those digits.
        QVERIFY(fx.exec(u"INSERT INTO inhibit (number) VALUES ('01012345678')"_s));
        // The duplicate row was inserted behind the dialog's back, so this delete, typed with a
        // parenthesis and a hyphen, must remove both rows with the digits 01012345678.
        d->etNumber->setText(u"010)1234-5678"_s);
        QTest::mouseClick(d->bnDelete, Qt::LeftButton);
        QCOMPARE(numbers(), QString());
    }

    // The dialog answers OK only when it changed the list; the list re-reads then.
    void dialogResult()
    {
        testsupport::ScriptedPrompt prompt;
        QVERIFY(fx.exec(u"INSERT INTO inhibit (number, regDate) VALUES ('0215551234','2026-01-02')"_s));
        fmViewInhibit->show();
        int result = -1;
        // The first queued answer checks that the dialog opens holding the selected row's number,
        // then closes it untouched; returning -1 marks any other dialog as unexpected.
        prompt.modalAnswers << [&](QDialog *dlg) {
            auto *sub = static_cast<TfmViewInhibitSub *>(dlg);
            sub->FormShow();
            if (sub->etNumber->text() != u"0215551234"_s)
                return -1;
            sub->close();
            return result = sub->result();
        };
        QTest::mouseClick(fmViewInhibit->bnAddFromInput, Qt::LeftButton);
        // Closing without a change leaves the dialog Rejected, so the list is not re-read.
        QCOMPARE(result, int(QDialog::Rejected));
        // Adding 0215551235 inside the dialog makes it Accepted, and the list re-reads to show two
        // rows with the first selected, "1/2".
        prompt.modalAnswers << [&](QDialog *dlg) {
            auto *sub = static_cast<TfmViewInhibitSub *>(dlg);
            sub->FormShow();
            sub->etNumber->setText(u"0215551235"_s);
            QTest::mouseClick(sub->bnAdd, Qt::LeftButton);
            sub->close();
            return result = sub->result();
        };
        QTest::mouseClick(fmViewInhibit->bnAddFromInput, Qt::LeftButton);
        QCOMPARE(result, int(QDialog::Accepted));
        QCOMPARE(fmViewInhibit->lbCounter->text(), u"1/2"_s);
    }

    // Rows stored by older versions with other characters become digits on opening.
    void oldRowsConverted()
    {
        // Every character that is not a digit goes, not only dashes and blanks.
        QVERIFY(fx.exec(u"INSERT INTO inhibit (number) VALUES ('010-5555-6666'),(' 02 123 4567'),"
                        u"('01077778888'),('unknown'),('(010)1234.5678'),('010/1234/5678')"_s));
        fmViewInhibit->show();
        // Each row is rewritten in place and keeps its Id, so the two rows that become 01012345678
        // both remain and the count is six; "unknown", which holds no digit, is left as it was.
        QCOMPARE(numbers(), u"01055556666,021234567,01077778888,unknown,01012345678,01012345678"_s);
        QCOMPARE(fmViewInhibit->lbCounter->text(), u"1/6"_s);
    }

    void saveAll()
    {
        testsupport::ScriptedPrompt prompt;
        QVERIFY(fx.exec(u"INSERT INTO inhibit (number) VALUES ('01011112222'),('0212345678')"_s));
        fmViewInhibit->show();
        const QString target = file(u"수신거부자료.txt"_s);
        // Cancelled save dialog: no file.
        prompt.confirmAnswers << true;
        QTest::mouseClick(fmViewInhibit->bnSaveNumber, Qt::LeftButton);
        QVERIFY(!QFile::exists(target));
        // Over an existing file, without asking again.
        QFile old(target);
        QVERIFY(old.open(QIODevice::WriteOnly));
        // The old content is longer than the export, so the exact comparison below proves the file
        // is truncated rather than written over from the start.
        old.write("old content that is longer than the list\r\n");
        old.close();
        prompt.confirmAnswers << true;
        prompt.fileAnswers << target;
        QTest::mouseClick(fmViewInhibit->bnSaveNumber, Qt::LeftButton);
        QFile f(target);
        QVERIFY(f.open(QIODevice::ReadOnly));
        // Numbers are written in Id order, each ending in CRLF, including the last.
        QCOMPARE(f.readAll(), QByteArray("01011112222\r\n0212345678\r\n"));
        QCOMPARE(prompt.kinds(), (QStringList {u"confirm"_s, u"save"_s, u"confirm"_s, u"save"_s}));
        QCOMPARE(prompt.texts().first(), u"모든 자료를 저장하시겠습니까?"_s);
    }

    void clearAll()
    {
        testsupport::ScriptedPrompt prompt;
        QVERIFY(fx.exec(u"INSERT INTO inhibit (number) VALUES ('01011112222'),('0212345678')"_s));
        fmViewInhibit->show();
        prompt.confirmAnswers << false;
        QTest::mouseClick(fmViewInhibit->bnClearNumber, Qt::LeftButton);
        // Declining the confirm leaves both rows.
        QCOMPARE(numbers(), u"01011112222,0212345678"_s);
        prompt.confirmAnswers << true;
        QTest::mouseClick(fmViewInhibit->bnClearNumber, Qt::LeftButton);
        QCOMPARE(prompt.texts().last(), u"정말로 모든 자료를 삭제하시겠습니까?"_s);
        QCOMPARE(numbers(), QString());
        QCOMPARE(fmViewInhibit->lbCounter->text(), u"0/0"_s);
        QVERIFY(fx.exec(u"INSERT INTO inhibit (number) VALUES ('01011112222')"_s));
        db::Query q(&testsupport::run().connection());
        q.setSql(u"SELECT Id FROM inhibit"_s);
        QVERIFY(q.open());
        // After clearing, a new row gets Id 1, so clearing also resets the table's auto_increment,
        // not just its rows.
        QCOMPARE(q.text(0, 0), u"1"_s);
    }

    // Another session and the clean-up after an import lock the job's rows in opposite
    // orders: the server takes the clean-up's DELETE back; it runs once more by itself,
    // says so, and the count told is what it deleted.
    void cleanupRunsAgainAfterADeadlock()
    {
        // Job 7 has three call rows, of which 0101111 and 0102222 are on the list; the clean-up
        // must delete exactly those two.
        QVERIFY(fx.exec(u"DELETE FROM inhibit; DELETE FROM calldata; DELETE FROM job;"
                        u"INSERT INTO job (Id) VALUES (7);"
                        u"INSERT INTO calldata (Id,jobIndex,number) VALUES (1,7,'0101111'),"
                        u"(2,7,'0102222'),(3,7,'0103333');"
                        u"INSERT INTO inhibit (number) VALUES ('0101111'),('0102222')"_s));
        // The peer updates call row 2 first, then row 1, the reverse of the order the clean-up
        // takes, so the server must pick one of the two as the deadlock victim.
        testsupport::DeadlockPeer peer(fx.rootSettings(fx.serverDatabase()),
                                       {u"UPDATE calldata SET infor4='peer' WHERE Id=2"_s},
                                       u"UPDATE calldata SET infor4='peer' WHERE Id=1"_s);
        QVERIFY2(peer.start(), qPrintable(peer.error()));
        const import::CleanupOutcome out = import::runCleanup(&testsupport::run().connection(), 7);
        peer.finish();
        // The peer winning means the server rolled back the clean-up's DELETE, which is what makes
        // ranAgain true.
        QVERIFY2(peer.wonDeadlock(), qPrintable(peer.error()));
        QVERIFY(out.ranAgain);
        QVERIFY(out.failures.isEmpty());
        // The count comes from the rerun alone: 2, not 4 from adding the rolled-back attempt.
        QCOMPARE(out.removed, 2);
        db::Query q(&testsupport::run().connection());
        q.setSql(u"SELECT GROUP_CONCAT(number ORDER BY Id) FROM calldata"_s);
        QVERIFY(q.open());
        QCOMPARE(q.text(0, 0), u"0103333"_s);
        QCOMPARE(import::cleanupText(out),
                 u"데이터베이스 서버가 정리 작업을 한 번 되돌려 처음부터 다시 하였습니다.\n"
                 u"발신금지 번호 2건을 작업에서 지웠습니다."_s);
    }

    // The bulk import: which lines become numbers, the message, the list re-read.
    void bulkImport()
    {
        testsupport::ScriptedPrompt prompt;
        fmViewInhibit->show();
        // Lines kept, per the expected list: hyphenated, parenthesised and blank-separated
        // numbers, the 10-digit 1234567890, the first field of "01011112222,홍길동" and the last line
        // without a newline; the header, the 9- and 12-digit lines, "01011113333,2024-01-01" and
        // the empty line are not stored.
        writeFile(u"dnc.txt"_s,
                  "번호\n010-1234-5678\n(010) 1234 5679\n1234567890\n123456789\n012345678901\n"
                  "01011112222,홍길동\n01011113333,2024-01-01\n\n0299998888");
        prompt.fileAnswers << file(u"dnc.txt"_s);
        // The source dialog, taken as proposed (the file's name), then the loader.
        prompt.modalAnswers << [](QDialog *) {
            return int(QDialog::Accepted);
        };
        prompt.modalAnswers << [](QDialog *d) { return d->exec(); };
        QTest::mouseClick(fmViewInhibit->bnAddFromFile, Qt::LeftButton);
        QCOMPARE(numbers(), u"01012345678,01012345679,1234567890,01011112222,0299998888"_s);
        QCOMPARE(prompt.kinds(),
                 (QStringList {u"open"_s, u"modal"_s, u"modal"_s, u"information"_s}));
        QVERIFY(prompt.texts().last().startsWith(u"총 [5]개의 발신번호를 등록하였습니다."_s));
        QCOMPARE(fmLoaderInhibit->windowTitle(), u"inhibit"_s);
        QCOMPARE(fmLoaderInhibit->lbAddCount->text(), u"5"_s);
        QCOMPARE(fmViewInhibit->lbCounter->text(), u"1/5"_s);
        db::Query q(&testsupport::run().connection());
        // All five rows must get the server's current date and a count of 0.
        q.setSql(u"SELECT COUNT(*) FROM inhibit WHERE regDate=CURDATE() AND count=0"_s);
        QVERIFY(q.open());
        QCOMPARE(q.text(0, 0), u"5"_s);
    }

    // Cancel half-way: earlier numbers stay, the list is not re-read.
    void bulkImportCancel()
    {
        testsupport::ScriptedPrompt prompt;
        fmViewInhibit->show();
        QByteArray lines;
        // 500 numbers, 01010001000 to 01010001499, enough for the cancel to land part-way.
        for (int i = 0; i < 500; ++i)
            lines += "0101000" + QByteArray::number(1000 + i) + "\n";
        writeFile(u"many.txt"_s, lines);
        // The loader is set up and run directly, without going through the list window's button.
        fmLoaderInhibit->LoadFileName = file(u"many.txt"_s);
        fmLoaderInhibit->LoadTableName = u"inhibit"_s;
        // The loader is the context object, so the disconnect after exec removes this handler and
        // later slots' loads are not cancelled.
        connect(fmLoaderInhibit->gaProgress, &QProgressBar::valueChanged, fmLoaderInhibit,
                [](int v) {
                    if (v >= 50)
                        fmLoaderInhibit->bncancel->click();
                });
        QCOMPARE(fmLoaderInhibit->exec(), int(QDialog::Rejected));
        fmLoaderInhibit->gaProgress->disconnect(fmLoaderInhibit);
        db::Query q(&testsupport::run().connection());
        q.setSql(u"SELECT COUNT(*), MAX(number) FROM inhibit"_s);
        QVERIFY(q.open());
        const int stored = q.text(0, 0).toInt();
        // The bounds allow for how far the load gets past the 50 progress point before the cancel
        // is taken.
        QVERIFY2(stored >= 245 && stored <= 260, qPrintable(QString::number(stored)));
        // The largest stored number matches the last line a gap-free prefix of the file would
        // reach: with 250 stored it is 01010001249.
        QCOMPARE(q.text(0, 1), u"0101000%1"_s.arg(1000 + stored - 1));
        // The cancel is said first, then the count of the numbers stored before it.
        QCOMPARE(prompt.texts().last(),
                 u"취소하여 가져오기를 멈추었습니다.\n총 [%1]개의 발신번호를 등록하였습니다."_s.arg(
                     stored));
    }
};

VANTO_TEST_MAIN(TestInhibit)
#include "tst_inhibit.moc"
