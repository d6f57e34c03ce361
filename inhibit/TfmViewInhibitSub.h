#pragma once

#include "platform/db/Command.h"
#include "platform/db/Query.h"

#include <QDialog>

class QLineEdit;
class QPushButton;
namespace session {
class Session;
}

// "수신거부 등록": looks one number up in the do-not-call list, adds or deletes it.
// The number is stored and compared as its digits, however it was typed.
class TfmViewInhibitSub : public QDialog
{
    Q_OBJECT
    session::Session &session_; // the run: its connection, settings and working folder

public:
    explicit TfmViewInhibitSub(session::Session &session, QWidget *parent = nullptr);

    // Shows the dialog modally with a number proposed; true when it ended accepted.
    bool open(const QString &number);

    QLineEdit *etNumber;
    QPushButton *bnSearch;
    QPushButton *bnAdd;
    QPushButton *bnDelete;

    db::Query Q3_1; // whether the number is listed: SELECT Id FROM inhibit
    db::Command MyCmd3_1; // its connection inserts or deletes the number and its sources
    bool Changed = false; // the dialog changed the list

    bool IsInhibit(const QString &ANumber);
    void BtnEnable();
    void FormShow();
    void FormClose();
    void etNumberChange();
    void bnSearchClick();
    void bnAddClick();
    void bnDeleteClick();

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void reject() override;

private:
    bool checkFailed_ = false; // the last IsInhibit could not ask the server
};
