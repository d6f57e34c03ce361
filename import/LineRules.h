#pragma once

#include <QString>

// How one line of an import file becomes a row: field splitting, the number rules of
// the call list and the do-not-call list, and the information fields.

// Field `position` of a comma-separated text: 0 is the text before the first comma
// (the whole text when it has none); n > 0 skips n fields, each up to and including
// its comma, and gives the text before the next comma or the rest. Fewer than n
// commas, or a negative position, give the empty text. No quoting is recognised.
QString GetStrAtPoint(const QString &text, int position);

// The call-list number of a line: the digits of its first field, with "0" put in front
// when they do not begin with "0" (no digits at all give "0").
QString CallListNumber(const QString &line);
// Accepted call-list numbers have 9 to 11 characters.
bool IsCallListNumber(const QString &number);

// The do-not-call number of a line: every digit of the whole line.
QString InhibitNumber(const QString &line);
// Accepted do-not-call numbers have 10 or 11 digits.
bool IsInhibitNumber(const QString &number);

// Longest information text stored, in characters (a surrogate pair counts as one).
inline constexpr int InforLength = 64;

// Information field 1 to 4 of a call-list line (the line's fields 2 to 5): double
// quotes removed from the line first, spaces kept, cut to InforLength characters.
// *cut tells whether the field was longer.
QString CallListInfor(const QString &line, int field, bool *cut = nullptr);

// The text cut to at most `characters` characters without splitting a surrogate pair.
QString CutCharacters(const QString &text, int characters, bool *cut = nullptr);
