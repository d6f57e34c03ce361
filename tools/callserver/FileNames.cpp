#include "tools/callserver/FileNames.h"

#include <QStringList>

namespace callserver {

namespace {

// Windows opens the device instead of a file for these names, whatever follows the
// first dot and whatever the letter case; blanks before the dot are ignored too.
bool isWindowsDeviceName(const QString &name)
{
    QString stem = name.section(QLatin1Char('.'), 0, 0);
    while (stem.endsWith(QLatin1Char(' ')))
        stem.chop(1);
    stem = stem.toUpper();
    static const QStringList devices {QStringLiteral("CON"), QStringLiteral("PRN"),
                                      QStringLiteral("AUX"), QStringLiteral("NUL")};
    if (devices.contains(stem))
        return true;
    if (stem.size() != 4 ||
        !(stem.startsWith(QLatin1String("COM")) || stem.startsWith(QLatin1String("LPT"))))
        return false;
    // COM0-COM9 and LPT0-LPT9, and the superscript digits 1 to 3 Windows also takes.
    const QChar digit = stem.at(3);
    return (digit >= QLatin1Char('0') && digit <= QLatin1Char('9')) || digit == QChar(0x00B9) ||
        digit == QChar(0x00B2) || digit == QChar(0x00B3);
}

} // namespace

bool isSafeFileName(const QString &name)
{
    if (name.isEmpty() || name.size() > 128)
        return false;
    if (name == QLatin1String(".") || name == QLatin1String(".."))
        return false;
    static const QString forbidden = QStringLiteral("/\\:*?\"<>|");
    for (const QChar c : name) {
        if (c.unicode() < 0x20 || c.unicode() == 0x7f || forbidden.contains(c))
            return false;
    }
    // Windows drops trailing dots and blanks, which would make two names one file.
    if (name.endsWith(QLatin1Char('.')) || name.endsWith(QLatin1Char(' ')))
        return false;
    return !isWindowsDeviceName(name);
}

} // namespace callserver
