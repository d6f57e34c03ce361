#pragma once

#include <QString>
#include <QStringView>

// What the readers of both kinds of workbook make of a cell's value: a number in the
// shape its number format gives it (a date, a time, or the shortest decimal), and a
// text kept to the cell's limit.
namespace sheet::detail {

// How a number of a cell is shown, by its style's number format.
// Elapsed: a time in hours past 24 ([h]:mm:ss).
enum class NumberShape : quint8 { Number, Date, Time, DateTime, Elapsed };

// The built-in formats; those a workbook does not define (27 to 36, 50 to 58) as a
// Korean spreadsheet program shows them: 32 and 33 times, the others dates.
NumberShape builtinShape(int id);

// A custom format is a date, a time or both when its first section holds date or time
// parts outside quoted texts, escaped characters, [colour], [condition] and [$-locale]
// parts; [h], [mm] and [ss] are elapsed times. A section that shows a number first
// (0, # or ?), a text (@) or the word General is a number. "e" (the era's year) is a date
// part only beside other date parts, so that a lone "e" stays a number as spreadsheet
// programs read it.
NumberShape customShape(QStringView code);

// The finite number as the shortest decimal that reads back as the same value (see
// shortestDecimal) into buffer (400 bytes); returns its length.
int shortestDecimalChars(double value, char *buffer);

// A serial day number (days since 1899-12-30, or since 1904-01-01) in its shape: dates
// from the year 1 to 9999 (before 1899 too, as spreadsheet programs show them), times of
// the day, elapsed times as hours:mm:ss; other values as numbers.
QString serialText(double serial, NumberShape shape, bool date1904);

// A text as kept: at most maxChars characters (a surrogate pair is never split). True
// when something was dropped.
bool keepText(QString &text, int maxChars);

} // namespace sheet::detail
