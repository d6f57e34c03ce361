#pragma once

#include <QDateTime>
#include <QString>
#include <QTime>

// Text and number helpers shared by the windows. They keep no state; the clock-reading
// ones have overloads that take the moment explicitly.

// Seconds as "HH:MM:SS", two digits at least per part; hours run past 24 (90000 -> "25:00:00").
QString Sec2Time(int seconds);

// Seconds since local midnight, milliseconds dropped.
int GetSec5Int();
int GetSec5Int(const QTime &time);

// The local date dayOffset days from now as "YYYY-MM-DD".
QString GetLDate5Str(int dayOffset);
QString GetLDate5Str(int dayOffset, const QDateTime &now);

// A stored phone number with dashes for display: "01012345678" -> "010-1234-5678",
// "0212345678" -> "02-1234-5678", "12345678" -> "1234-5678". Looks only at the length and
// the leading characters, not at whether the characters are digits.
QString AddToHiphone(const QString &number);

// The text with every character other than the ASCII digits 0 to 9 removed.
QString TransNumber(const QString &text);
