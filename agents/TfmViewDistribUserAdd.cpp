/*
 * Builds the modal add/edit dialog for one distribution consultant and decides when its OK button
 * may be pressed. The caller loads it with fill, and the caption passed there also sets the mode
 * read by isEditing. On every show the tags reset to 0 and OK is disabled. In edit mode each
 * change tags its control 1 and enables OK, and only tagged text fields are length-checked. In add
 * mode each change re-runs BtnEnabled, and both text fields are checked. The phone field accepts
 * digits only, through a validator and a key filter together.
 */
#include "agents/TfmViewDistribUserAdd.h"

#include "core/InputChecks.h"
#include "core/Schema.h"
#include "core/Widgets.h"
#include "platform/ui/Tag.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

TfmViewDistribUserAdd::TfmViewDistribUserAdd(QWidget *parent)
    : QDialog(parent,
              Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                  Qt::WindowCloseButtonHint)
{
    setObjectName(QStringLiteral("fmViewDistribUserAdd"));
    setWindowTitle(QStringLiteral("직원 추가"));
    setModal(true);

    lbUCode = new QLabel(this);
    lbUCode->setObjectName(QStringLiteral("lbUCode"));
    lbUCode->setAlignment(Qt::AlignCenter);
    paintBackground(lbUCode, Qt::white);
    lbUCode->setFrameShape(QFrame::StyledPanel);
    etName = new QLineEdit(this);
    etName->setObjectName(QStringLiteral("etName"));
    etName->setAlignment(Qt::AlignCenter);
    etPhone = new QLineEdit(this);
    etPhone->setObjectName(QStringLiteral("etPhone"));
    etPhone->setAlignment(Qt::AlignCenter);
    // The validator rejects non-digit text from any source, pasting included. The event filter
    // installed next discards non-digit keystrokes before they reach the edit.
    etPhone->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), etPhone));
    etPhone->installEventFilter(this);
    cbEnabled = new QCheckBox(QStringLiteral("체크시 허용"), this);
    cbEnabled->setObjectName(QStringLiteral("cbEnabled"));
    cbDistribute = new QCheckBox(QStringLiteral("체크시 허용"), this);
    cbDistribute->setObjectName(QStringLiteral("cbDistribute"));

    auto *form = new QFormLayout;
    auto addRow = [this, form](const QString &caption, QWidget *field) {
        auto *label = new QLabel(caption, this);
        label->setBuddy(field);
        form->addRow(label, field);
    };
    addRow(QStringLiteral("직원코드"), lbUCode);
    addRow(QStringLiteral("이름"), etName);
    addRow(QStringLiteral("폰번호"), etPhone);
    addRow(QStringLiteral("접속허용"), cbEnabled);
    addRow(QStringLiteral("분배허용"), cbDistribute);

    pnBottom = okCancelBar(this, bnOK, bnCancel);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(pnBottom);
    resize(300, sizeHint().height());

    // Tags start at 0 so that bnOKClick and the consultant window read "unchanged" until the
    // operator acts.
    for (QWidget *w : {static_cast<QWidget *>(etName), static_cast<QWidget *>(etPhone),
                       static_cast<QWidget *>(cbEnabled), static_cast<QWidget *>(cbDistribute)})
        ui::setTag(w, 0);

    // Both text edits share one handler. textChanged also fires for the setText calls in fill,
    // which etNameChange ignores while the dialog is hidden.
    connect(etName, &QLineEdit::textChanged, this, &TfmViewDistribUserAdd::etNameChange);
    connect(etPhone, &QLineEdit::textChanged, this, &TfmViewDistribUserAdd::etNameChange);
    // A change of state marks the box, whether made by a click, the space bar or an
    // accessibility tool.
    connect(cbEnabled, &QCheckBox::toggled, this, &TfmViewDistribUserAdd::cbClick);
    connect(cbDistribute, &QCheckBox::toggled, this, &TfmViewDistribUserAdd::cbClick);
    connect(bnOK, &QPushButton::clicked, this, &TfmViewDistribUserAdd::bnOKClick);
    connect(bnCancel, &QPushButton::clicked, this, &TfmViewDistribUserAdd::bnCancelClick);
}

void TfmViewDistribUserAdd::fill(const QString &caption, const Values &values)
{
    setWindowTitle(caption);
    lbUCode->setText(values.code);
    etName->setText(values.name);
    etPhone->setText(values.phone);
    cbEnabled->setChecked(values.enabled);
    cbDistribute->setChecked(values.distribute);
}

bool TfmViewDistribUserAdd::isEditing() const
{
    // The mode depends only on the caption: "직원 수정" edits and "직원 추가" adds.
    return windowTitle().contains(QStringLiteral("수정"));
}

void TfmViewDistribUserAdd::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    FormShow();
}

void TfmViewDistribUserAdd::FormShow()
{
    for (QWidget *w : {static_cast<QWidget *>(etName), static_cast<QWidget *>(etPhone),
                       static_cast<QWidget *>(cbEnabled), static_cast<QWidget *>(cbDistribute)})
        ui::setTag(w, 0);
    bnOK->setEnabled(false);
}

void TfmViewDistribUserAdd::changed(QWidget *control)
{
    // In edit mode any change is enough to enable OK. In add mode OK instead depends on the
    // current name and phone values.
    if (isEditing()) {
        ui::setTag(control, 1);
        bnOK->setEnabled(true);
    } else {
        BtnEnabled();
    }
}

void TfmViewDistribUserAdd::etNameChange()
{
    if (!isVisible())
        return;
    auto *w = qobject_cast<QWidget *>(sender());
    // A call without a sender is treated as a change to the name.
    changed(w ? w : etName);
}

bool TfmViewDistribUserAdd::etPhoneKeyPress(QKeyEvent *event)
{
    const QString t = event->text();
    // Keys with no text, such as arrows and modifiers, and Backspace are let through to the edit.
    if (t.isEmpty() || event->key() == Qt::Key_Backspace)
        return false;
    // Tab, Enter, Escape and other control keys keep their meaning (Tab moves on).
    const QChar c = t.at(0);
    if (!c.isPrint())
        return false;
    // A printable non-digit such as '-' returns true and is discarded; '5' returns false and is
    // typed.
    return !(c >= QLatin1Char('0') && c <= QLatin1Char('9'));
}

bool TfmViewDistribUserAdd::eventFilter(QObject *watched, QEvent *event)
{
    // Returning true stops the key from reaching etPhone.
    if (watched == etPhone && event->type() == QEvent::KeyPress &&
        etPhoneKeyPress(static_cast<QKeyEvent *>(event)))
        return true;
    return QDialog::eventFilter(watched, event);
}

void TfmViewDistribUserAdd::cbClick()
{
    // The caller sets the boxes before showing the dialog: that marks nothing.
    if (!isVisible())
        return;
    auto *w = qobject_cast<QWidget *>(sender());
    changed(w ? w : cbEnabled);
}

void TfmViewDistribUserAdd::BtnEnabled()
{
    // A consultant needs a name; the phone is optional but, when given, a whole number.
    const int digits = int(etPhone->text().size());
    // For example, a name of "Kim" with phone "0101234567" (10 digits) enables OK; the same name
    // with "0101" (4 digits) does not; and an empty phone is accepted.
    bnOK->setEnabled(!etName->text().trimmed().isEmpty() && (digits == 0 || digits >= 9));
}

void TfmViewDistribUserAdd::bnOKClick()
{
    // What the operator typed is checked; values read from the server are left as they
    // are (a call server's column may be wider than ours).
    auto typed = [this](QWidget *w) {
        // In add mode every field counts as typed. In edit mode only a field tagged 1 does.
        return !isEditing() || ui::tag(w) == 1;
    };
    if ((typed(etName) &&
         !checkStoredText(this, etName, QStringLiteral("이름"), schema::length::agentName)) ||
        (typed(etPhone) &&
         !checkStoredText(this, etPhone, QStringLiteral("폰번호"), schema::length::agentPhone)))
        return;
    accept();
}

void TfmViewDistribUserAdd::bnCancelClick()
{
    reject();
}
