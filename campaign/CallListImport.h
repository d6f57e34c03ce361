#pragma once

#include "import/ColumnMap.h"
#include "platform/sheet/SheetReader.h"

#include <QList>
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

// Where a workbook is converted to: the working folder, the workbook's own name, ".csv".
QString SheetCsvPath(const QString &curDir, const QString &workbook);

// Loads a text file into the job through fmLoaderCalldata, which also deletes the job's
// numbers that are on the do-not-call list and sets the job's lastdate whenever the load
// stored rows (a failing statement shows its text; the next still runs). changes: what
// the conversion of a workbook changed, for the report. Returns true when the loader
// ran to its end. Shows the database-wait cursor. reportName: the name the rejected-line
// report is named after (the workbook's); the file's own when empty. columns: which
// columns hold the number and the fields (the loader's own layout by default).
bool ImportCallListText(QWidget *parent, int jobId, const QString &path, db::Command &cmd,
                        const QList<sheet::CellChange> &changes = {},
                        const QString &reportName = QString(),
                        const import::ColumnMap &columns = import::ColumnMap());

// After the file is chosen: shows the head of the file in "자료 미리보기" for the operator
// to say which column holds the number and which the fields, starting from the choice
// remembered for its header line (in the settings file) or the proposal the head gives.
// False when the operator cancels or the file cannot be read (said in a box); true with
// *columns set otherwise (the loader's own layout, without asking, for an empty file).
bool AskImportColumns(QWidget *parent, const QString &path, ImportFileKind kind,
                      const QString &settingsFile, import::ColumnMap *columns);

// Converts the workbook's first sheet to SheetCsvPath in the working folder curDir, to be
// imported like a text file.
// A file of that name that this run did not write is replaced only when the operator
// agrees. A workbook that cannot be read shows "Excel동작에서 에러가 발생했습니다!!!" with
// the reason and leaves nothing behind; returns false then (and when the operator keeps
// the file). The conversion runs on a thread of its own; past a moment a progress box
// shows how far it is, and its cancel stops it, leaving nothing and showing nothing.
bool ConvertSheetForImport(QWidget *parent, const QString &curDir, const QString &workbook,
                           QString *csvPath, QList<sheet::CellChange> *changes = nullptr);
