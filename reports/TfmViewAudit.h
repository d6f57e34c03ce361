#pragma once

#include "platform/db/Query.h"
#include "platform/grid/DataSource.h"

#include <QDialog>
#include <QString>

class QComboBox;
class QDateEdit;
class QLabel;
class QPushButton;

namespace session {
class Session;
}

namespace grid {
class DbGrid;
class RecordPositionLabel;
} // namespace grid

// The audit trail ("작업기록"): the operators' changes of a period, newest first,
// filtered by operator and by action, exported to a spreadsheet or a text file. Reads
// only. The list is streamed: the first rows show while the rest arrive.
class TfmViewAudit : public QDialog
{
    Q_OBJECT
public:
    explicit TfmViewAudit(session::Session &session, QWidget *parent = nullptr);
    ~TfmViewAudit() override;

    QLabel *lbTitle;
    QComboBox *cbTerm;
    QDateEdit *dpFrom;
    QDateEdit *dpTo;
    QPushButton *bnSearch;
    QComboBox *cbOperator; // "전체" or one login id
    QComboBox *cbAction; // "전체" or one action code
    QPushButton *bnSaveToExcel;
    QPushButton *bnSaveToTextFile;
    grid::DbGrid *G21;
    grid::RecordPositionLabel *lbCounter;

    db::Query Q2_21; // the audit rows of the period and filters, newest first (streamed)
    db::Query Q2_31; // scratch: the period preset's dates, and the filters' choices
    grid::DataSource S1; // Q2_21 to G21 and lbCounter

    void Query();
    void SetTerm(int ATermIndex);
    void cbTermChange();
    void bnSearchClick();
    void bnSaveToExcelClick();
    void bnSaveToTextFileClick();
    // Fills the two filters with the operators and actions the table holds.
    void FillFilters();

    // The list statement and its values for the pickers and filters.
    QString listStatement(QVariantList *values) const;

protected:
    void showEvent(QShowEvent *event) override;
    void reject() override;
    void FormShow();
    void FormClose();

private:
    session::Session &session_;
};
