#pragma once

#include "platform/sheet/ByteRow.h"

// The first sheet of an .xlsx package (an Office Open XML zip): its workbook, relations,
// styles, shared strings and the sheet's XML, each part bounded as it is expanded.
namespace sheet::detail {

// Every row of the sheet, in order; progress, when given, is told the bytes expanded of
// the shared strings and the sheet together.
bool readXlsx(const QString &path, const ByteRowFn &onRow, ReadError *error,
              const ReadLimits &limits, const Progress &progress = Progress());

// The first maxRows rows only, reading no more of the package than they need: the
// sheet up to them, then the shared strings up to the last one they use.
bool readXlsxHead(const QString &path, int maxRows, const ByteRowFn &onRow, ReadError *error,
                  const ReadLimits &limits);

} // namespace sheet::detail
