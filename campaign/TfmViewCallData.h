#pragma once

#include "platform/db/Command.h"
#include "platform/db/Query.h"

#include <QDialog>

class QFrame;
class QPushButton;

namespace grid {
class DataSource;
class DbGrid;
class RecordPositionLabel;
} // namespace grid
namespace session {
class Session;
}

// The whole call list of one job, in import order. The operator sets every number to
// be called again and saves the list to a spreadsheet or a text file. Opened modally
// by the job list, which sets ViewJobId and the caption first.
class TfmViewCallData : public QDialog
{
    Q_OBJECT
    session::Session &session_; // the run: its connection, settings and working folder

public:
    explicit TfmViewCallData(session::Session &session, QWidget *parent = nullptr);
    ~TfmViewCallData() override;

    int ViewJobId = 0; // the job whose list is shown

    // Shows the call list of a job under the given caption, modally.
    void openJob(int jobId, const QString &caption);

    // Reads first the count of the job's dialled rows, then the job's call list.
    db::Query Q3_31;
    // Binds the call list to the grid; disabled while the list is read or walked.
    grid::DataSource *S1;
    // Resets every number of the job to be called again.
    db::Command MyCmd3_31;

    QFrame *pnTop;
    QPushButton *bnClearCalled;
    QPushButton *bnSaveFile;
    grid::DbGrid *G21;
    QFrame *pnBottom;
    grid::RecordPositionLabel *lbCounter;

    void FormShow();
    void FormClose();
    void Query();
    void bnClearCalledClick();
    void bnSaveFileClick();
    void SaveToTextFile();
    void SaveToExcelFile();

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
};
