#pragma once

#include "app/import/BulkImport.h"
#include "platform/text/CodePage.h"

#include <QString>

// What the imports take from the settings file:
//   [import] duplicates=keep|job|all   skip numbers already stored (off by default: keep)
//   [export] codepage=cp949|utf-8      code page of the text files the console writes
//                                      (the rejected-line report, "전체저장")
struct ImportSettings
{
    import::Duplicates duplicates = import::Duplicates::Keep;
    text::CodePage codePage = text::CodePage::Cp949;
};

ImportSettings readImportSettings(const QString &settingsFile);

// The folder the rejected-line reports go to: "rec" of the working folder.
QString importReportFolder(const QString &curDir);
