#include "platform/text/Cp949.h"

#include <QtGlobal>

#ifdef Q_OS_WIN
#include <qt_windows.h>
#else
#include <cerrno>
#include <cstring>
#include <iconv.h>
#endif

namespace text::detail {

namespace {
constexpr char16_t replacement = 0xFFFD;

// The code point starting at index i of text, as one or two UTF-16 units.
qsizetype codePointLength(QStringView text, qsizetype i)
{
    return text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate() ? 2 : 1;
}
// The character of each pair of a lead byte 81-FE and a trail byte 41-FE: 0 for none
// (the lead byte is a bad byte of its own), FFFD for a pair read as one bad character.
constexpr char16_t kCp949Pairs[0xFE - 0x81 + 1][0xFE - 0x41 + 1] = {
#include "platform/text/Cp949Table.inc"
};

} // namespace

void cp949ToUtf8(QByteArrayView bytes, std::string &out)
{
    const auto *p = reinterpret_cast<const uchar *>(bytes.data());
    const auto *end = p + bytes.size();
    while (p < end) {
        const uchar b = *p;
        if (b < 0x80) {
            out += char(b);
            ++p;
            continue;
        }
        char16_t c = 0;
        if (b >= 0x81 && b <= 0xFE && p + 1 < end && p[1] >= 0x41 && p[1] <= 0xFE)
            c = kCp949Pairs[b - 0x81][p[1] - 0x41];
        if (c) {
            appendUtf8Unit(c, out);
            p += 2;
        } else {
            appendUtf8Unit(replacement, out);
            ++p;
        }
    }
}

#ifdef Q_OS_WIN

bool cp949Available()
{
    return IsValidCodePage(949);
}

Cp949Decoder::Cp949Decoder() = default;
Cp949Decoder::~Cp949Decoder() = default;

QString Cp949Decoder::decode(QByteArrayView chunk)
{
    QByteArray in = carry_ + chunk.toByteArray();
    carry_.clear();
    // Keep a lead byte whose trail byte is still to come for the next chunk.
    qsizetype end = 0;
    while (end < in.size()) {
        const auto b = static_cast<uchar>(in[end]);
        if (b >= 0x81 && b <= 0xFE) {
            if (end + 1 == in.size())
                break;
            end += 2;
        } else {
            ++end;
        }
    }
    carry_ = in.mid(end);
    in.truncate(end);
    if (in.isEmpty())
        return QString();
    const int length = MultiByteToWideChar(949, 0, in.constData(), int(in.size()), nullptr, 0);
    QString out(length, Qt::Uninitialized);
    MultiByteToWideChar(949, 0, in.constData(), int(in.size()),
                        reinterpret_cast<wchar_t *>(out.data()), length);
    return out;
}

QString Cp949Decoder::finish()
{
    const bool leftOver = !carry_.isEmpty();
    carry_.clear();
    return leftOver ? QString(QChar(replacement)) : QString();
}

Cp949Encoder::Cp949Encoder() = default;
Cp949Encoder::~Cp949Encoder() = default;

QByteArray Cp949Encoder::encode(QStringView text, QStringList *unencodable)
{
    QByteArray out;
    out.reserve(text.size() * 2);
    for (qsizetype i = 0; i < text.size();) {
        const qsizetype n = codePointLength(text, i);
        if (text[i].unicode() < 0x80) {
            out.append(char(text[i].unicode()));
        } else {
            char bytes[8];
            BOOL usedDefault = FALSE;
            const int written = WideCharToMultiByte(
                949, WC_NO_BEST_FIT_CHARS, reinterpret_cast<const wchar_t *>(text.utf16() + i),
                int(n), bytes, int(sizeof bytes), nullptr, &usedDefault);
            if (written <= 0 || usedDefault) {
                out.append('?');
                if (unencodable)
                    unencodable->append(text.mid(i, n).toString());
            } else {
                out.append(bytes, written);
            }
        }
        i += n;
    }
    return out;
}

#else

namespace {
const char *hostUtf16()
{
    return QSysInfo::ByteOrder == QSysInfo::LittleEndian ? "UTF-16LE" : "UTF-16BE";
}

void *openConverter(const char *to, const char *from)
{
    const iconv_t cd = iconv_open(to, from);
    return cd == reinterpret_cast<iconv_t>(-1) ? nullptr : cd;
}
} // namespace

bool cp949Available()
{
    void *cd = openConverter(hostUtf16(), "CP949");
    if (cd)
        iconv_close(static_cast<iconv_t>(cd));
    return cd != nullptr;
}

Cp949Decoder::Cp949Decoder()
    : handle_(openConverter(hostUtf16(), "CP949"))
{
}

Cp949Decoder::~Cp949Decoder()
{
    if (handle_)
        iconv_close(static_cast<iconv_t>(handle_));
}

QString Cp949Decoder::decode(QByteArrayView chunk)
{
    QByteArray in = carry_;
    in.append(chunk.data(), chunk.size());
    carry_.clear();
    if (in.isEmpty())
        return QString();

    // Every byte yields at most one UTF-16 unit: a single byte one character, a pair one
    // character of the Basic Multilingual Plane, a bad byte one U+FFFD.
    QString out(in.size(), Qt::Uninitialized);
    char *outPtr = reinterpret_cast<char *>(out.data());
    size_t outLeft = size_t(out.size()) * 2;
    char *inPtr = in.data();
    size_t inLeft = size_t(in.size());

    if (!handle_) {
        // No converter: keep ASCII, mark the rest as unreadable.
        for (qsizetype i = 0; i < in.size(); ++i) {
            const auto b = static_cast<uchar>(in[i]);
            out[i] = b < 0x80 ? QLatin1Char(char(b)) : QChar(replacement);
        }
        return out;
    }

    const auto cd = static_cast<iconv_t>(handle_);
    while (inLeft > 0) {
        const char *inStart = inPtr;
        const char *outStart = outPtr;
        if (iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft) != size_t(-1))
            break;
        if (errno == EILSEQ) {
            // The C library mostly stops at the bad byte, but steps over some pairs of
            // a lead and a trail byte that map to nothing (A2 E8) without writing
            // anything for them. Every character it wrote took one sequence of one
            // byte (below 0x80) or two (a lead byte and the next one): one sequence
            // more than characters means the last one was such a pair, already passed.
            // Otherwise the bad byte is the one it stopped at, and it is stepped over,
            // so a chunk that ends after the pair reads as the whole text does.
            qsizetype sequences = 0;
            for (const char *p = inStart; p < inPtr; ++sequences)
                p += static_cast<uchar>(*p) < 0x80 ? 1 : 2;
            const bool passed = sequences > (outPtr - outStart) / qsizetype(sizeof replacement);
            if (outLeft < sizeof replacement)
                break;
            std::memcpy(outPtr, &replacement, sizeof replacement);
            outPtr += sizeof replacement;
            outLeft -= sizeof replacement;
            if (passed || inLeft == 0)
                continue;
            ++inPtr;
            --inLeft;
        } else if (errno == EINVAL) {
            // A lead byte at the end of the chunk: its trail byte comes with the next one.
            carry_ = QByteArray(inPtr, qsizetype(inLeft));
            break;
        } else {
            break;
        }
    }
    out.truncate((outPtr - reinterpret_cast<char *>(out.data())) / 2);
    return out;
}

QString Cp949Decoder::finish()
{
    const bool leftOver = !carry_.isEmpty();
    carry_.clear();
    return leftOver ? QString(QChar(replacement)) : QString();
}

Cp949Encoder::Cp949Encoder()
    : handle_(openConverter("CP949", hostUtf16()))
{
}

Cp949Encoder::~Cp949Encoder()
{
    if (handle_)
        iconv_close(static_cast<iconv_t>(handle_));
}

QByteArray Cp949Encoder::encode(QStringView text, QStringList *unencodable)
{
    // Each UTF-16 unit gives at most two bytes.
    QByteArray out(text.size() * 2, Qt::Uninitialized);
    char *outPtr = out.data();
    size_t outLeft = size_t(out.size());
    auto *inPtr = reinterpret_cast<char *>(const_cast<char16_t *>(text.utf16()));
    size_t inLeft = size_t(text.size()) * 2;

    const auto reject = [&]() {
        const qsizetype at = text.size() - qsizetype(inLeft / 2);
        const qsizetype n = codePointLength(text, at);
        if (unencodable)
            unencodable->append(text.mid(at, n).toString());
        *outPtr++ = '?';
        --outLeft;
        inPtr += n * 2;
        inLeft -= size_t(n) * 2;
    };

    if (!handle_) {
        while (inLeft > 0) {
            const QChar c = text[text.size() - qsizetype(inLeft / 2)];
            if (c.unicode() < 0x80) {
                *outPtr++ = char(c.unicode());
                --outLeft;
                inPtr += 2;
                inLeft -= 2;
            } else {
                reject();
            }
        }
    } else {
        const auto cd = static_cast<iconv_t>(handle_);
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
        while (inLeft > 0) {
            if (iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft) != size_t(-1))
                break;
            // EILSEQ: no such character in the code page, or a lone surrogate;
            // EINVAL: a high surrogate at the very end.
            if (errno == EILSEQ || errno == EINVAL)
                reject();
            else
                break;
        }
    }
    out.truncate(outPtr - out.data());
    return out;
}

#endif

} // namespace text::detail
