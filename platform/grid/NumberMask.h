#pragma once

#include <QString>

namespace grid {

// Number display masks as the grids use them:
//   "#,0"    thousands separators, at least one digit      1234567 -> 1,234,567
//   "00"     at least two digits                            5 -> 05
//   "#,0.00" two decimals, "0.##" up to two decimals
//   ""       plain digits (floats with up to 15 significant digits)
// Characters other than 0 # , . standing before or after the digits are copied as
// they are (for example "0%"). A minus sign goes before everything else and is
// dropped when the rounded value is zero.
QString formatNumber(qint64 value, const QString &mask);
QString formatNumber(double value, const QString &mask);

// The cell text of a number column: empty text counts as 0, integral text is
// formatted exactly (no detour through double), other numeric text as a float.
// Text that is no number at all is returned unchanged.
QString formatNumberText(const QString &text, const QString &mask);

// A whole number with "," every three digits, as the record position shows it.
QString withThousands(qint64 value);

} // namespace grid
