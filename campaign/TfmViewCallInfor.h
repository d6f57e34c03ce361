#pragma once

#include "platform/db/Command.h"
#include "platform/db/Query.h"

#include <QDialog>

class QLabel;
class QPushButton;
class QTableWidgetItem;

namespace grid {
class StaticGrid;
}
namespace session {
class Session;
}

// One job's call list broken down by result code: the caption of each code, its
// number of rows and their share. The operator ticks results and deletes their
// numbers, sets them to be called again or saves them to a text file. Shown beside
// the job list, which sets jobId and the caption first.
class TfmViewCallInfor : public QDialog
{
    Q_OBJECT
    session::Session &session_; // the run: its connection, settings and working folder

public:
    // Columns of G21.
    enum { ColNo, ColCode, ColCaption, ColCount, ColShare, ColTick, ColumnCount };

    explicit TfmViewCallInfor(session::Session &session, QWidget *parent = nullptr);
    ~TfmViewCallInfor() override;

    int jobId = 0; // the job analysed

    // Shows the analysis of a job under the given caption; already open, it reads the
    // newly chosen job as a fresh showing would.
    void openJob(int jobId, const QString &caption);

    // Reads the breakdown by result, and the numbers of the ticked results for saving.
    db::Query Q2_31;
    // Deletes the ticked results' numbers or resets them to be called again.
    db::Command MyCmd12_21;

    grid::StaticGrid *G21;
    QLabel *lbCounter;
    QPushButton *LMDSpeedButton1; // "선택삭제"
    QPushButton *bnClearCalled;
    QPushButton *bnSaveToTextFile; // keeps the selected count in its tag

    void FormShow();
    void FormClose();
    void Query();
    void NxCheckBoxColumn1Change();
    void bnDeleteNumberClick();
    void bnClearCalledClick();
    void bnSaveToTextFileClick();

    // The sum of "건수" over the ticked rows, as last recomputed.
    qint64 selectedCount() const;
    // The codes of the ticked rows in grid order, joined by "," ("0,5,6").
    QString codeList() const;

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    void onItemChanged(QTableWidgetItem *item);
    void setSelectedCount(qint64 count);
    bool filling_ = false;
};
