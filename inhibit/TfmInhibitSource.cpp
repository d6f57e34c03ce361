/*
 * Builds and runs the source dialog: a name combo, an optional expiry date and an optional refresh
 * period, each optional editor enabled only by its check box. The caller calls prepare before each
 * showing, which resets every field and chooses between a typed name (add) and a pick among the
 * listed names (replace). After the dialog is accepted, the caller reads sourceName, expires and
 * refreshDays. bnOkClick refuses to close while nameProblem objects to the trimmed name, so an
 * accepted dialog always has a name that passed those checks.
 */
#include "inhibit/TfmInhibitSource.h"

#include "core/InputChecks.h"
#include "inhibit/InhibitSources.h"
#include "platform/ui/Prompt.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>

TfmInhibitSource::TfmInhibitSource(QWidget *parent)
    : QDialog(parent,
              Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                  Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint)
{
    setObjectName(QStringLiteral("fmInhibitSource"));
    setWindowTitle(QStringLiteral("수신거부 출처"));
    setModal(true);

    auto *nameCaption = new QLabel(QStringLiteral("출처 이름"), this);
    cbName = new QComboBox(this);
    cbName->setObjectName(QStringLiteral("cbName"));
    cbName->setMinimumWidth(220);
    nameCaption->setBuddy(cbName);
    ckExpires = new QCheckBox(QStringLiteral("만료일"), this);
    ckExpires->setObjectName(QStringLiteral("ckExpires"));
    dtExpires = new QDateEdit(this);
    dtExpires->setObjectName(QStringLiteral("dtExpires"));
    dtExpires->setCalendarPopup(true);
    dtExpires->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    dtExpires->setAccessibleName(QStringLiteral("만료일"));
    ckRefresh = new QCheckBox(QStringLiteral("정기 갱신 주기(일)"), this);
    ckRefresh->setObjectName(QStringLiteral("ckRefresh"));
    seRefreshDays = new QSpinBox(this);
    seRefreshDays->setObjectName(QStringLiteral("seRefreshDays"));
    // While checked, the period is 1 to 366 days. refreshDays turns an unchecked box into 0, so
    // the spin box never has to hold the "not refreshed" value.
    seRefreshDays->setRange(1, 366);
    seRefreshDays->setValue(30);
    seRefreshDays->setAccessibleName(QStringLiteral("정기 갱신 주기(일)"));
    bnOk = new QPushButton(QStringLiteral("확인"), this);
    bnOk->setObjectName(QStringLiteral("bnOk"));
    bnOk->setDefault(true);
    bnCancel = new QPushButton(QStringLiteral("취소"), this);
    bnCancel->setObjectName(QStringLiteral("bnCancel"));

    auto *grid = new QGridLayout(this);
    grid->addWidget(nameCaption, 0, 0);
    grid->addWidget(cbName, 0, 1);
    grid->addWidget(ckExpires, 1, 0);
    grid->addWidget(dtExpires, 1, 1);
    grid->addWidget(ckRefresh, 2, 0);
    grid->addWidget(seRefreshDays, 2, 1);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(bnOk);
    buttons->addWidget(bnCancel);
    grid->addLayout(buttons, 3, 0, 1, 2);

    // prepare also disables both editors itself, because setChecked(false) on a box that is
    // already unchecked emits no toggled signal.
    connect(ckExpires, &QCheckBox::toggled, dtExpires, &QWidget::setEnabled);
    connect(ckRefresh, &QCheckBox::toggled, seRefreshDays, &QWidget::setEnabled);
    connect(bnOk, &QPushButton::clicked, this, &TfmInhibitSource::bnOkClick);
    connect(bnCancel, &QPushButton::clicked, this, &QDialog::reject);
}

void TfmInhibitSource::prepare(bool replace, const QString &proposed, const QStringList &names,
                               const QDate &today)
{
    replace_ = replace;
    setWindowTitle(replace ? QStringLiteral("출처 교체") : QStringLiteral("수신거부 출처"));
    cbName->clear();
    // A replace may only pick an existing source, so the combo is not editable there. An add lets
    // any name be typed, with the existing names offered.
    cbName->setEditable(!replace);
    cbName->addItems(names);
    if (replace) {
        const int at = cbName->findText(proposed);
        // A proposed name that is not among names falls back to the first entry. For example, a
        // proposal of 전체 is not found (-1), so index 0 is chosen.
        cbName->setCurrentIndex(at >= 0 ? at : 0);
    } else {
        cbName->setEditText(proposed);
    }
    ckExpires->setChecked(false);
    dtExpires->setEnabled(false);
    // An expiry cannot be set before today. The default is one month ahead, so a dialog opened on
    // the 15th proposes the 15th of next month.
    dtExpires->setMinimumDate(today);
    dtExpires->setDate(today.addMonths(1));
    ckRefresh->setChecked(false);
    seRefreshDays->setEnabled(false);
    seRefreshDays->setValue(30);
}

QString TfmInhibitSource::sourceName() const
{
    // Trimmed, so a name made only of blanks counts as empty in nameProblem.
    return cbName->currentText().trimmed();
}

QDate TfmInhibitSource::expires() const
{
    return ckExpires->isChecked() ? dtExpires->date() : QDate();
}

int TfmInhibitSource::refreshDays() const
{
    return ckRefresh->isChecked() ? seRefreshDays->value() : 0;
}

QString TfmInhibitSource::nameProblem(const QString &name)
{
    // The checks run in order: an empty name, then the reserved noSourceName, then
    // storedTextProblem with the 64-character sourceNameChars limit. The first problem found is
    // returned.
    if (name.isEmpty())
        return QStringLiteral("출처 이름을 입력하십시오.");
    if (name == inhibit::noSourceName())
        return QStringLiteral("[%1]은 출처 이름으로 쓸 수 없습니다.").arg(name);
    return storedTextProblem(QStringLiteral("출처 이름"), name, inhibit::sourceNameChars);
}

void TfmInhibitSource::bnOkClick()
{
    const QString problem = nameProblem(sourceName());
    if (!problem.isEmpty()) {
        // The dialog stays open, so the user can correct the name and press OK again.
        ui::Prompt::current().warning(this, problem);
        return;
    }
    accept();
}
