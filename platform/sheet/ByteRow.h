#pragma once

#include "platform/sheet/SheetReader.h"

#include <QByteArray>
#include <QByteArrayView>

#include <functional>
#include <vector>

// Rows in UTF-8, as the .xlsx reader gives them and the conversion writes them.
namespace sheet::detail {

// A row as the .xlsx reader gives it: the cells' UTF-8 texts end to end.
struct ByteRow
{
    struct Cell
    {
        qsizetype from = 0;
        qsizetype size = 0;
        bool cut = false;
    };
    QByteArray text;
    std::vector<Cell> cells;
    QByteArrayView cell(size_t c) const
    {
        return QByteArrayView(text).sliced(cells[c].from, cells[c].size);
    }
};
using ByteRowFn = std::function<bool(const ByteRow &)>;

// The first sheet's rows in UTF-8, whatever the kind of workbook (the .xls reader's rows
// made UTF-8).
bool readByteRows(const QString &path, const ByteRowFn &onRow, ReadError *error,
                  const ReadLimits &limits, const Progress &progress);

} // namespace sheet::detail
