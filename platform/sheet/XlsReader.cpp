/*
 * Reads the opened sheet of an .xls workbook with FreeXL, either in this process (readXlsHere) or
 * through a helper program that runs runXlsHelper and streams rows back over its standard output
 * in length-prefixed frames (readXlsByHelper). readXlsHere takes FreeXL's cells, but for numbers
 * and formula cells it prefers the texts that XlsRecords parses from the workbook stream, keyed by
 * row and column. It picks the sheet FreeXL reads by matching the opened sheet's name. The helper
 * writes each row as an 'R' frame and ends with one 'E' frame carrying the ReadError fields, and
 * the parent checks every length and field before using it. helperSetting holds the helper path
 * that setXlsHelper, xlsHelper and readXls share.
 */
#include "platform/sheet/XlsReader.h"

#include "platform/sheet/CellText.h"
#include "platform/sheet/XlsRecords.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>

#include <freexl.h>

#include <optional>

namespace sheet {

using namespace detail;

namespace {

// Maps a FreeXL open result to a ReadError kind: the two header and signature codes and a missing
// workbook stream mean the file is not an .xls workbook, and every other code counts as a damaged
// one.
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

// Reads in this process and calls onRow once per row, from row 1 to FreeXL's row count, each list
// ending at its last non-empty cell. A false from onRow ends the loop and still returns true.
// Every refusal goes through failWith, which closes the FreeXL handle and records the part, row
// and column reached so far.
bool readXlsHere(const QString &path, const NotedRowFn &onRow, ReadError *error,
                 const ReadLimits &limits)
{
    const void *handle = nullptr;
    // FreeXL takes an 8-bit file name, so the path is encoded the way QFile encodes local file
    // names.
    const QByteArray local = QFile::encodeName(path);
    int rc = freexl_open(local.constData(), &handle);
    // part, atRow and atColumn move forward as the reading goes, so that failWith can report where
    // it stopped; they start at the package with no row.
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
    // opened is an index into globals.sheets. When it is negative, no name is compared and
    // FreeXL's sheet 0 is read.
    const int opened = globals.opened();
    // Our own cell texts only for the sheet FreeXL reads: when the names do not match,
    // FreeXL's first sheet without them.
    unsigned short sheetIndex = 0;
    // Stays 0 unless a name matches. xlsCellResults returns no texts for offset 0, so a mismatch
    // leaves FreeXL's own text in every cell.
    qint64 ownSheetAt = 0;
    if (opened >= 0) {
        unsigned int count = 0;
        if (freexl_get_info(handle, FREEXL_BIFF_SHEET_COUNT, &count) == FREEXL_OK) {
            // FreeXL indexes sheets by unsigned short, so at most 65536 names are compared, and
            // the first sheet with the same name wins.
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
    // From here on, failures are placed on the sheet.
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
    // Both bounds are checked on FreeXL's dimensions before any cell is read. Example: with
    // maxRows 1048576, a sheet of 1048577 rows fails with RowCount and limitValue 1048576.
    if (rows > unsigned(limits.maxRows))
        return failWith(ReadError::TooLarge, QString(), ReadError::RowCount, limits.maxRows);
    if (columns > limits.maxColumns)
        return failWith(ReadError::TooLarge, QString(), ReadError::ColumnCount, limits.maxColumns);
    // Keyed by (row << 16) | column, both from 0, the same key built below, so each cell needs one
    // lookup.
    const QHash<quint64, QString> formulas = xlsCellResults(book, globals, ownSheetAt, limits);
    QStringList cells;
    RowNotes notes;
    for (unsigned int r = 0; r < rows; ++r) {
        cells.clear();
        notes.cutColumns.clear();
        qint64 rowChars = 0;
        // lastFilled is the last non-empty column; it stays -1 for an empty row, which then comes
        // as an empty list.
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
            // Example: row 2, column 3 (both from 0) looks up (2 << 16) | 3 = 131075.
            const auto own = formulas.constFind((quint64(r) << 16) | c);
            switch (v.type) {
            // Numeric cells take our text, formatted by the cell's style, when there is one.
            // Otherwise an integer comes as itself, a double as its shortest decimal, and a date
            // or time as FreeXL's own text.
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
            // A true from keepText marks the column as cut in notes. The row total below counts
            // the text after any cut.
            if (keepText(text, limits.maxCellChars))
                notes.cutColumns << c;
            rowChars += text.size();
            // The row is refused as soon as its running total passes maxRowChars, before its
            // remaining cells are read; atColumn still names the cell that crossed the bound.
            if (rowChars > limits.maxRowChars)
                return failWith(ReadError::TooLarge, QStringLiteral("row %1").arg(r + 1),
                                ReadError::RowSize, limits.maxRowChars);
            cells << text;
            if (!text.isEmpty())
                lastFilled = c;
        }
        atColumn = 0;
        // Trailing empty cells are dropped. Example: "a", "", "b", "", "" gives lastFilled 2 and
        // keeps three cells.
        cells = cells.mid(0, lastFilled + 1);
        // A false from onRow stops the reading without an error, and the handle is still closed
        // below.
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
// A frame that announces more than 64 MiB is refused as bad before its bytes are awaited.
constexpr quint32 kMaxFrame = 64u << 20;
// Set in a cell's length word when the helper cut that cell; the other 31 bits are the byte
// length.
constexpr quint32 kCutBit = 0x80000000u;

// Appends n as four bytes, lowest first. Example: 300 becomes 2C 01 00 00.
void appendLength(QByteArray &to, quint32 n)
{
    for (int i = 0; i < 4; ++i)
        to.append(char((n >> (8 * i)) & 0xFF));
}

// Reads back the four bytes at p as appendLength wrote them; the callers make sure four bytes are
// there.
quint32 lengthAt(const char *p)
{
    quint32 n = 0;
    for (int i = 0; i < 4; ++i)
        n |= quint32(uchar(p[i])) << (8 * i);
    return n;
}

// The helper path set by setXlsHelper, held in one function-local static. Unset means the default
// path beside this program; an empty text means reading in this process.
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
    // rows counts the 'R' frames passed on. It is both the row number reported on failure and the
    // count checked against maxRows.
    qint64 rows = 0;
    // A failure of the helper itself is told with the row it had reached.
    auto fail = [error, &rows](ReadError::Kind kind, const QString &detail,
                               ReadError::Limit limit = ReadError::NoLimit, qint64 value = 0) {
        // Only a Corrupt failure, one of the helper or of its stream, is placed on the Helper part
        // at the row after the last one received. Other kinds leave part and row at their defaults
        // unless the caller sets them.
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
    // The parent's limits are passed to the helper as options, and the rows it sends are still
    // checked against them below.
    p.setArguments({QStringLiteral("--max-rows"), QString::number(limits.maxRows),
                    QStringLiteral("--max-columns"), QString::number(limits.maxColumns),
                    QStringLiteral("--max-cell-chars"), QString::number(limits.maxCellChars),
                    QStringLiteral("--max-row-chars"), QString::number(limits.maxRowChars),
                    QStringLiteral("--"), path});
    // The helper's own complaints (a sanitizer's report, say) go where ours go.
    p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    p.start(QIODevice::ReadOnly);
    // A helper that does not start within 30 s is reported as NoHelper, with Qt's reason as the
    // detail.
    if (!p.waitForStarted(30000))
        return fail(ReadError::NoHelper, QStringLiteral("%1: %2").arg(helper, p.errorString()));
    // Kills the helper and waits up to 10 s for it. It is called before each early return made
    // while the helper may still be running.
    auto stop = [&p] {
        p.kill();
        p.waitForFinished(10000);
    };
    const QString badFrame = QStringLiteral("vanto-xlsread: bad frame");

    QByteArray buffer;
    qsizetype at = 0;
    for (;;) {
        buffer += p.readAll();
        // Frames are handled while a whole head is buffered; at marks the start of the first frame
        // not yet handled.
        while (buffer.size() - at >= kFrameHead) {
            const quint32 size = lengthAt(buffer.constData() + at);
            const char tag = buffer.at(at + 4);
            // The head is checked before any wait for the body, so a garbled length never makes
            // the loop buffer more than kMaxFrame bytes.
            if (size > kMaxFrame || (tag != 'R' && tag != 'E')) {
                stop();
                return fail(ReadError::Corrupt, badFrame);
            }
            // A body that is not complete yet waits for more output, and at stays on the frame's
            // head.
            if (buffer.size() - at - kFrameHead < qsizetype(size))
                break;
            const char *data = buffer.constData() + at + kFrameHead;
            const char *end = data + size;
            at += kFrameHead + size;
            if (tag == 'E') {
                // The fixed fields take 32 bytes: kind, limit, the 8-byte value, part, column and
                // the 8-byte row. The detail is whatever follows them.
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
                // The helper writes this frame last, so it gets up to 10 s to exit before the
                // outcome is returned.
                p.waitForFinished(10000);
                if (kind == ReadError::None)
                    return true;
                // Values outside the enums are not cast. Kinds after NoHelper, Cancelled and
                // RowOrder among them, become Corrupt; an unknown limit becomes NoLimit and an
                // unknown part NoPart; a column over 65536, or a row outside 0 to maxRows, becomes
                // 0.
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
            // Each cell is a 4-byte head followed by its bytes. A head that is not whole, or a
            // length that runs past the frame, ends the reading as a bad row.
            while (data < end) {
                const qsizetype left = end - data;
                const quint32 head = left >= 4 ? lengthAt(data) : 0;
                const qsizetype n = left >= 4 ? qsizetype(head & ~kCutBit) : -1;
                if (n < 0 || n > left - 4) {
                    stop();
                    return fail(ReadError::Corrupt, QStringLiteral("vanto-xlsread: bad row"));
                }
                // A cell is noted as cut only once: either from the helper's bit, or when keepText
                // cuts it here and the bit was not set.
                if (head & kCutBit)
                    notes.cutColumns << int(cells.size());
                QString cell = QString::fromUtf8(data + 4, n);
                if (keepText(cell, limits.maxCellChars) && !(head & kCutBit))
                    notes.cutColumns << int(cells.size());
                rowChars += cell.size();
                cells << cell;
                data += 4 + n;
            }
            // rows is raised before the checks, so it holds the received row's number, from 1.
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
                // fail sets a row only for Corrupt, so the row that passed maxRowChars is set
                // here.
                if (error)
                    error->row = rows;
                return false;
            }
            // A reader that stops listening still counts as success. The helper is killed because
            // its remaining rows are not wanted.
            if (!onRow(cells, notes)) {
                stop();
                return true;
            }
        }
        // Handled bytes are dropped only once more than 1 MiB of them has collected, so the buffer
        // neither holds the whole output nor is shifted after every frame.
        if (at > (qsizetype(1) << 20)) {
            buffer.remove(0, at);
            at = 0;
        }
        // Output that is already waiting is read before deciding whether the helper has ended.
        if (p.bytesAvailable() > 0)
            continue;
        // A helper that ends without an 'E' frame, with all its output read, has failed; its crash
        // or exit code becomes the detail.
        if (p.state() == QProcess::NotRunning) {
            const QString how = p.exitStatus() == QProcess::CrashExit
                ? QStringLiteral("crashed")
                : QStringLiteral("exit code %1").arg(p.exitCode());
            return fail(ReadError::Corrupt, QStringLiteral("vanto-xlsread: %1").arg(how));
        }
        // Waited for in short steps, so that a cancel need not wait for the helper.
        QElapsedTimer quiet;
        quiet.start();
        // Each wait lasts at most 250 ms and never runs past the quiet limit. Example: with
        // helperQuietMs 60000 and 59900 ms gone, the last wait is 100 ms. The loop ends when
        // output arrives or the helper stops.
        while (!p.waitForReadyRead(int(qBound(
                   qint64(1), qint64(limits.helperQuietMs) - quiet.elapsed(), qint64(250)))) &&
               p.state() != QProcess::NotRunning) {
            // progress gets the rows read so far and a total of 0, since the helper sends no row
            // count.
            if (progress && !progress(rows, 0)) {
                stop();
                return fail(ReadError::Cancelled, QString());
            }
            // A helper silent for helperQuietMs is killed and reported as Corrupt. The timer
            // starts again on each pass of the outer loop, that is, after output arrives.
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

// Returns the path set by setXlsHelper whenever one was set, even an empty one. Otherwise it
// returns vanto-xlsread beside this program's executable, with .exe on Windows.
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

// The helper side of the pipe. It reads the .xls in this process and writes each row as an 'R'
// frame, then one 'E' frame, in the layout readXlsByHelper parses. It returns 1 when any write to
// out failed, else 0.
int runXlsHelper(const QString &path, const ReadLimits &limits, QIODevice *out)
{
    bool written = true;
    // Once a write fails, written stays false, and the && keeps every later frame from being
    // written at all.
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
                // The cut bit is set in the length word of each column that notes lists.
                appendLength(row,
                             quint32(utf8.size()) | (notes.cutColumns.contains(c) ? kCutBit : 0u));
                row += utf8;
            }
            return frame('R', row); // a reader that stopped listening ends the work
        },
        &error, limits);
    // When the reader stopped on a failed write, no outcome frame is tried.
    if (!written)
        return 1;
    QByteArray outcome;
    // On success, kind, limit, part and column are written as 0, while limitValue, row and detail
    // come from the untouched default error, so they are 0 and empty too.
    appendLength(outcome, ok ? quint32(ReadError::None) : quint32(error.kind));
    appendLength(outcome, ok ? 0u : quint32(error.limit));
    // Each 64-bit value is split into its low and high 32-bit words, low first, as readXlsByHelper
    // joins them.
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

namespace detail {

// An empty helper path reads in this process, and any other path starts that helper; progress is
// used only on the helper path.
bool readXls(const QString &path, const NotedRowFn &onRow, ReadError *error,
             const ReadLimits &limits, const Progress &progress)
{
    const QString helper = xlsHelper();
    if (helper.isEmpty())
        return readXlsHere(path, onRow, error, limits);
    return readXlsByHelper(helper, path, onRow, error, limits, progress);
}

} // namespace detail

} // namespace sheet
