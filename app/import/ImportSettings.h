#pragma once

#include "app/import/BulkImport.h"
#include "platform/text/CodePage.h"

#include <QString>

// Section "import" of the settings file:
//   duplicates=keep|job|all   skip numbers already stored (off by default: keep)
//   codepage=cp949|utf8       code page of the rejected-line report (cp949 by default)
struct ImportSettings
{
    import::Duplicates duplicates = import::Duplicates::Keep;
    text::CodePage codePage = text::CodePage::Cp949;
};

ImportSettings readImportSettings(const QString &settingsFile);

// The folder the rejected-line reports go to: "rec" of the working folder.
QString importReportFolder(const QString &curDir);
