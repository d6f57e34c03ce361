/*
 * Helpers for importing a file given by path. They classify the file by its name, convert a
 * workbook's first sheet to comma-separated text through sheet::convertToCsv, and turn reader
 * errors and changed cells into Korean lines for the operator and the report. Each successful
 * conversion adds its output path to a set guarded by writtenLock. writtenByThisRun can then tell
 * files this process wrote from any other file, even when the conversion ran on another thread.
 */
#include "import/SheetImport.h"

#include "import/BulkImport.h"

#include <QDir>
#include <QFileInfo>
#include <QLocale>
#include <QMutex>
#include <QSet>

namespace import {

namespace {

// The converted files this run wrote; a conversion on its own thread adds to it while
// the window thread may ask.
QSet<QString> &written()
{
    // Function-local static built on first use; every access goes through writtenLock.
    static QSet<QString> paths;
    return paths;
}
QMutex writtenLock;

QString key(const QString &path)
{
    // Paths are compared in absolute form, so a relative and an absolute spelling of one file
    // match.
    return QFileInfo(path).absoluteFilePath();
}

// "A", "B", …, "Z", "AA", …
QString columnName(int column)
{
    QString name;
    // Bijective base 26 from a zero-based column. Column 25 gives c = 26 and "Z". Column 26 gives
    // c = 27, so 'A' is added, then c = 1 adds another 'A', giving "AA".
    for (int c = column + 1; c > 0; c = (c - 1) / 26)
        name.prepend(QChar(u'A' + (c - 1) % 26));
    return name;
}

QString sizeText(qint64 bytes)
{
    const QLocale c(QLocale::English);
    // The English locale puts commas in the thousands whatever the system locale. Whole mebibytes
    // are shown from 1 MiB up, otherwise whole kibibytes, both rounded down: 1,572,864 bytes gives
    // 1 megabyte and 1,500 bytes gives 1 kilobyte.
    if (bytes >= (qint64(1) << 20))
        return QStringLiteral("%1메가바이트").arg(c.toString(bytes >> 20));
    return QStringLiteral("%1킬로바이트").arg(c.toString(bytes >> 10));
}

// The part of a workbook, as the operator is told where it is damaged.
QString partName(sheet::ReadError::Part part)
{
    // NoPart, Package and Helper break out of the switch and get the compressed-structure text
    // after it.
    switch (part) {
    case sheet::ReadError::NoPart:
    case sheet::ReadError::Package:
    case sheet::ReadError::Helper:
        break;
    case sheet::ReadError::WorkbookPart:
        return QStringLiteral("시트 목록");
    case sheet::ReadError::RelationsPart:
        return QStringLiteral("시트 위치 정보");
    case sheet::ReadError::StylesPart:
        return QStringLiteral("셀 서식");
    case sheet::ReadError::StringsPart:
        return QStringLiteral("공유 문자열");
    case sheet::ReadError::SheetPart:
        return QStringLiteral("시트");
    }
    return QStringLiteral("압축 구조");
}

} // namespace

FileKind fileKindOf(const QString &path)
{
    const QString lower = path.toLower();
    // Matches anywhere in the lower-cased path, not only at the end, and text is checked first:
    // "a.xlsx.csv" is text, and "report.xlsm" counts as a sheet.
    if (lower.contains(QLatin1String(".csv")) || lower.contains(QLatin1String(".txt")))
        return FileKind::Text;
    if (lower.contains(QLatin1String(".xls")))
        return FileKind::Sheet;
    return FileKind::None;
}

QString sheetCsvPath(const QString &curDir, const QString &workbook)
{
    // For example, book.xlsx with working folder W becomes W/book.xlsx.csv.
    return QDir(curDir).filePath(QFileInfo(workbook).fileName() + QStringLiteral(".csv"));
}

void rememberWritten(const QString &path)
{
    const QString k = key(path);
    // The key is built before locking, which keeps the path work out of the locked section.
    const QMutexLocker lock(&writtenLock);
    written().insert(k);
}

bool writtenByThisRun(const QString &path)
{
    const QString k = key(path);
    const QMutexLocker lock(&writtenLock);
    return written().contains(k);
}

SheetConversion convertSheet(const QString &workbook, const QString &csvPath,
                             const sheet::ReadLimits &limits, const sheet::Progress &progress)
{
    SheetConversion c;
    c.ok = sheet::convertToCsv(workbook, csvPath, &c.error, limits, &c.changes, &c.changeCount,
                               1000000, progress);
    // Only a successful conversion is remembered, so a failed one never makes its file replaceable
    // without asking.
    if (c.ok)
        rememberWritten(csvPath);
    return c;
}

QString sheetErrorText(const sheet::ReadError &error, const QString &csvPath)
{
    const QLocale c(QLocale::English);
    // Each error kind has its own sentence. Corrupt, and any kind not returned inside the switch,
    // reaches the damage text below, and TooLarge with NoLimit gets the generic size sentence.
    switch (error.kind) {
    case sheet::ReadError::None:
        return QString();
    case sheet::ReadError::Unreadable:
        return QStringLiteral("화일을 열 수 없습니다. 화일이 있는지, 읽을 권한이 있는지 "
                              "확인하십시오.");
    case sheet::ReadError::NotWorkbook:
        return QStringLiteral("엑셀 통합 문서(xls, xlsx)가 아니거나 암호가 걸린 문서입니다.");
    case sheet::ReadError::Encrypted:
        return QStringLiteral("암호가 걸린 통합 문서입니다.");
    case sheet::ReadError::TooLarge:
        switch (error.limit) {
        case sheet::ReadError::EntrySize:
            return QStringLiteral("통합 문서의 %1 부분이 압축을 풀면 %2를 넘어 읽지 않았습니다.")
                .arg(partName(error.part), sizeText(error.limitValue));
        case sheet::ReadError::SharedStrings:
            return QStringLiteral("통합 문서의 글자가 모두 %1자를 넘어 읽지 않았습니다.")
                .arg(c.toString(error.limitValue));
        case sheet::ReadError::RowSize:
            // A known row (row > 0) is named; otherwise the text speaks of one row in general.
            return (error.row > 0 ? QStringLiteral("%1행의 글자가").arg(c.toString(error.row))
                                  : QStringLiteral("한 행의 글자가")) +
                QStringLiteral(" %1자를 넘어 읽지 않았습니다.").arg(c.toString(error.limitValue));
        case sheet::ReadError::RowCount:
            return QStringLiteral("행이 %1개를 넘어 읽지 않았습니다.")
                .arg(c.toString(error.limitValue));
        case sheet::ReadError::ColumnCount:
            return QStringLiteral("열이 %1개를 넘어 읽지 않았습니다.")
                .arg(c.toString(error.limitValue));
        case sheet::ReadError::OutputSize:
            return QStringLiteral("변환한 내용이 %1를 넘어 가져오지 않았습니다. 통합 문서를 "
                                  "나누어 가져오십시오.")
                .arg(sizeText(error.limitValue));
        case sheet::ReadError::NoLimit:
            break;
        }
        return QStringLiteral("통합 문서가 너무 커서 읽지 않았습니다.");
    case sheet::ReadError::NoHelper:
        return QStringLiteral("엑셀(xls) 화일을 읽는 도우미 프로그램(vanto-xlsread)을 실행할 수 "
                              "없습니다. 프로그램 폴더를 확인하십시오.");
    case sheet::ReadError::Cancelled:
        return QStringLiteral("통합 문서의 변환을 취소하였습니다.");
    case sheet::ReadError::WriteFailed:
        return QStringLiteral("변환한 화일(%1)을 쓸 수 없습니다. %2")
            .arg(QFileInfo(csvPath).fileName(), folderNotWritableText(QFileInfo(csvPath).path()));
    case sheet::ReadError::RowOrder:
        // In this case limitValue carries the row number that is out of order.
        return QStringLiteral("통합 문서의 행이 순서대로 저장되어 있지 않아 읽지 않았습니다(%1행이 "
                              "뒤에 있습니다). 스프레드시트 프로그램에서 열어 다시 저장한 뒤 "
                              "가져오십시오.")
            .arg(c.toString(error.limitValue));
    case sheet::ReadError::Corrupt:
        break;
    }
    // Where the damage was met, by the part of the workbook and the row and column.
    const QString damaged = QStringLiteral("통합 문서가 손상되었습니다.");
    // Helper stops always name at least row 1, even when the row is 0.
    if (error.part == sheet::ReadError::Helper)
        return damaged +
            QStringLiteral(" 엑셀(xls) 화일을 읽는 도우미 프로그램이 %1행을 읽다가 멈추었습니다.")
                .arg(c.toString(qMax<qint64>(1, error.row)));
    // Sheet damage names the row and column when both are known, only the row when the column is
    // 0, and falls through to the part text when the row is 0.
    if (error.part == sheet::ReadError::SheetPart && error.row > 0) {
        if (error.column > 0)
            return damaged +
                QStringLiteral(" 시트의 %1행 %2열을 읽을 수 없습니다.")
                    .arg(c.toString(error.row), c.toString(error.column));
        return damaged +
            QStringLiteral(" 시트를 %1행 부근에서 더 읽을 수 없습니다.").arg(c.toString(error.row));
    }
    if (error.part == sheet::ReadError::NoPart)
        return damaged;
    return damaged + QStringLiteral(" %1 부분을 읽을 수 없습니다.").arg(partName(error.part));
}

QString cellChangeText(const sheet::CellChange &change)
{
    const QString cell = columnName(change.column) + QString::number(change.line);
    switch (change.kind) {
    case sheet::CellChange::Cut:
        return QStringLiteral("%1 셀이 %2자를 넘어 앞부분만 읽었습니다")
            .arg(cell)
            .arg(sheet::ReadLimits().maxCellChars);
    case sheet::CellChange::Comma:
        return QStringLiteral("%1 셀의 쉼표(,)를 전각 쉼표(，)로 바꾸었습니다").arg(cell);
    case sheet::CellChange::Quote:
        return QStringLiteral("%1 셀의 큰따옴표(\")를 전각 따옴표(＂)로 바꾸었습니다").arg(cell);
    case sheet::CellChange::LineBreak:
        return QStringLiteral("%1 셀의 줄바꿈을 빈칸으로 바꾸었습니다").arg(cell);
    }
    return QString();
}

} // namespace import
