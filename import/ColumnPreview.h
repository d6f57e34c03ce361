#pragma once

#include "import/ColumnMap.h"
#include "import/SheetImport.h"
#include "platform/text/CodePage.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

// The head of a call-list file as the loader will read it, for the operator to say which
// column is which before the load: a text file's first lines after the code-page
// detection, a workbook's first rows as its conversion writes them. Only the head is
// read, so that a file of a million lines opens as fast as a small one.
namespace import {

struct Preview
{
    bool ok = false;
    QString error; // why the file could not be read, in Korean
    sheet::ReadError sheetError; // a workbook that could not be read
    bool workbook = false;
    text::Encoding encoding = text::Encoding::Utf8; // a text file's
    QStringList lines; // the first lines as the loader reads them
    QList<QStringList> rows; // the same, split at their commas, double quotes removed
    bool more = false; // the file has lines after these
    int columns = 0; // fields of the longest of these lines, at most maxPreviewColumns

    // What the columns are taken for until the operator says otherwise: the choice
    // remembered for this header line, else the loader's own layout, with the number in
    // another column when column A holds none (reason says why) and the header ticked when
    // the first line has no valid number and the second has.
    ColumnMap proposal;
    bool remembered = false;
    QString reason;
};

constexpr int previewRows = 20;
// Columns shown and offered (A to AZ): a line of a million commas costs no more.
constexpr int maxPreviewColumns = 52;

// Reads the head of the file: maxRows lines of a text file (kind Text) or rows of a
// workbook (kind Sheet), and proposes a map (remembered: the choice kept for its first
// line, if any).
Preview readPreview(const QString &path, FileKind kind, int maxRows = previewRows);
// The proposal for rows read (see Preview::proposal).
void proposeColumns(Preview *preview, const std::optional<ColumnMap> &remembered);

// Whether a field gives a number the call list accepts.
bool isNumberField(const QString &field);

// The fields of the widest line of a whole text file (read in blocks, as the loader
// decodes it); -1 with *error set when it cannot be read.
int textFileColumns(const QString &path, QString *error = nullptr);

// "UTF-8", "UTF-16", "CP949": the code page the loader reads a text file in.
QString encodingName(text::Encoding encoding);

} // namespace import
