/*
 * Reads the import settings from an INI file, keeping each ImportSettings default where a key is
 * absent or out of range, and names the folder for the rejected-line reports.
 */
#include "import/ImportSettings.h"

#include <QDir>
#include <QSettings>

ImportSettings readImportSettings(const QString &settingsFile)
{
    ImportSettings out;
    // An empty path gives every default without opening any file.
    if (settingsFile.isEmpty())
        return out;
    QSettings s(settingsFile, QSettings::IniFormat);
    out.duplicates = import::duplicatesFromText(s.value(QStringLiteral("import/duplicates")).toString());
    // Only "utf8" or "utf-8" switches to UTF-8, ignoring case and surrounding spaces; any other
    // value, including "cp949" or none, keeps CP949.
    const QString cp = s.value(QStringLiteral("export/codepage")).toString().trimmed().toLower();
    if (cp == QLatin1String("utf8") || cp == QLatin1String("utf-8"))
        out.codePage = text::CodePage::Utf8;
    // A missing key gives the fallback silently. A value that is not an integer in 1..3600 logs a
    // warning and also gives the fallback: "0" or "5000" for serverWait yields 60.
    auto seconds = [&s](const char *key, int fallback) {
        const QVariant v = s.value(QLatin1String(key));
        if (!v.isValid())
            return fallback;
        bool ok = false;
        const int n = v.toString().trimmed().toInt(&ok);
        if (ok && n >= 1 && n <= 3600)
            return n;
        qWarning("settings: %s=%s is not 1 to 3600 seconds; %d is used", key,
                 qPrintable(v.toString()), fallback);
        return fallback;
    };
    out.serverWaitSeconds = seconds("import/serverWait", out.serverWaitSeconds);
    out.retrySeconds = seconds("import/retryInterval", out.retrySeconds);
    return out;
}

QString importReportFolder(const QString &curDir)
{
    // An empty curDir falls back to the process's current folder.
    return QDir(curDir.isEmpty() ? QDir::currentPath() : curDir).filePath(QStringLiteral("rec"));
}
