/*
 * Loads the lines of a call-list or do-not-call file into a database table, a chunk at a time, and
 * writes a report of every line it skipped or changed. readFile reads the whole file into an
 * ImportLines. run then calls prepare, which plans each table column and loads the numbers already
 * stored. A worker thread builds one Chunk at a time (build), as a LOAD DATA LOCAL stream or as
 * batched INSERTs, while the caller's thread stores the chunk before it and passes its report
 * lines to writeReport; finishReport settles the report's encoding at the end. The functions after
 * run cover the cleanup after a load (do-not-call numbers removed from a job, its last date set)
 * and the texts shown to the operator.
 */
#include "import/BulkImport.h"

#include "import/LineRules.h"
#include "import/SheetImport.h"
#include "platform/db/Command.h"
#include "platform/db/Connection.h"
#include "platform/db/Query.h"
#include "platform/db/StreamLoader.h"
#include "platform/text/Cp949.h"
#include "platform/text/TextWriter.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QLocale>
#include <QSet>

#include <future>
#include <string>
#include <vector>

namespace import {

namespace {

// What build puts into a column: the job id, the taken number, one of the four information fields,
// today's date, or a neutral value (0, empty text or NULL) chosen from the column's type.
enum class Role { JobIndex, Number, Infor1, Infor2, Infor3, Infor4, RegDate, Zero, Empty, Null };

// One table column taking part in the load, in the order SHOW COLUMNS gives; columns and
// loadColumns are kept parallel, and addRow's values array is indexed the same way.
struct ColumnPlan
{
    // The name as the server gives it; it goes into the INSERT column list and the LOAD DATA
    // column list.
    QString name;
    // Columns of a type that is neither integral nor textual stay Null unless their name gives
    // them a role.
    Role role = Role::Null;
    bool dateTime = false; // RegDate: the column holds a time of day too
};

// One chunk of rows, built on the worker thread.
struct Chunk
{
    // Index of the first line of the file this chunk reads; the report numbers lines from 1, so
    // that line is reported as begin + 1.
    qint64 begin = 0;
    qint64 end = 0; // lines [begin, end) consumed
    bool last = false; // end is the end of the file
    // Rows handed to the server; run compares this with the rows the server says it stored.
    qint64 rows = 0;
    QByteArray tsv; // LOAD DATA LOCAL
    // Filled only when local is false; each entry is a complete INSERT, flushed by addRow at 20000
    // rows or at maxStatementBytes.
    QVector<QByteArray> statements; // batched INSERTs
    // Report lines of the form number, tab, reason, tab, line text, in the order the lines were
    // read.
    QStringList report;
    // Counts rejected lines, duplicates included, and every blank line, not only one per run.
    qint64 skipped = 0;
    qint64 duplicates = 0;
    qint64 cutFields = 0;
    // Counts fields with at least one character replaced by '?', one per field however many
    // characters were lost.
    qint64 lostValues = 0;
    // Counts each mapped character occurrence, not each distinct character.
    qint64 mapped = 0;
    qint64 changedCells = 0;
    // A run of blank lines still open at the chunk's end (its first line, its length).
    qint64 blankFrom = 0;
    // Copied from Impl when the chunk ends; run keeps the copy from the last chunk it received, so
    // that a run still open when the load stops gets reported.
    qint64 blankCount = 0;
};

// Characters euckr does not hold but has a twin of: the full-width signs Korean
// keyboards type, and the no-break space.
char16_t twinOf(char16_t c)
{
    // A return of 0 means no twin; storable tests the result in an if, so any other character
    // falls through to the encoder check.
    switch (c) {
    case 0x20A9: // WON SIGN
        return 0xFFE6;
    case 0x00A2: // CENT SIGN
        return 0xFFE0;
    case 0x00A3: // POUND SIGN
        return 0xFFE1;
    case 0x00A5: // YEN SIGN
        return 0xFFE5;
    case 0x00AC: // NOT SIGN
        return 0xFFE2;
    case 0x00A0: // NO-BREAK SPACE
        // The no-break space is stored as a plain space.
        return 0x0020;
    default:
        return 0;
    }
}

// Puts the digit count in the bits from 48 up, so numbers that differ only in leading zeros stay
// apart: "010" gives (3 << 48) | 10 and "10" gives (2 << 48) | 10. prepare fills known with these
// keys and build looks them up with numberKeyOf, so both must give the same key for the same
// digits.
quint64 numberKey(const QString &digits)
{
    return (quint64(digits.size()) << 48) | digits.toULongLong();
}

// Dividing by lines + 1 avoids a division by zero on an empty file and keeps the value below 100
// until the index passes the last line. With 200 lines, index 2 gives 200 / 201 = 0, and run
// passes total + 1 for the last chunk, which gives 100.
int percentOf(qint64 index, qint64 lines)
{
    return int(index * 100 / (lines + 1));
}

// Used both for a line in which no digit was found and for a blank run of a single line.
const QString reasonNoDigits = QStringLiteral("전화번호가 없습니다");
const QString reasonBlankRun = QStringLiteral("빈 줄 %1개");

// The report's line for a run of blank lines: one line, however long the run.
QString blankRunLine(qint64 from, qint64 count)
{
    // A run of one line is reported like a line without digits; a longer run gets a range and its
    // count in English digit grouping, so from 5 with count 3 gives "5-7". The third column stays
    // empty because there is no line text to show.
    if (count == 1)
        return QString::number(from) + QLatin1Char('\t') + reasonNoDigits + QLatin1Char('\t');
    return QStringLiteral("%1-%2\t%3\t")
        .arg(from)
        .arg(from + count - 1)
        .arg(reasonBlankRun.arg(QLocale(QLocale::English).toString(count)));
}
// The reason templates below are filled in by build: the digit count for this one, the taken
// number for the short, long and duplicate reasons, the field number 1 to 4 for the cut, and the
// field and its characters for the lost and mapped notes.
const QString reasonInhibitLength = QStringLiteral("숫자가 10자리 또는 11자리가 아닙니다(%1자리)");
const QString reasonShort = QStringLiteral("전화번호가 9자리보다 짧습니다(%1)");
const QString reasonLong = QStringLiteral("전화번호가 11자리보다 깁니다(%1)");
const QString reasonDuplicate = QStringLiteral("이미 등록된 번호라 건너뛰었습니다(%1)");
const QString reasonCut = QStringLiteral("내용%1이 64자를 넘어 앞의 64자만 저장하였습니다");
const QString reasonLost =
    QStringLiteral("내용%1의 문자 %2는 데이터베이스에 저장할 수 없어 '?'로 저장하였습니다");
const QString reasonMapped =
    QStringLiteral("내용%1의 문자 %2를 데이터베이스가 저장하는 %3로 바꾸어 저장하였습니다");

} // namespace

// Surrounding blanks and case are ignored. "job" and "all" choose a duplicate check; anything else
// gives Keep, and *ok is false only when that text was neither empty nor "keep". For example " ALL
// " gives AnyJob, while "x" gives Keep with *ok false.
Duplicates duplicatesFromText(const QString &text, bool *ok)
{
    const QString t = text.trimmed().toLower();
    if (ok)
        *ok = true;
    if (t == QLatin1String("job"))
        return Duplicates::SameJob;
    if (t == QLatin1String("all"))
        return Duplicates::AnyJob;
    if (ok)
        *ok = t.isEmpty() || t == QLatin1String("keep");
    return Duplicates::Keep;
}

// Everything a load needs. readFile and run use it on the caller's thread; build and the members
// it changes are used by the worker thread, one chunk at a time and never at the same time as
// prepare.
struct BulkImport::Impl
{
    // Not owned; it must outlive the BulkImport.
    db::Connection *connection;
    Options options;
    Result result;
    // The file's lines, decoded a chunk at a time by the worker.
    ImportLines file;
    // Zero until readFile succeeds; it bounds every chunk and the percentages.
    qint64 lineTotal = 0;
    // run does nothing unless the last readFile succeeded.
    bool read = false;
    // The report is named after this unless options.reportName is set.
    QString fileName;

    // Worker state; the worker builds one chunk at a time, in order.
    QVector<ColumnPlan> columns;
    // Column names parallel to columns, for LOAD DATA and for insertHead.
    QStringList loadColumns;
    // The walk in build only moves forward, so it relies on the changes coming in order of line:
    // one whose line is already passed is dropped without a report.
    qsizetype changeAt = 0; // the next of options.cellChanges
    // The shared prefix of every batched INSERT, ending in " VALUES ".
    QByteArray insertHead;
    // True only when the options allow a local load and the server accepts it for this table; it
    // decides between tsv and statements.
    bool local = false;
    // Passed to appendQuoted so that quoted values match the server's escape mode.
    bool noBackslash = false;
    // Keys come from numberKey for stored numbers and from numberKeyOf for numbers of the file; a
    // number enters the set when its line is accepted.
    QSet<quint64> known; // numbers already stored or seen, when duplicates are skipped
    qint64 blankFrom = 0; // the run of blank lines not yet reported
    qint64 blankCount = 0;
    // The 65536 entries are allocated on first use.
    std::vector<qint8> storableCache; // by character: 1 storable, 0 not, -1 not asked yet
    // Used only by isStorable, on the worker thread.
    text::Encoder encoder {text::CodePage::Cp949};

    bool prepare();
    Chunk build(qint64 begin);
    void addRow(Chunk &chunk, const QByteArrayView *values, QByteArray &statement,
                int &rowsInStatement);
    QByteArrayView storable(QByteArrayView value, std::string &out, Chunk &chunk,
                            QString *lostCharacters, QString *mappedCharacters);
    bool isStorable(char16_t c);
    void writeReport(const QStringList &lines);
    QString reportFileName() const;
    // The report's line naming the column map, when the file was not read in the
    // loader's own layout; empty otherwise.
    QString columnsLine() const
    {
        // Only a call list read through a map other than the default gets this line; its first
        // column is "-" because it names no line of the file.
        if (options.target != Target::CallList || options.columns.isDefault())
            return QString();
        return QStringLiteral("-\t열 지정: %1\t").arg(options.columns.koreanText());
    }
    bool reportHolds(char16_t c);
    void finishReport();

    // Set only when the report's code page is UTF-8; finishReport closes it.
    std::unique_ptr<text::TextWriter> report; // a report in UTF-8, as the settings ask
    // Named after reportPath with ".part" appended; finishReport turns it into the report and
    // removes it.
    QFile reportPart; // else: the report so far, in UTF-8
    // Set on the first write attempt even when opening fails, so that the folder is tried and an
    // error is recorded only once.
    bool reportOpened = false;
    // Set once any character at or above 0x80 in a report line cannot be encoded in the report's
    // code page; finishReport then writes UTF-8 with a byte-order mark.
    bool reportNeedsUtf8 = false;
    text::Encoder reportEncoder {text::CodePage::Cp949};
    QHash<char16_t, bool> reportCache;
};

// Without a table name the target's usual table is used: calldata for a call list, inhibit
// otherwise.
BulkImport::BulkImport(db::Connection *connection, const Options &options)
    : d(std::make_unique<Impl>())
{
    d->connection = connection;
    d->options = options;
    if (d->options.table.isEmpty())
        d->options.table = options.target == Target::CallList ? QStringLiteral("calldata")
                                                               : QStringLiteral("inhibit");
}

// Defined here, where Impl is a complete type, as std::unique_ptr needs for its deleter.
BulkImport::~BulkImport() = default;

const Result &BulkImport::result() const
{
    return d->result;
}

qint64 BulkImport::lineCount() const
{
    return d->lineTotal;
}

// All state is reset first, so after a failed read lineTotal is 0, read is false and run returns
// at once. An empty path, a missing path or a folder sets fileMissing; failing to open or read
// sets readFailed with the file's error text. The whole file is held in memory.
bool BulkImport::readFile(const QString &path)
{
    d->file.clear();
    d->lineTotal = 0;
    d->read = false;
    d->result = Result();
    // The name is kept even when the read fails.
    d->fileName = QFileInfo(path).fileName();
    QFileInfo info(path);
    if (path.isEmpty() || !info.exists() || info.isDir()) {
        d->result.fileMissing = true;
        return false;
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        d->result.readFailed = true;
        d->result.readError = file.errorString();
        return false;
    }
    const QByteArray bytes = file.readAll();
    // The error state is checked after readAll, because readAll itself returns whatever bytes it
    // got.
    if (file.error() != QFileDevice::NoError) {
        d->result.readFailed = true;
        d->result.readError = file.errorString();
        return false;
    }
    d->file.setBytes(bytes);
    d->lineTotal = d->file.count();
    d->result.lines = d->lineTotal;
    d->read = true;
    return true;
}

bool BulkImport::Impl::prepare()
{
    db::Error error;
    // Runs for either target, so the do-not-call numbers are digits only before they are loaded
    // into known and before the cleanup compares them with call-list numbers.
    if (normaliseInhibitNumbers(connection, &error) < 0) {
        result.failed = true;
        result.error = error;
        return false;
    }

    db::Query q(connection);
    q.setSql(QStringLiteral("SHOW COLUMNS FROM %1").arg(QString::fromUtf8(db::StreamLoader::quoteName(options.table))));
    if (!q.open()) {
        result.failed = true;
        result.error = q.lastError();
        return false;
    }
    static const QStringList integral = {
        QStringLiteral("tinyint"), QStringLiteral("smallint"), QStringLiteral("mediumint"),
        QStringLiteral("int"),     QStringLiteral("integer"),  QStringLiteral("bigint")};
    static const QStringList textual = {QStringLiteral("char"),     QStringLiteral("varchar"),
                                        QStringLiteral("tinytext"), QStringLiteral("text"),
                                        QStringLiteral("mediumtext"), QStringLiteral("longtext")};
    columns.clear();
    loadColumns.clear();
    for (int r = 0; r < q.recordCount(); ++r) {
        const QString name = q.text(r, q.fieldIndex(QStringLiteral("Field")));
        const QString type = q.text(r, q.fieldIndex(QStringLiteral("Type"))).toLower();
        const QString extra = q.text(r, q.fieldIndex(QStringLiteral("Extra"))).toLower();
        // Cuts the type down to its first word: "int(11) unsigned" gives "int", "varchar(64)"
        // gives "varchar", and "bigint unsigned" gives "bigint".
        const QString base = type.section(QLatin1Char('('), 0, 0).section(QLatin1Char(' '), 0, 0);
        if (extra.contains(QLatin1String("auto_increment")))
            continue; // the key takes the next auto-increment value
        ColumnPlan c;
        // The neutral value follows the type: 0 for integers, empty text for text types, NULL for
        // anything else.
        c.name = name;
        if (integral.contains(base))
            c.role = Role::Zero;
        else if (textual.contains(base))
            c.role = Role::Empty;
        else
            c.role = Role::Null;
        if (options.target == Target::CallList) {
            // jobIndex is matched without regard to case; the other names must match exactly.
            if (name.toLower() == QLatin1String("jobindex"))
                c.role = Role::JobIndex;
            else if (name == QLatin1String("number"))
                c.role = Role::Number;
            else if (name == QLatin1String("infor1"))
                c.role = Role::Infor1;
            else if (name == QLatin1String("infor2"))
                c.role = Role::Infor2;
            else if (name == QLatin1String("infor3"))
                c.role = Role::Infor3;
            else if (name == QLatin1String("infor4"))
                c.role = Role::Infor4;
        } else {
            if (name == QLatin1String("number"))
                c.role = Role::Number;
            else if (name == QLatin1String("regDate")) {
                c.role = Role::RegDate;
                // Any type other than date, such as datetime, gets the date with the time of day.
                c.dateTime = base != QLatin1String("date");
            }
        }
        // A column whose neutral value is its own default is left to the server: the
        // rows are the same and the server has less to read.
        const int dCol = q.fieldIndex(QStringLiteral("Default"));
        const bool nullDefault = q.isNull(r, dCol);
        const QString def = q.text(r, dCol);
        // Only neutral columns are left out; a column with a role of its own is always loaded. An
        // integer column whose default is "0" is dropped, while a text column whose default is
        // NULL is kept and gets empty text. A Null column is dropped only when its default is NULL
        // and it accepts NULL.
        if ((c.role == Role::Zero && !nullDefault && def == QLatin1String("0")) ||
            (c.role == Role::Empty && !nullDefault && (def.isEmpty() || def == QLatin1String("''"))) ||
            (c.role == Role::Null && nullDefault &&
             q.text(r, q.fieldIndex(QStringLiteral("Null"))) == QLatin1String("YES")))
            continue;
        columns << c;
        loadColumns << name;
    }
    // Without a number column no row would carry its number; the load fails with an error shaped
    // like a server error, so callers report it the same way.
    bool hasNumber = false;
    for (const ColumnPlan &c : std::as_const(columns))
        hasNumber = hasNumber || c.role == Role::Number;
    if (!hasNumber) {
        result.failed = true;
        result.error.code = 1054;
        result.error.message = QStringLiteral("table %1 has no column number").arg(options.table);
        return false;
    }

    // Reset so that a second run starts from the first cell change and an empty set.
    changeAt = 0;
    known.clear();
    // With Keep, no set is loaded and build never looks at known.
    if (options.duplicates != Duplicates::Keep) {
        db::Query k(connection);
        // Do-not-call numbers are compared with the whole inhibit table whichever check was
        // chosen; a call list is compared with the job's own rows for SameJob and with every row
        // for AnyJob.
        if (options.target == Target::Inhibit)
            k.setSql(QStringLiteral("SELECT number FROM inhibit;"));
        else if (options.duplicates == Duplicates::SameJob)
            k.setSql(QStringLiteral("SELECT number FROM calldata WHERE jobIndex=?;"), {options.jobId});
        else
            k.setSql(QStringLiteral("SELECT number FROM calldata;"));
        if (!k.open()) {
            result.failed = true;
            result.error = k.lastError();
            return false;
        }
        // Room for the stored numbers plus at most one new number per line.
        known.reserve(k.recordCount() + lineTotal);
        for (int r = 0; r < k.recordCount(); ++r)
            known.insert(numberKey(k.text(r, 0)));
    }

    db::StreamLoader loader(connection);
    noBackslash = loader.noBackslashEscapes();
    // result.localLoad tells the caller which way the rows were stored.
    local = options.allowLocalLoad && loader.localLoadAccepted(options.table);
    result.localLoad = local;

    // For columns jobIndex and number this builds INSERT INTO, the table, the two names in
    // parentheses and then VALUES, with every name as quoteName writes it.
    insertHead = "INSERT INTO " + db::StreamLoader::quoteName(options.table) + " (";
    for (int c = 0; c < loadColumns.size(); ++c) {
        if (c)
            insertHead += ',';
        insertHead += db::StreamLoader::quoteName(loadColumns.at(c));
    }
    insertHead += ") VALUES ";
    return true;
}

// Asks the CP949 encoder once per UTF-16 unit whether it encodes without rejection, and caches the
// answer. The reference named known here is a cache entry, not the member set. storable calls it
// only for units that are not ASCII, not Hangul syllables and have no twin.
bool BulkImport::Impl::isStorable(char16_t c)
{
    if (storableCache.empty())
        storableCache.assign(0x10000, -1);
    qint8 &known = storableCache[c];
    if (known < 0) {
        QStringList rejected;
        const QChar ch(c);
        encoder.encode(QStringView(&ch, 1), &rejected);
        known = rejected.isEmpty() ? 1 : 0;
    }
    return known == 1;
}

namespace {
// The code point starting at p (UTF-8; a surrogate of a lone UTF-16 unit in the
// three-byte form), and its length in bytes.
char32_t codePointAt(const uchar *p, int *length)
{
    // The sequence length is chosen from the lead byte alone, and the low six bits of each
    // following byte are used unchecked, so the caller must pass complete sequences. For example
    // EA B0 80 gives (0xA << 12) | (0x30 << 6) | 0 = U+AC00.
    const uchar b = p[0];
    if (b < 0x80) {
        *length = 1;
        return b;
    }
    if (b < 0xE0) {
        *length = 2;
        return char32_t(b & 0x1F) << 6 | (p[1] & 0x3F);
    }
    if (b < 0xF0) {
        *length = 3;
        return char32_t(b & 0x0F) << 12 | char32_t(p[1] & 0x3F) << 6 | (p[2] & 0x3F);
    }
    *length = 4;
    return char32_t(b & 0x07) << 18 | char32_t(p[1] & 0x3F) << 12 | char32_t(p[2] & 0x3F) << 6 |
        (p[3] & 0x3F);
}

// The text as UTF-8, a lone surrogate in the three-byte form so that it stays one
// character the database cannot store.
void putText(QStringView text, std::string &out)
{
    // out is cleared first and reused by the caller as scratch space; build uses this output when
    // the file is read as decoded text rather than as bytes.
    out.clear();
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        // A valid pair becomes one four-byte sequence; U+1F600 gives F0 9F 98 80.
        if (QChar::isHighSurrogate(c) && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
            const char32_t u = QChar::surrogateToUcs4(c, text[i + 1].unicode());
            out += char(0xF0 | (u >> 18));
            out += char(0x80 | ((u >> 12) & 0x3F));
            out += char(0x80 | ((u >> 6) & 0x3F));
            out += char(0x80 | (u & 0x3F));
            ++i;
        } else {
            // Any other unit, a lone surrogate included, goes through appendUtf8Unit as one unit.
            text::detail::appendUtf8Unit(c, out);
        }
    }
}

// A line without any content: empty, or only the commas and blanks of empty cells.
bool isBlankUtf8(QByteArrayView line)
{
    // An empty line counts as blank. Each code point must be a comma or a space as QChar::isSpace
    // sees it, so ", ,\t" is blank and ",0," is not.
    const auto *p = reinterpret_cast<const uchar *>(line.data());
    const auto *end = p + line.size();
    while (p < end) {
        int n = 1;
        const char32_t c = codePointAt(p, &n);
        if (c != u',' && !QChar::isSpace(c))
            return false;
        p += n;
    }
    return true;
}

// The first `characters` characters of a UTF-8 text; *cut tells whether there were more.
QByteArrayView cutUtf8(QByteArrayView text, int characters, bool *cut)
{
    *cut = false;
    // A text of at most `characters` bytes cannot hold more characters than that, so it is
    // returned without counting.
    if (text.size() <= characters)
        return text;
    int counted = 0;
    for (qsizetype k = 0; k < text.size(); ++k) {
        // Every byte that is not a continuation byte starts a character; the cut falls just before
        // the start of character number characters + 1. With characters 2, "abc" is cut at byte 2,
        // giving "ab", and a four-byte sequence counts as one character.
        if ((uchar(text[k]) & 0xC0) != 0x80 && counted++ == characters) {
            *cut = true;
            return text.first(k);
        }
    }
    return text;
}

// Gives numberKey's key for a string of ASCII digits: "0101234567" gives (10 << 48) | 101234567.
// For the 9 to 11 digits build accepts, the value stays below 2^48, so it never reaches the length
// bits.
quint64 numberKeyOf(const std::string &digits)
{
    quint64 value = 0;
    for (const char c : digits)
        value = value * 10 + quint64(c - '0');
    return (quint64(digits.size()) << 48) | value;
}
} // namespace

// The value as the database can store it: twins mapped, other characters the euckr
// columns cannot hold replaced by '?' (what the server itself would store).
QByteArrayView BulkImport::Impl::storable(QByteArrayView value, std::string &out, Chunk &chunk,
                                          QString *lostCharacters, QString *mappedCharacters)
{
    // An all-ASCII value is returned as the input view itself, and out is left untouched.
    // Otherwise the result points into out and holds only until out changes, which is why build
    // keeps one string per field.
    qsizetype plain = 0;
    while (plain < value.size() && uchar(value[plain]) < 0x80)
        ++plain;
    if (plain == value.size())
        return value;
    out.assign(value.data(), size_t(plain));
    const auto *p = reinterpret_cast<const uchar *>(value.data()) + plain;
    const auto *end = reinterpret_cast<const uchar *>(value.data()) + value.size();
    while (p < end) {
        int n = 1;
        const char32_t c = codePointAt(p, &n);
        // ASCII and the Hangul syllable block are kept without asking the encoder.
        if (c < 0x80 || (c >= 0xAC00 && c <= 0xD7A3)) {
            out.append(reinterpret_cast<const char *>(p), size_t(n));
        } else if (c > 0xFFFF) {
            const QString pair = QString::fromUcs4(&c, 1);
            if (!lostCharacters->contains(pair))
                *lostCharacters += pair;
            out += '?';
        } else if (const char16_t twin = twinOf(char16_t(c))) {
            text::detail::appendUtf8Unit(twin, out);
            ++chunk.mapped;
            if (!mappedCharacters->contains(QChar(c)))
                *mappedCharacters += QChar(c);
        } else if (isStorable(char16_t(c))) {
            out.append(reinterpret_cast<const char *>(p), size_t(n));
        } else {
            if (!lostCharacters->contains(QChar(c)))
                *lostCharacters += QChar(c);
            out += '?';
        }
        p += n;
    }
    return QByteArrayView(out.data(), qsizetype(out.size()));
}

// values is indexed like columns. For a local load each row becomes one tab-separated line ending
// in a newline. Otherwise rows are appended to the open statement, which is moved into
// chunk.statements once it holds 20000 rows or reaches maxStatementBytes. The size is checked
// after the row is added, so a statement can go past the limit by one row. The caller flushes the
// last open statement.
void BulkImport::Impl::addRow(Chunk &chunk, const QByteArrayView *values, QByteArray &statement,
                              int &rowsInStatement)
{
    // values[c] holds the column's text; a null view stands for NULL.
    if (local) {
        for (int c = 0; c < columns.size(); ++c) {
            if (c)
                chunk.tsv += '\t';
            if (values[c].isNull())
                db::StreamLoader::appendTsvNull(chunk.tsv);
            else
                db::StreamLoader::appendTsv(chunk.tsv, values[c]);
        }
        chunk.tsv += '\n';
    } else {
        if (rowsInStatement == 0)
            statement = insertHead;
        else
            statement += ',';
        statement += '(';
        for (int c = 0; c < columns.size(); ++c) {
            if (c)
                statement += ',';
            const Role role = columns.at(c).role;
            if (values[c].isNull())
                statement += "NULL";
            else if (role == Role::JobIndex || role == Role::Zero)
                statement.append(values[c]);
            else
                db::StreamLoader::appendQuoted(statement, values[c], noBackslash);
        }
        statement += ')';
        ++rowsInStatement;
        if (rowsInStatement >= 20000 || statement.size() >= options.maxStatementBytes) {
            chunk.statements << statement;
            statement.clear();
            rowsInStatement = 0;
        }
    }
    // Counted either way; run compares it with the rows the server reports.
    ++chunk.rows;
}

// Runs on the worker thread through std::async, one chunk after the other, each starting where the
// last ended. Each line is either counted into a blank run, rejected with a reason, or turned into
// a row with notes about cut, lost or mapped characters. Any cell changes the workbook conversion
// made on that line are then reported.
Chunk BulkImport::Impl::build(qint64 begin)
{
    Chunk chunk;
    chunk.begin = begin;
    const qint64 total = lineTotal;
    const int startPercent = percentOf(begin, total);
    // The lines of this chunk: up to where the percentage changes, at most maxChunkRows.
    qint64 last = begin;
    // A chunk ends where the percentage changes or at maxChunkRows, so run reports progress about
    // once per percent. With 1000 lines from 0, percentOf(11, 1000) = 1100 / 1001 = 1 ends the
    // loop, and the chunk is lines [0, 11).
    while (last < total && last - begin < options.maxChunkRows) {
        ++last;
        if (percentOf(last, total) != startPercent)
            break;
    }
    // The lines are read as UTF-8 bytes; a file that cannot be read so is decoded here.
    const bool bytes = file.readsBytes();
    // Lines are decoded here only when the file cannot be read as UTF-8 bytes.
    const QStringList chunkLines = bytes ? QStringList() : file.lines(begin, last);
    if (local) {
        // The rows take about the line's bytes, half as much again for a CP949 file.
        const qint64 size = bytes ? file.byteSize(begin, last) : 0;
        chunk.tsv.reserve(qsizetype(size + size / 2 + (last - begin) * 16));
    }
    const QByteArray jobId = QByteArray::number(options.jobId);
    // The time is taken once per chunk, so all rows of a chunk share a date; rows of different
    // chunks may not.
    const QDateTime now = QDateTime::currentDateTime();
    const QByteArray date = now.toString(QStringLiteral("yyyy-MM-dd")).toLatin1();
    const QByteArray dateTime = now.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")).toLatin1();
    const bool callList = options.target == Target::CallList;

    // Reused for every row; addRow reads the views before the next line overwrites them.
    QVector<QByteArrayView> values(columns.size());
    QByteArray statement;
    int rowsInStatement = 0;
    LineParts parts;
    std::string lineScratch;
    // Scratch space for storable, one string per information field so that the four views stay
    // valid until addRow; index 0 is unused.
    std::string stored[5];
    QByteArrayView infor[5];
    QString line;
    // A file laid out otherwise is read through its column map: the number and the
    // fields are taken from the line rearranged into the loader's layout; the report
    // shows the line as it is.
    const bool mapped = options.target == Target::CallList && !options.columns.sameLayout();
    QByteArray mappedLine;
    qint64 i = begin;
    while (i < last) {
        // Either the file's own UTF-8 bytes or the decoded line rewritten by putText.
        const QByteArrayView utf8 = bytes ? file.utf8Line(i, lineScratch)
                                          : (putText(chunkLines.at(i - begin), lineScratch),
                                             QByteArrayView(lineScratch.data(),
                                                            qsizetype(lineScratch.size())));
        // The decoded line, for the report only.
        bool lineDecoded = false;
        const qint64 at = i;
        // The line is decoded only when a report line or the column map needs its text.
        auto lineText = [&]() -> const QString & {
            if (!lineDecoded) {
                line = bytes ? file.line(at) : chunkLines.at(at - begin);
                lineDecoded = true;
            }
            return line;
        };
        // From here on i is the 1-based number of the line being handled, which is what the report
        // shows.
        ++i;
        auto reject = [&](const QString &reason) {
            chunk.report << QString::number(i) + QLatin1Char('\t') + reason + QLatin1Char('\t') +
                    lineText();
            ++chunk.skipped;
        };
        // Blank lines (a sheet's empty rows) are reported as runs, one line each.
        const bool changedHere = changeAt < options.cellChanges.size() &&
            options.cellChanges.at(changeAt).line <= i;
        // blankFrom and blankCount belong to Impl, so a run of blank lines carries on into the
        // next chunk.
        if (!changedHere && isBlankUtf8(utf8)) {
            if (blankCount++ == 0)
                blankFrom = i;
            ++chunk.skipped;
            continue;
        }
        // The first line that is not blank closes the run, and its report line comes before this
        // line's own.
        if (blankCount > 0) {
            chunk.report << blankRunLine(blankFrom, blankCount);
            blankCount = 0;
        }

        // The number.
        QByteArrayView layoutUtf8 = utf8;
        if (mapped) {
            // The number and fields are taken from the line rearranged into the loader's layout;
            // rejections still show the line as read.
            mappedLine = options.columns.canonical(lineText()).toUtf8();
            layoutUtf8 = mappedLine;
        }
        // takeLine fills the taken number, the count of digits found and the five fields.
        takeLine(options.target, layoutUtf8, parts);
        const std::string &number = parts.number;
        const qsizetype digits = parts.digits;
        const qsizetype numberSize = qsizetype(number.size());
        bool accepted;
        if (callList) {
            // The length of the taken number decides the case; digits only tells whether the line
            // held any digit at all.
            accepted = numberSize >= 9 && numberSize <= 11;
            if (!accepted) {
                const QString shown = QString::fromLatin1(number.data(), numberSize);
                if (digits == 0)
                    reject(reasonNoDigits);
                else if (numberSize < 9)
                    reject(reasonShort.arg(shown));
                else
                    reject(reasonLong.arg(shown));
            }
        } else {
            // Do-not-call numbers must have 10 or 11 digits; the reason shows the digit count.
            accepted = numberSize == 10 || numberSize == 11;
            if (!accepted) {
                if (digits == 0)
                    reject(reasonNoDigits);
                else
                    reject(reasonInhibitLength.arg(digits));
            }
        }
        // A number enters known when its line is accepted, so a later line of the same file with
        // the same number is also rejected as a duplicate.
        if (accepted && options.duplicates != Duplicates::Keep) {
            const quint64 key = numberKeyOf(number);
            if (known.contains(key)) {
                reject(reasonDuplicate.arg(QString::fromLatin1(number.data(), numberSize)));
                ++chunk.duplicates;
                accepted = false;
            } else {
                known.insert(key);
            }
        }

        if (accepted) {
            QStringList notes;
            if (callList) {
                // Information fields: double quotes dropped, then fields 2 to 5.
                for (int f = 1; f <= 4; ++f) {
                    bool cut = false;
                    const QByteArrayView field = cutUtf8(
                        QByteArrayView(parts.fields[f].data(), qsizetype(parts.fields[f].size())),
                        InforLength, &cut);
                    if (cut) {
                        ++chunk.cutFields;
                        notes << reasonCut.arg(f);
                    }
                    QString lost;
                    QString mapped;
                    // infor[f] points either into parts.fields[f] or into stored[f]; both stay
                    // unchanged until addRow has used them.
                    infor[f] = storable(field, stored[f], chunk, &lost, &mapped);
                    if (!lost.isEmpty()) {
                        // One count per field, however many characters of it were lost.
                        ++chunk.lostValues;
                        notes << reasonLost.arg(f).arg(lost);
                    }
                    for (const QChar m : std::as_const(mapped))
                        notes << reasonMapped.arg(f).arg(m).arg(QChar(twinOf(m.unicode())));
                }
            }
            for (int c = 0; c < columns.size(); ++c) {
                switch (columns.at(c).role) {
                case Role::JobIndex:
                    values[c] = jobId;
                    break;
                case Role::Number:
                    values[c] = QByteArrayView(number.data(), numberSize);
                    break;
                case Role::Infor1:
                case Role::Infor2:
                case Role::Infor3:
                case Role::Infor4:
                    // The roles follow each other in the enum, so Infor1 reads infor[1] and Infor4
                    // reads infor[4].
                    values[c] = infor[int(columns.at(c).role) - int(Role::Infor1) + 1];
                    if (values[c].isNull())
                        values[c] = QByteArrayView(""); // an empty text, not NULL
                    break;
                case Role::RegDate:
                    // date and dateTime were formatted once for the chunk.
                    values[c] = columns.at(c).dateTime ? dateTime : date;
                    break;
                case Role::Zero:
                    values[c] = QByteArrayView("0");
                    break;
                case Role::Empty:
                    values[c] = QByteArrayView("");
                    break;
                case Role::Null:
                    values[c] = QByteArrayView();
                    break;
                }
            }
            // Notes follow the row, so they show only for lines that were stored.
            addRow(chunk, values.constData(), statement, rowsInStatement);
            for (const QString &note : std::as_const(notes))
                chunk.report << QString::number(i) + QLatin1Char('\t') + note + QLatin1Char('\t') +
                        lineText();
        }
        // What the conversion of a workbook changed in the cells of this line.
        while (changeAt < options.cellChanges.size() && options.cellChanges.at(changeAt).line <= i) {
            // Changes for this line are reported; those for earlier lines, such as a skipped
            // header, are passed over without a report.
            const sheet::CellChange &change = options.cellChanges.at(changeAt++);
            if (change.line == i) {
                chunk.report << QString::number(i) + QLatin1Char('\t') + cellChangeText(change) +
                        QLatin1Char('\t') + lineText();
                ++chunk.changedCells;
            }
        }
    }
    // The statement still open gets flushed; a chunk with no row adds none.
    if (rowsInStatement > 0)
        chunk.statements << statement;
    chunk.end = i;
    chunk.last = i >= total;
    // At the end of the file an open blank run is reported here; otherwise it is handed on through
    // the chunk.
    if (chunk.last && blankCount > 0) {
        chunk.report << blankRunLine(blankFrom, blankCount);
        blankCount = 0;
    }
    chunk.blankFrom = blankFrom;
    chunk.blankCount = blankCount;
    return chunk;
}

// For example "list.csv" gives "list.csv.rejected.txt".
QString BulkImport::Impl::reportFileName() const
{
    return (options.reportName.isEmpty() ? fileName : options.reportName) +
        QStringLiteral(".rejected.txt");
}

// A name whose path or ".part" file exists is taken. For "a.rejected.txt", with that file and
// "a.rejected(2).txt" present, the loop tries n = 2 and then n = 3 and returns
// "a.rejected(3).txt". The stem drops the last four characters, the ".txt".
QString reportPathIn(const QString &folder, const QString &fileName)
{
    // A report already there may not have been read yet: it is never replaced, the new
    // one takes the first free number.
    const QDir dir(folder);
    QString path = dir.filePath(fileName);
    const QString stem = fileName.chopped(4); // without ".txt"
    for (int n = 2; QFileInfo::exists(path) || QFileInfo::exists(path + QStringLiteral(".part"));
         ++n)
        path = dir.filePath(QStringLiteral("%1(%2).txt").arg(stem).arg(n));
    return path;
}

QString folderNotWritableText(const QString &folder)
{
    // The folder is shown absolute, cleaned and with native separators.
    return QStringLiteral("%1 폴더에 화일을 쓸 수 없습니다. 폴더가 있는지, 쓰기 권한이 있는지, "
                          "디스크에 빈 곳이 있는지 확인하십시오.")
        .arg(QDir::toNativeSeparators(QDir::cleanPath(QFileInfo(folder).absoluteFilePath())));
}

// The report is written as it comes. In UTF-8 when the settings ask for it; else first
// into a UTF-8 part file beside it, which becomes the report in the code page at the end,
// or in UTF-8 with a byte-order mark when the code page cannot hold a character the
// report shows (the operator must see the original line, not '?').
void BulkImport::Impl::writeReport(const QStringList &reportLines)
{
    // With no lines or no folder nothing is written, so a load with nothing to report leaves no
    // file behind.
    if (reportLines.isEmpty() || options.reportFolder.isEmpty())
        return;
    const bool direct = options.reportCodePage == text::CodePage::Utf8;
    // A failure here records reportError and leaves reportPath empty, and the check after this
    // block then stops every later write.
    if (!reportOpened) {
        reportOpened = true;
        const QString unwritable = folderNotWritableText(options.reportFolder);
        if (!QDir().mkpath(options.reportFolder)) {
            result.reportError = unwritable;
            return;
        }
        result.reportPath = reportPathIn(options.reportFolder, reportFileName());
        // The header names the three columns of every report line: line, reason and text read.
        const QString header = QStringLiteral("줄\t사유\t읽은 내용");
        if (direct) {
            report = std::make_unique<text::TextWriter>(options.reportCodePage);
            if (!report->open(result.reportPath)) {
                result.reportError = unwritable;
                result.reportPath.clear();
                return;
            }
            report->writeLine(header);
            if (!columnsLine().isEmpty())
                report->writeLine(columnsLine());
        } else {
            reportPart.setFileName(result.reportPath + QStringLiteral(".part"));
            if (!reportPart.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
                result.reportError = unwritable;
                result.reportPath.clear();
                return;
            }
            reportPart.write(header.toUtf8() + "\r\n");
            if (!columnsLine().isEmpty())
                reportPart.write(columnsLine().toUtf8() + "\r\n");
        }
    }
    if (result.reportPath.isEmpty())
        return;
    if (direct) {
        for (const QString &l : reportLines)
            report->writeLine(l);
    } else {
        QByteArray bytes;
        for (const QString &l : reportLines) {
            // Once one character has forced UTF-8, later lines are not checked.
            if (!reportNeedsUtf8) {
                for (const QChar c : l) {
                    // ASCII is taken as held by the code page without asking.
                    if (c.unicode() >= 0x80 && !reportHolds(c.unicode())) {
                        reportNeedsUtf8 = true;
                        break;
                    }
                }
            }
            bytes += l.toUtf8();
            bytes += "\r\n";
        }
        // A short write records the folder error only if no error was recorded before.
        if (reportPart.write(bytes) != bytes.size() && result.reportError.isEmpty())
            result.reportError = folderNotWritableText(options.reportFolder);
    }
    // Counts only the lines passed in, not the header or the column-map line.
    result.reportLines += reportLines.size();
}

// A surrogate is never held, so a character beyond U+FFFF in a report line always makes the report
// UTF-8. Answers are cached per unit.
bool BulkImport::Impl::reportHolds(char16_t c)
{
    if (QChar::isSurrogate(c))
        return false;
    auto it = reportCache.constFind(c);
    if (it != reportCache.constEnd())
        return *it;
    QStringList rejected;
    const QChar ch(c);
    reportEncoder.encode(QStringView(&ch, 1), &rejected);
    const bool ok = rejected.isEmpty();
    reportCache.insert(c, ok);
    return ok;
}

// A UTF-8 report only needs closing. Otherwise the part file is copied into the report, either as
// UTF-8 after a byte-order mark in 1 MiB blocks, or line by line through a TextWriter in the code
// page. The part file is removed in both cases.
void BulkImport::Impl::finishReport()
{
    if (report) {
        if (!report->close() && result.reportError.isEmpty())
            result.reportError = folderNotWritableText(options.reportFolder);
        report.reset();
        return;
    }
    if (!reportPart.isOpen())
        return;
    reportPart.close();
    const QString partPath = reportPart.fileName();
    QFile::remove(result.reportPath);
    bool ok = true;
    if (reportNeedsUtf8) {
        QFile in(partPath);
        QFile out(result.reportPath);
        ok = in.open(QIODevice::ReadOnly) && out.open(QIODevice::WriteOnly) &&
            out.write("\xEF\xBB\xBF") == 3;
        while (ok && !in.atEnd()) {
            const QByteArray block = in.read(1 << 20);
            ok = out.write(block) == block.size();
        }
        if (!ok)
            result.reportError = folderNotWritableText(options.reportFolder);
        // summaryText then marks the report as UTF-8.
        result.reportUtf8 = true;
    } else {
        QFile in(partPath);
        text::TextWriter out(options.reportCodePage);
        ok = in.open(QIODevice::ReadOnly) && out.open(result.reportPath);
        while (ok && !in.atEnd()) {
            // Part lines end in CR LF, so the LF is chopped first and then the CR.
            QByteArray line = in.readLine();
            if (line.endsWith('\n'))
                line.chop(1);
            if (line.endsWith('\r'))
                line.chop(1);
            out.writeLineUtf8(line);
        }
        if (!out.close() || !ok)
            result.reportError = folderNotWritableText(options.reportFolder);
    }
    QFile::remove(partPath);
}

// Needs a successful readFile before it is called. The next chunk is built on the worker thread
// while the current one is stored, so reading the file overlaps the server's work; only one build
// runs at any time. run stops at the last chunk, at the first storage error, or when onStep
// returns false.
const Result &BulkImport::run(const StepFn &onStep)
{
    Result &r = d->result;
    if (!d->read)
        return r;
    if (!d->prepare())
        return r;

    db::StreamLoader loader(d->connection);
    const qint64 total = d->lineTotal;
    int shownPercent = 0;
    Impl *impl = d.get();
    // A header line is skipped: the load starts on the line after it.
    const qint64 first = d->options.target == Target::CallList
        ? qMin<qint64>(d->options.columns.firstLine(), total)
        : 0;
    std::future<Chunk> next =
        std::async(std::launch::async, [impl, first] { return impl->build(first); });
    qint64 blankFrom = 0; // a run of blank lines open at the end of the last chunk reported
    qint64 blankCount = 0;
    for (;;) {
        // Waits for the worker; from here on, the chunk's counts are read only on this thread.
        Chunk chunk = next.get();
        blankFrom = chunk.blankFrom;
        blankCount = chunk.blankCount;
        // The next chunk is started before this one is stored.
        if (!chunk.last)
            next = std::async(std::launch::async,
                              [impl, from = chunk.end] { return impl->build(from); });

        qint64 stored = 0;
        // Turns an outcome into the run's state: an error fails the load, and stored rows are
        // counted. Listed warnings are written to the report, and only the first 50 of them are
        // kept in serverWarnings.
        auto check = [&](const db::StreamLoader::Outcome &o) {
            if (o.error.isSet()) {
                r.failed = true;
                r.error = o.error;
                return false;
            }
            stored += o.rowsAffected;
            if (o.warnings.count > 0) {
                QStringList lines;
                for (const db::Warning &w : o.warnings.listed) {
                    const QString t = QStringLiteral("%1 %2 %3").arg(w.level).arg(w.code).arg(w.message);
                    if (r.serverWarnings.size() < 50)
                        r.serverWarnings << t;
                    lines << QStringLiteral("-\t서버 경고: %1\t").arg(t);
                }
                if (o.warnings.listed.isEmpty())
                    r.serverWarnings << QStringLiteral("%1").arg(o.warnings.count);
                r.lostValues += o.warnings.charactersLost();
                d->writeReport(lines);
            }
            return true;
        };
        bool ok = true;
        if (chunk.rows > 0) {
            if (d->local) {
                // A local load sends the whole chunk's stream in one call.
                ok = check(loader.loadLocal(d->options.table, d->loadColumns, chunk.tsv));
            } else {
                // A chunk of several INSERTs is stored whole or not at all: a connection
                // lost half-way (the server gone) must not leave half of it behind.
                const bool several = chunk.statements.size() > 1;
                // A single statement runs on its own, without a transaction.
                if (several)
                    ok = check(loader.run("START TRANSACTION"));
                for (const QByteArray &s : std::as_const(chunk.statements)) {
                    if (!ok || !(ok = check(loader.run(s))))
                        break;
                }
                if (several) {
                    if (ok)
                        ok = check(loader.run("COMMIT"));
                    if (!ok) {
                        loader.run("ROLLBACK");
                        // Nothing of the chunk was kept, so nothing counts as added.
                        stored = 0;
                    }
                }
            }
        }
        r.added += stored;
        // Reported only after a successful store, when the server stored fewer or more rows than
        // were sent.
        if (ok && stored != chunk.rows) {
            const QString note = QStringLiteral("서버가 %1건 중 %2건만 저장하였습니다")
                                     .arg(chunk.rows)
                                     .arg(stored);
            r.serverWarnings << note;
            d->writeReport({QStringLiteral("-\t%1\t").arg(note)});
        }
        r.skipped += chunk.skipped;
        r.duplicates += chunk.duplicates;
        r.cutFields += chunk.cutFields;
        r.lostValues += chunk.lostValues;
        r.mappedCharacters += chunk.mapped;
        r.changedCells += chunk.changedCells;
        d->writeReport(chunk.report);

        // The pending build still uses Impl, so it is awaited before leaving; its chunk is dropped
        // and its lines are never counted.
        if (!ok) {
            if (!chunk.last)
                next.wait();
            break;
        }
        Step step;
        step.lineCount = total;
        // The last chunk passes total + 1 so that the percentage reaches 100.
        step.listIndex = chunk.last ? total + 1 : chunk.end;
        step.added = r.added;
        step.percent = percentOf(step.listIndex, total);
        step.percentChanged = step.percent != shownPercent;
        shownPercent = step.percent;
        // Without a callback the load goes on; returning false on the last chunk changes nothing,
        // because the load is already done.
        const bool goOn = onStep ? onStep(step) : true;
        if (chunk.last)
            break;
        if (!goOn) {
            r.cancelled = true;
            next.wait();
            break;
        }
    }
    // Only a load stopped early can get here with an open run; the last chunk already reported its
    // own.
    if (blankCount > 0) // the load stopped inside a run of blank lines
        d->writeReport({blankRunLine(blankFrom, blankCount)});
    // Called on every path after prepare, so the part file always becomes the report.
    d->finishReport();
    return r;
}

// Only rows with at least one digit and at least one other character are changed: "010-1234-5678"
// becomes "01012345678", and a row without digits is left alone. It returns the rows changed, or
// -1 with *error set when error is given.
qint64 normaliseInhibitNumbers(db::Connection *connection, db::Error *error)
{
    db::Query q(connection);
    // Old rows typed with hyphens or blanks, kept as their digits.
    q.setSql(QStringLiteral("UPDATE inhibit SET number=REGEXP_REPLACE(number,'[^0-9]','') "
                            "WHERE number REGEXP '[^0-9]' AND number REGEXP '[0-9]';"));
    if (!q.exec()) {
        if (error)
            *error = q.lastError();
        return -1;
    }
    return q.rowsAffected();
}

QString inhibitCleanupSql()
{
    // Takes one parameter, the job id.
    return QStringLiteral(
        "DELETE C FROM calldata C INNER JOIN inhibit I ON I.number=C.number WHERE C.jobIndex=?;");
}

QString lastdateSql()
{
    return QStringLiteral("UPDATE job SET lastdate=NOW() WHERE Id=?;");
}

namespace {
// The server's error code for a deadlock, the case the comment in runCleanup describes.
constexpr unsigned deadlockError = 1213;
}

// The two statements run in order, and a failure of the first does not stop the second. removed
// and deleted come from the first statement only. Every failure is listed with its statement text,
// and a lost connection is flagged.
CleanupOutcome runCleanup(db::Connection *connection, int jobId)
{
    CleanupOutcome out;
    db::Command cmd(connection);
    const QString statements[] = {inhibitCleanupSql(), lastdateSql()};
    for (int s = 0; s < 2; ++s) {
        bool done = cmd.execute(statements[s], {jobId});
        // A deadlock (on a cluster, a write that lost to one on another node) took the
        // statement back whole: it runs once more, by itself.
        if (!done && cmd.lastError().code == deadlockError) {
            out.ranAgain = true;
            done = cmd.execute(statements[s], {jobId});
        }
        if (done) {
            if (s == 0) {
                out.deleted = true;
                out.removed = cmd.rowsAffected();
            }
            continue;
        }
        out.failures.append({cmd.text(), cmd.lastError()});
        if (db::Connection::isLossError(cmd.lastError().code) ||
            (connection && connection->isLost()))
            out.connectionLost = true;
    }
    return out;
}

bool cleanupDue(const Result &r, bool cancelled)
{
    if (r.fileMissing || r.readFailed)
        return false;
    // Never after a missing or unreadable file. Otherwise the cleanup is due after a load that
    // neither failed nor was cancelled, or whenever rows were added: a cancelled load with none
    // added gives false, and a failed one that added 120 gives true.
    return (!cancelled && !r.failed) || r.added > 0;
}

QString cleanupText(const CleanupOutcome &outcome)
{
    // The count text is empty when nothing was removed. The repeat note comes first, and only when
    // a statement was repeated and nothing failed.
    QString text = outcome.deleted ? cleanupText(outcome.removed) : QString();
    if (outcome.ranAgain && outcome.failures.isEmpty()) {
        const QString again = QStringLiteral(
            "데이터베이스 서버가 정리 작업을 한 번 되돌려 처음부터 다시 하였습니다.");
        text = text.isEmpty() ? again : again + QLatin1Char('\n') + text;
    }
    return text;
}

QString cleanupText(qint64 removed)
{
    // Zero or a negative count gives empty text; counts use English grouping, so 1234 is shown as
    // 1,234.
    if (removed <= 0)
        return QString();
    return QStringLiteral("발신금지 번호 %1건을 작업에서 지웠습니다.")
        .arg(QLocale(QLocale::English).toString(removed));
}

QString cleanupFailedText(int jobId)
{
    return QStringLiteral("%1번 작업에서 발신금지 번호를 지우지 못했습니다. 다음 자료추가나 "
                          "\"진행선택\" 때까지 발신금지 번호가 작업에 남아 있을 수 있습니다.")
        .arg(jobId);
}

// One line per nonzero count, then the report's path or the reason it could not be written; with
// nothing to tell, the text is empty.
QString summaryText(const Result &r)
{
    QStringList parts;
    const QLocale c(QLocale::English);
    if (r.skipped > 0)
        parts << QStringLiteral("건너뛴 줄: %1건").arg(c.toString(r.skipped));
    if (r.cutFields > 0)
        parts << QStringLiteral("64자로 자른 내용: %1건").arg(c.toString(r.cutFields));
    if (r.lostValues > 0)
        parts << QStringLiteral("저장할 수 없는 문자를 '?'로 바꾼 내용: %1건")
                     .arg(c.toString(r.lostValues));
    if (r.mappedCharacters > 0)
        parts << QStringLiteral("데이터베이스가 저장하는 문자로 바꾼 문자: %1건")
                     .arg(c.toString(r.mappedCharacters));
    if (r.changedCells > 0)
        parts << QStringLiteral("통합 문서에서 바꾸어 읽은 셀: %1건").arg(c.toString(r.changedCells));
    if (!r.serverWarnings.isEmpty())
        parts << QStringLiteral("서버 경고: %1건").arg(r.serverWarnings.size());
    if (parts.isEmpty())
        return QString();
    QString text = parts.join(QLatin1Char('\n'));
    if (!r.reportPath.isEmpty()) {
        // The path is shown with native separators, and the UTF-8 mark tells the operator the
        // report is not in the usual code page.
        text += QStringLiteral("\n자세한 내용: %1").arg(QDir::toNativeSeparators(r.reportPath));
        if (r.reportUtf8)
            text += QStringLiteral(" (UTF-8)");
    }
    else if (!r.reportError.isEmpty())
        text += QStringLiteral("\n보고서를 쓰지 못했습니다. %1").arg(r.reportError);
    return text;
}

} // namespace import
