#include "platform/sheet/SheetReader.h"

#include <QCoreApplication>
#include <QDate>
#include <QDir>
#include <QFile>
#include <QHash>
#include <QProcess>
#include <QSaveFile>
#include <QXmlStreamReader>

#include <unzip.h>

#include <freexl.h>

#include <charconv>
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


// Marks where XmlRunCap dropped the rest of a text: a noncharacter, which no text of a
// workbook is meant to hold.
constexpr char16_t kCutMark = 0xFDD0;
const char kCutMarkUtf8[] = "\xEF\xB7\x90";

// Passes XML through but keeps only the first `cap` bytes of each run of character data,
// CDATA, comment or processing instruction; the rest is dropped before the parser sees
// it (a cut text ends with kCutMark), so that one huge cell costs no memory. The cut
// never splits a UTF-8 sequence or an entity reference. A tag longer than maxTag ends
// the reading with an error.
class XmlRunCap : public QIODevice
{
public:
    XmlRunCap(QIODevice *source, qint64 cap)
        : source_(source)
        , cap_(cap)
    {
        open(QIODevice::ReadOnly);
    }
    bool tagTooLong() const { return tagTooLong_; }
    bool isSequential() const override { return true; }
    static constexpr qint64 maxTag = 64 * 1024;

protected:
    qint64 readData(char *data, qint64 maxSize) override
    {
        while (outPos_ >= out_.size()) {
            out_.clear();
            outPos_ = 0;
            if (tagTooLong_)
                return -1;
            in_.resize(64 * 1024);
            const qint64 n = source_->read(in_.data(), in_.size());
            if (n <= 0)
                return n;
            filter(in_.constData(), n);
        }
        const qint64 n = qMin<qint64>(maxSize, out_.size() - outPos_);
        memcpy(data, out_.constData() + outPos_, size_t(n));
        outPos_ += n;
        return n;
    }
    qint64 writeData(const char *, qint64) override { return -1; }

private:
    enum State { Text, TagStart, Tag, Bang, Comment, CData, Pi };

    // Keeps c of a run unless the run passed the cap (then only what finishes the last
    // character or entity).
    void runByte(char c)
    {
        ++run_;
        const uchar u = uchar(c);
        if (run_ > cap_ && need_ == 0 && !entity_) {
            if (!cut_) {
                cut_ = true;
                if (state_ == Text || state_ == CData)
                    out_.append(kCutMarkUtf8, 3);
            }
            return;
        }
        if (cut_)
            return;
        out_.append(c);
        if ((u & 0xC0) == 0x80)
            need_ = need_ > 0 ? need_ - 1 : 0;
        else if ((u & 0xE0) == 0xC0)
            need_ = 1;
        else if ((u & 0xF0) == 0xE0)
            need_ = 2;
        else if ((u & 0xF8) == 0xF0)
            need_ = 3;
        else
            need_ = 0;
        if (state_ == Text) {
            if (c == '&')
                entity_ = true, entityLength_ = 0;
            else if (entity_ && (c == ';' || ++entityLength_ > 40))
                entity_ = false;
        }
    }

    void startRun(State s)
    {
        state_ = s;
        run_ = 0;
        need_ = 0;
        entity_ = false;
        cut_ = false;
        tail_ = 0;
    }

    void filter(const char *p, qint64 n)
    {
        out_.reserve(n + 16);
        for (qint64 i = 0; i < n; ++i) {
            const char c = p[i];
            switch (state_) {
            case Text:
                if (c == '<') {
                    state_ = TagStart;
                    out_.append(c);
                } else if (run_ + 1 < cap_ && c != '&' && !entity_ && !cut_) {
                    // The usual case: a short text, passed as it is up to the next tag.
                    const char *lt = static_cast<const char *>(memchr(p + i, '<', size_t(n - i)));
                    qint64 end = lt ? lt - p : n;
                    end = qMin(end, i + (cap_ - run_ - 1));
                    const char *amp =
                        static_cast<const char *>(memchr(p + i, '&', size_t(end - i)));
                    if (amp)
                        end = amp - p;
                    if (end <= i) {
                        runByte(c);
                        break;
                    }
                    out_.append(p + i, end - i);
                    run_ += end - i;
                    need_ = 0; // recomputed by runByte at the cap, from the last bytes
                    for (qint64 k = qMax(i, end - 3); k < end; ++k) {
                        const uchar u = uchar(p[k]);
                        if ((u & 0xC0) == 0x80)
                            need_ = need_ > 0 ? need_ - 1 : 0;
                        else if ((u & 0xE0) == 0xC0)
                            need_ = 1;
                        else if ((u & 0xF0) == 0xE0)
                            need_ = 2;
                        else if ((u & 0xF8) == 0xF0)
                            need_ = 3;
                        else
                            need_ = 0;
                    }
                    i = end - 1;
                } else {
                    runByte(c);
                }
                break;
            case TagStart:
                out_.append(c);
                tagLength_ = 1;
                quote_ = 0;
                if (c == '!') {
                    state_ = Bang;
                    bang_.clear();
                } else if (c == '?') {
                    startRun(Pi);
                } else {
                    state_ = c == '>' ? Text : Tag;
                    if (state_ == Text)
                        startRun(Text);
                }
                break;
            case Bang:
                out_.append(c);
                bang_.append(c);
                if (bang_ == "--") {
                    startRun(Comment);
                } else if (bang_ == "[CDATA[") {
                    startRun(CData);
                } else if (!QByteArray("[CDATA[").startsWith(bang_) &&
                           !QByteArray("--").startsWith(bang_)) {
                    state_ = Tag; // a declaration (DOCTYPE and the like)
                    tagLength_ = bang_.size() + 1;
                    if (c == '>')
                        startRun(Text);
                }
                break;
            case Tag:
                out_.append(c);
                if (++tagLength_ > maxTag) {
                    tagTooLong_ = true;
                    return;
                }
                if (quote_) {
                    if (c == quote_)
                        quote_ = 0;
                } else if (c == '"' || c == '\'') {
                    quote_ = c;
                } else if (c == '>') {
                    startRun(Text);
                }
                break;
            case Comment:
            case CData:
            case Pi: {
                const char *end = state_ == Comment ? "-->" : state_ == CData ? "]]>" : "?>";
                const int endLength = state_ == Pi ? 2 : 3;
                // The last bytes seen, to find the end whatever was dropped.
                tail_ = ((tail_ << 8) | uchar(c)) & 0xFFFFFF;
                quint32 want = 0;
                for (int k = 0; k < endLength; ++k)
                    want = (want << 8) | uchar(end[k]);
                const quint32 mask = endLength == 2 ? 0xFFFF : 0xFFFFFF;
                if ((tail_ & mask) == want) {
                    if (cut_) {
                        if (state_ == Comment)
                            out_.append(' ');
                        out_.append(end, endLength);
                    } else {
                        out_.append(c);
                    }
                    startRun(Text);
                } else {
                    runByte(c);
                }
                break;
            }
            }
        }
    }

    QIODevice *source_;
    qint64 cap_;
    QByteArray in_;
    QByteArray out_;
    qint64 outPos_ = 0;
    State state_ = Text;
    qint64 run_ = 0;
    int need_ = 0; // continuation bytes the last kept character still needs
    bool entity_ = false;
    int entityLength_ = 0;
    bool cut_ = false;
    quint32 tail_ = 0;
    qint64 tagLength_ = 0;
    char quote_ = 0;
    QByteArray bang_;
    bool tagTooLong_ = false;
};

// Column index (0-based) of a cell reference such as "AB12"; -1 when it has no letters.
int columnOf(QStringView ref)
{
    int col = 0;
    int letters = 0;
    for (const QChar c : ref) {
        const char16_t u = c.unicode();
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

// A text as kept: the cut mark taken out, at most maxChars characters (a surrogate pair
// is never split). True when something was dropped.
bool keepText(QString &text, int maxChars)
{
    bool cut = false;
    if (text.contains(QChar(kCutMark))) {
        text.remove(QChar(kCutMark));
        cut = true;
    }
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
enum class NumberShape : quint8 { Number, Date, Time, DateTime };

NumberShape builtinShape(int id)
{
    if ((id >= 14 && id <= 17) || (id >= 27 && id <= 31) || (id >= 34 && id <= 36) ||
        (id >= 50 && id <= 54) || (id >= 57 && id <= 58))
        return NumberShape::Date;
    if ((id >= 18 && id <= 21) || (id >= 32 && id <= 33) || (id >= 45 && id <= 47) ||
        (id >= 55 && id <= 56))
        return NumberShape::Time;
    if (id == 22)
        return NumberShape::DateTime;
    return NumberShape::Number;
}

// A custom format made of y/m/d/h/s (quoted texts, escaped characters and [colour] or
// [$-locale] parts left out; [h] and [mm] are elapsed times) is a date, a time or both.
NumberShape customShape(const QString &code)
{
    bool date = false;
    bool time = false;
    bool month = false;
    const QString section = code.section(QLatin1Char(';'), 0, 0);
    for (qsizetype i = 0; i < section.size(); ++i) {
        const QChar c = section.at(i).toLower();
        if (c == QLatin1Char('"')) {
            const qsizetype close = section.indexOf(QLatin1Char('"'), i + 1);
            if (close < 0)
                break;
            i = close;
        } else if (c == QLatin1Char('\\') || c == QLatin1Char('_') || c == QLatin1Char('*')) {
            ++i;
        } else if (c == QLatin1Char('[')) {
            const qsizetype close = section.indexOf(QLatin1Char(']'), i + 1);
            if (close < 0)
                break;
            const QString inside = section.mid(i + 1, close - i - 1).toLower();
            if (!inside.isEmpty() &&
                (inside.at(0) == QLatin1Char('h') || inside.at(0) == QLatin1Char('m') ||
                 inside.at(0) == QLatin1Char('s')))
                time = true;
            i = close;
        } else if (c == QLatin1Char('y') || c == QLatin1Char('d') || c == QLatin1Char('e')) {
            date = true;
        } else if (c == QLatin1Char('h') || c == QLatin1Char('s')) {
            time = true;
        } else if (c == QLatin1Char('m')) {
            month = true;
        } else if (c == QLatin1Char('0') || c == QLatin1Char('#') || c == QLatin1Char('?') ||
                   c == QLatin1Char('@')) {
            return NumberShape::Number;
        }
    }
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

// A serial day number (days since 1899-12-30, or since 1904-01-01) in its shape.
QString serialText(double serial, NumberShape shape, bool date1904)
{
    if (!std::isfinite(serial) || serial < 0 || serial > 2958466)
        return shortestDecimal(serial);
    qint64 seconds = qint64(std::llround(serial * 86400.0));
    const qint64 days = seconds / 86400;
    seconds %= 86400;
    const QDate base = date1904 ? QDate(1904, 1, 1) : QDate(1899, 12, 30);
    const QString day = base.addDays(days).toString(QStringLiteral("yyyy-MM-dd"));
    const QString clock = QStringLiteral("%1:%2:%3")
                              .arg(seconds / 3600, 2, 10, QLatin1Char('0'))
                              .arg(seconds / 60 % 60, 2, 10, QLatin1Char('0'))
                              .arg(seconds % 60, 2, 10, QLatin1Char('0'));
    switch (shape) {
    case NumberShape::Date:
        return day;
    case NumberShape::Time:
        return clock;
    case NumberShape::DateTime:
        return day + QLatin1Char(' ') + clock;
    case NumberShape::Number:
        break;
    }
    return shortestDecimal(serial);
}

class XlsxReader
{
public:
    XlsxReader(const QString &path, const ReadLimits &limits)
        : zip_(unzOpen64(QFile::encodeName(path).constData()))
        , limits_(limits)
    {
    }
    ~XlsxReader()
    {
        if (zip_)
            unzClose(zip_);
    }

    bool read(const NotedRowFn &onRow, ReadError *error)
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
        if (!stringsPath.isEmpty() && entryExists(stringsPath) && !readStrings(stringsPath, error))
            return false;
        return readSheet(sheetPath, onRow, error);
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

    // Opens an entry for reading; the caller reads it through an EntryDevice.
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

    // The active sheet's entry and the shared strings' and styles' entries, from the
    // workbook.
    bool locate(QString *sheetPath, QString *stringsPath, QString *stylesPath, ReadError *error)
    {
        const QByteArray workbook = readSmall(QStringLiteral("xl/workbook.xml"), error);
        if (workbook.isEmpty())
            return fail(error, ReadError::Corrupt, QStringLiteral("xl/workbook.xml"));
        int activeTab = 0;
        QStringList sheetIds;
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
                        for (const QXmlStreamAttribute &a : x.attributes()) {
                            if (a.name() == QLatin1String("id"))
                                id = a.value().toString();
                        }
                        sheetIds << id;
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

        QHash<QString, QString> targets;
        const QString relsName = QStringLiteral("xl/_rels/workbook.xml.rels");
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

    // The text of a string item (<si> or <is>): its <t> texts, phonetic runs left out,
    // kept up to maxCellChars. *cut: something was dropped.
    QString itemText(QXmlStreamReader &x, bool *cut)
    {
        QString text;
        const QString end = x.name().toString();
        int phonetic = 0;
        int inText = 0;
        while (!x.atEnd()) {
            x.readNext();
            if (x.isStartElement()) {
                if (x.name() == QLatin1String("rPh"))
                    ++phonetic;
                else if (x.name() == QLatin1String("t"))
                    ++inText;
            } else if (x.isCharacters()) {
                if (inText > 0 && phonetic == 0) {
                    if (text.size() <= limits_.maxCellChars)
                        text += x.text();
                    else
                        *cut = true;
                }
            } else if (x.isEndElement()) {
                if (x.name() == QLatin1String("rPh"))
                    --phonetic;
                else if (x.name() == QLatin1String("t"))
                    --inText;
                else if (x.name() == end)
                    break;
            }
        }
        if (keepText(text, limits_.maxCellChars))
            *cut = true;
        return text;
    }

    // A cell's <v>, kept up to maxCellChars.
    QString valueText(QXmlStreamReader &x, bool *cut)
    {
        QString text;
        while (!x.atEnd()) {
            x.readNext();
            if (x.isCharacters()) {
                if (text.size() <= limits_.maxCellChars)
                    text += x.text();
                else
                    *cut = true;
            } else if (x.isEndElement()) {
                break;
            } else if (x.isStartElement()) {
                x.skipCurrentElement();
            }
        }
        if (keepText(text, limits_.maxCellChars))
            *cut = true;
        return text;
    }

    qint64 runCap() const { return qint64(limits_.maxCellChars) * 4 + 64; }

    bool readStrings(const QString &name, ReadError *error)
    {
        if (!openEntry(name, limits_.maxSharedStringBytes, error))
            return false;
        EntryDevice file(zip_);
        CappedDevice capped(&file, limits_.maxSharedStringBytes);
        XmlRunCap runs(&capped, runCap());
        QXmlStreamReader x(&runs);
        while (!x.atEnd()) {
            x.readNext();
            if (x.isStartElement() && x.name() == QLatin1String("si")) {
                bool cut = false;
                const QString text = itemText(x, &cut);
                if (stringChars_.size() + text.size() > limits_.maxSharedStringChars)
                    return fail(error, ReadError::TooLarge, name, ReadError::SharedStrings,
                                limits_.maxSharedStringChars);
                stringStarts_.push_back(quint32(stringChars_.size()));
                stringCut_.push_back(cut);
                stringChars_ += text;
            }
        }
        stringStarts_.push_back(quint32(stringChars_.size()));
        if (capped.exceeded())
            return failEntry(error, name, limits_.maxSharedStringBytes);
        if (runs.tagTooLong())
            return fail(
                error, ReadError::Corrupt,
                QStringLiteral("%1: a tag passes %2 bytes").arg(name).arg(XmlRunCap::maxTag));
        if (x.hasError())
            return fail(error, ReadError::Corrupt,
                        QStringLiteral("%1: %2").arg(name, x.errorString()));
        return true;
    }

    qsizetype stringCount() const { return qsizetype(stringStarts_.size()) - 1; }

    bool readSheet(const QString &name, const NotedRowFn &onRow, ReadError *error)
    {
        if (!openEntry(name, limits_.maxEntryBytes, error))
            return false;
        EntryDevice file(zip_);
        CappedDevice capped(&file, limits_.maxEntryBytes);
        XmlRunCap runs(&capped, runCap());
        QXmlStreamReader x(&runs);
        int nextRow = 1;
        QStringList cells;
        RowNotes notes;
        qint64 rowChars = 0;
        bool stopped = false;
        auto emitRow = [&](int rowNumber) {
            // Rows the sheet leaves out come as empty rows.
            while (nextRow < rowNumber && !stopped) {
                if (!onRow(QStringList(), RowNotes()))
                    stopped = true;
                ++nextRow;
            }
            if (!stopped && !onRow(cells, notes))
                stopped = true;
            ++nextRow;
        };
        int rowNumber = 0;
        while (!x.atEnd() && !stopped) {
            x.readNext();
            if (!x.isStartElement()) {
                if (x.isEndElement() && x.name() == QLatin1String("row"))
                    emitRow(rowNumber);
                continue;
            }
            if (x.name() == QLatin1String("row")) {
                cells.clear();
                notes.cutColumns.clear();
                rowChars = 0;
                const auto r = x.attributes().value(QLatin1String("r"));
                rowNumber = r.isEmpty() ? nextRow : r.toInt();
                if (rowNumber < nextRow || rowNumber > limits_.maxRows)
                    return fail(error, ReadError::Corrupt,
                                QStringLiteral("%1: row %2").arg(name, r));
            } else if (x.name() == QLatin1String("c")) {
                const auto ref = x.attributes().value(QLatin1String("r"));
                const QString type = x.attributes().value(QLatin1String("t")).toString();
                const auto styleText = x.attributes().value(QLatin1String("s"));
                const int style = styleText.isEmpty() ? 0 : styleText.toInt();
                int col = ref.isEmpty() ? int(cells.size()) : columnOf(ref);
                if (col < 0 || col >= limits_.maxColumns)
                    return fail(error, ReadError::Corrupt,
                                QStringLiteral("%1: cell %2").arg(name, ref));
                QString value;
                bool cut = false;
                while (!x.atEnd()) {
                    x.readNext();
                    if (x.isStartElement()) {
                        if (x.name() == QLatin1String("v"))
                            value = valueText(x, &cut);
                        else if (x.name() == QLatin1String("is"))
                            value = itemText(x, &cut);
                        else
                            x.skipCurrentElement();
                    } else if (x.isEndElement() && x.name() == QLatin1String("c")) {
                        break;
                    }
                }
                QString text;
                if (type == QLatin1String("s")) {
                    bool ok = false;
                    const int index = value.toInt(&ok);
                    if (!ok || index < 0 || index >= stringCount())
                        return fail(error, ReadError::Corrupt,
                                    QStringLiteral("%1: shared string %2").arg(name, value));
                    const quint32 from = stringStarts_[size_t(index)];
                    text = stringChars_.mid(from, stringStarts_[size_t(index) + 1] - from);
                    cut = stringCut_[size_t(index)];
                } else if (type == QLatin1String("b")) {
                    text = value.trimmed() == QLatin1String("1") ? QStringLiteral("TRUE")
                                                                 : QStringLiteral("FALSE");
                } else if (type.isEmpty() || type == QLatin1String("n")) {
                    bool ok = false;
                    const double d = value.toDouble(&ok);
                    const NumberShape shape = style >= 0 && style < shapes_.size()
                        ? shapes_.at(style)
                        : NumberShape::Number;
                    text = !ok                         ? value
                        : shape == NumberShape::Number ? shortestDecimal(d)
                                                       : serialText(d, shape, date1904_);
                } else {
                    text = value; // inlineStr, str (a formula's text), e (an error), d (a date)
                }
                rowChars += text.size();
                if (rowChars > limits_.maxRowChars)
                    return fail(error, ReadError::TooLarge,
                                QStringLiteral("%1: row %2").arg(name).arg(rowNumber),
                                ReadError::RowSize, limits_.maxRowChars);
                if (cut)
                    notes.cutColumns << col;
                while (cells.size() < col)
                    cells << QString();
                if (cells.size() == col)
                    cells << text;
                else
                    cells[col] = text;
            }
        }
        if (capped.exceeded())
            return failEntry(error, name, limits_.maxEntryBytes);
        if (runs.tagTooLong())
            return fail(
                error, ReadError::Corrupt,
                QStringLiteral("%1: a tag passes %2 bytes").arg(name).arg(XmlRunCap::maxTag));
        if (x.hasError() && !stopped)
            return fail(error, ReadError::Corrupt,
                        QStringLiteral("%1: %2").arg(name, x.errorString()));
        return true;
    }

    unzFile zip_;
    ReadLimits limits_;
    // Shared strings, end to end, and where each starts (one more at the end).
    QString stringChars_;
    std::vector<quint32> stringStarts_;
    std::vector<bool> stringCut_;
    QVector<NumberShape> shapes_; // of each cell style
    bool date1904_ = false;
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

// The results that the formula cells of the first sheet of an .xls workbook (BIFF8)
// hold, by (row << 16 | column): FreeXL reads no formula cells. The workbook stream is
// taken from the compound file by hand, every offset and chain checked; anything
// unexpected gives no results (the cells stay empty) rather than a guess.
QHash<quint64, QString> xlsFormulaResults(const QString &path, const ReadLimits &limits)
{
    QHash<quint64, QString> results;
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly) || f.size() > (qint64(512) << 20) || f.size() < 512)
        return results;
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
        return results;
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
        return results;
    quint32 listed = 0;
    for (int i = 0; i < 109 && listed < fatSectors; ++i, ++listed) {
        if (!addFatSector(u32(0x4C + 4 * i)))
            return results;
    }
    quint32 difat = u32(0x44);
    for (qint64 guard = 0; listed < fatSectors && guard <= sectors; ++guard) {
        const qint64 at = sectorAt(difat);
        if (at < 0)
            return results;
        for (qint64 i = 0; i + 4 < sector && listed < fatSectors; i += 4, ++listed) {
            if (!addFatSector(u32(at + i)))
                return results;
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
                return results;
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
        return results;
    QByteArray book;
    if (bookSize >= qint64(u32(0x38))) {
        book = chain(bookStart, bookSize, fat, fileSector, sector, file);
    } else {
        // In the mini stream: mini sectors of the root's stream, chained by the mini FAT.
        if (rootSize <= 0 || rootSize > size)
            return results;
        const QByteArray mini = chain(rootStart, rootSize, fat, fileSector, sector, file);
        std::vector<quint32> miniFat;
        quint32 n = u32(0x3C);
        for (qint64 guard = 0; n < 0xFFFFFFFA && guard < qint64(u32(0x40)) && guard <= sectors;
             ++guard) {
            const qint64 at = sectorAt(n);
            if (at < 0 || n >= fat.size())
                return results;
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
    if (book.isEmpty())
        return results;

    // BIFF8 records: the globals' first BOUNDSHEET gives the first sheet's offset.
    const auto *r = reinterpret_cast<const uchar *>(book.constData());
    const qint64 n = book.size();
    auto rec16 = [&](qint64 at) -> quint32 {
        return at + 2 <= n ? r[at] | (r[at + 1] << 8) : 0;
    };
    if (rec16(0) != 0x0809 || rec16(4) != 0x0600)
        return results;
    qint64 sheetAt = -1;
    for (qint64 at = 0; at + 4 <= n;) {
        const quint32 type = rec16(at);
        const qint64 length = rec16(at + 2);
        if (type == 0x0085 && length >= 4 && at + 8 <= n) {
            sheetAt = qint64(r[at + 4]) | (qint64(r[at + 5]) << 8) | (qint64(r[at + 6]) << 16) |
                (qint64(r[at + 7]) << 24);
            break;
        }
        if (type == 0x000A)
            break;
        at += 4 + length;
    }
    if (sheetAt <= 0 || sheetAt + 4 > n || rec16(sheetAt) != 0x0809)
        return results;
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
                } else {
                    double d;
                    memcpy(&d, v, 8);
                    results.insert(key, shortestDecimal(d));
                }
            }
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
    auto failWith = [&](ReadError::Kind kind, const QString &text,
                        ReadError::Limit limit = ReadError::NoLimit, qint64 value = 0) {
        if (handle)
            freexl_close(handle);
        if (error)
            *error = {kind, text, limit, value};
        return false;
    };
    if (rc != FREEXL_OK)
        return failWith(freexlKind(rc), QStringLiteral("FreeXL error %1").arg(rc));
    unsigned int info = 0;
    if (freexl_get_info(handle, FREEXL_BIFF_PASSWORD, &info) == FREEXL_OK &&
        info == FREEXL_BIFF_OBFUSCATED)
        return failWith(ReadError::Encrypted, QString());
    rc = freexl_select_active_worksheet(handle, 0);
    if (rc != FREEXL_OK)
        return failWith(ReadError::Corrupt, QStringLiteral("FreeXL error %1 (sheet 0)").arg(rc));
    unsigned int rows = 0;
    unsigned short columns = 0;
    rc = freexl_worksheet_dimensions(handle, &rows, &columns);
    if (rc != FREEXL_OK)
        return failWith(ReadError::Corrupt, QStringLiteral("FreeXL error %1 (dimensions)").arg(rc));
    if (rows > unsigned(limits.maxRows))
        return failWith(ReadError::TooLarge, QString(), ReadError::RowCount, limits.maxRows);
    if (columns > limits.maxColumns)
        return failWith(ReadError::TooLarge, QString(), ReadError::ColumnCount, limits.maxColumns);
    const QHash<quint64, QString> formulas = xlsFormulaResults(path, limits);
    QStringList cells;
    RowNotes notes;
    for (unsigned int r = 0; r < rows; ++r) {
        cells.clear();
        notes.cutColumns.clear();
        qint64 rowChars = 0;
        int lastFilled = -1;
        for (unsigned short c = 0; c < columns; ++c) {
            FreeXL_CellValue v;
            rc = freexl_get_cell_value(handle, r, c, &v);
            if (rc != FREEXL_OK)
                return failWith(
                    ReadError::Corrupt,
                    QStringLiteral("FreeXL error %3 (cell %1,%2)").arg(r).arg(c).arg(rc));
            QString text;
            switch (v.type) {
            case FREEXL_CELL_INT:
                text = QString::number(v.value.int_value);
                break;
            case FREEXL_CELL_DOUBLE:
                text = shortestDecimal(v.value.double_value);
                break;
            case FREEXL_CELL_TEXT:
            case FREEXL_CELL_SST_TEXT:
            case FREEXL_CELL_DATE:
            case FREEXL_CELL_DATETIME:
            case FREEXL_CELL_TIME:
                text = QString::fromUtf8(v.value.text_value);
                break;
            default:
                // FreeXL leaves formula cells empty: the result stored with the formula.
                text = formulas.value((quint64(r) << 16) | c);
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
// limit's value in 8 bytes, and the detail in UTF-8.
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

bool readXlsByHelper(const QString &helper, const QString &path, const NotedRowFn &onRow,
                     ReadError *error, const ReadLimits &limits)
{
    auto fail = [error](ReadError::Kind kind, const QString &detail,
                        ReadError::Limit limit = ReadError::NoLimit, qint64 value = 0) {
        if (error)
            *error = {kind, detail, limit, value};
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
    qint64 rows = 0;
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
                if (size < 16) {
                    stop();
                    return fail(ReadError::Corrupt, badFrame);
                }
                const quint32 kind = lengthAt(data);
                const quint32 limit = lengthAt(data + 4);
                const qint64 value =
                    qint64(lengthAt(data + 8)) | (qint64(lengthAt(data + 12)) << 32);
                p.waitForFinished(10000);
                if (kind == ReadError::None)
                    return true;
                return fail(
                    kind <= ReadError::NoHelper ? ReadError::Kind(kind) : ReadError::Corrupt,
                    QString::fromUtf8(data + 16, end - data - 16),
                    limit <= ReadError::OutputSize ? ReadError::Limit(limit) : ReadError::NoLimit,
                    value);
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
                return fail(ReadError::TooLarge, QStringLiteral("row %1").arg(rows),
                            ReadError::RowSize, limits.maxRowChars);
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
        if (!p.waitForReadyRead(limits.helperQuietMs) && p.state() != QProcess::NotRunning) {
            stop();
            return fail(ReadError::Corrupt,
                        QStringLiteral("vanto-xlsread: silent for %1 s")
                            .arg(limits.helperQuietMs / 1000.0));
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
    outcome += error.detail.toUtf8();
    frame('E', outcome);
    return written ? 0 : 1;
}

QString shortestDecimal(double value)
{
    if (!std::isfinite(value))
        return QString::number(value);
    char buffer[400];
    const double magnitude = std::fabs(value);
    const std::chars_format format = magnitude == 0 || (magnitude >= 1e-9 && magnitude < 1e21)
        ? std::chars_format::fixed
        : std::chars_format::general;
    const auto r = std::to_chars(buffer, buffer + sizeof buffer, value, format);
    QString text = QString::fromLatin1(buffer, int(r.ptr - buffer));
    if (text == QLatin1String("-0"))
        text = QStringLiteral("0");
    return text;
}

bool readFirstSheet(const QString &path, const NotedRowFn &onRow, ReadError *error,
                    const ReadLimits &limits)
{
    if (error)
        *error = ReadError();
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        if (error)
            *error = {ReadError::Unreadable, f.errorString()};
        return false;
    }
    const QByteArray head = f.read(8);
    f.close();
    if (head.startsWith("PK\x03\x04")) {
        XlsxReader reader(path, limits);
        return reader.read(onRow, error);
    }
    if (head.startsWith("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1")) {
        // A compound file: an .xls workbook, or an encrypted .xlsx.
        const QString helper = xlsHelper();
        if (helper.isEmpty())
            return readXlsHere(path, onRow, error, limits);
        return readXlsByHelper(helper, path, onRow, error, limits);
    }
    if (error)
        *error = {ReadError::NotWorkbook, QString()};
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
                  qint64 maxChanges)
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
    out.write("\xEF\xBB\xBF");
    qint64 written = 3;
    qint64 lineNumber = 0;
    bool tooLarge = false;
    QByteArray line;
    QString cell;
    const bool ok = readFirstSheet(
        workbook,
        [&](const QStringList &cells, const RowNotes &notes) {
            ++lineNumber;
            line.clear();
            for (int c = 0; c < cells.size(); ++c) {
                if (c)
                    line += ',';
                cell = cells.at(c);
                if (notes.cutColumns.contains(c))
                    note(lineNumber, c, CellChange::Cut);
                if (cell.contains(QLatin1Char(','))) {
                    cell.replace(QLatin1Char(','), kCellComma);
                    note(lineNumber, c, CellChange::Comma);
                }
                if (cell.contains(QLatin1Char('"'))) {
                    cell.replace(QLatin1Char('"'), kCellQuote);
                    note(lineNumber, c, CellChange::Quote);
                }
                if (cell.contains(QLatin1Char('\r')) || cell.contains(QLatin1Char('\n'))) {
                    cell.replace(QLatin1String("\r\n"), QLatin1String(" "));
                    cell.replace(QLatin1Char('\r'), QLatin1Char(' '));
                    cell.replace(QLatin1Char('\n'), QLatin1Char(' '));
                    note(lineNumber, c, CellChange::LineBreak);
                }
                line += cell.toUtf8();
            }
            line += "\r\n";
            written += line.size();
            if (written > limits.maxOutputBytes) {
                tooLarge = true;
                return false;
            }
            return out.write(line) == line.size();
        },
        error, limits);
    if (!ok || tooLarge) {
        out.cancelWriting();
        if (tooLarge && error)
            *error = {ReadError::TooLarge, QString(), ReadError::OutputSize, limits.maxOutputBytes};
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
    return xlsFormulaResults(path, limits);
}

} // namespace sheet
