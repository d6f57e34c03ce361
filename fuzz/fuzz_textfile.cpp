// The text file reader: byte-order mark, UTF-8 check, CP949 and UTF-16 decoding, line
// ends, all fed through chunks of any size.
//
// Input: one byte choosing the reader's chunk size, then the file's bytes.
// Checks: the chunked reader gives the same encoding and the same lines as decoding
// the whole file at once; the UTF-8 check agrees with a plain reading of the standard's
// table of well-formed sequences, whole and chunked; what the CP949 encoder writes
// without complaint reads back unchanged, and the block encoder writes the same bytes.

#include "FuzzSupport.h"

#include "platform/text/BlockEncoder.h"
#include "platform/text/CodePage.h"
#include "platform/text/LineReader.h"

#include <QStringList>

namespace {

// Well-formed UTF-8, written out from the standard's table (no overlong forms, no
// surrogates, nothing past U+10FFFF).
bool wellFormedUtf8(const uint8_t *s, size_t n)
{
    size_t i = 0;
    while (i < n) {
        const uint8_t b = s[i];
        if (b < 0x80) {
            ++i;
            continue;
        }
        int more;
        uint8_t lo = 0x80, hi = 0xBF;
        if (b >= 0xC2 && b <= 0xDF)
            more = 1;
        else if (b == 0xE0)
            more = 2, lo = 0xA0;
        else if (b == 0xED)
            more = 2, hi = 0x9F;
        else if (b >= 0xE1 && b <= 0xEF)
            more = 2;
        else if (b == 0xF0)
            more = 3, lo = 0x90;
        else if (b == 0xF4)
            more = 3, hi = 0x8F;
        else if (b >= 0xF1 && b <= 0xF3)
            more = 3;
        else
            return false;
        if (i + size_t(more) >= n)
            return false;
        if (s[i + 1] < lo || s[i + 1] > hi)
            return false;
        for (int k = 2; k <= more; ++k) {
            if (s[i + k] < 0x80 || s[i + k] > 0xBF)
                return false;
        }
        i += size_t(more) + 1;
    }
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzz::initApp();
    if (size < 1)
        return 0;
    const qint64 chunk = data[0] < 0x80 ? 1 + data[0] % 16 : 64 * 1024;
    const uint8_t *file = data + 1;
    const size_t fileSize = size - 1;
    const QByteArrayView bytes(reinterpret_cast<const char *>(file), qsizetype(fileSize));

    // The UTF-8 check, whole and in chunks.
    const bool valid = wellFormedUtf8(file, fileSize);
    FUZZ_CHECK(text::isValidUtf8(bytes) == valid);
    text::Utf8Validator validator;
    for (qsizetype at = 0; at < bytes.size(); at += chunk)
        validator.feed(bytes.sliced(at, qMin<qsizetype>(chunk, bytes.size() - at)));
    FUZZ_CHECK(validator.finish() == valid);

    const text::ByteOrderMark bom = text::byteOrderMark(bytes);
    const text::Encoding expected = bom.present ? bom.encoding
        : valid                                 ? text::Encoding::Utf8
                                                : text::Encoding::Cp949;
    text::Encoding detected;
    const QString whole = text::decodeText(bytes, &detected);
    FUZZ_CHECK(detected == expected);

    // The reader, chunk by chunk.
    const QString path = fuzz::writeTemp(QStringLiteral("input.txt"), file, fileSize);
    text::LineReader reader;
    reader.setChunkSize(chunk);
    FUZZ_CHECK(reader.open(path));
    FUZZ_CHECK(reader.encoding() == expected);
    QStringList lines;
    QString line;
    while (reader.readLine(&line)) {
        lines << line;
        FUZZ_CHECK(lines.size() <= qsizetype(fileSize));
    }
    FUZZ_CHECK(reader.errorString().isEmpty());
    FUZZ_CHECK(reader.bytesRead() == qint64(fileSize));
    FUZZ_CHECK(lines == fuzz::splitLines(whole));

    // Writing the text back: the CP949 encoder and the block encoder agree, and text
    // written without a complaint reads back as it was.
    text::Encoder encoder(text::CodePage::Cp949);
    const text::BlockEncoder block(text::CodePage::Cp949);
    for (const QString &l : std::as_const(lines)) {
        QStringList unencodable;
        const QByteArray encoded = encoder.encode(l, &unencodable);
        if (!l.contains(QChar(0xFFFD))) {
            // Decoded text holds no lone surrogate, so its UTF-8 is exact.
            QByteArray blockOut;
            QStringList blockUnencodable;
            block.encode(l.toUtf8(), blockOut, nullptr, &blockUnencodable);
            FUZZ_CHECK(blockOut == encoded);
            FUZZ_CHECK(blockUnencodable == unencodable);
        }
        if (unencodable.isEmpty()) {
            text::Decoder decoder(text::Encoding::Cp949);
            QString back = decoder.decode(encoded);
            back += decoder.finish();
            FUZZ_CHECK(back == l);
        }
    }
    return 0;
}
