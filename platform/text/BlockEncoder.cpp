#include "platform/text/BlockEncoder.h"

#include "platform/text/Cp949.h"

#include <cstring>
#include <memory>
#include <mutex>

namespace text {

namespace {
// CP949 code of every character of the Basic Multilingual Plane; 0 where there is none.
// Built by decoding every two-byte code of the code page once.
const quint16 *cp949Table()
{
    static std::unique_ptr<quint16[]> table;
    static std::once_flag once;
    std::call_once(once, [] {
        table = std::make_unique<quint16[]>(0x10000);
        detail::Cp949Decoder decoder;
        for (int lead = 0x81; lead <= 0xFE; ++lead) {
            for (int trail = 0x41; trail <= 0xFE; ++trail) {
                const char pair[2] = {static_cast<char>(lead), static_cast<char>(trail)};
                QString s = decoder.decode(QByteArrayView(pair, 2));
                s += decoder.finish();
                if (s.size() != 1 || s[0] == QChar(0xFFFD) || s[0].unicode() < 0x80)
                    continue;
                quint16 &slot = table[s[0].unicode()];
                if (slot == 0)
                    slot = static_cast<quint16>((lead << 8) | trail);
            }
        }
    });
    return table.get();
}

// Length of the UTF-8 sequence that starts with b (1 for a stray byte).
inline int sequenceLength(uchar b)
{
    if (b < 0xC0)
        return 1;
    if (b < 0xE0)
        return 2;
    if (b < 0xF0)
        return 3;
    return 4;
}
// The character as text (a byte-order mark too, which the UTF conversions drop).
QString character(char32_t cp)
{
    if (cp < 0x10000)
        return QString(QChar(static_cast<char16_t>(cp)));
    const QChar pair[2] = {QChar(QChar::highSurrogate(cp)), QChar(QChar::lowSurrogate(cp))};
    return QString(pair, 2);
}
} // namespace

BlockEncoder::BlockEncoder(CodePage codePage)
    : codePage_(codePage)
{
    if (codePage_ == CodePage::Cp949)
        cp949Table();
}

void BlockEncoder::encode(QByteArrayView utf8, QByteArray &out, QList<qsizetype> *offsets,
                          QStringList *unencodable) const
{
    if (codePage_ == CodePage::Utf8) {
        out.append(utf8.data(), utf8.size());
        return;
    }
    const quint16 *table = cp949Table();
    const auto *p = reinterpret_cast<const uchar *>(utf8.data());
    const qsizetype n = utf8.size();
    const qsizetype base = out.size();
    out.resize(base + n); // CP949 never takes more bytes than UTF-8
    auto *o = reinterpret_cast<uchar *>(out.data()) + base;
    qsizetype i = 0;
    while (i < n) {
        // Runs of ASCII, eight bytes at a time where possible.
        while (i + 8 <= n) {
            quint64 word;
            memcpy(&word, p + i, 8);
            if (word & 0x8080808080808080ULL)
                break;
            memcpy(o, p + i, 8);
            o += 8;
            i += 8;
        }
        if (i >= n)
            break;
        const uchar b = p[i];
        if (b < 0x80) {
            *o++ = b;
            ++i;
            continue;
        }
        const int len = sequenceLength(b);
        char32_t cp = 0xFFFD;
        if (i + len <= n) {
            if (len == 2)
                cp = ((b & 0x1F) << 6) | (p[i + 1] & 0x3F);
            else if (len == 3)
                cp = ((b & 0x0F) << 12) | ((p[i + 1] & 0x3F) << 6) | (p[i + 2] & 0x3F);
            else if (len == 4)
                cp = ((b & 0x07) << 18) | ((p[i + 1] & 0x3F) << 12) | ((p[i + 2] & 0x3F) << 6) |
                    (p[i + 3] & 0x3F);
        }
        const quint16 code = cp < 0x10000 ? table[cp] : 0;
        if (code) {
            *o++ = static_cast<uchar>(code >> 8);
            *o++ = static_cast<uchar>(code & 0xFF);
        } else {
            *o++ = '?';
            if (offsets)
                offsets->append(i);
            if (unencodable)
                unencodable->append(character(cp));
        }
        i += qMin<qsizetype>(len, n - i);
    }
    out.resize(o - reinterpret_cast<uchar *>(out.data()));
}

} // namespace text
