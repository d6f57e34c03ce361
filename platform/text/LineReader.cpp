/*
 * Opens a text file, settles its encoding and hands it out line by line. A byte-order mark decides
 * the encoding; without one, a full pass checks the file for UTF-8 and falls back to CP949, then
 * returns to the start. fill() decodes the next chunk and appends it to the unread rest of
 * buffer_, and at the end of the file it adds whatever the decoder still holds. readLine() scans
 * buffer_ from pos_ for CR or LF and calls fill() when it runs out of text. open() must succeed
 * before readLine() returns lines; close() resets all state, and open() calls it first.
 */
#include "platform/text/LineReader.h"

namespace text {

LineReader::~LineReader() = default;

bool LineReader::open(const QString &path)
{
    // Closing first drops the previous file's buffer, decoder and error, so one reader can be
    // reopened.
    close();
    file_.setFileName(path);
    if (!file_.open(QIODevice::ReadOnly)) {
        error_ = file_.errorString();
        return false;
    }
    totalBytes_ = file_.size();

    // peek() leaves the bytes in place, so the mark is skipped separately below and only when one
    // was found.
    const ByteOrderMark bom = byteOrderMark(file_.peek(3));
    if (bom.present) {
        encoding_ = bom.encoding;
    } else {
        // Without a mark the whole file decides: one pass to check UTF-8, then back to the start.
        Utf8Validator validator;
        QByteArray chunk;
        while (!validator.failed() && !(chunk = file_.read(chunkSize_)).isEmpty())
            validator.feed(chunk);
        if (file_.error() != QFileDevice::NoError) {
            error_ = file_.errorString();
            file_.close();
            return false;
        }
        encoding_ = validator.finish() ? Encoding::Utf8 : Encoding::Cp949;
        file_.seek(0);
    }
    if (bom.length > 0)
        file_.skip(bom.length);
    // The mark counts as consumed, so bytesRead() can reach totalBytes().
    bytesRead_ = bom.length;
    decoder_ = std::make_unique<Decoder>(encoding_);
    atEnd_ = false;
    return true;
}

void LineReader::close()
{
    file_.close();
    decoder_.reset();
    buffer_.clear();
    pos_ = 0;
    atEnd_ = true;
    bytesRead_ = 0;
    totalBytes_ = 0;
    error_.clear();
}

bool LineReader::fill()
{
    if (atEnd_ || !decoder_)
        return false;
    const QByteArray chunk = file_.read(chunkSize_);
    if (chunk.isEmpty()) {
        if (file_.error() != QFileDevice::NoError)
            error_ = file_.errorString();
        atEnd_ = true;
        // atEnd_ is set before this, so finish() runs only once; a trailing lead byte comes out
        // here as U+FFFD.
        buffer_ = buffer_.mid(pos_) + decoder_->finish();
        pos_ = 0;
        return false;
    }
    bytesRead_ += chunk.size();
    // Text before pos_ has already been returned, so it is dropped and buffer_ holds little more
    // than one chunk.
    buffer_ = buffer_.mid(pos_) + decoder_->decode(chunk);
    pos_ = 0;
    return true;
}

bool LineReader::readLine(QString *line)
{
    for (;;) {
        qsizetype end = pos_;
        while (end < buffer_.size() && buffer_[end] != QLatin1Char('\n') &&
               buffer_[end] != QLatin1Char('\r'))
            ++end;

        if (end < buffer_.size()) {
            qsizetype next = end + 1;
            if (buffer_[end] == QLatin1Char('\r')) {
                // A CR at the end of what is decoded may be the first half of CR LF.
                if (next == buffer_.size() && !atEnd_) {
                    fill();
                    continue;
                }
                if (next < buffer_.size() && buffer_[next] == QLatin1Char('\n'))
                    ++next;
            }
            *line = buffer_.mid(pos_, end - pos_);
            pos_ = next;
            return true;
        }

        if (!atEnd_) {
            fill();
            continue;
        }
        // When the file ends with an end mark, pos_ already equals the size here, so no empty line
        // follows.
        if (pos_ < buffer_.size()) {
            // The last line, without an end mark.
            *line = buffer_.mid(pos_);
            pos_ = buffer_.size();
            return true;
        }
        return false;
    }
}

} // namespace text
