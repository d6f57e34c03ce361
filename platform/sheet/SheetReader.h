#pragma once

#include <QString>
#include <QStringList>

#include <functional>

class QIODevice;

// Reads the first (active) sheet of a workbook without a spreadsheet program:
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
        TooLarge, // an entry or the sheet passes the limits
        Corrupt,
        WriteFailed, // convertToCsv: the text file cannot be written
        NoHelper // the helper that reads .xls workbooks is missing or cannot start
    };
    Kind kind = None;
    QString detail; // what exactly failed, for the operator's box
};

struct ReadLimits
{
    // An archive entry that expands past this is refused (a zip bomb must not fill
    // the memory or the disk).
    qint64 maxEntryBytes = qint64(1) << 30;
    // Shared strings are held in memory.
    qint64 maxSharedStringBytes = qint64(256) << 20;
    int maxColumns = 16384;
    int maxRows = 1048576;
    // The .xls helper is given up when it sends nothing for this long.
    int helperQuietMs = 60000;
};

// Called for each row from the first on; rows the sheet skips come as empty rows.
// Returning false stops the reading (no error).
using RowFn = std::function<bool(const QStringList &cells)>;

// False with *error when the file cannot be read as
// a workbook: corrupt, encrypted, not a spreadsheet, or too large when expanded.
bool readFirstSheet(const QString &path, const RowFn &onRow, ReadError *error,
                    const ReadLimits &limits = ReadLimits());

// Writes the first sheet as comma-separated text (UTF-8 with a byte-order mark, CR LF):
// a cell holding a comma or a double quote is quoted as spreadsheet programs do, line
// breaks inside a cell become blanks so that each row stays one line. The file is
// replaced only when the whole sheet was read.
bool convertToCsv(const QString &workbook, const QString &csvPath, ReadError *error,
                  const ReadLimits &limits = ReadLimits());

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
