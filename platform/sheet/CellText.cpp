/*
 * Turns raw cell values into the texts the sheet readers hand on. A number format is classified
 * into a NumberShape, either from its built-in id or by scanning a custom format code, and
 * serialText then renders a serial day number in that shape as a date, a time, both, or elapsed
 * hours. Plain numbers and serials outside the date range fall back to shortestDecimal, which
 * writes the shortest round-tripping decimal through std::to_chars. keepText trims a text to the
 * cell limit.
 */
#include "platform/sheet/CellText.h"

#include "platform/sheet/SheetReader.h"

#include <QDate>

#include <charconv>
#include <cmath>

namespace sheet {

namespace detail {

bool keepText(QString &text, int maxChars)
{
    bool cut = false;
    if (text.size() > maxChars) {
        qsizetype n = maxChars;
        // Stepping back before a high surrogate keeps the pair whole: with maxChars 3 and a pair
        // at positions 2 and 3, only 2 characters remain.
        if (n > 0 && text.at(n - 1).isHighSurrogate())
            --n;
        text.truncate(n);
        cut = true;
    }
    return cut;
}

NumberShape builtinShape(int id)
{
    // Any id outside the ranges listed below reads as Number.
    if ((id >= 14 && id <= 17) || (id >= 27 && id <= 31) || (id >= 34 && id <= 36) ||
        (id >= 50 && id <= 58))
        return NumberShape::Date;
    if (id == 46)
        return NumberShape::Elapsed;
    if ((id >= 18 && id <= 21) || (id >= 32 && id <= 33) || id == 45 || id == 47)
        return NumberShape::Time;
    if (id == 22)
        return NumberShape::DateTime;
    return NumberShape::Number;
}

NumberShape customShape(QStringView code)
{
    bool date = false;
    bool time = false;
    bool month = false;
    bool era = false;
    bool elapsed = false;
    // mid past the end of code yields a shorter view, which then fails to match w.
    auto word = [&code](qsizetype at, QLatin1StringView w) {
        return code.mid(at, w.size()).compare(w, Qt::CaseInsensitive) == 0;
    };
    for (qsizetype i = 0; i < code.size(); ++i) {
        // Each character is lowered once, so the cases below match upper-case and lower-case
        // letters alike.
        const char16_t c = QChar::toLower(code.at(i).unicode());
        switch (c) {
        case u';': // only the first section, for positive numbers, is read
            i = code.size();
            break;
        case u'"': {
            const qsizetype close = code.indexOf(u'"', i + 1);
            // A quoted text is skipped whole, and an unclosed quote ends the scan.
            i = close < 0 ? code.size() : close;
            break;
        }
        case u'\\':
        case u'_':
        case u'*':
            // A backslash, an underscore or an asterisk takes the next character with it, so in
            // "\d" the d is not a date part.
            ++i;
            break;
        case u'[': {
            const qsizetype close = code.indexOf(u']', i + 1);
            if (close < 0) {
                i = code.size();
                break;
            }
            const QStringView inside = code.mid(i + 1, close - i - 1);
            const QChar first = inside.isEmpty() ? QChar() : inside.at(0).toLower();
            // A bracket holding one letter of h, m or s, repeated or not, as in [h] or [mm], marks
            // an elapsed time; brackets such as [Red] are skipped.
            if (first == u'h' || first == u'm' || first == u's') {
                bool same = true;
                for (const QChar k : inside)
                    same = same && k.toLower() == first;
                elapsed = elapsed || same;
            }
            i = close;
            break;
        }
        case u'g':
            if (word(i, QLatin1StringView("general"))) {
                // After a date or time part, General or Standard is skipped as a whole word (the
                // advance plus the loop's own step); before any such part, the section is a
                // number.
                if (!date && !time && !month)
                    return NumberShape::Number;
                i += 6;
            } else {
                era = true; // the era's name
            }
            break;
        case u's':
            if (word(i, QLatin1StringView("standard"))) {
                if (!date && !time && !month)
                    return NumberShape::Number;
                i += 7;
            } else {
                time = true;
            }
            break;
        case u'a':
            if (word(i, QLatin1StringView("am/pm")) || word(i, QLatin1StringView("a/p"))) {
                time = true;
                // am/pm advances 4 and a/p 2, plus the loop's own step, so their letters, such as
                // the m of am/pm, are not read as parts.
                i += word(i, QLatin1StringView("a/p")) ? 2 : 4;
            }
            break;
        case u'y':
        case u'd':
            date = true;
            break;
        case u'e':
            era = true;
            break;
        case u'h':
            time = true;
            break;
        case u'm':
            month = true;
            break;
        case u'0':
        case u'#':
        case u'?':
        case u'@':
            // A placeholder before any date or time letter makes a number format, as in "0.00" or
            // "#,##0"; after one, as in "ss.0", it is ignored.
            if (!date && !time && !month)
                return NumberShape::Number;
            break; // tenths of a second after the seconds
        default:
            break;
        }
    }
    // Elapsed wins unless a date part is present: "[h]:mm" sets elapsed and month, but date is
    // still false here, so the result is Elapsed.
    if (elapsed && !date)
        return NumberShape::Elapsed;
    if (era && month)
        date = true;
    if (month && !time)
        date = true; // "mmm" alone is a month; with h or s it is the minutes
    // Example: "yyyy-mm-dd hh:mm" gives DateTime; "h:mm" has time, so its m is not made a date and
    // the result is Time.
    if (date && time)
        return NumberShape::DateTime;
    if (date)
        return NumberShape::Date;
    if (time)
        return NumberShape::Time;
    return NumberShape::Number;
}

int shortestDecimalChars(double value, char *buffer)
{
    const double magnitude = std::fabs(value);
    // Fixed notation for zero and for magnitudes from 1e-9 up to 1e21, general notation (possibly
    // with an exponent) outside that range; without a precision, to_chars gives the shortest form
    // that reads back to the same double.
    const std::chars_format format = magnitude == 0 || (magnitude >= 1e-9 && magnitude < 1e21)
        ? std::chars_format::fixed
        : std::chars_format::general;
    const auto r = std::to_chars(buffer, buffer + 400, value, format);
    int n = int(r.ptr - buffer);
    // Negative zero prints as "-0" and is turned into "0".
    if (n == 2 && buffer[0] == '-' && buffer[1] == '0') {
        buffer[0] = '0';
        n = 1;
    }
    return n;
}

QString serialText(double serial, NumberShape shape, bool date1904)
{
    // Non-finite serials, serials outside the range the date arithmetic covers and the Number
    // shape all fall back to the plain decimal.
    if (!std::isfinite(serial) || serial < -693593 || serial > 2958465 ||
        shape == NumberShape::Number)
        return shortestDecimal(serial);
    // Rounding to whole seconds first carries 0.99999999 (86399.999 seconds) up to 86400, the next
    // day at 00:00:00, instead of showing 23:59:59.
    qint64 seconds = qint64(std::llround(serial * 86400.0));
    const auto clock = [](qint64 hours, qint64 rest) {
        return QStringLiteral("%1:%2:%3")
            .arg(hours, 2, 10, QLatin1Char('0'))
            .arg(rest / 60, 2, 10, QLatin1Char('0'))
            .arg(rest % 60, 2, 10, QLatin1Char('0'));
    };
    if (shape == NumberShape::Elapsed) {
        // Elapsed: 1.5 days is 129600 seconds and shows as 36:00:00; below 10 hours the leading
        // zero is dropped, so 0.25 gives 6:00:00.
        const qint64 magnitude = qAbs(seconds);
        return (seconds < 0 ? QStringLiteral("-") : QString()) +
            clock(magnitude / 3600, magnitude % 3600).mid(magnitude / 3600 < 10 ? 1 : 0);
    }
    // Division truncates toward zero, so a negative remainder is moved into the previous day:
    // -0.25 is -21600 seconds, which gives day -1 at 18:00:00.
    qint64 days = seconds / 86400;
    seconds %= 86400;
    if (seconds < 0) {
        seconds += 86400;
        --days;
    }
    const QDate base = date1904 ? QDate(1904, 1, 1) : QDate(1899, 12, 30);
    const QString day = base.addDays(days).toString(QStringLiteral("yyyy-MM-dd"));
    const QString time = clock(seconds / 3600, seconds % 3600);
    switch (shape) {
    case NumberShape::Date:
        return day;
    case NumberShape::Time:
        return time;
    case NumberShape::DateTime:
        return day + QLatin1Char(' ') + time;
    case NumberShape::Number:
    case NumberShape::Elapsed:
        break;
    }
    return shortestDecimal(serial);
}

} // namespace detail

QString shortestDecimal(double value)
{
    // Non-finite values go to QString::number, because shortestDecimalChars takes only finite
    // numbers.
    if (!std::isfinite(value))
        return QString::number(value);
    char buffer[400];
    return QString::fromLatin1(buffer, detail::shortestDecimalChars(value, buffer));
}

} // namespace sheet
