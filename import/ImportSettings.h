#pragma once

#include "import/BulkImport.h"
#include "platform/text/CodePage.h"

#include <QString>

// What the imports take from the settings file:
//   [import] duplicates=keep|job|all   skip numbers already stored (off by default: keep)
//   [export] codepage=cp949|utf-8      code page of the text files the console writes
//                                      (the rejected-line report, "전체저장")
//   [import] serverWait=60             seconds a load the server dropped waits for it to
//                                      answer again before it is left to settle later (1-3600)
//   [import] retryInterval=10          seconds between the console's tries to settle such a
//                                      load in the background (1-3600)
struct ImportSettings
{
    import::Duplicates duplicates = import::Duplicates::Keep;
    text::CodePage codePage = text::CodePage::Cp949;
    int serverWaitSeconds = 60;
    int retrySeconds = 10;
};

ImportSettings readImportSettings(const QString &settingsFile);

// The folder the rejected-line reports go to: "rec" of the working folder.
QString importReportFolder(const QString &curDir);
