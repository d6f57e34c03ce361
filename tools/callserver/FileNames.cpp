#include "tools/callserver/FileNames.h"

namespace callserver {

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
    return true;
}

} // namespace callserver
