#pragma once

#include "platform/db/Command.h"
#include "platform/db/Query.h"
#include "platform/grid/DataSource.h"

#include <QStringList>
#include <QWidget>

class QComboBox;
class QDateEdit;
class QLabel;
class QPushButton;
class QRadioButton;

namespace grid {
class DbGrid;
}

class TfmViewDistribSetUp;
class TfmViewDistribUser;
namespace session {
class Session;
}

// Lead reception and distribution ("접수분배창"): the leads received since a chosen
// day beside the consultants taking part in distribution. Selected leads are handed
// to the selected consultants in rotation and taken back; all leads can be deleted,
// exported, and the distribution settings edited.
class TfmViewAdmit : public QWidget
{
    Q_OBJECT
    session::Session &session_; // the run: its connection, settings and working folder

public:
    explicit TfmViewAdmit(session::Session &session, QWidget *parent = nullptr);

    // Private window message 1026 and the code that asks for both lists again.
    static constexpr int WM_USER_2 = 1026;
    static constexpr int RefreshLists = 32770;

    QComboBox *cbTerm;
    QDateEdit *dpFrom;
    QRadioButton *rbViewUnDistribute;
    QRadioButton *rbViewAllData;
    QPushButton *bnSearch_CallData;
    QPushButton *bnViewUser;
    QPushButton *bnSaveExcel;
    QPushButton *bnClear;
    QPushButton *bnSetup;
    grid::DbGrid *G2_1;
    QLabel *lbCounter1;
    QPushButton *bnReturn;
    QPushButton *bnTransfer;
    grid::DbGrid *G2_2;
    QLabel *lbCounter2;

    db::Query Q2_1; // the leads of `admit` since dpFrom with captions and names
    db::Query Q2_2; // the consultants of `user2` taking part, with their lead counts
    db::Query Q2_Temp; // scratch: period presets and the settings of `cnt2` and `result2`
    db::Command MyCmd2; // every change: distribution, take-back, delete, settings
    grid::DataSource S2_1; // binds Q2_1 to G2_1
    grid::DataSource S2_2; // binds Q2_2 to G2_2

    QString Key_Sort = QStringLiteral("Id");
    QString Id_Sort = QStringLiteral("desc");
    int UserCnt1 = 0; // selected leads without a consultant
    int UserCnt2 = 0; // selected leads with a consultant

    // The dialogs this window shows; fmViewDistribSetUp / fmViewDistribUser unless set.
    void setDialogs(TfmViewDistribSetUp *setup, TfmViewDistribUser *users)
    {
        setup_ = setup;
        users_ = users;
    }

    void Query1();
    void Query2();
    void SetTerm(int ATermIndex);
    QStringList GetEnableUCodeList() const;
    void GetDistributeUserCount();
    void DistributeEnabled();
    void ViewEditSetUp();

    void FormCreate();
    void FormShow();
    void cbTermChange(int index);
    void dpFromChange();
    void rbViewUnDistributeClick();
    void rbViewAllDataClick();
    void bnSearch_CallDataClick();
    void G2_1HeaderClick(int column);
    void G2_1SelectCell();
    void G2_2SelectCell();
    void bnTransferClick();
    void bnReturnClick();
    void bnClearClick();
    void bnSaveExcelClick();
    void bnSetupClick();
    void bnViewUserClick();

    // The private window message: WParam 32770 re-reads both lists, others are ignored.
    void WndUserMsg(int message, int wParam);
    void PostUserMsg(int message, int wParam); // queued to the window itself

protected:
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QString fromDate() const;
    TfmViewDistribSetUp *setupDialog() const;
    TfmViewDistribUser *usersDialog() const;

    TfmViewDistribSetUp *setup_ = nullptr;
    TfmViewDistribUser *users_ = nullptr;
};
