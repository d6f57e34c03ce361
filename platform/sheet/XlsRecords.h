#pragma once

#include "platform/sheet/CellText.h"
#include "platform/sheet/SheetReader.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>
#include <QVector>

// Our own checked reader of .xls workbooks, beside FreeXL: the workbook stream taken from
// the compound file by hand, the sheets, number formats and date mode of its globals, and
// the cells of a sheet FreeXL does not give as a spreadsheet program shows them.
namespace sheet {

// The results the formula cells (and the error values) of the sheet that is read of an
// .xls workbook hold, by (row << 16 | column), read from the compound file by our own
// checked reader (FreeXL reads no formula cells); nothing for anything unexpected.
QHash<quint64, QString> readXlsFormulaResults(const QString &path, const ReadLimits &limits);

namespace detail {

// The workbook stream (BIFF8) of an .xls compound file, taken from it by hand, every
// offset and chain checked; empty on anything unexpected.
QByteArray xlsWorkbookStream(const QString &path);

// The sheets of a BIFF8 workbook stream, from its globals: each sheet's stream offset,
// whether it is visible and a worksheet, and its name; and which one is active.
struct XlsSheet
{
    qint64 offset = 0;
    bool visible = true;
    bool worksheet = true;
    QString name;
};
struct XlsGlobals
{
    QList<XlsSheet> sheets;
    int activeTab = 0;
    QVector<NumberShape> shapes; // of each cell format (XF), from its number format
    bool date1904 = false;

    // The sheet a spreadsheet program opens on: the active sheet when it is a visible
    // worksheet, else the first visible worksheet, else the first sheet; -1 when there
    // is none.
    int opened() const
    {
        auto usable = [this](int i) {
            return i >= 0 && i < sheets.size() && sheets.at(i).visible && sheets.at(i).worksheet;
        };
        if (usable(activeTab))
            return activeTab;
        for (int i = 0; i < sheets.size(); ++i) {
            if (usable(i))
                return i;
        }
        return sheets.isEmpty() ? -1 : 0;
    }
};

XlsGlobals xlsGlobals(const QByteArray &book);

// The texts of the cells of one sheet of a BIFF8 workbook stream that FreeXL does not
// give as a spreadsheet program shows them, by (row << 16 | column): the results formula
// cells hold (FreeXL reads no formula cells), error values, and numbers, which FreeXL
// turns into dates by its own reading of their formats and a calendar that is off by
// days; here they are dates and times by the formats as the .xlsx reader reads them.
// Anything unexpected gives no results (the cells stay empty) rather than a guess.
QHash<quint64, QString> xlsCellResults(const QByteArray &book, const XlsGlobals &globals,
                                       qint64 sheetAt, const ReadLimits &limits);

} // namespace detail

} // namespace sheet
