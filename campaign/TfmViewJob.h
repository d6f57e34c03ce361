#pragma once

#include "import/ColumnMap.h"
#include "platform/db/Command.h"
#include "platform/db/Query.h"
#include "platform/grid/Column.h"
#include "platform/sheet/SheetReader.h"

#include <QWidget>

class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;

namespace grid {
class DataSource;
class DbGrid;
class RecordPositionLabel;
} // namespace grid
namespace session {
class Session;
}

// The campaign job list: every job with the counts and rates of its call list. The
// operator renames a job, makes it the active one or releases it, sets its linked job
// number in place, empties its call list, imports numbers into it and opens its call
// list and its result analysis.
class TfmViewJob : public QWidget
{
    Q_OBJECT
    session::Session &session_; // the run: its connection, settings and working folder

public:
    static constexpr int ButtonWidth = 80;
    static constexpr int GridRows = 25;

    explicit TfmViewJob(session::Session &session, QWidget *parent = nullptr);
    ~TfmViewJob() override;

    // Reads the job list: every job with its counts. Also run by the import.
    db::Query Q2_21;
    // Probes whether any job is active.
    db::Query Q2_22;
    // Writes job names and empties call lists (the import runs its statements here too).
    db::Command MyCmd2_21;
    // Binds the job list to the grid; disabled until the list has been read.
    grid::DataSource *S1;

    QFrame *pnMenu;
    QLineEdit *etEdited; // takes the focus when the window closes, ending a cell edit
    QPushButton *bnStatusRun;
    QPushButton *bnStatusStop;
    QPushButton *bnAddNumber;
    QPushButton *bnClear;
    QPushButton *bnEditJob;
    QPushButton *bnViewCallData;
    QPushButton *bnAnaly;
    QPushButton *bnRefresh;
    grid::DbGrid *G21;
    grid::RecordPositionLabel *lbCounter;

    // True once a cell has been edited since the window was last shown.
    bool Edited = false;

    // The list statement, exactly as the window runs it.
    static const QString ListSql;
    // The rate shown for numerator of denominator: "0%" for no denominator, else the
    // whole percent rounded half to even ("12%" for 1 of 8, "38%" for 3 of 8).
    static QString RateText(qint64 numerator, qint64 denominator);
    // The drawn text of the four rate columns for a row of the list: "호출율" (called of
    // all rows), "응답율", "결번율" and "부재율" (answered, not in service and unanswered
    // of the called rows).
    static QString NxDBTextColumn1GetDrawText(const db::Query &query, int row);
    static QString NxDBTextColumn4GetDrawText(const db::Query &query, int row);
    static QString NxDBTextColumn5GetDrawText(const db::Query &query, int row);
    static QString NxDBTextColumn6GetDrawText(const db::Query &query, int row);
    // The colours of a row: the active job red with white text, the others black text.
    static grid::RowColors G21CellFormating(const db::Query &query, int row);

    void FormCreate();
    void FormShow();
    void FormClose();
    void FormCloseQuery();
    bool Query(); // false when the list could not be read; S1 is enabled either way
    // Reads the list again and selects the job that was selected (after an import, and
    // when the connection is back after it was lost). A lost connection says nothing here.
    void Reread();
    bool IsActived();
    void S1DataChange();
    void G21ApplyEditText();
    void bnStatusRunClick();
    void bnStatusStopClick();
    void bnAddNumberClick();
    void ReadFromXls(const QString &path); // converts a workbook and imports it
    void ReadFromTxt(const QString &path); // imports a comma-separated text file
    void bnClearClick();
    void bnEditJobClick();
    void bnViewCallDataClick();
    void bnAnalyClick();
    void bnRefreshClick();

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    void importFile(const QString &path, const QList<sheet::CellChange> &changes,
                    const QString &reportName);
    // The columns the operator chose in "자료 미리보기" for the file being added.
    import::ColumnMap importColumns_;
    void buildGrid();
    void showDatabaseError(const db::Error &error);
    bool writeCurrentRow(); // posts the current row's changed values to `job`
    int currentPosition() const; // 1-based row position of the current job; 0 for none
    void selectJob(qint64 id);
    qint64 selectedJobId_ = 0; // the job of the current row, kept while the list is re-read
};
