/*
 * Shows a fixed-size dialog for choosing one date. The date edit opens a calendar popup, displays
 * yyyy-MM-dd and starts at today's date. Below it, a bottom frame holds the receive and cancel
 * buttons: the first accepts the dialog and the second rejects it. After an accepted result, the
 * caller reads the chosen date from dtZipDate. Each time the dialog is shown, focus goes to the
 * date edit.
 */
#include "channel/TfmGetZipFileDate.h"

#include "platform/ui/Layout.h"

#include <QDate>
#include <QDateEdit>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

TfmGetZipFileDate::TfmGetZipFileDate(QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("fmGetZipFileDate"));
    setWindowTitle(QStringLiteral("일별녹취 압축화일로 받기"));
    // The fixed-size hint gives a non-resizable frame on Windows; setFixedSize at the end fixes
    // the size itself.
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint);

    auto *layout = new QVBoxLayout(this);
    auto *row = new QHBoxLayout;
    auto *caption = new QLabel(QStringLiteral("압축일자"), this);
    // Today's date is set once, at construction, so a dialog that is kept and shown again keeps
    // the last date chosen.
    dtZipDate = new QDateEdit(QDate::currentDate(), this);
    dtZipDate->setObjectName(QStringLiteral("dtZipDate"));
    dtZipDate->setCalendarPopup(true);
    dtZipDate->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    caption->setBuddy(dtZipDate);
    row->addStretch();
    row->addWidget(caption);
    row->addWidget(dtZipDate);
    row->addStretch();
    layout->addLayout(row);

    pnBottom = new QFrame(this);
    pnBottom->setObjectName(QStringLiteral("pnBottom"));
    auto *bar = new QHBoxLayout(pnBottom);
    bnOK = new QPushButton(QStringLiteral("받기"), pnBottom);
    bnOK->setObjectName(QStringLiteral("bnOK"));
    // As the default button, it is pressed by Enter anywhere in the dialog.
    bnOK->setDefault(true);
    bnCancel = new QPushButton(QStringLiteral("취소"), pnBottom);
    bnCancel->setObjectName(QStringLiteral("bnCancel"));
    bar->addWidget(bnOK);
    bar->addWidget(bnCancel);
    layout->addWidget(pnBottom);
    ui::centrePair(pnBottom, bnOK, bnCancel);

    connect(bnOK, &QPushButton::clicked, this, &TfmGetZipFileDate::bnOKClick);
    connect(bnCancel, &QPushButton::clicked, this, &TfmGetZipFileDate::bnCancelClick);
    setFixedSize(280, 110);
}

void TfmGetZipFileDate::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // FormShow runs after the base show handling, so the focus is set once the dialog is being
    // shown.
    FormShow();
}

void TfmGetZipFileDate::FormShow()
{
    dtZipDate->setFocus();
}

void TfmGetZipFileDate::bnOKClick()
{
    accept();
}

void TfmGetZipFileDate::bnCancelClick()
{
    reject();
}
