#include "app/Forms.h"

#include "agents/TfmViewAdmit.h"
#include "agents/TfmViewCallback.h"
#include "agents/TfmViewDistribSetUp.h"
#include "agents/TfmViewDistribUser.h"
#include "agents/TfmViewDistribUserAdd.h"
#include "agents/TfmViewUser.h"
#include "agents/TfmViewUserAdd.h"

#include "app/Settings.h"
#include "app/TfmMain.h"
#include "app/TfmViewSetup.h"
#include "reports/TfmSaveAs.h"

void CreateForms(const AppSettings &settings)
{
    // Every window is owned by the main window and created once, in this order.
    fmMain = new TfmMain;
    fmMain->setServerAccount(settings.server);

    // fmViewJob

    // fmftpPut

    // fmLoaderCalldata

    // fmLoaderInhibit

    // fmViewCallData

    fmViewSetup = new TfmViewSetup(fmMain);

    // fmViewJob_Add

    // fmViewCalled_Analy

    fmViewCallback = new TfmViewCallback(fmMain);

    // fmAlram

    // fmViewCallInfor

    // fmViewCallCnt

    fmViewUser = new TfmViewUser(fmMain);

    fmViewUserAdd = new TfmViewUserAdd(fmMain);

    // fmViewInhibitSub

    // fmViewInhibit

    // fmViewCalled

    fmViewAdmit = new TfmViewAdmit(fmMain);
    fmViewDistribUser = new TfmViewDistribUser(fmViewAdmit);
    fmViewDistribUserAdd = new TfmViewDistribUserAdd(fmViewDistribUser);
    fmViewDistribSetUp = new TfmViewDistribSetUp(fmViewAdmit);

    fmSaveAs = new TfmSaveAs(fmMain);

    // fmGetZipFileDate

    // fmEditMentFile

    // The toolbar buttons open their windows, shown but not modal; a button whose
    // window is not part of the build stays disabled.
    fmMain->OpenOnClick(fmMain->bnViewJob, nullptr); // fmViewJob

    fmMain->OpenOnClick(fmMain->bnCurJob, nullptr); // fmViewJob

    fmMain->OpenOnClick(fmMain->bnViewCalled, nullptr); // fmViewCalled

    fmMain->OpenOnClick(fmMain->bnViewAdmit, fmViewAdmit); // fmViewAdmit

    fmMain->OpenOnClick(fmMain->bnViewCallback, fmViewCallback); // fmViewCallback

    fmMain->OpenOnClick(fmMain->bnViewUser, fmViewUser); // fmViewUser

    fmMain->OpenOnClick(fmMain->bnViewCampain, nullptr); // fmEditMentFile

    fmMain->OpenOnClick(fmMain->bnViewInhibit, nullptr); // fmViewInhibit
}

void DestroyForms()
{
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
    fmViewDistribUser = nullptr;
    fmViewDistribUserAdd = nullptr;
    fmViewDistribSetUp = nullptr;
}
