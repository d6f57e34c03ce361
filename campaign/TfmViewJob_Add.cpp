/*
 * Builds the small modal dialog for editing a job's name: a heading bar, a grey read-only label
 * for the job's position, the name field and an OK/Cancel bar centred at the bottom. The name
 * field's tag is its changed mark. Showing the dialog resets the mark to 0 and disables OK, and
 * any edit sets it to 1 and enables OK. OK checks the name only when it is marked, then accepts.
 * The caller reads the field and its mark once the dialog has ended.
 */
#include "campaign/TfmViewJob_Add.h"

#include "core/InputChecks.h"
#include "core/Schema.h"
#include "core/Widgets.h"
#include "platform/ui/Tag.h"

#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

TfmViewJob_Add::TfmViewJob_Add(QWidget *parent)
    : QDialog(parent,
              Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                  Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint)
{
    setObjectName(QStringLiteral("fmViewJob_Add"));
    setWindowTitle(QStringLiteral("fmViewJob_Add")); // the caller always sets its own
    setModal(true);

    // Heading of the panel: an icon and "일반".
    auto *heading = new QFrame(this);
    heading->setObjectName(QStringLiteral("pnTitle"));
    paintBackground(heading, BarColour);
    auto *headingLayout = new QHBoxLayout(heading);
    headingLayout->setContentsMargins(6, 3, 6, 3);
    auto *icon = new QLabel(heading);
    icon->setPixmap(style()->standardIcon(QStyle::SP_FileDialogDetailedView).pixmap(16, 16));
    auto *headingText = new QLabel(QStringLiteral("일반"), heading);
    headingText->setStyleSheet(QStringLiteral("color: white; font-weight: bold;"));
    headingLayout->addWidget(icon);
    headingLayout->addWidget(headingText, 1);

    Label13 = new QLabel(QStringLiteral("작업순번"), this);
    Label13->setObjectName(QStringLiteral("Label13"));
    lbjod_Id = new QLabel(this);
    lbjod_Id->setObjectName(QStringLiteral("lbjod_Id"));
    lbjod_Id->setAlignment(Qt::AlignCenter);
    // Without auto-fill the label paints no background, and the silver Window colour set next
    // would never show.
    lbjod_Id->setAutoFillBackground(true);
    QPalette silver = lbjod_Id->palette();
    silver.setColor(QPalette::Window, QColor(192, 192, 192));
    lbjod_Id->setPalette(silver);
    lbjod_Id->setMinimumHeight(22);
    lbjod_Id->setAccessibleName(QStringLiteral("작업순번"));
    Label13->setBuddy(lbjod_Id);

    Label14 = new QLabel(QStringLiteral("작업이름"), this);
    Label14->setObjectName(QStringLiteral("Label14"));
    etjob_subject = new QLineEdit(this);
    etjob_subject->setObjectName(QStringLiteral("etjob_subject"));
    etjob_subject->setAlignment(Qt::AlignCenter);
    Label14->setBuddy(etjob_subject);

    auto *fields = new QGridLayout;
    fields->setContentsMargins(10, 10, 10, 10);
    fields->setVerticalSpacing(8);
    fields->addWidget(Label13, 0, 0);
    fields->addWidget(lbjod_Id, 0, 1);
    fields->addWidget(Label14, 1, 0);
    fields->addWidget(etjob_subject, 1, 1);

    pnMenu = new QFrame(this);
    pnMenu->setObjectName(QStringLiteral("pnMenu"));
    bnOK = new QPushButton(QStringLiteral("등록"), pnMenu);
    bnOK->setObjectName(QStringLiteral("bnOK"));
    bnOK->setFixedWidth(70);
    bnCancel = new QPushButton(QStringLiteral("취소"), pnMenu);
    bnCancel->setObjectName(QStringLiteral("bnCancel"));
    bnCancel->setFixedWidth(70);
    auto *menu = new QHBoxLayout(pnMenu);
    menu->setSpacing(2);
    menu->addWidget(bnOK);
    menu->addWidget(bnCancel);
    menu->addStretch();

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(heading);
    layout->addLayout(fields);
    layout->addStretch();
    layout->addWidget(pnMenu);
    // The size is fixed, but it grows past 229×179 when the laid-out contents need more room.
    setFixedSize(QSize(229, 179).expandedTo(sizeHint()));

    // Starts unmarked. This is set before the signal is connected, so it does not count as an
    // edit.
    setTag(etjob_subject, 0);
    connect(etjob_subject, &QLineEdit::textChanged, this, &TfmViewJob_Add::etjob_Change);
    connect(bnOK, &QPushButton::clicked, this, &TfmViewJob_Add::bnOKClick);
    connect(bnCancel, &QPushButton::clicked, this, &TfmViewJob_Add::bnCancelClick);

    // Runs after setFixedSize, so the centring in FormCreate uses the dialog's final width.
    FormCreate();
}

int TfmViewJob_Add::tag(const QWidget *control)
{
    // An unset tag property converts to 0, which means unmarked.
    return control->property(ui::TagProperty).toInt();
}

void TfmViewJob_Add::setTag(QWidget *control, int value)
{
    control->setProperty(ui::TagProperty, value);
}

void TfmViewJob_Add::FormCreate()
{
    // The button pair sits in the middle of the bottom bar.
    const int margin = qMax(0, (width() - (bnOK->width() + 1) * 2) / 2);
    pnMenu->layout()->setContentsMargins(margin, 6, 0, 6);
}

void TfmViewJob_Add::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // Because this follows the base class's showEvent, the reset below happens after the caller
    // has already put the stored name in the field with setText.
    FormShow();
}

void TfmViewJob_Add::FormShow()
{
    // Runs after the caller has filled the name, so filling it is no change.
    bnOK->setEnabled(false);
    setTag(etjob_subject, 0);
    etjob_subject->setFocus();
}

void TfmViewJob_Add::etjob_Change()
{
    // Any edit marks the field, even one that restores the original text.
    setTag(etjob_subject, 1);
    bnOK->setEnabled(true);
}

void TfmViewJob_Add::bnOKClick()
{
    // Only a changed name is checked: a stored one is left as the server holds it.
    if (tag(etjob_subject) == 1 &&
        !checkStoredText(this, etjob_subject, QStringLiteral("작업이름"),
                         schema::length::jobSubject))
        return;
    accept();
}

void TfmViewJob_Add::bnCancelClick()
{
    reject();
}
