#pragma once

#include "app/import/BulkImport.h"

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

    QLabel *lbPosition;
    QProgressBar *gaProgress;
    QFrame *pnBottom;
    QPushButton *bncancel;

    void FormCreate();
    void UserMessage(int code);
    void bncancelClick();
    bool isCancelled() const; // the cancel flag: bncancel's tag

    const session::Session &session() const { return session_; }

    // The outcome of the last load.
    const import::Result &lastResult() const { return result_; }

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

    qint64 FListIndex = 0;
    int FPercent = 0;
    qint64 lineCount_ = 0;
    import::Result result_;
    bool loading_ = false;
};
