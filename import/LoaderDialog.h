#pragma once

#include "import/BulkImport.h"
#include "import/ImportSettle.h"

#include <QDialog>

class QFrame;
class QLabel;
class QProgressBar;
class QPushButton;
namespace session {
class Session;
}

// What the two bulk-loader windows share: two labels on top, the red gauge under them,
// "취소" centred at the bottom; the load starts once the window is on screen, by a
// message the window posts to itself; the window closes itself when the load is over,
// with OK when it ran to its end and Cancel when the operator cancelled.
class LoaderDialog : public QDialog
{
    Q_OBJECT
    session::Session &session_; // the run: its connection, settings and working folder

public:
    // Private window message 1025 and the code that starts the load.
    static constexpr int WM_USER_1 = 1025;
    static constexpr int StartLoad = 1001;

    QString LoadFileName; // the file to read, set by the caller
    QString LoadTableName; // the table to load, set by the caller
    qint64 AddCount = 0; // numbers accepted in this load

    // Settings of the load, set by the caller (the program's settings by default).
    import::Duplicates DuplicateRule = import::Duplicates::Keep;
    QString ReportFolder;
    // The cells the conversion of a workbook changed, for the report; set by the caller
    // for the one load that follows the conversion.
    QList<sheet::CellChange> CellChanges;
    // The name the rejected-line report is named after (the workbook's, for a converted
    // one); the file's own when empty. Set by the caller for the one load that follows.
    QString ReportName;
    // Which columns of a call list hold the number and the fields, and whether its first
    // line is a header; set by the caller for the one load that follows.
    import::ColumnMap Columns;

    QLabel *lbPosition;
    QProgressBar *gaProgress;
    QFrame *pnBottom;
    QPushButton *bncancel;

    void FormCreate();
    void UserMessage(int code);
    void bncancelClick();
    bool isCancelled() const; // the cancel flag: bncancel's tag
    // The first line of the closing message after a cancel.
    static QString cancelledText();

    const session::Session &session() const { return session_; }

    // The outcome of the last load.
    const import::Result &lastResult() const { return result_; }

    // Seconds a load the server dropped waits for it (the settings' [import] serverWait
    // unless set here; 0: from the settings).
    int ServerWaitSeconds = 0;

protected:
    LoaderDialog(session::Session &session, QWidget *parent, const QString &rightLabelName);
    QLabel *rightLabel_; // lbRecCount or lbAddCount
    void showEvent(QShowEvent *event) override;
    void reject() override; // the title-bar close during a load cancels it

    // Resets the counters and the flag and posts the start message.
    void startOnShow();
    // Runs the import and shows the closing message.
    virtual void Loader() = 0;
    // Reads the file and loads it, calling DoProgress at each step; false when the file
    // could not be read.
    bool runImport(import::Options options);
    // The session's shared connection the loads and their clean-up run on.
    db::Connection *connection() const;
    virtual void DoProgress() = 0;
    virtual void LinesRead(qint64 lines) { Q_UNUSED(lines); }
    virtual void FormShow() = 0;

    // After a load that met a lost connection (in the load or in its clean-up): keeps what
    // is to settle in rec/pending, waits for the server with the countdown in the window,
    // and settles it (the rows this load stored counted in the table, the clean-up, the
    // audit row). False when the server did not answer in time: the background settler
    // takes it over.
    bool settleDropped(bool cancelled, import::Settled *settled);
    int serverWaitSeconds() const;
    QString pendingFolder() const;
    import::Options options_; // of the last load
    import::LoadMark mark_; // of the last load

    qint64 FListIndex = 0;
    int FPercent = 0;
    qint64 lineCount_ = 0;
    import::Result result_;
    bool loading_ = false;
};
