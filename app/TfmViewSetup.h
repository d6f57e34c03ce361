#pragma once

#include <QDialog>

class QCheckBox;
class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;
class QToolButton;
namespace session {
class Session;
}

// The operating settings dialog. It only collects values; its caller fills it,
// and writes back the fields whose changed mark is set.
class TfmViewSetup : public QDialog
{
    Q_OBJECT
public:
    explicit TfmViewSetup(session::Session &session, QWidget *parent = nullptr);

    QLineEdit *etAdminPassword;
    QToolButton *bnRevealAdmin;
    QLabel *lbReportSource; // where the report windows read from (the settings file decides)
    QSpinBox *seCallTimeout;
    QSpinBox *seLmitedTime;
    QSpinBox *seDelayTime;
    QSpinBox *seValidTime;
    QCheckBox *cbSendRecFile;
    QPushButton *bnOK;
    QPushButton *bnCancel;
    QFrame *pnBottom;

    // What the dialog shows when it opens: the stored operating settings.
    struct Values
    {
        QString adminPassword;
        int callTimeout = 0;
        int limitedTime = 0;
        int delayTime = 0;
        int validTime = 0;
    };
    void fill(const Values &values);

    void etChange();
    void secChange();
    void cbClick();
    void bnOKClick();
    void bnCancelClick();

protected:
    void showEvent(QShowEvent *event) override;
    void FormShow();

private:
    void mark(QWidget *control);

    session::Session &session_;
};
