#include "import/ImportLines.h"

#include "platform/text/Cp949.h"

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
    bytesRead_ = false;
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
    const qsizetype from = bom.present ? bom.length : 0;
    const bool utf8 = text::isValidUtf8(QByteArrayView(raw_).sliced(from));
    encoding_ = bom.present || utf8 ? text::Encoding::Utf8 : text::Encoding::Cp949;
    bytesRead_ = utf8 || !bom.present;
    // About one line in 40 bytes: most files need no second allocation.
    bounds_.reserve(2 * (raw_.size() / 40 + 16));
    const char *data = raw_.constData();
    splitLines(data, from, raw_.size(), [&](qsizetype a, qsizetype b) {
        bounds_.append(a);
        bounds_.append(b);
    });
    count_ = bounds_.size() / 2;
}

QByteArrayView ImportLines::utf8Line(qint64 i, std::string &scratch) const
{
    const QByteArrayView bytes(raw_.constData() + bounds_.at(2 * i),
                               bounds_.at(2 * i + 1) - bounds_.at(2 * i));
    if (encoding_ == text::Encoding::Utf8)
        return bytes;
    qsizetype k = 0;
    while (k < bytes.size() && uchar(bytes[k]) < 0x80)
        ++k;
    if (k == bytes.size())
        return bytes;
    scratch.assign(bytes.data(), size_t(k));
    text::detail::cp949ToUtf8(bytes.sliced(k), scratch);
    return QByteArrayView(scratch.data(), qsizetype(scratch.size()));
}

QString ImportLines::line(qint64 i) const
{
    const QByteArrayView bytes(raw_.constData() + bounds_.at(2 * i),
                               bounds_.at(2 * i + 1) - bounds_.at(2 * i));
    // The file's own decoder, as lines() reads a range (a U+FEFF at the start is kept).
    text::Decoder decoder(encoding_);
    QString text = decoder.decode(bytes);
    text += decoder.finish();
    return text;
}

qint64 ImportLines::byteSize(qint64 begin, qint64 end) const
{
    return begin < end ? bounds_.at(2 * (end - 1) + 1) - bounds_.at(2 * begin) : 0;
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

void takeLine(Target target, QByteArrayView utf8, LineParts &parts)
{
    const bool callList = target == Target::CallList;
    parts.number.clear();
    for (std::string &f : parts.fields)
        f.clear();
    // Commas, digits and double quotes are ASCII: in UTF-8 no byte of another character
    // is one of them, so the bytes split as the characters do.
    int field = 0;
    for (const char c : utf8) {
        if (c == ',' && callList) {
            if (++field > 4)
                break;
            continue;
        }
        if (c >= '0' && c <= '9' && field == 0)
            parts.number += c;
        if (field > 0 && c != '"')
            parts.fields[field] += c;
    }
    parts.digits = qsizetype(parts.number.size());
    if (callList && (parts.number.empty() || parts.number.front() != '0'))
        parts.number.insert(parts.number.begin(), '0');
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
