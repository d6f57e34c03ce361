#include "import/ColumnPreview.h"

#include "import/ImportLines.h"
#include "import/LineRules.h"

#include <QFile>

namespace import {

namespace {

// A text file's head is read in blocks until it holds the lines shown and one more (to
// tell whether more follow), never past this: a file of one endless line shows its start.
constexpr qint64 headBlock = 64 * 1024;
constexpr qint64 maxHeadBytes = 4 * 1024 * 1024;

qsizetype lineEnds(const QByteArray &bytes, text::Encoding encoding)
{
    // CR and LF are counted apart (a CR LF pair twice): the caller asks for twice the
    // lines it needs. In UTF-16 a line end is a 16-bit unit.
    if (encoding == text::Encoding::Utf16LE || encoding == text::Encoding::Utf16BE)
        return bytes.count(QByteArrayView("\n\0", 2)) + bytes.count(QByteArrayView("\0\n", 2)) +
            bytes.count(QByteArrayView("\r\0", 2)) + bytes.count(QByteArrayView("\0\r", 2));
    return bytes.count('\n') + bytes.count('\r');
}

// The first `most` fields of a line, double quotes removed.
QStringList fieldsOf(const QString &line, int most)
{
    QStringList fields;
    qsizetype start = 0;
    for (qsizetype i = 0; i <= line.size() && fields.size() < most; ++i) {
        if (i == line.size() || line.at(i) == QLatin1Char(',')) {
            fields << line.mid(start, i - start).remove(QLatin1Char('"'));
            start = i + 1;
        }
    }
    return fields;
}

// A cell as the conversion of a workbook writes it, so that it stays one field of one
// line: a comma becomes U+FF0C, a double quote U+FF02, a line break a blank.
QString cellAsConverted(QString cell)
{
    cell.replace(QLatin1Char(','), QChar(0xFF0C));
    cell.replace(QLatin1Char('"'), QChar(0xFF02));
    cell.replace(QStringLiteral("\r\n"), QStringLiteral(" "));
    cell.replace(QLatin1Char('\r'), QLatin1Char(' '));
    cell.replace(QLatin1Char('\n'), QLatin1Char(' '));
    return cell;
}

bool readTextHead(const QString &path, int maxRows, Preview *p)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        p->error = QStringLiteral("화일을 읽을 수 없습니다.\n%1\n%2").arg(path, file.errorString());
        return false;
    }
    QByteArray head;
    bool atEnd = false;
    for (;;) {
        const QByteArray block = file.read(headBlock);
        if (block.isEmpty() && file.error() != QFileDevice::NoError) {
            p->error =
                QStringLiteral("화일을 읽을 수 없습니다.\n%1\n%2").arg(path, file.errorString());
            return false;
        }
        head += block;
        atEnd = block.size() < headBlock || file.atEnd();
        const text::ByteOrderMark bom = text::byteOrderMark(head);
        const text::Encoding enc = bom.present ? bom.encoding : text::Encoding::Utf8;
        if (atEnd || head.size() >= maxHeadBytes || lineEnds(head, enc) > 2 * (maxRows + 1))
            break;
    }
    const text::ByteOrderMark bom = text::byteOrderMark(head);
    if (!atEnd && !(bom.present && bom.encoding != text::Encoding::Utf8)) {
        // Cut after the last line end, so that neither the code-page test nor the lines
        // see a character cut in two (line ends are single bytes in UTF-8 and CP949).
        const qsizetype cut = qMax(head.lastIndexOf('\n'), head.lastIndexOf('\r'));
        if (cut >= bom.length)
            head.truncate(cut + 1);
    }
    ImportLines lines;
    lines.setBytes(head);
    p->encoding = lines.encoding();
    qint64 shown = qMin<qint64>(lines.count(), maxRows);
    // Without the end of the file in hand, the last line read may be cut short.
    if (!atEnd && shown == lines.count() && shown > 1 &&
        !(head.endsWith('\n') || head.endsWith('\r')))
        --shown;
    p->lines = lines.lines(0, shown);
    p->more = !atEnd || lines.count() > shown;
    return true;
}

bool readSheetHead(const QString &path, int maxRows, Preview *p)
{
    p->workbook = true;
    QStringList cells;
    int rows = 0;
    const bool ok = sheet::readFirstRows(
        path, maxRows + 1,
        [&](const QStringList &row, const sheet::RowNotes &) {
            if (rows++ >= maxRows) {
                p->more = true;
                return false;
            }
            cells.clear();
            for (const QString &c : row)
                cells << cellAsConverted(c);
            p->lines << cells.join(QLatin1Char(','));
            return true;
        },
        &p->sheetError);
    if (!ok) {
        p->error = QStringLiteral("Excel동작에서 에러가 발생했습니다!!!\n\n%1")
                       .arg(sheetErrorText(p->sheetError, path));
        return false;
    }
    return true;
}

} // namespace

bool isNumberField(const QString &field)
{
    return IsCallListNumber(lineNumber(Target::CallList, field));
}

Preview readPreview(const QString &path, FileKind kind, int maxRows)
{
    Preview p;
    const bool read = kind == FileKind::Sheet ? readSheetHead(path, maxRows, &p)
                                              : readTextHead(path, maxRows, &p);
    if (!read)
        return p;
    for (const QString &line : std::as_const(p.lines)) {
        p.rows << fieldsOf(line, maxPreviewColumns);
        p.columns = qMax(p.columns, int(qMin<qsizetype>(line.count(QLatin1Char(',')) + 1,
                                                        maxPreviewColumns)));
    }
    p.ok = true;
    return p;
}

void proposeColumns(Preview *p, const std::optional<ColumnMap> &remembered)
{
    p->proposal = ColumnMap();
    p->remembered = false;
    p->reason.clear();
    if (remembered) {
        p->proposal = *remembered;
        p->remembered = true;
        p->reason = QStringLiteral("같은 제목 줄의 화일에 지난번에 지정한 열입니다.");
        return;
    }
    auto valid = [p](int row, int column) {
        const QStringList &fields = p->rows.at(row);
        return column < fields.size() && isNumberField(fields.at(column));
    };
    const int rows = int(p->rows.size());
    QList<int> counts(p->columns, 0);
    for (int r = 0; r < rows; ++r) {
        for (int c = 0; c < p->columns; ++c)
            counts[c] += valid(r, c) ? 1 : 0;
    }
    if (p->columns > 1 && counts.at(0) == 0) {
        // Column A holds no number: the column that does in most lines is proposed.
        int best = 1;
        for (int c = 2; c < p->columns; ++c) {
            if (counts.at(c) > counts.at(best))
                best = c;
        }
        if (counts.at(best) * 2 > rows) {
            ColumnMap map;
            map.column[0] = best;
            int role = 1;
            for (int c = 0; c < p->columns && role < ColumnMap::Roles; ++c) {
                if (c != best)
                    map.column[role++] = c;
            }
            for (; role < ColumnMap::Roles; ++role)
                map.column[role] = ColumnMap::Unused;
            p->proposal = map;
            p->reason = QStringLiteral("A열에는 올바른 전화번호가 없고 %1열은 %2줄 중 %3줄이 "
                                       "전화번호여서 %1열을 전화번호로 제안합니다. 맞는지 "
                                       "확인하십시오.")
                            .arg(columnLetters(best))
                            .arg(rows)
                            .arg(counts.at(best));
        }
    }
    const int n = p->proposal.column[0];
    p->proposal.header = rows >= 2 && !valid(0, n) && valid(1, n);
}

int textFileColumns(const QString &path, QString *error)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        if (error)
            *error = file.errorString();
        return -1;
    }
    const QByteArray start = file.peek(4);
    const text::ByteOrderMark bom = text::byteOrderMark(start);
    int widest = 0;
    int fields = 1;
    bool empty = true; // nothing since the last line end
    auto count = [&](auto unit) {
        if (unit == u'\n' || unit == u'\r') {
            if (!empty)
                widest = qMax(widest, fields);
            fields = 1;
            empty = true;
        } else {
            empty = false;
            if (unit == u',')
                ++fields;
        }
    };
    const bool wide = bom.present && bom.encoding != text::Encoding::Utf8;
    text::Decoder decoder(wide ? bom.encoding : text::Encoding::Utf8);
    if (bom.present)
        file.read(bom.length);
    for (;;) {
        const QByteArray block = file.read(1 << 20);
        if (block.isEmpty()) {
            if (file.error() != QFileDevice::NoError) {
                if (error)
                    *error = file.errorString();
                return -1;
            }
            break;
        }
        // Commas and line ends are single bytes in UTF-8 and CP949 alike (never part of
        // a CP949 character); UTF-16 is decoded.
        if (wide) {
            for (const QChar c : decoder.decode(block))
                count(c.unicode());
        } else {
            for (const char b : block)
                count(char16_t(uchar(b)));
        }
    }
    if (!empty)
        widest = qMax(widest, fields);
    return widest;
}

QString encodingName(text::Encoding encoding)
{
    switch (encoding) {
    case text::Encoding::Utf8:
        return QStringLiteral("UTF-8");
    case text::Encoding::Utf16LE:
    case text::Encoding::Utf16BE:
        return QStringLiteral("UTF-16");
    case text::Encoding::Cp949:
        break;
    }
    return QStringLiteral("CP949");
}

} // namespace import
