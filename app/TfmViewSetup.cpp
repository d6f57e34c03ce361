/*
 * Builds the modal operating-settings dialog: a masked administrator password with a show toggle,
 * a read-only report-source label, four spin boxes of seconds and a send-recordings check box,
 * above the 확인/취소 bar. Each editable control carries a tag. Any change of value sets that
 * control's tag to 1 and enables 확인. Every showing resets all tags to 0 and disables 확인 again, so
 * the tags tell which controls the operator changed since the dialog opened. Callers fill the
 * controls before showing it.
 */
#include "app/TfmViewSetup.h"

#include "core/InputChecks.h"
#include "core/Schema.h"
#include "core/Widgets.h"
#include "platform/ui/Tag.h"
#include "reports/ReportReading.h"
#include "session/Session.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QFrame>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// The range is set before the value, so the starting value is kept inside it: spin(…, 15, 28, 25,
// …) starts at 25. The tooltip set here is the one addRow later copies onto the row's label.
QSpinBox *spin(QWidget *parent, const char *name, int min, int max, int value, const QString &hint)
{
    auto *s = new QSpinBox(parent);
    s->setObjectName(QString::fromLatin1(name));
    s->setRange(min, max);
    s->setSingleStep(1);
    s->setValue(value);
    s->setToolTip(hint);
    s->setAlignment(Qt::AlignRight);
    return s;
}
} // namespace

// The fixed-size hint and the explicit title, menu and close hints leave the window with no resize
// or maximise control.
TfmViewSetup::TfmViewSetup(session::Session &session, QWidget *parent)
    : QDialog(parent,
              Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                  Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint)
    , session_(session)
{
    setObjectName(QStringLiteral("fmViewSetup"));
    setWindowTitle(QStringLiteral("운용환경 설정"));
    setModal(true);

    // The label takes the field's tooltip, so the field's tooltip must be set before the row is
    // added. The buddy ties the label to its field.
    auto addRow = [this](QFormLayout *form, const QString &caption, QWidget *field) {
        auto *label = new QLabel(caption, this);
        label->setBuddy(field);
        label->setToolTip(field->toolTip());
        form->addRow(label, field);
    };

    // Administrator password: masked, with a button that shows it while held down.
    auto *account = new QGroupBox(QStringLiteral("접속계정"), this);
    auto *accountForm = new QFormLayout(account);
    etAdminPassword = new QLineEdit(account);
    etAdminPassword->setObjectName(QStringLiteral("etAdminPassword"));
    etAdminPassword->setAlignment(Qt::AlignCenter);
    etAdminPassword->setEchoMode(QLineEdit::Password);
    // Being checkable, the button stays down until it is pressed again. The toggled connection
    // below switches the echo mode each way.
    bnRevealAdmin = new QToolButton(account);
    bnRevealAdmin->setObjectName(QStringLiteral("bnRevealAdmin"));
    bnRevealAdmin->setText(QStringLiteral("보기"));
    bnRevealAdmin->setCheckable(true);
    bnRevealAdmin->setAccessibleName(QStringLiteral("관리자비번 보기"));
    // The field and button share one zero-margin container so that they fill a single form row
    // beside the caption.
    auto *adminRow = new QWidget(account);
    auto *adminLayout = new QHBoxLayout(adminRow);
    adminLayout->setContentsMargins(0, 0, 0, 0);
    adminLayout->addWidget(etAdminPassword);
    adminLayout->addWidget(bnRevealAdmin);
    auto *adminLabel = new QLabel(QStringLiteral("관리자비번"), account);
    adminLabel->setBuddy(etAdminPassword);
    accountForm->addRow(adminLabel, adminRow);
    // The label's text is worked out from the session here, and again at every showing, so it
    // follows the session's current report source.
    lbReportSource = new QLabel(reports::readFromText(&session_.reportSource()), account);
    lbReportSource->setObjectName(QStringLiteral("lbReportSource"));
    lbReportSource->setTextInteractionFlags(Qt::TextSelectableByMouse);
    auto *reportLabel = new QLabel(QStringLiteral("보고서 조회"), account);
    reportLabel->setBuddy(lbReportSource);
    accountForm->addRow(reportLabel, lbReportSource);
    connect(bnRevealAdmin, &QToolButton::toggled, this, [this](bool on) {
        etAdminPassword->setEchoMode(on ? QLineEdit::Normal : QLineEdit::Password);
    });

    auto *times = new QGroupBox(QStringLiteral("시간설정"), this);
    auto *timesForm = new QFormLayout(times);
    seCallTimeout = spin(times, "seCallTimeout", 15, 28, 25,
                         QStringLiteral("전화를 받을때까지 시간(초),이시간 경과시 다음콜 함"));
    seLmitedTime = spin(times, "seLmitedTime", 1, 50, 20,
                        QStringLiteral("전화 연결  최대시간(초),이시간 경과시 전화 자동 끊음"));
    seDelayTime =
        spin(times, "seDelayTime", 0, 8, 0,
             QStringLiteral("재생후 전화 종료 지연(초),멘트 재생 완료 후 전화 끊기 지연 초"));
    seValidTime = spin(times, "seValidTime", 5, 30, 10,
                       QStringLiteral("일정시간(초) 이상을 유효콜로 인정하는 전화 연결(초)  "));
    addRow(timesForm, QStringLiteral("전화응답 대기시간(초)"), seCallTimeout);
    addRow(timesForm, QStringLiteral("전화연결 최대시간(초)"), seLmitedTime);
    addRow(timesForm, QStringLiteral("멘트 재생후 종료시간(초) "), seDelayTime);
    addRow(timesForm, QStringLiteral("유효콜인정 연결시간(초)"), seValidTime);

    auto *rec = new QGroupBox(QStringLiteral("녹취화일"), this);
    auto *recForm = new QFormLayout(rec);
    cbSendRecFile = new QCheckBox(QStringLiteral("체크시 전송"), rec);
    cbSendRecFile->setObjectName(QStringLiteral("cbSendRecFile"));
    addRow(recForm, QStringLiteral("자동전송"), cbSendRecFile);

    pnBottom = okCancelBar(this, bnOK, bnCancel);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(account);
    layout->addWidget(times);
    layout->addWidget(rec);
    layout->addWidget(pnBottom);
    // The width is at least 380 and the height comes from the layout. A hint of 320×410 becomes a
    // fixed 380×410.
    setFixedSize(sizeHint().expandedTo(QSize(380, 0)));

    // The tags are zeroed before any signal is connected, and the spin boxes got their values
    // before that, so construction marks nothing.
    for (QWidget *w :
         {static_cast<QWidget *>(etAdminPassword), static_cast<QWidget *>(seCallTimeout),
          static_cast<QWidget *>(seLmitedTime), static_cast<QWidget *>(seDelayTime),
          static_cast<QWidget *>(seValidTime), static_cast<QWidget *>(cbSendRecFile)})
        ui::setTag(w, 0);

    connect(etAdminPassword, &QLineEdit::textChanged, this, &TfmViewSetup::etChange);
    for (QSpinBox *s : {seCallTimeout, seLmitedTime, seDelayTime, seValidTime})
        connect(s, &QSpinBox::valueChanged, this, &TfmViewSetup::secChange);
    // Every change of value marks its control, whatever made it: mouse, keyboard or an
    // assistive tool, which toggles the box without a click.
    connect(cbSendRecFile, &QCheckBox::toggled, this, &TfmViewSetup::cbClick);
    connect(bnOK, &QPushButton::clicked, this, &TfmViewSetup::bnOKClick);
    connect(bnCancel, &QPushButton::clicked, this, &TfmViewSetup::bnCancelClick);
}

// Each setter emits its change signal only when the value differs, which marks the control and
// enables 확인. FormShow clears that on showing, so fill must come before show. Filling an open
// dialog makes the filled controls look changed. QSpinBox clamps out-of-range values: a
// callTimeout of 30 shows as 28.
void TfmViewSetup::fill(const Values &values)
{
    etAdminPassword->setText(values.adminPassword);
    seCallTimeout->setValue(values.callTimeout);
    seLmitedTime->setValue(values.limitedTime);
    seDelayTime->setValue(values.delayTime);
    seValidTime->setValue(values.validTime);
}

void TfmViewSetup::showEvent(QShowEvent *event)
{
    // Runs on every showing, including a re-show after the dialog was hidden, so each opening
    // starts unmarked.
    QDialog::showEvent(event);
    FormShow();
}

void TfmViewSetup::FormShow()
{
    for (QWidget *w :
         {static_cast<QWidget *>(etAdminPassword), static_cast<QWidget *>(seCallTimeout),
          static_cast<QWidget *>(seLmitedTime), static_cast<QWidget *>(seDelayTime),
          static_cast<QWidget *>(seValidTime), static_cast<QWidget *>(cbSendRecFile)})
        ui::setTag(w, 0);
    // If the toggle was left down, unchecking it emits toggled(false) and masks the password
    // again.
    bnRevealAdmin->setChecked(false);
    lbReportSource->setText(reports::readFromText(&session_.reportSource()));
    // Until some control changes, 확인 stays disabled and the dialog can only be cancelled or
    // closed.
    bnOK->setEnabled(false);
}

// A tag of 1 stays until the next showing. Editing a value back to what it was still leaves the
// control marked.
void TfmViewSetup::mark(QWidget *control)
{
    ui::setTag(control, 1);
    bnOK->setEnabled(true);
}

void TfmViewSetup::etChange()
{
    mark(etAdminPassword);
}

void TfmViewSetup::secChange()
{
    // sender() is null when this is called directly rather than through a signal, and then nothing
    // is marked.
    if (auto *w = qobject_cast<QWidget *>(sender()))
        mark(w);
}

void TfmViewSetup::cbClick()
{
    mark(cbSendRecFile);
}

void TfmViewSetup::bnOKClick()
{
    // Only a changed password is checked: a stored one is left as the server holds it.
    if (ui::tag(etAdminPassword) == 1 &&
        !checkStoredText(this, etAdminPassword, QStringLiteral("관리자비번"),
                         schema::length::admin))
        return;
    accept();
}

void TfmViewSetup::bnCancelClick()
{
    // Tags are not reset here. They stay as the operator left them until the next showing.
    reject();
}
