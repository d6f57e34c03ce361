/*
 * Builds the add/edit dialog of an agent phone and tracks which controls the operator changed.
 * Each edit control carries a tag: 0 on every show, and 1 once it changes in edit mode. The list
 * window fills the controls through fill before showing the dialog, and the change handlers ignore
 * anything that happens while it is hidden. In add mode "확인" follows BtnEnabled's check of name
 * and phone; in edit mode any change enables it. bnOKClick checks the lengths of typed fields only
 * and accepts the dialog when they pass.
 */
#include "agents/TfmViewUserAdd.h"

#include "core/InputChecks.h"
#include "core/Schema.h"
#include "core/Widgets.h"
#include "platform/ui/Tag.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

namespace {
constexpr int baseSlots = 10; // "공용작업" and "1번" to "9번"
}

TfmViewUserAdd::TfmViewUserAdd(QWidget *parent)
    : QDialog(parent,
              Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                  Qt::WindowCloseButtonHint)
{
    setObjectName(QStringLiteral("fmViewUserAdd"));
    setWindowTitle(QStringLiteral("직원추가"));
    setModal(true);

    lbUCode = new QLabel(this);
    lbUCode->setObjectName(QStringLiteral("lbUCode"));
    lbUCode->setAlignment(Qt::AlignCenter);
    lbUCode->setAutoFillBackground(true);
    paintBackground(lbUCode, Qt::white);
    lbUCode->setFrameShape(QFrame::StyledPanel);
    etName = new QLineEdit(this);
    etName->setObjectName(QStringLiteral("etName"));
    etName->setAlignment(Qt::AlignCenter);
    etPhone = new QLineEdit(this);
    etPhone->setObjectName(QStringLiteral("etPhone"));
    etPhone->setAlignment(Qt::AlignCenter);
    // Pasted text is held to digits as well as typed keys.
    etPhone->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), etPhone));
    // Key presses reach etPhoneKeyPress through eventFilter before the line edit handles them.
    etPhone->installEventFilter(this);
    cbJobIndex = new QComboBox(this);
    cbJobIndex->setObjectName(QStringLiteral("cbJobIndex"));
    cbJobIndex->addItem(QStringLiteral("공용작업"));
    // Item 0 is "공용작업" and items 1 to 9 follow it, so an item's index equals its slot number.
    for (int n = 1; n < baseSlots; ++n)
        cbJobIndex->addItem(QStringLiteral("%1번").arg(n));
    cbEnabled = new QCheckBox(QStringLiteral("체크시 허용"), this);
    cbEnabled->setObjectName(QStringLiteral("cbEnabled"));
    cbDenyRing = new QCheckBox(QStringLiteral("체크시 금지"), this);
    cbDenyRing->setObjectName(QStringLiteral("cbDenyRing"));
    // The phone's extension, the group callback requests are given to; empty while the
    // phone takes no callbacks.
    etExtension = new QLineEdit(this);
    etExtension->setObjectName(QStringLiteral("etExtension"));
    etExtension->setAlignment(Qt::AlignCenter);

    auto *form = new QFormLayout;
    auto addRow = [this, form](const QString &caption, QWidget *field) {
        auto *label = new QLabel(caption, this);
        label->setBuddy(field);
        form->addRow(label, field);
    };
    addRow(QStringLiteral("직원코드"), lbUCode);
    addRow(QStringLiteral("이름"), etName);
    addRow(QStringLiteral("폰번호"), etPhone);
    addRow(QStringLiteral("직행작업"), cbJobIndex);
    addRow(QStringLiteral("접속허용"), cbEnabled);
    addRow(QStringLiteral("수신금지"), cbDenyRing);
    addRow(QStringLiteral("분배그룹"), etExtension);

    pnBottom = okCancelBar(this, bnOK, bnCancel);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(pnBottom);
    resize(300, sizeHint().height());
    // Centres the dialog over the parent's geometry; without a parent its position is left as it
    // is.
    if (parent)
        move(parent->geometry().center() - rect().center());

    // Tag 0 means unchanged; FormShow resets the same six controls each time the dialog is shown.
    for (QWidget *w : {static_cast<QWidget *>(etName), static_cast<QWidget *>(etPhone),
                       static_cast<QWidget *>(cbJobIndex), static_cast<QWidget *>(cbEnabled),
                       static_cast<QWidget *>(cbDenyRing), static_cast<QWidget *>(etExtension)})
        ui::setTag(w, 0);

    connect(etName, &QLineEdit::textChanged, this, &TfmViewUserAdd::etNameChange);
    connect(etPhone, &QLineEdit::textChanged, this, &TfmViewUserAdd::etNameChange);
    connect(etExtension, &QLineEdit::textChanged, this, &TfmViewUserAdd::etNameChange);
    connect(cbJobIndex, &QComboBox::currentIndexChanged, this, &TfmViewUserAdd::cbJobIndexChange);
    // A change of state marks the box, whether made by a click, the space bar or an
    // accessibility tool.
    connect(cbEnabled, &QCheckBox::toggled, this, &TfmViewUserAdd::cbClick);
    connect(cbDenyRing, &QCheckBox::toggled, this, &TfmViewUserAdd::cbClick);
    connect(bnOK, &QPushButton::clicked, this, &TfmViewUserAdd::bnOKClick);
    connect(bnCancel, &QPushButton::clicked, this, &TfmViewUserAdd::bnCancelClick);
}

void TfmViewUserAdd::fill(const QString &caption, const Values &values)
{
    // The caption goes first because isEditing reads the mode from it. The setters below may fire
    // change signals, but the handlers return while the dialog is hidden.
    setWindowTitle(caption);
    lbUCode->setText(values.code);
    etName->setText(values.name);
    etPhone->setText(values.phone);
    setJobIndex(values.jobIndex);
    cbEnabled->setChecked(values.enabled);
    cbDenyRing->setChecked(values.denyRing);
    etExtension->setText(values.extension);
}

void TfmViewUserAdd::setJobIndex(int slot)
{
    // Signals are blocked, so rebuilding the list marks nothing. Example: slot 12 drops any items
    // past index 9, adds "10번", "11번" and "12번", and selects index 12. A negative slot selects
    // "공용작업".
    const QSignalBlocker block(cbJobIndex);
    while (cbJobIndex->count() > baseSlots)
        cbJobIndex->removeItem(cbJobIndex->count() - 1);
    for (int n = baseSlots; n <= slot; ++n)
        cbJobIndex->addItem(QStringLiteral("%1번").arg(n));
    cbJobIndex->setCurrentIndex(slot >= 0 ? slot : 0);
}

int TfmViewUserAdd::jobIndex() const
{
    // currentIndex is -1 when nothing is selected, and that reads as slot 0.
    return qMax(0, cbJobIndex->currentIndex());
}

bool TfmViewUserAdd::isEditing() const
{
    // The mode rests only on the caption text that fill was given.
    return windowTitle().contains(QStringLiteral("수정"));
}

void TfmViewUserAdd::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // FormShow runs after the base handling, so the marks and the disabled "확인" are reset on every
    // opening, after fill.
    FormShow();
}

void TfmViewUserAdd::FormShow()
{
    for (QWidget *w : {static_cast<QWidget *>(etName), static_cast<QWidget *>(etPhone),
                       static_cast<QWidget *>(cbJobIndex), static_cast<QWidget *>(cbEnabled),
                       static_cast<QWidget *>(cbDenyRing), static_cast<QWidget *>(etExtension)})
        ui::setTag(w, 0);
    // The button starts disabled in both modes, so even a valid prefilled phone needs one change
    // before it can be confirmed.
    bnOK->setEnabled(false);
}

void TfmViewUserAdd::changed(QWidget *control)
{
    // In edit mode a change marks its control and enables "확인" without checking any value; in add
    // mode the button follows BtnEnabled.
    if (isEditing()) {
        ui::setTag(control, 1);
        bnOK->setEnabled(true);
    } else {
        BtnEnabled();
    }
}

void TfmViewUserAdd::etNameChange()
{
    // Filling the controls before the dialog is shown marks nothing: FormShow clears
    // the marks, and the state of "확인" is settled then.
    if (!isVisible())
        return;
    auto *w = qobject_cast<QWidget *>(sender());
    // sender() is null when this is called directly rather than through a signal, and then etName
    // takes the mark.
    changed(w ? w : etName);
}

bool TfmViewUserAdd::etPhoneKeyPress(QKeyEvent *event)
{
    const QString t = event->text();
    if (t.isEmpty() || event->key() == Qt::Key_Backspace)
        return false; // navigation and editing keys, and Backspace
    // Tab, Enter, Escape and other control keys keep their meaning (Tab moves on).
    const QChar c = t.at(0);
    // Example: Tab gives "\t", which is not printable, so it passes; "a" is printable and not a
    // digit, so it is discarded; "5" passes.
    if (!c.isPrint())
        return false;
    return !(c >= QLatin1Char('0') && c <= QLatin1Char('9'));
}

bool TfmViewUserAdd::eventFilter(QObject *watched, QEvent *event)
{
    // Only key presses on etPhone can be swallowed; every other event goes to the base filter.
    if (watched == etPhone && event->type() == QEvent::KeyPress &&
        etPhoneKeyPress(static_cast<QKeyEvent *>(event)))
        return true;
    return QDialog::eventFilter(watched, event);
}

void TfmViewUserAdd::cbJobIndexChange()
{
    if (isVisible())
        changed(cbJobIndex);
}

void TfmViewUserAdd::cbClick()
{
    // The caller sets the boxes before showing the dialog: that marks nothing.
    if (!isVisible())
        return;
    auto *w = qobject_cast<QWidget *>(sender());
    changed(w ? w : cbEnabled);
}

void TfmViewUserAdd::BtnEnabled()
{
    // Example: a one-letter name with the ten digits "0101234567" enables the button, while a
    // nine-digit phone or an empty name disables it.
    bnOK->setEnabled(!etName->text().isEmpty() && etPhone->text().size() >= 10);
}

void TfmViewUserAdd::bnOKClick()
{
    // What the operator typed is checked; values read from the server are left as they
    // are (a call server's column may be wider than ours).
    auto typed = [this](QWidget *w) {
        // In add mode every field counts as typed; in edit mode only the fields marked 1 by
        // changed do.
        return !isEditing() || ui::tag(w) == 1;
    };
    // The checks run in the order name, phone, extension and stop at the first failure, which
    // leaves the dialog open.
    if ((typed(etName) &&
         !checkStoredText(this, etName, QStringLiteral("이름"), schema::length::agentName)) ||
        (typed(etPhone) &&
         !checkStoredText(this, etPhone, QStringLiteral("폰번호"), schema::length::agentPhone)) ||
        (typed(etExtension) &&
         !checkStoredText(this, etExtension, QStringLiteral("분배그룹"),
                          schema::length::agentExtension)))
        return;
    accept();
}

void TfmViewUserAdd::bnCancelClick()
{
    reject();
}
