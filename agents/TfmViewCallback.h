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

namespace grid {
class DbGrid;
}
namespace session {
class Session;
}

// Callback requests ("콜백자료"): the callback requests of a period beside the agent
// phones with their counts. Selected requests are handed to the selected agents'
// distribution groups in rotation and taken back; the list is saved to a text file.
class TfmViewCallback : public QWidget
{
    Q_OBJECT
    session::Session &session_; // the run: its connection, settings and working folder

public:
    explicit TfmViewCallback(session::Session &session, QWidget *parent = nullptr);

    QLabel *lbSelectCount;
    QPushButton *bnSelectAddG1;
    QComboBox *cbTerm;
    QDateEdit *dpFrom;
    QDateEdit *dpTo;
    QPushButton *bnSearch;
    QPushButton *bnRefresh;
    QPushButton *bnSaveToTextFile;
    grid::DbGrid *G21;
    QLabel *lbCounter1;
    QPushButton *bnSelectAddG2;
    QPushButton *bnReturn;
    QPushButton *bnTransfer;
    grid::DbGrid *G22;
    QLabel *lbCounter2;

    db::Query
        Q2_21; // callback requests of `admit` in the period, with agent name and result caption
    db::Query Q2_22; // the agent phones of `user` with their callback counts in the period
    db::Query Q2_31; // scratch: period presets
    db::Command MyCmd2_21; // not used for distribution, which writes `callback` in batches
    grid::DataSource S1; // binds Q2_21 to G21
    grid::DataSource S2; // binds Q2_22 to G22

    QString Key_Sort = QStringLiteral("Id");
    QString Id_Sort; // empty (ascending) or "desc"

    void Query1();
    void Query2();
    void SetTerm(int ATermIndex);
    QStringList GetEnableUCodeList() const;
    void DistributeEnabled();

    void FormShow();
    void FormClose();
    void cbTermChange(int index);
    void bnSearchClick();
    void S1DataChange();
    void S2DataChange();
    void G21SelectCell();
    void G22SelectCell();
    void G21HeaderClick(int column);
    QString NxDBTextColumn2GetDrawText(const db::Query &query, int row) const;
    void bnSelectAddG1Click();
    void bnSelectAddG2Click();
    void bnRefreshClick();
    void bnTransferClick();
    void bnReturnClick();
    void bnSaveToTextFileClick();

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void G21KeyUp(QKeyEvent *event);
};
