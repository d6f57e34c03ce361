#pragma once

#include <QDialog>
#include <QString>

class QCheckBox;
class QComboBox;
class QFrame;
class QKeyEvent;
class QLabel;
class QLineEdit;
class QPushButton;

// The add/edit dialog of an agent phone. It runs no SQL: the list window fills its
// controls, shows it, and builds its statement from the controls and their changed
// marks. The caption says the mode: it edits exactly when it contains "수정".
class TfmViewUserAdd : public QDialog
{
    Q_OBJECT
public:
    explicit TfmViewUserAdd(QWidget *parent = nullptr);

    // What the dialog shows when it opens: the caption (its mode) and the phone's values.
    struct Values
    {
        QString code;
        QString name;
        QString phone;
        int jobIndex = 0;
        bool enabled = true;
        bool denyRing = false;
        QString extension;
    };
    void fill(const QString &caption, const Values &values);

    QLabel *lbUCode;
    QLineEdit *etName;
    QLineEdit *etPhone;
    QComboBox *cbJobIndex;
    QCheckBox *cbEnabled;
    QCheckBox *cbDenyRing;
    QLineEdit *etExtension; // "분배그룹": user.extension, the phone's callback group
    QPushButton *bnOK;
    QPushButton *bnCancel;
    QFrame *pnBottom;

    // The job slot: the item index of cbJobIndex. The list offers "공용작업" and
    // "1번" to "9번"; a phone on a higher slot gets the items up to its slot, so the
    // index still is the slot and an edit keeps it.
    void setJobIndex(int slot);
    int jobIndex() const;

    bool isEditing() const;

    void etNameChange();
    bool etPhoneKeyPress(QKeyEvent *event); // true: the key is discarded
    void cbJobIndexChange();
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
