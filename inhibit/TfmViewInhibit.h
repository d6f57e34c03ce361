#pragma once

#include "platform/db/Command.h"
#include "platform/db/Query.h"
#include "platform/grid/DataSource.h"

#include <QDialog>

class QComboBox;
class QFrame;
class QLabel;
class QPushButton;
class QStatusBar;
class TfmInhibitSource;
namespace grid {
class DbGrid;
}
namespace session {
class Session;
}

// "수신거부 등록": the do-not-call list, with bulk import, single-number maintenance,
// export to a text file and clearing. Numbers are kept as their digits.
class TfmViewInhibit : public QDialog
{
    Q_OBJECT
    session::Session &session_; // the run: its connection, settings and working folder

public:
    explicit TfmViewInhibit(session::Session &session, QWidget *parent = nullptr);

    QFrame *pnMenu;
    QLabel *lbCaption;
    QPushButton *bnAddFromFile;
    QPushButton *bnReplaceSource;
    QPushButton *bnAddFromInput;
    QPushButton *bnSaveNumber;
    QPushButton *bnClearNumber;
    grid::DbGrid *G21;
    QLabel *lbCounter;
    QComboBox *cbSource; // shows the numbers of one source, of none, or all
    QStatusBar *sbStatus; // sources refreshed regularly that are overdue
    TfmInhibitSource *fmSource; // asks the source of a file before it is loaded

    db::Query Q2_21; // reads the whole list: SELECT * FROM inhibit
    db::Query Q2_22; // reads every number for the export
    db::Command MyCmd2_21; // empties the list and resets its counter
    db::Query Q2_23; // reads the sources for the filter and the status bar
    grid::DataSource S1; // Q2_21 to G21 and lbCounter

    void Query(); // re-reads the list
    void FormShow();
    void FormClose();
    void S1DataChange();
    void bnAddFromFileClick();
    void bnReplaceSourceClick();
    void cbSourceChange();
    // Re-reads the sources of the filter (keeping the one chosen) and the status bar.
    void ReadSources();
    void bnAddFromInputClick();
    void bnSaveNumberClick();
    void bnClearNumberClick();

protected:
    // Asks the file's source and loads it; replace: the file becomes the source's set.
    void loadFile(bool replace);
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
};
