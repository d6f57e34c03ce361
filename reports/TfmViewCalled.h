#pragma once

#include "platform/db/Query.h"
#include "platform/grid/DataSource.h"

#include <QDialog>
#include <QString>

class QComboBox;
class QDateEdit;
class QLabel;
class QPushButton;

namespace reports {
class ReportReading;
}

namespace grid {
class DbGrid;
class RecordPositionLabel;
} // namespace grid
namespace session {
class Session;
}

// The connected-call history ("연결내역보기"): the calls of a period from `called`,
// sorted by a column of the operator's choice, exported to a spreadsheet, and the
// way into the per-agent sums of the same period. Reads only.
class TfmViewCalled : public QDialog
{
    Q_OBJECT
    session::Session &session_; // the run: its connection, settings and working folder

public:
    explicit TfmViewCalled(session::Session &session, QWidget *parent = nullptr);
    ~TfmViewCalled() override;

    QLabel *lbTitle;
    QComboBox *cbTerm;
    QDateEdit *dpFrom;
    QDateEdit *dpTo;
    QPushButton *bnSearch;
    QPushButton *bnUserAnaly;
    QPushButton *bnSaveToTextFile;
    grid::DbGrid *G21;
    grid::RecordPositionLabel *lbCounter1;
    // Where the lists were read from, when the operator should know: the primary instead
    // of an unreachable replica, or the replica's lag. Hidden while there is nothing to say.
    QLabel *lbReadState;
    reports::ReportReading *Reading; // points the lists at the replica or the primary

    db::Query Q2_21; // the calls of the period from `called`, with mytime, in the chosen order
    db::Query Q2_31; // scratch: the period preset's begin and end dates
    grid::DataSource S1; // Q2_21 to G21 and lbCounter1

    // Sort state: the column (a field of the grid, or "Id") and "" (ascending) or "desc".
    QString Key_Sort;
    QString Id_Sort;

    void Query();
    void SetTerm(int ATermIndex);
    void cbTermChange();
    void bnSearchClick();
    void G21HeaderClick(int column);
    void G21KeyUp(int key, Qt::KeyboardModifiers modifiers);
    void bnSaveToTextFileClick();
    void bnUserAnalyClick();

    // The statement Query runs for the period and sort state; empty when the sort
    // column is not one of the grid's fields.
    QString listStatement() const;

protected:
    void showEvent(QShowEvent *event) override;
    // Closing (the close box, Esc or close()) runs FormClose through here.
    void reject() override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void FormShow();
    void FormClose();
};
