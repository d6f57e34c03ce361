#pragma once

#include <QString>

class QWidget;
namespace db {
class Command;
}

// The steps of "자료추가" after the file was chosen, shared by the job list.

enum class ImportFileKind { None, Text, Sheet };

// The kind by the whole path in lower case: ".csv" or ".txt" anywhere first (so a
// folder named lists.txt makes any file in it a text file), then ".xls" (also .xlsx).
ImportFileKind ImportFileKindOf(const QString &path);

// Where a workbook is converted to: the working folder, the workbook's name without
// its extension, ".csv".
QString SheetCsvPath(const QString &curDir, const QString &workbook);

// Loads a text file into the job through fmLoaderCalldata and, when the load ran to
// its end, deletes the job's numbers that are on the do-not-call list and sets the
// job's lastdate on cmd (a failing statement shows its text; the next still runs).
// Returns true when the loader ran to its end. Shows the database-wait cursor.
bool ImportCallListText(QWidget *parent, int jobId, const QString &path, db::Command &cmd);

// Converts the workbook's first sheet to SheetCsvPath and imports that like a text
// file. A workbook that cannot be read shows "Excel동작에서 에러가 발생했습니다!!!" with
// the reason and imports nothing; returns false then.
bool ConvertSheetForImport(QWidget *parent, const QString &workbook, QString *csvPath);
