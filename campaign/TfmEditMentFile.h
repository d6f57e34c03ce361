#pragma once

#include "platform/db/Command.h"
#include "platform/db/Query.h"
#include "platform/grid/DataSource.h"

#include <QDialog>

class QFrame;
class QLabel;
class QPushButton;
class QSpinBox;

namespace db {
class Connection;
}
namespace grid {
class DbGrid;
}
namespace channel {
class WebSocketClient;
}
namespace session {
class Session;
}

// The announcement files kept on the call server ("재생화일"): the list of table mentFile,
// the choice of the file that plays, and upload, download-and-play and delete through
// the server's command channel.
class TfmEditMentFile : public QDialog
{
    Q_OBJECT
    session::Session &session_; // the run: its connection, settings and working folder

public:
    static constexpr int GridRows = 12;

    TfmEditMentFile(session::Session &session, channel::WebSocketClient *client,
                    QWidget *parent = nullptr);

    db::Query Q21; // reads the file list: every mentFile row, by Id
    grid::DataSource S2; // Q21 for the grid; its changes set the buttons
    db::Query Q22; // reads whether some mentFile row is active
    db::Command MyCmd21; // writes mentFile.actived of one row (select / release)

    QFrame *pnTop;
    QPushButton *bnSelectMent;
    QPushButton *bnDeselectMent;
    QPushButton *bnDeleteMent;
    QPushButton *bnAddMent;
    QPushButton *bnDownLoadMent;
    grid::DbGrid *G2;
    QSpinBox *seCallLimitTime;
    QSpinBox *seCallTimeOut;

    void FormCreate();
    void FormShow();
    void Query();
    bool IsActived();
    void S2DataChange();
    void bnSelectMentClick();
    void bnDeselectMentClick();
    void bnAddMentClick();
    void bnDownLoadMentClick();
    void bnDeleteMentClick();
    void seCallTimeOutChange();
    // The server says the files changed: re-read the list while the window is shown.
    void ServerListChanged();

    static int tag(const QWidget *control);

protected:
    void showEvent(QShowEvent *event) override;

private:
    void setActived(int value);

    channel::WebSocketClient *client_;
    bool placed_ = false;
    bool listHeld_ = false; // a new list from the server waits for the connection
};
