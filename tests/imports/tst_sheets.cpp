// The workbook reader against LibreOffice: workbooks made by LibreOffice (.xlsx, .xls),
// openpyxl and by hand (tests/fixtures/sheets, made by make_corpus.py there), each read
// and compared cell by cell with the comma-separated text LibreOffice wrote for it; and
// the number formats, one by one, through hand-made packages.

#include "platform/sheet/SheetReader.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include "support/TestMain.h"

using namespace Qt::StringLiterals;

namespace {

const QString sheetCorpus = QStringLiteral(VANTO_SOURCE_DIR "/tests/fixtures/sheets");

// The rows of comma-separated text as LibreOffice writes it (fields in double quotes
// where needed, a doubled quote inside).
QList<QStringList> parseCsv(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    const QString text = QString::fromUtf8(f.readAll());
    QList<QStringList> rows;
    QStringList row;
    QString cell;
    bool quoted = false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (quoted) {
            if (c == u'"' && i + 1 < text.size() && text.at(i + 1) == u'"') {
                cell += u'"';
                ++i;
            } else if (c == u'"') {
                quoted = false;
            } else {
                cell += c;
            }
        } else if (c == u'"') {
            quoted = true;
        } else if (c == u',') {
            row << cell;
            cell.clear();
        } else if (c == u'\n') {
            row << cell;
            rows << row;
            row.clear();
            cell.clear();
        } else if (c != u'\r') {
            cell += c;
        }
    }
    if (!cell.isEmpty() || !row.isEmpty())
        rows << (row << cell);
    return rows;
}

QString cellAt(const QList<QStringList> &rows, qsizetype r, qsizetype c)
{
    return r < rows.size() && c < rows.at(r).size() ? rows.at(r).at(c) : QString();
}

// A value LibreOffice writes as a date or a time when told to write values, not what
// cells show: "MM/DD/YYYY", "YYYY-MM-DD", either with " hh:mm:ss", "hh:mm:ss AM", or an
// elapsed "H:mm:ss". Gives its date ("yyyy-MM-dd", empty when it has none) and its time
// of the day ("hh:mm:ss", empty when it has none); false when it is none of these.
bool libreOfficeDate(const QString &raw, QString *date, QString *time)
{
    static const QRegularExpression form(
        uR"(^(?:(\d\d)/(\d\d)/(\d{4})|(\d{4})-(\d\d)-(\d\d))?(?: ?(-?\d+):(\d\d):(\d\d)(?: (AM|PM))?)?$)"_s);
    const QRegularExpressionMatch m = form.match(raw);
    if (raw.isEmpty() || !m.hasMatch())
        return false;
    *date = !m.captured(3).isEmpty() ? u"%1-%2-%3"_s.arg(m.captured(3), m.captured(1), m.captured(2))
        : !m.captured(4).isEmpty()   ? u"%1-%2-%3"_s.arg(m.captured(4), m.captured(5), m.captured(6))
                                     : QString();
    time->clear();
    if (!m.captured(7).isEmpty()) {
        int hours = m.captured(7).toInt();
        if (m.captured(10) == u"AM"_s && hours == 12)
            hours = 0;
        else if (m.captured(10) == u"PM"_s && hours < 12)
            hours += 12;
        hours = ((hours % 24) + 24) % 24;
        *time = u"%1:%2:%3"_s.arg(hours, 2, 10, QChar(u'0')).arg(m.captured(8), m.captured(9));
    }
    return true;
}

bool plainNumber(const QString &text)
{
    static const QRegularExpression number(uR"(^-?\d+(\.\d+)?$)"_s);
    return number.match(text).hasMatch();
}

bool errorText(const QString &text)
{
    static const QRegularExpression error(uR"(^(#(NULL!|DIV/0!|VALUE!|REF!|NAME\?|NUM!|N/A)|Err:\d+)$)"_s);
    return error.match(text).hasMatch();
}

// Why our cell may differ from what LibreOffice shows, the README's list: empty when it
// may not. shown: LibreOffice's cell as shown; raw: as a value; ours: the reader's;
// label: the text in column A of the row (the corpus names each row's format there).
QString allowedDifference(const QString &shown, const QString &raw, const QString &ours,
                          const QString &label)
{
    // A number is written as its value, whatever its format shows: no thousands
    // separators (a comma would split the field), currency or percent signs, rounding,
    // added zeros or texts.
    if (plainNumber(ours) && ours == raw)
        return u"value"_s;
    bool percent = false;
    const double hundredfold = raw.endsWith(u'%') ? raw.chopped(1).toDouble(&percent) : 0;
    if (plainNumber(ours) && percent && qFuzzyCompare(ours.toDouble() * 100 + 1, hundredfold + 1))
        return u"value of a percentage"_s;
    // A date or a time is written in one layout, yyyy-MM-dd hh:mm:ss, whatever its format.
    QString date;
    QString time;
    if (libreOfficeDate(raw, &date, &time) && !ours.isEmpty()) {
        const QString both = (date + u' ' + time).trimmed();
        if (ours == both || ours == date || ours == time ||
            (date.isEmpty() && ours == u"1899-12-30 "_s + time))
            return u"date layout"_s;
    }
    // An elapsed time ([h]:mm:ss) LibreOffice cannot show (#FMT) is written in hours.
    if (shown == u"#FMT"_s && libreOfficeDate(raw, &date, &time) && !date.isEmpty()) {
        const qint64 days = QDate(1899, 12, 30).daysTo(QDate::fromString(date, u"yyyy-MM-dd"_s));
        if (ours == u"%1:%2"_s.arg(days * 24 + time.left(2).toInt()).arg(time.mid(3)))
            return u"elapsed time"_s;
    }
    // An error is the one the file holds: LibreOffice shows its own codes (Err:502) or
    // the result of its own recalculation.
    if (errorText(shown) && errorText(ours))
        return u"error code"_s;
    // A boolean of an .xls is TRUE or FALSE, as in an .xlsx (LibreOffice: 1 or 0).
    if ((ours == u"TRUE"_s && raw == u"1"_s) || (ours == u"FALSE"_s && raw == u"0"_s))
        return u"boolean"_s;
    // The built-in formats 34 and 35, which no workbook defines, are dates as a Korean
    // spreadsheet program shows them (LibreOffice: times).
    static const QRegularExpression isoDate(uR"(^-?\d{4}-\d\d-\d\d$)"_s);
    if ((label == u"id 34"_s || label == u"id 35"_s) && isoDate.match(ours).hasMatch() &&
        libreOfficeDate(raw, &date, &time))
        return u"Korean built-in date"_s;
    return QString();
}

// Writes a package with one row: a cell per value, all in the custom number format
// `code` (or, when code is a number, in that built-in format id).
QString runPython(const QString &script, const QStringList &args)
{
    QProcess p;
    p.start(u"/usr/bin/python3"_s, QStringList {u"-c"_s, script} + args);
    if (!p.waitForFinished(60000) || p.exitCode() != 0)
        return QString::fromUtf8(p.readAllStandardError()) + u" (exit %1)"_s.arg(p.exitCode());
    return QString();
}

const QString formatBook = QStringLiteral(
    "import sys, zipfile\n"
    "from xml.sax.saxutils import quoteattr, escape\n"
    "NS = 'xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"'\n"
    "R = 'http://schemas.openxmlformats.org/officeDocument/2006/relationships'\n"
    "code, cell = sys.argv[2], sys.argv[3]\n"
    "fid = int(code) if code.isdigit() else 164\n"
    "fmts = '' if code.isdigit() else '<numFmts count=\"1\"><numFmt numFmtId=\"164\" "
    "formatCode=%s/></numFmts>' % quoteattr(code)\n"
    "z = zipfile.ZipFile(sys.argv[1], 'w', zipfile.ZIP_DEFLATED)\n"
    "z.writestr('xl/workbook.xml', '<workbook %s xmlns:r=\"%s\"><sheets><sheet name=\"a\" "
    "sheetId=\"1\" r:id=\"rId1\"/></sheets></workbook>' % (NS, R))\n"
    "z.writestr('xl/_rels/workbook.xml.rels', '<Relationships><Relationship Id=\"rId1\" "
    "Type=\"%s/worksheet\" Target=\"worksheets/sheet1.xml\"/><Relationship Id=\"rId2\" "
    "Type=\"%s/styles\" Target=\"styles.xml\"/></Relationships>' % (R, R))\n"
    "z.writestr('xl/styles.xml', '<styleSheet %s>%s<cellXfs count=\"2\"><xf numFmtId=\"0\"/>"
    "<xf numFmtId=\"%d\" applyNumberFormat=\"1\"/></cellXfs></styleSheet>' % (NS, fmts, fid))\n"
    "z.writestr('xl/worksheets/sheet1.xml', '<worksheet %s><sheetData><row r=\"1\">%s</row>"
    "</sheetData></worksheet>' % (NS, cell))\n"
    "z.close()\n");

} // namespace

class TestSheets : public QObject
{
    Q_OBJECT
    QTemporaryDir work;

private slots:
    void initTestCase()
    {
        sheet::setXlsHelper(QStringLiteral(VANTO_XLSREAD));
    }

    // Every workbook of the corpus, cell by cell, against LibreOffice's own text: equal,
    // or different for one of the reasons the README lists (allowedDifference).
    void libreOffice_data()
    {
        QTest::addColumn<QString>("book");
        const QStringList books =
            QDir(sheetCorpus).entryList({u"*.xlsx"_s, u"*.xls"_s}, QDir::Files, QDir::Name);
        if (books.size() < 18)
            QTest::newRow("corpus incomplete") << QString();
        for (const QString &b : books)
            QTest::newRow(qPrintable(b)) << b;
    }
    void libreOffice()
    {
        QFETCH(QString, book);
        const QList<QStringList> shown = parseCsv(sheetCorpus + u'/' + book + u".csv"_s);
        const QList<QStringList> raw = parseCsv(sheetCorpus + u'/' + book + u".raw.csv"_s);
        QVERIFY(!shown.isEmpty());
        QList<QStringList> ours;
        sheet::ReadError error;
        // FreeXL takes seconds of its own to open some .xls workbooks LibreOffice writes
        // (many formats); on a busy machine that may pass the helper's quiet bound.
        sheet::ReadLimits limits;
        limits.helperQuietMs = 600000;
        QVERIFY2(sheet::readFirstSheet(sheetCorpus + u'/' + book, [&](const QStringList &row) {
            ours << row;
            return true;
        }, &error, limits), qPrintable(error.detail));
        QStringList wrong;
        for (qsizetype r = 0; r < qMax(shown.size(), ours.size()); ++r) {
            const qsizetype columns =
                qMax(r < shown.size() ? shown.at(r).size() : 0, r < ours.size() ? ours.at(r).size() : 0);
            for (qsizetype c = 0; c < columns; ++c) {
                const QString s = cellAt(shown, r, c);
                const QString o = cellAt(ours, r, c);
                if (s != o && allowedDifference(s, cellAt(raw, r, c), o, cellAt(shown, r, 0)).isEmpty())
                    wrong << u"%1%2: LibreOffice \"%3\" (value \"%4\"), read \"%5\""_s
                                 .arg(QChar(char16_t(u'A' + c))).arg(r + 1).arg(s, cellAt(raw, r, c), o);
            }
        }
        for (const QString &w : std::as_const(wrong))
            qWarning("%s", qPrintable(w));
        QVERIFY2(wrong.isEmpty(), qPrintable(u"%1 cells differ"_s.arg(wrong.size())));
    }

    // Number formats read as spreadsheet programs read them: a code is a date or a time
    // only by letters outside quotes, escapes and brackets.
    void numberFormats_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("text");
        QTest::newRow("General, written as a custom code") << u"General"_s << u"123456"_s << u"123456"_s;
        QTest::newRow("General, small") << u"General"_s << u"3"_s << u"3"_s;
        QTest::newRow("Standard") << u"Standard"_s << u"12.5"_s << u"12.5"_s;
        QTest::newRow("text") << u"@"_s << u"100"_s << u"100"_s;
        QTest::newRow("date letters quoted") << uR"(0" days")"_s << u"3"_s << u"3"_s;
        QTest::newRow("date letter escaped") << uR"(\d0)"_s << u"3"_s << u"3"_s;
        QTest::newRow("colour with m") << u"[Magenta]0.00"_s << u"3"_s << u"3"_s;
        QTest::newRow("lone era") << u"e"_s << u"45306"_s << u"45306"_s;
        QTest::newRow("era with month and day") << u"ee-mm-dd"_s << u"45306"_s << u"2024-01-15"_s;
        QTest::newRow("scientific") << u"0.00E+00"_s << u"12.5"_s << u"12.5"_s;
        QTest::newRow("date with a text section") << u"yyyy-mm-dd;@"_s << u"45306"_s << u"2024-01-15"_s;
        QTest::newRow("korean date") << uR"([$-412]yyyy"년" m"월" d"일")"_s << u"45306.75"_s << u"2024-01-15"_s;
        QTest::newRow("minutes and seconds with tenths") << u"mm:ss.0"_s << u"0.25"_s << u"06:00:00"_s;
        QTest::newRow("hours with AM/PM") << u"h:mm AM/PM"_s << u"0.75"_s << u"18:00:00"_s;
        QTest::newRow("elapsed hours") << u"[h]:mm:ss"_s << u"3.25"_s << u"78:00:00"_s;
        QTest::newRow("elapsed, built-in 46") << u"46"_s << u"-0.25"_s << u"-6:00:00"_s;
        QTest::newRow("date before 1900") << u"yyyy-mm-dd"_s << u"-5"_s << u"1899-12-25"_s;
        QTest::newRow("date past 9999") << u"yyyy-mm-dd"_s << u"1012345678"_s << u"1012345678"_s;
        QTest::newRow("built-in date 14") << u"14"_s << u"45306"_s << u"2024-01-15"_s;
        QTest::newRow("built-in number 3") << u"3"_s << u"123456"_s << u"123456"_s;
    }
    void numberFormats()
    {
        QFETCH(QString, code);
        QFETCH(QString, value);
        QFETCH(QString, text);
        const QString book = work.filePath(u"format.xlsx"_s);
        const QString err = runPython(formatBook, {book, code, u"<c r=\"A1\" s=\"1\"><v>%1</v></c>"_s.arg(value)});
        QVERIFY2(err.isEmpty(), qPrintable(err));
        QList<QStringList> rows;
        sheet::ReadError error;
        QVERIFY2(sheet::readFirstSheet(book, [&](const QStringList &row) {
            rows << row;
            return true;
        }, &error), qPrintable(error.detail));
        QCOMPARE(rows, (QList<QStringList> {{text}}));
    }

    // Cells of type "d" hold ISO dates: written as dates, in the cell's date or time
    // format when it has one.
    void isoDates_data()
    {
        QTest::addColumn<QString>("code"); // the cell's format
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("text");
        QTest::newRow("date") << u"0"_s << u"2024-01-15"_s << u"2024-01-15"_s;
        QTest::newRow("date and time") << u"0"_s << u"2024-01-15T18:00:00"_s << u"2024-01-15 18:00:00"_s;
        QTest::newRow("with a zone and a fraction") << u"0"_s << u"2024-01-15T09:05:30.000Z"_s << u"2024-01-15 09:05:30"_s;
        QTest::newRow("time") << u"0"_s << u"09:05:30"_s << u"09:05:30"_s;
        QTest::newRow("in a date format") << u"yyyy-mm-dd"_s << u"2024-01-15T18:00:00"_s << u"2024-01-15"_s;
        QTest::newRow("in a date-time format") << u"22"_s << u"2024-01-15"_s << u"2024-01-15 00:00:00"_s;
        QTest::newRow("not a date") << u"0"_s << u"soon"_s << u"soon"_s;
    }
    void isoDates()
    {
        QFETCH(QString, code);
        QFETCH(QString, value);
        QFETCH(QString, text);
        const QString book = work.filePath(u"iso.xlsx"_s);
        const QString err = runPython(formatBook, {book, code, u"<c r=\"A1\" s=\"1\" t=\"d\"><v>%1</v></c>"_s.arg(value)});
        QVERIFY2(err.isEmpty(), qPrintable(err));
        QList<QStringList> rows;
        sheet::ReadError error;
        QVERIFY2(sheet::readFirstSheet(book, [&](const QStringList &row) {
            rows << row;
            return true;
        }, &error), qPrintable(error.detail));
        QCOMPARE(rows, (QList<QStringList> {{text}}));
    }
};

VANTO_TEST_MAIN(TestSheets)
#include "tst_sheets.moc"
