#pragma once

#include "platform/db/Command.h"
#include "platform/db/Query.h"
#include "platform/grid/DataSource.h"

#include <QDialog>

class QLineEdit;
class QPushButton;

namespace grid {
class DbGrid;
class RecordPositionLabel;
} // namespace grid

class TfmViewDistribUserAdd;
namespace session {
class Session;
}

// The distribution consultants ("분배직원등록"): the rows of `user2`, whose connect
// and distribution permissions are ticked in place; consultants are added, edited
// and deleted through TfmViewDistribUserAdd. Shown modally by the lead distribution
// window.
class TfmViewDistribUser : public QDialog
{
    Q_OBJECT
    session::Session &session_; // the run: its connection, settings and working folder

public:
    explicit TfmViewDistribUser(session::Session &session, QWidget *parent = nullptr);

    static constexpr int LastCode = 99;

    QLineEdit *etEdited;
    QPushButton *bnAddUser;
    QPushButton *bnEditUser;
    QPushButton *bnDeleteUser;
    grid::DbGrid *G21;
    grid::RecordPositionLabel *lbCounter;

    db::Query Q2_21; // the consultants of `user2` in Id order; posts in-place edits to `user2`
    db::Query Q2_22; // every consultant code, to find the next free one
    db::Command MyCmd2_21; // inserts, updates and deletes rows of `user2`
    grid::DataSource S1; // binds Q2_21 to G21 and lbCounter

    bool Edited = false;

    void setEditDialog(TfmViewDistribUserAdd *dialog) { dialog_ = dialog; }

    void Query();
    QString GetNewUserCode(bool *ok = nullptr);

    void FormShow();
    void FormClose();
    void FormCloseQuery();
    void S1DataChange();
    void G21ApplyEditText();
    void bnAddUserClick();
    void bnEditUserClick();
    void bnDeleteUserClick();

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    TfmViewDistribUserAdd *dialog() const;
    void postInPlaceEdits();

    TfmViewDistribUserAdd *dialog_ = nullptr;
};
