/*
 * Writes a data-bound grid and its query's records into a new .xlsx workbook, with two helpers
 * used around that export. writeGridSheet first makes sure every record is fetched, then plans
 * once per column whether its cells come from a query field, a computed display value or a row
 * number. It then writes a caption row and streams one sheet row per record, stopping at the
 * writer's row limit. SourceDetach disables a data source for a scope and puts back its earlier
 * state; PrintGrid holds one while writeGridSheet walks the rows. exportFileName builds a file
 * name from a caption and a stamp.
 */
#include "reports/GridExport.h"

#include "platform/db/Query.h"
#include "platform/grid/DataSource.h"
#include "platform/grid/DbGrid.h"
#include "platform/sheet/XlsxWriter.h"

#include <QFileInfo>
#include <QHeaderView>

#include <vector>

namespace gridexport {

namespace {
// What a sheet column holds for each record.
enum class CellSource { Field, RowNumber, Display };

// The default source is RowNumber, so a column with neither a field name nor a display function
// gets row numbers.
struct SheetColumn
{
    CellSource source = CellSource::RowNumber;
    // Stays -1 when there are no rows or the query lacks the field; such a column gets empty text
    // cells.
    int field = -1; // query column for Field
};

// A hidden column falls back to its configured width, and a negative one to the header's default
// section size.
int pixelWidth(const grid::DbGrid *g, int column)
{
    if (!g->isColumnHidden(column))
        return g->columnWidth(column);
    // A hidden column has no width on screen: use the one it was given.
    const int given = g->column(column).width;
    return given >= 0 ? given : g->horizontalHeader()->defaultSectionSize();
}
} // namespace

SheetOutcome writeGridSheet(grid::DataSource *source, grid::DbGrid *grid, const QString &path,
                            const QString &sheetName, const std::function<void(int rows)> &progress)
{
    SheetOutcome out;
    // With no source there is no query: the caption row is still written, with zero records.
    db::Query *query = source ? source->query() : nullptr;
    // A list still arriving is written whole.
    if (query && query->isLoading() && !query->fetchAll()) {
        out.error = query->lastError().message;
        out.readFailed = true;
        return out;
    }
    const bool haveRows = query && query->isOpen();
    const int columns = grid->columnCount();
    // Sheet column indices run from 0 to columns - 1, so the last index may not pass MaxColumn:
    // MaxColumn + 1 columns fit, MaxColumn + 2 are refused.
    if (columns - 1 > sheet::XlsxWriter::MaxColumn) {
        out.error = QStringLiteral("열이 너무 많습니다: %1개 (한 시트에 최대 %2개)")
                        .arg(columns)
                        .arg(sheet::XlsxWriter::MaxColumn + 1);
        return out;
    }

    sheet::XlsxWriter writer;
    if (!writer.open(path, sheetName, QFileInfo(path).absolutePath())) {
        out.error = writer.errorString();
        return out;
    }
    sheet::CellFormat header;
    header.fill = QColor(128, 128, 128);
    header.fontColor = QColor(255, 255, 255);
    header.fontSize = 9;
    header.centered = true;
    // Formats are registered once and cited by index for each cell; the second body format adds
    // only the text flag.
    const int headerFormat = writer.addFormat(header);
    sheet::CellFormat body;
    body.fontSize = 9;
    body.centered = true;
    const int numberFormat = writer.addFormat(body);
    body.textFormat = true;
    const int textFormat = writer.addFormat(body);

    // The plan resolves field names once instead of once per record.
    std::vector<SheetColumn> plan(static_cast<size_t>(columns));
    for (int c = 0; c < columns; ++c) {
        const grid::Column &gc = grid->column(c);
        SheetColumn &sc = plan[static_cast<size_t>(c)];
        if (!gc.field.isEmpty()) {
            sc.source = CellSource::Field;
            sc.field = haveRows ? query->fieldIndex(gc.field) : -1;
        } else if (gc.kind != grid::ColumnKind::RowNumber && gc.display) {
            sc.source = CellSource::Display; // a value worked out from other fields
        }
        // Captions take sheet row 0, and record r goes to sheet row r + 1.
        writer.writeText(0, c, gc.caption, headerFormat);
        writer.setColumnWidth(c, sheetColumnWidth(pixelWidth(grid, c)));
    }

    const int rows = haveRows ? query->recordCount() : 0;
    // Records beyond MaxRow are never written; the check after the loop then turns the whole
    // export into a failure.
    const int limit = qMin(rows, sheet::XlsxWriter::MaxRow);
    for (int r = 0; r < limit; ++r) {
        const int sheetRow = r + 1;
        for (int c = 0; c < columns; ++c) {
            const SheetColumn &sc = plan[static_cast<size_t>(c)];
            switch (sc.source) {
            case CellSource::Field:
                // Field cells are written as text holding the raw UTF-8 value.
                if (sc.field >= 0)
                    writer.writeCString(sheetRow, c, query->utf8(r, sc.field).data(), textFormat);
                else
                    writer.writeUtf8(sheetRow, c, QByteArrayView(), textFormat);
                break;
            case CellSource::RowNumber:
                // Row numbers start at 1 for the first record and are numeric cells.
                writer.writeNumber(sheetRow, c, r + 1, numberFormat);
                break;
            case CellSource::Display:
                writer.writeText(sheetRow, c, grid->column(c).display(*query, r), textFormat);
                break;
            }
        }
        // The mask fires when r is 16383, 32767 and so on, so progress gets 16384, 32768, ...;
        // shorter lists never call it.
        if (progress && (r & 0x3FFF) == 0x3FFF)
            progress(r + 1);
    }
    if (rows > limit) {
        // The writer is abandoned instead of closed, and ok stays false.
        writer.abandon();
        out.error = QStringLiteral("자료 %1건은 한 시트에 들어가지 않습니다 (최대 %2건).")
                        .arg(rows)
                        .arg(sheet::XlsxWriter::MaxRow);
        return out;
    }
    if (!writer.close()) {
        out.error = writer.errorString();
        return out;
    }
    out.ok = true;
    out.rows = limit;
    return out;
}

// A null source is remembered as disabled and left untouched.
SourceDetach::SourceDetach(grid::DataSource *source)
    : source_(source)
    , was_(source && source->isEnabled())
{
    if (source_)
        source_->setEnabled(false);
}

// The earlier enabled state is restored, so a source that was already disabled stays disabled.
SourceDetach::~SourceDetach()
{
    if (source_)
        source_->setEnabled(was_);
}

QString exportFileName(const QString &caption, const QString &stamp, const QString &suffix)
{
    QString name = caption.trimmed();
    for (QChar &ch : name) {
        if (ch.unicode() < 0x20 || QStringView(u"\\/:*?\"<>|").contains(ch))
            ch = QLatin1Char('_');
    }
    // A caption that is blank after trimming becomes "export".
    if (name.isEmpty())
        name = QStringLiteral("export");
    return name + QLatin1Char('_') + stamp + suffix;
}

} // namespace gridexport
