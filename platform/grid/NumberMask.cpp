#include "platform/grid/NumberMask.h"

#include <cmath>

namespace grid {

namespace {

struct Mask
{
    QString prefix;
    QString suffix;
    bool thousands = false;
    int minInteger = 0; // digits before the point that always show
    int minDecimals = 0;
    int maxDecimals = 0;
    bool plain = true; // no digit placeholder at all
};

bool isPlaceholder(QChar c)
{
    return c == QLatin1Char('0') || c == QLatin1Char('#');
}

Mask parse(const QString &mask)
{
    Mask m;
    int first = -1;
    int last = -1;
    for (int i = 0; i < mask.size(); ++i) {
        const QChar c = mask.at(i);
        if (isPlaceholder(c) || c == QLatin1Char(',') || c == QLatin1Char('.')) {
            if (first < 0)
                first = i;
            if (isPlaceholder(c))
                last = i;
        }
    }
    if (first < 0 || last < 0) {
        m.prefix = mask; // no digits in the mask: text before a plain number
        return m;
    }
    m.plain = false;
    m.prefix = mask.left(first);
    m.suffix = mask.mid(last + 1);
    const QString body = mask.mid(first, last - first + 1);
    const int point = body.indexOf(QLatin1Char('.'));
    const QString intPart = point < 0 ? body : body.left(point);
    const QString fracPart = point < 0 ? QString() : body.mid(point + 1);

    m.thousands = intPart.contains(QLatin1Char(','));
    // Every placeholder from the first '0' on is a digit that always shows.
    const int firstZero = intPart.indexOf(QLatin1Char('0'));
    if (firstZero >= 0) {
        for (int i = firstZero; i < intPart.size(); ++i) {
            if (isPlaceholder(intPart.at(i)))
                ++m.minInteger;
        }
    }
    // Decimals: '0' always shows, '#' only when not zero; trailing '0's after a '#'
    // still count up to their position.
    for (int i = 0; i < fracPart.size(); ++i) {
        const QChar c = fracPart.at(i);
        if (!isPlaceholder(c))
            continue;
        ++m.maxDecimals;
        if (c == QLatin1Char('0'))
            m.minDecimals = m.maxDecimals;
    }
    return m;
}

bool allZero(const QString &digits)
{
    for (const QChar c : digits) {
        if (c != QLatin1Char('0'))
            return false;
    }
    return true;
}

QString group(const QString &digits)
{
    QString out;
    out.reserve(digits.size() + digits.size() / 3);
    const int n = int(digits.size());
    for (int i = 0; i < n; ++i) {
        if (i > 0 && (n - i) % 3 == 0)
            out += QLatin1Char(',');
        out += digits.at(i);
    }
    return out;
}

// intDigits: the absolute integral part as digits; frac: decimals already rounded
// to maxDecimals.
QString assemble(const Mask &m, bool negative, QString intDigits, QString frac)
{
    while (frac.size() > m.minDecimals && frac.endsWith(QLatin1Char('0')))
        frac.chop(1);
    if (intDigits == QLatin1String("0") && m.minInteger == 0)
        intDigits.clear(); // "#.##" of 0.5 gives ".5", as the mask says
    if (intDigits.size() < m.minInteger)
        intDigits = QString(m.minInteger - intDigits.size(), QLatin1Char('0')) + intDigits;
    if (intDigits.isEmpty() && frac.isEmpty())
        intDigits = QStringLiteral("0"); // at least one digit, whatever the mask
    const bool zero = allZero(intDigits) && allZero(frac);
    QString out = m.prefix;
    if (negative && !zero)
        out += QLatin1Char('-');
    out += m.thousands ? group(intDigits) : intDigits;
    if (!frac.isEmpty()) {
        out += QLatin1Char('.');
        out += frac;
    }
    out += m.suffix;
    return out;
}

} // namespace

QString formatNumber(qint64 value, const QString &mask)
{
    const Mask m = parse(mask);
    if (m.plain)
        return m.prefix + QString::number(value);
    const bool negative = value < 0;
    // The magnitude of the most negative qint64 does not fit; go through unsigned.
    const quint64 magnitude = negative ? quint64(0) - quint64(value) : quint64(value);
    return assemble(m, negative, QString::number(magnitude),
                    QString(m.minDecimals, QLatin1Char('0')));
}

QString formatNumber(double value, const QString &mask)
{
    const Mask m = parse(mask);
    if (!std::isfinite(value))
        return m.prefix + QString::number(value) + m.suffix;
    if (m.plain)
        return m.prefix + QString::number(value, 'g', 15);
    const bool negative = std::signbit(value);
    // Halves round away from zero (2.5 -> 3, 1234.25 -> 1234.3 with one decimal),
    // done on the scaled value while it is exact as an integer.
    const double scaled = std::fabs(value) * std::pow(10.0, m.maxDecimals);
    if (scaled < 9.0e15) {
        QString digits = QString::number(qint64(std::round(scaled)));
        if (digits.size() <= m.maxDecimals)
            digits = QString(m.maxDecimals + 1 - digits.size(), QLatin1Char('0')) + digits;
        return assemble(m, negative, digits.left(digits.size() - m.maxDecimals),
                        digits.right(m.maxDecimals));
    }
    const QString fixed = QString::number(std::fabs(value), 'f', m.maxDecimals);
    const int point = int(fixed.indexOf(QLatin1Char('.')));
    const QString intDigits = point < 0 ? fixed : fixed.left(point);
    const QString frac = point < 0 ? QString() : fixed.mid(point + 1);
    return assemble(m, negative, intDigits, frac);
}

QString formatNumberText(const QString &text, const QString &mask)
{
    const QString t = text.trimmed();
    if (t.isEmpty())
        return formatNumber(qint64(0), mask);
    bool ok = false;
    const qint64 i = t.toLongLong(&ok);
    if (ok)
        return formatNumber(i, mask);
    const double d = t.toDouble(&ok);
    if (ok)
        return formatNumber(d, mask);
    return text;
}

QString withThousands(qint64 value)
{
    return formatNumber(value, QStringLiteral("#,0"));
}

} // namespace grid
