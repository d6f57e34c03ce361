/*
 * The login dialog: on "확인" it checks the lengths of the typed id and password, refuses when the
 * settings file has a problem, and rejects characters outside the Korean code page. It then opens
 * its own directory connection C1 and runs a parameterised lookup through Q11. A found account
 * must carry a non-empty call server address, which goes into the session together with the admin
 * password as typed. Query and connection are closed before the dialog ends. Past the length
 * checks, every outcome ends the dialog, accepted only on full success.
 */
#include "app/TfmLogin.h"

#include "core/ConnectionMessages.h"
#include "core/InputChecks.h"
#include "core/Schema.h"
#include "core/Widgets.h"
#include "platform/ui/Prompt.h"
#include "session/Session.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
// Bound in order as id, then password. The outer join still returns a row for an account without a
// server row, with an empty ip that the check below catches.
const QString loginSql = QStringLiteral(
    "SELECT ip,M.scode,company FROM manager M LEFT OUTER JOIN server S ON S.scode=M.scode "
    "WHERE user=? AND password=?;");
}

// Q11 is bound to C1, which is declared, and so constructed, before it.
TfmLogin::TfmLogin(session::Session &session, QWidget *parent)
    : QDialog(parent,
              Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                  Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint)
    , Q11(&C1)
    , session_(session)
{
    setObjectName(QStringLiteral("fmLogin"));
    setWindowTitle(QStringLiteral("Orvex Manager"));

    etId = new QLineEdit(this);
    etId->setObjectName(QStringLiteral("etId"));
    etPassword = new QLineEdit(this);
    etPassword->setObjectName(QStringLiteral("etPassword"));
    etPassword->setEchoMode(QLineEdit::Password);
    cbSaveLogin = new QCheckBox(QStringLiteral("아이디/패스워드 저장"), this);
    cbSaveLogin->setObjectName(QStringLiteral("cbSaveLogin"));
    etAdmin = new QLineEdit(this);
    etAdmin->setObjectName(QStringLiteral("etAdmin"));
    // Masked; its text goes into the session unchecked here.
    etAdmin->setEchoMode(QLineEdit::Password);

    auto *form = new QFormLayout;
    auto addRow = [&](const QString &caption, QWidget *field) {
        auto *label = new QLabel(caption, this);
        label->setBuddy(field);
        form->addRow(label, field);
    };
    addRow(QStringLiteral("아이디"), etId);
    addRow(QStringLiteral("패스워드"), etPassword);
    form->addRow(QString(), cbSaveLogin);
    addRow(QStringLiteral("관리자비번"), etAdmin);

    pnBottom = okCancelBar(this, bnOK, bnCancel);
    bnOK->setDefault(true);

    auto *layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(pnBottom);
    // At least 300 pixels wide, with the height taken from the layout, and fixed.
    setFixedSize(sizeHint().expandedTo(QSize(300, 0)));

    connect(bnOK, &QPushButton::clicked, this, &TfmLogin::bnOKClick);
    connect(bnCancel, &QPushButton::clicked, this, &TfmLogin::bnCancelClick);
}

// The statement as error boxes show it: the typed password is not shown.
QString TfmLogin::shownStatement() const
{
    // Empty when no statement was set in this attempt, for example a failure before setSql.
    if (Q11.sql().isEmpty())
        return QString();
    // Shows the id as typed and **** in place of the password.
    return C1.fill(Q11.sql(), {etId->text(), QStringLiteral("****")});
}

void TfmLogin::bnOKClick()
{
    ui::Prompt &prompt = ui::Prompt::current();
    // Fewer than four characters, such as "abc", keeps the dialog open for another try, unlike the
    // failures below.
    if (etId->text().size() < 4) {
        prompt.message(this, QStringLiteral("아이디를 입력하여 주십시오"));
        etId->setFocus();
        return;
    }
    if (etPassword->text().size() < 4) {
        prompt.message(this, QStringLiteral("패스워드를 입력하여 주십시오"));
        etPassword->setFocus();
        return;
    }

    // Cleared so that shownStatement cannot show an earlier attempt's statement.
    Q11.clear();
    if (!settingsProblem_.isEmpty()) {
        // Without the file the connection would go to a local default server.
        prompt.error(this, settingsProblem_);
        done(QDialog::Rejected);
        return;
    }
    bool accepted = false;
    if (!fitsKoreanCodePage(etId->text()) || !fitsKoreanCodePage(etPassword->text())) {
        // No account can hold such characters, and the server would refuse to compare
        // them with its columns: the answer is the one for a wrong id or password.
        prompt.message(this, QStringLiteral("아이디 또는 비밀번호를 잘못 입력하였습니다."));
    } else if (!C1.open(directory_)) {
        prompt.statement(this,
                         connectFailureText(DbPeer::Directory, C1.lastError(),
                                            addressText(directory_.host, directory_.port),
                                            session_.settingsFile()),
                         C1.lastError().message);
    } else {
        // Id and password are passed as bound values, not spliced into the text.
        Q11.setSql(loginSql, {etId->text(), etPassword->text()});
        if (!Q11.open()) {
            prompt.statement(this, shownStatement(), Q11.lastError().message);
        } else if (Q11.isEmpty()) {
            prompt.message(this, QStringLiteral("아이디 또는 비밀번호를 잘못 입력하였습니다."));
        } else if (Q11.asString(schema::server::ip).trimmed().isEmpty()) {
            // No server row (or an empty address) for the account: there is nowhere to
            // connect, and an empty address would mean the local default server.
            prompt.warning(
                this,
                QStringLiteral("이 계정에는 콜서버 주소가 등록되어 있지 않아 접속할 수 없습니다.\n"
                               "로그인 서버의 server 목록에 이 계정의 서버(코드 %1) 주소(ip)가 "
                               "없습니다. 관리자에게 서버 주소 등록을 요청하십시오.")
                    .arg(Q11.asString(schema::server::scode)));
        } else {
            // The admin password is not compared here; the main window checks it against cnt after
            // connecting.
            session_.logIn(Q11.asString(schema::server::ip).trimmed(), etAdmin->text());
            accepted = true;
        }
    }
    // Every branch past the early returns reaches this point, so the directory connection never
    // outlives one attempt.
    Q11.close();
    C1.close();
    // Any failure rejects, so one wrong attempt ends the dialog.
    done(accepted ? QDialog::Accepted : QDialog::Rejected);
}

void TfmLogin::bnCancelClick()
{
    // Gives the same result as the close box: the dialog is rejected.
    reject();
}
