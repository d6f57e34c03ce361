#pragma once

#include <QDialog>
#include <QString>

class QCheckBox;
class QFrame;
class QKeyEvent;
class QLabel;
class QLineEdit;
class QPushButton;

// The add/edit dialog of a distribution consultant (a row of `user2`). Like the
// agent phone dialog it runs no SQL: the consultant window fills it and builds its
// statement from the controls and their changed marks. It edits exactly when its
// caption contains "수정".
class TfmViewDistribUserAdd : public QDialog
{
    Q_OBJECT
public:
    explicit TfmViewDistribUserAdd(QWidget *parent = nullptr);

    // What the dialog shows when it opens: the caption (its mode) and the consultant's
    // values.
    struct Values
    {
        QString code;
        QString name;
        QString phone;
        bool enabled = true;
        bool distribute = true;
    };
    void fill(const QString &caption, const Values &values);

    QLabel *lbUCode;
    QLineEdit *etName;
    QLineEdit *etPhone;
    QCheckBox *cbEnabled;
    QCheckBox *cbDistribute;
    QPushButton *bnOK;
    QPushButton *bnCancel;
    QFrame *pnBottom;

    bool isEditing() const;

    void etNameChange();
    bool etPhoneKeyPress(QKeyEvent *event); // true: the key is discarded
    void cbClick();
    void bnOKClick();
    void bnCancelClick();
    void BtnEnabled();

protected:
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void FormShow();

private:
    void changed(QWidget *control);
};
