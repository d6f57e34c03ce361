#pragma once

#include "platform/text/CodePage.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QVector>

#include <string>

// The lines of an import file and how the number and the information fields are taken
// from each line. Pure text work, shared by the bulk import and its tests.
namespace import {

enum class Target {
    CallList, // calldata: number rule of 9 to 11 characters, four information fields
    Inhibit // inhibit: 10 or 11 digits of the whole line, registration date
};

// The lines of a file held in memory. The encoding is a byte-order mark's, else UTF-8
// when the bytes are valid UTF-8, else CP949. Lines end with CR LF, LF or CR; an end at
// the very end starts no further line. UTF-8 and CP949 files stay bytes and are decoded
// a range of lines at a time (line ends are ASCII in both); a UTF-16 file is decoded
// whole at once.
class ImportLines
{
public:
    void setBytes(const QByteArray &bytes);
    void clear();

    qint64 count() const { return count_; }
    text::Encoding encoding() const { return encoding_; }
    // Lines [begin, end), decoded. Safe to call from another thread while no setBytes runs.
    QStringList lines(qint64 begin, qint64 end) const;

    // Whether utf8Line reads the lines: the file is valid UTF-8 or CP949. Else (UTF-16, or
    // a byte-order mark before bytes that are not all UTF-8) lines() is the way.
    bool readsBytes() const { return bytesRead_; }
    // Line i as UTF-8 bytes: the file's own bytes where they are UTF-8 already (and for a
    // CP949 line of ASCII alone), else its reading into scratch. Only when readsBytes().
    QByteArrayView utf8Line(qint64 i, std::string &scratch) const;
    // Line i decoded, as lines() gives it. Only when readsBytes().
    QString line(qint64 i) const;
    // Bytes of lines [begin, end) in the file, line ends included. Only when readsBytes().
    qint64 byteSize(qint64 begin, qint64 end) const;

private:
    QByteArray raw_;
    QVector<qint64> bounds_; // start, end of each line in raw_
    QStringList decoded_;
    bool bytesRead_ = false;
    text::Encoding encoding_ = text::Encoding::Utf8;
    qint64 count_ = 0;
};

// The number and the information fields of one line, taken from its UTF-8 bytes. The
// buffers keep their room from line to line.
struct LineParts
{
    std::string number; // as lineNumber gives it
    qsizetype digits = 0; // digits the line gave
    std::string fields[5]; // call list: as callListFields gives them; [0] empty
};

// The one place where a line of a bulk import becomes its number and (call list) its
// information fields: as lineNumber and callListFields take them from the decoded line.
void takeLine(Target target, QByteArrayView utf8, LineParts &parts);

// The number of a line: call list, the digits of its first field with "0" put in front
// when they do not begin with "0"; do-not-call list, every digit of the line. *digits
// gets how many digits the line gave.
QString lineNumber(Target target, const QString &line, qsizetype *digits = nullptr);

// The information fields 1 to 4 of a call-list line into fields[1] to fields[4]: double
// quotes dropped, then the line's fields 2 to 5, not cut. fields[0] is left empty.
void callListFields(const QString &line, QString fields[5]);

} // namespace import
