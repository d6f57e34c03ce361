#pragma once

#include "platform/text/CodePage.h"

#include <QFile>
#include <QString>

namespace text {

// Reads a text file line by line without holding it in memory: the encoding is settled
// when the file is opened (see CodePage.h), then the file is decoded a chunk at a time.
// Lines end with CR LF, LF or CR; the end marks are not part of the lines, and a mark at
// the very end of the file does not start another, empty line.
class LineReader
{
public:
    LineReader() = default;
    ~LineReader();
    LineReader(const LineReader &) = delete;
    LineReader &operator=(const LineReader &) = delete;

    // Opens the file and settles its encoding; on failure errorString() says why.
    bool open(const QString &path);
    void close();
    QString errorString() const { return error_; }

    Encoding encoding() const { return encoding_; }

    // The next line into *line; false at the end of the file or on a read error
    // (then errorString() is set).
    bool readLine(QString *line);

    // Progress: bytes of the file consumed so far, and the file's size.
    qint64 bytesRead() const { return bytesRead_; }
    qint64 totalBytes() const { return totalBytes_; }

    // Size of the chunks read from the file; for tests that want lines and characters
    // split across chunks.
    void setChunkSize(qint64 bytes) { chunkSize_ = qMax<qint64>(1, bytes); }

private:
    bool fill(); // decodes the next chunk into buffer_; false at the end of the file

    QFile file_;
    QString error_;
    Encoding encoding_ = Encoding::Utf8;
    std::unique_ptr<Decoder> decoder_;
    QString buffer_;
    qsizetype pos_ = 0;
    bool atEnd_ = true;
    qint64 bytesRead_ = 0;
    qint64 totalBytes_ = 0;
    qint64 chunkSize_ = 64 * 1024;
};

} // namespace text
