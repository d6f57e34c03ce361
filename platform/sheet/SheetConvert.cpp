/*
 * Converts the first sheet of a workbook to a UTF-8 CSV file that starts with a byte-order mark.
 * Rows come from readByteRows, and each cell is copied as is unless it holds a comma, a double
 * quote or a line break; those are replaced, and the replacements and cut cells are recorded as
 * CellChange entries. Output gathers in a buffer that is flushed to a QSaveFile about every
 * megabyte. The file is committed only when the read, the size limit and every write succeed, so a
 * failed conversion leaves any earlier file at csvPath in place.
 */
#include "platform/sheet/SheetReader.h"

#include "platform/sheet/ByteRow.h"

#include <QSaveFile>

#include <array>

// The first sheet as comma-separated text.
namespace sheet {

using namespace detail;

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
    // changes is emptied even if the read later fails; it keeps at most maxChanges entries, while
    // changed counts every change.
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
    // The three bytes of the UTF-8 byte-order mark count toward written, which is checked against
    // maxOutputBytes.
    QByteArray buffer = "\xEF\xBB\xBF";
    qint64 written = 3;
    qint64 lineNumber = 0;
    bool tooLarge = false;
    bool writeFailed = false;
    const bool ok = readByteRows(
        workbook,
        [&](const ByteRow &row) {
            ++lineNumber;
            // start marks where this row begins in buffer, so the row's own byte count can be
            // added to written while earlier rows are still unflushed.
            const qsizetype start = buffer.size();
            for (size_t c = 0; c < row.cells.size(); ++c) {
                if (c)
                    buffer += ',';
                const QByteArrayView cell = row.cell(c);
                if (row.cells[c].cut)
                    note(lineNumber, int(c), CellChange::Cut);
                // The scan for special bytes lets most cells be appended in a single copy.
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
                // A CR LF pair becomes one blank, and a lone CR or LF also becomes one: "a\r\nb"
                // gives "a b".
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
            // Returning false from the callback stops the reader; tooLarge tells this stop apart
            // from a failure of the read itself.
            if (written > limits.maxOutputBytes) {
                tooLarge = true;
                return false;
            }
            // Flushing once the buffer reaches 1 << 20 bytes keeps memory bounded however large
            // the sheet is.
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
    // The rest of the buffer is written only after a read that ended without a stop.
    if (ok && !tooLarge && !writeFailed && out.write(buffer) != buffer.size())
        writeFailed = true;
    if (!ok || tooLarge || writeFailed) {
        out.cancelWriting();
        // A size or write failure replaces whatever the reader put into error.
        if (tooLarge && error)
            *error = {ReadError::TooLarge, QString(), ReadError::OutputSize, limits.maxOutputBytes};
        if (writeFailed && error)
            *error = {ReadError::WriteFailed, out.errorString()};
        return false;
    }
    // commit replaces the file at csvPath only here; out.error() also catches any write error that
    // the size comparisons did not show.
    if (out.error() != QFileDevice::NoError || !out.commit()) {
        if (error)
            *error = {ReadError::WriteFailed, out.errorString()};
        return false;
    }
    // changeCount is set only on success and includes changes past maxChanges.
    if (changeCount)
        *changeCount = changed;
    return true;
}

} // namespace sheet
