#pragma once

#include <QString>

#include <functional>

namespace grid {
class DataSource;
class DbGrid;
} // namespace grid

// Writing a data-bound grid out of the console: the spreadsheet written by
// PrintGrid (PrintGrid.h), and the text file pattern the list windows share (TextExport.h).
namespace gridexport {

struct SheetOutcome
{
    bool ok = false;
    QString error; // why the workbook could not be written
    bool readFailed = false; // the rows could not be read (error says why)
    int rows = 0; // data rows written
};

// Writes every column of the grid (collection order, hidden ones included) and every
// record of its source's query to a new .xlsx at path, the sheet named sheetName:
// row 1 the captions on grey with white centred text, then one row per record, field
// cells as text holding the field's raw value, row-number cells 1, 2, 3 ...; all in
// 9-point centred type; each column as wide as the grid's column in pixels / 10.
// Rows are streamed to disk, so memory does not grow with the list. progress is called
// now and then with the rows done so far. Temporary files go beside the workbook.
SheetOutcome writeGridSheet(grid::DataSource *source, grid::DbGrid *grid, const QString &path,
                            const QString &sheetName,
                            const std::function<void(int rows)> &progress = {});

// The sheet column width for a grid column of that many pixels.
inline int sheetColumnWidth(int pixels)
{
    return pixels > 0 ? pixels / 10 : 0;
}

// Keeps a data source detached from its query while its rows are walked, and puts it
// back as it was however the walk ends.
class SourceDetach
{
public:
    explicit SourceDetach(grid::DataSource *source);
    ~SourceDetach();
    SourceDetach(const SourceDetach &) = delete;
    SourceDetach &operator=(const SourceDetach &) = delete;

private:
    grid::DataSource *source_;
    bool was_;
};

// A file name made of the window caption and the moment: characters that file systems
// refuse become '_'; "목록_20261213_101530.xlsx".
QString exportFileName(const QString &caption, const QString &stamp, const QString &suffix);

} // namespace gridexport
