/*
 * Stateless helpers for time, dates and phone numbers. Each clock-reading function without
 * arguments forwards to an overload that takes the moment and does the arithmetic.
 */
#include "core/TextUtils.h"

QString Sec2Time(int seconds)
{
    const int hours = seconds / 3600;
    // For 3725 seconds this gives 1 hour and 2 minutes, and the remainder is 5, so the result is
    // "01:02:05".
    const int minutes = seconds % 3600 / 60;
    return QString::asprintf("%.2d:%.2d:%.2d", hours, minutes, seconds % 60);
}

int GetSec5Int()
{
    return GetSec5Int(QTime::currentTime());
}

int GetSec5Int(const QTime &time)
{
    return time.hour() * 3600 + time.minute() * 60 + time.second();
}

QString GetLDate5Str(int dayOffset)
{
    return GetLDate5Str(dayOffset, QDateTime::currentDateTime());
}

QString GetLDate5Str(int dayOffset, const QDateTime &now)
{
    const QDate date = now.addDays(dayOffset).date();
    // %4d pads a year below 1000 with spaces and not with zeros.
    return QString::asprintf("%4d-%.2d-%.2d", date.year(), date.month(), date.day());
}

QString AddToHiphone(const QString &number)
{
    const qsizetype length = number.size();
    if (length >= 9 && number.startsWith(QLatin1Char('0'))) {
        // Seoul's area code has two digits, every other prefix three.
        const qsizetype prefix = number.startsWith(QLatin1String("02")) ? 2 : 3;
        // The middle part is whatever lies between the prefix and the last four characters:
        // "0311234567" gives "031-123-4567", and "021234567" gives "02-123-4567".
        return number.left(prefix) + QLatin1Char('-') + number.mid(prefix, length - prefix - 4) +
            QLatin1Char('-') + number.right(4);
    }
    // Values of four characters or fewer come back unchanged, with no dash.
    if (length <= 4)
        return number;
    return number.left(length - 4) + QLatin1Char('-') + number.right(4);
}

QString TransNumber(const QString &text)
{
    QString digits;
    digits.reserve(text.size());
    for (const QChar c : text) {
        if (c >= QLatin1Char('0') && c <= QLatin1Char('9'))
            digits.append(c);
    }
    return digits;
}
