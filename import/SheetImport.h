#pragma once

#include "platform/sheet/SheetReader.h"

#include <QList>
#include <QString>

// What "자료추가" and the unattended import share about the file they are given: its kind
// by name, the conversion of a workbook to comma-separated text, and the Korean words
// for a workbook that cannot be converted.
namespace import {

enum class FileKind { None, Text, Sheet };

// The kind by the whole path in lower case: ".csv" or ".txt" anywhere first (so a
// folder named lists.txt makes any file in it a text file), then ".xls" (also .xlsx).
FileKind fileKindOf(const QString &path);

// Where "자료추가" converts a workbook to: the working folder, the workbook's own name (its
// extension kept, so that book.xls and book.xlsx stay apart), ".csv".
QString sheetCsvPath(const QString &curDir, const QString &workbook);

// The files this run of the program wrote by a conversion: only those are replaced
// without asking.
void rememberWritten(const QString &path);
bool writtenByThisRun(const QString &path);

struct SheetConversion
{
    bool ok = false;
    sheet::ReadError error;
    QList<sheet::CellChange> changes; // cut cells, commas and quotes replaced, lines joined
    qint64 changeCount = 0;
};

// Converts the first sheet of the workbook to csvPath (replacing it). progress: see
// sheet::convertToCsv (false stops the conversion; nothing is written).
SheetConversion convertSheet(const QString &workbook, const QString &csvPath,
                             const sheet::ReadLimits &limits = sheet::ReadLimits(),
                             const sheet::Progress &progress = sheet::Progress());

// The Korean reason for a conversion that failed (with a technical detail in
// parentheses only where a technician needs one).
QString sheetErrorText(const sheet::ReadError &error, const QString &csvPath);

// The line of the rejected-line report for one changed cell (without line number).
QString cellChangeText(const sheet::CellChange &change);

} // namespace import
