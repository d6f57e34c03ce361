#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <memory>

// Code pages of the text files the console reads and writes.
//
// Reading: a byte-order mark selects UTF-8 or UTF-16 (little or big endian); without one
// the bytes are UTF-8 when they are valid UTF-8, else the Korean code page CP949.
// Writing: CR LF line ends, no byte-order mark, CP949 or UTF-8 (see TextWriter.h).
namespace text {

enum class Encoding { Utf8, Utf16LE, Utf16BE, Cp949 };

// What the head of a file says about its encoding.
struct ByteOrderMark
{
    bool present = false;
    Encoding encoding = Encoding::Utf8; // meaningful when present
    int length = 0; // bytes the mark takes
};
ByteOrderMark byteOrderMark(QByteArrayView head);

// Checks UTF-8 strictly (no overlong forms, no surrogates, nothing past U+10FFFF), fed in
// chunks that may split a character.
class Utf8Validator
{
public:
    void feed(QByteArrayView bytes);
    // True when every byte fed so far forms complete, valid UTF-8.
    bool finish() const { return valid_ && pending_ == 0; }
    bool failed() const { return !valid_; }

private:
    bool valid_ = true;
    int pending_ = 0; // continuation bytes still expected
    uchar low_ = 0x80, high_ = 0xBF; // range of the next continuation byte
};

bool isValidUtf8(QByteArrayView bytes);

// Decodes a stream in one encoding, delivered in chunks that may split characters.
// Malformed input becomes U+FFFD.
class Decoder
{
public:
    explicit Decoder(Encoding encoding);
    ~Decoder();
    Decoder(const Decoder &) = delete;
    Decoder &operator=(const Decoder &) = delete;

    Encoding encoding() const { return encoding_; }
    QString decode(QByteArrayView chunk);
    // Call at the end of the stream: an incomplete trailing character as U+FFFD, one per
    // byte as inside the stream.
    QString finish();

private:
    Encoding encoding_;
    QByteArray carry_;
    struct Cp949;
    std::unique_ptr<Cp949> cp949_;
};

// Decodes the whole content of a text file by the rule above, without the byte-order mark.
QString decodeText(QByteArrayView bytes, Encoding *detected = nullptr);

// Code pages the console writes.
enum class CodePage { Cp949, Utf8 };

// Encodes text in a code page. A character the code page cannot hold (in UTF-8 only a
// lone surrogate) is written as '?' and reported, never dropped unnoticed.
class Encoder
{
public:
    explicit Encoder(CodePage codePage);
    ~Encoder();
    Encoder(const Encoder &) = delete;
    Encoder &operator=(const Encoder &) = delete;

    CodePage codePage() const { return codePage_; }
    // Each unencodable character is appended to *unencodable, once per occurrence, as a
    // whole code point.
    QByteArray encode(QStringView text, QStringList *unencodable = nullptr);

private:
    CodePage codePage_;
    struct Cp949;
    std::unique_ptr<Cp949> cp949_;
};

// The characters of text, each once in order of first appearance, that the code page
// cannot hold. Empty when all can be written.
QStringList unencodableCharacters(QStringView text, CodePage codePage);

// True when the Korean code page can be converted on this system.
bool cp949Available();

} // namespace text
