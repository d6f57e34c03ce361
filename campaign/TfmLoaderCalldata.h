#pragma once

#include "import/LoaderDialog.h"

class PendingSettler;

// "번호추가": loads a call-list file into calldata for one job (see LoaderDialog).
class TfmLoaderCalldata : public LoaderDialog
{
    Q_OBJECT
public:
    explicit TfmLoaderCalldata(session::Session &session, QWidget *parent = nullptr);

    int JobId = 0; // the job's Id, set by the caller

    // Loads a file into a job's call list, shown modally; true when it ended accepted.
    // changes: the cells the workbook conversion changed; reportName: the name the
    // rejected-line report takes; columns: which column is the number and which the
    // information fields.
    bool open(int jobId, const QString &file, import::Duplicates rule,
              const QList<sheet::CellChange> &changes, const QString &reportName,
              const import::ColumnMap &columns);

    QLabel *lbRecCount; // lines of the file

    // The do-not-call clean-up after the last load: rows it took out of the job, and
    // whether it could not run.
    qint64 CleanupRemoved = 0;
    bool CleanupFailed = false;

    // Settles in the background the loads the server dropped (its tries are said in the
    // main window's status bar, lbImportState).
    PendingSettler *Settler;

protected:
    void FormShow() override;
    void Loader() override;
    void DoProgress() override;
    void LinesRead(qint64 lines) override;
};
