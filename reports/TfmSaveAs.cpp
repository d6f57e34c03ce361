/*
 * Implements a fixed-size modal dialog with a group box of two radio buttons and an OK/Cancel bar.
 * OK accepts and Cancel rejects. Each show goes through FormShow(), which resets the choice to the
 * spreadsheet and centres the dialog on the window that opened it.
 */
#include "reports/TfmSaveAs.h"

#include "core/Widgets.h"

#include <QApplication>
#include <QFrame>
#include <QGroupBox>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

TfmSaveAs::TfmSaveAs(QWidget *parent)
    : QDialog(parent,
              Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                  Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint)
{
    setObjectName(QStringLiteral("fmSaveAs"));
    setWindowTitle(QStringLiteral("저장방법 선택"));
    setModal(true);

    auto *choice = new QGroupBox(this);
    rbExcel = new QRadioButton(QStringLiteral("엑셀(EXCEL)로 저장"), choice);
    rbExcel->setObjectName(QStringLiteral("rbExcel"));
    rbText = new QRadioButton(QStringLiteral("텍스트(TEXT)로 저장"), choice);
    rbText->setObjectName(QStringLiteral("rbText"));
    // The two buttons are exclusive because they share the group box as their parent.
    rbExcel->setChecked(true);
    auto *choiceLayout = new QVBoxLayout(choice);
    choiceLayout->addWidget(rbExcel);
    choiceLayout->addWidget(rbText);

    // okCancelBar sets bnOK and bnCancel, so bnOK can only be used after this call.
    pnBottom = okCancelBar(this, bnOK, bnCancel);
    bnOK->setDefault(true);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(choice);
    layout->addWidget(pnBottom);
    // Fixed to the layout's size, but at least 260 pixels wide.
    setFixedSize(sizeHint().expandedTo(QSize(260, 0)));

    connect(bnOK, &QPushButton::clicked, this, &TfmSaveAs::bnOKClick);
    connect(bnCancel, &QPushButton::clicked, this, &TfmSaveAs::bnCancelClick);
}

void TfmSaveAs::showEvent(QShowEvent *event)
{
    // The base class runs first; FormShow() then moves the dialog that is already shown.
    QDialog::showEvent(event);
    FormShow();
}

void TfmSaveAs::FormShow()
{
    rbExcel->setChecked(true);
    rbExcel->setFocus();
    // Centred on the window that asks (the active one), else on the main window.
    QWidget *owner = QApplication::activeWindow();
    // While this dialog is being shown it can itself be the active window; the parent is used
    // instead.
    if (!owner || owner == this)
        owner = parentWidget();
    if (owner)
        move(owner->window()->frameGeometry().center() - rect().center());
}

void TfmSaveAs::bnOKClick()
{
    accept();
}

void TfmSaveAs::bnCancelClick()
{
    reject();
}
