#pragma once

#include <QDialog>

class QFrame;
class QPushButton;
class QRadioButton;

// Asks how a list is to be saved: as a spreadsheet or as a text file. The caller shows
// it modally and, after OK, reads whether rbExcel is checked. Every show starts with the
// spreadsheet chosen.
class TfmSaveAs : public QDialog
{
    Q_OBJECT
public:
    explicit TfmSaveAs(QWidget *parent = nullptr);

    QRadioButton *rbExcel;
    QRadioButton *rbText;
    QPushButton *bnOK;
    QPushButton *bnCancel;
    QFrame *pnBottom;

    void FormShow();
    void bnOKClick();
    void bnCancelClick();

protected:
    void showEvent(QShowEvent *event) override;
};
