#pragma once

#include <QHash>
#include <QString>
#include <QStringList>

#include <functional>

class QIODevice;

// Reads the sheet a spreadsheet program opens on (the active sheet when it is visible,
// else the first visible one; named "first sheet" below) without a spreadsheet program:
// .xlsx (an Office Open XML package, through the system's minizip, the same library the
// spreadsheet writer uses) and .xls (BIFF, through FreeXL). The kind is told
// by the file's content, not its name. Cells come as the texts a spreadsheet program
// writes to comma-separated text: numbers as their shortest decimal ("1012345678",
// "0.5"), booleans as TRUE/FALSE, empty cells as empty texts keeping their column.
namespace sheet {

struct ReadError
{
    enum Kind {
        None,
        Unreadable, // the file cannot be opened
        NotWorkbook, // neither an .xlsx package nor an .xls compound file
        Encrypted,
        TooLarge, // an entry, a row, the sheet or the output passes the limits (see limit)
        Corrupt,
        WriteFailed, // convertToCsv: the text file cannot be written
        NoHelper, // the helper that reads .xls workbooks is missing or cannot start
        Cancelled, // convertToCsv: the progress function asked to stop
        RowOrder // a row comes after a later one (limitValue: its number)
    };
    // Which bound a TooLarge refusal met.
    enum Limit { NoLimit, EntrySize, SharedStrings, RowSize, RowCount, ColumnCount, OutputSize };
    Kind kind = None;
    QString detail; // what exactly failed, for a technician
    Limit limit = NoLimit;
    qint64 limitValue = 0; // the bound that was passed (bytes, characters, rows, columns)
    // Where the refusal was met, for the words shown to the operator (detail is for the
    // log): the part of the workbook being read, and the sheet's row and column there.
    enum Part {
        NoPart,
        Package, // the archive itself
        WorkbookPart, // the list of sheets
        RelationsPart, // where the list of sheets says each part is
        StylesPart,
        StringsPart, // the shared strings
        SheetPart,
        Helper // the .xls helper stopped or sent something it should not
    };
    Part part = NoPart;
    qint64 row = 0; // from 1; 0 when no row applies
    int column = 0; // from 1; 0 when no column applies
};

struct ReadLimits
{
    // An archive entry that expands past this is refused (a zip bomb must not fill
    // the memory or the disk).
    qint64 maxEntryBytes = qint64(1) << 30;
    // The shared strings' entry is read as it comes; what is kept of it in memory (each
    // string cut to maxCellChars) is bounded by maxSharedStringChars.
    qint64 maxSharedStringBytes = qint64(256) << 20;
    qint64 maxSharedStringChars = qint64(64) << 20;
    int maxColumns = 16384;
    int maxRows = 1048576;
    // A cell's text is kept up to this many characters; the rest is dropped while it is
    // read and the cell is reported as cut.
    int maxCellChars = 4096;
    // A row holding more characters than this (all its cells, each already cut) is refused.
    qint64 maxRowChars = qint64(2) << 20;
    // convertToCsv: the text written for the whole sheet.
    qint64 maxOutputBytes = qint64(256) << 20;
    // The .xls helper is given up when it sends nothing for this long.
    int helperQuietMs = 60000;
    // An .xlsx part is expanded and read this many bytes at a time.
    int inflateChunk = 256 * 1024;
};

// What was changed in the cells of one row: the columns (from 0) whose text was cut to
// maxCellChars.
struct RowNotes
{
    QList<int> cutColumns;
};

// How convertToCsv changed a cell so that it stays one field of one line.
struct CellChange
{
    enum Kind { Cut, Comma, Quote, LineBreak };
    qint64 line = 0; // the line of the text file, from 1 (the sheet's row)
    int column = 0; // from 0
    Kind kind = Cut;
};

// Called for each row from the first on; rows the sheet skips come as empty rows.
// Returning false stops the reading (no error).
using RowFn = std::function<bool(const QStringList &cells)>;
using NotedRowFn = std::function<bool(const QStringList &cells, const RowNotes &notes)>;

// False with *error when the file cannot be read as
// a workbook: corrupt, encrypted, not a spreadsheet, or too large when expanded.
// Numbers come formatted by their cell's style where it is a date or a time
// (yyyy-MM-dd, yyyy-MM-dd hh:mm:ss, hh:mm:ss, elapsed [h]:mm:ss), else as their value
// whatever their format shows (no thousands separators, currency or percent signs);
// ISO dates (cells of type "d") likewise. Formulas give the result the file holds, errors
// as #N/A, #DIV/0! and so on.
bool readFirstSheet(const QString &path, const RowFn &onRow, ReadError *error,
                    const ReadLimits &limits = ReadLimits());
bool readFirstSheet(const QString &path, const NotedRowFn &onRow, ReadError *error,
                    const ReadLimits &limits = ReadLimits());

// The first maxRows rows of the first sheet, as readFirstSheet gives them, reading no
// more of the workbook than they need (of an .xlsx, the sheet up to those rows and the
// shared strings up to the last one they use), so that a look at the head of a large
// workbook costs little time and memory.
bool readFirstRows(const QString &path, int maxRows, const NotedRowFn &onRow, ReadError *error,
                   const ReadLimits &limits = ReadLimits());

// Writes the first sheet as comma-separated text (UTF-8 with a byte-order mark, CR LF)
// that splits into the sheet's cells by every comma, as the import reads it: a comma
// inside a cell becomes the full-width comma U+FF0C, a double quote the full-width
// quotation mark U+FF02, a line break a blank, so no cell is quoted and each row stays one
// line. Each such change (and each cut cell) is listed in *changes when given, up to
// maxChanges of them; *changeCount counts them all. The file is written only when the
// whole sheet was read within limits.maxOutputBytes; otherwise nothing is left behind.
// progress, when given, is called now and then with how far the reading is (done of
// total, in no fixed unit; total 0 when it is not known); returning false stops the
// conversion with a Cancelled error, and nothing is written.
using Progress = std::function<bool(qint64 done, qint64 total)>;
static constexpr QChar kCellComma = QChar(0xFF0C);
static constexpr QChar kCellQuote = QChar(0xFF02);
bool convertToCsv(const QString &workbook, const QString &csvPath, ReadError *error,
                  const ReadLimits &limits = ReadLimits(), QList<CellChange> *changes = nullptr,
                  qint64 *changeCount = nullptr, qint64 maxChanges = 1000000,
                  const Progress &progress = Progress());

// .xls workbooks are read with FreeXL in a helper program (vanto-xlsread, beside this
// program unless set here), which sends the rows back through a pipe: a damaged file that
// upsets FreeXL ends the helper, never the caller. An empty path reads them in this
// process (the helper itself, and the fuzz target that tries FreeXL directly).
void setXlsHelper(const QString &path);
QString xlsHelper();

// What the helper runs: reads the .xls at path in this process and writes its rows, and
// at the end the outcome, to out. Returns the helper's exit code.
int runXlsHelper(const QString &path, const ReadLimits &limits, QIODevice *out);

// The number as the shortest decimal text that reads back as the same value, without
// exponent for everyday magnitudes and without a trailing ".0".
QString shortestDecimal(double value);

} // namespace sheet
