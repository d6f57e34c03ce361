#pragma once

// The single instances of the program's windows: how a window reaches a sibling. The
// shell creates them once, after a successful login (app/Forms.h), and they live for
// the whole run. A pointer stays null while its window is not part of the build.

class TfmMain;
class TfmViewJob;
class TfmftpPut;
class TfmLoaderCalldata;
class TfmLoaderInhibit;
class TfmViewCallData;
class TfmViewSetup;
class TfmViewJob_Add;
class TfmViewCalled_Analy;
class TfmViewCallback;
class TfmAlram;
class TfmViewCallInfor;
class TfmViewCallCnt;
class TfmViewUser;
class TfmViewUserAdd;
class TfmViewInhibitSub;
class TfmViewInhibit;
class TfmViewCalled;
class TfmViewAdmit;
class TfmSaveAs;
class TfmGetZipFileDate;
class TfmEditMentFile;
class TfmViewDistribUser;
class TfmViewDistribUserAdd;
class TfmViewDistribSetUp;
class TfmViewAudit;

inline TfmMain *fmMain = nullptr;
inline TfmViewJob *fmViewJob = nullptr;
inline TfmftpPut *fmftpPut = nullptr;
inline TfmLoaderCalldata *fmLoaderCalldata = nullptr;
inline TfmLoaderInhibit *fmLoaderInhibit = nullptr;
inline TfmViewCallData *fmViewCallData = nullptr;
inline TfmViewSetup *fmViewSetup = nullptr;
inline TfmViewJob_Add *fmViewJob_Add = nullptr;
inline TfmViewCalled_Analy *fmViewCalled_Analy = nullptr;
inline TfmViewCallback *fmViewCallback = nullptr;
inline TfmAlram *fmAlram = nullptr;
inline TfmViewCallInfor *fmViewCallInfor = nullptr;
inline TfmViewCallCnt *fmViewCallCnt = nullptr;
inline TfmViewUser *fmViewUser = nullptr;
inline TfmViewUserAdd *fmViewUserAdd = nullptr;
inline TfmViewInhibitSub *fmViewInhibitSub = nullptr;
inline TfmViewInhibit *fmViewInhibit = nullptr;
inline TfmViewCalled *fmViewCalled = nullptr;
inline TfmViewAdmit *fmViewAdmit = nullptr;
inline TfmSaveAs *fmSaveAs = nullptr;
inline TfmGetZipFileDate *fmGetZipFileDate = nullptr;
inline TfmEditMentFile *fmEditMentFile = nullptr;
inline TfmViewAudit *fmViewAudit = nullptr; // the audit trail, from the status bar's menu
// Dialogs of the lead distribution window, created right after it and owned by it.
inline TfmViewDistribUser *fmViewDistribUser = nullptr;
inline TfmViewDistribUserAdd *fmViewDistribUserAdd = nullptr;
inline TfmViewDistribSetUp *fmViewDistribSetUp = nullptr;
