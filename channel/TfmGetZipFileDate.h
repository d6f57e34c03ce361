#pragma once

#include <QDialog>

class QDateEdit;
class QFrame;
class QPushButton;

// A plain modal date prompt: "받기" closes it with OK, "취소" with cancel. The caller
// reads dtZipDate.
class TfmGetZipFileDate : public QDialog
{
    Q_OBJECT
public:
    explicit TfmGetZipFileDate(QWidget *parent = nullptr);

    QDateEdit *dtZipDate;
    QFrame *pnBottom;
    QPushButton *bnOK;
    QPushButton *bnCancel;

    void FormShow();
    void bnOKClick();
    void bnCancelClick();

protected:
    void showEvent(QShowEvent *event) override;
};
