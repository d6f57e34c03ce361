#pragma once

#include "platform/db/Connection.h"
#include "platform/db/Query.h"

#include <QDialog>

class QCheckBox;
class QLineEdit;
class QPushButton;
class QFrame;
namespace session {
class Session;
}

// The login: checks the operator against the directory database on a connection of
// its own and takes the call server's address from it into the session.
class TfmLogin : public QDialog
{
    Q_OBJECT
public:
    explicit TfmLogin(session::Session &session, QWidget *parent = nullptr);

    void setDirectory(const db::ConnectionSettings &settings) { directory_ = settings; }
    // Set when the settings file is missing or incomplete: the login then says so
    // instead of connecting anywhere.
    void setSettingsProblem(const QString &text) { settingsProblem_ = text; }
    const session::Session &session() const { return session_; }

    QLineEdit *etId;
    QLineEdit *etPassword;
    QCheckBox *cbSaveLogin;
    QLineEdit *etAdmin;
    QPushButton *bnOK;
    QPushButton *bnCancel;
    QFrame *pnBottom;

    db::Connection C1; // the directory database, only while the login runs
    db::Query Q11; // reads the operator's call server address (ip) from manager and server

    void bnOKClick();
    void bnCancelClick();

private:
    QString shownStatement() const;

    db::ConnectionSettings directory_;
    QString settingsProblem_;
    session::Session &session_;
};
