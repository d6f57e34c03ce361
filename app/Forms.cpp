#include "app/Forms.h"

#include "agents/TfmViewAdmit.h"
#include "agents/TfmViewCallback.h"
#include "agents/TfmViewDistribSetUp.h"
#include "agents/TfmViewDistribUser.h"
#include "agents/TfmViewDistribUserAdd.h"
#include "agents/TfmViewUser.h"
#include "agents/TfmViewUserAdd.h"

#include "app/Settings.h"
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
#include "inhibit/TfmLoaderInhibit.h"
#include "inhibit/TfmViewInhibit.h"
#include "inhibit/TfmViewInhibitSub.h"
#include "platform/db/ReadSource.h"
#include "platform/grid/CheckCell.h"
#include "reports/ReportReading.h"
#include "reports/TfmSaveAs.h"
#include "reports/TfmViewAudit.h"
#include "reports/TfmViewCallCnt.h"
#include "reports/TfmViewCalled.h"
#include "reports/TfmViewCalled_Analy.h"

#include <QAction>
#include <QStatusBar>

void CreateForms(const AppSettings &settings)
{
    // What a screen reader says of a check box in a grid.
    grid::setCheckStateNames(QStringLiteral("체크됨"), QStringLiteral("체크 안 됨"));
    // Every window is owned by the main window and created once, in this order.
    fmMain = new TfmMain;
    fmMain->setServerAccount(settings.server);
    // The audit trail writes through the shared connection and speaks on the status bar.
    audit::setConnection(&fmMain->C1);
    audit::setNotifier([](const QString &text) {
        if (fmMain)
            fmMain->statusBar()->showMessage(text, 15000);
    });
    fmMain->WebSocketClient->configure(
        {settings.channelPort, settings.channelMaxMessageBytes, settings.updatePublicKey});
    // The report windows read from a replica when the settings name one.
    auto *reportSource = new db::ReadSource(&fmMain->C1, fmMain);
    reportSource->setReplica(settings.reports);
    reports::setReadSource(reportSource);

    fmViewJob = new TfmViewJob(fmMain);

    fmftpPut = new TfmftpPut(fmMain);
    fmftpPut->ftpTls = parseFtpTls(settings.ftpTls);
    fmftpPut->ftpCaFile = settings.ftpCaFile;

    fmLoaderCalldata = new TfmLoaderCalldata(fmMain);

    fmLoaderInhibit = new TfmLoaderInhibit(fmMain);

    fmViewCallData = new TfmViewCallData(fmMain);

    fmViewSetup = new TfmViewSetup(fmMain);

    fmViewJob_Add = new TfmViewJob_Add(fmMain);

    fmViewCalled_Analy = new TfmViewCalled_Analy(fmMain);

    fmViewCallback = new TfmViewCallback(fmMain);

    fmAlram = new TfmAlram(fmMain);

    fmViewCallInfor = new TfmViewCallInfor(fmMain);

    fmViewCallCnt = new TfmViewCallCnt(fmMain);

    fmViewUser = new TfmViewUser(fmMain);

    fmViewUserAdd = new TfmViewUserAdd(fmMain);

    fmViewInhibitSub = new TfmViewInhibitSub(fmMain);

    fmViewInhibit = new TfmViewInhibit(fmMain);

    fmViewCalled = new TfmViewCalled(fmMain);

    fmViewAdmit = new TfmViewAdmit(fmMain);
    fmViewDistribUser = new TfmViewDistribUser(fmViewAdmit);
    fmViewDistribUserAdd = new TfmViewDistribUserAdd(fmViewDistribUser);
    fmViewDistribSetUp = new TfmViewDistribSetUp(fmViewAdmit);

    fmSaveAs = new TfmSaveAs(fmMain);

    fmGetZipFileDate = new TfmGetZipFileDate(fmMain);

    fmEditMentFile = new TfmEditMentFile(fmMain->WebSocketClient, &fmMain->C1, fmMain);

    fmViewAudit = new TfmViewAudit(
        &fmMain->C1, [](grid::DataSource *ds, grid::DbGrid *g) { fmMain->PrintGrid(ds, g); },
        fmMain);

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

void DestroyForms()
{
    audit::setConnection(nullptr);
    audit::setNotifier(nullptr);
    reports::setReadSource(nullptr);
    delete fmMain; // owns the other windows
    fmMain = nullptr;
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
