#pragma once

#include "platform/db/Command.h"
#include "platform/db/Connection.h"
#include "platform/db/Query.h"

#include <QMainWindow>
#include <QTimer>
#include <QVector>

#include <utility>

class QAction;
class QBarCategoryAxis;
class QBarSet;
class QValueAxis;
class QChart;
class QChartView;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableWidget;
class QWidget;
class QFrame;
class ElidedLabel;
namespace channel {
class WebSocketClient;
}
namespace session {
class Session;
}

namespace grid {
class DataSource;
class DbGrid;
} // namespace grid

// The main window: owns the shared connection to the call server's database,
// shows the dialer's live state and the per-minute dashboard, starts and stops the
// dialer and opens the other windows.
class TfmMain : public QMainWindow
{
    Q_OBJECT
public:
    // Private window message 1025 and the code that closes the program.
    static constexpr int WM_USER_1 = 1025;
    static constexpr int CloseProgram = 32777;
    static constexpr int ButtonWidth = 80;
    static constexpr int GridRows = 21;
    static constexpr int GridColumns = 9;
    static constexpr int Bars = 12;

    explicit TfmMain(session::Session &session, QWidget *parent = nullptr);
    ~TfmMain() override;

    // Toolbar.
    QFrame *pnMenu;
    QLineEdit *etFocus;
    QPushButton *bnViewJob;
    QPushButton *bnViewCalled;
    QPushButton *bnViewAdmit;
    QPushButton *bnViewCallback;
    QPushButton *bnViewUser;
    QPushButton *bnViewCampain;
    QPushButton *bnViewInhibit;
    QPushButton *bnEditSetup;
    // Status bar.
    QFrame *pnStatus;
    ElidedLabel *lbCaller;
    ElidedLabel *lbPlayer;
    QPushButton *bnCurJob;
    ElidedLabel *lbCurJob;
    ElidedLabel *lbCurMent;
    ElidedLabel *lbJobEndTime;
    QPushButton *bnStartJob;
    QPushButton *bnStopJob;
    // Dashboard.
    QChart *CH2;
    QChartView *chartView;
    QBarSet *barAbsent;
    QBarSet *barConnect;
    QBarSet *barValid;
    QTableWidget *G2;

    session::Session &Session; // the run: its connection, settings and working folder
    db::Connection &C1; // the session's shared connection to vantodata on MyHost
    db::Query Q1_1; // the administrator check (cnt.admin), session settings, callCnt reads
    db::Query Q1_Temp; // reads the cnt row for the status and the operating settings
    db::Command MyCmd1_1; // writes cnt: started, and the operating settings
    QTimer Timer1;
    bool IsUpDate = false;
    channel::WebSocketClient *WebSocketClient; // the call server's command channel
    QLabel *lbDbState; // the shared connection's state while it is lost or silent
    QLabel *lbDashState; // over the dashboard while the server does not answer

    void FormCreate();
    void FormShow();
    void FormClose();
    // Records the end of the run once, when its start was recorded: on closing, on the
    // session manager's quit, on SIGTERM.
    void RecordLogout();
    void FormDestroy();
    void UpdateStored(); // a new program arrived over the channel
    void FormResize();
    void CreateFolder();
    void Load_Cnt();
    void Query_Cnt();
    void Timer1Timer();
    // After a refresh: a lost connection the refresh met is told once per outage in a
    // box (one an action of the operator met was told by its window); the status bar's
    // lbDbState says it until the connection is back.
    void ReportLostConnection();
    void bnStartJobClick();
    void bnStopJobClick();
    void bnEditSetupClick();
    void ViewEditSetUp();
    void WndUserMsg(int code);
    void PostUserMsg(int code); // queued to the window itself

    // Dashboard.
    void PrepareDashboard(int secondsSinceMidnight);
    void Query_CallCnt();
    void GridWidthEqual();
    QStringList barLabels() const;
    // Names each bar after the minute it shows: bar i holds the minute of callCnt row
    // firstId - i, labelled as the grid labels it; "--:--" before the first row.
    void LabelBars(const QVector<qint64> &ids); // the callCnt Id of each bar, newest first
    // A value axis from 0 with whole-number ticks over the highest stacked bar.
    void ScaleValueAxis();
    // The axis's top and its tick step for the highest stacked value.
    static std::pair<int, int> valueAxisScale(int highest);

    // Makes the button show the window (not modal); disables it when there is none.
    void OpenOnClick(QPushButton *button, QWidget *window);

    // The spreadsheet export of reports/ (reports::PrintGrid) in the session's folder.
    void PrintGrid(grid::DataSource *DS, grid::DbGrid *NG);

    // Actions without a control of their own.
    void CopyHostToClipboard();
    // Alarm notification: the caption names the state the next use brings.
    void AlramToggle();

    // Status bar context menu entries.
    QAction *acAlram = nullptr; // "경보알림금지" / "경보알림허용"
    QAction *acViewCallCnt = nullptr; // "분간 호출현황"
    QAction *acViewAudit = nullptr; // "작업기록"

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void buildToolbar(QWidget *parent);
    void buildStatus(QWidget *parent);
    void buildDashboard(QWidget *parent);
    void setButtons(bool connectedStarted);
    void readCnt(bool labels);

    QBarCategoryAxis *axisX_ = nullptr;
    QValueAxis *axisY_ = nullptr;
    QHBoxLayout *menuLayout_ = nullptr;
    bool shown_ = false;
    int reportedOutage_ = 0; // the last outage told of (by the refresh or another action)
    bool refreshing_ = false; // a refresh tick runs
    bool loggedIn_ = false; // "login" was recorded and "logout" not yet
};
