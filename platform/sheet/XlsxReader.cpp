/*
 * Reads the sheet an .xlsx package opens on into rows of UTF-8 cell texts, handed one by one to a
 * callback, under limits on entry size, row length and cell length. XlsxReader reads
 * xl/workbook.xml and its relationships to find that sheet, then the styles, which give each cell
 * style a number shape. It then reads the shared strings into one byte array with start offsets
 * and streams the sheet with XmlScan, turning each cell into the text it shows. readHead reads the
 * sheet first, holding back shared-string lookups, and then reads only as many strings as those
 * rows use. The first refusal is recorded in a ReadError together with the part, row and column
 * being read at that moment.
 */
#include "platform/sheet/XlsxReader.h"

#include "platform/sheet/CellText.h"
#include "platform/sheet/XmlScan.h"

#include <QDate>
#include <QFile>
#include <QHash>
#include <QXmlStreamReader>

#include <unzip.h>

#include <charconv>
#include <climits>
#include <cmath>
#include <optional>
#include <vector>

namespace sheet::detail {

namespace {

// Reads at most `limit` bytes of another device; past that it fails, so that a
// parser fed from it stops with an error instead of reading on.
class CappedDevice : public QIODevice
{
public:
    // Opens itself read-only so that read calls reach readData. left_ counts the bytes still
    // allowed. The source is only borrowed.
    CappedDevice(QIODevice *source, qint64 limit)
        : source_(source)
        , left_(limit)
    {
        open(QIODevice::ReadOnly);
    }
    // True only when the limit was reached and the source still had a byte left. readSmall checks
    // it after readAll to tell an oversized entry from a normal end.
    bool exceeded() const { return exceeded_; }
    // Sequential: no size and no seeking, so readAll keeps calling readData until it gives 0 or
    // -1.
    bool isSequential() const override { return true; }

protected:
    // Passes reads through to the source, never more than the limit in total. Example: with a
    // limit of 10, reads of 8 and then 8 get 8 and 2, and the next read probes.
    qint64 readData(char *data, qint64 maxSize) override
    {
        if (left_ <= 0) {
            // One byte more tells whether the entry goes on.
            char probe;
            if (source_->read(&probe, 1) > 0) {
                exceeded_ = true;
                return -1;
            }
            // Nothing more to read: an entry of exactly the limit is accepted.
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
    // Reads the entry openEntry made current. readSmall relies on the destructor to close it.
    explicit EntryDevice(unzFile zip)
        : zip_(zip)
    {
        open(QIODevice::ReadOnly);
    }
    // Closes the entry whether or not it was read to its end.
    ~EntryDevice() override { unzCloseCurrentFile(zip_); }
    bool isSequential() const override { return true; }

protected:
    qint64 readData(char *data, qint64 maxSize) override
    {
        // Each read asks for at most 1 MiB, so the count fits the unsigned length unzip takes. The
        // result is 0 at the end of the entry and negative on a zip error.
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

// Closes the archive entry open in an unzip handle.
class EntryCloser
{
public:
    // Used where XmlScan reads the unzip handle directly, so the entry is closed on every return
    // path.
    explicit EntryCloser(unzFile zip)
        : zip_(zip)
    {
    }
    ~EntryCloser() { unzCloseCurrentFile(zip_); }

private:
    unzFile zip_;
};

// UTF-16 units of valid UTF-8 (strict: no overlong forms, surrogates or values past
// U+10FFFF); -1 when the bytes are not valid UTF-8.
qsizetype utf16Length(const char *p, qsizetype n)
{
    // Each code point below U+10000 counts one unit and each above counts two. Example: C3 A9 (é)
    // gives 1, and F0 9F 98 80 (U+1F600) gives 2.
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
            // A lone continuation byte or a lead byte from F8 upward is not UTF-8.
            return -1;
        }
        // end - u counts the lead byte too, so a value at most `more` means continuation bytes are
        // missing. Example: a C3 as the last byte gives 1 <= 1, so -1.
        if (end - u <= more)
            return -1;
        for (int k = 1; k <= more; ++k) {
            if ((u[k] & 0xC0) != 0x80)
                return -1;
            code = (code << 6) | (u[k] & 0x3F);
        }
        // The least code point for each length rejects overlong forms. Example: C0 80 decodes to
        // 0, which is below 0x80.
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
    // The letters form a base-26 number with digits 1 to 26, and reading stops at the first
    // non-letter. Example: "AB12" gives A=1, then 1*26+2=28, and 27 is returned.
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
        // Stops a long run of letters before the int can overflow.
        if (col > 1 << 20)
            return -1;
    }
    return letters ? col - 1 : -1;
}

// The serial day number of an ISO 8601 date, date and time, or time ("2024-01-15",
// "2024-01-15T18:00:00", "18:00:00.5"), as a cell of type "d" holds it; a zone is left
// out. *shape tells which of the date and the time are given. Nothing when it is none.
std::optional<double> isoSerial(QByteArrayView v, bool date1904, NumberShape *shape)
{
    v = v.trimmed();
    // Reads exactly `digits` decimal digits starting at `at`. It fails when the view is too short
    // or a character is not a digit.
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
    // A date part needs YYYY-MM-DD in the first ten characters.
    if (number(0, 4, &y) && v.size() >= 10 && v[4] == '-' && number(5, 2, &mo) && v[7] == '-' &&
        number(8, 2, &d)) {
        const QDate date(y, mo, d);
        if (!date.isValid())
            return std::nullopt;
        // Days from 1899-12-30 (or 1904-01-01 in the 1904 date mode). Example: 2024-01-15 gives
        // 45306.
        serial = double((date1904 ? QDate(1904, 1, 1) : QDate(1899, 12, 30)).daysTo(date));
        at = 10;
        *shape = NumberShape::Date;
        // A date alone is a whole day number.
        if (at == v.size())
            return serial;
        // Only T or a space may join the date and the time.
        if (v[at] != 'T' && v[at] != ' ')
            return std::nullopt;
        ++at;
    }
    int h = 0, mi = 0, sec = 0;
    // A time needs HH:MM, with an hour up to 24 and minutes up to 59.
    if (!number(at, 2, &h) || at + 2 >= v.size() || v[at + 2] != ':' || !number(at + 3, 2, &mi) ||
        h > 24 || mi > 59)
        return std::nullopt;
    at += 5;
    double fraction = 0;
    if (at < v.size() && v[at] == ':') {
        // Seconds are allowed up to 60.
        if (!number(at + 1, 2, &sec) || sec > 60)
            return std::nullopt;
        at += 3;
        if (at < v.size() && v[at] == '.') {
            // The fraction is parsed from the '.', so ".5" adds half a second. A bare "." leaves
            // it 0.
            const qsizetype from = at;
            ++at;
            while (at < v.size() && v[at] >= '0' && v[at] <= '9')
                ++at;
            std::from_chars(v.data() + from, v.data() + at, fraction);
        }
    }
    // A zone is accepted as Z or a signed offset of up to six characters. Its value is not applied
    // to the serial.
    const QByteArrayView zone = v.sliced(at);
    if (!(zone.isEmpty() || zone == "Z" ||
          ((zone.startsWith('+') || zone.startsWith('-')) && zone.size() <= 6)))
        return std::nullopt;
    if (*shape == NumberShape::Date)
        *shape = NumberShape::DateTime;
    // Example: "2024-01-15T18:00:00" gives 45306 + 64800/86400 = 45306.75, and "18:00:00.5" gives
    // 64800.5/86400.
    return serial + (h * 3600 + mi * 60 + sec + fraction) / 86400.0;
}

// Holds the unzip handle for its lifetime, plus the shared strings, the style shapes and the
// position it builds while reading. Each public call runs locate, the styles, the strings and the
// sheet in a fixed order.
class XlsxReader
{
public:
    // unzOpen64 gives null for an archive it cannot open; both read calls check zip_ before
    // anything else.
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

    // The styles must come before the sheet because endCell looks up shapes_. The strings must
    // come before it too, because shared-string cells index stringStarts_.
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
        // The total is the uncompressed size of both entries, so the sheet's progress carries on
        // from where the strings' progress ended.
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
        // Rows are buffered together with their shared-string references, since the strings are
        // only read after the sheet.
        std::vector<ByteRow> rows;
        std::vector<std::vector<std::pair<int, qint64>>> refs;
        qint64 wanted = 0;
        // While this is set, endCell records (column, index) in deferred_ and leaves the cell
        // empty instead of looking it up.
        deferStrings_ = true;
        // A maxRows of 0 or less reads no sheet and succeeds with no rows.
        const bool read = maxRows <= 0 ||
            readSheet(
                              sheetPath,
                              [&](const ByteRow &row) {
                                  rows.push_back(row);
                                  refs.emplace_back();
                                  // emitRow passes empty rows for row numbers the sheet skips
                                  // while deferred_ still holds the references of the row after
                                  // them. Copying the references then would give them to the gap
                                  // rows.
                                  if (!row.cells.empty()) // not a row the sheet left out
                                      refs.back() = deferred_;
                                  // wanted becomes the highest index plus one. Example: indexes 0,
                                  // 7 and 3 give 8.
                                  for (const auto &r : refs.back())
                                      wanted = qMax(wanted, r.second + 1);
                                  // Returning false after maxRows rows stops readSheet, which then
                                  // reports success.
                                  return int(rows.size()) < maxRows;
                              },
                              error);
        deferStrings_ = false;
        if (!read)
            return false;
        if (wanted > 0) {
            // Cells name shared strings but the package has no strings part.
            if (stringsPath.isEmpty() || !entryExists(stringsPath))
                return fail(error, ReadError::Corrupt,
                            QStringLiteral("%1: shared string %2").arg(sheetPath).arg(wanted - 1));
            // readStrings stops once this many strings are read; the value is reset to -1 (all
            // strings) right after.
            stringsWanted_ = wanted;
            const bool ok = readStrings(stringsPath, error);
            stringsWanted_ = -1;
            if (!ok)
                return false;
        }
        for (size_t i = 0; i < rows.size(); ++i) {
            // A row without shared strings goes out as it was read. A false from onRow ends the
            // read with success.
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
                // stringCount counts only the strings read, which can be fewer than wanted when
                // the part ends early.
                if (index >= stringCount())
                    return fail(error, ReadError::Corrupt,
                                QStringLiteral("%1: shared string %2").arg(sheetPath).arg(index));
                // stringStarts_ has one entry more than there are strings, so index + 1 is always
                // valid here.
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
                    // Gap rows are among the buffered rows, so i + 1 is the sheet row number
                    // reported.
                    row_ = qint64(i) + 1;
                    return fail(error, ReadError::TooLarge,
                                QStringLiteral("%1: row %2").arg(sheetPath).arg(row_),
                                ReadError::RowSize, limits_.maxRowChars);
                }
                // Offsets into the rebuilt row's own text, since the views above point into other
                // buffers.
                row.cells.push_back({row.text.size(), text.size(), cut});
                row.text.append(text.data(), text.size());
            }
            if (!onRow(row))
                return true;
        }
        return true;
    }

private:
    // Only the first error is kept, together with where the reading was. It always returns false,
    // so callers can write `return fail(...)`.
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
        // A case-sensitivity of 2 asks minizip for a case-insensitive match. On success the entry
        // becomes the current one, which openEntry and entrySize rely on.
        return unzLocateFile(zip_, name.toUtf8().constData(), 2) == UNZ_OK;
    }

    // Opens an entry for reading; the caller reads it (through an EntryDevice or an
    // XmlScan) and closes it.
    bool openEntry(const QString &name, qint64 limit, ReadError *error)
    {
        if (!entryExists(name))
            return fail(error, ReadError::Corrupt, QStringLiteral("no entry %1").arg(name));
        unz_file_info64 info;
        // If the info cannot be read the checks are skipped, and unzOpenCurrentFile below reports
        // the trouble.
        if (unzGetCurrentFileInfo64(zip_, &info, nullptr, 0, nullptr, 0, nullptr, 0) == UNZ_OK) {
            // Bit 0 of the zip flags marks an encrypted entry.
            if (info.flag & 1)
                return fail(error, ReadError::Encrypted, QString());
            // The declared size is checked first. The readers still cap what they read, because
            // data can be longer than its declared size.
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
        // Workbook, relationships and styles are read whole, up to 16 MiB each.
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
            // Callers see an empty result and fail again, but fail keeps this first TooLarge
            // error.
            return QByteArray();
        }
        return data;
    }

    // A relationship's target as a path inside the package, relative to the folder of
    // the part that names it (an absolute target starts at the package root). Empty when
    // the target climbs above the root or names no part: the package is damaged.
    static QString resolve(const QString &base, const QString &target)
    {
        // Example: base "xl" with "worksheets/sheet1.xml" gives "xl/worksheets/sheet1.xml".
        // "/xl/a.xml" gives "xl/a.xml", "../a.xml" gives "a.xml", and "../../a.xml" gives an empty
        // string.
        QStringList parts;
        QStringView rest(target);
        if (rest.startsWith(QLatin1Char('/')))
            rest = rest.mid(1);
        else
            parts = base.split(QLatin1Char('/'), Qt::SkipEmptyParts);
        // Empty segments and "." are dropped.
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
        // part_ is set before each entry is read, so any failure names that part.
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
                        // A later workbookPr element would override an earlier one.
                        date1904_ = v == QLatin1String("1") || v == QLatin1String("true");
                    } else if (x.name() == QLatin1String("sheet")) {
                        QString id;
                        bool shown = true;
                        // Matched by local name, so the relationship id attribute is found
                        // whatever its prefix.
                        for (const QXmlStreamAttribute &a : x.attributes()) {
                            if (a.name() == QLatin1String("id"))
                                id = a.value().toString();
                            else if (a.name() == QLatin1String("state"))
                                shown = a.value() != QLatin1String("hidden") &&
                                    a.value() != QLatin1String("veryHidden");
                        }
                        // Ids and visibility are kept in sheet order, side by side. A sheet
                        // without an id gets an empty one, which no relationship matches.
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
        // An active tab out of range falls back to the first sheet.
        if (activeTab < 0 || activeTab >= sheetIds.size())
            activeTab = 0;
        // A hidden active sheet gives way to the first visible one. When none is visible, the
        // hidden active one stays.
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
                // Targets in this relationships part are relative to the folder of
                // xl/workbook.xml.
                const QString target = resolve(
                    QStringLiteral("xl"), x.attributes().value(QLatin1String("Target")).toString());
                targets.insert(id, target);
                const auto type = x.attributes().value(QLatin1String("Type"));
                // Matched by the last segment of the type URI, so the namespace before it does not
                // matter.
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
        // The sheet's id names no relationship, or its target does not resolve.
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
        // The error is checked rather than emptiness: an empty styles entry just leaves every
        // style with a Number shape.
        if (error && error->kind != ReadError::None)
            return false;
        // In styles.xml the numFmts element comes before cellXfs, so each xf finds its custom
        // format already here.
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
                    // Only xf elements inside cellXfs are counted; those in cellStyleXfs are
                    // skipped.
                    inCellXfs = true;
                } else if (inCellXfs && x.name() == QLatin1String("xf")) {
                    const int id = x.attributes().value(QLatin1String("numFmtId")).toInt();
                    // A custom format overrides the built-in one with the same id. The position in
                    // shapes_ is the style index that cells name in their s attribute.
                    shapes_ << custom.value(id, builtinShape(id));
                    // More than 2^20 styles is refused.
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

    // A UTF-16 unit takes at most three UTF-8 bytes, so a cell of maxCellChars units always fits
    // before keepUtf8 trims it.
    qsizetype itemCap() const { return qsizetype(limits_.maxCellChars) * 3 + 4; }

    // Returns true only when the scan had no failure. ZipFailed and Malformed both become Corrupt
    // with the scanner's message.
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
        // Valid and short enough: the bytes stay as they are.
        const qsizetype units = utf16Length(bytes.constData(), bytes.size());
        if (units >= 0 && units <= limits_.maxCellChars)
            return units;
        // Otherwise the bytes are decoded (invalid bytes become U+FFFD), shortened by keepText,
        // and encoded again. *cut is set only when keepText reports it shortened the text.
        QString text = QString::fromUtf8(bytes);
        if (keepText(text, limits_.maxCellChars))
            *cut = true;
        bytes = text.toUtf8();
        return text.size();
    }

    // A progress callback that returns false makes this false, which the scanner gets back.
    bool reportProgress(qint64 done) { return !progress_ || progress_(done, progressTotal_); }

    qint64 entrySize(const QString &name)
    {
        unz_file_info64 info;
        if (!entryExists(name) ||
            unzGetCurrentFileInfo64(zip_, &info, nullptr, 0, nullptr, 0, nullptr, 0) != UNZ_OK)
            return 0;
        // Capped at 2^40.
        return qint64(qMin<quint64>(info.uncompressed_size, quint64(1) << 40));
    }

    // The shared strings: each <si>'s <t> texts, phonetic runs left out, each kept up to
    // maxCellChars.
    bool readStrings(const QString &name, ReadError *error)
    {
        part_ = ReadError::StringsPart;
        // Sheet progress is reported on top of this, so it begins after the strings' size.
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
                // Text counts only inside a string's t elements and outside phonetic (rPh) runs.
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
                    // A self-closing si gets no end tag, so its empty string is added now.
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
                    // readHead: once the wanted number is read, the rest of the part is not
                    // scanned.
                    if (stringsWanted_ >= 0 && qint64(stringStarts_.size()) >= stringsWanted_)
                        break; // the strings after these are not needed
                }
            }
        }
        // The end marker lets string i span stringStarts_[i] to [i+1]. It is pushed after an early
        // stop or a failure too. With no strings read, stringStarts_ stays empty and stringCount
        // is -1.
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
        // The start is pushed before the bytes are appended.
        stringStarts_.push_back(quint32(stringBytes_.size()));
        stringCut_.push_back(cut);
        stringBytes_ += item;
        return true;
    }

    // One less than the starts because of the end marker.
    qsizetype stringCount() const { return qsizetype(stringStarts_.size()) - 1; }

    // A whole number as a spreadsheet program writes it (blanks around allowed); -1
    // when it is none.
    static qint64 indexOf(QByteArrayView v)
    {
        // Up to 12 digits, so n never overflows. Example: " 42 " gives 42, and "4a" or "" gives
        // -1.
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
        // The 1-based number of the row expected next.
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
        // Buffer for shortestDecimalChars, so a plain number needs no allocation.
        char number[400];
        const qsizetype cap = itemCap();

        // Fills gaps with empty rows. Example: with nextRow 2 and rowNumber 5, rows 2, 3 and 4 go
        // out empty, then row 5, and nextRow becomes 6. After a false from onRow nothing more is
        // passed.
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
            // Starts from whether the scanner cut the value at cap bytes.
            bool cellCut = cut;
            keepUtf8(value, &cellCut);
            // The column is recorded 1-based for errors raised in this cell, and reset below.
            column_ = col + 1;
            QByteArrayView shown;
            // In deferred mode shown stays empty, so the cell is stored empty and readHead fills
            // it.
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
                // Only "1" reads as TRUE; "0", empty or anything else reads as FALSE.
                shown = value.trimmed() == "1" ? QByteArrayView("TRUE") : QByteArrayView("FALSE");
            } else if (type == Type::Number) {
                double d = 0;
                const QByteArrayView v = QByteArrayView(value).trimmed();
                const auto r = std::from_chars(v.data(), v.data() + v.size(), d);
                bool ok = !v.isEmpty() && r.ec == std::errc() && r.ptr == v.data() + v.size();
                if (!ok && !value.isEmpty())
                    d = QString::fromUtf8(value).toDouble(&ok);
                // A style index past the styles read counts as a plain number.
                const NumberShape shape =
                    style >= 0 && style < shapes_.size() ? shapes_.at(style) : NumberShape::Number;
                // A value that is not a number is shown as written.
                if (!ok) {
                    shown = value;
                } else if (shape == NumberShape::Number && std::isfinite(d)) {
                    shown = QByteArrayView(number, shortestDecimalChars(d, number));
                } else {
                    text = (shape == NumberShape::Number ? shortestDecimal(d)
                                                         : serialText(d, shape, date1904_))
                               .toUtf8();
                    // shown views text or value, and neither changes before it is appended below.
                    shown = text;
                }
            } else if (type == Type::Date) {
                // An ISO date: in the cell's date or time format, else as a date, with its
                // time when it has one.
                NumberShape shape = NumberShape::Number;
                const std::optional<double> serial = isoSerial(value, date1904_, &shape);
                // A cell style with a date or time shape overrides the shape the ISO text implies.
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
            // Cells grow to the column, and skipped columns stay empty. A repeated column replaces
            // the earlier entry's offset and length, while its bytes stay in row.text.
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
                // Text is kept only inside a cell's v, or inside a t of its is element outside
                // rPh, and never within a skipped element.
                if (inCell && skip == 0 && (inValue || (inItem && inText > 0 && phonetic == 0)) &&
                    !x.appendText(value, cap, &cut))
                    break;
                continue;
            }
            const QByteArrayView tag = x.name();
            if (e == XmlScan::StartTag) {
                if (inCell) {
                    // Inside v or a skipped element, only tags with content deepen skip, because a
                    // self-closing one has no end tag.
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
                        // Any other child of a cell, such as a formula (f), is skipped whole, so
                        // only the value the formula left in v is read.
                        skip = 1;
                    }
                    continue;
                }
                // A new row resets the row's text, cells, character count and deferred references.
                if (tag == "row") {
                    row.text.clear();
                    row.cells.clear();
                    deferred_.clear();
                    rowChars = 0;
                    const QByteArrayView r = x.attribute("r");
                    // A missing r means the row expected next. An r that is not a number gives -1,
                    // which is bounded to 0.
                    rowNumber =
                        r.isEmpty() ? nextRow : int(qBound<qint64>(0, indexOf(r), qint64(INT_MAX)));
                    // A number out of order names no row: the one expected next.
                    row_ =
                        rowNumber >= nextRow && rowNumber <= limits_.maxRows ? rowNumber : nextRow;
                    // Example: a row 3 after row 5 is out of order.
                    if (rowNumber > 0 && rowNumber < nextRow)
                        return fail(error, ReadError::RowOrder,
                                    QStringLiteral("%1: row %2 after row %3")
                                        .arg(name, QString::fromUtf8(r))
                                        .arg(nextRow - 1),
                                    ReadError::NoLimit, rowNumber);
                    // Reached only for 0 (an r that is not a number) or a number past maxRows.
                    if (rowNumber < nextRow || rowNumber > limits_.maxRows)
                        return fail(error, ReadError::Corrupt,
                                    QStringLiteral("%1: row %2").arg(name, QString::fromUtf8(r)));
                    // A self-closing row goes out at once as an empty row.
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
                    // A missing s attribute gives -1 from indexOf, which is bounded to style 0.
                    style = int(qBound<qint64>(0, indexOf(x.attribute("s")), qint64(INT_MAX)));
                    // A cell without r takes the column after the highest one stored so far.
                    // Example: after cells A and C it goes to D.
                    col = ref.isEmpty() ? int(row.cells.size()) : columnOf(ref);
                    if (col < 0 || col >= limits_.maxColumns)
                        return fail(
                            error, ReadError::Corrupt,
                            QStringLiteral("%1: cell %2").arg(name, QString::fromUtf8(ref)));
                    value.clear();
                    cut = false;
                    inValue = inItem = false;
                    skip = 0;
                    // A self-closing cell is stored with empty text.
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
                // End tags inside a cell unwind whichever state the matching start tag set.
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
                // A row is passed on only at its end tag.
                emitRow();
            }
        }
        // A row callback that asked to stop counts as success, even though the scan did not
        // finish.
        if (stopped)
            return true;
        // A row still open when the scan ends is never passed on.
        return scanFailed(x, name, limits_.maxEntryBytes, error);
    }

    unzFile zip_;
    ReadLimits limits_;
    Progress progress_;
    // Uncompressed size of the strings and the sheet, used as the progress total.
    qint64 progressTotal_ = 0;
    // Size of the strings entry, added to the sheet's progress.
    qint64 progressBase_ = 0;
    // Shared strings in UTF-8, end to end, and where each starts (one more at the end).
    QByteArray stringBytes_;
    // Start of each string in stringBytes_, plus the end marker.
    std::vector<quint32> stringStarts_;
    // Whether each string was shortened to maxCellChars.
    std::vector<bool> stringCut_;
    QVector<NumberShape> shapes_; // of each cell style
    bool date1904_ = false;
    // readHead: shared-string cells of the row being read, as (column, index), left
    // empty until the strings are read; and how many strings are read at most (-1: all).
    bool deferStrings_ = false;
    // Refilled for each row and cleared at every row start.
    std::vector<std::pair<int, qint64>> deferred_;
    // -1 reads the whole strings part.
    qint64 stringsWanted_ = -1;
    // Where the reading is, for a refusal: the part, the sheet's row and column (from 1).
    ReadError::Part part_ = ReadError::Package;
    // 1-based; 0 before any row is read.
    qint64 row_ = 0;
    // 1-based; 0 when outside a cell.
    int column_ = 0;
};

} // namespace

// A new reader for each call, so nothing read before carries over.
bool readXlsx(const QString &path, const ByteRowFn &onRow, ReadError *error,
              const ReadLimits &limits, const Progress &progress)
{
    XlsxReader reader(path, limits, progress);
    return reader.read(onRow, error);
}

// Reads only the first rows and reports no progress.
bool readXlsxHead(const QString &path, int maxRows, const ByteRowFn &onRow, ReadError *error,
                  const ReadLimits &limits)
{
    XlsxReader reader(path, limits);
    return reader.readHead(maxRows, onRow, error);
}

} // namespace sheet::detail
