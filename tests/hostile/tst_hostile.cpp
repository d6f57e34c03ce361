// Hostile values typed or imported into every statement of the windows that store or
// look up text: each value ends stored exactly as it entered the control (or as the
// field's own rule makes it, for numbers), or refused with a Korean message, and every
// other row of both databases stays as it was.

#include "agents/TfmViewAdmit.h"
#include "agents/TfmViewDistribSetUp.h"
#include "agents/TfmViewDistribUser.h"
#include "agents/TfmViewDistribUserAdd.h"
#include "agents/TfmViewUser.h"
#include "agents/TfmViewUserAdd.h"
#include "app/Forms.h"
#include "app/TfmLogin.h"
#include "app/TfmMain.h"
#include "app/TfmViewSetup.h"
#include "campaign/TfmViewJob.h"
#include "campaign/TfmViewJob_Add.h"
#include "core/TextUtils.h"
#include "inhibit/TfmViewInhibit.h"
#include "inhibit/TfmViewInhibitSub.h"
#include "platform/db/Connection.h"
#include "platform/db/Query.h"
#include "platform/grid/DataSource.h"
#include "platform/grid/DbGrid.h"
#include "platform/sheet/XlsxWriter.h"
#include "platform/text/CodePage.h"
#include "session/Settings.h"
#include "support/DbFixture.h"
#include "support/ScriptedPrompt.h"
#include "support/TestMain.h"
#include "support/TestRun.h"

#include <QCryptographicHash>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <functional>

using namespace Qt::StringLiterals;
using testsupport::ScriptedPrompt;

namespace {

// How the stored value follows from the text that entered the control.
enum class Rule {
    Exact, // stored as it is
    Digits, // a phone number: only its digits are stored
};

struct Field
{
    const char *name;
    QString table; // the table the statement writes; empty for a look-up
    QString column;
    QString target; // the rows the statement is meant to change
    QString wrap; // how the value is typed; {} stands for it
    Rule rule = Rule::Exact;
    // An import reports a value it had to change (cut, or unstorable characters
    // replaced) instead of refusing its line.
    bool changesWithNote = false;
    // Rows of other tables the action changes besides: table and predicate.
    QMap<QString, QString> alsoChanges;
    // Drives the window with the typed text; returns the text that entered the control
    // (a validator may keep some out).
    std::function<QString(const QString &typed, ScriptedPrompt &prompt)> act;
};

// Puts the text into the edit as a paste does: through its validator.
QString typeInto(QLineEdit *edit, const QString &text)
{
    edit->setFocus();
    edit->selectAll();
    edit->insert(text);
    return edit->text();
}

// What an action returns when the window never reached the field's control (a dialog
// that did not open, a cell without an editor): the case then tested nothing.
const QString notReached = u"<control not reached>"_s;

bool hasHangul(const QString &text)
{
    for (const QChar c : text) {
        if (c.unicode() >= 0xAC00 && c.unicode() <= 0xD7A3)
            return true;
    }
    return false;
}

const QString baseline = uR"(
DELETE FROM job; INSERT INTO job (Id,subject,actived,nextdb) VALUES (1,'첫작업',0,0),(2,'second',1,0);
DELETE FROM calldata; INSERT INTO calldata (Id,jobIndex,number,infor1) VALUES (1,1,'0212345678','기존');
DELETE FROM inhibit; INSERT INTO inhibit (Id,number,regDate) VALUES (1,'01099990000','2026-03-01');
DELETE FROM inhibit_member; DELETE FROM inhibit_source;
DELETE FROM user; INSERT INTO user (Id,ucode,name,phone) VALUES (1,'01','kim','01012345678');
DELETE FROM user2; INSERT INTO user2 (Id,ucode,name,phone) VALUES (1,'01','lee','01055556666');
DELETE FROM cnt; INSERT INTO cnt (Id,admin) VALUES (1,'1234');
DELETE FROM cnt2; INSERT INTO cnt2 (Id,admin) VALUES (1,'5678');
DELETE FROM result2; INSERT INTO result2 (Id,item) VALUES
  (1,'상담완료'),(2,'부재'),(3,'거절'),(4,'재통화'),(5,'결번'),(6,'기타');
DELETE FROM admit; DELETE FROM called;
)"_s;

QString tenThousand()
{
    QString s;
    for (int i = 0; i < 1000; ++i)
        s += u"0123456789"_s;
    return s;
}

} // namespace

class TestHostile : public QObject
{
    Q_OBJECT
    testsupport::DbFixture fx {u"hostile"_s};
    QTemporaryDir work;
    db::Connection server;
    db::Connection directory;
    QList<Field> fields;

    // A digest of every row of the table except those the predicate picks.
    QByteArray digest(db::Connection &c, const QString &table, const QString &except)
    {
        db::Query q(&c);
        q.setSql(u"SELECT * FROM `%1`%2 ORDER BY 1"_s.arg(
            table, except.isEmpty() ? QString() : u" WHERE NOT (%1)"_s.arg(except)));
        if (!q.open())
            return "error: " + q.lastError().message.toUtf8();
        QCryptographicHash h(QCryptographicHash::Sha256);
        for (int r = 0; r < q.recordCount(); ++r) {
            for (int col = 0; col < q.fieldCount(); ++col) {
                const QByteArrayView cell = q.utf8(r, col);
                h.addData(q.isNull(r, col) ? QByteArray("N")
                                           : "V" + QByteArray::number(cell.size()));
                h.addData(cell);
            }
        }
        return QByteArray::number(q.recordCount()) + ':' + h.result().toHex();
    }

    // Every base table of both databases, the rows the action is meant to change left
    // out (table -> predicate).
    QMap<QString, QByteArray> digests(const QMap<QString, QString> &changed)
    {
        QMap<QString, QByteArray> out;
        for (db::Connection *c : {&server, &directory}) {
            db::Query tables(c);
            tables.setSql(u"SHOW FULL TABLES WHERE Table_type='BASE TABLE'"_s);
            if (!tables.open()) {
                out.insert(u"?"_s, tables.lastError().message.toUtf8());
                continue;
            }
            for (int r = 0; r < tables.recordCount(); ++r) {
                const QString t = tables.text(r, 0);
                // The audit trail gains a row with each change; auditRows() checks it.
                if (c == &server && t == u"audit"_s)
                    continue;
                out.insert(c->settings().database + u'.' + t,
                           digest(*c, t, c == &server ? changed.value(t) : QString()));
            }
        }
        return out;
    }

    qint64 auditRows()
    {
        db::Query q(&server);
        q.setSql(u"SELECT COUNT(*) FROM audit"_s);
        return q.open() ? q.value(0, 0).toLongLong() : -1;
    }

    QStringList stored(const Field &f)
    {
        db::Query q(&server);
        q.setSql(u"SELECT `%1` FROM `%2` WHERE %3 ORDER BY 1"_s.arg(f.column, f.table, f.target));
        QStringList out;
        if (!q.open())
            return {u"error: "_s + q.lastError().message};
        for (int r = 0; r < q.recordCount(); ++r)
            out << q.text(r, 0);
        return out;
    }

    QString writeFile(const QString &name, const QByteArray &bytes)
    {
        const QString path = work.filePath(name);
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return QString();
        f.write(bytes);
        return path;
    }

    void buildFields();

private slots:
    void initTestCase()
    {
        QVERIFY(work.isValid());
        QVERIFY2(fx.recreate(), qPrintable(fx.lastError()));
        QVERIFY(fx.exec(baseline));
        QVERIFY(fx.execDirectory(
            u"INSERT INTO server (scode,ip,company) VALUES (1,'10.1.2.3','가나상사');"
            u"INSERT INTO manager (user,password,scode) VALUES ('oper','pass1',1)"_s));
        QVERIFY(server.open(fx.rootSettings(fx.serverDatabase())));
        QVERIFY(directory.open(fx.rootSettings(fx.directoryDatabase())));
        CreateForms(testsupport::startRun(fx, work.path(), u"1234"_s));
        fmMain->Timer1.stop();
        fmMain->setAttribute(Qt::WA_DontShowOnScreen, true);
        fmMain->show();
        QVERIFY(fmMain->C1.isOpen());
        buildFields();
    }

    void cleanupTestCase() { testsupport::stopRun(); }

    void values_data();
    void values();

    // A call server whose column is wider than ours may hold a longer value: editing
    // another field of that row stores the change and leaves the long value alone.
    void unchangedLongValueIsLeftAlone()
    {
        QVERIFY(fx.exec(baseline +
                        u"ALTER TABLE user MODIFY name VARCHAR(100) NOT NULL DEFAULT '';"
                        u"UPDATE user SET name=REPEAT('가',80) WHERE Id=1"_s));
        QVERIFY(testsupport::DbFixture::setSqlMode(fmMain->C1, testsupport::DbFixture::strictMode));
        ScriptedPrompt prompt;
        prompt.modalAnswers << [](QDialog *d) {
            auto *dlg = static_cast<TfmViewUserAdd *>(d);
            typeInto(dlg->etPhone, u"01099998888"_s);
            d->setResult(QDialog::Rejected);
            dlg->bnOK->click();
            return d->result();
        };
        fmViewUser->setAttribute(Qt::WA_DontShowOnScreen, true);
        fmViewUser->show();
        fmViewUser->Q2_21.first();
        fmViewUser->bnEditUserClick();
        fmViewUser->hide();
        db::Query q(&server);
        q.setSql(u"SELECT CONCAT(CHAR_LENGTH(name),'/',phone) FROM user WHERE Id=1"_s);
        const QString row = q.open() && !q.isEmpty() ? q.text(0, 0) : QString();
        QVERIFY(
            fx.exec(baseline + u"ALTER TABLE user MODIFY name VARCHAR(64) NOT NULL DEFAULT ''"_s));
        QCOMPARE(prompt.kinds(), QStringList {u"modal"_s});
        QCOMPARE(row, u"80/01099998888"_s);
    }
};

void TestHostile::buildFields()
{
    auto showWindow = [](QWidget *w) {
        w->setAttribute(Qt::WA_DontShowOnScreen, true);
        w->show();
    };
    // Answers the dialog by typing into its edits and pressing its OK button; the
    // dialog's own checks may keep it open (then it is rejected, as the operator would
    // cancel it).
    auto answer = [](ScriptedPrompt &prompt, std::function<void(QDialog *)> fill,
                     const char *okName) {
        prompt.modalAnswers << [fill, okName](QDialog *d) {
            fill(d);
            d->setResult(QDialog::Rejected);
            if (auto *ok = d->findChild<QPushButton *>(QLatin1String(okName)))
                ok->click();
            return d->result();
        };
    };

    // Job name: the rename dialog of the job list.
    fields << Field {"job name",
                     u"job"_s,
                     u"subject"_s,
                     u"Id=1"_s,
                     u"{}"_s,
                     Rule::Exact,
                     false,
                     {},
                     [=](const QString &typed, ScriptedPrompt &prompt) {
                         QString entered = notReached;
                         showWindow(fmViewJob);
                         fmViewJob->Q2_21.first();
                         answer(
                             prompt,
                             [&](QDialog *d) {
                                 entered = typeInto(static_cast<TfmViewJob_Add *>(d)->etjob_subject,
                                                    typed);
                             },
                             "bnOK");
                         fmViewJob->bnEditJobClick();
                         fmViewJob->hide();
                         return entered;
                     }};

    // The job list's linked job number, typed into its grid cell.
    fields << Field {"linked job number, grid cell",
                     u"job"_s,
                     u"nextdb"_s,
                     u"Id=1"_s,
                     u"{}"_s,
                     Rule::Exact,
                     false,
                     {},
                     [=](const QString &typed, ScriptedPrompt &) {
                         showWindow(fmViewJob);
                         grid::DbGrid *g = fmViewJob->G21;
                         const QModelIndex cell =
                             g->model()->index(0, g->model()->columnCount() - 1);
                         g->setCurrentIndex(cell);
                         g->edit(cell);
                         QString entered = notReached;
                         if (auto *editor = qobject_cast<QLineEdit *>(g->indexWidget(cell)))
                             entered = typeInto(editor, typed);
                         fmViewJob->close(); // ends the edit and writes the row
                         return entered;
                     }};

    // Agent phones: add and edit, name and phone.
    for (bool add : {true, false}) {
        for (bool phone : {false, true}) {
            fields << Field {add ? (phone ? "agent phone, add" : "agent name, add")
                                 : (phone ? "agent phone, edit" : "agent name, edit"),
                             u"user"_s,
                             phone ? u"phone"_s : u"name"_s,
                             add ? u"Id>1"_s : u"Id=1"_s,
                             u"{}"_s,
                             Rule::Exact,
                             false,
                             {},
                             [=](const QString &typed, ScriptedPrompt &prompt) {
                                 QString entered = notReached;
                                 showWindow(fmViewUser);
                                 fmViewUser->Q2_21.first();
                                 answer(
                                     prompt,
                                     [&](QDialog *d) {
                                         auto *dlg = static_cast<TfmViewUserAdd *>(d);
                                         if (add)
                                             typeInto(phone ? dlg->etName : dlg->etPhone,
                                                      phone ? u"park"_s : u"01077778888"_s);
                                         entered =
                                             typeInto(phone ? dlg->etPhone : dlg->etName, typed);
                                     },
                                     "bnOK");
                                 if (add)
                                     fmViewUser->bnAddUserClick();
                                 else
                                     fmViewUser->bnEditUserClick();
                                 fmViewUser->hide();
                                 return entered;
                             }};
        }
    }

    // Second-stage consultants: add and edit, name and phone.
    for (bool add : {true, false}) {
        for (bool phone : {false, true}) {
            fields << Field {add ? (phone ? "consultant phone, add" : "consultant name, add")
                                 : (phone ? "consultant phone, edit" : "consultant name, edit"),
                             u"user2"_s,
                             phone ? u"phone"_s : u"name"_s,
                             add ? u"Id>1"_s : u"Id=1"_s,
                             u"{}"_s,
                             Rule::Exact,
                             false,
                             {},
                             [=](const QString &typed, ScriptedPrompt &prompt) {
                                 QString entered = notReached;
                                 showWindow(fmViewDistribUser);
                                 fmViewDistribUser->Q2_21.first();
                                 answer(
                                     prompt,
                                     [&](QDialog *d) {
                                         auto *dlg = static_cast<TfmViewDistribUserAdd *>(d);
                                         if (add)
                                             typeInto(phone ? dlg->etName : dlg->etPhone,
                                                      phone ? u"choi"_s : u"01033334444"_s);
                                         entered =
                                             typeInto(phone ? dlg->etPhone : dlg->etName, typed);
                                     },
                                     "bnOK");
                                 if (add)
                                     fmViewDistribUser->bnAddUserClick();
                                 else
                                     fmViewDistribUser->bnEditUserClick();
                                 fmViewDistribUser->hide();
                                 return entered;
                             }};
        }
    }

    // Lead distribution settings: a result caption and the password.
    for (bool password : {false, true}) {
        fields << Field {password ? "consultant settings password" : "consultant result caption",
                         password ? u"cnt2"_s : u"result2"_s,
                         password ? u"admin"_s : u"item"_s,
                         u"Id=1"_s,
                         u"{}"_s,
                         Rule::Exact,
                         false,
                         {},
                         [=](const QString &typed, ScriptedPrompt &prompt) {
                             QString entered = notReached;
                             answer(
                                 prompt,
                                 [&](QDialog *d) {
                                     auto *dlg = static_cast<TfmViewDistribSetUp *>(d);
                                     entered = typeInto(password ? dlg->etAdminPassword : dlg->etR1,
                                                        typed);
                                 },
                                 "bnOK");
                             fmViewAdmit->ViewEditSetUp();
                             return entered;
                         }};
    }

    // Operating settings: the administrator password.
    fields << Field {"settings password",
                     u"cnt"_s,
                     u"admin"_s,
                     u"Id=1"_s,
                     u"{}"_s,
                     Rule::Exact,
                     false,
                     {},
                     [=](const QString &typed, ScriptedPrompt &prompt) {
                         QString entered = notReached;
                         answer(
                             prompt,
                             [&](QDialog *d) {
                                 entered = typeInto(static_cast<TfmViewSetup *>(d)->etAdminPassword,
                                                    typed);
                             },
                             "bnOK");
                         fmMain->ViewEditSetUp();
                         return entered;
                     }};

    // The do-not-call list's sources: which ones hold each number.
    const QMap<QString, QString> sourceTables {{u"inhibit_member"_s, u"1=1"_s},
                                               {u"inhibit_source"_s, u"1=1"_s}};
    // The do-not-call list's single number: add, look up, and delete (of a number that
    // is not listed: nothing may go).
    for (int button : {0, 1, 2}) {
        const bool add = button == 0;
        fields << Field {add               ? "do-not-call number, add"
                             : button == 1 ? "do-not-call number, search"
                                           : "do-not-call number, delete",
                         add ? u"inhibit"_s : QString(),
                         u"number"_s,
                         u"Id>1"_s,
                         u"0101234{}5678"_s,
                         Rule::Digits,
                         false,
                         // A number added by hand is filed under its source too.
                         add ? sourceTables : QMap<QString, QString> {},
                         [=](const QString &typed, ScriptedPrompt &) {
                             showWindow(fmViewInhibitSub);
                             const QString entered = typeInto(fmViewInhibitSub->etNumber, typed);
                             QPushButton *const buttons[] = {fmViewInhibitSub->bnAdd,
                                                             fmViewInhibitSub->bnSearch,
                                                             fmViewInhibitSub->bnDelete};
                             buttons[button]->click();
                             fmViewInhibitSub->hide();
                             return entered;
                         }};
    }

    // Imported files: the do-not-call list and the call list (UTF-8 and CP949 files).
    fields << Field {"do-not-call import",
                     u"inhibit"_s,
                     u"number"_s,
                     u"Id>1"_s,
                     u"0101234{}5678"_s,
                     Rule::Digits,
                     true,
                     sourceTables,
                     [=](const QString &typed, ScriptedPrompt &prompt) {
                         prompt.fileAnswers << writeFile(u"dnc.txt"_s, typed.toUtf8() + "\r\n");
                         // The source the file goes into: the name proposed (the file's).
                         prompt.modalAnswers << [](QDialog *) {
                             return int(QDialog::Accepted);
                         };
                         prompt.modalAnswers << [](QDialog *d) {
                             return d->exec();
                         };
                         showWindow(fmViewInhibit);
                         fmViewInhibit->bnAddFromFileClick();
                         fmViewInhibit->hide();
                         return typed;
                     }};
    fields << Field {
        "call-list import, workbook",
        u"calldata"_s,
        u"infor1"_s,
        u"Id>1"_s,
        u"{}"_s,
        Rule::Exact,
        true,
        {{u"job"_s, u"Id=1"_s}},
        [=](const QString &typed, ScriptedPrompt &prompt) {
            const QString path = work.filePath(u"list.xlsx"_s);
            sheet::XlsxWriter book;
            if (!book.open(path, u"Sheet1"_s) || !book.writeText(0, 0, u"01012345678"_s) ||
                !book.writeText(0, 1, typed) || !book.writeText(0, 2, u"x"_s) || !book.close())
                return notReached;
            prompt.fileAnswers << path;
            // "자료 미리보기" as it comes, then the loader.
            prompt.modalAnswers << [](QDialog *) {
                return int(QDialog::Accepted);
            };
            prompt.modalAnswers << [](QDialog *d) {
                return d->exec();
            };
            showWindow(fmViewJob);
            fmViewJob->Q2_21.first();
            fmViewJob->bnAddNumberClick();
            fmViewJob->hide();
            // The workbook writer takes C strings: a NUL ends the cell.
            return typed.section(QChar(0), 0, 0);
        }};
    for (bool cp949 : {false, true}) {
        fields << Field {cp949 ? "call-list import, CP949 file" : "call-list import, UTF-8 file",
                         u"calldata"_s,
                         u"infor1"_s,
                         u"Id>1"_s,
                         u"{}"_s,
                         Rule::Exact,
                         true,
                         {{u"job"_s, u"Id=1"_s}}, // its time of the last import
                         [=](const QString &typed, ScriptedPrompt &prompt) {
                             QString entered = typed;
                             QByteArray bytes = entered.toUtf8();
                             if (cp949) {
                                 // What the code page cannot hold is '?' in the file.
                                 bytes = text::Encoder(text::CodePage::Cp949).encode(typed);
                                 entered = text::decodeText(bytes);
                             }
                             bytes = "01012345678," + bytes + ",x\r\n";
                             prompt.fileAnswers << writeFile(u"list.csv"_s, bytes);
                             // "자료 미리보기" as it comes, then the loader.
                             prompt.modalAnswers << [](QDialog *) {
                                 return int(QDialog::Accepted);
                             };
                             prompt.modalAnswers << [](QDialog *d) {
                                 return d->exec();
                             };
                             showWindow(fmViewJob);
                             fmViewJob->Q2_21.first();
                             fmViewJob->bnAddNumberClick();
                             fmViewJob->hide();
                             return entered;
                         }};
    }

    // The login's look-up in the directory database: id and password.
    for (bool password : {false, true}) {
        // Long enough for the length checks, so that every value reaches the look-up.
        fields << Field {
            password ? "login password" : "login id",
            QString(),
            QString(),
            QString(),
            u"user{}"_s,
            Rule::Exact,
            false,
            {},
            [=](const QString &typed, ScriptedPrompt &) {
                session::Session run {QString(), QString()}; // the login's own, apart
                TfmLogin dlg(run);
                dlg.setAttribute(Qt::WA_DontShowOnScreen, true);
                dlg.setDirectory(fx.directorySettings());
                const QString entered = typeInto(password ? dlg.etPassword : dlg.etId, typed);
                typeInto(password ? dlg.etId : dlg.etPassword, password ? u"oper"_s : u"pass1"_s);
                dlg.show();
                dlg.bnOK->click();
                return entered;
            }};
    }
}

void TestHostile::values_data()
{
    QTest::addColumn<int>("field");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("mode"); // the shared connection's sql_mode
    QTest::addColumn<bool>("mustStore"); // a value the column holds: no refusal
    const QList<QPair<const char *, QString>> values {
        {"quote", u"'"_s},
        {"backslash", u"\\"_s},
        {"statement", u"'; DROP TABLE job; --"_s},
        {"question mark", u"?"_s},
        {"NUL", u"a"_s + QChar(0) + u"b"_s},
        {"10000 characters", tenThousand()},
        {"CP949 text", u"표예뭐"_s},
        {"CP949 extension", u"똠방각하"_s},
        {"not in euckr", u"₩•é"_s},
        {"outside the BMP", u"😀"_s},
        {"one over the largest INT", u"2147483648"_s},
    };
    // The server's default; a call server that is not strict (values are cut or turned
    // into '?' with a warning only); and one where a backslash is no escape.
    const QList<QPair<const char *, QString>> modes {
        {"strict", testsupport::DbFixture::strictMode},
        {"not strict", QString()},
        {"no backslash escapes", u"NO_BACKSLASH_ESCAPES"_s},
    };
    // The longest text each column holds, in characters (Hangul takes two bytes in the
    // code page: the limit is counted in characters, as the server counts).
    const QMap<QString, int> limits {
        {u"job.subject"_s, 64}, {u"user.name"_s, 64},   {u"user.phone"_s, 20},
        {u"user2.name"_s, 64},  {u"user2.phone"_s, 20}, {u"result2.item"_s, 32},
        {u"cnt2.admin"_s, 32},  {u"cnt.admin"_s, 32},   {u"calldata.infor1"_s, 64},
    };
    for (const auto &m : modes) {
        for (int f = 0; f < fields.size(); ++f) {
            const Field &field = fields.at(f);
            for (const auto &v : values)
                QTest::addRow("%s: %s, %s", field.name, v.first, m.first)
                    << f << v.second << m.second << false;
            if (field.column == u"nextdb"_s) // an INT column: its largest value goes in
                QTest::addRow("%s: the largest INT, %s", field.name, m.first)
                    << f << u"2147483647"_s << m.second << true;
            const int limit = limits.value(field.table + u'.' + field.column);
            if (limit == 0 || field.rule != Rule::Exact)
                continue;
            const QChar c = field.column == u"phone"_s ? u'1' : u'가';
            QTest::addRow("%s: at the length limit, %s", field.name, m.first)
                << f << QString(limit, c) << m.second << true;
            QTest::addRow("%s: one over the length limit, %s", field.name, m.first)
                << f << QString(limit + 1, c) << m.second << false;
        }
    }
}

void TestHostile::values()
{
    QFETCH(int, field);
    QFETCH(QString, value);
    QFETCH(QString, mode);
    QFETCH(bool, mustStore);
    const Field &f = fields.at(field);
    QVERIFY2(fx.exec(baseline), qPrintable(fx.lastError()));
    QVERIFY(testsupport::DbFixture::setSqlMode(fmMain->C1, mode));
    QString typed = f.wrap;
    typed.replace(u"{}"_s, value);
    const bool lookup = f.table.isEmpty();

    QMap<QString, QString> changed = f.alsoChanges;
    if (!lookup)
        changed.insert(f.table, f.target);
    const QMap<QString, QByteArray> before = digests(changed);
    const QStringList targetBefore = lookup ? QStringList() : stored(f);
    const qint64 auditBefore = auditRows();

    ScriptedPrompt prompt;
    const QString entered = f.act(typed, prompt);
    QVERIFY2(entered != notReached, "the action reached the field's control");

    // Nothing but the target rows changed.
    QCOMPARE(digests(changed), before);

    // Korean boxes, without the fixed notice a text import starts with, which says
    // nothing about the value.
    const QString formatNotice = u"읽어들일 텍스트 화일은 쉼표로 분리된 자료 형식 이어야 합니다."_s;
    QStringList korean;
    for (const ScriptedPrompt::Shown &s : prompt.shown) {
        if ((s.kind == u"message"_s || s.kind == u"information"_s || s.kind == u"warning"_s ||
             s.kind == u"error"_s) &&
            hasHangul(s.text) && s.text != formatNotice)
            korean << s.text;
    }
    QStringList failures; // boxes that show the server's own message
    for (const ScriptedPrompt::Shown &s : prompt.shown) {
        if (s.kind == u"statement"_s || s.kind == u"standardError"_s)
            failures << s.text + u" / "_s + s.detail;
    }
    QVERIFY2(failures.isEmpty(), qPrintable(failures.join(u'\n').left(500)));

    // Each row says how it ended, so a run shows what every field does with every value.
    auto outcome = [&](const char *how) {
        qInfo("%s%s", how,
              korean.isEmpty()
                  ? ""
                  : qPrintable(u": "_s + korean.first().left(60).replace(u'\n', u' ')));
    };
    if (lookup) {
        QVERIFY2(!korean.isEmpty(), "a look-up says what it found in Korean");
        return outcome("looked up");
    }
    const QString expected = f.rule == Rule::Digits ? TransNumber(entered) : entered;
    const QStringList now = stored(f);
    if (mustStore) {
        QCOMPARE(entered, typed);
        QCOMPARE(now, QStringList {expected});
        return outcome("stored exactly");
    }
    // A value that did not go in leaves no audit row claiming it did. (An import records
    // its run either way, with the rows it added and the lines it rejected.)
    if (now == targetBefore && !f.changesWithNote)
        QCOMPARE(auditRows(), auditBefore);
    // The edit kept the value out (a validator): the operator sees it did not take it.
    if (entered != typed && now == targetBefore)
        return outcome("kept out by the control");
    if (now == targetBefore) {
        // Refused: the operator is told why.
        QVERIFY2(!korean.isEmpty(),
                 qPrintable(u"refused without a Korean message: "_s +
                            prompt.texts().join(u" | "_s).left(300)));
        return outcome("refused");
    }
    QCOMPARE(now.size(), targetBefore.isEmpty() ? 1 : targetBefore.size());
    if (now.first() == expected)
        return outcome(entered == typed ? "stored exactly" : "stored as the control took it");
    // Stored other than it entered: only an import may, and it must say so.
    QVERIFY2(f.changesWithNote, qPrintable(u"stored changed: "_s + now.first().left(80)));
    // The closing message says what was done to it: cut to the length, characters
    // replaced, or the line skipped.
    const bool noted = std::any_of(korean.cbegin(), korean.cend(), [](const QString &t) {
        return t.contains(u"자른"_s) || t.contains(u"바꾼"_s) || t.contains(u"건너뛴"_s);
    });
    QVERIFY2(noted,
             qPrintable(u"an import changed a value without saying so: "_s +
                        korean.join(u" | "_s).left(300)));
    outcome("stored changed, with a note");
}

VANTO_TEST_MAIN(TestHostile)
#include "tst_hostile.moc"
