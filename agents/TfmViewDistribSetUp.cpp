/*
 * Builds the modal settings dialog that shows the administrator password and six result captions,
 * and lets it be accepted only after something has been changed and has passed the length checks.
 * The caller loads the current values with fill before showing it. Each line edit carries a tag
 * that is reset to 0 on every show and set to 1 by the first keystroke in it, and bnOKClick checks
 * only fields tagged 1.
 */
#include "agents/TfmViewDistribSetUp.h"

#include "core/InputChecks.h"
#include "core/Schema.h"
#include "core/Widgets.h"
#include "platform/ui/Tag.h"

#include <QFormLayout>
#include <QFrame>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

TfmViewDistribSetUp::TfmViewDistribSetUp(QWidget *parent)
    : QDialog(parent,
              Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                  Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint)
{
    setObjectName(QStringLiteral("fmViewDistribSetUp"));
    setWindowTitle(QStringLiteral("운용환경 설정"));
    setModal(true);

    // The password is masked like the main settings dialog's, with a button that
    // shows it on demand.
    auto *account = new QGroupBox(QStringLiteral("접속계정"), this);
    auto *accountForm = new QFormLayout(account);
    etAdminPassword = new QLineEdit(account);
    etAdminPassword->setObjectName(QStringLiteral("etAdminPassword"));
    etAdminPassword->setAlignment(Qt::AlignCenter);
    etAdminPassword->setEchoMode(QLineEdit::Password);
    bnRevealAdmin = new QToolButton(account);
    bnRevealAdmin->setObjectName(QStringLiteral("bnRevealAdmin"));
    bnRevealAdmin->setText(QStringLiteral("보기"));
    bnRevealAdmin->setCheckable(true);
    bnRevealAdmin->setAccessibleName(QStringLiteral("관리자비번 보기"));
    auto *adminRow = new QWidget(account);
    auto *adminLayout = new QHBoxLayout(adminRow);
    adminLayout->setContentsMargins(0, 0, 0, 0);
    adminLayout->addWidget(etAdminPassword);
    adminLayout->addWidget(bnRevealAdmin);
    auto *adminLabel = new QLabel(QStringLiteral("관리자비번"), account);
    adminLabel->setBuddy(etAdminPassword);
    accountForm->addRow(adminLabel, adminRow);
    // The echo mode follows the button's checked state, and FormShow unchecks the button, so every
    // opening starts with the password masked.
    connect(bnRevealAdmin, &QToolButton::toggled, this, [this](bool on) {
        etAdminPassword->setEchoMode(on ? QLineEdit::Normal : QLineEdit::Password);
    });

    auto *captions = new QGroupBox(QStringLiteral("상담결과 문구"), this);
    auto *captionForm = new QFormLayout(captions);
    // Pointers to the member pointers let the loop create the six edits and assign them to etR1
    // through etR6 in order.
    QLineEdit **edits[] = {&etR1, &etR2, &etR3, &etR4, &etR5, &etR6};
    for (int i = 0; i < 6; ++i) {
        auto *e = new QLineEdit(captions);
        e->setObjectName(QStringLiteral("etR%1").arg(i + 1));
        *edits[i] = e;
        auto *label = new QLabel(QStringLiteral("%1번 문구").arg(i + 1), captions);
        label->setBuddy(e);
        captionForm->addRow(label, e);
        if (i == 5) {
            // The sixth caption is shown but not edited.
            e->setStyleSheet(QStringLiteral("QLineEdit { background: yellow; }"));
            label->setEnabled(false);
            e->setEnabled(false);
        }
    }

    pnBottom = okCancelBar(this, bnOK, bnCancel);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(account);
    layout->addWidget(captions);
    layout->addWidget(pnBottom);
    // The height comes from the layout and the width is at least 320. For example, a size hint of
    // 280 by 400 becomes a fixed 320 by 400.
    setFixedSize(sizeHint().expandedTo(QSize(320, 0)));

    // textEdited fires only for typing, not for setText, so the values that fill writes never tag
    // a field or enable OK.
    for (QLineEdit *e : {etAdminPassword, etR1, etR2, etR3, etR4, etR5, etR6}) {
        ui::setTag(e, 0);
        connect(e, &QLineEdit::textEdited, this, &TfmViewDistribSetUp::etChange);
    }
    connect(bnOK, &QPushButton::clicked, this, &TfmViewDistribSetUp::bnOKClick);
    connect(bnCancel, &QPushButton::clicked, this, &TfmViewDistribSetUp::bnCancelClick);
}

QLineEdit *TfmViewDistribSetUp::caption(int number) const
{
    const QLineEdit *const edits[] = {etR1, etR2, etR3, etR4, etR5, etR6};
    // A number outside 1 to 6, such as 0 or 7, gives nullptr. fill and bnOKClick pass only 1 to 6,
    // so their calls always get an edit.
    return number >= 1 && number <= 6 ? const_cast<QLineEdit *>(edits[number - 1]) : nullptr;
}

void TfmViewDistribSetUp::fill(const QString &adminPassword, const QHash<int, QString> &captions)
{
    etAdminPassword->setText(adminPassword);
    // QHash::value returns an empty string for a missing key. A hash holding only number 1
    // therefore clears captions 2 to 6.
    for (int n = 1; n <= 6; ++n)
        caption(n)->setText(captions.value(n));
}

void TfmViewDistribSetUp::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    FormShow();
}

void TfmViewDistribSetUp::FormShow()
{
    // The dialog is centred over the parent's top-level window, not over the parent widget itself.
    if (parentWidget())
        move(parentWidget()->window()->geometry().center() - rect().center());
    for (QLineEdit *e : {etAdminPassword, etR1, etR2, etR3, etR4, etR5, etR6})
        ui::setTag(e, 0);
    bnRevealAdmin->setChecked(false);
    // OK stays disabled until the first edit. Because the tags and the button are reset here, a
    // reopened dialog does not carry over the marks from its last use.
    bnOK->setEnabled(false);
}

void TfmViewDistribSetUp::etChange()
{
    if (auto *w = qobject_cast<QWidget *>(sender())) {
        ui::setTag(w, 1);
        bnOK->setEnabled(true);
    }
}

void TfmViewDistribSetUp::bnOKClick()
{
    // Only changed fields are checked: stored values are left as the server holds them.
    if (ui::tag(etAdminPassword) == 1 &&
        !checkStoredText(this, etAdminPassword, QStringLiteral("관리자비번"),
                         schema::length::admin))
        return;
    // The loop stops at 5 because the sixth caption's edit is disabled and so can never be tagged
    // 1.
    for (int n = 1; n <= 5; ++n) {
        if (ui::tag(caption(n)) == 1 &&
            !checkStoredText(this, caption(n), QStringLiteral("%1번 문구").arg(n),
                             schema::length::resultCaption))
            return;
    }
    accept();
}

void TfmViewDistribSetUp::bnCancelClick()
{
    reject();
}
