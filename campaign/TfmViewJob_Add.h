#pragma once

#include <QDialog>

class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;

// The small dialog in which the operator edits a job's name. It runs no SQL: the
// job list fills it, shows it modally and writes the name when the dialog ends with
// OK and the name carries its changed mark.
class TfmViewJob_Add : public QDialog
{
    Q_OBJECT
public:
    explicit TfmViewJob_Add(QWidget *parent = nullptr);

    QLabel *Label13;
    QLabel *lbjod_Id; // the job's position in the caller's list
    QLabel *Label14;
    QLineEdit *etjob_subject;
    QFrame *pnMenu;
    QPushButton *bnOK;
    QPushButton *bnCancel;

    // The changed mark (the control's tag): 0 when shown, 1 once edited.
    static int tag(const QWidget *control);
    static void setTag(QWidget *control, int value);

    void FormCreate();
    void FormShow();
    void etjob_Change();
    void bnOKClick();
    void bnCancelClick();

protected:
    void showEvent(QShowEvent *event) override;
};
