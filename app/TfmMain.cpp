#include "app/TfmMain.h"

#include "app/Forms.h"
#include "app/TfmAlram.h"
#include "app/TfmViewSetup.h"
#include "audit/Audit.h"
#include "channel/TfmftpPut.h"
#include "channel/WebSocketClient.h"
#include "core/ConnectionMessages.h"
#include "core/Schema.h"
#include "core/Widgets.h"
#include "inhibit/InhibitSources.h"
#include "platform/db/Wait.h"
#include "platform/ui/Layout.h"
#include "platform/ui/Prompt.h"
#include "reports/PrintGrid.h"
#include "session/Session.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QDir>
#include <QFrame>
#include <QHBoxLayout>
#include <QHash>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QSpinBox>
#include <QStyle>
#include <QStatusBar>
#include <QVBoxLayout>

namespace {
const QString selectCnt = QStringLiteral("SELECT * FROM cnt LIMIT 0,1;");

QLabel *statusCaption(const QString &text, QWidget *parent)
{
    auto *l = new QLabel(text, parent);
    l->setStyleSheet(QStringLiteral("color: white; font-weight: bold;"));
    return l;
}

// A value asks for its whole text; only a value longer than the bar allows is cut, with
// the whole text as its tooltip.
ElidedLabel *statusValue(const char *name, QWidget *parent)
{
    auto *l = new ElidedLabel(QStringLiteral("-"), parent);
    l->setObjectName(QString::fromLatin1(name));
    l->setStyleSheet(QStringLiteral("color: white;"));
    return l;
}

// A push button just wide enough for its caption.
QPushButton *compactButton(const QString &caption, const char *name, QWidget *parent)
{
    auto *b = new QPushButton(caption, parent);
    b->setObjectName(QString::fromLatin1(name));
    b->setFixedWidth(qMax(48, b->fontMetrics().horizontalAdvance(caption) + 24));
    return b;
}

QPushButton *colonButton(QWidget *parent)
{
    auto *b = new QPushButton(QStringLiteral(":"), parent);
    b->setFixedSize(14, 20);
    b->setFlat(true);
    b->setStyleSheet(QStringLiteral("color: white;"));
    return b;
}
} // namespace

TfmMain::TfmMain(session::Session &session, QWidget *parent)
    : QMainWindow(parent)
    , Session(session)
    , C1(session.connection())
    , Q1_1(&C1)
    , Q1_Temp(&C1)
    , MyCmd1_1(&C1)
{
    setObjectName(QStringLiteral("fmMain"));
    setWindowTitle(QStringLiteral("Vanto Manager[2024-12-04]"));

    auto *content = new QWidget;
    auto *layout = new QVBoxLayout(content);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    buildToolbar(content);
    buildStatus(content);
    layout->addWidget(pnMenu);
    layout->addWidget(pnStatus);
    buildDashboard(content);
    layout->addStretch();

    // The window scrolls when it is made smaller than its content.
    auto *scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("scrollMain"));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidget(content);
    setCentralWidget(scroll);

    resize(724, 854);
    if (const QScreen *screen = QGuiApplication::primaryScreen()) {
        const QRect r = screen->availableGeometry();
        move(r.center() - QPoint(724 / 2, 854 / 2));
    }

    auto *copyHost = new QAction(QStringLiteral("서버주소 복사"), this);
    copyHost->setObjectName(QStringLiteral("acCopyHost"));
    pnStatus->setContextMenuPolicy(Qt::ActionsContextMenu);
    pnStatus->addAction(copyHost);
    connect(copyHost, &QAction::triggered, this, &TfmMain::CopyHostToClipboard);
    acViewCallCnt = new QAction(QStringLiteral("분간 호출현황"), this);
    acViewCallCnt->setObjectName(QStringLiteral("acViewCallCnt"));
    pnStatus->addAction(acViewCallCnt);
    acViewAudit = new QAction(QStringLiteral("작업기록"), this);
    acViewAudit->setObjectName(QStringLiteral("acViewAudit"));
    pnStatus->addAction(acViewAudit);
    if (!Session.settings().ftpHost.isEmpty()) {
        auto *ftpPut = new QAction(QStringLiteral("FTP 화일 올리기"), this);
        ftpPut->setObjectName(QStringLiteral("acFtpPut"));
        pnStatus->addAction(ftpPut);
        connect(ftpPut, &QAction::triggered, this, [] {
            if (fmftpPut)
                fmftpPut->sendChosenFile();
        });
    }
    acAlram = new QAction(style()->standardIcon(QStyle::SP_MediaVolume),
                          QStringLiteral("경보알림금지"), this);
    acAlram->setObjectName(QStringLiteral("acAlram"));
    pnStatus->addAction(acAlram);
    connect(acAlram, &QAction::triggered, this, &TfmMain::AlramToggle);

    connect(bnStartJob, &QPushButton::clicked, this, &TfmMain::bnStartJobClick);
    connect(bnStopJob, &QPushButton::clicked, this, &TfmMain::bnStopJobClick);
    connect(bnEditSetup, &QPushButton::clicked, this, &TfmMain::bnEditSetupClick);
    connect(&Timer1, &QTimer::timeout, this, &TfmMain::Timer1Timer);
    // The session manager's quit (a desktop logout) ends the loop without closing the
    // window: the end is recorded all the same.
    connect(qApp, &QCoreApplication::aboutToQuit, this, &TfmMain::RecordLogout);

    // The command channel, with its state in the window's status bar.
    WebSocketClient = new channel::WebSocketClient(Session.host(), Session.workingFolder(), this);
    WebSocketClient->setDialogParent(this);
    connect(WebSocketClient, &channel::WebSocketClient::updateStored, this, &TfmMain::UpdateStored);
    connect(WebSocketClient, &channel::WebSocketClient::updateRefused, this,
            [this](const QString &why) {
                // Written once no statement waits on the shared connection.
                db::whenFree(this, [this, why] {
                    audit::record(
                        &C1,
                        {QStringLiteral("update.refuse"), QStringLiteral("update.exe"), -1, why});
                });
            });
    statusBar()->addPermanentWidget(new channel::ChannelStateLabel(WebSocketClient, this));
    auto *connectNow = new QAction(QStringLiteral("지금 연결"), this);
    connectNow->setObjectName(QStringLiteral("acConnectNow"));
    pnStatus->addAction(connectNow);
    connect(connectNow, &QAction::triggered, WebSocketClient,
            &channel::WebSocketClient::connectNow);

    // The shared connection's state: said while it is lost, whichever window met it.
    lbDbState = new QLabel(this);
    lbDbState->setObjectName(QStringLiteral("lbDbState"));
    lbDbState->setStyleSheet(QStringLiteral("color: red;"));
    statusBar()->addPermanentWidget(lbDbState);
    connect(&C1, &db::Connection::connectionLost, this, [this] {
        lbDbState->setText(connectionLostStatusText());
        // Met by an action of the operator, whose window tells of it: the refresh
        // then stays quiet.
        if (!refreshing_)
            reportedOutage_ = C1.outage();
    });
    connect(&C1, &db::Connection::reconnected, this, [this] {
        lbDbState->clear();
        statusBar()->showMessage(reconnectedStatusText(), 5000);
    });
    // A statement that waits for the server, whichever window asked: said while it
    // lasts, taken back when it ends.
    connect(&C1, &db::Connection::waiting, this, [this](int seconds) {
        lbDbState->setText(serverSilentText(seconds));
        lbDashState->setText(serverSilentText(seconds));
        lbDashState->adjustSize();
        lbDashState->raise();
        lbDashState->show();
    });
    connect(&C1, &db::Connection::waitOver, this, [this] {
        lbDbState->setText(C1.isLost() ? connectionLostStatusText() : QString());
        lbDashState->hide();
    });

    FormCreate();
}

TfmMain::~TfmMain()
{
    FormDestroy();
}

void TfmMain::FormDestroy()
{
    // The new program replaces this one once this process has ended.
    if (IsUpDate)
        WebSocketClient->startUpdateSwap();
}

void TfmMain::UpdateStored()
{
    IsUpDate = true;
    audit::record(&C1, {QStringLiteral("update.accept"), QStringLiteral("update.exe"), -1, {}});
    ui::Prompt::current().information(
        this, QStringLiteral("프로그램이 업데이트 되었습니다. 확인버튼을 누르면 다시 시작합니다."));
    PostUserMsg(CloseProgram);
}

void TfmMain::buildToolbar(QWidget *parent)
{
    pnMenu = new QFrame(parent);
    pnMenu->setObjectName(QStringLiteral("pnMenu"));
    pnMenu->setFixedHeight(44);
    menuLayout_ = new QHBoxLayout(pnMenu);
    menuLayout_->setSpacing(1);
    menuLayout_->setContentsMargins(0, 4, 0, 4);

    // Takes the keyboard focus after connecting; has no width.
    etFocus = new QLineEdit(pnMenu);
    etFocus->setObjectName(QStringLiteral("etFocus"));
    etFocus->setFixedWidth(0);
    etFocus->setFrame(false);
    etFocus->setAccessibleName(QStringLiteral("focus"));
    menuLayout_->addWidget(etFocus);
    menuLayout_->addStretch();

    auto button = [this](const char *name, const QString &caption) {
        auto *b = new QPushButton(caption, pnMenu);
        b->setObjectName(QString::fromLatin1(name));
        b->setFixedSize(ButtonWidth, 36);
        menuLayout_->addWidget(b);
        return b;
    };
    bnViewJob = button("bnViewJob", QStringLiteral("콜자료"));
    bnViewCalled = button("bnViewCalled", QStringLiteral("연결내역"));
    bnViewAdmit = button("bnViewAdmit", QStringLiteral("접수분배"));
    bnViewCallback = button("bnViewCallback", QStringLiteral("콜백분배"));
    bnViewUser = button("bnViewUser", QStringLiteral("폰등록"));
    bnViewCampain = button("bnViewCampain", QStringLiteral("캠패인"));
    bnViewInhibit = button("bnViewInhibit", QStringLiteral("수신거부"));
    bnEditSetup = button("bnEditSetup", QStringLiteral("운용환경"));
}

void TfmMain::buildStatus(QWidget *parent)
{
    pnStatus = new QFrame(parent);
    pnStatus->setObjectName(QStringLiteral("pnStatus"));
    paintBackground(pnStatus, BarColour);
    pnStatus->setFixedHeight(44);

    // Caption and value sit close together, the groups a little apart, so that every
    // value is read whole at the window's first size.
    auto *row = new QHBoxLayout(pnStatus);
    row->setContentsMargins(6, 4, 6, 4);
    row->setSpacing(2);
    lbCaller = statusValue("lbCaller", pnStatus);
    lbPlayer = statusValue("lbPlayer", pnStatus);
    lbCurJob = statusValue("lbCurJob", pnStatus);
    lbCurMent = statusValue("lbCurMent", pnStatus);
    lbJobEndTime = statusValue("lbJobEndTime", pnStatus);
    // Phone numbers and the end time are never cut; a long job or file name gives way
    // first, but keeps at least the length of a usual one.
    for (ElidedLabel *l : {lbCaller, lbPlayer, lbJobEndTime})
        l->setWholeUpTo(QWIDGETSIZE_MAX);
    for (ElidedLabel *l : {lbCurJob, lbCurMent})
        l->setWholeUpTo(l->fontMetrics().averageCharWidth() * 16);
    bnCurJob = colonButton(pnStatus);
    bnCurJob->setObjectName(QStringLiteral("bnCurJob"));

    constexpr int groupGap = 8;
    row->addWidget(statusCaption(QStringLiteral("콜러폰"), pnStatus));
    row->addSpacing(2);
    row->addWidget(lbCaller);
    row->addSpacing(groupGap);
    row->addWidget(statusCaption(QStringLiteral("멘트폰"), pnStatus));
    row->addSpacing(2);
    row->addWidget(lbPlayer);
    row->addSpacing(groupGap);
    row->addWidget(statusCaption(QStringLiteral("콜자료"), pnStatus));
    row->addWidget(bnCurJob);
    row->addWidget(lbCurJob);
    row->addSpacing(groupGap);
    row->addWidget(statusCaption(QStringLiteral("캠페인"), pnStatus));
    row->addWidget(colonButton(pnStatus));
    row->addWidget(lbCurMent);
    row->addSpacing(groupGap);
    row->addWidget(colonButton(pnStatus));
    row->addWidget(lbJobEndTime);
    row->addStretch(1);

    bnStartJob = compactButton(QStringLiteral("시작"), "bnStartJob", pnStatus);
    bnStopJob = compactButton(QStringLiteral("중지"), "bnStopJob", pnStatus);
    row->addWidget(bnStartJob);
    row->addWidget(bnStopJob);
}

void TfmMain::FormCreate()
{
    PrepareDashboard(-1);
    IsUpDate = false;
    Timer1.setInterval(3000);
    Timer1.start();
}

void TfmMain::showEvent(QShowEvent *event)
{
    QMainWindow::showEvent(event);
    if (shown_)
        return;
    shown_ = true;
    FormResize();
    FormShow();
}

void TfmMain::FormShow()
{
    ui::Prompt &prompt = ui::Prompt::current();
    WebSocketClient->OpenWebSocketSClient(); // before, and apart from, the database
    Q1_1.clear();

    db::ConnectionSettings settings = Session.settings().server;
    settings.host = Session.host().trimmed();
    if (settings.database.isEmpty())
        settings.database = schema::serverDatabase;
    if (settings.host.isEmpty()) {
        // An empty address would reach the local default server instead of the
        // operator's call server; the login refuses such accounts, this never tries.
        prompt.statement(this,
                         QStringLiteral("콜서버 주소가 비어 있어 데이터베이스에 접속하지 "
                                        "않았습니다. 로그인 서버에 이 계정의 서버 주소가 "
                                        "등록되어 있는지 확인하십시오."),
                         QString());
        return;
    }
    if (!C1.open(settings)) {
        // The window stays open without a connection; nothing retries.
        prompt.statement(this,
                         connectFailureText(DbPeer::Server, C1.lastError(),
                                            addressText(settings.host, settings.port),
                                            Session.settingsFile()),
                         C1.lastError().message);
        return;
    }

    Q1_1.setSql(QStringLiteral("SELECT admin FROM cnt;"));
    if (!Q1_1.open()) {
        prompt.statement(this, Q1_1.text(), Q1_1.lastError().message);
        return;
    }
    if (Q1_1.isEmpty() || Q1_1.asString(schema::cnt::admin) != Session.adminPassword()) {
        // A refused start is what an audit is read for: its own row, and no logout.
        audit::ensureTable(&C1);
        audit::record(&C1,
                      {QStringLiteral("login.refused"), QStringLiteral("cnt"), -1,
                       QStringLiteral("admin: mismatch")});
        prompt.warning(this, QStringLiteral("접속정보가 틀립니다"));
        PostUserMsg(CloseProgram);
        return;
    }

    for (const QString &sql : {QStringLiteral("set session wait_timeout=829440;"),
                               QStringLiteral("set session interactive_timeout=829440;")}) {
        Q1_1.setSql(sql);
        if (!Q1_1.exec()) {
            prompt.statement(this, Q1_1.text(), Q1_1.lastError().message);
            return;
        }
    }

    audit::loggedIn(&C1);
    // The do-not-call sources whose expiry passed leave the list, once a day for the site.
    if (inhibit::ensureTables(&C1))
        inhibit::expireOnce(&C1);
    loggedIn_ = true;
    Load_Cnt();
    CreateFolder();
    etFocus->setFocus();
}

void TfmMain::PostUserMsg(int code)
{
    QMetaObject::invokeMethod(
        this, [this, code] { WndUserMsg(code); }, Qt::QueuedConnection);
}

void TfmMain::WndUserMsg(int code)
{
    if (code == CloseProgram)
        close();
}

void TfmMain::closeEvent(QCloseEvent *event)
{
    FormClose();
    event->accept();
    QMainWindow::closeEvent(event);
}

void TfmMain::FormClose()
{
    Timer1.stop();
    RecordLogout();
    WebSocketClient->close();
    // Closing the main window ends the program.
    QMetaObject::invokeMethod(qApp, &QCoreApplication::quit, Qt::QueuedConnection);
}

void TfmMain::RecordLogout()
{
    if (!loggedIn_ || !C1.isOpen())
        return;
    loggedIn_ = false;
    audit::record(&C1, {QStringLiteral("logout"), QString(), -1, QString()});
}

void TfmMain::resizeEvent(QResizeEvent *event)
{
    QMainWindow::resizeEvent(event);
    FormResize();
}

void TfmMain::FormResize()
{
    GridWidthEqual();
    ui::applyToolbarRightMargin(menuLayout_, pnMenu->width(), bnEditSetup->width(),
                                menuLayout_->count() - 2);
}

void TfmMain::CreateFolder()
{
    const QString &CurDir = Session.workingFolder();
    QDir().mkpath(CurDir);
    QDir().mkpath(QDir(CurDir).filePath(QStringLiteral("rec")));
}

void TfmMain::setButtons(bool started)
{
    bnStartJob->setEnabled(!started);
    bnStopJob->setEnabled(!bnStartJob->isEnabled());
}

// Reads cnt; errors are swallowed and leave everything as it was.
void TfmMain::readCnt(bool labels)
{
    Q1_Temp.setSql(selectCnt);
    if (Q1_Temp.open() && !Q1_Temp.isEmpty()) {
        setButtons(Q1_Temp.asInteger(schema::cnt::started) != 0);
        if (labels) {
            lbCaller->setText(Q1_Temp.asString(schema::cnt::caller));
            lbPlayer->setText(Q1_Temp.asString(schema::cnt::player));
            lbCurJob->setText(Q1_Temp.asString(schema::cnt::activeJob));
            lbCurMent->setText(Q1_Temp.asString(schema::cnt::mentFileName));
        }
    }
    Q1_Temp.clear();
}

void TfmMain::Load_Cnt()
{
    readCnt(false);
}

void TfmMain::Query_Cnt()
{
    readCnt(true);
}

void TfmMain::Timer1Timer()
{
    // Another window's statement is waiting for the server on the shared connection:
    // this tick is skipped, not queued behind it.
    if (C1.isBusy())
        return;
    Timer1.stop();
    if (C1.isOpen()) {
        refreshing_ = true;
        Query_CallCnt();
        Query_Cnt();
        refreshing_ = false;
        ReportLostConnection();
    }
    Timer1.start();
}

void TfmMain::ReportLostConnection()
{
    // The refresh swallows its errors, but a lost connection is told once; the next
    // ticks stay quiet (the status bar says it) and connect again when they can.
    if (!C1.isLost() || C1.outage() == reportedOutage_)
        return;
    reportedOutage_ = C1.outage();
    ui::Prompt::current().standardError(this, connectionLostText(), C1.lossError().message);
}

namespace {
// The standard error box for a failed command; a lost connection is said in Korean
// first, with the library's text and the statement under it.
void showCommandError(QWidget *parent, const db::Error &error)
{
    if (isConnectionLost(error))
        ui::Prompt::current().standardError(parent, connectionLostText(),
                                            error.message + QLatin1Char('\n') + error.statement);
    else
        ui::Prompt::current().standardError(parent, error.message, error.statement);
}
} // namespace

void TfmMain::bnStartJobClick()
{
    if (!MyCmd1_1.execute(QStringLiteral("UPDATE cnt SET started=1;")))
        showCommandError(this, MyCmd1_1.lastError());
    else
        audit::record(&C1, {QStringLiteral("dial.start"), QStringLiteral("cnt"), -1, QString()});
    Load_Cnt();
}

void TfmMain::bnStopJobClick()
{
    if (!MyCmd1_1.execute(QStringLiteral("UPDATE cnt SET started=0;")))
        showCommandError(this, MyCmd1_1.lastError());
    else
        audit::record(&C1, {QStringLiteral("dial.stop"), QStringLiteral("cnt"), -1, QString()});
    Load_Cnt();
}

void TfmMain::bnEditSetupClick()
{
    ViewEditSetUp();
}

void TfmMain::ViewEditSetUp()
{
    ui::Prompt &prompt = ui::Prompt::current();
    TfmViewSetup *dlg = fmViewSetup;
    if (!dlg)
        return;
    Q1_Temp.setSql(selectCnt);
    if (!Q1_Temp.open()) {
        prompt.standardError(this, Q1_Temp.lastError().message, Q1_Temp.lastError().statement);
        Q1_Temp.clear();
        return;
    }
    if (Q1_Temp.isEmpty()) {
        Q1_Temp.clear();
        return;
    }
    dlg->fill({Q1_Temp.asString(schema::cnt::admin),
               int(Q1_Temp.asInteger(schema::cnt::callTimeout)),
               int(Q1_Temp.asInteger(schema::cnt::limitedTime)),
               int(Q1_Temp.asInteger(schema::cnt::delayTime)),
               int(Q1_Temp.asInteger(schema::cnt::validTime))});

    // What the settings were, for the audit trail (the refresh reuses Q1_Temp meanwhile).
    QHash<QString, QString> before;
    for (const char *field : {"callTimeout", "limitedTime", "delayTime", "validTime"})
        before.insert(QLatin1String(field), Q1_Temp.asString(QLatin1String(field)));

    if (prompt.showModal(dlg) == QDialog::Accepted) {
        // Only the fields the operator changed, in a fixed order.
        QString set;
        QVariantList values;
        QStringList changes; // for the audit trail; the password only as changed
        auto add = [&](QWidget *control, const char *assignment, const QVariant &value) {
            if (ui::tag(control) != 1)
                return;
            set += QLatin1Char(',') + QLatin1String(assignment);
            values << value;
            const QString field = QLatin1String(assignment).chopped(2);
            changes << (control == dlg->etAdminPassword
                            ? audit::secretChange(field)
                            : audit::change(field, before.value(field), value.toString()));
        };
        add(dlg->etAdminPassword, "admin=?", dlg->etAdminPassword->text());
        add(dlg->seCallTimeout, "callTimeout=?", dlg->seCallTimeout->value());
        add(dlg->seLmitedTime, "limitedTime=?", dlg->seLmitedTime->value());
        add(dlg->seDelayTime, "delayTime=?", dlg->seDelayTime->value());
        add(dlg->seValidTime, "validTime=?", dlg->seValidTime->value());
        set.remove(0, 1);
        if (set.size() >= 3 &&
            !MyCmd1_1.execute(QStringLiteral("UPDATE cnt SET %1;").arg(set), values))
            prompt.standardError(this, MyCmd1_1.lastError().message,
                                 MyCmd1_1.lastError().statement);
        else if (set.size() >= 3)
            audit::record(&C1, {QStringLiteral("settings"), QStringLiteral("cnt"),
                                MyCmd1_1.rowsAffected(), audit::join(changes)});
    }
    Q1_Temp.clear();
}

void TfmMain::CopyHostToClipboard()
{
    QGuiApplication::clipboard()->setText(Session.host());
    ui::Prompt::current().information(this,
                                      QStringLiteral("서버주소를 클립보드에 복사하였습니다."));
}

void TfmMain::PrintGrid(grid::DataSource *DS, grid::DbGrid *NG)
{
    reports::PrintGrid(Session, DS, NG);
}

void TfmMain::AlramToggle()
{
    // Pictures: muted while alarms are forbidden, a speaker while they are allowed.
    QString message;
    if (acAlram->text() != QStringLiteral("경보알림허용")) {
        acAlram->setText(QStringLiteral("경보알림허용"));
        acAlram->setIcon(style()->standardIcon(QStyle::SP_MediaVolumeMuted));
        message = QStringLiteral("경보가 금지 되었습니다");
    } else {
        acAlram->setText(QStringLiteral("경보알림금지"));
        acAlram->setIcon(style()->standardIcon(QStyle::SP_MediaVolume));
        message = QStringLiteral("경보가 허용 되었습니다");
    }
    if (fmAlram)
        fmAlram->AddAlram(message);
}

void TfmMain::OpenOnClick(QPushButton *button, QWidget *window)
{
    button->setEnabled(window != nullptr);
    if (!window)
        return;
    connect(button, &QPushButton::clicked, window, [window] {
        window->show();
        window->raise();
        window->activateWindow();
    });
}
