#include "platform/text/CodePage.h"

#include "platform/text/Cp949.h"

#include <QStringDecoder>

namespace text {

ByteOrderMark byteOrderMark(QByteArrayView head)
{
    if (head.startsWith("\xEF\xBB\xBF"))
        return {true, Encoding::Utf8, 3};
    if (head.startsWith("\xFF\xFE"))
        return {true, Encoding::Utf16LE, 2};
    if (head.startsWith("\xFE\xFF"))
        return {true, Encoding::Utf16BE, 2};
    return {};
}

void Utf8Validator::feed(QByteArrayView bytes)
{
    for (const char ch : bytes) {
        if (!valid_)
            return;
        const auto b = static_cast<uchar>(ch);
        if (pending_ > 0) {
            if (b < low_ || b > high_) {
                valid_ = false;
                return;
            }
            --pending_;
            low_ = 0x80;
            high_ = 0xBF;
            continue;
        }
        // Lead bytes and the range of the byte after them, as the Unicode standard's
        // table of well-formed sequences gives them.
        if (b < 0x80)
            continue;
        if (b >= 0xC2 && b <= 0xDF) {
            pending_ = 1;
        } else if (b == 0xE0) {
            pending_ = 2;
            low_ = 0xA0;
        } else if ((b >= 0xE1 && b <= 0xEC) || b == 0xEE || b == 0xEF) {
            pending_ = 2;
        } else if (b == 0xED) { // no surrogates
            pending_ = 2;
            high_ = 0x9F;
        } else if (b == 0xF0) {
            pending_ = 3;
            low_ = 0x90;
        } else if (b >= 0xF1 && b <= 0xF3) {
            pending_ = 3;
        } else if (b == 0xF4) { // nothing past U+10FFFF
            pending_ = 3;
            high_ = 0x8F;
        } else {
            valid_ = false;
        }
    }
}

bool isValidUtf8(QByteArrayView bytes)
{
    Utf8Validator validator;
    validator.feed(bytes);
    return validator.finish();
}

namespace {

// Bytes at the end of a UTF-8 chunk that start a character the chunk does not complete.
qsizetype incompleteUtf8Tail(QByteArrayView bytes)
{
    const qsizetype size = bytes.size();
    for (qsizetype back = 1; back <= 3 && back <= size; ++back) {
        const auto b = static_cast<uchar>(bytes[size - back]);
        if ((b & 0xC0) == 0x80)
            continue; // continuation byte: look further back
        const int length = b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : b >= 0xC0 ? 2 : 1;
        return length > back ? back : 0;
    }
    return 0;
}

// Bytes at the end of a UTF-16 chunk that the next chunk completes: an odd byte, and a high
// surrogate whose low half is still to come.
qsizetype incompleteUtf16Tail(QByteArrayView bytes, bool littleEndian)
{
    qsizetype tail = bytes.size() % 2;
    const qsizetype even = bytes.size() - tail;
    if (even >= 2) {
        const auto first = static_cast<uchar>(bytes[even - 2]);
        const auto second = static_cast<uchar>(bytes[even - 1]);
        const char16_t unit =
            littleEndian ? char16_t(first | second << 8) : char16_t(first << 8 | second);
        if (QChar::isHighSurrogate(unit))
            tail += 2;
    }
    return tail;
}

QStringDecoder qtDecoder(Encoding encoding)
{
    // Stateless with the initial-BOM flag: every chunk is decoded on its own, and a U+FEFF
    // at the start of a chunk is text, not a mark to drop.
    const auto flags =
        QStringConverter::Flag::Stateless | QStringConverter::Flag::ConvertInitialBom;
    switch (encoding) {
    case Encoding::Utf16LE:
        return QStringDecoder(QStringConverter::Utf16LE, flags);
    case Encoding::Utf16BE:
        return QStringDecoder(QStringConverter::Utf16BE, flags);
    default:
        return QStringDecoder(QStringConverter::Utf8, flags);
    }
}

bool hasLoneSurrogate(QStringView text)
{
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate())
            ++i;
        else if (text[i].isSurrogate())
            return true;
    }
    return false;
}

// Decodes UTF-8 or UTF-16 bytes on their own. Qt's UTF-16 decoder passes a surrogate
// without its partner through; it is malformed input like any other (and text holding one
// cannot be written back in any code page), so it becomes U+FFFD too.
QString qtDecode(Encoding encoding, QByteArrayView bytes)
{
    QStringDecoder decoder = qtDecoder(encoding);
    QString text = decoder.decode(bytes);
    if (encoding != Encoding::Utf8 && hasLoneSurrogate(text)) {
        for (qsizetype i = 0; i < text.size(); ++i) {
            if (text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate())
                ++i;
            else if (text[i].isSurrogate())
                text[i] = QChar(QChar::ReplacementCharacter);
        }
    }
    return text;
}

} // namespace

struct Decoder::Cp949
{
    detail::Cp949Decoder decoder;
};

Decoder::Decoder(Encoding encoding)
    : encoding_(encoding)
{
    if (encoding == Encoding::Cp949)
        cp949_ = std::make_unique<Cp949>();
}

Decoder::~Decoder() = default;

QString Decoder::decode(QByteArrayView chunk)
{
    if (cp949_)
        return cp949_->decoder.decode(chunk);

    QByteArray joined;
    QByteArrayView bytes = chunk;
    if (!carry_.isEmpty()) {
        joined = carry_ + chunk.toByteArray();
        bytes = joined;
    }
    const qsizetype tail = encoding_ == Encoding::Utf8
        ? incompleteUtf8Tail(bytes)
        : incompleteUtf16Tail(bytes, encoding_ == Encoding::Utf16LE);
    QByteArray carry = bytes.last(tail).toByteArray();
    QString text = qtDecode(encoding_, bytes.first(bytes.size() - tail));
    carry_ = std::move(carry);
    return text;
}

QString Decoder::finish()
{
    if (cp949_)
        return cp949_->decoder.finish();
    // The incomplete character left over, decoded as it would be inside the stream (one
    // U+FFFD per broken byte), so a part of a file reads the same as the whole file.
    QString text;
    if (encoding_ == Encoding::Utf8) {
        text = qtDecode(encoding_, carry_);
    } else {
        // Qt drops the odd byte of UTF-16 silently.
        text = qtDecode(encoding_, QByteArrayView(carry_).first(carry_.size() & ~qsizetype(1)));
        if (carry_.size() % 2)
            text += QChar(QChar::ReplacementCharacter);
    }
    carry_.clear();
    return text;
}

QString decodeText(QByteArrayView bytes, Encoding *detected)
{
    const ByteOrderMark bom = byteOrderMark(bytes);
    const Encoding encoding = bom.present ? bom.encoding
        : isValidUtf8(bytes)              ? Encoding::Utf8
                                          : Encoding::Cp949;
    if (detected)
        *detected = encoding;
    Decoder decoder(encoding);
    QString text = decoder.decode(bytes.sliced(bom.length));
    text += decoder.finish();
    return text;
}

struct Encoder::Cp949
{
    detail::Cp949Encoder encoder;
};

Encoder::Encoder(CodePage codePage)
    : codePage_(codePage)
{
    if (codePage == CodePage::Cp949)
        cp949_ = std::make_unique<Cp949>();
}

Encoder::~Encoder() = default;

QByteArray Encoder::encode(QStringView text, QStringList *unencodable)
{
    if (cp949_)
        return cp949_->encoder.encode(text, unencodable);

    if (!hasLoneSurrogate(text))
        return text.toUtf8();
    // UTF-8 holds every character; only a surrogate without its partner cannot be written.
    QByteArray out;
    qsizetype start = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
            ++i;
        } else if (text[i].isSurrogate()) {
            out += text.sliced(start, i - start).toUtf8();
            out += '?';
            if (unencodable)
                unencodable->append(text.sliced(i, 1).toString());
            start = i + 1;
        }
    }
    out += text.sliced(start).toUtf8();
    return out;
}

QStringList unencodableCharacters(QStringView text, CodePage codePage)
{
    QStringList all;
    Encoder(codePage).encode(text, &all);
    all.removeDuplicates();
    return all;
}

bool cp949Available()
{
    return detail::cp949Available();
}

} // namespace text
