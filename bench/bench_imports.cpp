// Benchmark of the bulk imports; run through bench/run_imports, which times the
// reference (LOAD DATA LOCAL INFILE of the cleaned rows through the mariadb client) in
// the same run and prints the ratios.
//
//   bench_imports prepare ROWS DIR     database vantodata_bench, the files in DIR
//   bench_imports calllist DIR MODE    MODE local or insert; prints seconds and peak MB
//   bench_imports inhibit DIR MODE
//   bench_imports cleanup ROWS NUMBERS the do-not-call clean-up of one job
//   bench_imports sheet DIR            calls.xlsx converted and imported as "자료추가" and
//                                      the command line do it; prints seconds (all, then
//                                      the conversion alone), peak MB and rows

#include "import/BulkImport.h"
#include "import/SheetImport.h"
#include "platform/db/Command.h"
#include "platform/db/Connection.h"
#include "platform/text/CodePage.h"
#include "support/DbFixture.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTextStream>

#include <cstdio>

#include <zip.h>

namespace {

// Reads the VmHWM line of /proc/self/status, the kernel's peak resident size of this process in
// kB, and divides by 1024 to give MB. It gives 0 when the file cannot be opened or has no such
// line. For example, "VmHWM:   204800 kB" becomes "204800 kB" after mid(6) and trimming, its first
// token is 204800, and that gives 200 MB.
double peakMegabytes()
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : f.readAll().split('\n')) {
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').first().toDouble() / 1024.0;
    }
    return 0;
}

// Runs one statement through a fresh Command on the given connection. On failure it prints both
// the statement and the server's message to stderr and returns false, so callers can chain several
// calls with || and stop at the first one that fails.
bool exec(db::Connection &c, const QString &sql)
{
    db::Command cmd(&c);
    if (!cmd.execute(sql)) {
        std::fprintf(stderr, "%s: %s\n", qPrintable(sql), qPrintable(cmd.lastError().message));
        return false;
    }
    return true;
}

QString number(int i)
{
    // Builds an 11-character number: "010" followed by eight digits. Multiplying by 7919 and
    // taking the result modulo 89999999 spreads consecutive rows over the range, and adding
    // 10000000 keeps the result at eight digits. For example, i = 0 gives 01010000000 and i = 1
    // gives 01010007919.
    return QStringLiteral("010%1").arg(10000000 + (i * 7919) % 89999999, 8, 10, QLatin1Char('0'));
}

// The same rows as calls.csv in an .xlsx package as spreadsheet programs write it: every
// text a shared string, the sheet streamed into the zip as it is made.
class BookWriter
{
public:
    // Creates a new archive at path with minizip. If the open fails, zip_ stays null, which makes
    // ok() false and makes the destructor skip zipClose.
    explicit BookWriter(const QString &path)
        : zip_(zipOpen64(QFile::encodeName(path).constData(), APPEND_STATUS_CREATE))
    {
    }
    // Closing the archive writes its central directory, so the .xlsx is only a complete package
    // once this has run.
    ~BookWriter()
    {
        if (zip_)
            zipClose(zip_, nullptr);
    }
    // ok_ is sticky. Each step below ANDs its own success into it, and once it is false the &&
    // short-circuit skips every later zip call.
    bool ok() const { return zip_ && ok_; }
    // Starts a new entry deflated at level 1, the fastest, with the zip64 flag set so that a sheet
    // of a million rows may pass 4 GB. A failed start leaves ok_ false for good.
    bool begin(const char *name)
    {
        zip_fileinfo info {};
        ok_ = ok_ &&
            zipOpenNewFileInZip64(zip_, name, &info, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED, 1,
                                  1) == ZIP_OK;
        return ok_;
    }
    // Collects the many small row strings and hands them to the zip only after more than 1 MiB (1
    // << 20 = 1,048,576 bytes) has built up. This turns them into few deflate calls while keeping
    // memory near one megabyte whatever the row count.
    void write(const QByteArray &bytes)
    {
        buffer_ += bytes;
        if (buffer_.size() > (1 << 20))
            flush();
    }
    // The flush must come before the entry is closed; otherwise up to a megabyte at the end of the
    // entry would never reach the archive.
    bool end()
    {
        flush();
        ok_ = ok_ && zipCloseFileInZip(zip_) == ZIP_OK;
        return ok_;
    }
    // Writes a whole small entry in one call, for the fixed XML parts of the package.
    bool entry(const char *name, const QByteArray &bytes)
    {
        if (!begin(name))
            return false;
        write(bytes);
        return end();
    }

private:
    // Clears the buffer whether or not the write succeeded, so after a failure the buffer stops
    // growing while ok_ blocks further writes.
    void flush()
    {
        ok_ = ok_ &&
            zipWriteInFileInZip(zip_, buffer_.constData(), unsigned(buffer_.size())) == ZIP_OK;
        buffer_.clear();
    }
    zipFile zip_;
    bool ok_ = true;
    QByteArray buffer_;
};

// Escapes &, <, > and " so cell text is valid XML character data, then encodes it as UTF-8 to
// match the encoding declared in each part's header.
QByteArray escaped(const QString &text)
{
    return text.toHtmlEscaped().toUtf8();
}

// Recreates the bench database with job 1, then writes the same generated rows in five forms to
// DIR: calls.csv in CP949, calls.tsv in UTF-8, inhibit.txt, inhibit.tsv and calls.xlsx. It returns
// 1 at the first failure and 0 after printing the file sizes.
int prepare(int rows, const QString &dir)
{
    testsupport::DbFixture fx(QStringLiteral("bench"));
    if (!fx.recreate()) {
        std::fprintf(stderr, "%s\n", qPrintable(fx.lastError()));
        return 1;
    }
    // Job 1 is the job every later mode uses: runImport sets jobId 1 and cleanup passes 1 to the
    // clean-up statement.
    if (!fx.exec(QStringLiteral("INSERT INTO job (Id, subject) VALUES (1,'bench')")))
        return 1;
    QDir().mkpath(dir);
    text::Encoder cp949(text::CodePage::Cp949);
    QFile csv(dir + QStringLiteral("/calls.csv"));
    QFile tsv(dir + QStringLiteral("/calls.tsv"));
    QFile dnc(dir + QStringLiteral("/inhibit.txt"));
    QFile dncTsv(dir + QStringLiteral("/inhibit.tsv"));
    if (!csv.open(QIODevice::WriteOnly) || !tsv.open(QIODevice::WriteOnly) ||
        !dnc.open(QIODevice::WriteOnly) || !dncTsv.open(QIODevice::WriteOnly))
        return 1;
    // Today's date in ISO form, written as the second column of every inhibit.tsv line.
    const QString today = QDate::currentDate().toString(Qt::ISODate);
    BookWriter book(dir + QStringLiteral("/calls.xlsx"));
    const QByteArray ns = "xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"";
    const QByteArray rel = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
    // The content-types part declares the workbook, the sheet and the shared-strings parts, so a
    // reader can identify each one.
    book.entry("[Content_Types].xml",
               "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n<Types "
               "xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\"><Default "
               "Extension=\"xml\" ContentType=\"application/xml\"/><Override "
               "PartName=\"/xl/workbook.xml\" "
               "ContentType=\"application/"
               "vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml\"/>"
               "<Override PartName=\"/xl/worksheets/sheet1.xml\" ContentType=\"application/"
               "vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml\"/><Override "
               "PartName=\"/xl/sharedStrings.xml\" ContentType=\"application/"
               "vnd.openxmlformats-officedocument.spreadsheetml.sharedStrings+xml\"/></Types>");
    // The package relationship points readers at xl/workbook.xml.
    book.entry(
        "_rels/.rels",
        "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
        "<Relationship Id=\"rId1\" Type=\"" +
            rel +
            "/officeDocument\" Target=\"xl/workbook.xml\"/>"
            "</Relationships>");
    // One sheet named "calls"; its r:id rId1 resolves through the workbook's relationships,
    // written next, to worksheets/sheet1.xml.
    book.entry("xl/workbook.xml",
               "<workbook " + ns + " xmlns:r=\"" + rel +
                   "\"><sheets><sheet name=\"calls\" sheetId=\"1\" "
                   "r:id=\"rId1\"/></sheets></workbook>");
    // rId1 must match the r:id in workbook.xml. rId2 links the shared strings that every cell
    // refers to.
    book.entry(
        "xl/_rels/workbook.xml.rels",
        "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
        "<Relationship Id=\"rId1\" Type=\"" +
            rel +
            "/worksheet\" Target=\"worksheets/sheet1.xml\"/>"
            "<Relationship Id=\"rId2\" Type=\"" +
            rel +
            "/sharedStrings\" Target=\"sharedStrings.xml\"/>"
            "</Relationships>");
    // Four base names; adding a number from 0 to 999 gives 1000 distinct name strings.
    static const QString names[] = {QStringLiteral("김민준"), QStringLiteral("이서연"),
                                    QStringLiteral("박도윤"), QStringLiteral("최지우")};
    static const QString cities[] = {
        QStringLiteral("서울시 강남구"), QStringLiteral("부산시 해운대구"),
        QStringLiteral("대구시 수성구"), QStringLiteral("인천시 연수구")};
    // Every third row (i % 3 == 0) is written in the hyphenated 3-4-4 form and the rest stay
    // plain, so each import meets both forms. For example, 01010000000 becomes 010-1000-0000.
    auto shownNumber = [](int i) {
        const QString n = number(i);
        return i % 3 == 0 ? n.left(3) + QLatin1Char('-') + n.mid(3, 4) + QLatin1Char('-') + n.mid(7)
                          : n;
    };
    // Shared strings: the cities (0-3), the codes (4-100), the names (101-1100), then the
    // number and the memo of each row.
    book.begin("xl/sharedStrings.xml");
    book.write("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n<sst " + ns + ">");
    // Each call appends one shared string, and its index is its position in call order. That is
    // why the order of the loops below fixes the numbers the sheet cells use.
    auto si = [&](const QString &text) {
        book.write("<si><t>" + escaped(text) + "</t></si>");
    };
    for (int k = 0; k < 4; ++k)
        si(cities[k]);
    // 97 codes, C0 to C96, at indices 4 to 100.
    for (int k = 0; k < 97; ++k)
        si(QStringLiteral("C%1").arg(k));
    // names[k % 4] + k sits at index 101 + k. Because 1000 is a multiple of 4, this is the same
    // text the CSV builds from names[i % 4] and i % 1000.
    for (int k = 0; k < 1000; ++k)
        si(names[k % 4] + QString::number(k));
    // Each row adds two strings, so row i's number is at index 1101 + 2i and its memo at 1102 +
    // 2i.
    for (int i = 0; i < rows; ++i) {
        si(shownNumber(i));
        si(QStringLiteral("memo %1").arg(i));
    }
    book.write("</sst>");
    book.end();
    book.begin("xl/worksheets/sheet1.xml");
    book.write("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n<worksheet " + ns +
               "><sheetData>");
    // Row references start at 1 because spreadsheet rows are 1-based; there is no header row,
    // matching the CSV.
    for (int i = 0; i < rows; ++i) {
        const QByteArray r = QByteArray::number(i + 1);
        // Columns A to E hold number, name, city, memo and code, the same order as the CSV line.
        // For example, i = 5 gives 1111, 106, 1, 1112 and 9.
        const int strings[] = {1101 + 2 * i, 101 + i % 1000, i % 4, 1102 + 2 * i, 4 + i % 97};
        QByteArray row = "<row r=\"" + r + "\">";
        // t="s" marks each cell value as a shared-string index rather than a literal.
        for (int c = 0; c < 5; ++c)
            row += "<c r=\"" + QByteArray(1, char('A' + c)) + r + "\" t=\"s\"><v>" +
                QByteArray::number(strings[c]) + "</v></c>";
        book.write(row + "</row>");
    }
    book.write("</sheetData></worksheet>");
    book.end();
    // Checked once at the end because a failure in any earlier entry has already set ok_ to false.
    if (!book.ok()) {
        std::fprintf(stderr, "calls.xlsx: cannot be written\n");
        return 1;
    }
    // The text files get the same rows as the workbook, generated by the same formulas.
    for (int i = 0; i < rows; ++i) {
        const QString n = number(i);
        const QString shown = i % 3 == 0
            ? n.left(3) + QLatin1Char('-') + n.mid(3, 4) + QLatin1Char('-') + n.mid(7)
            : n;
        const QString name = names[i % 4] + QString::number(i % 1000);
        const QString city = cities[i % 4];
        const QString memo = QStringLiteral("memo %1").arg(i);
        const QString code = QStringLiteral("C%1").arg(i % 97);
        csv.write(
            cp949.encode(QStringLiteral("%1,%2,%3,%4,%5\r\n").arg(shown, name, city, memo, code)));
        // The TSV carries the unhyphenated number between a leading 1 and three trailing zero
        // columns, in UTF-8.
        tsv.write(QStringLiteral("1\t%1\t%2\t%3\t%4\t%5\t0\t0\t0\n")
                      .arg(n, name, city, memo, code)
                      .toUtf8());
        // toLatin1 is lossless here because numbers and hyphens are plain ASCII.
        dnc.write((shown + QStringLiteral("\r\n")).toLatin1());
        dncTsv.write((n + QLatin1Char('\t') + today + QStringLiteral("\t0\n")).toLatin1());
    }
    std::printf("prepared %d rows in %s (calls.csv %.1f MB, calls.xlsx %.1f MB)\n", rows,
                qPrintable(dir), double(csv.size()) / 1048576.0,
                double(QFileInfo(dir + QStringLiteral("/calls.xlsx")).size()) / 1048576.0);
    return 0;
}

// Empties the target table so every run starts from nothing, then imports DIR/calls.csv or
// DIR/inhibit.txt into job 1. Local loading is allowed only when MODE is "local". The timer covers
// the conversion (for a workbook), the read and the import, but not connecting or truncating. It
// prints seconds, peak MB, rows added, step count and the load method; for a workbook it prints
// the conversion seconds instead of the step count.
int runImport(bool callList, const QString &dir, const QString &mode, bool workbook = false)
{
    testsupport::DbFixture fx(QStringLiteral("bench"));
    db::Connection c;
    if (!c.open(fx.serverSettings())) {
        std::fprintf(stderr, "%s\n", qPrintable(c.lastError().message));
        return 1;
    }
    if (!exec(c,
              callList ? QStringLiteral("TRUNCATE TABLE calldata")
                       : QStringLiteral("TRUNCATE TABLE inhibit")))
        return 1;
    import::Options o;
    o.target = callList ? import::Target::CallList : import::Target::Inhibit;
    o.jobId = 1;
    o.allowLocalLoad = mode == QLatin1String("local");
    o.reportFolder = dir + QStringLiteral("/rec");
    QString path = dir + (callList ? QStringLiteral("/calls.csv") : QStringLiteral("/inhibit.txt"));
    QElapsedTimer t;
    t.start();
    double converting = 0;
    if (workbook) {
        // What "자료추가" and the command line do with a workbook.
        const QString book = dir + QStringLiteral("/calls.xlsx");
        path = dir + QStringLiteral("/calls-converted.csv");
        // Converts the workbook to CSV first. The conversion's cell changes and the workbook's
        // file name go into the options so the import's report refers to the workbook.
        const import::SheetConversion conversion = import::convertSheet(book, path);
        if (!conversion.ok) {
            std::fprintf(stderr, "%s\n",
                         qPrintable(import::sheetErrorText(conversion.error, path)));
            return 1;
        }
        o.cellChanges = conversion.changes;
        o.reportName = QFileInfo(book).fileName();
        // The conversion's share of the time, taken from the same timer before the import starts.
        converting = t.nsecsElapsed() / 1e9;
    }
    import::BulkImport b(&c, o);
    if (!b.readFile(path))
        return 1;
    int steps = 0;
    // The callback only counts progress steps and returns true on each one.
    const import::Result &r = b.run([&](const import::Step &) {
        ++steps;
        return true;
    });
    const double seconds = t.nsecsElapsed() / 1e9;
    // A failed import prints its error and no figures.
    if (r.failed) {
        std::fprintf(stderr, "%s\n", qPrintable(r.error.message));
        return 1;
    }
    if (workbook)
        std::printf("%.3f %.3f %.0f %lld %s\n", seconds, converting, peakMegabytes(), r.added,
                    r.localLoad ? "local" : "insert");
    else
        std::printf("%.3f %.0f %lld %d %s\n", seconds, peakMegabytes(), r.added, steps,
                    r.localLoad ? "local" : "insert");
    return 0;
}

// Fills job 1 with ROWS numbers and the do-not-call table with NUMBERS numbers spaced so that
// about half fall inside the job, then times only the clean-up statement. It prints seconds and
// rows affected.
int cleanup(int rows, int numbers)
{
    testsupport::DbFixture fx(QStringLiteral("bench"));
    db::Connection c;
    db::ConnectionSettings settings = fx.serverSettings();
    settings.readTimeoutSeconds =
        600; // filling the tables takes longer than a statement of the console
    if (!c.open(settings))
        return 1;
    // A job of `rows` numbers and a list of `numbers`, half of which are in the job.
    if (!exec(c, QStringLiteral("TRUNCATE TABLE calldata")) ||
        !exec(c, QStringLiteral("TRUNCATE TABLE inhibit")) ||
        !exec(c,
              QStringLiteral("INSERT INTO calldata (jobIndex, number) SELECT 1, "
                             "CONCAT('010', LPAD(seq, 8, '0')) FROM seq_1_to_%1")
                  .arg(rows)) ||
        !exec(c,
              QStringLiteral(
                  "INSERT INTO inhibit (number) SELECT CONCAT('010', LPAD(seq * %1, 8, '0')) "
                  "FROM seq_1_to_%2")
                  .arg(rows / numbers * 2 > 0 ? rows / numbers * 2 : 1)
                  .arg(numbers)))
        return 1;
    // The timer starts after the tables are filled, so only the clean-up statement is measured.
    QElapsedTimer t;
    t.start();
    db::Command cmd(&c);
    if (!cmd.execute(import::inhibitCleanupSql(), {1})) {
        std::fprintf(stderr, "%s\n", qPrintable(cmd.lastError().message));
        return 1;
    }
    std::printf("%.3f %lld\n", t.nsecsElapsed() / 1e9, cmd.rowsAffected());
    return 0;
}

} // namespace

// Dispatches on the first argument after checking the argument count, so at() never reads past the
// end. "sheet" always imports in local mode from the workbook. An unknown command prints usage and
// returns 2, distinct from 1 for a failed run.
int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList a = app.arguments();
    if (a.size() >= 4 && a.at(1) == QLatin1String("prepare"))
        return prepare(a.at(2).toInt(), a.at(3));
    if (a.size() >= 4 && a.at(1) == QLatin1String("calllist"))
        return runImport(true, a.at(2), a.at(3));
    if (a.size() >= 4 && a.at(1) == QLatin1String("inhibit"))
        return runImport(false, a.at(2), a.at(3));
    if (a.size() >= 3 && a.at(1) == QLatin1String("sheet"))
        return runImport(true, a.at(2), QStringLiteral("local"), true);
    if (a.size() >= 4 && a.at(1) == QLatin1String("cleanup"))
        return cleanup(a.at(2).toInt(), a.at(3).toInt());
    std::fprintf(stderr,
                 "usage: bench_imports prepare ROWS DIR | calllist DIR local|insert | "
                 "inhibit DIR local|insert | sheet DIR | cleanup ROWS NUMBERS\n");
    return 2;
}
