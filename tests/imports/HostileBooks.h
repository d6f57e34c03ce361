#pragma once

// Hostile and awkward workbooks, made by python3 (zipfile, openpyxl) at the test's
// start, imported into a job through "자료추가" (tst_imports) and through the command line
// (tst_unattended): each either gives exactly the rows a spreadsheet program's own
// comma-separated text gives, or is refused with its Korean reason, storing nothing.

#include <QFile>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTest>

#include <tuple>

namespace hostile {

struct Book
{
    QString file; // its name in the test's folder
    QString script; // python3: writes the workbook to sys.argv[1]; empty: copy `copy`
    QString copy;
    QStringList rows; // the job's rows after the import, "number|infor1|…|infor4"
    QString refusal; // words of the Korean reason when the workbook is refused
    QStringList report; // words the rejected-line report holds
};

inline const QString zipHead = QStringLiteral(
    "import sys, zipfile\n"
    "NS = 'xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"'\n"
    "R = 'http://schemas.openxmlformats.org/officeDocument/2006/relationships'\n"
    "def package(path, sheet, strings=None, target='worksheets/sheet1.xml'):\n"
    "    z = zipfile.ZipFile(path, 'w', zipfile.ZIP_DEFLATED)\n"
    "    z.writestr('xl/workbook.xml', '<workbook %s xmlns:r=\"%s\"><sheets><sheet name=\"a\" "
    "sheetId=\"1\" r:id=\"rId1\"/></sheets></workbook>' % (NS, R))\n"
    "    rels = '<Relationship Id=\"rId1\" Type=\"%s/worksheet\" Target=\"%s\"/>' % (R, target)\n"
    "    if strings is not None:\n"
    "        rels += '<Relationship Id=\"rId2\" Type=\"%s/sharedStrings\" "
    "Target=\"sharedStrings.xml\"/>' % R\n"
    "        z.writestr('xl/sharedStrings.xml', '<sst %s>%s</sst>' % (NS, "
    "''.join('<si><t>%s</t></si>' "
    "% s for s in strings)))\n"
    "    z.writestr('xl/_rels/workbook.xml.rels', '<Relationships>%s</Relationships>' % rels)\n"
    "    if isinstance(sheet, str):\n"
    "        z.writestr('xl/worksheets/sheet1.xml', '<worksheet "
    "%s><sheetData>%s</sheetData></worksheet>' "
    "% (NS, sheet))\n"
    "    else:\n"
    "        with z.open('xl/worksheets/sheet1.xml', 'w', force_zip64=True) as f:\n"
    "            f.write(('<worksheet %s><sheetData>' % NS).encode())\n"
    "            for part in sheet:\n"
    "                f.write(part.encode())\n"
    "            f.write(b'</sheetData></worksheet>')\n"
    "    z.close()\n");

inline QList<std::pair<const char *, Book>> books()
{
    const QString x64(64, QLatin1Char('x'));
    QList<std::pair<const char *, Book>> b;
    // A relationship whose target climbs above the package's root.
    b.append({"relationship escaping the root",
              {QStringLiteral("escape.xlsx"),
               zipHead +
                   QStringLiteral("package(sys.argv[1], '<row r=\"1\"><c r=\"A1\"><v>1012345678</v>"
                                  "</c></row>', target='../../../x')\n"),
               {},
               {},
               QStringLiteral("통합 문서가 손상되었습니다. 시트 위치 정보 부분을"),
               {}}});
    // Damage inside the parts: the reason says where, in Korean.
    const QString firstRow =
        QStringLiteral("<row r=\"1\"><c r=\"A1\"><v>1012345678</v></c></row>");
    const std::tuple<const char *, const char *, QString, QString> damaged[] = {
        {"shared string out of range", "strings.xlsx",
         QStringLiteral("package(sys.argv[1], '%1<row r=\"2\"><c r=\"A2\"><v>1012345679</v></c>"
                        "<c r=\"C2\" t=\"s\"><v>5</v></c></row>', strings=['a'])\n")
             .arg(firstRow),
         QStringLiteral("시트의 2행 3열을 읽을 수 없습니다")},
        {"row number not a number", "rownumber.xlsx",
         QStringLiteral("package(sys.argv[1], '%1<row r=\"x\"><c><v>1</v></c></row>')\n")
             .arg(firstRow),
         QStringLiteral("시트를 2행 부근에서 더 읽을 수 없습니다")},
        {"cell reference past the columns", "cellref.xlsx",
         QStringLiteral("package(sys.argv[1], '%1<row r=\"3\"><c r=\"ZZZZZ3\"><v>1</v></c></row>')\n")
             .arg(firstRow),
         QStringLiteral("시트를 3행 부근에서 더 읽을 수 없습니다")},
        {"unknown entity in the sheet", "entity.xlsx",
         QStringLiteral("package(sys.argv[1], '%1<row r=\"2\"><c r=\"B2\" t=\"str\"><v>a&nbsp;b</v></c></row>')\n")
             .arg(firstRow),
         QStringLiteral("시트를 2행 부근에서 더 읽을 수 없습니다")},
        {"sheet part missing", "nosheet.xlsx",
         QStringLiteral("package(sys.argv[1], '%1', target='worksheets/gone.xml')\n").arg(firstRow),
         QStringLiteral("통합 문서가 손상되었습니다. 시트 부분을")},
        {"unknown entity in the shared strings", "badstrings.xlsx",
         QStringLiteral("package(sys.argv[1], '%1', strings=['a&nbsp;b'])\n").arg(firstRow),
         QStringLiteral("공유 문자열 부분을 읽을 수 없습니다")},
        {"workbook listing no sheet", "nolist.xlsx",
         QStringLiteral("z = zipfile.ZipFile(sys.argv[1], 'w')\n"
                        "z.writestr('xl/workbook.xml', '<workbook %s><sheets/></workbook>' % NS)\n"
                        "z.close()\n"),
         QStringLiteral("시트 목록 부분을 읽을 수 없습니다")},
    };
    for (const auto &[name, file, script, refusal] : damaged)
        b.append({name, {QString::fromLatin1(file), zipHead + script, {}, {}, refusal, {}}});
    // A package cut in half: no central directory.
    b.append({"damaged zip",
              {QStringLiteral("cut.xlsx"),
               QStringLiteral("import sys, openpyxl\nwb = openpyxl.Workbook(); ws = wb.active\n"
                              "for i in range(200): ws.append([1012345678 + i, 'name %d' % i])\n"
                              "wb.save(sys.argv[1])\nd = open(sys.argv[1], 'rb').read()\n"
                              "open(sys.argv[1], 'wb').write(d[:len(d) // 2])\n"),
               {},
               {},
               QStringLiteral("통합 문서가 손상되었습니다"),
               {}}});
    // Text under a workbook's name.
    b.append({"text named xlsx",
              {QStringLiteral("text.xlsx"),
               QStringLiteral("import sys\nopen(sys.argv[1], 'w').write('01012345678,a\\n')\n"),
               {},
               {},
               QStringLiteral("엑셀 통합 문서(xls, xlsx)가 아니거나"),
               {}}});
    // One shared string of 1 MB in 10 columns of 100 rows: each cell is read up to its
    // bound, and the job gets the 64 characters a field holds.
    {
        QStringList rows;
        for (int i = 0; i < 100; ++i)
            rows << QStringLiteral("0101234%1|%2|%2|%2|%2").arg(5000 + i).arg(x64);
        b.append(
            {"repeated shared string",
             {QStringLiteral("repeated.xlsx"),
              zipHead +
                  QStringLiteral(
                      "cols = 'BCDEFGHIJK'\n"
                      "rows = ''.join('<row r=\"%d\"><c r=\"A%d\"><v>%d</v></c>%s</row>' % (r, r, "
                      "1012345000 + r - 1, ''.join('<c r=\"%s%d\" t=\"s\"><v>0</v></c>' % (c, r) "
                      "for c "
                      "in cols)) for r in range(1, 101))\n"
                      "package(sys.argv[1], rows, strings=['x' * (1 << 20)])\n"),
              {},
              rows,
              QString(),
              {QStringLiteral("B1 셀이 4096자를 넘어")}}});
    }
    // One cell of 200 MB in a small package.
    b.append({"one huge cell",
              {QStringLiteral("huge.xlsx"),
               zipHead +
                   QStringLiteral("def parts():\n"
                                  "    yield '<row r=\"1\"><c r=\"A1\"><v>1012345678</v></c><c "
                                  "r=\"B1\" t=\"inlineStr\"><is><t>'\n"
                                  "    for i in range(200): yield 'x' * (1 << 20)\n"
                                  "    yield '</t></is></c><c r=\"C1\" "
                                  "t=\"inlineStr\"><is><t>after</t></is></c></row>'\n"
                                  "package(sys.argv[1], parts())\n"),
               {},
               {QStringLiteral("01012345678|%1|after||").arg(x64)},
               QString(),
               {QStringLiteral("B1 셀이 4096자를 넘어")}}});
    // Cells within their bound that together pass the bound of the converted text.
    b.append({"output past the limit",
              {QStringLiteral("wide.xlsx"),
               zipHead +
                   QStringLiteral("cells = ''.join('<c t=\"s\"><v>0</v></c>' for c in range(250))\n"
                                  "rows = ['<row><c><v>%d</v></c>%s</row>' % (1012345678 + r, "
                                  "cells) for r in range(300)]\n"
                                  "package(sys.argv[1], rows, strings=['y' * 4000])\n"),
               {},
               {},
               QStringLiteral("변환한 내용이 256메가바이트를 넘어"),
               {}}});
    // Dates and times by their cell's style, as a spreadsheet program writes them.
    b.append({"date and time styles",
              {QStringLiteral("dates.xlsx"),
               QStringLiteral(
                   "import sys, datetime, openpyxl\nwb = openpyxl.Workbook(); ws = wb.active\n"
                   "ws.append([1012345678, datetime.date(2024, 1, 15), datetime.datetime(2024, 1, "
                   "15, 13, 45, 30),"
                   " datetime.time(8, 30), 45306])\n"
                   "ws['E1'].number_format = 'mm-dd-yy'\n"
                   "ws.append([1012345679, 45306.5, 1.5, 'text', 0.25])\n"
                   "ws['B2'].number_format = 'yyyy\"년\" m\"월\" d\"일\" h:mm'\n"
                   "ws['C2'].number_format = '0.00'\nws['E2'].number_format = '[h]:mm:ss'\n"
                   "wb.save(sys.argv[1])\n"),
               {},
               {QStringLiteral("01012345678|2024-01-15|2024-01-15 13:45:30|08:30:00|2024-01-15"),
                QStringLiteral("01012345679|2024-01-15 12:00:00|1.5|text|6:00:00")},
               QString(),
               {}}});
    // Formulas with the results the file holds.
    b.append({"formulas",
              {QStringLiteral("formulas.xlsx"),
               zipHead +
                   QStringLiteral(
                       "package(sys.argv[1], '<row r=\"1\"><c r=\"A1\"><v>1012345678</v></c>"
                       "<c r=\"B1\"><f>1+2</f><v>3</v></c><c r=\"C1\" t=\"str\"><f>A1&amp;\"x\"</f>"
                       "<v>1012345678x</v></c></row>')\n"),
               {},
               {QStringLiteral("01012345678|3|1012345678x||")},
               QString(),
               {}}});
    b.append({"xls formulas",
              {QStringLiteral("formulas.xls"),
               QString(),
               QStringLiteral(VANTO_SOURCE_DIR "/tests/imports/fixtures/formulas.xls"),
               {QStringLiteral("01012345678|3|1012345678x||")},
               QString(),
               {}}});
    // Commas and double quotes inside cells: each cell stays one field.
    b.append(
        {"commas inside cells",
         {QStringLiteral("commas.xlsx"),
          QStringLiteral("import sys, openpyxl\nwb = openpyxl.Workbook(); ws = wb.active\n"
                         "ws.append([1012345678, '서울, 강남구', '비고', 'say \"hi\"', 'a\\nb'])\n"
                         "wb.save(sys.argv[1])\n"),
          {},
          {QStringLiteral("01012345678|서울， 강남구|비고|say ＂hi＂|a b")},
          QString(),
          {QStringLiteral("B1 셀의 쉼표(,)를 전각 쉼표(，)로 바꾸었습니다"),
           QStringLiteral("D1 셀의 큰따옴표"), QStringLiteral("E1 셀의 줄바꿈")}}});
    return b;
}

// The ASCII letters of an operator's message after the fixed words it starts with (all of
// it when they are not there), with the names given (the workbook's, its path) and the
// names of the formats and of the .xls helper left out: the reason itself is Korean.
inline QString latinLetters(QString text, const QStringList &names)
{
    const QString fixed = QStringLiteral("Excel동작에서 에러가 발생했습니다!!!");
    if (const qsizetype at = text.indexOf(fixed); at >= 0)
        text = text.mid(at + fixed.size());
    for (const QString &name : names)
        text.remove(name);
    for (const char *word : {"vanto-xlsread", "xlsx", "xls"})
        text.remove(QLatin1String(word));
    QString letters;
    for (const QChar c : text) {
        if ((c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z'))
            letters += c;
    }
    return letters;
}

// Writes the workbook; an empty text when it is there.
inline QString make(const Book &book, const QString &path)
{
    QFile::remove(path);
    if (book.script.isEmpty())
        return QFile::copy(book.copy, path) ? QString()
                                            : QStringLiteral("cannot copy ") + book.copy;
    QProcess p;
    p.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), book.script, path});
    if (!p.waitForFinished(120000) || p.exitCode() != 0)
        return QString::fromUtf8(p.readAllStandardError());
    return QString();
}

} // namespace hostile
