/*
 * Handles one do-not-call number: text typed in etNumber enables the three buttons once it looks
 * like a phone number. Each button first asks IsInhibit whether the number is listed. Search then
 * only reports the answer, while add and delete change the list, record an audit entry and re-read
 * fmViewInhibit's list when that window is set. Changed remembers any successful change, and every
 * way of closing ends the dialog accepted exactly when it is set, which is what open() returns.
 * checkFailed_ carries a failed lookup from IsInhibit to the handlers, which then stop without a
 * second message.
 */
#include "inhibit/TfmViewInhibitSub.h"

#include "audit/Audit.h"

#include "core/InputChecks.h"
#include "core/Schema.h"
#include "core/TextUtils.h"
#include "core/Windows.h"
#include "inhibit/InhibitSources.h"
#include "inhibit/TfmViewInhibit.h"
#include "platform/ui/Prompt.h"
#include "session/Session.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>

TfmViewInhibitSub::TfmViewInhibitSub(session::Session &session, QWidget *parent)
    : QDialog(parent,
              Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                  Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint)
    , session_(session)
{
    setObjectName(QStringLiteral("fmViewInhibitSub"));
    setWindowTitle(QStringLiteral("수신거부 등록"));
    setModal(true);
    db::Connection *c1 = &session.connection();
    Q3_1.setConnection(c1);
    MyCmd3_1.setConnection(c1);

    auto *caption = new QLabel(QStringLiteral("전화번호"), this);
    etNumber = new QLineEdit(this);
    etNumber->setObjectName(QStringLiteral("etNumber"));
    etNumber->setAlignment(Qt::AlignCenter);
    QFont bold = etNumber->font();
    bold.setBold(true);
    etNumber->setFont(bold);
    caption->setBuddy(etNumber);
    auto button = [this](const char *name, const QString &text) {
        auto *b = new QPushButton(text, this);
        b->setObjectName(QString::fromLatin1(name));
        b->setAutoDefault(false);
        return b;
    };
    bnSearch = button("bnSearch", QStringLiteral("번호검색"));
    bnAdd = button("bnAdd", QStringLiteral("번호추가"));
    bnDelete = button("bnDelete", QStringLiteral("번호삭제"));

    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(8, 8, 8, 8);
    row->addWidget(caption);
    row->addWidget(etNumber, 1);
    row->addWidget(bnSearch);
    row->addWidget(bnAdd);
    row->addWidget(bnDelete);
    // The size is the larger of 495x49 and the layout's hint in each dimension, so the row is
    // never squeezed below what its widgets need.
    setFixedSize(QSize(495, 49).expandedTo(sizeHint()));
    // Centred on the primary screen's free area; without a screen the dialog keeps its default
    // position.
    if (const QScreen *screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - QPoint(width() / 2, height() / 2));

    connect(etNumber, &QLineEdit::textChanged, this, &TfmViewInhibitSub::etNumberChange);
    connect(bnSearch, &QPushButton::clicked, this, &TfmViewInhibitSub::bnSearchClick);
    connect(bnAdd, &QPushButton::clicked, this, &TfmViewInhibitSub::bnAddClick);
    connect(bnDelete, &QPushButton::clicked, this, &TfmViewInhibitSub::bnDeleteClick);
    // The field starts empty, so all three buttons start disabled.
    BtnEnable();
}

void TfmViewInhibitSub::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    FormShow();
}

void TfmViewInhibitSub::FormShow()
{
    // Reset on each showing, so a reused dialog reports only the changes made while it was last
    // open.
    Changed = false;
    BtnEnable();
}

void TfmViewInhibitSub::closeEvent(QCloseEvent *event)
{
    FormClose();
    QDialog::closeEvent(event);
}

void TfmViewInhibitSub::reject()
{
    // Escape closes like the title-bar button: OK when the list was changed.
    FormClose();
}

void TfmViewInhibitSub::FormClose()
{
    // Accepted only after an add or delete succeeded, so a caller refreshes only when the list
    // really changed.
    done(Changed ? QDialog::Accepted : QDialog::Rejected);
}

bool TfmViewInhibitSub::open(const QString &number)
{
    etNumber->setText(number);
    // Setting the text fires textChanged, so the buttons already match the proposed number when
    // the dialog appears.
    return ui::Prompt::current().showModal(this) == QDialog::Accepted;
}

void TfmViewInhibitSub::etNumberChange()
{
    BtnEnable();
}

void TfmViewInhibitSub::BtnEnable()
{
    const QString t = etNumber->text();
    // Counts typed characters, separators included: "0212345678" and "02-12-345" (9 characters)
    // enable the buttons, while "212345678" (no leading 0) and "02-123" (6) do not.
    const bool on = t.size() >= 9 && t.startsWith(QLatin1Char('0'));
    bnSearch->setEnabled(on);
    bnAdd->setEnabled(on);
    bnDelete->setEnabled(on);
}

bool TfmViewInhibitSub::IsInhibit(const QString &ANumber)
{
    // The list holds digits only: a number typed with hyphens or blanks matches too.
    Q3_1.setSql(QStringLiteral("SELECT Id FROM inhibit WHERE number=?;"), {TransNumber(ANumber)});
    // Kept separately because found is false both when the number is absent and when the query
    // failed.
    checkFailed_ = !Q3_1.open();
    const bool found = !checkFailed_ && !Q3_1.isEmpty();
    if (checkFailed_)
        ui::Prompt::current().standardError(this, Q3_1.lastError().message, Q3_1.text());
    Q3_1.clear();
    return found;
}

void TfmViewInhibitSub::bnSearchClick()
{
    ui::Prompt &prompt = ui::Prompt::current();
    const QString text = etNumber->text();
    const bool found = IsInhibit(text);
    // IsInhibit has already shown the server error.
    if (checkFailed_)
        return;
    if (found)
        prompt.information(this, QStringLiteral("전화번호[%1]는 수신거부 자료에 존제합니다.").arg(text));
    else
        prompt.error(this, QStringLiteral("전화번호[%1]는 수신거부 자료에 존제하지 않습니다.").arg(text));
}

void TfmViewInhibitSub::bnAddClick()
{
    ui::Prompt &prompt = ui::Prompt::current();
    const QString text = etNumber->text();
    // The list keeps the number's digits: they must fit the column.
    const QString problem = storedTextProblem(QStringLiteral("전화번호"), TransNumber(text),
                                              schema::length::inhibitNumber);
    // Checked before any lookup, so a number too long for the column is neither looked up nor
    // inserted.
    if (!problem.isEmpty()) {
        prompt.warning(this, problem);
        return;
    }
    const bool found = IsInhibit(text);
    if (checkFailed_)
        return;
    // A duplicate is refused here, before any insert is tried.
    if (found) {
        prompt.warning(this, QStringLiteral("전화번호[%1]는 이미 수신거부 자료에 존제합니다.").arg(text));
        return;
    }
    // The number and its source "개별등록" are stored together or not at all.
    db::Error error;
    QString shown;
    if (!inhibit::addSingle(
            MyCmd3_1.connection(),
            QStringLiteral("INSERT INTO inhibit (number,regDate) VALUES (?,CURDATE());"),
            TransNumber(text), &error, &shown)) {
        // On failure nothing is audited and Changed stays as it was.
        prompt.statement(this, shown, error.message);
        return;
    }
    audit::record(MyCmd3_1.connection(),
                  {QStringLiteral("inhibit.add"), QStringLiteral("inhibit"), 1,
                   QStringLiteral("number=") + TransNumber(text)});
    if (fmViewInhibit)
        fmViewInhibit->Query();
    // Lets closing end the dialog accepted.
    Changed = true;
}

void TfmViewInhibitSub::bnDeleteClick()
{
    ui::Prompt &prompt = ui::Prompt::current();
    const QString text = etNumber->text();
    const bool found = IsInhibit(text);
    if (checkFailed_)
        return;
    if (!found) {
        prompt.warning(this, QStringLiteral("전화번호[%1]는 수신거부 자료에 존제하지 않습니다.").arg(text));
        return;
    }
    // The number leaves the list with every source row that held it.
    db::Error error;
    QString shown;
    // Filled with the number of rows deleted, which the audit entry records instead of a fixed 1.
    qint64 rows = 0;
    if (!inhibit::deleteSingle(MyCmd3_1.connection(),
                               QStringLiteral("DELETE FROM inhibit WHERE number=?;"),
                               TransNumber(text), &error, &shown, &rows)) {
        prompt.statement(this, shown, error.message);
        return;
    }
    audit::record(MyCmd3_1.connection(),
                  {QStringLiteral("inhibit.delete"), QStringLiteral("inhibit"), rows,
                   QStringLiteral("number=") + TransNumber(text)});
    if (fmViewInhibit)
        fmViewInhibit->Query();
    Changed = true;
}
