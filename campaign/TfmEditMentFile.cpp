/*
 * Keeps the dialog of announcement files on the call server: a grid over every mentFile row,
 * buttons to make one file the one that plays, release it, upload a new one, play one after
 * download, and delete one, plus two spin boxes for call time limits. Reading goes through Q21 and
 * its DataSource S2; every change of S2 runs S2DataChange, which sets the buttons from the current
 * row and, through Q22, from whether any row is already active. Select and release write
 * mentFile.actived through MyCmd21 and re-read the list; upload, download and delete are only sent
 * on the WebSocket client, whose listChanged signal makes the list be read again. Each successful
 * write or command is also recorded in the audit trail.
 */
#include "campaign/TfmEditMentFile.h"

#include "audit/Audit.h"
#include "channel/AudioFile.h"
#include "channel/WebSocketClient.h"
#include "platform/db/Wait.h"
#include "platform/grid/DbGrid.h"
#include "platform/ui/Layout.h"
#include "platform/ui/Prompt.h"
#include "session/Session.h"
#include "platform/ui/Tag.h"

#include <QFile>
#include <QFileInfo>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

namespace {

// Told when a command cannot go out: the operator would otherwise wait for nothing.
const QString notConnectedText =
    QStringLiteral("호출서버와의 명령 채널이 연결되어 있지 않습니다.\n아무것도 보내지 않았습니다.");

// The time of a file on the 24-hour clock: without an AM/PM mark a 12-hour one would
// be read wrong half the day.
const QString listStatement = QStringLiteral(
    "SELECT *,DATE_FORMAT(dateTime,'%Y-%m-%d %H:%i:%s') myDateTime FROM mentFile ORDER BY Id;");

// A label parented to parent, in bold and the given CSS colour name.
QLabel *boldLabel(const QString &text, const QString &colour, QWidget *parent)
{
    auto *l = new QLabel(text, parent);
    l->setStyleSheet(QStringLiteral("font-weight: bold; color: %1;").arg(colour));
    return l;
}
} // namespace

// Q21, Q22 and MyCmd21 share the session's connection; S2 is built over Q21, so Q21 has to be
// initialised first, which the member order in the header gives.
TfmEditMentFile::TfmEditMentFile(session::Session &session, channel::WebSocketClient *client,
                                 QWidget *parent)
    : QDialog(parent)
    , session_(session)
    , Q21(&session.connection())
    , S2(&Q21)
    , Q22(&session.connection())
    , MyCmd21(&session.connection())
    , client_(client)
{
    setObjectName(QStringLiteral("fmEditMentFile"));
    setWindowTitle(QStringLiteral("재생화일"));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowSystemMenuHint |
                   Qt::WindowCloseButtonHint | Qt::CustomizeWindowHint | Qt::WindowTitleHint);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 6);
    layout->setSpacing(0);

    pnTop = new QFrame(this);
    pnTop->setObjectName(QStringLiteral("pnTop"));
    pnTop->setFixedHeight(36);
    auto *top = new QHBoxLayout(pnTop);
    top->setContentsMargins(8, 4, 4, 4);
    top->setSpacing(1);
    top->addWidget(boldLabel(QStringLiteral("원격화일"), QStringLiteral("black"), pnTop));
    top->addStretch();
    // Every button but upload starts disabled; S2DataChange enables them once a row is current.
    auto button = [this, top](const char *name, const QString &caption, bool enabled) {
        auto *b = new QPushButton(caption, pnTop);
        b->setObjectName(QString::fromLatin1(name));
        b->setMinimumWidth(70);
        b->setEnabled(enabled);
        b->setAutoDefault(false);
        top->addWidget(b);
        return b;
    };
    bnSelectMent = button("bnSelectMent", QStringLiteral("진행선택"), false);
    bnDeselectMent = button("bnDeselectMent", QStringLiteral("진행해지"), false);
    bnDeleteMent = button("bnDeleteMent", QStringLiteral("화일삭제"), false);
    bnAddMent = button("bnAddMent", QStringLiteral("업추가"), true);
    bnDownLoadMent = button("bnDownLoadMent", QStringLiteral("다운재생"), false);
    layout->addWidget(pnTop);

    G2 = new grid::DbGrid(this);
    G2->setObjectName(QStringLiteral("G2"));
    G2->setHeaderHeight(26);
    G2->setDefaultRowHeight(22);
    G2->setStyleSheet(QStringLiteral("QTableView { gridline-color: silver; }"));
    G2->addColumn(grid::Column::rowNumber(QStringLiteral("순번"), 60).align(Qt::AlignCenter));
    G2->addColumn(grid::Column::text(QStringLiteral("fileName"), QStringLiteral("화일명"))
                      .align(Qt::AlignCenter)
                      .fill());
    G2->addColumn(grid::Column::number(QStringLiteral("size"), QStringLiteral("화일크기"),
                                       QStringLiteral("#,0"), 90)
                      .align(Qt::AlignRight | Qt::AlignVCenter));
    G2->addColumn(grid::Column::text(QStringLiteral("myDateTime"), QStringLiteral("수정일시"), 150)
                      .align(Qt::AlignCenter));
    G2->addColumn(grid::Column::checkBox(QStringLiteral("actived"), QStringLiteral("진행선택"), 70)
                      .align(Qt::AlignCenter));
    // The active file: red with white text (G2CellFormating, G2DrawCellBackground).
    G2->setRowColoring([](const db::Query &q, int row) {
        const int column = q.fieldIndex(QStringLiteral("actived"));
        if (column >= 0 && q.value(row, column).toInt() == 1)
            return grid::RowColors {QColor(255, 0, 0), QColor(Qt::white)};
        return grid::RowColors {QColor(), QColor(Qt::black)};
    });
    G2->setDataSource(&S2);
    // A hand over the file names.
    G2->setMouseTracking(true);
    // Only column 1, the file name, gets the pointing hand; entered needs the mouse tracking set
    // above.
    connect(G2, &QTableView::entered, this, [this](const QModelIndex &index) {
        G2->viewport()->setCursor(index.column() == 1 ? Qt::PointingHandCursor : Qt::ArrowCursor);
    });
    layout->addWidget(G2, 1);

    auto *bottom = new QGridLayout;
    bottom->setContentsMargins(10, 8, 10, 0);
    bottom->addWidget(boldLabel(QStringLiteral("시간제한"), QStringLiteral("black"), this), 0, 0, 1,
                      2);
    auto *limitCaption =
        boldLabel(QStringLiteral("*전화 연결후 최대 통화시간(제한없음=0,멘트길이+10초 권장)"),
                  QStringLiteral("red"), this);
    seCallLimitTime = new QSpinBox(this);
    seCallLimitTime->setObjectName(QStringLiteral("seCallLimitTime"));
    // 0 means no limit on the call time after connection.
    seCallLimitTime->setRange(0, 60);
    seCallLimitTime->setValue(0);
    limitCaption->setBuddy(seCallLimitTime);
    auto *timeoutCaption = boldLabel(QStringLiteral("최대 응답/부재 대기시간(25~45초)"),
                                     QStringLiteral("black"), this);
    seCallTimeOut = new QSpinBox(this);
    seCallTimeOut->setObjectName(QStringLiteral("seCallTimeOut"));
    // The answer/no-answer wait is held to 25–45 seconds, starting at 30.
    seCallTimeOut->setRange(25, 45);
    seCallTimeOut->setValue(30);
    timeoutCaption->setBuddy(seCallTimeOut);
    bottom->addWidget(limitCaption, 1, 0);
    bottom->addWidget(seCallLimitTime, 1, 1);
    bottom->addWidget(timeoutCaption, 2, 0);
    bottom->addWidget(seCallTimeOut, 2, 1);
    bottom->setColumnStretch(0, 1);
    layout->addLayout(bottom);

    connect(&S2, &grid::DataSource::dataChange, this, &TfmEditMentFile::S2DataChange);
    connect(bnSelectMent, &QPushButton::clicked, this, &TfmEditMentFile::bnSelectMentClick);
    connect(bnDeselectMent, &QPushButton::clicked, this, &TfmEditMentFile::bnDeselectMentClick);
    connect(bnAddMent, &QPushButton::clicked, this, &TfmEditMentFile::bnAddMentClick);
    connect(bnDownLoadMent, &QPushButton::clicked, this, &TfmEditMentFile::bnDownLoadMentClick);
    connect(bnDeleteMent, &QPushButton::clicked, this, &TfmEditMentFile::bnDeleteMentClick);
    // Both spin boxes share one handler, which tells them apart by sender().
    connect(seCallLimitTime, &QSpinBox::valueChanged, this, &TfmEditMentFile::seCallTimeOutChange);
    connect(seCallTimeOut, &QSpinBox::valueChanged, this, &TfmEditMentFile::seCallTimeOutChange);
    // Without a client the dialog still lists and selects files, but the server's news and read
    // errors are never heard.
    if (client_) {
        connect(client_, &channel::WebSocketClient::listChanged, this,
                &TfmEditMentFile::ServerListChanged);
        connect(client_, &channel::WebSocketClient::fileUnreadable, this,
                [this](const QString &, const QString &error) {
                    ui::Prompt::current().error(
                        this, QStringLiteral("화일을 읽을 수 없습니다.\n%1").arg(error));
                });
    }

    resize(561, 539);
    FormCreate();
}

void TfmEditMentFile::FormCreate()
{
    // Sized to show GridRows rows of the grid, then fixed so the operator cannot resize it.
    ui::sizeForGridRows(this, G2, GridRows);
    setFixedSize(size());
}

void TfmEditMentFile::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // Moved only on the first show, horizontally only: later shows keep wherever the operator put
    // it.
    if (!placed_ && parentWidget()) {
        // Centred on the main window across; the height rule placed it down.
        placed_ = true;
        move(parentWidget()->frameGeometry().center().x() - frameGeometry().width() / 2, y());
    }
    // Runs on every show, so the list is read afresh each time the dialog opens.
    FormShow();
}

void TfmEditMentFile::FormShow()
{
    Query();
}

void TfmEditMentFile::Query()
{
    Q21.setSql(listStatement);
    // On failure the statement and the error are shown; the buttons are still reset below, so they
    // stay disabled for a list that did not open.
    if (!Q21.open())
        ui::Prompt::current().statement(this, Q21.text(), Q21.lastError().message);
    S2DataChange();
}

void TfmEditMentFile::ServerListChanged()
{
    // News while the dialog is hidden are dropped; the next show reads the list anyway.
    if (!isVisible())
        return;
    if (Q21.connection() && Q21.connection()->isBusy()) {
        // Read again once the statement that waits is over, once however many news came.
        if (!listHeld_) {
            // listHeld_ makes any number of news while the connection is busy lead to a single
            // deferred re-read.
            listHeld_ = true;
            db::whenFree(this, [this] {
                listHeld_ = false;
                ServerListChanged();
            });
        }
        return;
    }
    // Refresh keeps the open query; if it is not open or the refresh fails, the list is opened
    // anew.
    if (!Q21.isOpen() || !Q21.refresh())
        Query();
}

bool TfmEditMentFile::IsActived()
{
    Q22.setSql(QStringLiteral("SELECT Id FROM mentFile WHERE actived=1;"));
    // True when at least one row has actived=1; Q22 is cleared so it holds no result between
    // calls.
    const bool active = Q22.open() && !Q22.isEmpty();
    Q22.clear();
    return active;
}

void TfmEditMentFile::S2DataChange()
{
    // No open source, an empty list or no current row disables all four row buttons; upload stays
    // enabled.
    if (!S2.isActive() || Q21.isEmpty() || Q21.recNo() < 0) {
        bnSelectMent->setEnabled(false);
        bnDeselectMent->setEnabled(false);
        bnDeleteMent->setEnabled(false);
        bnDownLoadMent->setEnabled(false);
        return;
    }
    const bool active = Q21.asInteger(QStringLiteral("actived")) == 1;
    bnDeselectMent->setEnabled(active);
    // Select needs the current row inactive and no other row active, so through this dialog at
    // most one file is active at a time.
    bnSelectMent->setEnabled(!active && !IsActived());
    // The file that plays cannot be deleted; it must be released first.
    bnDeleteMent->setEnabled(!active);
    bnDownLoadMent->setEnabled(true);
}

void TfmEditMentFile::setActived(int value)
{
    // No current row: nothing is written.
    if (Q21.recNo() < 0)
        return;
    const qint64 id = Q21.asInteger(QStringLiteral("Id"));
    // The value is written into the statement text and the row's Id bound as a parameter.
    if (!MyCmd21.execute(QStringLiteral("UPDATE mentFile SET actived=%1 WHERE Id=?").arg(value),
                         {id}))
        ui::Prompt::current().statement(this, MyCmd21.text(), MyCmd21.lastError().message);
    else
        audit::record(MyCmd21.connection(),
                      {value ? QStringLiteral("ment.select") : QStringLiteral("ment.deselect"),
                       Q21.asString(QStringLiteral("fileName")), MyCmd21.rowsAffected(), {}});
    // Re-read after success and failure alike, so the red row and the buttons follow what the
    // table now holds.
    if (!Q21.refresh())
        Query();
}

void TfmEditMentFile::bnSelectMentClick()
{
    setActived(1);
}

void TfmEditMentFile::bnDeselectMentClick()
{
    setActived(0);
}

void TfmEditMentFile::bnAddMentClick()
{
    ui::Prompt &prompt = ui::Prompt::current();
    const QString path =
        prompt.openFileName(this, QStringLiteral("멘트화일 선택"), session_.workingFolder(),
                            // Both kinds at first: a .wav file is never hidden behind the
                            // mp3 filter.
                            QStringLiteral("음성화일 (*.wav *.mp3);;앰피쓰리화일 (*.mp3);;"
                                           "웨이브화일 (*.wav)"));
    // A cancelled dialog or a path that is not a regular file does nothing.
    if (path.isEmpty() || !QFileInfo(path).isFile())
        return;

    // What a telephone line plays well; anything else only after the operator agrees.
    const channel::AudioInfo audio = channel::inspectAudioFile(path);
    // A file that is not in a form good for telephone lines is sent only after the operator
    // confirms.
    if (!audio.telephoneReady() &&
        !prompt.confirm(this,
                        QStringLiteral("선택한 화일은 %1.\n전화로는 8kHz 모노 음성"
                                       "(WAV PCM 8/16비트, A-law, mu-law)이 잘 "
                                       "재생됩니다.\n그래도 보내시겠습니까?")
                            .arg(audio.kind == channel::AudioInfo::NotAudio
                                     ? audio.describe()
                                     : audio.describe() + QStringLiteral("입니다"))))
        return;

    QFile file(path);
    // Opened and closed at once only to find out now whether the file can be read, before anything
    // is sent.
    if (!file.open(QIODevice::ReadOnly)) {
        prompt.error(this, QStringLiteral("화일을 읽을 수 없습니다.\n%1").arg(file.errorString()));
        return;
    }
    file.close();
    // Read and sent on the channel's own thread: a large file never stalls the window.
    if (!client_ || !client_->uploadFile(path))
        prompt.warning(this, notConnectedText);
    else // the call server stores it; the trail says it was sent
        audit::record(MyCmd21.connection(),
                      {QStringLiteral("ment.upload"), QFileInfo(path).fileName(), -1,
                       QStringLiteral("size=%1; sent").arg(QFileInfo(path).size())});
}

void TfmEditMentFile::bnDownLoadMentClick()
{
    if (Q21.recNo() < 0)
        return;
    // Only the command is sent with the current file name; what is played comes from the server.
    if (!client_ ||
        !client_->sendCommand(Q21.asString(QStringLiteral("fileName")), QStringLiteral("download")))
        ui::Prompt::current().warning(this, notConnectedText);
}

void TfmEditMentFile::bnDeleteMentClick()
{
    if (Q21.recNo() < 0)
        return;
    const QString name = Q21.asString(QStringLiteral("fileName"));
    // The operator confirms with the file name before the command is sent.
    if (!ui::Prompt::current().confirm(
            this, QStringLiteral("정말로 화일[%1]를 삭제하시겠습니까?").arg(name)))
        return;
    // Only a command that went out is recorded in the audit trail; the list changes when the
    // server reports it.
    if (!client_ || !client_->sendCommand(name, QStringLiteral("deleteFile")))
        ui::Prompt::current().warning(this, notConnectedText);
    else
        audit::record(MyCmd21.connection(), {QStringLiteral("ment.delete"), name, -1,
                                             QStringLiteral("sent")});
}

void TfmEditMentFile::seCallTimeOutChange()
{
    // Marks the spin box that changed with tag 1, read back through tag().
    if (auto *control = qobject_cast<QWidget *>(sender()))
        control->setProperty(ui::TagProperty, 1);
}

int TfmEditMentFile::tag(const QWidget *control)
{
    // A control never marked reads 0.
    return control->property(ui::TagProperty).toInt();
}
