// vanto-xlsread: reads the first sheet of an .xls workbook with FreeXL and sends its rows
// to standard output, for the console's spreadsheet reader. It runs as a process of its
// own so that a damaged workbook that upsets FreeXL ends this program, not the console.
//
//   vanto-xlsread [--max-rows N] [--max-columns N] [--max-cell-chars N]
//                 [--max-row-chars N] -- WORKBOOK

#include "platform/sheet/SheetReader.h"

#include <QFile>

#include <cstdio>
#include <cstring>

int main(int argc, char *argv[])
{
    sheet::ReadLimits limits;
    QString path;
    for (int i = 1; i < argc; ++i) {
        const char *a = argv[i];
        auto number = [&](auto *target) {
            if (i + 1 >= argc)
                return false;
            bool ok = false;
            *target = QByteArray(argv[++i]).toLongLong(&ok);
            return ok && *target > 0;
        };
        bool ok = true;
        if (!std::strcmp(a, "--max-rows"))
            ok = number(&limits.maxRows);
        else if (!std::strcmp(a, "--max-columns"))
            ok = number(&limits.maxColumns);
        else if (!std::strcmp(a, "--max-cell-chars"))
            ok = number(&limits.maxCellChars);
        else if (!std::strcmp(a, "--max-row-chars"))
            ok = number(&limits.maxRowChars);
        else if (!std::strcmp(a, "--") && i + 2 == argc)
            path = QFile::decodeName(argv[++i]);
        else
            ok = false;
        if (!ok) {
            std::fprintf(
                stderr,
                "usage: vanto-xlsread [--max-rows N] [--max-columns N] [--max-cell-chars N] "
                "[--max-row-chars N] -- WORKBOOK\n");
            return 2;
        }
    }
    if (path.isEmpty()) {
        std::fprintf(stderr,
                     "usage: vanto-xlsread [--max-rows N] [--max-columns N] [--max-cell-chars N] "
                     "[--max-row-chars N] -- WORKBOOK\n");
        return 2;
    }
    QFile out;
    if (!out.open(stdout, QIODevice::WriteOnly))
        return 1;
    const int code = sheet::runXlsHelper(path, limits, &out);
    out.close();
    return code;
}
