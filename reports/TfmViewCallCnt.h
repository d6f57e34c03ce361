#pragma once

#include "platform/db/Query.h"
#include "platform/grid/DataSource.h"

#include <QDialog>
#include <QStringList>

class QChart;
class QChartView;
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

// Today's per-minute counters by carrier ("분간 호출현황"), newest minute first, with
// the answer, error and network-error rates the server works out, and their export
// as tab-separated text. Reads only.
class TfmViewCallCnt : public QDialog
{
    Q_OBJECT
    session::Session &session_; // the run: its connection, settings and working folder

public:
    explicit TfmViewCallCnt(session::Session &session, QWidget *parent = nullptr);
    ~TfmViewCallCnt() override;

    QLabel *lbTitle;
    QPushButton *bnRefresh;
    QPushButton *bnSaveToTextFile;
    QChartView *chartView;
    QChart *CH1;
    grid::DbGrid *G21;
    grid::RecordPositionLabel *lbCounter;
    // Where the lists were read from, when the operator should know: the primary instead
    // of an unreachable replica, or the replica's lag. Hidden while there is nothing to say.
    QLabel *lbReadState;
    reports::ReportReading *Reading; // points the lists at the replica or the primary

    db::Query Q2_21; // today's minutes of `callcnt` up to the current one, with their rates
    grid::DataSource S1; // Q2_21 to G21 and lbCounter

    void Query();
    void bnRefreshClick();
    void bnSaveToTextFileClick();

    // "HH:MM:SS" of a minute row: Id minutes after 08:00; unreadable text counts as 0.
    static QString minuteTime(const QString &idText);
    // The export line of a row: twelve fields joined by TAB.
    QString exportLine(int row) const;

protected:
    void showEvent(QShowEvent *event) override;
    // Closing (the close box, Esc or close()) runs FormClose through here.
    void reject() override;
    void FormShow();
    void FormClose();

private:
    void fillChart();
};
