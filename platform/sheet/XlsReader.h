#pragma once

#include "platform/sheet/SheetReader.h"

// The first sheet of an .xls workbook, read by FreeXL with our own reader's cell texts
// (XlsRecords.h), in the helper program vanto-xlsread (xlsHelper()) whose rows come back
// through a pipe, or in this process when no helper is set.
namespace sheet::detail {

// progress: asked while the helper is quiet, with the rows so far; false stops it.
bool readXls(const QString &path, const NotedRowFn &onRow, ReadError *error,
             const ReadLimits &limits, const Progress &progress = Progress());

} // namespace sheet::detail
