/*
 * Writes one worksheet through libxlsxwriter's constant-memory mode into a ".part" file beside the
 * target, and renames it onto the target only when the workbook closes with no error recorded.
 * open() first checks that the part file can be created, then makes the workbook and its sheet.
 * addFormat() hands out indexes into the formats list, and the write calls look those indexes up
 * and pass cells to the library, keeping the first error in error_. close() and abandon() both
 * clear the book, sheet and formats, so the writer can be opened again, and each failing path
 * removes the part file.
 */
#include "platform/sheet/XlsxWriter.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <xlsxwriter.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

namespace sheet {

struct XlsxWriter::Impl
{
    lxw_workbook *book = nullptr;
    lxw_worksheet *sheet = nullptr;
    // Indexed by the handle addFormat() returns; cleared whenever the book is dropped, since the
    // formats belong to that workbook.
    std::vector<lxw_format *> formats;
    QString path; // the final name
    QString partPath; // written here, renamed on success
    QByteArray partName; // partPath in the file system's encoding
    // The bytes options.tmpdir points at; empty leaves the library's default folder.
    QByteArray tempDir;
    // Reused for each cell so writeUtf8() can pass a NUL-terminated string, which a QByteArrayView
    // need not be.
    std::string cell; // NUL-terminated copy of the cell being written
};

namespace {
lxw_color_t rgb(const QColor &c)
{
    // Packs the colour as 0xRRGGBB, e.g. QColor(255, 128, 0) gives 0xFF0000 | 0x8000 | 0x00 =
    // 0xFF8000.
    return (static_cast<lxw_color_t>(c.red()) << 16) | (static_cast<lxw_color_t>(c.green()) << 8) |
        static_cast<lxw_color_t>(c.blue());
}
} // namespace

XlsxWriter::XlsxWriter()
    : d(std::make_unique<Impl>())
{
}

XlsxWriter::~XlsxWriter()
{
    // A closed or never-opened writer has no book, so this does nothing for it.
    abandon();
}

bool XlsxWriter::isOpen() const
{
    return d->book != nullptr;
}

bool XlsxWriter::open(const QString &path, const QString &sheetName, const QString &tempFolder)
{
    // Reopening discards any workbook in progress and its part file.
    abandon();
    error_.clear();
    d->path = path;
    d->partPath = path + QStringLiteral(".part");
    d->partName = QFile::encodeName(d->partPath);
    d->tempDir = tempFolder.isEmpty() ? QByteArray() : QFile::encodeName(tempFolder);

    // The library opens the file only when the workbook is closed; find out now whether
    // it can be written rather than after a million rows.
    {
        QFile probe(d->partPath);
        if (!probe.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
            error_ = QStringLiteral("엑셀 화일을 만들 수 없습니다: %1\n(%2)")
                         .arg(QDir::toNativeSeparators(path), probe.errorString());
            return false;
        }
        probe.close();
        // Opening with Truncate created or emptied the part file; it is removed again so only the
        // library writes it.
        probe.remove();
    }

    lxw_workbook_options options {};
    options.constant_memory = LXW_TRUE;
    options.tmpdir = d->tempDir.isEmpty() ? nullptr : d->tempDir.data();
    options.use_zip64 = LXW_TRUE; // a sheet of a million rows passes 4 GB of XML easily
    // The workbook is written to the part name, never directly to the final path.
    d->book = workbook_new_opt(d->partName.constData(), &options);
    if (!d->book) {
        error_ =
            QStringLiteral("엑셀 화일을 만들 수 없습니다: %1").arg(QDir::toNativeSeparators(path));
        return false;
    }
    const QByteArray name = sheetName.toUtf8();
    // An empty name passes nullptr so the library picks its default sheet name.
    d->sheet = workbook_add_worksheet(d->book, name.isEmpty() ? nullptr : name.constData());
    if (!d->sheet) {
        error_ = QStringLiteral("시트 이름이 올바르지 않습니다: %1").arg(sheetName);
        abandon();
        return false;
    }
    return true;
}

int XlsxWriter::addFormat(const CellFormat &format)
{
    if (!d->book)
        return -1;
    lxw_format *f = workbook_add_format(d->book);
    if (!f)
        return -1;
    // The background colour is given through a solid pattern.
    if (format.fill.isValid()) {
        format_set_pattern(f, LXW_PATTERN_SOLID);
        format_set_bg_color(f, rgb(format.fill));
    }
    if (format.fontColor.isValid())
        format_set_font_color(f, rgb(format.fontColor));
    if (format.fontSize > 0)
        format_set_font_size(f, format.fontSize);
    if (format.bold)
        format_set_bold(f);
    if (format.centered) {
        format_set_align(f, LXW_ALIGN_CENTER);
        format_set_align(f, LXW_ALIGN_VERTICAL_CENTER);
    }
    if (format.textFormat)
        format_set_num_format(f, "@");
    d->formats.push_back(f);
    // The handle is the position in formats: the first format is 0, the second 1.
    return static_cast<int>(d->formats.size()) - 1;
}

bool XlsxWriter::check(int code)
{
    if (code == LXW_NO_ERROR)
        return true;
    // Only the first message is kept, so a later failure cannot hide the cause of the first.
    if (error_.isEmpty())
        error_ = QStringLiteral("엑셀 화일에 쓰는 중 오류가 발생했습니다.\n(%1)")
                     .arg(QString::fromUtf8(lxw_strerror(static_cast<lxw_error>(code))));
    return false;
}

bool XlsxWriter::setColumnWidth(int column, double characters)
{
    if (!d->sheet)
        return false;
    return check(worksheet_set_column(d->sheet, static_cast<lxw_col_t>(column),
                                      static_cast<lxw_col_t>(column), characters, nullptr));
}

bool XlsxWriter::writeText(int row, int column, QStringView text, int format)
{
    const QByteArray utf8 = text.toUtf8();
    return writeUtf8(row, column, utf8, format);
}

bool XlsxWriter::writeUtf8(int row, int column, QByteArrayView utf8, int format)
{
    if (!d->sheet)
        return false;
    // A negative or unknown handle writes the cell with no format.
    lxw_format *f = format >= 0 && format < static_cast<int>(d->formats.size())
        ? d->formats[static_cast<size_t>(format)]
        : nullptr;
    d->cell.assign(utf8.data(), static_cast<size_t>(utf8.size()));
    return check(worksheet_write_string(d->sheet, static_cast<lxw_row_t>(row),
                                        static_cast<lxw_col_t>(column), d->cell.c_str(), f));
}

bool XlsxWriter::writeCString(int row, int column, const char *utf8, int format)
{
    if (!d->sheet)
        return false;
    lxw_format *f = format >= 0 && format < static_cast<int>(d->formats.size())
        ? d->formats[static_cast<size_t>(format)]
        : nullptr;
    // A null pointer is written as an empty string.
    return check(worksheet_write_string(d->sheet, static_cast<lxw_row_t>(row),
                                        static_cast<lxw_col_t>(column), utf8 ? utf8 : "", f));
}

bool XlsxWriter::writeNumber(int row, int column, double value, int format)
{
    if (!d->sheet)
        return false;
    lxw_format *f = format >= 0 && format < static_cast<int>(d->formats.size())
        ? d->formats[static_cast<size_t>(format)]
        : nullptr;
    return check(worksheet_write_number(d->sheet, static_cast<lxw_row_t>(row),
                                        static_cast<lxw_col_t>(column), value, f));
}

bool XlsxWriter::close()
{
    if (!d->book)
        return false;
    lxw_workbook *book = d->book;
    // Cleared before workbook_close() so the writer counts as closed whatever the result, and
    // abandon() cannot free the workbook a second time.
    d->book = nullptr;
    d->sheet = nullptr;
    d->formats.clear();
    // Reset so that a non-zero errno afterwards comes from closing and can be added to the
    // message.
    errno = 0;
    const lxw_error rc = workbook_close(book);
    bool ok = rc == LXW_NO_ERROR;
    if (!ok) {
        const int err = errno;
        QString why = QString::fromUtf8(lxw_strerror(rc));
        if (err != 0)
            why += QStringLiteral(": ") + QString::fromLocal8Bit(std::strerror(err));
        if (error_.isEmpty())
            error_ = QStringLiteral("엑셀 화일을 쓰지 못했습니다: %1\n(%2)")
                         .arg(QDir::toNativeSeparators(d->path), why);
    } else if (!error_.isEmpty()) {
        ok = false; // a cell was refused earlier: the workbook is not what was asked for
    }
    if (ok) {
        // QFile::rename() does not replace an existing file, so the old one is removed first.
        QFile::remove(d->path);
        if (!QFile::rename(d->partPath, d->path)) {
            error_ = QStringLiteral("엑셀 화일의 이름을 %1(으)로 바꾸지 못했습니다.")
                         .arg(QDir::toNativeSeparators(d->path));
            ok = false;
        }
    }
    // Any failure, a failed rename included, leaves no part file.
    if (!ok)
        QFile::remove(d->partPath);
    return ok;
}

void XlsxWriter::abandon()
{
    if (!d->book)
        return;
    // Frees the workbook without assembling the file.
    lxw_workbook_free(d->book);
    d->book = nullptr;
    d->sheet = nullptr;
    d->formats.clear();
    QFile::remove(d->partPath);
}

QString XlsxWriter::columnName(int column)
{
    QString name;
    // Bijective base 26 with n = column + 1: column 27 gives n = 28, (27 % 26) = 1 → 'B', then n =
    // 27 / 26 = 1 → 'A', so "AB"; column 26 gives "AA". A negative column gives an empty name.
    for (int n = column + 1; n > 0; n = (n - 1) / 26)
        name.prepend(QChar(u'A' + (n - 1) % 26));
    return name;
}

} // namespace sheet
