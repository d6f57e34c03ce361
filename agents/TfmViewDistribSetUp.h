#pragma once

#include <QDialog>
#include <QHash>
#include <QString>

class QFrame;
class QLineEdit;
class QPushButton;
class QToolButton;

// The distribution settings dialog: the administrator password of `cnt2` and the
// captions of the second-stage results. It runs no SQL; the lead distribution window
// fills it and writes back the edits whose changed mark is set.
class TfmViewDistribSetUp : public QDialog
{
    Q_OBJECT
public:
    explicit TfmViewDistribSetUp(QWidget *parent = nullptr);

    QLineEdit *etAdminPassword;
    QToolButton *bnRevealAdmin;
    QLineEdit *etR1;
    QLineEdit *etR2;
    QLineEdit *etR3;
    QLineEdit *etR4;
    QLineEdit *etR5;
    QLineEdit *etR6;
    QPushButton *bnOK;
    QPushButton *bnCancel;
    QFrame *pnBottom;

    // etR1 .. etR6 by number 1 to 6.
    QLineEdit *caption(int number) const;

    // What the dialog shows when it opens: the administrator password and the result
    // captions by their number (1 to 6; a number not given is shown empty).
    void fill(const QString &adminPassword, const QHash<int, QString> &captions);

    void etChange();
    void bnOKClick();
    void bnCancelClick();

protected:
    void showEvent(QShowEvent *event) override;
    void FormShow();
};
