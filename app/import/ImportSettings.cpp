/*
 * Reads the import options from an INI settings file and derives the rejected-line report folder
 * from the working folder.
 */
#include "app/import/ImportSettings.h"

#include <QDir>
#include <QSettings>

ImportSettings readImportSettings(const QString &settingsFile)
{
    ImportSettings out;
    // An empty path returns the defaults: Keep and Cp949.
    if (settingsFile.isEmpty())
        return out;
    QSettings s(settingsFile, QSettings::IniFormat);
    out.duplicates = import::duplicatesFromText(s.value(QStringLiteral("import/duplicates")).toString());
    // The comparison ignores case and surrounding spaces, so " UTF-8 " gives Utf8. Any other text
    // keeps Cp949.
    const QString cp = s.value(QStringLiteral("export/codepage")).toString().trimmed().toLower();
    if (cp == QLatin1String("utf8") || cp == QLatin1String("utf-8"))
        out.codePage = text::CodePage::Utf8;
    return out;
}

QString importReportFolder(const QString &curDir)
{
    // An empty working folder falls back to the process's current folder.
    return QDir(curDir.isEmpty() ? QDir::currentPath() : curDir).filePath(QStringLiteral("rec"));
}
