// The spreadsheet reader: .xlsx packages (zip, workbook relations, shared strings, the
// sheet's XML) and .xls compound files, told apart by their first bytes, and the
// conversion of the first sheet to comma-separated text. Of an .xls file only our own
// reader of its sheets, number formats and cell results is tried: FreeXL has faults on damaged files that only
// FreeXL can mend (a read past its stack in its string conversion), and the console runs
// it in the helper program vanto-xlsread, so that they end the helper, never the console.
//
// Input: the workbook file's bytes (the reader takes a path, so they go through a file).
// Checks: rows and cells stay within the limits; a refusal names its kind; a workbook
// that reads converts to text with exactly one line per row.

#include "FuzzSupport.h"

#include "platform/sheet/SheetReader.h"
#include "platform/sheet/XlsRecords.h"

#include <QFile>

#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzz::initApp();
    sheet::setXlsHelper(QString());
    const QString path = fuzz::writeTemp(QStringLiteral("book"), data, size);

    // Limits small enough to reach them, large enough for real sheets.
    sheet::ReadLimits limits;
    limits.maxEntryBytes = 8 << 20;
    limits.maxSharedStringBytes = 4 << 20;
    limits.maxRows = 100000;
    limits.maxColumns = 1000;
    // Half the inputs are read a few bytes at a time, so that tags, entities and line ends
    // split between two reads are reached; their entries are kept small to stay fast.
    const uint8_t pick = size > 0 ? data[size / 2] : 0;
    if (pick & 1) {
        limits.inflateChunk = 1 + pick % 17;
        limits.maxEntryBytes = 256 << 10;
    }

    static const char compoundFile[] = "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1";
    if (size >= 8 && std::memcmp(data, compoundFile, 8) == 0) {
        // Every result comes from a record of its own in the file.
        FUZZ_CHECK(sheet::readXlsFormulaResults(path, limits).size() <= qsizetype(size));
        return 0;
    }

    qint64 rows = 0;
    sheet::ReadError error;
    const bool ok = sheet::readFirstSheet(
        path,
        [&](const QStringList &cells) {
            ++rows;
            FUZZ_CHECK(cells.size() <= limits.maxColumns);
            return true;
        },
        &error, limits);
    FUZZ_CHECK(rows <= limits.maxRows);
    FUZZ_CHECK(ok == (error.kind == sheet::ReadError::None));
    if (!ok)
        return 0;

    // The same sheet as text: a byte-order mark and one CR LF line per row.
    const QString csv = fuzz::tempFolder() + QStringLiteral("/book.csv");
    QFile::remove(csv);
    sheet::ReadError csvError;
    FUZZ_CHECK(sheet::convertToCsv(path, csv, &csvError, limits));
    QFile f(csv);
    FUZZ_CHECK(f.open(QIODevice::ReadOnly));
    const QByteArray text = f.readAll();
    FUZZ_CHECK(text.startsWith("\xEF\xBB\xBF"));
    FUZZ_CHECK(text.count("\r\n") == rows);
    FUZZ_CHECK(text.count('\n') == rows && text.count('\r') == rows);
    return 0;
}
