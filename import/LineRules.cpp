/*
 * Turns one line of an import file into its parts. GetStrAtPoint picks a comma-separated field.
 * The number functions pass a line or its first field through TransNumber and check the length of
 * the result. CallListInfor removes quotes, takes one field and cuts it with CutCharacters, which
 * counts a surrogate pair as one character.
 */
#include "import/LineRules.h"

#include "core/TextUtils.h"

QString GetStrAtPoint(const QString &text, int position)
{
    if (position < 0)
        return QString();
    qsizetype start = 0;
    // Each pass skips one field and its comma. For position 2 of "a,b,c", start moves to 2 and
    // then to 4, and the function gives "c".
    for (int skipped = 0; skipped < position; ++skipped) {
        const qsizetype comma = text.indexOf(QLatin1Char(','), start);
        if (comma < 0)
            return QString();
        start = comma + 1;
    }
    const qsizetype end = text.indexOf(QLatin1Char(','), start);
    return end < 0 ? text.mid(start) : text.mid(start, end - start);
}

QString CallListNumber(const QString &line)
{
    const QString digits = TransNumber(GetStrAtPoint(line, 0));
    // A number that already starts with 0 is kept as it is, while "21234567" becomes "021234567".
    if (digits.startsWith(QLatin1Char('0')))
        return digits;
    return QLatin1Char('0') + digits;
}

bool IsCallListNumber(const QString &number)
{
    return number.size() >= 9 && number.size() <= 11;
}

QString InhibitNumber(const QString &line)
{
    return TransNumber(line);
}

bool IsInhibitNumber(const QString &number)
{
    return number.size() == 10 || number.size() == 11;
}

QString CutCharacters(const QString &text, int characters, bool *cut)
{
    if (cut)
        *cut = false;
    // Characters never outnumber UTF-16 units, so text no longer than the limit in units can be
    // returned at once.
    if (text.size() <= characters)
        return text;
    qsizetype units = 0;
    // A high surrogate followed by a low one advances two units for one character, so 64
    // characters can take up to 128 units.
    for (int counted = 0; counted < characters && units < text.size(); ++counted) {
        if (text.at(units).isHighSurrogate() && units + 1 < text.size() &&
            text.at(units + 1).isLowSurrogate())
            units += 2;
        else
            units += 1;
    }
    // Counted with pairs as one, the text fits the limit, so nothing is cut.
    if (units >= text.size())
        return text;
    if (cut)
        *cut = true;
    return text.left(units);
}

QString CallListInfor(const QString &line, int field, bool *cut)
{
    QString unquoted = line;
    // Quotes are removed before splitting, so a comma inside quotes still separates fields.
    unquoted.remove(QLatin1Char('"'));
    return CutCharacters(GetStrAtPoint(unquoted, field), InforLength, cut);
}
