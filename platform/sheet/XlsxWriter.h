#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QColor>
#include <QString>
#include <QStringView>

#include <memory>

namespace sheet {

// How a cell looks. Invalid colours and a font size of 0 keep the workbook's defaults.
struct CellFormat
{
    QColor fill; // solid background
    QColor fontColor;
    int fontSize = 0; // points
    bool bold = false;
    bool centered = false; // horizontally and vertically
    bool textFormat = false; // the cell's number format is "@" (text)
};

// Writes one worksheet of an .xlsx workbook, streaming: each row goes to a temporary
// file as soon as the next one starts, so memory does not grow with the number of rows.
// Rows must therefore be written in ascending order; within a row, cells in any order.
//
// Nothing is on disk under the final name until close() succeeds; a failed or
// abandoned workbook leaves no file behind.
class XlsxWriter
{
public:
    XlsxWriter();
    ~XlsxWriter(); // abandons an open workbook (see abandon())
    XlsxWriter(const XlsxWriter &) = delete;
    XlsxWriter &operator=(const XlsxWriter &) = delete;

    // Starts the workbook with one sheet of that name (at most 31 characters, none of
    // []:*?/\). Temporary files go to tempFolder (empty: the system's).
    bool open(const QString &path, const QString &sheetName, const QString &tempFolder = QString());
    bool isOpen() const;

    // Formats are registered before the first cell is written; returns its handle.
    int addFormat(const CellFormat &format);

    // Width of a column in characters of the default font.
    bool setColumnWidth(int column, double characters);

    // Text cells. The UTF-8 form avoids any conversion on the way.
    bool writeText(int row, int column, QStringView text, int format = -1);
    bool writeUtf8(int row, int column, QByteArrayView utf8, int format = -1);
    // A NUL-terminated UTF-8 text, written without a copy of its own (nullptr: empty).
    bool writeCString(int row, int column, const char *utf8, int format = -1);
    bool writeNumber(int row, int column, double value, int format = -1);

    // Assembles the file; false when it could not be written (errorString() says why),
    // in which case nothing is left under the path.
    bool close();
    // Drops the workbook without writing it.
    void abandon();

    QString errorString() const { return error_; }

    // Largest row and column index a sheet holds.
    static constexpr int MaxRow = 1048575;
    static constexpr int MaxColumn = 16383;

    // "A", "B", ... "Z", "AA", ... for a 0-based column index.
    static QString columnName(int column);

private:
    bool check(int code);

    struct Impl;
    std::unique_ptr<Impl> d;
    QString error_;
};

} // namespace sheet
