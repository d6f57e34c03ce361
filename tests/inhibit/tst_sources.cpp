// Where do-not-call numbers come from, against the private server: imports into a named
// source, a source replaced whole, expired sources leaving the list once a day, the
// single-number dialog's own source, and the list window's sources, filter and warning.
// Throughout, the call server's own test (NOT EXISTS in inhibit by number) must block
// exactly the numbers some source holds, plus the rows listed before sources existed.

#include "app/Forms.h"
#include "audit/Audit.h"
#include "inhibit/InhibitSources.h"
#include "inhibit/TfmInhibitSource.h"
#include "inhibit/TfmLoaderInhibit.h"
#include "inhibit/TfmViewInhibit.h"
#include "inhibit/TfmViewInhibitSub.h"
#include "platform/db/Command.h"
#include "platform/db/Query.h"
#include "platform/grid/DbGrid.h"
#include "session/Settings.h"
#include "support/DbFixture.h"
#include "support/DeadlockPeer.h"
#include "support/ScriptedPrompt.h"
#include "support/TestMain.h"
#include "support/TestRun.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QFile>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSpinBox>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {
// Listed before sources existed: each must outlive every replace and expiry.
const QString oldA = u"0101000001"_s;
const QString oldB = u"0101000002"_s;
} // namespace

class TestSources : public QObject
{
    Q_OBJECT
    testsupport::DbFixture fx {u"sources"_s};
    QTemporaryDir work;

    db::Connection *c1() { return &testsupport::run().connection(); }

    QString value(const QString &sql, const QVariantList &values = {})
    {
        db::Query q(c1());
        q.setSql(sql, values);
        return q.open() && !q.isEmpty() ? q.text(0, 0) : u"<error>"_s;
    }

    QString numbers() { return value(u"SELECT GROUP_CONCAT(number ORDER BY Id) FROM inhibit"_s); }

    // The numbers of candidates the call server would not dial, by its own statement.
    QStringList blocked(const QStringList &candidates)
    {
        QStringList out;
        for (const QString &n : candidates) {
            if (value(u"SELECT NOT EXISTS(SELECT 1 FROM inhibit WHERE number=?)"_s, {n}) == u"0"_s)
                out << n;
        }
        return out;
    }

    QString writeFile(const QString &name, const QStringList &lines)
    {
        QFile f(work.filePath(name));
        if (!f.open(QIODevice::WriteOnly))
            return QString();
        f.write(lines.join(u"\r\n"_s).toUtf8());
        return f.fileName();
    }

    // Loads numbers through the window: the file, the source dialog's answers, the loader.
    void loadThroughWindow(testsupport::ScriptedPrompt &prompt, bool replace, const QString &file,
                           const QString &source, const QDate &expires, int refreshDays)
    {
        prompt.fileAnswers << file;
        prompt.modalAnswers << [=](QDialog *d) {
            auto *s = qobject_cast<TfmInhibitSource *>(d);
            if (!s)
                return -1;
            if (!replace)
                s->cbName->setEditText(source);
            else
                s->cbName->setCurrentIndex(s->cbName->findText(source));
            s->ckExpires->setChecked(expires.isValid());
            if (expires.isValid())
                s->dtExpires->setDate(expires);
            s->ckRefresh->setChecked(refreshDays > 0);
            if (refreshDays > 0)
                s->seRefreshDays->setValue(refreshDays);
            s->bnOkClick();
            return s->result();
        };
        prompt.modalAnswers << [](QDialog *d) {
            return d->exec();
        };
        QTest::mouseClick(replace ? fmViewInhibit->bnReplaceSource : fmViewInhibit->bnAddFromFile,
                          Qt::LeftButton);
    }

    // The text the grid shows in a column for the row of a number.
    QString shown(const QString &number, int column)
    {
        auto *model = fmViewInhibit->G21->model();
        for (int r = 0; r < model->rowCount(); ++r) {
            if (model->index(r, 1).data().toString() == number)
                return model->index(r, column).data().toString();
        }
        return u"<no row>"_s;
    }

    void stage(const QStringList &numbers)
    {
        db::Error error;
        QVERIFY2(inhibit::createStage(c1(), &error), qPrintable(error.message));
        db::Command cmd(c1());
        for (const QString &n : numbers)
            QVERIFY(cmd.execute(
                u"INSERT INTO inhibit_stage (number,regDate) VALUES (?,CURDATE())"_s, {n}));
    }

private slots:
    void initTestCase()
    {
        QVERIFY2(fx.recreate(), qPrintable(fx.lastError()));
        QVERIFY(testsupport::startWindows(fx, work.path(), QString(), AppSettings(),
                                          work.filePath(u"VantoManager.ini"_s)));
    }

    void cleanupTestCase() { testsupport::stopRun(); }

    void init()
    {
        QVERIFY(fx.exec(u"DELETE FROM inhibit; ALTER TABLE inhibit auto_increment=1;"
                        u"DELETE FROM inhibit_member; DELETE FROM inhibit_source;"
                        u"UPDATE inhibit_expiry SET `day`='2000-01-01'; DELETE FROM audit;"
                        u"INSERT INTO inhibit (number,regDate,count) VALUES "
                        u"('0101000001','2020-01-02',5),('0101000002','2020-01-03',7)"_s));
        db::Command(c1()).execute(u"SET timestamp=UNIX_TIMESTAMP('2026-03-02 09:15:00')"_s);
    }

    void cleanup()
    {
        db::Command(c1()).execute(u"SET timestamp=DEFAULT"_s);
        fmViewInhibitSub->hide();
        fmViewInhibit->close();
    }

    // Two sources loaded through the window, then one replaced: new numbers join, numbers
    // that leave the source leave the list only when no other source holds them, the rows
    // listed before keep their count and date, and the window shows each number's sources.
    void importAndReplace()
    {
        testsupport::ScriptedPrompt prompt;
        fmViewInhibit->show();
        const QString national = u"국가 수신거부 목록"_s;
        const QDate expires = QDate::currentDate().addDays(30);
        // The file's own name is proposed.
        prompt.fileAnswers << writeFile(u"national.txt"_s, {u"01020000001"_s});
        QString proposed;
        prompt.modalAnswers << [&proposed](QDialog *d) {
            if (auto *s = qobject_cast<TfmInhibitSource *>(d))
                proposed = s->sourceName();
            return int(QDialog::Rejected);
        };
        QTest::mouseClick(fmViewInhibit->bnAddFromFile, Qt::LeftButton);
        QCOMPARE(proposed, u"national"_s);
        QCOMPARE(prompt.kinds(), (QStringList {u"open"_s, u"modal"_s}));
        QCOMPARE(numbers(), u"%1,%2"_s.arg(oldA, oldB));

        loadThroughWindow(prompt, false,
                          writeFile(u"national.txt"_s,
                                    {u"번호"_s, u"010-2000-0001"_s, u"01020000002"_s,
                                     u"01020000003"_s, u"01020000001"_s, oldA, oldB}),
                          national, QDate(), 30);
        QCOMPARE(numbers(), u"%1,%2,01020000001,01020000002,01020000003"_s.arg(oldA, oldB));
        QVERIFY2(prompt.texts().last().startsWith(
                     u"총 [5]개의 발신번호를 등록하였습니다.\n"
                     u"출처 [국가 수신거부 목록]: 새 번호 5개 (수신거부 목록에 새로 3개)"_s),
                 qPrintable(prompt.texts().last()));

        loadThroughWindow(
            prompt, false,
            writeFile(u"client.txt"_s, {u"01020000003"_s, u"01030000001"_s, u"01020000001"_s}),
            u"고객사"_s, expires, 0);
        // The replace: 0001 and oldA stay, 0002 goes, 0003 stays for the client's list and
        // oldB for having been listed before.
        loadThroughWindow(prompt, true,
                          writeFile(u"national2.txt"_s, {u"01020000001"_s, u"01040000001"_s, oldA}),
                          national, QDate(), 30);
        QCOMPARE(prompt.texts().last(),
                 u"총 [1]개의 발신번호를 등록하였습니다.\n"
                 u"출처 [국가 수신거부 목록] 교체: 1개 추가, 1개 삭제 (빠진 번호 중 2개는 다른 "
                 u"출처에 있어 남겨 두었습니다)"_s);
        const QStringList all {oldA,
                               oldB,
                               u"01020000001"_s,
                               u"01020000002"_s,
                               u"01020000003"_s,
                               u"01030000001"_s,
                               u"01040000001"_s};
        QCOMPARE(blocked(all),
                 (QStringList {oldA, oldB, u"01020000001"_s, u"01020000003"_s, u"01030000001"_s,
                               u"01040000001"_s}));
        QCOMPARE(value(u"SELECT COUNT(*) FROM inhibit GROUP BY number ORDER BY COUNT(*) DESC"_s),
                 u"1"_s);
        QCOMPARE(value(u"SELECT CONCAT(regDate,'/',count) FROM inhibit WHERE number=?"_s, {oldA}),
                 u"2020-01-02/5"_s);
        QCOMPARE(value(u"SELECT GROUP_CONCAT(action ORDER BY Id) FROM audit WHERE action LIKE "
                       u"'inhibit.%'"_s),
                 u"inhibit.source,inhibit.source,inhibit.replace"_s);

        // Columns: #, 전화번호, 등록일자, 조회건수, 출처, 만료일.
        QCOMPARE(shown(u"01020000001"_s, 4), u"고객사, 국가 수신거부 목록"_s);
        QCOMPARE(shown(u"01020000001"_s, 5), QString()); // the national list keeps it for good
        QCOMPARE(shown(u"01020000003"_s, 4), u"고객사"_s);
        QCOMPARE(shown(u"01020000003"_s, 5), expires.toString(Qt::ISODate));
        QCOMPARE(shown(oldA, 4), u"국가 수신거부 목록, 출처 없음"_s);
        QCOMPARE(shown(oldB, 4), u"출처 없음"_s);
        QComboBox *filter = fmViewInhibit->cbSource;
        QCOMPARE(filter->count(), 4); // 전체, 출처 없음, 고객사, 국가 수신거부 목록
        filter->setCurrentIndex(filter->findText(u"고객사"_s));
        emit filter->activated(filter->currentIndex());
        QCOMPARE(fmViewInhibit->lbCounter->text(), u"1/3"_s);
        filter->setCurrentIndex(filter->findText(u"출처 없음"_s));
        emit filter->activated(filter->currentIndex());
        QCOMPARE(fmViewInhibit->lbCounter->text(), u"1/1"_s);
        QCOMPARE(shown(oldB, 1), oldB);
        filter->setCurrentIndex(0);
    }

    // Sources past their expiry leave at the first login of a day, once; numbers another
    // source (or the time before sources) holds stay.
    void expiry()
    {
        stage({u"01050000001"_s, u"01050000002"_s, oldA});
        inhibit::MergeResult r =
            inhibit::mergeStage(c1(), {u"행사"_s, QDate(2026, 3, 2), 0}, false);
        QVERIFY2(r.ok, qPrintable(r.error.message));
        stage({u"01050000002"_s});
        r = inhibit::mergeStage(c1(), {u"영구"_s, QDate(), 0}, false);
        QVERIFY2(r.ok, qPrintable(r.error.message));
        inhibit::dropStage(c1());
        // On its expiry day the source still holds.
        QCOMPARE(inhibit::expireOnce(c1()), 0);
        QCOMPARE(numbers(), u"%1,%2,01050000001,01050000002"_s.arg(oldA, oldB));
        QVERIFY(fx.exec(u"UPDATE inhibit_expiry SET `day`='2000-01-01'"_s));
        db::Command(c1()).execute(u"SET timestamp=UNIX_TIMESTAMP('2026-03-03 08:00:00')"_s);
        QCOMPARE(inhibit::expireOnce(c1()), 1);
        QCOMPARE(blocked({oldA, oldB, u"01050000001"_s, u"01050000002"_s}),
                 (QStringList {oldA, oldB, u"01050000002"_s}));
        QCOMPARE(value(u"SELECT GROUP_CONCAT(name) FROM inhibit_source WHERE name<>?"_s,
                       {inhibit::noSourceName()}),
                 u"영구"_s);
        QCOMPARE(value(u"SELECT CONCAT(target,'/',`rows`) FROM audit WHERE "
                       u"action='inhibit.expire'"_s),
                 u"행사/1"_s);
        // The day is taken: another login the same day does nothing.
        QVERIFY(fx.exec(u"INSERT INTO inhibit_source (name,expires) VALUES ('지난',"
                        u"'2026-01-01')"_s));
        QCOMPARE(inhibit::expireOnce(c1()), 0);
        QCOMPARE(value(u"SELECT COUNT(*) FROM inhibit_source WHERE name='지난'"_s), u"1"_s);
    }

    // The single-number dialog files its numbers under "개별등록"; deleting a number takes
    // every source row with it, so that a later replace does not find it held.
    void singleNumbers()
    {
        testsupport::ScriptedPrompt prompt;
        fmViewInhibit->show();
        TfmViewInhibitSub *d = fmViewInhibitSub;
        d->FormShow();
        d->etNumber->setText(u"010-6000-0001"_s);
        QTest::mouseClick(d->bnAdd, Qt::LeftButton);
        QCOMPARE(value(u"SELECT S.name FROM inhibit_member M JOIN inhibit_source S ON "
                       u"S.Id=M.sourceId WHERE M.number='01060000001'"_s),
                 inhibit::singleSourceName());
        stage({u"01060000001"_s, oldB});
        QVERIFY(inhibit::mergeStage(c1(), {u"고객사"_s, QDate(), 0}, false).ok);
        inhibit::dropStage(c1());
        d->etNumber->setText(u"01060000001"_s);
        QTest::mouseClick(d->bnDelete, Qt::LeftButton);
        d->etNumber->setText(oldB);
        QTest::mouseClick(d->bnDelete, Qt::LeftButton);
        QCOMPARE(value(u"SELECT COUNT(*) FROM inhibit_member WHERE number IN (?,?)"_s,
                       {u"01060000001"_s, oldB}),
                 u"0"_s);
        QCOMPARE(numbers(), oldA);
        QVERIFY(prompt.texts().isEmpty());
    }

    // A console of the previous version knows only `inhibit`: what it deletes stays
    // deleted through a replace, and adding the source's file again lists it again.
    void olderConsoleDeletes()
    {
        stage({u"01090000001"_s, u"01090000002"_s});
        QVERIFY(inhibit::mergeStage(c1(), {u"국가"_s, QDate(), 30}, false).ok);
        QVERIFY(fx.exec(u"DELETE FROM inhibit WHERE number='01090000001'"_s));
        stage({u"01090000001"_s, u"01090000002"_s, u"01090000003"_s});
        inhibit::MergeResult r = inhibit::mergeStage(c1(), {u"국가"_s, QDate(), 30}, true);
        QVERIFY2(r.ok, qPrintable(r.error.message));
        QCOMPARE(r.added, 1);
        QCOMPARE(numbers(), u"%1,%2,01090000002,01090000003"_s.arg(oldA, oldB));
        // Its "전체삭제" empties inhibit only; the file added again restores the list.
        QVERIFY(fx.exec(u"DELETE FROM inhibit"_s));
        r = inhibit::mergeStage(c1(), {u"국가"_s, QDate(), 30}, false);
        inhibit::dropStage(c1());
        QVERIFY2(r.ok, qPrintable(r.error.message));
        QCOMPARE(r.entered, 3);
        QCOMPARE(numbers(), u"01090000001,01090000002,01090000003"_s);
    }

    // A cancelled load into a source changes nothing, however far it got.
    void cancelChangesNothing()
    {
        testsupport::ScriptedPrompt prompt;
        fmViewInhibit->show();
        QStringList lines;
        for (int i = 0; i < 500; ++i)
            lines << u"0107%1"_s.arg(1000000 + i);
        fmLoaderInhibit->LoadFileName = writeFile(u"many.txt"_s, lines);
        fmLoaderInhibit->LoadTableName = u"inhibit"_s;
        fmLoaderInhibit->Source = {u"많은"_s, QDate(), 0};
        connect(fmLoaderInhibit->gaProgress, &QProgressBar::valueChanged, fmLoaderInhibit,
                [](int v) {
                    if (v >= 50)
                        fmLoaderInhibit->bncancel->click();
                });
        QCOMPARE(fmLoaderInhibit->exec(), int(QDialog::Rejected));
        fmLoaderInhibit->gaProgress->disconnect(fmLoaderInhibit);
        QCOMPARE(numbers(), u"%1,%2"_s.arg(oldA, oldB));
        QCOMPARE(value(u"SELECT COUNT(*) FROM inhibit_source"_s), u"0"_s);
        QCOMPARE(prompt.texts().last(),
                 u"취소하여 가져오기를 멈추었습니다.\n총 [0]개의 발신번호를 등록하였습니다.\n"
                 u"출처 [많은]에는 아무것도 반영하지 않았습니다."_s);
    }

    // A source refreshed every so many days that is older than that is named on the
    // window's status bar.
    void overdueWarning_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("refreshDays");
        QTest::addColumn<int>("age");
        QTest::addColumn<QString>("status");
        QTest::newRow("overdue") << u"국가 수신거부 목록"_s << 30 << 45
                                 << u"국가 수신거부 목록이 45일 전에 갱신되었습니다"_s;
        QTest::newRow("vowel ending")
            << u"고객사"_s << 7 << 8 << u"고객사가 8일 전에 갱신되었습니다"_s;
        QTest::newRow("on its day") << u"국가 수신거부 목록"_s << 30 << 30 << QString();
        QTest::newRow("not refreshed") << u"국가 수신거부 목록"_s << 0 << 400 << QString();
    }
    void overdueWarning()
    {
        QFETCH(QString, name);
        QFETCH(int, refreshDays);
        QFETCH(int, age);
        QFETCH(QString, status);
        QVERIFY(fx.exec(u"INSERT INTO inhibit_source (name,refreshDays,updated) VALUES ('%1',%2,"
                        u"'2026-03-02 09:00:00' - INTERVAL %3 DAY)"_s.arg(name)
                            .arg(refreshDays)
                            .arg(age)));
        fmViewInhibit->show();
        QCOMPARE(fmViewInhibit->sbStatus->currentMessage(), status);
    }

    // Another session and a replace lock a source and a listed number in opposite orders:
    // the server takes the replace back; it runs once more, whole, and says so.
    void replaceRunsAgainAfterADeadlock()
    {
        stage({u"01080000001"_s, u"01080000002"_s});
        QVERIFY(inhibit::mergeStage(c1(), {u"교체"_s, QDate(), 0}, false).ok);
        stage({u"01080000001"_s, u"01080000003"_s});
        testsupport::DeadlockPeer peer(
            fx.rootSettings(fx.serverDatabase()),
            {u"UPDATE inhibit SET count=count+1 WHERE number='01080000002'"_s},
            u"UPDATE inhibit_source SET refreshDays=9 WHERE name='교체'"_s);
        QVERIFY2(peer.start(), qPrintable(peer.error()));
        const inhibit::MergeResult r = inhibit::mergeStage(c1(), {u"교체"_s, QDate(), 14}, true);
        peer.finish();
        inhibit::dropStage(c1());
        QVERIFY2(peer.wonDeadlock(), qPrintable(peer.error()));
        QVERIFY2(r.ok, qPrintable(r.error.message));
        QVERIFY(r.ranAgain);
        QCOMPARE(r.added, 1);
        QCOMPARE(r.removed, 1);
        QCOMPARE(numbers(), u"%1,%2,01080000001,01080000003"_s.arg(oldA, oldB));
        QCOMPARE(value(u"SELECT refreshDays FROM inhibit_source WHERE name='교체'"_s), u"14"_s);
        QCOMPARE(value(u"SELECT COUNT(*) FROM audit WHERE action='inhibit.replace'"_s), u"1"_s);
    }
};

VANTO_TEST_MAIN(TestSources)
#include "tst_sources.moc"
