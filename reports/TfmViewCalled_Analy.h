#pragma once

#include "platform/db/Query.h"
#include "platform/grid/DataSource.h"

#include <QDate>
#include <QDialog>

class QLabel;
class QPushButton;
class QChart;
class QChartView;

namespace reports {
class ReportReading;
}

namespace grid {
class DbGrid;
}
namespace session {
class Session;
}

// Per-agent performance ("개별실적"): the connected calls of a period summed per
// agent code, by result, with call and wait times. The caller sets BeginDate and
// EndDate and shows the window; every show reads the sums afresh.
class TfmViewCalled_Analy : public QDialog
{
    Q_OBJECT
    session::Session &session_; // the run: its connection, settings and working folder

public:
    explicit TfmViewCalled_Analy(session::Session &session, QWidget *parent = nullptr);
    ~TfmViewCalled_Analy() override;

    QDate BeginDate;
    QDate EndDate;

    // Shows the per-agent sums of a period; already open, it reads the period now.
    void openPeriod(const QDate &begin, const QDate &end);

    QLabel *lbTitle;
    QPushButton *bnSaveToTextFile;
    QChartView *chartView;
    QChart *CH1;
    grid::DbGrid *G21;
    QLabel *lbCounter;
    // Where the lists were read from, when the operator should know: the primary instead
    // of an unreachable replica, or the replica's lag. Hidden while there is nothing to say.
    QLabel *lbReadState;
    reports::ReportReading *Reading; // points the lists at the replica or the primary

    db::Query Q2_31; // per-agent sums of `called` for BeginDate..EndDate, names from `user`
    grid::DataSource S21; // Q2_31 to G21

    void Query();
    void bnSaveToTextFileClick();

    // The sheet's header captions, A to N.
    static QStringList sheetHeader();
    // The fields written into columns B to N, in order.
    static QStringList sheetFields();
    // Writes the fixed-column sheet to path; false with *error set on failure.
    bool writeSheet(const QString &path, QString *error);

protected:
    void showEvent(QShowEvent *event) override;
    // Closing (the close box, Esc or close()) runs FormClose through here.
    void reject() override;
    void FormShow();
    void FormClose();

private:
    void fillChart();
};
