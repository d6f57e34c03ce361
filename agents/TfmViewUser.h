#pragma once

#include "platform/db/Command.h"
#include "platform/db/Query.h"
#include "platform/grid/DataSource.h"

#include <QWidget>

class QLabel;
class QLineEdit;
class QPushButton;

namespace grid {
class DbGrid;
class RecordPositionLabel;
} // namespace grid

class TfmViewUserAdd;
namespace session {
class Session;
}

// The agent phones ("폰등록"): every row of `user` with its live activity; the job
// slot and the connect permission are edited in place, phones are added, edited and
// deleted through TfmViewUserAdd, and the list is exported to a spreadsheet.
class TfmViewUser : public QWidget
{
    Q_OBJECT
    session::Session &session_; // the run: its connection, settings and working folder

public:
    explicit TfmViewUser(session::Session &session, QWidget *parent = nullptr);

    static constexpr int LastUserCode = 24;

    QLineEdit *etEdited;
    QPushButton *bnAddUser;
    QPushButton *bnEditUser;
    QPushButton *bnDeleteUser;
    QPushButton *bnSaveToTextFile;
    grid::DbGrid *G21;
    grid::RecordPositionLabel *lbCounter;

    db::Query Q2_21; // the agent phones with activity caption and elapsed time; posts to `user`
    db::Query Q2_22; // every row of `user` by code, to find the next free agent code
    db::Command MyCmd2_21; // inserts, updates and deletes rows of `user`
    grid::DataSource S1; // binds Q2_21 to G21 and lbCounter

    bool Edited = false;

    // The dialog this window fills; fmViewUserAdd unless set otherwise.
    void setEditDialog(TfmViewUserAdd *dialog) { dialog_ = dialog; }

    void Query();
    // The next free agent code "01".."24"; empty when all are used or the lookup
    // failed (then *ok is false and the error has been shown).
    QString GetNewUserCode(bool *ok = nullptr);

    void FormCreate();
    void FormShow();
    void FormClose();
    void FormCloseQuery();
    void S1DataChange();
    void G21ApplyEditText();
    QString NxDBTextColumn3GetDrawText(const db::Query &query, int row) const;
    void bnAddUserClick();
    void bnEditUserClick();
    void bnDeleteUserClick();
    void bnSaveToTextFileClick();

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    TfmViewUserAdd *dialog() const;
    void postInPlaceEdits();

    TfmViewUserAdd *dialog_ = nullptr;
};
