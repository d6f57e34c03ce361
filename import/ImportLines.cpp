#include "import/ImportLines.h"

namespace import {

namespace {
// Calls onLine(start, end) for each line of text[from, to).
template<typename Text, typename Fn>
void splitLines(const Text &text, qsizetype from, qsizetype to, Fn onLine)
{
    qsizetype pos = from;
    while (pos < to) {
        qsizetype end = pos;
        while (end < to && text[end] != u'\n' && text[end] != u'\r')
            ++end;
        onLine(pos, end);
        if (end < to && text[end] == u'\r' && end + 1 < to && text[end + 1] == u'\n')
            pos = end + 2;
        else
            pos = end + 1;
    }
}
} // namespace

void ImportLines::clear()
{
    raw_.clear();
    bounds_.clear();
    decoded_.clear();
    encoding_ = text::Encoding::Utf8;
    count_ = 0;
}

void ImportLines::setBytes(const QByteArray &bytes)
{
    clear();
    const text::ByteOrderMark bom = text::byteOrderMark(bytes);
    if (bom.present && bom.encoding != text::Encoding::Utf8) {
        const QString all = text::decodeText(bytes);
        splitLines(all, 0, all.size(),
                   [&](qsizetype a, qsizetype b) { decoded_ << all.mid(a, b - a); });
        encoding_ = bom.encoding;
        count_ = decoded_.size();
        return;
    }
    raw_ = bytes;
    encoding_ =
        bom.present || text::isValidUtf8(raw_) ? text::Encoding::Utf8 : text::Encoding::Cp949;
    const char *data = raw_.constData();
    splitLines(data, bom.present ? bom.length : 0, raw_.size(),
               [&](qsizetype a, qsizetype b) { bounds_ << a << b; });
    count_ = bounds_.size() / 2;
}

QStringList ImportLines::lines(qint64 begin, qint64 end) const
{
    if (begin >= end)
        return {};
    if (!decoded_.isEmpty())
        return decoded_.mid(begin, end - begin);
    // One decoding for the range's bytes; line ends are ASCII in UTF-8 and CP949 alike,
    // so the decoded text splits into the same lines.
    const qint64 from = bounds_.at(2 * begin);
    const qint64 to = bounds_.at(2 * (end - 1) + 1);
    const QByteArrayView bytes(raw_.constData() + from, to - from);
    // The file's own decoder: QString::fromUtf8 would drop a U+FEFF that starts the range
    // and keep one elsewhere, so a line's text would depend on where the range began.
    text::Decoder decoder(encoding_);
    QString text = decoder.decode(bytes);
    text += decoder.finish();
    QStringList out;
    out.reserve(end - begin);
    splitLines(text, 0, text.size(), [&](qsizetype a, qsizetype b) { out << text.mid(a, b - a); });
    // A line that ends the range empty is not produced by the split.
    while (out.size() < end - begin)
        out << QString();
    return out;
}

QString lineNumber(Target target, const QString &line, qsizetype *digits)
{
    QString number;
    const bool callList = target == Target::CallList;
    for (const QChar c : line) {
        if (callList && c == QLatin1Char(','))
            break;
        if (c >= QLatin1Char('0') && c <= QLatin1Char('9'))
            number += c;
    }
    if (digits)
        *digits = number.size();
    if (callList && !number.startsWith(QLatin1Char('0')))
        number.prepend(QLatin1Char('0'));
    return number;
}

void callListFields(const QString &line, QString fields[5])
{
    for (int f = 0; f < 5; ++f)
        fields[f].clear();
    int field = 0;
    for (const QChar c : line) {
        if (c == QLatin1Char('"'))
            continue;
        if (c == QLatin1Char(',')) {
            if (++field > 4)
                break;
            continue;
        }
        if (field > 0)
            fields[field] += c;
    }
}

} // namespace import
