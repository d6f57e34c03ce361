#pragma once

#include "platform/text/BlockEncoder.h"
#include "platform/text/CodePage.h"

#include <QFile>
#include <QString>
#include <QStringList>

namespace text {

// Writes a text file line by line: every line ended by CR LF, no byte-order mark, in the
// given code page (CP949 unless the settings ask for UTF-8). An existing file is replaced.
//
// Characters the code page cannot hold are written as '?' and reported: unencodable()
// lists them and firstUnencodableLine() says where the first one stood, so the caller can
// tell the operator instead of losing them unnoticed.
class TextWriter
{
public:
    explicit TextWriter(CodePage codePage = CodePage::Cp949);
    ~TextWriter();
    TextWriter(const TextWriter &) = delete;
    TextWriter &operator=(const TextWriter &) = delete;

    bool open(const QString &path);
    void writeLine(QStringView line);
    // The same for a line already in UTF-8. Lines are gathered and encoded a block at a
    // time, which is what makes long files fast; prefer it where the text is at hand as
    // bytes.
    void writeLineUtf8(QByteArrayView line);
    // Flushes and closes; false when a write failed (errorString() says why).
    bool close();
    QString errorString() const { return error_; }

    CodePage codePage() const { return encoder_.codePage(); }
    int linesWritten() const { return lines_; }
    // Distinct unencodable characters in order of first appearance.
    QStringList unencodable() const { return unencodable_; }
    // How many characters were written as '?' in all.
    int unencodableCount() const { return unencodableCount_; }
    // 1-based number of the first line holding one; 0 when there was none.
    int firstUnencodableLine() const { return firstUnencodableLine_; }

private:
    void flushBlock();

    QFile file_;
    Encoder encoder_;
    BlockEncoder blockEncoder_;
    QByteArray block_; // UTF-8 lines waiting to be encoded
    int blockFirstLine_ = 0; // 1-based number of the block's first line
    QByteArray encoded_;
    QString error_;
    int lines_ = 0;
    QStringList unencodable_;
    int unencodableCount_ = 0;
    int firstUnencodableLine_ = 0;
};

// The outcome of writing a whole file at once.
struct WriteReport
{
    bool ok = false;
    QString error;
    QStringList unencodable; // distinct, in order of first appearance
    int unencodableCount = 0;
    int firstUnencodableLine = 0;
};

WriteReport writeTextFile(const QString &path, const QStringList &lines,
                          CodePage codePage = CodePage::Cp949);

} // namespace text
