#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <functional>
#include <utility>
#include <vector>

#include <unzip.h>

namespace sheet::detail {

// Reads one archive entry in chunks (at most `limit` bytes expanded) and splits its XML
// into what the readers need: start tags (local name, raw attributes), end tags and
// character data with its entities resolved. Comments and processing instructions are
// skipped; a document type declaration is refused (no part of a workbook has one, and
// its entities could expand). Checked: every tag ends within maxTag bytes, end tags
// never outnumber start tags, and the document does not stop inside an element.
class XmlScan
{
public:
    enum Event { StartTag, EndTag, Text, Finished, Failed };
    enum Failure { NoFailure, EntryTooLarge, TagTooLong, ZipFailed, Malformed, Cancelled };
    static constexpr qsizetype maxTag = 64 * 1024;
    // An entity or character reference, '&' to ';': room for a reference padded with
    // zeros ("&#x0000041;"), which XML allows.
    static constexpr qsizetype maxEntity = 40;

    // progress: called after each chunk with the bytes expanded so far; false cancels.
    XmlScan(unzFile zip, qint64 limit, int chunk, std::function<bool(qint64)> progress)
        : zip_(zip)
        , limit_(limit)
        , chunk_(qBound(1, chunk, 16 << 20))
        , progress_(std::move(progress))
    {
    }

    Event next();

    QByteArrayView name() const { return name_; }
    bool selfClosing() const { return selfClosing_; }
    QByteArrayView attribute(QByteArrayView name) const
    {
        for (const auto &[key, value] : attributes_) {
            if (key == name)
                return value;
        }
        return QByteArrayView();
    }

    // Appends the text just read, entities resolved and line ends made LF, to `to`,
    // keeping at most `cap` bytes there (*cut when something was dropped). False (and
    // the scan failed) on an entity that is not one.
    bool appendText(QByteArray &to, qsizetype cap, bool *cut);

    Failure failure() const { return failure_; }
    QString message() const { return message_; }

private:
    bool fail(Failure f, const QString &message);

    // Reads the next chunk after what is left unread; false at the end or on a failure.
    bool fill();

    // At least `need` bytes from begin_, unless the entry ends first.
    bool have(qsizetype need);

    Event finish();

    // Drops everything up to and including `term`.
    bool skipPast(QByteArrayView term);

    Event cdataPiece();

    static bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

    // A markup construct at begin_ ('<'): a tag, or Text when it was skipped.
    Event tag();

    unzFile zip_;
    qint64 limit_;
    qsizetype chunk_;
    std::function<bool(qint64)> progress_;
    std::vector<char> buf_;
    qsizetype begin_ = 0;
    qsizetype end_ = 0;
    qint64 total_ = 0;
    bool eof_ = false;
    bool inCData_ = false;
    Failure failure_ = NoFailure;
    QString message_;
    QByteArrayView text_;
    bool rawText_ = false;
    QByteArrayView name_;
    bool selfClosing_ = false;
    std::vector<std::pair<QByteArrayView, QByteArrayView>> attributes_;
    int depth_ = 0;
    bool sawElement_ = false;
};

} // namespace sheet::detail
