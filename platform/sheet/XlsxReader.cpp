#include "platform/sheet/SheetReader.h"

#include <QCoreApplication>
#include <QDate>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QHash>
#include <QProcess>
#include <QSaveFile>
#include <QXmlStreamReader>

#include <functional>

#include <unzip.h>

#include <freexl.h>

#include <array>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstring>
#include <optional>
#include <vector>

namespace sheet {

namespace {

// Reads at most `limit` bytes of another device; past that it fails, so that a
// parser fed from it stops with an error instead of reading on.
class CappedDevice : public QIODevice
{
public:
    CappedDevice(QIODevice *source, qint64 limit)
        : source_(source)
        , left_(limit)
    {
        open(QIODevice::ReadOnly);
    }
    bool exceeded() const { return exceeded_; }
    bool isSequential() const override { return true; }

protected:
    qint64 readData(char *data, qint64 maxSize) override
    {
        if (left_ <= 0) {
            // One byte more tells whether the entry goes on.
            char probe;
            if (source_->read(&probe, 1) > 0) {
                exceeded_ = true;
                return -1;
            }
            return 0;
        }
        const qint64 n = source_->read(data, qMin(maxSize, left_));
        if (n > 0)
            left_ -= n;
        return n;
    }
    qint64 writeData(const char *, qint64) override { return -1; }

private:
    QIODevice *source_;
    qint64 left_;
    bool exceeded_ = false;
};

// The archive entry that is open in an unzip handle, as a device to read from.
class EntryDevice : public QIODevice
{
public:
    explicit EntryDevice(unzFile zip)
        : zip_(zip)
    {
        open(QIODevice::ReadOnly);
    }
    ~EntryDevice() override { unzCloseCurrentFile(zip_); }
    bool isSequential() const override { return true; }

protected:
    qint64 readData(char *data, qint64 maxSize) override
    {
        const int n = unzReadCurrentFile(zip_, data, unsigned(qMin<qint64>(maxSize, 1 << 20)));
        if (n < 0) {
            setErrorString(QStringLiteral("zip error %1").arg(n));
            return -1;
        }
        return n;
    }
    qint64 writeData(const char *, qint64) override { return -1; }

private:
    unzFile zip_;
};

// A row as the .xlsx reader gives it: the cells' UTF-8 texts end to end.
struct ByteRow
{
    struct Cell
    {
        qsizetype from = 0;
        qsizetype size = 0;
        bool cut = false;
    };
    QByteArray text;
    std::vector<Cell> cells;
    QByteArrayView cell(size_t c) const
    {
        return QByteArrayView(text).sliced(cells[c].from, cells[c].size);
    }
};
using ByteRowFn = std::function<bool(const ByteRow &)>;

// Closes the archive entry open in an unzip handle.
class EntryCloser
{
public:
    explicit EntryCloser(unzFile zip)
        : zip_(zip)
    {
    }
    ~EntryCloser() { unzCloseCurrentFile(zip_); }

private:
    unzFile zip_;
};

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

    Event next()
    {
        if (failure_ != NoFailure)
            return Failed;
        for (;;) {
            if (inCData_)
                return cdataPiece();
            if (begin_ == end_ && !fill())
                return finish();
            const char *p = buf_.data() + begin_;
            const qsizetype n = end_ - begin_;
            if (*p != '<') {
                const char *lt = static_cast<const char *>(memchr(p, '<', size_t(n)));
                qsizetype len = lt ? lt - p : n;
                if (!lt && !eof_) {
                    // Keep back what may be the start of an entity or of a CR LF.
                    const qsizetype from = qMax<qsizetype>(0, len - maxEntity);
                    for (qsizetype k = len - 1; k >= from; --k) {
                        if (p[k] == ';')
                            break;
                        if (p[k] == '&') {
                            len = k;
                            break;
                        }
                    }
                    if (len > 0 && p[len - 1] == '\r')
                        --len;
                    if (len == 0) {
                        if (!fill())
                            return finish();
                        continue;
                    }
                }
                text_ = QByteArrayView(p, len);
                rawText_ = false;
                begin_ += len;
                return Text;
            }
            const Event e = tag();
            if (e != Text) // Text here: something skipped; go on
                return e;
        }
    }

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
    bool appendText(QByteArray &to, qsizetype cap, bool *cut)
    {
        const char *p = text_.data();
        const char *end = p + text_.size();
        while (p < end) {
            if (to.size() >= cap) {
                *cut = true;
                return true;
            }
            // The plain run up to the next entity or CR.
            const char *q = p;
            if (rawText_) {
                q = static_cast<const char *>(memchr(p, '\r', size_t(end - p)));
                if (!q)
                    q = end;
            } else {
                while (q < end && *q != '&' && *q != '\r')
                    ++q;
            }
            if (q > p) {
                const qsizetype room = cap - to.size();
                if (q - p > room) {
                    to.append(p, room);
                    *cut = true;
                    return true;
                }
                to.append(p, q - p);
                p = q;
                continue;
            }
            if (*p == '\r') {
                to.append('\n');
                p += (p + 1 < end && p[1] == '\n') ? 2 : 1;
                continue;
            }
            const char *semi = static_cast<const char *>(
                memchr(p, ';', size_t(qMin<qsizetype>(end - p, maxEntity))));
            if (!semi)
                return fail(Malformed, QStringLiteral("entity"));
            const QByteArrayView ref(p + 1, semi - p - 1);
            quint32 code = 0;
            if (ref == "amp")
                code = '&';
            else if (ref == "lt")
                code = '<';
            else if (ref == "gt")
                code = '>';
            else if (ref == "quot")
                code = '"';
            else if (ref == "apos")
                code = '\'';
            else if (ref.size() >= 2 && ref[0] == '#') {
                const bool hex = ref[1] == 'x';
                const QByteArrayView digits = ref.sliced(hex ? 2 : 1);
                const auto r = std::from_chars(digits.data(), digits.data() + digits.size(), code,
                                               hex ? 16 : 10);
                if (digits.isEmpty() || r.ec != std::errc() ||
                    r.ptr != digits.data() + digits.size() ||
                    !(code == 0x9 || code == 0xA || code == 0xD ||
                      (code >= 0x20 && code <= 0xD7FF) || (code >= 0xE000 && code <= 0xFFFD) ||
                      (code >= 0x10000 && code <= 0x10FFFF)))
                    return fail(Malformed, QStringLiteral("character reference"));
            } else {
                return fail(Malformed, QStringLiteral("entity"));
            }
            char utf8[4];
            int n = 0;
            if (code < 0x80) {
                utf8[n++] = char(code);
            } else if (code < 0x800) {
                utf8[n++] = char(0xC0 | (code >> 6));
                utf8[n++] = char(0x80 | (code & 0x3F));
            } else if (code < 0x10000) {
                utf8[n++] = char(0xE0 | (code >> 12));
                utf8[n++] = char(0x80 | ((code >> 6) & 0x3F));
                utf8[n++] = char(0x80 | (code & 0x3F));
            } else {
                utf8[n++] = char(0xF0 | (code >> 18));
                utf8[n++] = char(0x80 | ((code >> 12) & 0x3F));
                utf8[n++] = char(0x80 | ((code >> 6) & 0x3F));
                utf8[n++] = char(0x80 | (code & 0x3F));
            }
            if (to.size() + n > cap) {
                *cut = true;
                return true;
            }
            to.append(utf8, n);
            p = semi + 1;
        }
        return true;
    }

    Failure failure() const { return failure_; }
    QString message() const { return message_; }

private:
    bool fail(Failure f, const QString &message)
    {
        if (failure_ == NoFailure) {
            failure_ = f;
            message_ = message;
        }
        return false;
    }

    // Reads the next chunk after what is left unread; false at the end or on a failure.
    bool fill()
    {
        if (eof_ || failure_ != NoFailure)
            return false;
        if (begin_ > 0) {
            memmove(buf_.data(), buf_.data() + begin_, size_t(end_ - begin_));
            end_ -= begin_;
            begin_ = 0;
        }
        if (qsizetype(buf_.size()) < end_ + chunk_)
            buf_.resize(size_t(end_ + chunk_));
        const int n = unzReadCurrentFile(zip_, buf_.data() + end_, unsigned(chunk_));
        if (n < 0)
            return fail(ZipFailed, QStringLiteral("zip error %1").arg(n));
        if (n == 0) {
            eof_ = true;
            return false;
        }
        if (total_ == 0 && n >= 3 && memcmp(buf_.data(), "\xEF\xBB\xBF", 3) == 0)
            begin_ = 3; // a byte-order mark
        total_ += n;
        end_ += n;
        if (total_ > limit_)
            return fail(EntryTooLarge, QString());
        if (progress_ && !progress_(total_))
            return fail(Cancelled, QString());
        return true;
    }

    // At least `need` bytes from begin_, unless the entry ends first.
    bool have(qsizetype need)
    {
        while (end_ - begin_ < need) {
            if (!fill())
                return false;
        }
        return true;
    }

    Event finish()
    {
        if (failure_ != NoFailure)
            return Failed;
        if (depth_ != 0 || !sawElement_) {
            fail(Malformed, QStringLiteral("premature end of document"));
            return Failed;
        }
        return Finished;
    }

    // Drops everything up to and including `term`.
    bool skipPast(QByteArrayView term)
    {
        for (;;) {
            const QByteArrayView in(buf_.data() + begin_, end_ - begin_);
            const qsizetype at = in.indexOf(term);
            if (at >= 0) {
                begin_ += at + term.size();
                return true;
            }
            begin_ = qMax(begin_, end_ - (term.size() - 1));
            if (!fill())
                return fail(Malformed, QStringLiteral("premature end of document"));
        }
    }

    Event cdataPiece()
    {
        for (;;) {
            const QByteArrayView in(buf_.data() + begin_, end_ - begin_);
            const qsizetype at = in.indexOf("]]>");
            qsizetype len = at >= 0 ? at : qMax<qsizetype>(0, in.size() - 2);
            if (at < 0 && len > 0 && in[len - 1] == '\r')
                --len;
            if (len > 0 || at >= 0) {
                text_ = in.first(len);
                rawText_ = true;
                begin_ += len;
                if (at >= 0) {
                    begin_ += 3;
                    inCData_ = false;
                }
                return Text;
            }
            if (!fill()) {
                fail(Malformed, QStringLiteral("premature end of document"));
                return Failed;
            }
        }
    }

    static bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

    // A markup construct at begin_ ('<'): a tag, or Text when it was skipped.
    Event tag()
    {
        // What follows the '<' tells the construct: '?' and '!' are looked at further,
        // anything else is a tag.
        have(2);
        const char kind = end_ - begin_ >= 2 ? buf_[size_t(begin_ + 1)] : 0;
        if (kind == '?') {
            begin_ += 2;
            return skipPast("?>") ? Text : Failed;
        }
        if (kind == '!') {
            have(9);
            const QByteArrayView head(buf_.data() + begin_, end_ - begin_);
            if (head.startsWith("<!--")) {
                begin_ += 4;
                return skipPast("-->") ? Text : Failed;
            }
            if (head.startsWith("<![CDATA[")) {
                begin_ += 9;
                inCData_ = true;
                return Text;
            }
            fail(Malformed, QStringLiteral("document type declaration"));
            return Failed;
        }
        // The tag's end: the first '>' outside quotes.
        qsizetype at = begin_ + 1;
        char quote = 0;
        for (;;) {
            const char *p = buf_.data();
            while (at < end_) {
                const char c = p[at];
                if (quote) {
                    if (c == quote)
                        quote = 0;
                } else if (c == '>') {
                    break;
                } else if (c == '"' || c == '\'') {
                    quote = c;
                }
                ++at;
            }
            if (at < end_)
                break;
            if (at - begin_ > maxTag) {
                fail(TagTooLong, QString());
                return Failed;
            }
            const qsizetype offset = at - begin_;
            if (!fill()) {
                if (failure_ == NoFailure)
                    fail(Malformed, QStringLiteral("premature end of document"));
                return Failed;
            }
            at = begin_ + offset;
        }
        if (at - begin_ > maxTag) {
            fail(TagTooLong, QString());
            return Failed;
        }
        const char *p = buf_.data() + begin_ + 1;
        const char *end = buf_.data() + at; // the '>'
        begin_ = at + 1;
        attributes_.clear();
        const bool closing = *p == '/';
        if (closing)
            ++p;
        selfClosing_ = !closing && end > p && end[-1] == '/';
        if (selfClosing_)
            --end;
        // The name, without a namespace prefix: its local part starts after the last ':'.
        const char *nameStart = p;
        const char *localStart = p;
        while (p < end && !isSpace(*p)) {
            if (*p == ':')
                localStart = p + 1;
            ++p;
        }
        if (p == nameStart) {
            fail(Malformed, QStringLiteral("tag without a name"));
            return Failed;
        }
        name_ = QByteArrayView(localStart, p - localStart);
        if (closing) {
            if (--depth_ < 0) {
                fail(Malformed, QStringLiteral("end tag without a start"));
                return Failed;
            }
            return EndTag;
        }
        while (p < end) {
            while (p < end && isSpace(*p))
                ++p;
            if (p == end)
                break;
            const char *an = p;
            while (p < end && *p != '=' && !isSpace(*p))
                ++p;
            const QByteArrayView attributeName(an, p - an);
            while (p < end && isSpace(*p))
                ++p;
            if (p == end || *p != '=') {
                fail(Malformed, QStringLiteral("attribute"));
                return Failed;
            }
            ++p;
            while (p < end && isSpace(*p))
                ++p;
            if (p == end || (*p != '"' && *p != '\'')) {
                fail(Malformed, QStringLiteral("attribute"));
                return Failed;
            }
            const char q = *p++;
            const char *value = p;
            while (p < end && *p != q)
                ++p;
            if (p == end) {
                fail(Malformed, QStringLiteral("attribute"));
                return Failed;
            }
            // Every attribute is kept (a tag is at most maxTag bytes): a cell's type or
            // reference may come after any number of others.
            attributes_.emplace_back(attributeName, QByteArrayView(value, p - value));
            ++p;
        }
        if (!selfClosing_)
            ++depth_;
        sawElement_ = true;
        return StartTag;
    }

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

// UTF-16 units of valid UTF-8 (strict: no overlong forms, surrogates or values past
// U+10FFFF); -1 when the bytes are not valid UTF-8.
qsizetype utf16Length(const char *p, qsizetype n)
{
    qsizetype units = 0;
    const auto *u = reinterpret_cast<const uchar *>(p);
    const auto *end = u + n;
    while (u < end) {
        const uchar c = *u;
        if (c < 0x80) {
            ++u;
            ++units;
            continue;
        }
        int more;
        char32_t code;
        if ((c & 0xE0) == 0xC0) {
            more = 1;
            code = c & 0x1F;
        } else if ((c & 0xF0) == 0xE0) {
            more = 2;
            code = c & 0x0F;
        } else if ((c & 0xF8) == 0xF0) {
            more = 3;
            code = c & 0x07;
        } else {
            return -1;
        }
        if (end - u <= more)
            return -1;
        for (int k = 1; k <= more; ++k) {
            if ((u[k] & 0xC0) != 0x80)
                return -1;
            code = (code << 6) | (u[k] & 0x3F);
        }
        static constexpr char32_t least[] = {0, 0x80, 0x800, 0x10000};
        if (code < least[more] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
            return -1;
        units += code >= 0x10000 ? 2 : 1;
        u += more + 1;
    }
    return units;
}

// Column index (0-based) of a cell reference such as "AB12"; -1 when it has no letters.
int columnOf(QByteArrayView ref)
{
    int col = 0;
    int letters = 0;
    for (const char c : ref) {
        const uchar u = uchar(c);
        if (u >= 'A' && u <= 'Z')
            col = col * 26 + (u - 'A' + 1);
        else if (u >= 'a' && u <= 'z')
            col = col * 26 + (u - 'a' + 1);
        else
            break;
        ++letters;
        if (col > 1 << 20)
            return -1;
    }
    return letters ? col - 1 : -1;
}

// A text as kept: at most maxChars characters (a surrogate pair is never split). True
// when something was dropped.
bool keepText(QString &text, int maxChars)
{
    bool cut = false;
    if (text.size() > maxChars) {
        qsizetype n = maxChars;
        if (n > 0 && text.at(n - 1).isHighSurrogate())
            --n;
        text.truncate(n);
        cut = true;
    }
    return cut;
}

// How a number of a cell is shown, by its style's number format.
// Elapsed: a time in hours past 24 ([h]:mm:ss).
enum class NumberShape : quint8 { Number, Date, Time, DateTime, Elapsed };

// The built-in formats; those a workbook does not define (27 to 36, 50 to 58) as a
// Korean spreadsheet program shows them: 32 and 33 times, the others dates.
NumberShape builtinShape(int id)
{
    if ((id >= 14 && id <= 17) || (id >= 27 && id <= 31) || (id >= 34 && id <= 36) ||
        (id >= 50 && id <= 58))
        return NumberShape::Date;
    if (id == 46)
        return NumberShape::Elapsed;
    if ((id >= 18 && id <= 21) || (id >= 32 && id <= 33) || id == 45 || id == 47)
        return NumberShape::Time;
    if (id == 22)
        return NumberShape::DateTime;
    return NumberShape::Number;
}

// A custom format is a date, a time or both when its first section holds date or time
// parts outside quoted texts, escaped characters, [colour], [condition] and [$-locale]
// parts; [h], [mm] and [ss] are elapsed times. A section that shows a number first
// (0, # or ?), a text (@) or the word General is a number. "e" (the era's year) is a date
// part only beside other date parts, so that a lone "e" stays a number as spreadsheet
// programs read it.
NumberShape customShape(QStringView code)
{
    bool date = false;
    bool time = false;
    bool month = false;
    bool era = false;
    bool elapsed = false;
    auto word = [&code](qsizetype at, QLatin1StringView w) {
        return code.mid(at, w.size()).compare(w, Qt::CaseInsensitive) == 0;
    };
    for (qsizetype i = 0; i < code.size(); ++i) {
        const char16_t c = QChar::toLower(code.at(i).unicode());
        switch (c) {
        case u';': // only the first section, for positive numbers, is read
            i = code.size();
            break;
        case u'"': {
            const qsizetype close = code.indexOf(u'"', i + 1);
            i = close < 0 ? code.size() : close;
            break;
        }
        case u'\\':
        case u'_':
        case u'*':
            ++i;
            break;
        case u'[': {
            const qsizetype close = code.indexOf(u']', i + 1);
            if (close < 0) {
                i = code.size();
                break;
            }
            const QStringView inside = code.mid(i + 1, close - i - 1);
            const QChar first = inside.isEmpty() ? QChar() : inside.at(0).toLower();
            if (first == u'h' || first == u'm' || first == u's') {
                bool same = true;
                for (const QChar k : inside)
                    same = same && k.toLower() == first;
                elapsed = elapsed || same;
            }
            i = close;
            break;
        }
        case u'g':
            if (word(i, QLatin1StringView("general"))) {
                if (!date && !time && !month)
                    return NumberShape::Number;
                i += 6;
            } else {
                era = true; // the era's name
            }
            break;
        case u's':
            if (word(i, QLatin1StringView("standard"))) {
                if (!date && !time && !month)
                    return NumberShape::Number;
                i += 7;
            } else {
                time = true;
            }
            break;
        case u'a':
            if (word(i, QLatin1StringView("am/pm")) || word(i, QLatin1StringView("a/p"))) {
                time = true;
                i += word(i, QLatin1StringView("a/p")) ? 2 : 4;
            }
            break;
        case u'y':
        case u'd':
            date = true;
            break;
        case u'e':
            era = true;
            break;
        case u'h':
            time = true;
            break;
        case u'm':
            month = true;
            break;
        case u'0':
        case u'#':
        case u'?':
        case u'@':
            if (!date && !time && !month)
                return NumberShape::Number;
            break; // tenths of a second after the seconds
        default:
            break;
        }
    }
    if (elapsed && !date)
        return NumberShape::Elapsed;
    if (era && month)
        date = true;
    if (month && !time)
        date = true; // "mmm" alone is a month; with h or s it is the minutes
    if (date && time)
        return NumberShape::DateTime;
    if (date)
        return NumberShape::Date;
    if (time)
        return NumberShape::Time;
    return NumberShape::Number;
}

// The finite number as the shortest decimal that reads back as the same value (see
// shortestDecimal) into buffer (400 bytes); returns its length.
int shortestDecimalChars(double value, char *buffer)
{
    const double magnitude = std::fabs(value);
    const std::chars_format format = magnitude == 0 || (magnitude >= 1e-9 && magnitude < 1e21)
        ? std::chars_format::fixed
        : std::chars_format::general;
    const auto r = std::to_chars(buffer, buffer + 400, value, format);
    int n = int(r.ptr - buffer);
    if (n == 2 && buffer[0] == '-' && buffer[1] == '0') {
        buffer[0] = '0';
        n = 1;
    }
    return n;
}

// A serial day number (days since 1899-12-30, or since 1904-01-01) in its shape: dates
// from the year 1 to 9999 (before 1899 too, as spreadsheet programs show them), times of
// the day, elapsed times as hours:mm:ss; other values as numbers.
QString serialText(double serial, NumberShape shape, bool date1904)
{
    if (!std::isfinite(serial) || serial < -693593 || serial > 2958465 ||
        shape == NumberShape::Number)
        return shortestDecimal(serial);
    qint64 seconds = qint64(std::llround(serial * 86400.0));
    const auto clock = [](qint64 hours, qint64 rest) {
        return QStringLiteral("%1:%2:%3")
            .arg(hours, 2, 10, QLatin1Char('0'))
            .arg(rest / 60, 2, 10, QLatin1Char('0'))
            .arg(rest % 60, 2, 10, QLatin1Char('0'));
    };
    if (shape == NumberShape::Elapsed) {
        const qint64 magnitude = qAbs(seconds);
        return (seconds < 0 ? QStringLiteral("-") : QString()) +
            clock(magnitude / 3600, magnitude % 3600).mid(magnitude / 3600 < 10 ? 1 : 0);
    }
    qint64 days = seconds / 86400;
    seconds %= 86400;
    if (seconds < 0) {
        seconds += 86400;
        --days;
    }
    const QDate base = date1904 ? QDate(1904, 1, 1) : QDate(1899, 12, 30);
    const QString day = base.addDays(days).toString(QStringLiteral("yyyy-MM-dd"));
    const QString time = clock(seconds / 3600, seconds % 3600);
    switch (shape) {
    case NumberShape::Date:
        return day;
    case NumberShape::Time:
        return time;
    case NumberShape::DateTime:
        return day + QLatin1Char(' ') + time;
    case NumberShape::Number:
    case NumberShape::Elapsed:
        break;
    }
    return shortestDecimal(serial);
}

// The serial day number of an ISO 8601 date, date and time, or time ("2024-01-15",
// "2024-01-15T18:00:00", "18:00:00.5"), as a cell of type "d" holds it; a zone is left
// out. *shape tells which of the date and the time are given. Nothing when it is none.
std::optional<double> isoSerial(QByteArrayView v, bool date1904, NumberShape *shape)
{
    v = v.trimmed();
    auto number = [&v](qsizetype at, qsizetype digits, int *out) {
        if (at + digits > v.size())
            return false;
        int n = 0;
        for (qsizetype i = at; i < at + digits; ++i) {
            if (v[i] < '0' || v[i] > '9')
                return false;
            n = n * 10 + (v[i] - '0');
        }
        *out = n;
        return true;
    };
    double serial = 0;
    qsizetype at = 0;
    *shape = NumberShape::Time;
    int y = 0, mo = 0, d = 0;
    if (number(0, 4, &y) && v.size() >= 10 && v[4] == '-' && number(5, 2, &mo) && v[7] == '-' &&
        number(8, 2, &d)) {
        const QDate date(y, mo, d);
        if (!date.isValid())
            return std::nullopt;
        serial = double((date1904 ? QDate(1904, 1, 1) : QDate(1899, 12, 30)).daysTo(date));
        at = 10;
        *shape = NumberShape::Date;
        if (at == v.size())
            return serial;
        if (v[at] != 'T' && v[at] != ' ')
            return std::nullopt;
        ++at;
    }
    int h = 0, mi = 0, sec = 0;
    if (!number(at, 2, &h) || at + 2 >= v.size() || v[at + 2] != ':' || !number(at + 3, 2, &mi) ||
        h > 24 || mi > 59)
        return std::nullopt;
    at += 5;
    double fraction = 0;
    if (at < v.size() && v[at] == ':') {
        if (!number(at + 1, 2, &sec) || sec > 60)
            return std::nullopt;
        at += 3;
        if (at < v.size() && v[at] == '.') {
            const qsizetype from = at;
            ++at;
            while (at < v.size() && v[at] >= '0' && v[at] <= '9')
                ++at;
            std::from_chars(v.data() + from, v.data() + at, fraction);
        }
    }
    const QByteArrayView zone = v.sliced(at);
    if (!(zone.isEmpty() || zone == "Z" ||
          ((zone.startsWith('+') || zone.startsWith('-')) && zone.size() <= 6)))
        return std::nullopt;
    if (*shape == NumberShape::Date)
        *shape = NumberShape::DateTime;
    return serial + (h * 3600 + mi * 60 + sec + fraction) / 86400.0;
}

class XlsxReader
{
public:
    XlsxReader(const QString &path, const ReadLimits &limits, Progress progress = Progress())
        : zip_(unzOpen64(QFile::encodeName(path).constData()))
        , limits_(limits)
        , progress_(std::move(progress))
    {
    }
    ~XlsxReader()
    {
        if (zip_)
            unzClose(zip_);
    }

    bool read(const ByteRowFn &onRow, ReadError *error)
    {
        if (!zip_)
            return fail(error, ReadError::Corrupt, QStringLiteral("unzOpen64"));
        QString sheetPath;
        QString stringsPath;
        QString stylesPath;
        if (!locate(&sheetPath, &stringsPath, &stylesPath, error))
            return false;
        if (!stylesPath.isEmpty() && entryExists(stylesPath) && !readStyles(stylesPath, error))
            return false;
        const bool strings = !stringsPath.isEmpty() && entryExists(stringsPath);
        progressTotal_ = (strings ? entrySize(stringsPath) : 0) + entrySize(sheetPath);
        if (strings && !readStrings(stringsPath, error))
            return false;
        return readSheet(sheetPath, onRow, error);
    }

    // The first maxRows rows only, reading no more of the package than they need: the
    // sheet up to them, then the shared strings up to the last one they use (spreadsheet
    // programs number the strings in the order the cells first use them).
    bool readHead(int maxRows, const ByteRowFn &onRow, ReadError *error)
    {
        if (!zip_)
            return fail(error, ReadError::Corrupt, QStringLiteral("unzOpen64"));
        QString sheetPath;
        QString stringsPath;
        QString stylesPath;
        if (!locate(&sheetPath, &stringsPath, &stylesPath, error))
            return false;
        if (!stylesPath.isEmpty() && entryExists(stylesPath) && !readStyles(stylesPath, error))
            return false;
        std::vector<ByteRow> rows;
        std::vector<std::vector<std::pair<int, qint64>>> refs;
        qint64 wanted = 0;
        deferStrings_ = true;
        const bool read = maxRows <= 0 ||
            readSheet(
                              sheetPath,
                              [&](const ByteRow &row) {
                                  rows.push_back(row);
                                  refs.emplace_back();
                                  if (!row.cells.empty()) // not a row the sheet left out
                                      refs.back() = deferred_;
                                  for (const auto &r : refs.back())
                                      wanted = qMax(wanted, r.second + 1);
                                  return int(rows.size()) < maxRows;
                              },
                              error);
        deferStrings_ = false;
        if (!read)
            return false;
        if (wanted > 0) {
            if (stringsPath.isEmpty() || !entryExists(stringsPath))
                return fail(error, ReadError::Corrupt,
                            QStringLiteral("%1: shared string %2").arg(sheetPath).arg(wanted - 1));
            stringsWanted_ = wanted;
            const bool ok = readStrings(stringsPath, error);
            stringsWanted_ = -1;
            if (!ok)
                return false;
        }
        for (size_t i = 0; i < rows.size(); ++i) {
            if (refs[i].empty()) {
                if (!onRow(rows[i]))
                    return true;
                continue;
            }
            // The row again with its shared strings in place.
            std::vector<std::pair<QByteArrayView, bool>> cells(rows[i].cells.size());
            for (size_t c = 0; c < cells.size(); ++c)
                cells[c] = {rows[i].cell(c), rows[i].cells[c].cut};
            for (const auto &[col, index] : refs[i]) {
                if (index >= stringCount())
                    return fail(error, ReadError::Corrupt,
                                QStringLiteral("%1: shared string %2").arg(sheetPath).arg(index));
                const quint32 from = stringStarts_[size_t(index)];
                cells[size_t(col)] = {QByteArrayView(stringBytes_.constData() + from,
                                                     stringStarts_[size_t(index) + 1] - from),
                                      stringCut_[size_t(index)]};
            }
            // Held to the row limit the whole read holds it to: many cells naming one long
            // string must not fill the memory.
            ByteRow row;
            qint64 chars = 0;
            for (const auto &[text, cut] : cells) {
                chars +=
                    text.isEmpty() ? 0 : qMax<qsizetype>(0, utf16Length(text.data(), text.size()));
                if (chars > limits_.maxRowChars) {
                    row_ = qint64(i) + 1;
                    return fail(error, ReadError::TooLarge,
                                QStringLiteral("%1: row %2").arg(sheetPath).arg(row_),
                                ReadError::RowSize, limits_.maxRowChars);
                }
                row.cells.push_back({row.text.size(), text.size(), cut});
                row.text.append(text.data(), text.size());
            }
            if (!onRow(row))
                return true;
        }
        return true;
    }

private:
    bool fail(ReadError *error, ReadError::Kind kind, const QString &text,
              ReadError::Limit limit = ReadError::NoLimit, qint64 value = 0)
    {
        if (error && error->kind == ReadError::None) {
            error->kind = kind;
            error->detail = text;
            error->limit = limit;
            error->limitValue = value;
            error->part = part_;
            error->row = row_;
            error->column = column_;
        }
        return false;
    }
    bool failEntry(ReadError *error, const QString &name, qint64 limit)
    {
        return fail(error, ReadError::TooLarge, name, ReadError::EntrySize, limit);
    }

    // Case-insensitive, as spreadsheet programs look entries up.
    bool entryExists(const QString &name)
    {
        return unzLocateFile(zip_, name.toUtf8().constData(), 2) == UNZ_OK;
    }

    // Opens an entry for reading; the caller reads it (through an EntryDevice or an
    // XmlScan) and closes it.
    bool openEntry(const QString &name, qint64 limit, ReadError *error)
    {
        if (!entryExists(name))
            return fail(error, ReadError::Corrupt, QStringLiteral("no entry %1").arg(name));
        unz_file_info64 info;
        if (unzGetCurrentFileInfo64(zip_, &info, nullptr, 0, nullptr, 0, nullptr, 0) == UNZ_OK) {
            if (info.flag & 1)
                return fail(error, ReadError::Encrypted, QString());
            if (qint64(info.uncompressed_size) > limit)
                return failEntry(error, name, limit);
        }
        const int rc = unzOpenCurrentFile(zip_);
        if (rc != UNZ_OK)
            return fail(error, ReadError::Corrupt,
                        QStringLiteral("%1: zip error %2").arg(name).arg(rc));
        return true;
    }

    QByteArray readSmall(const QString &name, ReadError *error)
    {
        const qint64 limit = 16 << 20;
        if (!openEntry(name, limit, error))
            return QByteArray();
        // Read as it comes: asking for the whole limit at once would set aside 16 MB for
        // every few hundred bytes of XML.
        EntryDevice file(zip_);
        CappedDevice capped(&file, limit);
        QByteArray data = capped.readAll();
        if (capped.exceeded()) {
            failEntry(error, name, limit);
            return QByteArray();
        }
        return data;
    }

    // A relationship's target as a path inside the package, relative to the folder of
    // the part that names it (an absolute target starts at the package root). Empty when
    // the target climbs above the root or names no part: the package is damaged.
    static QString resolve(const QString &base, const QString &target)
    {
        QStringList parts;
        QStringView rest(target);
        if (rest.startsWith(QLatin1Char('/')))
            rest = rest.mid(1);
        else
            parts = base.split(QLatin1Char('/'), Qt::SkipEmptyParts);
        for (const QStringView p : rest.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
            if (p == QLatin1String("..")) {
                if (parts.isEmpty())
                    return QString();
                parts.removeLast();
            } else if (p != QLatin1String(".")) {
                parts << p.toString();
            }
        }
        return parts.join(QLatin1Char('/'));
    }

    // The entry of the sheet a spreadsheet program opens on (the active sheet when it is
    // visible, else the first visible one) and the shared strings' and styles' entries,
    // from the workbook.
    bool locate(QString *sheetPath, QString *stringsPath, QString *stylesPath, ReadError *error)
    {
        part_ = ReadError::WorkbookPart;
        const QByteArray workbook = readSmall(QStringLiteral("xl/workbook.xml"), error);
        if (workbook.isEmpty())
            return fail(error, ReadError::Corrupt, QStringLiteral("xl/workbook.xml"));
        int activeTab = 0;
        QStringList sheetIds;
        QList<bool> visible;
        {
            QXmlStreamReader x(workbook);
            while (!x.atEnd()) {
                x.readNext();
                if (x.isStartElement()) {
                    if (x.name() == QLatin1String("workbookView")) {
                        const auto v = x.attributes().value(QLatin1String("activeTab"));
                        if (!v.isEmpty())
                            activeTab = v.toInt();
                    } else if (x.name() == QLatin1String("workbookPr")) {
                        const auto v = x.attributes().value(QLatin1String("date1904"));
                        date1904_ = v == QLatin1String("1") || v == QLatin1String("true");
                    } else if (x.name() == QLatin1String("sheet")) {
                        QString id;
                        bool shown = true;
                        for (const QXmlStreamAttribute &a : x.attributes()) {
                            if (a.name() == QLatin1String("id"))
                                id = a.value().toString();
                            else if (a.name() == QLatin1String("state"))
                                shown = a.value() != QLatin1String("hidden") &&
                                    a.value() != QLatin1String("veryHidden");
                        }
                        sheetIds << id;
                        visible << shown;
                    }
                }
            }
            if (x.hasError())
                return fail(error, ReadError::Corrupt,
                            QStringLiteral("xl/workbook.xml: %1").arg(x.errorString()));
        }
        if (sheetIds.isEmpty())
            return fail(error, ReadError::Corrupt, QStringLiteral("xl/workbook.xml: no sheet"));
        if (activeTab < 0 || activeTab >= sheetIds.size())
            activeTab = 0;
        if (!visible.at(activeTab)) {
            const qsizetype first = visible.indexOf(true);
            activeTab = first < 0 ? activeTab : int(first);
        }

        QHash<QString, QString> targets;
        const QString relsName = QStringLiteral("xl/_rels/workbook.xml.rels");
        part_ = ReadError::RelationsPart;
        const QByteArray rels = readSmall(relsName, error);
        if (rels.isEmpty())
            return fail(error, ReadError::Corrupt, relsName);
        QXmlStreamReader x(rels);
        while (!x.atEnd()) {
            x.readNext();
            if (x.isStartElement() && x.name() == QLatin1String("Relationship")) {
                const QString id = x.attributes().value(QLatin1String("Id")).toString();
                const QString target = resolve(
                    QStringLiteral("xl"), x.attributes().value(QLatin1String("Target")).toString());
                targets.insert(id, target);
                const auto type = x.attributes().value(QLatin1String("Type"));
                if (type.endsWith(QLatin1String("/sharedStrings")))
                    *stringsPath = target;
                else if (type.endsWith(QLatin1String("/styles")))
                    *stylesPath = target;
            }
        }
        if (x.hasError())
            return fail(error, ReadError::Corrupt,
                        QStringLiteral("%1: %2").arg(relsName, x.errorString()));
        *sheetPath = targets.value(sheetIds.at(activeTab));
        if (sheetPath->isEmpty())
            return fail(error, ReadError::Corrupt,
                        QStringLiteral("%1: %2").arg(relsName, sheetIds.at(activeTab)));
        return true;
    }

    // The shape of each cell style (cellXfs), from its number format.
    bool readStyles(const QString &name, ReadError *error)
    {
        part_ = ReadError::StylesPart;
        const QByteArray styles = readSmall(name, error);
        if (error && error->kind != ReadError::None)
            return false;
        QHash<int, NumberShape> custom;
        QXmlStreamReader x(styles);
        bool inCellXfs = false;
        while (!x.atEnd()) {
            x.readNext();
            if (x.isStartElement()) {
                if (x.name() == QLatin1String("numFmt")) {
                    const int id = x.attributes().value(QLatin1String("numFmtId")).toInt();
                    custom.insert(
                        id,
                        customShape(x.attributes().value(QLatin1String("formatCode")).toString()));
                } else if (x.name() == QLatin1String("cellXfs")) {
                    inCellXfs = true;
                } else if (inCellXfs && x.name() == QLatin1String("xf")) {
                    const int id = x.attributes().value(QLatin1String("numFmtId")).toInt();
                    shapes_ << custom.value(id, builtinShape(id));
                    if (shapes_.size() > 1 << 20)
                        return fail(error, ReadError::Corrupt, name);
                }
            } else if (x.isEndElement() && x.name() == QLatin1String("cellXfs")) {
                inCellXfs = false;
            }
        }
        if (x.hasError())
            return fail(error, ReadError::Corrupt,
                        QStringLiteral("%1: %2").arg(name, x.errorString()));
        return true;
    }

    qsizetype itemCap() const { return qsizetype(limits_.maxCellChars) * 3 + 4; }

    bool scanFailed(const XmlScan &x, const QString &name, qint64 limit, ReadError *error)
    {
        switch (x.failure()) {
        case XmlScan::NoFailure:
            return true;
        case XmlScan::EntryTooLarge:
            return failEntry(error, name, limit);
        case XmlScan::TagTooLong:
            return fail(error, ReadError::Corrupt,
                        QStringLiteral("%1: a tag passes %2 bytes").arg(name).arg(XmlScan::maxTag));
        case XmlScan::Cancelled:
            return fail(error, ReadError::Cancelled, QString());
        case XmlScan::ZipFailed:
        case XmlScan::Malformed:
            break;
        }
        return fail(error, ReadError::Corrupt, QStringLiteral("%1: %2").arg(name, x.message()));
    }

    // Valid UTF-8 (what does not read as UTF-8 becomes U+FFFD, as a text read by Qt) of
    // at most maxCellChars UTF-16 units; returns the units.
    qsizetype keepUtf8(QByteArray &bytes, bool *cut) const
    {
        const qsizetype units = utf16Length(bytes.constData(), bytes.size());
        if (units >= 0 && units <= limits_.maxCellChars)
            return units;
        QString text = QString::fromUtf8(bytes);
        if (keepText(text, limits_.maxCellChars))
            *cut = true;
        bytes = text.toUtf8();
        return text.size();
    }

    bool reportProgress(qint64 done) { return !progress_ || progress_(done, progressTotal_); }

    qint64 entrySize(const QString &name)
    {
        unz_file_info64 info;
        if (!entryExists(name) ||
            unzGetCurrentFileInfo64(zip_, &info, nullptr, 0, nullptr, 0, nullptr, 0) != UNZ_OK)
            return 0;
        return qint64(qMin<quint64>(info.uncompressed_size, quint64(1) << 40));
    }

    // The shared strings: each <si>'s <t> texts, phonetic runs left out, each kept up to
    // maxCellChars.
    bool readStrings(const QString &name, ReadError *error)
    {
        part_ = ReadError::StringsPart;
        progressBase_ = entrySize(name); // where the sheet's progress starts
        if (!openEntry(name, limits_.maxSharedStringBytes, error))
            return false;
        EntryCloser closer(zip_);
        XmlScan x(zip_, limits_.maxSharedStringBytes, limits_.inflateChunk,
                  [this](qint64 done) { return reportProgress(done); });
        QByteArray item;
        bool inItem = false;
        bool cut = false;
        int inText = 0;
        int phonetic = 0;
        qint64 chars = 0;
        const qsizetype cap = itemCap();
        for (;;) {
            const XmlScan::Event e = x.next();
            if (e == XmlScan::Finished || e == XmlScan::Failed)
                break;
            if (e == XmlScan::Text) {
                if (inItem && inText > 0 && phonetic == 0 && !x.appendText(item, cap, &cut))
                    break;
                continue;
            }
            const QByteArrayView tag = x.name();
            if (e == XmlScan::StartTag) {
                if (tag == "si") {
                    item.clear();
                    cut = false;
                    inText = phonetic = 0;
                    inItem = !x.selfClosing();
                    if (!inItem && !addString(item, cut, &chars, name, error))
                        return false;
                } else if (!x.selfClosing() && inItem) {
                    if (tag == "t")
                        ++inText;
                    else if (tag == "rPh")
                        ++phonetic;
                }
            } else if (inItem) {
                if (tag == "t")
                    --inText;
                else if (tag == "rPh")
                    --phonetic;
                else if (tag == "si") {
                    inItem = false;
                    if (!addString(item, cut, &chars, name, error))
                        return false;
                    if (stringsWanted_ >= 0 && qint64(stringStarts_.size()) >= stringsWanted_)
                        break; // the strings after these are not needed
                }
            }
        }
        stringStarts_.push_back(quint32(stringBytes_.size()));
        return scanFailed(x, name, limits_.maxSharedStringBytes, error);
    }

    bool addString(QByteArray &item, bool cut, qint64 *chars, const QString &name, ReadError *error)
    {
        // An empty string counts as one character, so that a part of empty <si/> cannot
        // make an index of millions of entries under the character limit.
        *chars += qMax<qint64>(1, keepUtf8(item, &cut));
        if (*chars > limits_.maxSharedStringChars)
            return fail(error, ReadError::TooLarge, name, ReadError::SharedStrings,
                        limits_.maxSharedStringChars);
        stringStarts_.push_back(quint32(stringBytes_.size()));
        stringCut_.push_back(cut);
        stringBytes_ += item;
        return true;
    }

    qsizetype stringCount() const { return qsizetype(stringStarts_.size()) - 1; }

    // A whole number as a spreadsheet program writes it (blanks around allowed); -1
    // when it is none.
    static qint64 indexOf(QByteArrayView v)
    {
        v = v.trimmed();
        qint64 n = 0;
        if (v.isEmpty() || v.size() > 12)
            return -1;
        for (const char c : v) {
            if (c < '0' || c > '9')
                return -1;
            n = n * 10 + (c - '0');
        }
        return n;
    }

    bool readSheet(const QString &name, const ByteRowFn &onRow, ReadError *error)
    {
        part_ = ReadError::SheetPart;
        if (!openEntry(name, limits_.maxEntryBytes, error))
            return false;
        EntryCloser closer(zip_);
        XmlScan x(zip_, limits_.maxEntryBytes, limits_.inflateChunk,
                  [this](qint64 done) { return reportProgress(progressBase_ + done); });
        ByteRow row;
        int nextRow = 1;
        bool inRow = false; // between <row> and </row>: only such a row is passed on
        int rowNumber = 0;
        qint64 rowChars = 0;
        bool stopped = false;
        // Within a cell: its reference, type and style, its value as read.
        bool inCell = false;
        int col = 0;
        enum class Type { Number, Shared, Bool, Date, Other } type = Type::Number;
        int style = 0;
        QByteArray value;
        bool cut = false;
        bool inValue = false;
        bool inItem = false;
        int inText = 0;
        int phonetic = 0;
        int skip = 0; // depth inside an element of the cell that is not read
        QByteArray text;
        char number[400];
        const qsizetype cap = itemCap();

        auto emitRow = [&]() {
            // Rows the sheet leaves out come as empty rows.
            ByteRow empty;
            while (nextRow < rowNumber && !stopped) {
                if (!onRow(empty))
                    stopped = true;
                ++nextRow;
            }
            if (!stopped && !onRow(row))
                stopped = true;
            ++nextRow;
        };
        auto endCell = [&]() -> bool {
            bool cellCut = cut;
            keepUtf8(value, &cellCut);
            column_ = col + 1;
            QByteArrayView shown;
            if (type == Type::Shared && deferStrings_) {
                // Looked up once the strings the first rows need are read (readHead).
                const qint64 index = indexOf(value);
                if (index < 0)
                    return fail(
                        error, ReadError::Corrupt,
                        QStringLiteral("%1: shared string %2").arg(name, QString::fromUtf8(value)));
                deferred_.push_back({col, index});
            } else if (type == Type::Shared) {
                const qint64 index = indexOf(value);
                if (index < 0 || index >= stringCount())
                    return fail(
                        error, ReadError::Corrupt,
                        QStringLiteral("%1: shared string %2").arg(name, QString::fromUtf8(value)));
                const quint32 from = stringStarts_[size_t(index)];
                shown = QByteArrayView(stringBytes_.constData() + from,
                                       stringStarts_[size_t(index) + 1] - from);
                cellCut = stringCut_[size_t(index)];
            } else if (type == Type::Bool) {
                shown = value.trimmed() == "1" ? QByteArrayView("TRUE") : QByteArrayView("FALSE");
            } else if (type == Type::Number) {
                double d = 0;
                const QByteArrayView v = QByteArrayView(value).trimmed();
                const auto r = std::from_chars(v.data(), v.data() + v.size(), d);
                bool ok = !v.isEmpty() && r.ec == std::errc() && r.ptr == v.data() + v.size();
                if (!ok && !value.isEmpty())
                    d = QString::fromUtf8(value).toDouble(&ok);
                const NumberShape shape =
                    style >= 0 && style < shapes_.size() ? shapes_.at(style) : NumberShape::Number;
                if (!ok) {
                    shown = value;
                } else if (shape == NumberShape::Number && std::isfinite(d)) {
                    shown = QByteArrayView(number, shortestDecimalChars(d, number));
                } else {
                    text = (shape == NumberShape::Number ? shortestDecimal(d)
                                                         : serialText(d, shape, date1904_))
                               .toUtf8();
                    shown = text;
                }
            } else if (type == Type::Date) {
                // An ISO date: in the cell's date or time format, else as a date, with its
                // time when it has one.
                NumberShape shape = NumberShape::Number;
                const std::optional<double> serial = isoSerial(value, date1904_, &shape);
                if (style >= 0 && style < shapes_.size() &&
                    shapes_.at(style) != NumberShape::Number)
                    shape = shapes_.at(style);
                if (serial) {
                    text = serialText(*serial, shape, date1904_).toUtf8();
                    shown = text;
                } else {
                    shown = value;
                }
            } else {
                shown = value; // inlineStr, str (a formula's text), e (an error)
            }
            rowChars += shown.size() ? utf16Length(shown.data(), shown.size()) : 0;
            if (rowChars > limits_.maxRowChars)
                return fail(error, ReadError::TooLarge,
                            QStringLiteral("%1: row %2").arg(name).arg(rowNumber),
                            ReadError::RowSize, limits_.maxRowChars);
            if (row.cells.size() <= size_t(col))
                row.cells.resize(size_t(col) + 1);
            row.cells[size_t(col)] = {row.text.size(), shown.size(), cellCut};
            row.text.append(shown.data(), shown.size());
            column_ = 0;
            return true;
        };

        while (!stopped) {
            const XmlScan::Event e = x.next();
            if (e == XmlScan::Finished || e == XmlScan::Failed)
                break;
            if (e == XmlScan::Text) {
                if (inCell && skip == 0 && (inValue || (inItem && inText > 0 && phonetic == 0)) &&
                    !x.appendText(value, cap, &cut))
                    break;
                continue;
            }
            const QByteArrayView tag = x.name();
            if (e == XmlScan::StartTag) {
                if (inCell) {
                    if (skip > 0 || inValue) {
                        skip += x.selfClosing() ? 0 : 1;
                    } else if (inItem) {
                        if (!x.selfClosing()) {
                            if (tag == "t")
                                ++inText;
                            else if (tag == "rPh")
                                ++phonetic;
                        }
                    } else if (tag == "v") {
                        value.clear();
                        inValue = !x.selfClosing();
                    } else if (tag == "is") {
                        value.clear();
                        inItem = !x.selfClosing();
                        inText = phonetic = 0;
                    } else if (!x.selfClosing()) {
                        skip = 1;
                    }
                    continue;
                }
                if (tag == "row") {
                    row.text.clear();
                    row.cells.clear();
                    deferred_.clear();
                    rowChars = 0;
                    const QByteArrayView r = x.attribute("r");
                    rowNumber =
                        r.isEmpty() ? nextRow : int(qBound<qint64>(0, indexOf(r), qint64(INT_MAX)));
                    // A number out of order names no row: the one expected next.
                    row_ =
                        rowNumber >= nextRow && rowNumber <= limits_.maxRows ? rowNumber : nextRow;
                    if (rowNumber > 0 && rowNumber < nextRow)
                        return fail(error, ReadError::RowOrder,
                                    QStringLiteral("%1: row %2 after row %3")
                                        .arg(name, QString::fromUtf8(r))
                                        .arg(nextRow - 1),
                                    ReadError::NoLimit, rowNumber);
                    if (rowNumber < nextRow || rowNumber > limits_.maxRows)
                        return fail(error, ReadError::Corrupt,
                                    QStringLiteral("%1: row %2").arg(name, QString::fromUtf8(r)));
                    if (x.selfClosing())
                        emitRow();
                    else
                        inRow = true;
                } else if (tag == "c") {
                    const QByteArrayView ref = x.attribute("r");
                    const QByteArrayView t = x.attribute("t");
                    type = t.isEmpty() || t == "n" ? Type::Number
                        : t == "s"                 ? Type::Shared
                        : t == "b"                 ? Type::Bool
                        : t == "d"                 ? Type::Date
                                                   : Type::Other;
                    style = int(qBound<qint64>(0, indexOf(x.attribute("s")), qint64(INT_MAX)));
                    col = ref.isEmpty() ? int(row.cells.size()) : columnOf(ref);
                    if (col < 0 || col >= limits_.maxColumns)
                        return fail(
                            error, ReadError::Corrupt,
                            QStringLiteral("%1: cell %2").arg(name, QString::fromUtf8(ref)));
                    value.clear();
                    cut = false;
                    inValue = inItem = false;
                    skip = 0;
                    if (x.selfClosing()) {
                        if (!endCell())
                            return false;
                    } else {
                        inCell = true;
                    }
                }
                continue;
            }
            // An end tag.
            if (inCell) {
                if (skip > 0) {
                    --skip;
                } else if (inValue) {
                    inValue = false; // </v>
                } else if (inItem) {
                    if (tag == "t")
                        --inText;
                    else if (tag == "rPh")
                        --phonetic;
                    else if (tag == "is")
                        inItem = false;
                } else if (tag == "c") {
                    inCell = false;
                    if (!endCell())
                        return false;
                }
            } else if (tag == "row" && inRow) {
                // A </row> with no <row> open (under some other element) is no row: each
                // row passed on was counted against the row limit at its start.
                inRow = false;
                emitRow();
            }
        }
        if (stopped)
            return true;
        return scanFailed(x, name, limits_.maxEntryBytes, error);
    }

    unzFile zip_;
    ReadLimits limits_;
    Progress progress_;
    qint64 progressTotal_ = 0;
    qint64 progressBase_ = 0;
    // Shared strings in UTF-8, end to end, and where each starts (one more at the end).
    QByteArray stringBytes_;
    std::vector<quint32> stringStarts_;
    std::vector<bool> stringCut_;
    QVector<NumberShape> shapes_; // of each cell style
    bool date1904_ = false;
    // readHead: shared-string cells of the row being read, as (column, index), left
    // empty until the strings are read; and how many strings are read at most (-1: all).
    bool deferStrings_ = false;
    std::vector<std::pair<int, qint64>> deferred_;
    qint64 stringsWanted_ = -1;
    // Where the reading is, for a refusal: the part, the sheet's row and column (from 1).
    ReadError::Part part_ = ReadError::Package;
    qint64 row_ = 0;
    int column_ = 0;
};

ReadError::Kind freexlKind(int code)
{
    switch (code) {
    case FREEXL_INVALID_CFBF_HEADER:
    case FREEXL_CFBF_INVALID_SIGNATURE:
        return ReadError::NotWorkbook;
    case FREEXL_BIFF_WORKBOOK_NOT_FOUND:
        return ReadError::NotWorkbook; // an encrypted .xlsx is a compound file without one
    default:
        return ReadError::Corrupt;
    }
}

// The workbook stream (BIFF8) of an .xls compound file, taken from it by hand, every
// offset and chain checked; empty on anything unexpected.
QByteArray xlsWorkbookStream(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly) || f.size() > (qint64(512) << 20) || f.size() < 512)
        return QByteArray();
    const QByteArray file = f.readAll();
    const auto *b = reinterpret_cast<const uchar *>(file.constData());
    const qint64 size = file.size();
    auto u16 = [&](qint64 at) -> quint32 {
        return at + 2 <= size ? b[at] | (b[at + 1] << 8) : 0;
    };
    auto u32 = [&](qint64 at) -> quint32 {
        return at + 4 <= size ? quint32(b[at]) | (quint32(b[at + 1]) << 8) |
                (quint32(b[at + 2]) << 16) | (quint32(b[at + 3]) << 24)
                              : 0xFFFFFFFF;
    };
    const int shift = int(u16(0x1E));
    const int miniShift = int(u16(0x20));
    if (shift < 9 || shift > 12 || miniShift < 6 || miniShift >= shift)
        return QByteArray();
    const qint64 sector = qint64(1) << shift;
    const qint64 sectors = size / sector; // an upper bound of the sector numbers
    auto sectorAt = [&](quint32 n) -> qint64 {
        const qint64 at = (qint64(n) + 1) * sector;
        return n < 0xFFFFFFFA && at + sector <= size ? at : -1;
    };
    // The FAT, from the header's and the chained DIFAT entries.
    std::vector<quint32> fat;
    auto addFatSector = [&](quint32 n) {
        const qint64 at = sectorAt(n);
        if (at < 0)
            return false;
        for (qint64 i = 0; i < sector; i += 4)
            fat.push_back(u32(at + i));
        return true;
    };
    const quint32 fatSectors = u32(0x2C);
    if (fatSectors > quint32(sectors))
        return QByteArray();
    quint32 listed = 0;
    for (int i = 0; i < 109 && listed < fatSectors; ++i, ++listed) {
        if (!addFatSector(u32(0x4C + 4 * i)))
            return QByteArray();
    }
    quint32 difat = u32(0x44);
    for (qint64 guard = 0; listed < fatSectors && guard <= sectors; ++guard) {
        const qint64 at = sectorAt(difat);
        if (at < 0)
            return QByteArray();
        for (qint64 i = 0; i + 4 < sector && listed < fatSectors; i += 4, ++listed) {
            if (!addFatSector(u32(at + i)))
                return QByteArray();
        }
        difat = u32(at + sector - 4);
    }
    // A chain of sectors as one stream, at most `want` bytes.
    auto chain = [&](quint32 start, qint64 want, const std::vector<quint32> &table, auto &&offsetOf,
                     qint64 unit, const QByteArray &from) {
        QByteArray out;
        quint32 n = start;
        for (qint64 guard = 0; n < 0xFFFFFFFA && out.size() < want; ++guard) {
            const qint64 at = offsetOf(n);
            if (at < 0 || guard > qint64(table.size()) || n >= table.size())
                return QByteArray();
            out.append(from.constData() + at, int(qMin(unit, want - out.size())));
            n = table[n];
        }
        return out.size() == want ? out : QByteArray();
    };
    auto fileSector = [&](quint32 n) {
        return sectorAt(n);
    };
    // The directory: the root (for the mini stream) and the workbook stream.
    QByteArray dir;
    {
        quint32 n = u32(0x30);
        for (qint64 guard = 0; n < 0xFFFFFFFA; ++guard) {
            const qint64 at = sectorAt(n);
            if (at < 0 || n >= fat.size() || guard > qint64(fat.size()))
                return QByteArray();
            dir.append(file.constData() + at, int(sector));
            n = fat[n];
        }
    }
    quint32 rootStart = 0xFFFFFFFE;
    qint64 rootSize = 0;
    quint32 bookStart = 0xFFFFFFFE;
    qint64 bookSize = -1;
    for (qint64 e = 0; e + 128 <= dir.size(); e += 128) {
        const auto *d = reinterpret_cast<const uchar *>(dir.constData() + e);
        const int nameBytes = d[0x40] | (d[0x41] << 8);
        const int type = d[0x42];
        const quint32 start = quint32(d[0x74]) | (quint32(d[0x75]) << 8) |
            (quint32(d[0x76]) << 16) | (quint32(d[0x77]) << 24);
        const quint32 length = quint32(d[0x78]) | (quint32(d[0x79]) << 8) |
            (quint32(d[0x7A]) << 16) | (quint32(d[0x7B]) << 24);
        if (nameBytes < 2 || nameBytes > 64)
            continue;
        QString name(nameBytes / 2 - 1, Qt::Uninitialized);
        memcpy(name.data(), d, size_t(name.size()) * 2);
        if (type == 5) {
            rootStart = start;
            rootSize = length;
        } else if (type == 2 && name == QLatin1String("Workbook")) {
            bookStart = start;
            bookSize = length;
        }
    }
    if (bookSize <= 0 || bookSize > size)
        return QByteArray();
    QByteArray book;
    if (bookSize >= qint64(u32(0x38))) {
        book = chain(bookStart, bookSize, fat, fileSector, sector, file);
    } else {
        // In the mini stream: mini sectors of the root's stream, chained by the mini FAT.
        if (rootSize <= 0 || rootSize > size)
            return QByteArray();
        const QByteArray mini = chain(rootStart, rootSize, fat, fileSector, sector, file);
        std::vector<quint32> miniFat;
        quint32 n = u32(0x3C);
        for (qint64 guard = 0; n < 0xFFFFFFFA && guard < qint64(u32(0x40)) && guard <= sectors;
             ++guard) {
            const qint64 at = sectorAt(n);
            if (at < 0 || n >= fat.size())
                return QByteArray();
            for (qint64 i = 0; i < sector; i += 4)
                miniFat.push_back(u32(at + i));
            n = fat[n];
        }
        const qint64 unit = qint64(1) << miniShift;
        auto miniSector = [&](quint32 m) -> qint64 {
            const qint64 at = qint64(m) * unit;
            return at + unit <= mini.size() ? at : -1;
        };
        book = chain(bookStart, bookSize, miniFat, miniSector, unit, mini);
    }
    return book;
}

// The number an RK value (4 bytes) of BIFF8 holds: a whole number or the top 30 bits
// of a double, either maybe divided by 100.
double rkValue(const uchar *p)
{
    const quint32 rk =
        quint32(p[0]) | (quint32(p[1]) << 8) | (quint32(p[2]) << 16) | (quint32(p[3]) << 24);
    double d;
    if (rk & 2) {
        d = double(qint32(rk) >> 2);
    } else {
        const quint64 bits = quint64(rk & 0xFFFFFFFCu) << 32;
        memcpy(&d, &bits, 8);
    }
    return rk & 1 ? d / 100 : d;
}

// The text a spreadsheet program shows for an error code of BIFF8.
QString xlsErrorText(uchar code)
{
    switch (code) {
    case 0x00:
        return QStringLiteral("#NULL!");
    case 0x07:
        return QStringLiteral("#DIV/0!");
    case 0x0F:
        return QStringLiteral("#VALUE!");
    case 0x17:
        return QStringLiteral("#REF!");
    case 0x1D:
        return QStringLiteral("#NAME?");
    case 0x24:
        return QStringLiteral("#NUM!");
    case 0x2A:
        return QStringLiteral("#N/A");
    default:
        return QStringLiteral("#N/A");
    }
}

// The sheets of a BIFF8 workbook stream, from its globals: each sheet's stream offset,
// whether it is visible and a worksheet, and its name; and which one is active.
struct XlsSheet
{
    qint64 offset = 0;
    bool visible = true;
    bool worksheet = true;
    QString name;
};
struct XlsGlobals
{
    QList<XlsSheet> sheets;
    int activeTab = 0;
    QVector<NumberShape> shapes; // of each cell format (XF), from its number format
    bool date1904 = false;

    // The sheet a spreadsheet program opens on: the active sheet when it is a visible
    // worksheet, else the first visible worksheet, else the first sheet; -1 when there
    // is none.
    int opened() const
    {
        auto usable = [this](int i) {
            return i >= 0 && i < sheets.size() && sheets.at(i).visible && sheets.at(i).worksheet;
        };
        if (usable(activeTab))
            return activeTab;
        for (int i = 0; i < sheets.size(); ++i) {
            if (usable(i))
                return i;
        }
        return sheets.isEmpty() ? -1 : 0;
    }
};

XlsGlobals xlsGlobals(const QByteArray &book)
{
    XlsGlobals g;
    QHash<int, NumberShape> formats;
    const auto *r = reinterpret_cast<const uchar *>(book.constData());
    const qint64 n = book.size();
    auto rec16 = [&](qint64 at) -> quint32 {
        return at + 2 <= n ? r[at] | (r[at + 1] << 8) : 0;
    };
    if (rec16(0) != 0x0809 || rec16(4) != 0x0600)
        return g;
    for (qint64 at = 0; at + 4 <= n && g.sheets.size() < 65536;) {
        const quint32 type = rec16(at);
        const qint64 length = rec16(at + 2);
        const qint64 data = at + 4;
        if (data + length > n || type == 0x000A)
            break;
        if (type == 0x0085 && length >= 8) { // BOUNDSHEET
            XlsSheet sheet;
            sheet.offset = qint64(r[data]) | (qint64(r[data + 1]) << 8) |
                (qint64(r[data + 2]) << 16) | (qint64(r[data + 3]) << 24);
            sheet.visible = (r[data + 4] & 0x03) == 0;
            sheet.worksheet = r[data + 5] == 0;
            const qint64 chars = r[data + 6];
            const bool wide = r[data + 7] & 1;
            const qint64 have = qMin(chars, (length - 8) / (wide ? 2 : 1));
            if (wide) {
                sheet.name.resize(have);
                memcpy(sheet.name.data(), r + data + 8, size_t(have) * 2);
            } else {
                sheet.name =
                    QString::fromLatin1(reinterpret_cast<const char *>(r + data + 8), have);
            }
            g.sheets << sheet;
        } else if (type == 0x003D && length >= 12) { // WINDOW1
            g.activeTab = int(rec16(data + 10));
        } else if (type == 0x0022 && length >= 2) { // DATEMODE
            g.date1904 = rec16(data) == 1;
        } else if (type == 0x041E && length >= 5) { // FORMAT: its id and code
            const int id = int(rec16(data));
            const qint64 chars = rec16(data + 2);
            const uchar flags = r[data + 4];
            qint64 from = data + 5;
            if (flags & 0x08)
                from += 2; // count of rich-text runs
            if (flags & 0x04)
                from += 4; // size of the phonetic part
            const bool wide = flags & 1;
            const qint64 have = qBound<qint64>(0, (data + length - from) / (wide ? 2 : 1), chars);
            QString code;
            if (wide) {
                code.resize(have);
                memcpy(code.data(), r + from, size_t(have) * 2);
            } else {
                code = QString::fromLatin1(reinterpret_cast<const char *>(r + from), have);
            }
            formats.insert(id, customShape(code));
        } else if (type == 0x00E0 && length >= 4 && g.shapes.size() < 65536) { // XF
            const int id = int(rec16(data + 2));
            g.shapes << formats.value(id, builtinShape(id));
        }
        at = data + length;
    }
    return g;
}

// The texts of the cells of one sheet of a BIFF8 workbook stream that FreeXL does not
// give as a spreadsheet program shows them, by (row << 16 | column): the results formula
// cells hold (FreeXL reads no formula cells), error values, and numbers, which FreeXL
// turns into dates by its own reading of their formats and a calendar that is off by
// days; here they are dates and times by the formats as the .xlsx reader reads them.
// Anything unexpected gives no results (the cells stay empty) rather than a guess.
QHash<quint64, QString> xlsCellResults(const QByteArray &book, const XlsGlobals &globals,
                                       qint64 sheetAt, const ReadLimits &limits)
{
    QHash<quint64, QString> results;
    const auto *r = reinterpret_cast<const uchar *>(book.constData());
    const qint64 n = book.size();
    auto rec16 = [&](qint64 at) -> quint32 {
        return at + 2 <= n ? r[at] | (r[at + 1] << 8) : 0;
    };
    if (sheetAt <= 0 || sheetAt + 4 > n || rec16(sheetAt) != 0x0809)
        return results;
    auto number = [&](quint32 row, quint32 col, quint32 xf, double d) {
        if (row >= quint32(limits.maxRows) || col >= quint32(limits.maxColumns))
            return;
        const NumberShape shape =
            xf < quint32(globals.shapes.size()) ? globals.shapes.at(xf) : NumberShape::Number;
        results.insert((quint64(row) << 16) | col, serialText(d, shape, globals.date1904));
    };
    quint64 pendingString = ~quint64(0); // the cell whose STRING record comes next
    for (qint64 at = sheetAt; at + 4 <= n;) {
        const quint32 type = rec16(at);
        const qint64 length = rec16(at + 2);
        const qint64 data = at + 4;
        if (data + length > n || type == 0x000A)
            break;
        if (type == 0x0006 && length >= 20) {
            const quint32 row = rec16(data);
            const quint32 col = rec16(data + 2);
            const quint64 key = (quint64(row) << 16) | col;
            pendingString = ~quint64(0);
            if (row < quint32(limits.maxRows) && col < quint32(limits.maxColumns)) {
                const uchar *v = r + data + 6;
                if (v[6] == 0xFF && v[7] == 0xFF) {
                    if (v[0] == 0)
                        pendingString = key;
                    else if (v[0] == 1)
                        results.insert(key,
                                       v[2] ? QStringLiteral("TRUE") : QStringLiteral("FALSE"));
                    else if (v[0] == 2)
                        results.insert(key, xlsErrorText(v[2]));
                } else {
                    double d;
                    memcpy(&d, v, 8);
                    results.insert(key, shortestDecimal(d));
                }
            }
        } else if (type == 0x0203 && length >= 14) { // NUMBER
            double d;
            memcpy(&d, r + data + 6, 8);
            number(rec16(data), rec16(data + 2), rec16(data + 4), d);
        } else if (type == 0x027E && length >= 10) { // RK
            number(rec16(data), rec16(data + 2), rec16(data + 4), rkValue(r + data + 6));
        } else if (type == 0x00BD && length >= 6) { // MULRK: several RK cells of a row
            const quint32 row = rec16(data);
            quint32 col = rec16(data + 2);
            for (qint64 k = data + 4; k + 6 <= data + length - 2; k += 6, ++col)
                number(row, col, rec16(k), rkValue(r + k + 2));
        } else if (type == 0x0205 && length >= 8 && r[data + 7] == 1) { // BOOLERR, an error
            const quint32 row = rec16(data);
            const quint32 col = rec16(data + 2);
            if (row < quint32(limits.maxRows) && col < quint32(limits.maxColumns))
                results.insert((quint64(row) << 16) | col, xlsErrorText(r[data + 6]));
        } else if (type == 0x0207 && pendingString != ~quint64(0) && length >= 3) {
            const qint64 chars = rec16(data);
            const bool wide = r[data + 2] & 1;
            const qint64 have = wide ? (length - 3) / 2 : length - 3;
            const qint64 take = qMin<qint64>(qMin(chars, have), limits.maxCellChars);
            QString text;
            if (wide) {
                text.resize(take);
                memcpy(text.data(), r + data + 3, size_t(take) * 2); // little-endian UTF-16
            } else
                text = QString::fromLatin1(reinterpret_cast<const char *>(r + data + 3), take);
            results.insert(pendingString, text);
            pendingString = ~quint64(0);
        }
        at = data + length;
    }
    return results;
}

bool readXlsHere(const QString &path, const NotedRowFn &onRow, ReadError *error,
                 const ReadLimits &limits)
{
    const void *handle = nullptr;
    const QByteArray local = QFile::encodeName(path);
    int rc = freexl_open(local.constData(), &handle);
    ReadError::Part part = ReadError::Package;
    qint64 atRow = 0; // from 1
    int atColumn = 0;
    auto failWith = [&](ReadError::Kind kind, const QString &text,
                        ReadError::Limit limit = ReadError::NoLimit, qint64 value = 0) {
        if (handle)
            freexl_close(handle);
        if (error) {
            *error = {kind, text, limit, value};
            error->part = part;
            error->row = atRow;
            error->column = atColumn;
        }
        return false;
    };
    if (rc != FREEXL_OK)
        return failWith(freexlKind(rc), QStringLiteral("FreeXL error %1").arg(rc));
    unsigned int info = 0;
    if (freexl_get_info(handle, FREEXL_BIFF_PASSWORD, &info) == FREEXL_OK &&
        info == FREEXL_BIFF_OBFUSCATED)
        return failWith(ReadError::Encrypted, QString());
    // The sheet a spreadsheet program opens on, found among FreeXL's sheets by its name.
    const QByteArray book = xlsWorkbookStream(path);
    const XlsGlobals globals = xlsGlobals(book);
    const int opened = globals.opened();
    // Our own cell texts only for the sheet FreeXL reads: when the names do not match,
    // FreeXL's first sheet without them.
    unsigned short sheetIndex = 0;
    qint64 ownSheetAt = 0;
    if (opened >= 0) {
        unsigned int count = 0;
        if (freexl_get_info(handle, FREEXL_BIFF_SHEET_COUNT, &count) == FREEXL_OK) {
            for (unsigned int i = 0; i < count && i < 65536; ++i) {
                const char *name = nullptr;
                if (freexl_get_worksheet_name(handle, (unsigned short)i, &name) == FREEXL_OK &&
                    name && QString::fromUtf8(name) == globals.sheets.at(opened).name) {
                    sheetIndex = (unsigned short)i;
                    ownSheetAt = globals.sheets.at(opened).offset;
                    break;
                }
            }
        }
    }
    part = ReadError::SheetPart;
    rc = freexl_select_active_worksheet(handle, sheetIndex);
    if (rc != FREEXL_OK)
        return failWith(ReadError::Corrupt,
                        QStringLiteral("FreeXL error %1 (sheet %2)").arg(rc).arg(sheetIndex));
    unsigned int rows = 0;
    unsigned short columns = 0;
    rc = freexl_worksheet_dimensions(handle, &rows, &columns);
    if (rc != FREEXL_OK)
        return failWith(ReadError::Corrupt, QStringLiteral("FreeXL error %1 (dimensions)").arg(rc));
    if (rows > unsigned(limits.maxRows))
        return failWith(ReadError::TooLarge, QString(), ReadError::RowCount, limits.maxRows);
    if (columns > limits.maxColumns)
        return failWith(ReadError::TooLarge, QString(), ReadError::ColumnCount, limits.maxColumns);
    const QHash<quint64, QString> formulas = xlsCellResults(book, globals, ownSheetAt, limits);
    QStringList cells;
    RowNotes notes;
    for (unsigned int r = 0; r < rows; ++r) {
        cells.clear();
        notes.cutColumns.clear();
        qint64 rowChars = 0;
        int lastFilled = -1;
        atRow = qint64(r) + 1;
        for (unsigned short c = 0; c < columns; ++c) {
            atColumn = c + 1;
            FreeXL_CellValue v;
            rc = freexl_get_cell_value(handle, r, c, &v);
            if (rc != FREEXL_OK)
                return failWith(
                    ReadError::Corrupt,
                    QStringLiteral("FreeXL error %3 (cell %1,%2)").arg(r).arg(c).arg(rc));
            QString text;
            const auto own = formulas.constFind((quint64(r) << 16) | c);
            switch (v.type) {
            case FREEXL_CELL_INT:
            case FREEXL_CELL_DOUBLE:
            case FREEXL_CELL_DATE:
            case FREEXL_CELL_DATETIME:
            case FREEXL_CELL_TIME:
                // A number: as read by our own reader, in its format.
                if (own != formulas.constEnd())
                    text = *own;
                else if (v.type == FREEXL_CELL_INT)
                    text = QString::number(v.value.int_value);
                else if (v.type == FREEXL_CELL_DOUBLE)
                    text = shortestDecimal(v.value.double_value);
                else
                    text = QString::fromUtf8(v.value.text_value);
                break;
            case FREEXL_CELL_TEXT:
            case FREEXL_CELL_SST_TEXT:
                text = QString::fromUtf8(v.value.text_value);
                break;
            default:
                // FreeXL leaves formula cells empty: the result stored with the formula.
                if (own != formulas.constEnd())
                    text = *own;
                break;
            }
            if (keepText(text, limits.maxCellChars))
                notes.cutColumns << c;
            rowChars += text.size();
            if (rowChars > limits.maxRowChars)
                return failWith(ReadError::TooLarge, QStringLiteral("row %1").arg(r + 1),
                                ReadError::RowSize, limits.maxRowChars);
            cells << text;
            if (!text.isEmpty())
                lastFilled = c;
        }
        atColumn = 0;
        cells = cells.mid(0, lastFilled + 1);
        if (!onRow(cells, notes))
            break;
    }
    freexl_close(handle);
    return true;
}

// What the .xls helper sends through its standard output: frames of a 4-byte length
// (little-endian), a 1-byte tag and that many bytes. 'R': a row, each cell as a 4-byte
// length (its top bit set when the cell was cut) and its UTF-8 bytes. 'E' (the last
// frame): the outcome, a 4-byte ReadError kind (0: read whole), a 4-byte limit, the
// limit's value in 8 bytes, a 4-byte part, a 4-byte column, the row in 8 bytes, and the
// detail in UTF-8.
constexpr qsizetype kFrameHead = 5;
constexpr quint32 kMaxFrame = 64u << 20;
constexpr quint32 kCutBit = 0x80000000u;

void appendLength(QByteArray &to, quint32 n)
{
    for (int i = 0; i < 4; ++i)
        to.append(char((n >> (8 * i)) & 0xFF));
}

quint32 lengthAt(const char *p)
{
    quint32 n = 0;
    for (int i = 0; i < 4; ++i)
        n |= quint32(uchar(p[i])) << (8 * i);
    return n;
}

std::optional<QString> &helperSetting()
{
    static std::optional<QString> path;
    return path;
}

// progress: asked while the helper is quiet, with the rows so far; false stops it.
bool readXlsByHelper(const QString &helper, const QString &path, const NotedRowFn &onRow,
                     ReadError *error, const ReadLimits &limits,
                     const Progress &progress = Progress())
{
    qint64 rows = 0;
    // A failure of the helper itself is told with the row it had reached.
    auto fail = [error, &rows](ReadError::Kind kind, const QString &detail,
                               ReadError::Limit limit = ReadError::NoLimit, qint64 value = 0) {
        if (error) {
            *error = {kind, detail, limit, value};
            if (kind == ReadError::Corrupt) {
                error->part = ReadError::Helper;
                error->row = rows + 1;
            }
        }
        return false;
    };
    QProcess p;
    p.setProgram(helper);
    p.setArguments({QStringLiteral("--max-rows"), QString::number(limits.maxRows),
                    QStringLiteral("--max-columns"), QString::number(limits.maxColumns),
                    QStringLiteral("--max-cell-chars"), QString::number(limits.maxCellChars),
                    QStringLiteral("--max-row-chars"), QString::number(limits.maxRowChars),
                    QStringLiteral("--"), path});
    // The helper's own complaints (a sanitizer's report, say) go where ours go.
    p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    p.start(QIODevice::ReadOnly);
    if (!p.waitForStarted(30000))
        return fail(ReadError::NoHelper, QStringLiteral("%1: %2").arg(helper, p.errorString()));
    auto stop = [&p] {
        p.kill();
        p.waitForFinished(10000);
    };
    const QString badFrame = QStringLiteral("vanto-xlsread: bad frame");

    QByteArray buffer;
    qsizetype at = 0;
    for (;;) {
        buffer += p.readAll();
        while (buffer.size() - at >= kFrameHead) {
            const quint32 size = lengthAt(buffer.constData() + at);
            const char tag = buffer.at(at + 4);
            if (size > kMaxFrame || (tag != 'R' && tag != 'E')) {
                stop();
                return fail(ReadError::Corrupt, badFrame);
            }
            if (buffer.size() - at - kFrameHead < qsizetype(size))
                break;
            const char *data = buffer.constData() + at + kFrameHead;
            const char *end = data + size;
            at += kFrameHead + size;
            if (tag == 'E') {
                if (size < 32) {
                    stop();
                    return fail(ReadError::Corrupt, badFrame);
                }
                const quint32 kind = lengthAt(data);
                const quint32 limit = lengthAt(data + 4);
                const qint64 value =
                    qint64(lengthAt(data + 8)) | (qint64(lengthAt(data + 12)) << 32);
                const quint32 part = lengthAt(data + 16);
                const quint32 column = lengthAt(data + 20);
                const qint64 row =
                    qint64(lengthAt(data + 24)) | (qint64(lengthAt(data + 28)) << 32);
                p.waitForFinished(10000);
                if (kind == ReadError::None)
                    return true;
                if (error) {
                    *error = {kind <= ReadError::NoHelper ? ReadError::Kind(kind)
                                                          : ReadError::Corrupt,
                              QString::fromUtf8(data + 32, end - data - 32),
                              limit <= ReadError::OutputSize ? ReadError::Limit(limit)
                                                             : ReadError::NoLimit,
                              value};
                    error->part =
                        part <= ReadError::Helper ? ReadError::Part(part) : ReadError::NoPart;
                    error->column = column <= 65536 ? int(column) : 0;
                    error->row = row >= 0 && row <= limits.maxRows ? row : 0;
                }
                return false;
            }
            QStringList cells;
            RowNotes notes;
            qint64 rowChars = 0;
            while (data < end) {
                const qsizetype left = end - data;
                const quint32 head = left >= 4 ? lengthAt(data) : 0;
                const qsizetype n = left >= 4 ? qsizetype(head & ~kCutBit) : -1;
                if (n < 0 || n > left - 4) {
                    stop();
                    return fail(ReadError::Corrupt, QStringLiteral("vanto-xlsread: bad row"));
                }
                if (head & kCutBit)
                    notes.cutColumns << int(cells.size());
                QString cell = QString::fromUtf8(data + 4, n);
                if (keepText(cell, limits.maxCellChars) && !(head & kCutBit))
                    notes.cutColumns << int(cells.size());
                rowChars += cell.size();
                cells << cell;
                data += 4 + n;
            }
            if (++rows > limits.maxRows) {
                stop();
                return fail(ReadError::TooLarge, QString(), ReadError::RowCount, limits.maxRows);
            }
            if (cells.size() > limits.maxColumns) {
                stop();
                return fail(ReadError::TooLarge, QString(), ReadError::ColumnCount,
                            limits.maxColumns);
            }
            if (rowChars > limits.maxRowChars) {
                stop();
                fail(ReadError::TooLarge, QStringLiteral("row %1").arg(rows), ReadError::RowSize,
                     limits.maxRowChars);
                if (error)
                    error->row = rows;
                return false;
            }
            if (!onRow(cells, notes)) {
                stop();
                return true;
            }
        }
        if (at > (qsizetype(1) << 20)) {
            buffer.remove(0, at);
            at = 0;
        }
        if (p.bytesAvailable() > 0)
            continue;
        if (p.state() == QProcess::NotRunning) {
            const QString how = p.exitStatus() == QProcess::CrashExit
                ? QStringLiteral("crashed")
                : QStringLiteral("exit code %1").arg(p.exitCode());
            return fail(ReadError::Corrupt, QStringLiteral("vanto-xlsread: %1").arg(how));
        }
        // Waited for in short steps, so that a cancel need not wait for the helper.
        QElapsedTimer quiet;
        quiet.start();
        while (!p.waitForReadyRead(int(qBound(
                   qint64(1), qint64(limits.helperQuietMs) - quiet.elapsed(), qint64(250)))) &&
               p.state() != QProcess::NotRunning) {
            if (progress && !progress(rows, 0)) {
                stop();
                return fail(ReadError::Cancelled, QString());
            }
            if (quiet.elapsed() >= limits.helperQuietMs) {
                stop();
                return fail(ReadError::Corrupt,
                            QStringLiteral("vanto-xlsread: silent for %1 s")
                                .arg(limits.helperQuietMs / 1000.0));
            }
        }
    }
}

} // namespace

void setXlsHelper(const QString &path)
{
    helperSetting() = path;
}

QString xlsHelper()
{
    if (helperSetting())
        return *helperSetting();
#ifdef Q_OS_WIN
    const QString name = QStringLiteral("vanto-xlsread.exe");
#else
    const QString name = QStringLiteral("vanto-xlsread");
#endif
    return QDir(QCoreApplication::applicationDirPath()).filePath(name);
}

int runXlsHelper(const QString &path, const ReadLimits &limits, QIODevice *out)
{
    bool written = true;
    auto frame = [&](char tag, const QByteArray &payload) {
        QByteArray head;
        appendLength(head, quint32(payload.size()));
        head.append(tag);
        written =
            written && out->write(head) == head.size() && out->write(payload) == payload.size();
        return written;
    };
    ReadError error;
    QByteArray row;
    const bool ok = readXlsHere(
        path,
        [&](const QStringList &cells, const RowNotes &notes) {
            row.clear();
            for (int c = 0; c < cells.size(); ++c) {
                const QByteArray utf8 = cells.at(c).toUtf8();
                appendLength(row,
                             quint32(utf8.size()) | (notes.cutColumns.contains(c) ? kCutBit : 0u));
                row += utf8;
            }
            return frame('R', row); // a reader that stopped listening ends the work
        },
        &error, limits);
    if (!written)
        return 1;
    QByteArray outcome;
    appendLength(outcome, ok ? quint32(ReadError::None) : quint32(error.kind));
    appendLength(outcome, ok ? 0u : quint32(error.limit));
    appendLength(outcome, quint32(quint64(error.limitValue) & 0xFFFFFFFFu));
    appendLength(outcome, quint32(quint64(error.limitValue) >> 32));
    appendLength(outcome, ok ? 0u : quint32(error.part));
    appendLength(outcome, ok ? 0u : quint32(error.column));
    appendLength(outcome, quint32(quint64(error.row) & 0xFFFFFFFFu));
    appendLength(outcome, quint32(quint64(error.row) >> 32));
    outcome += error.detail.toUtf8();
    frame('E', outcome);
    return written ? 0 : 1;
}

QString shortestDecimal(double value)
{
    if (!std::isfinite(value))
        return QString::number(value);
    char buffer[400];
    return QString::fromLatin1(buffer, shortestDecimalChars(value, buffer));
}

namespace {

enum class BookKind { Unreadable, Xlsx, Xls, Other };

BookKind bookKind(const QString &path, ReadError *error)
{
    if (error)
        *error = ReadError();
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        if (error)
            *error = {ReadError::Unreadable, f.errorString()};
        return BookKind::Unreadable;
    }
    const QByteArray head = f.read(8);
    if (head.startsWith("PK\x03\x04"))
        return BookKind::Xlsx;
    // A compound file: an .xls workbook, or an encrypted .xlsx.
    if (head.startsWith("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1"))
        return BookKind::Xls;
    if (error)
        *error = {ReadError::NotWorkbook, QString()};
    return BookKind::Other;
}

bool readXls(const QString &path, const NotedRowFn &onRow, ReadError *error,
             const ReadLimits &limits, const Progress &progress = Progress())
{
    const QString helper = xlsHelper();
    if (helper.isEmpty())
        return readXlsHere(path, onRow, error, limits);
    return readXlsByHelper(helper, path, onRow, error, limits, progress);
}

// The first sheet's rows in UTF-8, whatever the kind of workbook.
bool readByteRows(const QString &path, const ByteRowFn &onRow, ReadError *error,
                  const ReadLimits &limits, const Progress &progress)
{
    switch (bookKind(path, error)) {
    case BookKind::Xlsx: {
        XlsxReader reader(path, limits, progress);
        return reader.read(onRow, error);
    }
    case BookKind::Xls:
        break;
    case BookKind::Unreadable:
    case BookKind::Other:
        return false;
    }
    ByteRow row;
    qint64 rows = 0;
    bool cancelled = false;
    const bool ok = readXls(
        path,
        [&](const QStringList &cells, const RowNotes &notes) {
            if (progress && ++rows % 1024 == 0 && !progress(rows, 0)) {
                cancelled = true;
                return false;
            }
            row.text.clear();
            row.cells.clear();
            for (int c = 0; c < cells.size(); ++c) {
                const QByteArray utf8 = cells.at(c).toUtf8();
                row.cells.push_back({row.text.size(), utf8.size(), notes.cutColumns.contains(c)});
                row.text += utf8;
            }
            return onRow(row);
        },
        error, limits, progress);
    if (cancelled && error)
        *error = {ReadError::Cancelled, QString()};
    return ok && !cancelled;
}

} // namespace

bool readFirstSheet(const QString &path, const NotedRowFn &onRow, ReadError *error,
                    const ReadLimits &limits)
{
    switch (bookKind(path, error)) {
    case BookKind::Xlsx: {
        XlsxReader reader(path, limits);
        QStringList cells;
        RowNotes notes;
        return reader.read(
            [&](const ByteRow &row) {
                cells.clear();
                notes.cutColumns.clear();
                for (size_t c = 0; c < row.cells.size(); ++c) {
                    cells << QString::fromUtf8(row.cell(c));
                    if (row.cells[c].cut)
                        notes.cutColumns << int(c);
                }
                return onRow(cells, notes);
            },
            error);
    }
    case BookKind::Xls:
        return readXls(path, onRow, error, limits);
    case BookKind::Unreadable:
    case BookKind::Other:
        break;
    }
    return false;
}

bool readFirstRows(const QString &path, int maxRows, const NotedRowFn &onRow, ReadError *error,
                   const ReadLimits &limits)
{
    QStringList cells;
    RowNotes notes;
    int rows = 0;
    switch (bookKind(path, error)) {
    case BookKind::Xlsx: {
        XlsxReader reader(path, limits);
        return reader.readHead(
            maxRows,
            [&](const ByteRow &row) {
                cells.clear();
                notes.cutColumns.clear();
                for (size_t c = 0; c < row.cells.size(); ++c) {
                    cells << QString::fromUtf8(row.cell(c));
                    if (row.cells[c].cut)
                        notes.cutColumns << int(c);
                }
                return onRow(cells, notes) && ++rows < maxRows;
            },
            error);
    }
    case BookKind::Xls:
        if (maxRows <= 0)
            return true;
        return readXls(
            path,
            [&](const QStringList &row, const RowNotes &rowNotes) {
                return onRow(row, rowNotes) && ++rows < maxRows;
            },
            error, limits);
    case BookKind::Unreadable:
    case BookKind::Other:
        break;
    }
    return false;
}

bool readFirstSheet(const QString &path, const RowFn &onRow, ReadError *error,
                    const ReadLimits &limits)
{
    return readFirstSheet(
        path, [&onRow](const QStringList &cells, const RowNotes &) { return onRow(cells); }, error,
        limits);
}

bool convertToCsv(const QString &workbook, const QString &csvPath, ReadError *error,
                  const ReadLimits &limits, QList<CellChange> *changes, qint64 *changeCount,
                  qint64 maxChanges, const Progress &progress)
{
    QSaveFile out(csvPath);
    if (!out.open(QIODevice::WriteOnly)) {
        if (error)
            *error = {ReadError::WriteFailed, out.errorString()};
        return false;
    }
    if (changes)
        changes->clear();
    qint64 changed = 0;
    auto note = [&](qint64 line, int column, CellChange::Kind kind) {
        ++changed;
        if (changes && changes->size() < maxChanges)
            changes->append({line, column, kind});
    };
    // Bytes a cell may not hold as they are: the comma, the double quote, CR and LF.
    static constexpr auto special = [] {
        std::array<bool, 256> t {};
        t[uchar(',')] = t[uchar('"')] = t[uchar('\r')] = t[uchar('\n')] = true;
        return t;
    }();
    QByteArray buffer = "\xEF\xBB\xBF";
    qint64 written = 3;
    qint64 lineNumber = 0;
    bool tooLarge = false;
    bool writeFailed = false;
    const bool ok = readByteRows(
        workbook,
        [&](const ByteRow &row) {
            ++lineNumber;
            const qsizetype start = buffer.size();
            for (size_t c = 0; c < row.cells.size(); ++c) {
                if (c)
                    buffer += ',';
                const QByteArrayView cell = row.cell(c);
                if (row.cells[c].cut)
                    note(lineNumber, int(c), CellChange::Cut);
                bool plain = true;
                for (const char b : cell) {
                    if (special[uchar(b)]) {
                        plain = false;
                        break;
                    }
                }
                if (plain) {
                    buffer.append(cell.data(), cell.size());
                    continue;
                }
                // A comma becomes U+FF0C, a double quote U+FF02, a line break a blank.
                if (cell.contains(','))
                    note(lineNumber, int(c), CellChange::Comma);
                if (cell.contains('"'))
                    note(lineNumber, int(c), CellChange::Quote);
                if (cell.contains('\r') || cell.contains('\n'))
                    note(lineNumber, int(c), CellChange::LineBreak);
                for (qsizetype i = 0; i < cell.size(); ++i) {
                    const char b = cell[i];
                    if (b == ',')
                        buffer += "\xEF\xBC\x8C";
                    else if (b == '"')
                        buffer += "\xEF\xBC\x82";
                    else if (b == '\r' || b == '\n') {
                        buffer += ' ';
                        if (b == '\r' && i + 1 < cell.size() && cell[i + 1] == '\n')
                            ++i;
                    } else
                        buffer += b;
                }
            }
            buffer += "\r\n";
            written += buffer.size() - start;
            if (written > limits.maxOutputBytes) {
                tooLarge = true;
                return false;
            }
            if (buffer.size() >= (1 << 20)) {
                if (out.write(buffer) != buffer.size()) {
                    writeFailed = true;
                    return false;
                }
                buffer.clear();
            }
            return true;
        },
        error, limits, progress);
    if (ok && !tooLarge && !writeFailed && out.write(buffer) != buffer.size())
        writeFailed = true;
    if (!ok || tooLarge || writeFailed) {
        out.cancelWriting();
        if (tooLarge && error)
            *error = {ReadError::TooLarge, QString(), ReadError::OutputSize, limits.maxOutputBytes};
        if (writeFailed && error)
            *error = {ReadError::WriteFailed, out.errorString()};
        return false;
    }
    if (out.error() != QFileDevice::NoError || !out.commit()) {
        if (error)
            *error = {ReadError::WriteFailed, out.errorString()};
        return false;
    }
    if (changeCount)
        *changeCount = changed;
    return true;
}

QHash<quint64, QString> readXlsFormulaResults(const QString &path, const ReadLimits &limits)
{
    const QByteArray book = xlsWorkbookStream(path);
    const XlsGlobals globals = xlsGlobals(book);
    const int opened = globals.opened();
    return opened < 0 ? QHash<quint64, QString>()
                      : xlsCellResults(book, globals, globals.sheets.at(opened).offset, limits);
}

} // namespace sheet
