#include "app/Forms.h"

#include "agents/TfmViewAdmit.h"
#include "agents/TfmViewCallback.h"
#include "agents/TfmViewDistribSetUp.h"
#include "agents/TfmViewDistribUser.h"
#include "agents/TfmViewDistribUserAdd.h"
#include "agents/TfmViewUser.h"
#include "agents/TfmViewUserAdd.h"

#include "app/TfmAlram.h"
#include "app/TfmMain.h"
#include "app/TfmViewSetup.h"
#include "audit/Audit.h"
#include "campaign/TfmEditMentFile.h"
#include "campaign/TfmLoaderCalldata.h"
#include "campaign/TfmViewCallData.h"
#include "campaign/TfmViewCallInfor.h"
#include "campaign/TfmViewJob.h"
#include "campaign/TfmViewJob_Add.h"
#include "channel/TfmGetZipFileDate.h"
#include "channel/TfmftpPut.h"
#include "channel/WebSocketClient.h"
#include "import/PendingSettler.h"
#include "inhibit/TfmLoaderInhibit.h"
#include "inhibit/TfmViewInhibit.h"
#include "inhibit/TfmViewInhibitSub.h"
#include "platform/grid/CheckCell.h"
#include "reports/TfmSaveAs.h"
#include "reports/TfmViewAudit.h"
#include "reports/TfmViewCallCnt.h"
#include "reports/TfmViewCalled.h"
#include "reports/TfmViewCalled_Analy.h"
#include "session/Session.h"

#include <QAction>
#include <QLabel>
#include <QStatusBar>

namespace {
// What owns the windows of a run that has no main window.
QWidget *windowsOwner = nullptr;

// Every window but the main one, in the order of start-up, owned by owner. The
// announcement files need the command channel; without one that window is not made.
void createWindows(session::Session &session, QWidget *owner, channel::WebSocketClient *channel)
{
    // The audit trail writes through the run's shared connection.
    audit::setConnection(&session.connection());

    fmViewJob = new TfmViewJob(session, owner);

    fmftpPut = new TfmftpPut(owner);
    fmftpPut->ftpTls = parseFtpTls(session.settings().ftpTls);
    fmftpPut->ftpCaFile = session.settings().ftpCaFile;
    fmftpPut->ftpTlsHosts = session.settings().ftpTlsHosts;
    fmftpPut->ftpSettingsFile = session.settingsFile();
    fmftpPut->defaultHost = session.settings().ftpHost;
    fmftpPut->defaultUser = session.settings().ftpUser;
    fmftpPut->defaultPassword = session.settings().ftpPassword;
    fmftpPut->defaultDir = session.settings().ftpDir;

    fmLoaderCalldata = new TfmLoaderCalldata(session, owner);

    fmLoaderInhibit = new TfmLoaderInhibit(session, owner);

    fmViewCallData = new TfmViewCallData(session, owner);

    fmViewSetup = new TfmViewSetup(session, owner);

    fmViewJob_Add = new TfmViewJob_Add(owner);

    fmViewCalled_Analy = new TfmViewCalled_Analy(session, owner);

    fmViewCallback = new TfmViewCallback(session, owner);

    fmAlram = new TfmAlram(session, owner);

    fmViewCallInfor = new TfmViewCallInfor(session, owner);

    fmViewCallCnt = new TfmViewCallCnt(session, owner);

    fmViewUser = new TfmViewUser(session, owner);

    fmViewUserAdd = new TfmViewUserAdd(owner);

    fmViewInhibitSub = new TfmViewInhibitSub(session, owner);

    fmViewInhibit = new TfmViewInhibit(session, owner);

    fmViewCalled = new TfmViewCalled(session, owner);

    fmViewAdmit = new TfmViewAdmit(session, owner);
    fmViewDistribUser = new TfmViewDistribUser(session, fmViewAdmit);
    fmViewDistribUserAdd = new TfmViewDistribUserAdd(fmViewDistribUser);
    fmViewDistribSetUp = new TfmViewDistribSetUp(fmViewAdmit);

    fmSaveAs = new TfmSaveAs(owner);

    fmGetZipFileDate = new TfmGetZipFileDate(owner);

    if (channel)
        fmEditMentFile = new TfmEditMentFile(session, channel, owner);

    fmViewAudit = new TfmViewAudit(session, owner);
}
} // namespace

void CreateForms(session::Session &session)
{
    const AppSettings &settings = session.settings();
    // What a screen reader says of a check box in a grid.
    grid::setCheckStateNames(QStringLiteral("체크됨"), QStringLiteral("체크 안 됨"));
    // Every window is owned by the main window and created once, in this order.
    fmMain = new TfmMain(session);
    fmMain->WebSocketClient->configure(
        {settings.channelPort, settings.channelMaxMessageBytes, settings.updatePublicKey});
    createWindows(session, fmMain, fmMain->WebSocketClient);

    // The audit trail speaks on the main window's status bar.
    audit::setNotifier([](const QString &text) {
        if (fmMain)
            fmMain->statusBar()->showMessage(text, 15000);
    });
    // Loads not yet settled stay in sight on the status bar until they are.
    if (fmLoaderCalldata) {
        fmLoaderCalldata->Settler->tell = [](const QString &text) {
            if (!fmMain)
                return;
            auto *label = fmMain->findChild<QLabel *>(QStringLiteral("lbImportState"));
            if (!label) {
                if (text.isEmpty())
                    return;
                label = new QLabel(fmMain);
                label->setObjectName(QStringLiteral("lbImportState"));
                fmMain->statusBar()->addPermanentWidget(label);
            }
            label->setText(text);
            label->setVisible(!text.isEmpty());
        };
    }
    // The rows not yet stored stay in sight, with their number, until they are.
    auto *lbAuditPending = new QLabel(fmMain->statusBar());
    lbAuditPending->setObjectName(QStringLiteral("lbAuditPending"));
    lbAuditPending->hide();
    fmMain->statusBar()->addPermanentWidget(lbAuditPending);
    audit::setPendingNotifier([lbAuditPending](int count) {
        lbAuditPending->setText(count > 0 ? audit::pendingText(count) : QString());
        lbAuditPending->setVisible(count > 0);
    });

    // The toolbar buttons open their windows, shown but not modal; a button whose
    // window is not part of the build stays disabled.
    fmMain->OpenOnClick(fmMain->bnViewJob, fmViewJob); // fmViewJob

    fmMain->OpenOnClick(fmMain->bnCurJob, fmViewJob); // fmViewJob

    fmMain->OpenOnClick(fmMain->bnViewCalled, fmViewCalled); // fmViewCalled

    fmMain->OpenOnClick(fmMain->bnViewAdmit, fmViewAdmit); // fmViewAdmit

    fmMain->OpenOnClick(fmMain->bnViewCallback, fmViewCallback); // fmViewCallback

    fmMain->OpenOnClick(fmMain->bnViewUser, fmViewUser); // fmViewUser

    fmMain->OpenOnClick(fmMain->bnViewCampain, fmEditMentFile); // fmEditMentFile

    fmMain->OpenOnClick(fmMain->bnViewInhibit, fmViewInhibit); // fmViewInhibit

    // The per-minute counts by carrier, from the status bar's context menu.
    QObject::connect(fmMain->acViewCallCnt, &QAction::triggered, fmViewCallCnt, [] {
        fmViewCallCnt->show();
        fmViewCallCnt->raise();
        fmViewCallCnt->activateWindow();
    });
    // The audit trail, from the same menu.
    QObject::connect(fmMain->acViewAudit, &QAction::triggered, fmViewAudit, [] {
        fmViewAudit->show();
        fmViewAudit->raise();
        fmViewAudit->activateWindow();
    });
}

void CreateWindows(session::Session &session)
{
    grid::setCheckStateNames(QStringLiteral("체크됨"), QStringLiteral("체크 안 됨"));
    windowsOwner = new QWidget;
    windowsOwner->setObjectName(QStringLiteral("windowsOwner"));
    createWindows(session, windowsOwner, nullptr);
}

void DestroyForms()
{
    audit::setConnection(nullptr);
    audit::setNotifier(nullptr);
    audit::setPendingNotifier(nullptr);
    delete fmMain; // owns the other windows
    fmMain = nullptr;
    delete windowsOwner; // or this does, in a run without a main window
    windowsOwner = nullptr;
    fmViewJob = nullptr;
    fmftpPut = nullptr;
    fmLoaderCalldata = nullptr;
    fmLoaderInhibit = nullptr;
    fmViewCallData = nullptr;
    fmViewSetup = nullptr;
    fmViewJob_Add = nullptr;
    fmViewCalled_Analy = nullptr;
    fmViewCallback = nullptr;
    fmAlram = nullptr;
    fmViewCallInfor = nullptr;
    fmViewCallCnt = nullptr;
    fmViewUser = nullptr;
    fmViewUserAdd = nullptr;
    fmViewInhibitSub = nullptr;
    fmViewInhibit = nullptr;
    fmViewCalled = nullptr;
    fmViewAdmit = nullptr;
    fmSaveAs = nullptr;
    fmGetZipFileDate = nullptr;
    fmEditMentFile = nullptr;
    fmViewAudit = nullptr;
    fmViewDistribUser = nullptr;
    fmViewDistribUserAdd = nullptr;
    fmViewDistribSetUp = nullptr;
}
