#include "platform/sheet/SheetReader.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QHash>
#include <QProcess>
#include <QSaveFile>
#include <QXmlStreamReader>

#include <unzip.h>

#include <freexl.h>

#include <charconv>
#include <cmath>
#include <optional>

namespace sheet {

namespace {

// Reads at most `limit` bytes of another device; past that it fails, so that a
// parser fed from it stops with an error instead of reading on.
class CappedDevice : public QIODevice
{
public:
    CappedDevice(QIODevice *source, qint64 limit)
        : source_(source)
        , left_(limit)
    {
        open(QIODevice::ReadOnly);
    }
    bool exceeded() const { return exceeded_; }
    bool isSequential() const override { return true; }

protected:
    qint64 readData(char *data, qint64 maxSize) override
    {
        if (left_ <= 0) {
            // One byte more tells whether the entry goes on.
            char probe;
            if (source_->read(&probe, 1) > 0) {
                exceeded_ = true;
                return -1;
            }
            return 0;
        }
        const qint64 n = source_->read(data, qMin(maxSize, left_));
        if (n > 0)
            left_ -= n;
        return n;
    }
    qint64 writeData(const char *, qint64) override { return -1; }

private:
    QIODevice *source_;
    qint64 left_;
    bool exceeded_ = false;
};

// The archive entry that is open in an unzip handle, as a device to read from.
class EntryDevice : public QIODevice
{
public:
    explicit EntryDevice(unzFile zip)
        : zip_(zip)
    {
        open(QIODevice::ReadOnly);
    }
    ~EntryDevice() override { unzCloseCurrentFile(zip_); }
    bool isSequential() const override { return true; }

protected:
    qint64 readData(char *data, qint64 maxSize) override
    {
        const int n = unzReadCurrentFile(zip_, data, unsigned(qMin<qint64>(maxSize, 1 << 20)));
        if (n < 0) {
            setErrorString(QStringLiteral("zip error %1").arg(n));
            return -1;
        }
        return n;
    }
    qint64 writeData(const char *, qint64) override { return -1; }

private:
    unzFile zip_;
};

const QString tooLarge = QStringLiteral("entry %1 expands past the limit");

// Column index (0-based) of a cell reference such as "AB12"; -1 when it has no letters.
int columnOf(QStringView ref)
{
    int col = 0;
    int letters = 0;
    for (const QChar c : ref) {
        const char16_t u = c.unicode();
        if (u >= 'A' && u <= 'Z')
            col = col * 26 + (u - 'A' + 1);
        else if (u >= 'a' && u <= 'z')
            col = col * 26 + (u - 'a' + 1);
        else
            break;
        ++letters;
        if (col > 1 << 20)
            return -1;
    }
    return letters ? col - 1 : -1;
}

class XlsxReader
{
public:
    XlsxReader(const QString &path, const ReadLimits &limits)
        : zip_(unzOpen64(QFile::encodeName(path).constData()))
        , limits_(limits)
    {
    }
    ~XlsxReader()
    {
        if (zip_)
            unzClose(zip_);
    }

    bool read(const RowFn &onRow, ReadError *error)
    {
        if (!zip_)
            return fail(error, ReadError::Corrupt, QStringLiteral("cannot open the package"));
        QString sheetPath;
        QString stringsPath;
        if (!locate(&sheetPath, &stringsPath, error))
            return false;
        if (!stringsPath.isEmpty() && entryExists(stringsPath) && !readStrings(stringsPath, error))
            return false;
        return readSheet(sheetPath, onRow, error);
    }

private:
    bool fail(ReadError *error, ReadError::Kind kind, const QString &text)
    {
        if (error && error->kind == ReadError::None) {
            error->kind = kind;
            error->detail = text;
        }
        return false;
    }

    // Case-insensitive, as spreadsheet programs look entries up.
    bool entryExists(const QString &name)
    {
        return unzLocateFile(zip_, name.toUtf8().constData(), 2) == UNZ_OK;
    }

    // Opens an entry for reading; the caller reads it through an EntryDevice.
    bool openEntry(const QString &name, qint64 limit, ReadError *error)
    {
        if (!entryExists(name))
            return fail(error, ReadError::Corrupt,
                        QStringLiteral("the package has no entry %1").arg(name));
        unz_file_info64 info;
        if (unzGetCurrentFileInfo64(zip_, &info, nullptr, 0, nullptr, 0, nullptr, 0) == UNZ_OK) {
            if (info.flag & 1)
                return fail(error, ReadError::Encrypted,
                            QStringLiteral("the workbook is encrypted"));
            if (qint64(info.uncompressed_size) > limit)
                return fail(error, ReadError::TooLarge, tooLarge.arg(name));
        }
        const int rc = unzOpenCurrentFile(zip_);
        if (rc != UNZ_OK)
            return fail(error, ReadError::Corrupt,
                        QStringLiteral("cannot read entry %1 (zip error %2)").arg(name).arg(rc));
        return true;
    }

    QByteArray readSmall(const QString &name, ReadError *error)
    {
        const qint64 limit = 16 << 20;
        if (!openEntry(name, limit, error))
            return QByteArray();
        // Read as it comes: asking for the whole limit at once would set aside 16 MB for
        // every few hundred bytes of XML.
        EntryDevice file(zip_);
        CappedDevice capped(&file, limit);
        QByteArray data = capped.readAll();
        if (capped.exceeded()) {
            fail(error, ReadError::TooLarge, tooLarge.arg(name));
            return QByteArray();
        }
        return data;
    }

    static QString resolve(const QString &base, const QString &target)
    {
        if (target.startsWith(QLatin1Char('/')))
            return target.mid(1);
        QStringList parts = base.split(QLatin1Char('/'), Qt::SkipEmptyParts);
        for (const QString &p : target.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
            if (p == QLatin1String(".."))
                parts.removeLast();
            else if (p != QLatin1String("."))
                parts << p;
        }
        return parts.join(QLatin1Char('/'));
    }

    // The active sheet's entry and the shared strings' entry, from the workbook.
    bool locate(QString *sheetPath, QString *stringsPath, ReadError *error)
    {
        const QByteArray workbook = readSmall(QStringLiteral("xl/workbook.xml"), error);
        if (workbook.isEmpty())
            return fail(error, ReadError::Corrupt, QStringLiteral("no xl/workbook.xml"));
        int activeTab = 0;
        QStringList sheetIds;
        {
            QXmlStreamReader x(workbook);
            while (!x.atEnd()) {
                x.readNext();
                if (x.isStartElement()) {
                    if (x.name() == QLatin1String("workbookView")) {
                        const auto v = x.attributes().value(QLatin1String("activeTab"));
                        if (!v.isEmpty())
                            activeTab = v.toInt();
                    } else if (x.name() == QLatin1String("sheet")) {
                        QString id;
                        for (const QXmlStreamAttribute &a : x.attributes()) {
                            if (a.name() == QLatin1String("id"))
                                id = a.value().toString();
                        }
                        sheetIds << id;
                    }
                }
            }
            if (x.hasError())
                return fail(error, ReadError::Corrupt,
                            QStringLiteral("xl/workbook.xml: %1").arg(x.errorString()));
        }
        if (sheetIds.isEmpty())
            return fail(error, ReadError::Corrupt, QStringLiteral("the workbook has no sheet"));
        if (activeTab < 0 || activeTab >= sheetIds.size())
            activeTab = 0;

        QHash<QString, QString> targets;
        const QByteArray rels = readSmall(QStringLiteral("xl/_rels/workbook.xml.rels"), error);
        if (rels.isEmpty())
            return fail(error, ReadError::Corrupt, QStringLiteral("no xl/_rels/workbook.xml.rels"));
        QXmlStreamReader x(rels);
        while (!x.atEnd()) {
            x.readNext();
            if (x.isStartElement() && x.name() == QLatin1String("Relationship")) {
                const QString id = x.attributes().value(QLatin1String("Id")).toString();
                const QString target = resolve(
                    QStringLiteral("xl"), x.attributes().value(QLatin1String("Target")).toString());
                targets.insert(id, target);
                if (x.attributes()
                        .value(QLatin1String("Type"))
                        .endsWith(QLatin1String("/sharedStrings")))
                    *stringsPath = target;
            }
        }
        if (x.hasError())
            return fail(error, ReadError::Corrupt,
                        QStringLiteral("xl/_rels/workbook.xml.rels: %1").arg(x.errorString()));
        *sheetPath = targets.value(sheetIds.at(activeTab));
        if (sheetPath->isEmpty())
            return fail(error, ReadError::Corrupt, QStringLiteral("the active sheet is missing"));
        return true;
    }

    // The text of a string item (<si> or <is>): its <t> texts, phonetic runs left out.
    static QString itemText(QXmlStreamReader &x)
    {
        QString text;
        const QString end = x.name().toString();
        int phonetic = 0;
        while (!x.atEnd()) {
            x.readNext();
            if (x.isStartElement()) {
                if (x.name() == QLatin1String("rPh"))
                    ++phonetic;
                else if (x.name() == QLatin1String("t") && phonetic == 0)
                    text += x.readElementText(QXmlStreamReader::IncludeChildElements);
            } else if (x.isEndElement()) {
                if (x.name() == QLatin1String("rPh"))
                    --phonetic;
                else if (x.name() == end)
                    break;
            }
        }
        return text;
    }

    bool readStrings(const QString &name, ReadError *error)
    {
        if (!openEntry(name, limits_.maxSharedStringBytes, error))
            return false;
        EntryDevice file(zip_);
        CappedDevice capped(&file, limits_.maxSharedStringBytes);
        QXmlStreamReader x(&capped);
        while (!x.atEnd()) {
            x.readNext();
            if (x.isStartElement() && x.name() == QLatin1String("si"))
                strings_ << itemText(x);
        }
        if (capped.exceeded())
            return fail(error, ReadError::TooLarge, tooLarge.arg(name));
        if (x.hasError())
            return fail(error, ReadError::Corrupt,
                        QStringLiteral("shared strings: %1").arg(x.errorString()));
        return true;
    }

    bool readSheet(const QString &name, const RowFn &onRow, ReadError *error)
    {
        if (!openEntry(name, limits_.maxEntryBytes, error))
            return false;
        EntryDevice file(zip_);
        CappedDevice capped(&file, limits_.maxEntryBytes);
        QXmlStreamReader x(&capped);
        int nextRow = 1;
        QStringList cells;
        bool stopped = false;
        auto emitRow = [&](int rowNumber) {
            // Rows the sheet leaves out come as empty rows.
            while (nextRow < rowNumber && !stopped) {
                if (!onRow(QStringList()))
                    stopped = true;
                ++nextRow;
            }
            if (!stopped && !onRow(cells))
                stopped = true;
            ++nextRow;
        };
        int rowNumber = 0;
        while (!x.atEnd() && !stopped) {
            x.readNext();
            if (!x.isStartElement()) {
                if (x.isEndElement() && x.name() == QLatin1String("row"))
                    emitRow(rowNumber);
                continue;
            }
            if (x.name() == QLatin1String("row")) {
                cells.clear();
                const auto r = x.attributes().value(QLatin1String("r"));
                rowNumber = r.isEmpty() ? nextRow : r.toInt();
                if (rowNumber < nextRow || rowNumber > limits_.maxRows)
                    return fail(error, ReadError::Corrupt,
                                QStringLiteral("bad row number %1").arg(r));
            } else if (x.name() == QLatin1String("c")) {
                const auto ref = x.attributes().value(QLatin1String("r"));
                const QString type = x.attributes().value(QLatin1String("t")).toString();
                int col = ref.isEmpty() ? int(cells.size()) : columnOf(ref);
                if (col < 0 || col >= limits_.maxColumns)
                    return fail(error, ReadError::Corrupt,
                                QStringLiteral("bad cell reference %1").arg(ref));
                QString value;
                while (!x.atEnd()) {
                    x.readNext();
                    if (x.isStartElement()) {
                        if (x.name() == QLatin1String("v"))
                            value = x.readElementText();
                        else if (x.name() == QLatin1String("is"))
                            value = itemText(x);
                        else
                            x.skipCurrentElement();
                    } else if (x.isEndElement() && x.name() == QLatin1String("c")) {
                        break;
                    }
                }
                QString text;
                if (type == QLatin1String("s")) {
                    bool ok = false;
                    const int index = value.toInt(&ok);
                    if (!ok || index < 0 || index >= strings_.size())
                        return fail(error, ReadError::Corrupt,
                                    QStringLiteral("bad shared string index %1").arg(value));
                    text = strings_.at(index);
                } else if (type == QLatin1String("b")) {
                    text = value.trimmed() == QLatin1String("1") ? QStringLiteral("TRUE")
                                                                 : QStringLiteral("FALSE");
                } else if (type.isEmpty() || type == QLatin1String("n")) {
                    bool ok = false;
                    const double d = value.toDouble(&ok);
                    text = ok ? shortestDecimal(d) : value;
                } else {
                    text = value; // inlineStr, str (a formula's text), e (an error), d (a date)
                }
                while (cells.size() < col)
                    cells << QString();
                if (cells.size() == col)
                    cells << text;
                else
                    cells[col] = text;
            }
        }
        if (capped.exceeded())
            return fail(error, ReadError::TooLarge, tooLarge.arg(name));
        if (x.hasError() && !stopped)
            return fail(error, ReadError::Corrupt,
                        QStringLiteral("sheet: %1").arg(x.errorString()));
        return true;
    }

    unzFile zip_;
    ReadLimits limits_;
    QStringList strings_;
};

ReadError::Kind freexlKind(int code)
{
    switch (code) {
    case FREEXL_INVALID_CFBF_HEADER:
    case FREEXL_CFBF_INVALID_SIGNATURE:
        return ReadError::NotWorkbook;
    case FREEXL_BIFF_WORKBOOK_NOT_FOUND:
        return ReadError::NotWorkbook; // an encrypted .xlsx is a compound file without one
    default:
        return ReadError::Corrupt;
    }
}

bool readXlsHere(const QString &path, const RowFn &onRow, ReadError *error,
                 const ReadLimits &limits)
{
    const void *handle = nullptr;
    const QByteArray local = QFile::encodeName(path);
    int rc = freexl_open(local.constData(), &handle);
    auto failWith = [&](ReadError::Kind kind, const QString &text) {
        if (handle)
            freexl_close(handle);
        if (error) {
            error->kind = kind;
            error->detail = text;
        }
        return false;
    };
    if (rc != FREEXL_OK)
        return failWith(freexlKind(rc), QStringLiteral("FreeXL error %1").arg(rc));
    unsigned int info = 0;
    if (freexl_get_info(handle, FREEXL_BIFF_PASSWORD, &info) == FREEXL_OK &&
        info == FREEXL_BIFF_OBFUSCATED)
        return failWith(ReadError::Encrypted, QStringLiteral("the workbook is encrypted"));
    rc = freexl_select_active_worksheet(handle, 0);
    if (rc != FREEXL_OK)
        return failWith(ReadError::Corrupt,
                        QStringLiteral("no first sheet (FreeXL error %1)").arg(rc));
    unsigned int rows = 0;
    unsigned short columns = 0;
    rc = freexl_worksheet_dimensions(handle, &rows, &columns);
    if (rc != FREEXL_OK)
        return failWith(ReadError::Corrupt,
                        QStringLiteral("no sheet dimensions (FreeXL error %1)").arg(rc));
    if (rows > unsigned(limits.maxRows) || columns > limits.maxColumns)
        return failWith(ReadError::TooLarge,
                        QStringLiteral("the sheet passes the row or column limit"));
    QStringList cells;
    for (unsigned int r = 0; r < rows; ++r) {
        cells.clear();
        int lastFilled = -1;
        for (unsigned short c = 0; c < columns; ++c) {
            FreeXL_CellValue v;
            rc = freexl_get_cell_value(handle, r, c, &v);
            if (rc != FREEXL_OK)
                return failWith(
                    ReadError::Corrupt,
                    QStringLiteral("cell %1,%2 (FreeXL error %3)").arg(r).arg(c).arg(rc));
            QString text;
            switch (v.type) {
            case FREEXL_CELL_INT:
                text = QString::number(v.value.int_value);
                break;
            case FREEXL_CELL_DOUBLE:
                text = shortestDecimal(v.value.double_value);
                break;
            case FREEXL_CELL_TEXT:
            case FREEXL_CELL_SST_TEXT:
            case FREEXL_CELL_DATE:
            case FREEXL_CELL_DATETIME:
            case FREEXL_CELL_TIME:
                text = QString::fromUtf8(v.value.text_value);
                break;
            default:
                break;
            }
            cells << text;
            if (!text.isEmpty())
                lastFilled = c;
        }
        cells = cells.mid(0, lastFilled + 1);
        if (!onRow(cells))
            break;
    }
    freexl_close(handle);
    return true;
}

// What the .xls helper sends through its standard output: frames of a 4-byte length
// (little-endian), a 1-byte tag and that many bytes. 'R': a row, each cell as a 4-byte
// length and its UTF-8 bytes. 'E' (the last frame): the outcome, a 4-byte ReadError kind
// (0: read whole) and the detail in UTF-8.
constexpr qsizetype kFrameHead = 5;
constexpr quint32 kMaxFrame = 256u << 20;

void appendLength(QByteArray &to, quint32 n)
{
    for (int i = 0; i < 4; ++i)
        to.append(char((n >> (8 * i)) & 0xFF));
}

quint32 lengthAt(const char *p)
{
    quint32 n = 0;
    for (int i = 0; i < 4; ++i)
        n |= quint32(uchar(p[i])) << (8 * i);
    return n;
}

std::optional<QString> &helperSetting()
{
    static std::optional<QString> path;
    return path;
}

bool readXlsByHelper(const QString &helper, const QString &path, const RowFn &onRow,
                     ReadError *error, const ReadLimits &limits)
{
    auto fail = [error](ReadError::Kind kind, const QString &detail) {
        if (error)
            *error = {kind, detail};
        return false;
    };
    QProcess p;
    p.setProgram(helper);
    p.setArguments({QStringLiteral("--max-rows"), QString::number(limits.maxRows),
                    QStringLiteral("--max-columns"), QString::number(limits.maxColumns),
                    QStringLiteral("--"), path});
    // The helper's own complaints (a sanitizer's report, say) go where ours go.
    p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    p.start(QIODevice::ReadOnly);
    if (!p.waitForStarted(30000))
        return fail(ReadError::NoHelper, QStringLiteral("%1: %2").arg(helper, p.errorString()));
    auto stop = [&p] {
        p.kill();
        p.waitForFinished(10000);
    };

    QByteArray buffer;
    qsizetype at = 0;
    qint64 rows = 0;
    for (;;) {
        buffer += p.readAll();
        while (buffer.size() - at >= kFrameHead) {
            const quint32 size = lengthAt(buffer.constData() + at);
            const char tag = buffer.at(at + 4);
            if (size > kMaxFrame || (tag != 'R' && tag != 'E')) {
                stop();
                return fail(ReadError::Corrupt, QStringLiteral("the .xls reader sent a bad frame"));
            }
            if (buffer.size() - at - kFrameHead < qsizetype(size))
                break;
            const char *data = buffer.constData() + at + kFrameHead;
            const char *end = data + size;
            at += kFrameHead + size;
            if (tag == 'E') {
                if (size < 4) {
                    stop();
                    return fail(ReadError::Corrupt,
                                QStringLiteral("the .xls reader sent a bad frame"));
                }
                const quint32 kind = lengthAt(data);
                p.waitForFinished(10000);
                if (kind == ReadError::None)
                    return true;
                return fail(kind <= ReadError::NoHelper ? ReadError::Kind(kind)
                                                        : ReadError::Corrupt,
                            QString::fromUtf8(data + 4, end - data - 4));
            }
            QStringList cells;
            while (data < end) {
                const qsizetype left = end - data;
                const qsizetype n = left >= 4 ? qsizetype(lengthAt(data)) : -1;
                if (n < 0 || n > left - 4) {
                    stop();
                    return fail(ReadError::Corrupt,
                                QStringLiteral("the .xls reader sent a bad row"));
                }
                cells << QString::fromUtf8(data + 4, n);
                data += 4 + n;
            }
            if (++rows > limits.maxRows || cells.size() > limits.maxColumns) {
                stop();
                return fail(ReadError::TooLarge,
                            QStringLiteral("the sheet passes the row or column limit"));
            }
            if (!onRow(cells)) {
                stop();
                return true;
            }
        }
        if (at > (qsizetype(1) << 20)) {
            buffer.remove(0, at);
            at = 0;
        }
        if (p.bytesAvailable() > 0)
            continue;
        if (p.state() == QProcess::NotRunning) {
            const QString how = p.exitStatus() == QProcess::CrashExit
                ? QStringLiteral("crashed")
                : QStringLiteral("ended with code %1").arg(p.exitCode());
            return fail(ReadError::Corrupt,
                        QStringLiteral("the .xls reader %1 before the end of the sheet").arg(how));
        }
        if (!p.waitForReadyRead(limits.helperQuietMs) && p.state() != QProcess::NotRunning) {
            stop();
            return fail(ReadError::Corrupt,
                        QStringLiteral("the .xls reader sent nothing for %1 s")
                            .arg(limits.helperQuietMs / 1000.0));
        }
    }
}

} // namespace

void setXlsHelper(const QString &path)
{
    helperSetting() = path;
}

QString xlsHelper()
{
    if (helperSetting())
        return *helperSetting();
#ifdef Q_OS_WIN
    const QString name = QStringLiteral("vanto-xlsread.exe");
#else
    const QString name = QStringLiteral("vanto-xlsread");
#endif
    return QDir(QCoreApplication::applicationDirPath()).filePath(name);
}

int runXlsHelper(const QString &path, const ReadLimits &limits, QIODevice *out)
{
    bool written = true;
    auto frame = [&](char tag, const QByteArray &payload) {
        QByteArray head;
        appendLength(head, quint32(payload.size()));
        head.append(tag);
        written =
            written && out->write(head) == head.size() && out->write(payload) == payload.size();
        return written;
    };
    ReadError error;
    QByteArray row;
    const bool ok = readXlsHere(
        path,
        [&](const QStringList &cells) {
            row.clear();
            for (const QString &cell : cells) {
                const QByteArray utf8 = cell.toUtf8();
                appendLength(row, quint32(utf8.size()));
                row += utf8;
            }
            return frame('R', row); // a reader that stopped listening ends the work
        },
        &error, limits);
    if (!written)
        return 1;
    QByteArray outcome;
    appendLength(outcome, ok ? quint32(ReadError::None) : quint32(error.kind));
    outcome += error.detail.toUtf8();
    frame('E', outcome);
    return written ? 0 : 1;
}

QString shortestDecimal(double value)
{
    if (!std::isfinite(value))
        return QString::number(value);
    char buffer[400];
    const double magnitude = std::fabs(value);
    const std::chars_format format = magnitude == 0 || (magnitude >= 1e-9 && magnitude < 1e21)
        ? std::chars_format::fixed
        : std::chars_format::general;
    const auto r = std::to_chars(buffer, buffer + sizeof buffer, value, format);
    QString text = QString::fromLatin1(buffer, int(r.ptr - buffer));
    if (text == QLatin1String("-0"))
        text = QStringLiteral("0");
    return text;
}

bool readFirstSheet(const QString &path, const RowFn &onRow, ReadError *error,
                    const ReadLimits &limits)
{
    if (error)
        *error = ReadError();
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        if (error)
            *error = {ReadError::Unreadable, f.errorString()};
        return false;
    }
    const QByteArray head = f.read(8);
    f.close();
    if (head.startsWith("PK\x03\x04")) {
        XlsxReader reader(path, limits);
        return reader.read(onRow, error);
    }
    if (head.startsWith("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1")) {
        // A compound file: an .xls workbook, or an encrypted .xlsx.
        const QString helper = xlsHelper();
        if (helper.isEmpty())
            return readXlsHere(path, onRow, error, limits);
        return readXlsByHelper(helper, path, onRow, error, limits);
    }
    if (error)
        *error = {ReadError::NotWorkbook,
                  QStringLiteral("neither a zip package nor a compound file")};
    return false;
}

bool convertToCsv(const QString &workbook, const QString &csvPath, ReadError *error,
                  const ReadLimits &limits)
{
    QSaveFile out(csvPath);
    if (!out.open(QIODevice::WriteOnly)) {
        if (error)
            *error = {ReadError::WriteFailed, out.errorString()};
        return false;
    }
    out.write("\xEF\xBB\xBF");
    QByteArray line;
    const bool ok = readFirstSheet(
        workbook,
        [&](const QStringList &cells) {
            line.clear();
            for (int c = 0; c < cells.size(); ++c) {
                if (c)
                    line += ',';
                QString cell = cells.at(c);
                cell.replace(QLatin1String("\r\n"), QLatin1String(" "));
                cell.replace(QLatin1Char('\r'), QLatin1Char(' '));
                cell.replace(QLatin1Char('\n'), QLatin1Char(' '));
                if (cell.contains(QLatin1Char(',')) || cell.contains(QLatin1Char('"'))) {
                    cell.replace(QLatin1String("\""), QLatin1String("\"\""));
                    cell = QLatin1Char('"') + cell + QLatin1Char('"');
                }
                line += cell.toUtf8();
            }
            line += "\r\n";
            return out.write(line) == line.size();
        },
        error, limits);
    if (!ok) {
        out.cancelWriting();
        return false;
    }
    if (!out.commit()) {
        if (error)
            *error = {ReadError::WriteFailed, out.errorString()};
        return false;
    }
    return true;
}

} // namespace sheet
