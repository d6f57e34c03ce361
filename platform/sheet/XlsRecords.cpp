/*
 * Parses an .xls file without FreeXL to recover what the sheet reader needs beyond FreeXL's cells.
 * xlsWorkbookStream pulls the Workbook stream out of the compound file. xlsGlobals walks that
 * stream's records for the sheet list, the active tab, the date mode and each XF's number shape.
 * xlsCellResults walks one sheet's records for numbers, formula results and errors as texts, keyed
 * by (row << 16) | column from 0, the key readXlsHere looks them up with. Each stage gives an
 * empty result on anything it cannot read, which leaves the caller to FreeXL's own texts.
 */
#include "platform/sheet/XlsRecords.h"

#include <QFile>

#include <cstring>
#include <vector>

namespace sheet {

namespace detail {

namespace {

// The number an RK value (4 bytes) of BIFF8 holds: a whole number or the top 30 bits
// of a double, either maybe divided by 100.
double rkValue(const uchar *p)
{
    // The 4 bytes are little-endian. When bit 1 is set, the top 30 bits are a signed integer; when
    // it is clear, the word with its two low bits cleared is the high half of a double whose low
    // half is 0. Bit 0 divides the value by 100. Example: 0x193 gives 100, then 1.0; 0x3FF00000
    // gives the double 1.0.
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
    // Any other code is shown as #N/A.
    default:
        return QStringLiteral("#N/A");
    }
}

} // namespace

// Reads the whole file (from 512 bytes up to 512 MiB) and follows the compound file's tables: the
// FAT sectors listed in the header and in chained DIFAT sectors, then the directory chain, then
// the Workbook entry's chain, through the mini stream when the stream is small. Any bound or chain
// that does not check out gives an empty array.
QByteArray xlsWorkbookStream(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly) || f.size() > (qint64(512) << 20) || f.size() < 512)
        return QByteArray();
    const QByteArray file = f.readAll();
    const auto *b = reinterpret_cast<const uchar *>(file.constData());
    const qint64 size = file.size();
    // Reads past the end give 0 and 0xFFFFFFFF. 0xFFFFFFFF is never taken as a sector number
    // below, so a short file ends a chain instead of reading outside the file.
    auto u16 = [&](qint64 at) -> quint32 {
        return at + 2 <= size ? b[at] | (b[at + 1] << 8) : 0;
    };
    auto u32 = [&](qint64 at) -> quint32 {
        return at + 4 <= size ? quint32(b[at]) | (quint32(b[at + 1]) << 8) |
                (quint32(b[at + 2]) << 16) | (quint32(b[at + 3]) << 24)
                              : 0xFFFFFFFF;
    };
    // Sector sizes are powers of two: shift 9 gives 512-byte sectors and 12 gives 4096, and the
    // mini sector must be smaller than the sector.
    const int shift = int(u16(0x1E));
    const int miniShift = int(u16(0x20));
    if (shift < 9 || shift > 12 || miniShift < 6 || miniShift >= shift)
        return QByteArray();
    const qint64 sector = qint64(1) << shift;
    const qint64 sectors = size / sector; // an upper bound of the sector numbers
    auto sectorAt = [&](quint32 n) -> qint64 {
        // Sector n starts after one sector-sized header block: with 512-byte sectors, sector 0 is
        // at 512 and sector 3 at 2048. Numbers from 0xFFFFFFFA up, and sectors that run past the
        // file, give -1.
        const qint64 at = (qint64(n) + 1) * sector;
        return n < 0xFFFFFFFA && at + sector <= size ? at : -1;
    };
    // The FAT, from the header's and the chained DIFAT entries.
    std::vector<quint32> fat;
    // Each FAT sector adds sector / 4 entries, 128 for 512-byte sectors.
    auto addFatSector = [&](quint32 n) {
        const qint64 at = sectorAt(n);
        if (at < 0)
            return false;
        for (qint64 i = 0; i < sector; i += 4)
            fat.push_back(u32(at + i));
        return true;
    };
    const quint32 fatSectors = u32(0x2C);
    // A header that claims more FAT sectors than the file can hold is refused.
    if (fatSectors > quint32(sectors))
        return QByteArray();
    quint32 listed = 0;
    // The header itself lists the first 109 FAT sectors, from offset 0x4C.
    for (int i = 0; i < 109 && listed < fatSectors; ++i, ++listed) {
        if (!addFatSector(u32(0x4C + 4 * i)))
            return QByteArray();
    }
    quint32 difat = u32(0x44);
    // Each DIFAT sector lists sector / 4 - 1 more FAT sectors, 127 for 512-byte sectors, and ends
    // with the next DIFAT sector's number. guard stops a chain that loops.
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
        // Follows table from start, taking unit bytes per link and only the remainder on the last
        // one, until want bytes are in. A link outside the table, more links than the table has
        // entries, or a chain that ends early gives an empty array. Example: want 1300 with
        // 512-byte units takes 512, 512 and 276 bytes.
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
        // The directory is read whole by following its FAT chain from the header's start sector.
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
    // Each directory entry takes 128 bytes: the UTF-16 name, its byte length at 0x40, the type at
    // 0x42, the start sector at 0x74 and the size at 0x78.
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
        // nameBytes counts the terminating zero: 18 bytes give the 8 characters of Workbook.
        QString name(nameBytes / 2 - 1, Qt::Uninitialized);
        memcpy(name.data(), d, size_t(name.size()) * 2);
        // A type-5 entry gives the root's stream, which holds the mini stream; a type-2 entry
        // named Workbook gives the workbook stream. A later match replaces an earlier one.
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
    // A stream at least as large as the header's value at 0x38 lies in regular sectors; a smaller
    // one lies in mini sectors.
    if (bookSize >= qint64(u32(0x38))) {
        book = chain(bookStart, bookSize, fat, fileSector, sector, file);
    } else {
        // In the mini stream: mini sectors of the root's stream, chained by the mini FAT.
        if (rootSize <= 0 || rootSize > size)
            return QByteArray();
        // The root's stream is the mini stream, read as one array from regular sectors.
        const QByteArray mini = chain(rootStart, rootSize, fat, fileSector, sector, file);
        std::vector<quint32> miniFat;
        quint32 n = u32(0x3C);
        // The mini FAT's sectors are chained in the FAT from the header's start at 0x3C, and the
        // count at 0x40 bounds the walk.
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
        // Mini sector m starts m * unit bytes into the mini stream, with no header block. Example:
        // with 64-byte mini sectors, sector 5 is at 320.
        auto miniSector = [&](quint32 m) -> qint64 {
            const qint64 at = qint64(m) * unit;
            return at + unit <= mini.size() ? at : -1;
        };
        book = chain(bookStart, bookSize, miniFat, miniSector, unit, mini);
    }
    return book;
}

// Walks the workbook's records from the start until a record of type 0x000A, the end of the data,
// or a record that runs past it. Each record is a 2-byte type and a 2-byte length before its data.
// Gives an empty XlsGlobals unless the first record has type 0x0809 and 0x0600 as its first data
// word.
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
        // The 4-byte offset of the sheet's first record in the stream, its visibility in the low
        // two bits (0 is visible), a type byte (0 is a worksheet), the name's character count, and
        // a flag byte whose bit 0 means 2-byte characters. have trims the name to what the record
        // holds.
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
            // The tab shown when the workbook opens, read 10 bytes into the record.
            g.activeTab = int(rec16(data + 10));
        } else if (type == 0x0022 && length >= 2) { // DATEMODE
            g.date1904 = rec16(data) == 1;
        } else if (type == 0x041E && length >= 5) { // FORMAT: its id and code
            const int id = int(rec16(data));
            const qint64 chars = rec16(data + 2);
            const uchar flags = r[data + 4];
            // The code starts after the flag byte, past the optional run count and phonetic size
            // that the flags announce. have trims it to both the declared count and the record's
            // end.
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
            // Each XF record appends one shape, so XF index i finds its shape at g.shapes[i]. Its
            // format id picks a custom format already seen, else a built-in shape.
            const int id = int(rec16(data + 2));
            g.shapes << formats.value(id, builtinShape(id));
        }
        at = data + length;
    }
    return g;
}

// Walks one sheet's records from sheetAt until a record of type 0x000A or the end of the stream.
// An offset of 0, or one not at a record of type 0x0809, gives no results. Cells outside maxRows
// and maxColumns are skipped.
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
    // Formats a plain number by the shape of its XF index; an index past the list counts as a
    // plain number.
    auto number = [&](quint32 row, quint32 col, quint32 xf, double d) {
        if (row >= quint32(limits.maxRows) || col >= quint32(limits.maxColumns))
            return;
        const NumberShape shape =
            xf < quint32(globals.shapes.size()) ? globals.shapes.at(xf) : NumberShape::Number;
        results.insert((quint64(row) << 16) | col, serialText(d, shape, globals.date1904));
    };
    // A STRING record is taken for the latest formula record that asked for one, and every formula
    // record clears this first.
    quint64 pendingString = ~quint64(0); // the cell whose STRING record comes next
    for (qint64 at = sheetAt; at + 4 <= n;) {
        const quint32 type = rec16(at);
        const qint64 length = rec16(at + 2);
        const qint64 data = at + 4;
        if (data + length > n || type == 0x000A)
            break;
        // The result sits in 8 bytes at data + 6. It is a double unless its last two bytes are
        // 0xFF 0xFF; then its first byte says that a string follows (0), a boolean (1) or an error
        // (2), with the value in its third byte. Doubles here come as their shortest decimal, not
        // by format.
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
            // Each cell takes 6 bytes, its XF and its RK value, and the record's last 2 bytes are
            // left out of the walk. Example: length 18 holds two cells, at data + 4 and data + 10.
            for (qint64 k = data + 4; k + 6 <= data + length - 2; k += 6, ++col)
                number(row, col, rec16(k), rkValue(r + k + 2));
        } else if (type == 0x0205 && length >= 8 && r[data + 7] == 1) { // BOOLERR, an error
            // Only errors are taken from this record; its booleans are not entered.
            const quint32 row = rec16(data);
            const quint32 col = rec16(data + 2);
            if (row < quint32(limits.maxRows) && col < quint32(limits.maxColumns))
                results.insert((quint64(row) << 16) | col, xlsErrorText(r[data + 6]));
        } else if (type == 0x0207 && pendingString != ~quint64(0) && length >= 3) {
            const qint64 chars = rec16(data);
            const bool wide = r[data + 2] & 1;
            // Characters are 2 bytes when bit 0 of the flag byte is set. The text is cut to the
            // least of the declared count, the bytes present and maxCellChars.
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

} // namespace detail

// Gives the same results for the sheet the workbook opens on, read straight from the file; a
// workbook with no opened sheet gives an empty hash.
QHash<quint64, QString> readXlsFormulaResults(const QString &path, const ReadLimits &limits)
{
    const QByteArray book = detail::xlsWorkbookStream(path);
    const detail::XlsGlobals globals = detail::xlsGlobals(book);
    const int opened = globals.opened();
    return opened < 0
        ? QHash<quint64, QString>()
        : detail::xlsCellResults(book, globals, globals.sheets.at(opened).offset, limits);
}

} // namespace sheet
