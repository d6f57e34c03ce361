/*
 * Sends a workbook path to the .xlsx or .xls reader after checking its first bytes, and converts
 * between the two readers' row forms. The .xlsx reader yields UTF-8 ByteRows, and the .xls reader
 * yields string lists with RowNotes. readByteRows turns .xls rows into ByteRows for the CSV
 * conversion, while readFirstSheet and readFirstRows turn .xlsx rows into string lists with notes
 * on cut columns. Each entry goes through bookKind, which resets error or fills it, so a file that
 * is unreadable or not a workbook returns false with that error.
 */
#include "platform/sheet/SheetReader.h"

#include "platform/sheet/ByteRow.h"
#include "platform/sheet/XlsReader.h"
#include "platform/sheet/XlsxReader.h"

#include <QFile>

// The entry: tells the kind of workbook by its first bytes and hands it to its reader.
namespace sheet {

using namespace detail;

namespace {

enum class BookKind { Unreadable, Xlsx, Xls, Other };

BookKind bookKind(const QString &path, ReadError *error)
{
    // error is reset first, so a successful call leaves no stale error from an earlier one.
    if (error)
        *error = ReadError();
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        if (error)
            *error = {ReadError::Unreadable, f.errorString()};
        return BookKind::Unreadable;
    }
    // Eight bytes cover both signatures, a zip archive and a compound file; a shorter file matches
    // neither and is reported as NotWorkbook.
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

} // namespace

namespace detail {

bool readByteRows(const QString &path, const ByteRowFn &onRow, ReadError *error,
                  const ReadLimits &limits, const Progress &progress)
{
    switch (bookKind(path, error)) {
    case BookKind::Xlsx:
        return readXlsx(path, onRow, error, limits, progress);
    case BookKind::Xls:
        break;
    case BookKind::Unreadable:
    case BookKind::Other:
        return false;
    }
    // One ByteRow is reused for every .xls row, and its text and cells are cleared each time, so
    // onRow sees only the current row.
    ByteRow row;
    qint64 rows = 0;
    bool cancelled = false;
    const bool ok = readXls(
        path,
        [&](const QStringList &cells, const RowNotes &notes) {
            // progress is asked every 1024 rows, and a false answer stops the .xls reader by
            // returning false from the callback.
            if (progress && ++rows % 1024 == 0 && !progress(rows, 0)) {
                cancelled = true;
                return false;
            }
            row.text.clear();
            row.cells.clear();
            for (int c = 0; c < cells.size(); ++c) {
                const QByteArray utf8 = cells.at(c).toUtf8();
                // Each cell's offset is the text's length before its bytes are appended: cells
                // "ab" and "c" give from 0 size 2 and from 2 size 1 over the text "abc".
                row.cells.push_back({row.text.size(), utf8.size(), notes.cutColumns.contains(c)});
                row.text += utf8;
            }
            return onRow(row);
        },
        error, limits, progress);
    // Cancelled replaces whatever the .xls reader set after the callback returned false.
    if (cancelled && error)
        *error = {ReadError::Cancelled, QString()};
    return ok && !cancelled;
}

} // namespace detail

bool readFirstSheet(const QString &path, const NotedRowFn &onRow, ReadError *error,
                    const ReadLimits &limits)
{
    switch (bookKind(path, error)) {
    case BookKind::Xlsx: {
        // cells and notes are built once and cleared for each row, so onRow gets fresh contents on
        // every call.
        QStringList cells;
        RowNotes notes;
        return readXlsx(
            path,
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
            error, limits);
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
    case BookKind::Xlsx:
        return readXlsxHead(
            path, maxRows,
            [&](const ByteRow &row) {
                cells.clear();
                notes.cutColumns.clear();
                for (size_t c = 0; c < row.cells.size(); ++c) {
                    cells << QString::fromUtf8(row.cell(c));
                    if (row.cells[c].cut)
                        notes.cutColumns << int(c);
                }
                // rows counts only rows that onRow accepts; with maxRows 2, the second accepted
                // row makes the callback return false, which stops the reader.
                return onRow(cells, notes) && ++rows < maxRows;
            },
            error, limits);
    case BookKind::Xls:
        // A maxRows of 0 or less returns true without opening the .xls reader, whereas the .xlsx
        // branch hands maxRows to readXlsxHead.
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
    // A plain RowFn is adapted by dropping the notes, so cut cells reach it without a mark.
    return readFirstSheet(
        path, [&onRow](const QStringList &cells, const RowNotes &) { return onRow(cells); }, error,
        limits);
}

} // namespace sheet
