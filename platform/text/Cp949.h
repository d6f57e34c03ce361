#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <string>

// The Korean code page (Unified Hangul Code, a superset of EUC-KR), which Qt's own
// converters do not carry. On Windows the system's code page 949 does the work, elsewhere
// the C library's iconv. Used through CodePage.h.
namespace text::detail {

bool cp949Available();

// Decodes a byte stream delivered in chunks that may split a two-byte character.
// Bytes that are no CP949 character become U+FFFD.
class Cp949Decoder
{
public:
    Cp949Decoder();
    ~Cp949Decoder();
    Cp949Decoder(const Cp949Decoder &) = delete;
    Cp949Decoder &operator=(const Cp949Decoder &) = delete;

    QString decode(QByteArrayView chunk);
    // A lead byte left over at the end of the stream, as U+FFFD.
    QString finish();

private:
    void *handle_ = nullptr;
    QByteArray carry_;
};

// The table-driven reading of CP949, for work that goes byte by byte: the bytes as UTF-8,
// appended to out. Each pair reads as the C library's converter reads it (the table is
// made from it); a byte that starts no character, or a lead byte at the end, reads as
// U+FFFD. A whole text reads as Cp949Decoder reads it on the C library.
void cp949ToUtf8(QByteArrayView bytes, std::string &out);

// One UTF-16 unit that is not half of a surrogate pair, as UTF-8, appended to out.
inline void appendUtf8Unit(char16_t c, std::string &out)
{
    if (c < 0x80) {
        out += char(c);
    } else if (c < 0x800) {
        out += char(0xC0 | (c >> 6));
        out += char(0x80 | (c & 0x3F));
    } else {
        out += char(0xE0 | (c >> 12));
        out += char(0x80 | ((c >> 6) & 0x3F));
        out += char(0x80 | (c & 0x3F));
    }
}

// Encodes text; each character the code page cannot hold becomes '?' and is appended
// (a whole code point, so possibly a surrogate pair) to the list of unencodable ones.
class Cp949Encoder
{
public:
    Cp949Encoder();
    ~Cp949Encoder();
    Cp949Encoder(const Cp949Encoder &) = delete;
    Cp949Encoder &operator=(const Cp949Encoder &) = delete;

    QByteArray encode(QStringView text, QStringList *unencodable);

private:
    void *handle_ = nullptr;
};

} // namespace text::detail
