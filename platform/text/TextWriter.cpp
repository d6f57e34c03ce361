/*
 * Writes lines to a file in a code page, each followed by CR LF. Lines given as UTF-8, and QString
 * lines without lone surrogates, collect in block_. The whole block is encoded in one BlockEncoder
 * call once it reaches BlockSize bytes, and whatever remains is encoded on close. Lines with lone
 * surrogates first flush the block, then go through the per-line Encoder. Both paths feed the same
 * unencodable list, count and first line. Only the first write failure is kept in error_. open()
 * resets every counter, and the destructor calls close().
 */
#include "platform/text/TextWriter.h"

#include <algorithm>

namespace text {

namespace {
// 256 KiB; the check comes after a line is appended, so a block can run past this by up to one
// line.
constexpr qsizetype BlockSize = 1 << 18;
}

TextWriter::TextWriter(CodePage codePage)
    : encoder_(codePage)
    , blockEncoder_(codePage)
{
}

TextWriter::~TextWriter()
{
    close();
}

bool TextWriter::open(const QString &path)
{
    close();
    error_.clear();
    lines_ = 0;
    unencodable_.clear();
    unencodableCount_ = 0;
    firstUnencodableLine_ = 0;
    block_.clear();
    file_.setFileName(path);
    if (!file_.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        error_ = file_.errorString();
        return false;
    }
    return true;
}

void TextWriter::writeLineUtf8(QByteArrayView line)
{
    if (!file_.isOpen())
        return;
    if (block_.isEmpty()) {
        block_.reserve(BlockSize + 256);
        // Recorded when a block starts so flushBlock() can turn a byte position into a line
        // number.
        blockFirstLine_ = lines_ + 1;
    }
    ++lines_;
    block_.append(line.data(), line.size());
    block_.append("\r\n", 2);
    if (block_.size() >= BlockSize)
        flushBlock();
}

void TextWriter::flushBlock()
{
    if (block_.isEmpty())
        return;
    QList<qsizetype> offsets;
    QStringList rejected;
    encoded_.clear();
    blockEncoder_.encode(block_, encoded_, &offsets, &rejected);
    if (!rejected.isEmpty()) {
        if (firstUnencodableLine_ == 0) {
            // offsets.first() is used as the byte position in block_ of the first rejected
            // character. For example, with blockFirstLine_ 5 and two "\r\n" before that position,
            // the line is 7.
            const QByteArrayView before(block_.constData(), offsets.first());
            firstUnencodableLine_ = blockFirstLine_ + int(before.count('\n'));
        }
        unencodableCount_ += int(rejected.size());
        // Keeps unencodable_ free of duplicates, in order of first appearance; unencodableCount_
        // still counts every occurrence.
        for (const QString &c : std::as_const(rejected)) {
            if (!unencodable_.contains(c))
                unencodable_.append(c);
        }
    }
    block_.clear();
    // Only the first failure is kept, since later ones would be its consequence.
    if (file_.write(encoded_) != encoded_.size() && error_.isEmpty())
        error_ = file_.errorString();
}

void TextWriter::writeLine(QStringView line)
{
    if (!file_.isOpen())
        return;
    // Lines without lone surrogates (all but broken text) take the block path; the others
    // are encoded on their own so that each lone surrogate is reported as it is.
    const bool wellFormed =
        std::none_of(line.begin(), line.end(), [](QChar c) { return c.isSurrogate(); }) ||
        QString::fromUtf8(line.toUtf8()) == line;
    if (wellFormed) {
        writeLineUtf8(line.toUtf8());
        return;
    }
    flushBlock(); // keeps the order of lines given both ways
    ++lines_;
    QStringList rejected;
    QByteArray bytes = encoder_.encode(line, &rejected);
    if (!rejected.isEmpty()) {
        // lines_ was already incremented, so it is this line's 1-based number.
        if (firstUnencodableLine_ == 0)
            firstUnencodableLine_ = lines_;
        unencodableCount_ += int(rejected.size());
        for (const QString &c : std::as_const(rejected)) {
            if (!unencodable_.contains(c))
                unencodable_.append(c);
        }
    }
    bytes.append("\r\n", 2);
    if (file_.write(bytes) != bytes.size() && error_.isEmpty())
        error_ = file_.errorString();
}

bool TextWriter::close()
{
    if (file_.isOpen()) {
        flushBlock();
        if (!file_.flush() && error_.isEmpty())
            error_ = file_.errorString();
        file_.close();
    }
    // True only when no open, write or flush since open() has failed.
    return error_.isEmpty();
}

WriteReport writeTextFile(const QString &path, const QStringList &lines, CodePage codePage)
{
    WriteReport report;
    TextWriter writer(codePage);
    if (writer.open(path)) {
        for (const QString &line : lines)
            writer.writeLine(line);
        writer.close();
    }
    // When open() fails, the writer's error string is already set, so ok is false and error says
    // why.
    report.ok = writer.errorString().isEmpty();
    report.error = writer.errorString();
    report.unencodable = writer.unencodable();
    report.unencodableCount = writer.unencodableCount();
    report.firstUnencodableLine = writer.firstUnencodableLine();
    return report;
}

} // namespace text
