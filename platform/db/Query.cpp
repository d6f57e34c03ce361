/*
 * Runs a query and keeps its rows for reading and editing by row and column. A plain query runs
 * through native::run and leaves its rows in the client library's buffer, with one saved offset
 * per row. A streamed query starts a stream::Reader and moves the packs it delivers into a
 * RowStore, while listeners hear rowsAppended and finally loaded. Reads look first at the current
 * row's pending edits, then at overrides recording edits already posted, and only then at the
 * result. post writes pending edits as one UPDATE by the row's Id through Command, and moveTo and
 * next call it before leaving a row.
 */
#include "platform/db/Query.h"

#include "platform/db/Command.h"
#include "platform/db/Connection.h"
#include "platform/db/Native.h"
#include "platform/db/RowStream.h"
#include "platform/db/Wait.h"

#include <QDate>
#include <QDateTime>
#include <QTime>

#include <mysql.h>

#include <utility>
#include <vector>

namespace db {

// Per-column description built once when a result opens; lowerName makes fieldIndex
// case-insensitive, and integralDecimal marks a DECIMAL without fraction digits that is treated as
// Integer.
struct FieldInfo
{
    QString name;
    QString lowerName;
    FieldType type = FieldType::Other;
    bool integralDecimal = false;
};

// The rows of one result, left in the client library's buffer, or for a streamed query
// in a store of its own. The offsets let any row be reached in constant time; the last
// fetched row is kept for repeated reads (the store keeps the pack it lies in unpacked
// until other packs are read).
struct ResultSet
{
    MYSQL_RES *res = nullptr;
    std::unique_ptr<stream::RowStore> store; // streamed rows (res is then null)
    std::vector<FieldInfo> fields;
    std::vector<MYSQL_ROW_OFFSET> offsets;
    // Sized to the field count once fields are known; decode fills them for the row in cachedRow,
    // and row and lengths then point into them.
    mutable std::vector<const char *> cells; // the store's row being read
    mutable std::vector<unsigned long> cellLengths;
    mutable int cachedRow = -1;
    mutable MYSQL_ROW row = nullptr;
    mutable unsigned long *lengths = nullptr;

    ~ResultSet() { native::freeResult(res); }

    int rowCount() const { return store ? store->rowCount() : static_cast<int>(offsets.size()); }

    // Makes row r readable through row and lengths, doing nothing when r is already cached. Store
    // rows are decoded; buffered rows are reached by seeking to the saved offset and fetching one
    // row.
    bool fetch(int r) const
    {
        if (cachedRow == r)
            return row != nullptr;
        if (store) {
            const bool ok =
                store->decode(r, static_cast<int>(fields.size()), cells.data(), cellLengths.data());
            row = ok ? const_cast<MYSQL_ROW>(cells.data()) : nullptr;
            lengths = ok ? cellLengths.data() : nullptr;
            cachedRow = ok ? r : -1;
            return ok;
        }
        // Out-of-range rows, including -1 for no current record, fail without touching the cache.
        if (r < 0 || r >= static_cast<int>(offsets.size()))
            return false;
        mysql_row_seek(res, offsets[static_cast<size_t>(r)]);
        row = mysql_fetch_row(res);
        lengths = row ? mysql_fetch_lengths(res) : nullptr;
        cachedRow = r;
        return row != nullptr;
    }
};

namespace {
// Integer types, YEAR and BIT are Integer, and a DECIMAL with zero decimals is Integer but
// flagged. Text and blob types are Binary or Text by character set number, and unlisted types fall
// back to Text.
FieldType typeOf(const MYSQL_FIELD &f, bool *integralDecimal)
{
    *integralDecimal = false;
    switch (f.type) {
    case MYSQL_TYPE_TINY:
    case MYSQL_TYPE_SHORT:
    case MYSQL_TYPE_LONG:
    case MYSQL_TYPE_INT24:
    case MYSQL_TYPE_LONGLONG:
    case MYSQL_TYPE_YEAR:
    case MYSQL_TYPE_BIT:
        return FieldType::Integer;
    case MYSQL_TYPE_DECIMAL:
    case MYSQL_TYPE_NEWDECIMAL:
        if (f.decimals == 0) {
            *integralDecimal = true;
            return FieldType::Integer;
        }
        return FieldType::Float;
    case MYSQL_TYPE_FLOAT:
    case MYSQL_TYPE_DOUBLE:
        return FieldType::Float;
    case MYSQL_TYPE_DATE:
    case MYSQL_TYPE_NEWDATE:
        return FieldType::Date;
    case MYSQL_TYPE_TIME:
        return FieldType::Time;
    case MYSQL_TYPE_DATETIME:
    case MYSQL_TYPE_TIMESTAMP:
        return FieldType::DateTime;
    case MYSQL_TYPE_TINY_BLOB:
    case MYSQL_TYPE_MEDIUM_BLOB:
    case MYSQL_TYPE_LONG_BLOB:
    case MYSQL_TYPE_BLOB:
    case MYSQL_TYPE_STRING:
    case MYSQL_TYPE_VAR_STRING:
    case MYSQL_TYPE_VARCHAR:
        return f.charsetnr == 63 ? FieldType::Binary : FieldType::Text;
    default:
        return FieldType::Text;
    }
}

// Text form of a pending or posted value: an invalid or null variant gives an empty string, dates
// and times use the server's literal formats, and a bool becomes 1 or 0.
QString variantText(const QVariant &v)
{
    if (!v.isValid() || v.isNull())
        return QString();
    switch (v.typeId()) {
    case QMetaType::QDate:
        return v.toDate().toString(QStringLiteral("yyyy-MM-dd"));
    case QMetaType::QTime:
        return v.toTime().toString(QStringLiteral("HH:mm:ss"));
    case QMetaType::QDateTime:
        return v.toDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    case QMetaType::Bool:
        return v.toBool() ? QStringLiteral("1") : QStringLiteral("0");
    default:
        return v.toString();
    }
}

// Key of one cell in overrides_: row 2, column 3 gives 2*65536+3 = 131075.
qint64 overrideKey(int row, int column)
{
    return static_cast<qint64>(row) * 65536 + column;
}
} // namespace

Query::Query(Connection *connection, QObject *parent)
    : QObject(parent)
{
    setConnection(connection);
}

Query::~Query() = default;

// Moves the aboutToClose link to the new connection, so the result is released when its connection
// announces that it is closing.
void Query::setConnection(Connection *connection)
{
    if (connection_)
        disconnect(connection_, nullptr, this, nullptr);
    connection_ = connection;
    if (connection_)
        connect(connection_, &Connection::aboutToClose, this, &Query::close);
}

void Query::setSql(const QString &pattern, const QVariantList &values)
{
    // Closing first keeps rows of the old text from being read as rows of the new one.
    close();
    pattern_ = pattern;
    values_ = values;
}

QString Query::text() const
{
    // Without a connection nothing can fill the values, so the pattern is returned as it stands.
    if (!connection_)
        return pattern_;
    return connection_->fill(pattern_, values_);
}

void Query::clear()
{
    close();
    pattern_.clear();
    values_.clear();
}

bool Query::isOpen() const
{
    return result_ != nullptr;
}

bool Query::isLoading() const
{
    // True only while a streamed result is open and its reader has not delivered everything yet.
    return reader_ && result_ && result_->store && !reader_->finished();
}

// Starts the streamed read and waits for its first rows (or its end or failure).
bool Query::startStream()
{
    error_.clear();
    rowsAffected_ = 0;
    if (!connection_ || !connection_->isOpen()) {
        error_.code = 2006;
        error_.message = QStringLiteral("not connected");
        error_.statement = text();
        return false;
    }
    if (connection_->isBusy()) {
        // The read would start a wait inside the wait of another statement.
        error_.code = 2014;
        error_.message = native::heldMessage(QStringLiteral(
            "the connection is waiting for the server's answer to another statement"));
        error_.statement = text();
        return false;
    }
    // The reader is made once and kept across opens, so its ready signal is connected only once.
    if (!reader_) {
        reader_ = std::make_unique<stream::Reader>();
        connect(reader_.get(), &stream::Reader::ready, this, &Query::takeRows);
    }
    const QString statement = connection_->fill(pattern_, values_, &error_);
    if (error_.isSet()) {
        error_.statement = statement;
        return false;
    }
    reader_->start(connection_->settings(), connection_->noBackslashEscapes(), statement.toUtf8(),
                   statement, compressed_);
    // The first rows are waited for away from the window thread, as a statement is; a
    // wait the operator stops lets the reader go (it may still be connecting).
    stream::Reader *reader = reader_.get();
    if (!native::runAway(
            connection_, [reader] { reader->waitForMore(); }, 0,
            [reader] { reader->interrupt(); })) {
        stream::Reader::dispose(std::move(reader_));
        error_.code = 2013;
        error_.message =
            native::stoppedMessage(QStringLiteral("stopped while waiting for the server's answer"));
        error_.statement = statement;
        return false;
    }
    // No field list means the statement failed or returned no result set; the reader's error is
    // used when it has one, else the query reports that no rows came back.
    if (!reader_->hasFields()) {
        error_ = reader_->error();
        reader_->cancel();
        if (!error_.isSet()) {
            error_.code = 2000;
            error_.message = QStringLiteral("the statement returned no rows");
            error_.statement = statement;
        }
        return false;
    }
    auto rs = std::make_unique<ResultSet>();
    rs->store = std::make_unique<stream::RowStore>();
    // A MYSQL_FIELD is built from the streamed metadata only so that typeOf classifies streamed
    // and buffered columns alike.
    for (const stream::FieldMeta &m : reader_->fields()) {
        MYSQL_FIELD f {};
        f.type = static_cast<enum_field_types>(m.type);
        f.decimals = m.decimals;
        f.charsetnr = m.charsetnr;
        FieldInfo fi;
        fi.name = m.name;
        fi.lowerName = m.name.toLower();
        fi.type = typeOf(f, &fi.integralDecimal);
        rs->fields.push_back(fi);
    }
    rs->cells.resize(rs->fields.size());
    rs->cellLengths.resize(rs->fields.size());
    // Rows that arrived during the wait go into the store now; later ones come through takeRows.
    for (auto &pack : reader_->take())
        rs->store->append(std::move(pack));
    result_ = std::move(rs);
    overrides_.clear();
    pending_.clear();
    return true;
}

// Moves the rows that arrived into the store and tells the listeners.
void Query::takeRows()
{
    if (!reader_ || !result_ || !result_->store)
        return;
    const int first = result_->store->rowCount();
    for (auto &pack : reader_->take())
        result_->store->append(std::move(pack));
    const int count = result_->store->rowCount();
    const bool done = reader_->finished();
    if (count > first) {
        // The query opened with no rows, so there is no current record: the first arrivals make
        // row 0 current, and listeners hear of the rows before the record change, as in open.
        if (current_ < 0) {
            setCurrent(0, false);
            emit rowsAppended(first, count - 1);
            emit recordChanged(0);
        } else {
            if (eof_ && current_ == first - 1)
                eof_ = false; // there is a next record again
            emit rowsAppended(first, count - 1);
        }
    }
    // A stream error surfaces only here, after the rows delivered before it were appended; loaded
    // is emitted whether or not the stream failed.
    if (done) {
        const Error e = reader_->error();
        if (e.isSet())
            error_ = e;
        emit loaded();
    }
}

// Reads a stream to its end into the store without telling anyone (refresh tells once).
bool Query::drainStream()
{
    for (;;) {
        // finished is read before take, so packs delivered just before the end are still taken in
        // the last pass; reading it after take could leave them behind.
        const bool done = reader_->finished();
        for (auto &pack : reader_->take())
            result_->store->append(std::move(pack));
        if (done)
            break;
        reader_->waitForMore();
    }
    error_ = reader_->error();
    return !error_.isSet();
}

bool Query::fetchAll()
{
    // Nothing left to wait for: false only when a reader exists and ended with an error.
    if (!isLoading())
        return !(reader_ && reader_->error().isSet());
    while (!reader_->finished()) {
        reader_->waitForMore();
        takeRows();
    }
    takeRows();
    return !reader_->error().isSet();
}

bool Query::run()
{
    error_.clear();
    rowsAffected_ = 0;
    warnings_ = Warnings();
    if (connection_) {
        // As Command: a lost connection is dealt with before the values are filled in.
        const Readiness r = connection_->beginStatement(pattern_.toUtf8(), pattern_, &error_);
        if (r == Readiness::Failed) {
            error_.statement = text();
            return false;
        }
        // Done: nothing is sent, and the query opens with an empty result of no fields and no
        // rows.
        if (r == Readiness::Done) {
            result_ = std::make_unique<ResultSet>();
            return true;
        }
    }
    const QString statement =
        connection_ ? connection_->fill(pattern_, values_, &error_) : pattern_;
    if (error_.isSet()) {
        error_.statement = text(); // shows the refused value as it was given
        return false;
    }
    MYSQL_RES *res = nullptr;
    native::Outcome out = native::run(connection_, statement, &res);
    rowsAffected_ = out.rowsAffected;
    warnings_ = out.warnings;
    if (out.error.isSet()) {
        error_ = out.error;
        return false;
    }
    auto rs = std::make_unique<ResultSet>();
    rs->res = res;
    // res is null for a text that returned no result set; the query is then open with no fields
    // and no rows.
    if (res) {
        const unsigned n = mysql_num_fields(res);
        MYSQL_FIELD *fs = mysql_fetch_fields(res);
        rs->fields.reserve(n);
        for (unsigned i = 0; i < n; ++i) {
            FieldInfo fi;
            fi.name = QString::fromUtf8(fs[i].name, static_cast<qsizetype>(fs[i].name_length));
            fi.lowerName = fi.name.toLower();
            fi.type = typeOf(fs[i], &fi.integralDecimal);
            rs->fields.push_back(fi);
        }
        const auto rows = static_cast<size_t>(mysql_num_rows(res));
        rs->offsets.reserve(rows);
        // Each row's position is saved before it is fetched, so fetch can later seek straight to
        // any row; a failed fetch drops its offset and ends the list. The cursor then rests at the
        // end, which is why fetch always seeks.
        for (size_t i = 0; i < rows; ++i) {
            rs->offsets.push_back(mysql_row_tell(res));
            if (!mysql_fetch_row(res)) {
                rs->offsets.pop_back();
                break;
            }
        }
    }
    result_ = std::move(rs);
    overrides_.clear();
    pending_.clear();
    return true;
}

bool Query::open()
{
    // The old result is dropped before the new one runs, and listeners hear closed only when
    // something was open.
    const bool wasOpen = isOpen();
    if (reader_)
        reader_->cancel();
    result_.reset();
    if (wasOpen)
        emit closed();
    if (!(streamed_ ? startStream() : run())) {
        current_ = -1;
        bof_ = eof_ = true;
        return false;
    }
    current_ = -1;
    // Listeners hear of the new rows before they hear of the current record.
    const int row = recordCount() > 0 ? 0 : -1;
    setCurrent(row, false);
    emit opened();
    emit recordChanged(row);
    return true;
}

bool Query::exec()
{
    return open();
}

// Runs the query again and tries to stay on the same record: first by the text of its Id column,
// else by its row number clamped into the new rows. For example, on row 7 whose Id is gone from a
// 5-row result, row 4 becomes current.
bool Query::refresh()
{
    int keepRow = current_;
    QString keepId;
    const int idCol = fieldIndex(QStringLiteral("Id"));
    if (idCol >= 0 && current_ >= 0)
        keepId = text(current_, idCol);
    if (reader_)
        reader_->cancel();
    result_.reset();
    // A streamed list is read to its end here, to find the record again.
    if (!(streamed_ ? startStream() && drainStream() : run())) {
        current_ = -1;
        bof_ = eof_ = true;
        // Only a failed refresh emits closed; a successful one, unlike open, goes straight to
        // opened.
        emit closed();
        return false;
    }
    int row = -1;
    const int count = recordCount();
    const int newIdCol = fieldIndex(QStringLiteral("Id"));
    if (!keepId.isEmpty() && newIdCol >= 0) {
        for (int r = 0; r < count && row < 0; ++r) {
            if (text(r, newIdCol) == keepId)
                row = r;
        }
    }
    if (row < 0 && count > 0)
        row = qBound(0, keepRow, count - 1);
    current_ = -1;
    setCurrent(row, false);
    emit opened();
    emit recordChanged(row);
    return true;
}

void Query::close()
{
    if (reader_)
        reader_->cancel();
    if (!result_)
        return;
    result_.reset();
    overrides_.clear();
    pending_.clear();
    current_ = -1;
    bof_ = eof_ = true;
    emit closed();
}

int Query::recordCount() const
{
    return result_ ? result_->rowCount() : 0;
}

// Row -1 sets both bof and eof, row 0 sets bof; recordChanged is emitted only when the row changed
// and notify is set.
void Query::setCurrent(int row, bool notify)
{
    const bool moved = row != current_;
    current_ = row;
    if (row < 0) {
        bof_ = eof_ = true;
    } else {
        bof_ = row == 0;
        eof_ = false;
    }
    if (moved && notify)
        emit recordChanged(row);
}

// Clamps the target, so moveTo(10) with 4 records goes to row 3. Pending edits are posted before
// leaving the row; if posting fails, the position is kept and false returned.
bool Query::moveTo(int row)
{
    const int count = recordCount();
    if (count == 0)
        return false;
    row = qBound(0, row, count - 1);
    if (row != current_ && isModified() && !post())
        return false;
    setCurrent(row);
    return true;
}

bool Query::first()
{
    return moveTo(0);
}

bool Query::last()
{
    return moveTo(recordCount() - 1);
}

bool Query::next()
{
    const int count = recordCount();
    // At or past the last record there is nowhere to go: pending edits are still posted, and eof
    // is set only when that succeeds.
    if (count == 0 || current_ >= count - 1) {
        if (isModified() && !post())
            return false;
        eof_ = true;
        return false;
    }
    const bool ok = moveTo(current_ + 1);
    return ok;
}

bool Query::prior()
{
    // Before the first record only bof is set; pending edits are not posted here.
    if (recordCount() == 0 || current_ <= 0) {
        bof_ = true;
        return false;
    }
    return moveTo(current_ - 1);
}

int Query::fieldCount() const
{
    return result_ ? static_cast<int>(result_->fields.size()) : 0;
}

QString Query::fieldName(int column) const
{
    if (column < 0 || column >= fieldCount())
        return QString();
    return result_->fields[static_cast<size_t>(column)].name;
}

QStringList Query::fieldNames() const
{
    QStringList names;
    for (int i = 0; i < fieldCount(); ++i)
        names << fieldName(i);
    return names;
}

// With duplicate names the first column wins; -1 means no such field or no open result.
int Query::fieldIndex(const QString &name) const
{
    if (!result_)
        return -1;
    const QString lower = name.toLower();
    for (size_t i = 0; i < result_->fields.size(); ++i) {
        if (result_->fields[i].lowerName == lower)
            return static_cast<int>(i);
    }
    return -1;
}

FieldType Query::fieldType(int column) const
{
    if (column < 0 || column >= fieldCount())
        return FieldType::Other;
    return result_->fields[static_cast<size_t>(column)].type;
}

// Pending edits count only on the current row, then posted overrides, then the result, where a
// failed fetch or a bad column reads as null.
bool Query::isNull(int row, int column) const
{
    if (row == current_ && pending_.contains(column))
        return pending_.value(column).isNull();
    const auto it = overrides_.constFind(overrideKey(row, column));
    if (it != overrides_.constEnd())
        return it->isNull();
    if (column < 0 || column >= fieldCount() || !result_->fetch(row))
        return true;
    return result_->row[column] == nullptr;
}

QString Query::text(int row, int column) const
{
    if (row == current_ && pending_.contains(column))
        return variantText(pending_.value(column));
    const auto it = overrides_.constFind(overrideKey(row, column));
    if (it != overrides_.constEnd())
        return variantText(*it);
    if (column < 0 || column >= fieldCount() || !result_->fetch(row))
        return QString();
    const char *cell = result_->row[column];
    if (!cell)
        return QString();
    return QString::fromUtf8(cell, static_cast<qsizetype>(result_->lengths[column]));
}

QByteArrayView Query::utf8(int row, int column) const
{
    // An edited cell has no bytes in the result, so its text is converted into scratch_, which the
    // next such call replaces; otherwise the view points straight at the result's cell.
    if ((row == current_ && pending_.contains(column)) ||
        (!overrides_.isEmpty() && overrides_.contains(overrideKey(row, column)))) {
        scratch_ = text(row, column).toUtf8();
        return scratch_;
    }
    if (column < 0 || column >= fieldCount() || !result_->fetch(row))
        return QByteArrayView();
    const char *cell = result_->row[column];
    if (!cell)
        return QByteArrayView();
    return QByteArrayView(cell, static_cast<qsizetype>(result_->lengths[column]));
}

// The cell as the result holds it, ignoring pending edits and overrides, converted by field type.
QVariant Query::rawValue(int row, int column) const
{
    if (column < 0 || column >= fieldCount() || !result_->fetch(row))
        return QVariant();
    const char *cell = result_->row[column];
    if (!cell)
        return QVariant();
    const auto len = static_cast<qsizetype>(result_->lengths[column]);
    const FieldInfo &f = result_->fields[static_cast<size_t>(column)];
    switch (f.type) {
    case FieldType::Integer: {
        bool ok = false;
        const qlonglong v = QByteArray::fromRawData(cell, len).toLongLong(&ok);
        if (ok)
            return v;
        // Values that do not fit qint64, such as a 20-digit integral DECIMAL, come back as text.
        return QString::fromLatin1(cell, len);
    }
    case FieldType::Float:
        return QByteArray::fromRawData(cell, len).toDouble();
    case FieldType::Date:
        return QDate::fromString(QString::fromLatin1(cell, len), QStringLiteral("yyyy-MM-dd"));
    case FieldType::Time: {
        const QString s = QString::fromLatin1(cell, len);
        // Only the first eight characters are parsed: 838:59:59 gives 838:59:5, which is invalid
        // and so stays text.
        const QTime t = QTime::fromString(s.left(8), QStringLiteral("HH:mm:ss"));
        if (t.isValid() && s.size() >= 8 && !s.startsWith(QLatin1Char('-')))
            return t;
        return s; // durations beyond a day or negative stay text
    }
    case FieldType::DateTime:
        // Fraction digits after the 19th character are dropped.
        return QDateTime::fromString(QString::fromLatin1(cell, len).left(19),
                                     QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    case FieldType::Binary:
        return QByteArray(cell, len);
    default:
        return QString::fromUtf8(cell, len);
    }
}

QVariant Query::value(int row, int column) const
{
    if (row == current_ && pending_.contains(column))
        return pending_.value(column);
    const auto it = overrides_.constFind(overrideKey(row, column));
    if (it != overrides_.constEnd())
        return *it;
    return rawValue(row, column);
}

QVariant Query::value(const QString &name) const
{
    return value(current_, fieldIndex(name));
}

QString Query::asString(const QString &name) const
{
    return text(current_, fieldIndex(name));
}

qint64 Query::asInteger(const QString &name) const
{
    // A missing field or a NULL cell in the result gives 0.
    const QVariant v = value(name);
    return v.isValid() ? v.toLongLong() : 0;
}

double Query::asFloat(const QString &name) const
{
    const QVariant v = value(name);
    return v.isValid() ? v.toDouble() : 0.0;
}

bool Query::setValue(const QString &name, const QVariant &value)
{
    return setValue(fieldIndex(name), value);
}

bool Query::setValue(int column, const QVariant &value)
{
    // Edits are kept only for an existing current row; nothing is sent until post.
    if (current_ < 0 || column < 0 || column >= fieldCount())
        return false;
    pending_.insert(column, value);
    emit rowChanged(current_);
    return true;
}

void Query::cancel()
{
    if (pending_.isEmpty())
        return;
    pending_.clear();
    emit rowChanged(current_);
}

// The UPDATE of the pending edits by the row's Id, as a pattern and its values.
bool Query::postStatement(QString *pattern, QVariantList *values) const
{
    // Pending columns go in field order, names backquoted, Id last: edits of columns 3 and 1,
    // named d and b, give SET `b`=?,`d`=? WHERE Id=? with values in that order and the Id from
    // rawValue.
    const int idCol = fieldIndex(QStringLiteral("Id"));
    // Nothing to post without a connection, edits, a table to update, an Id column or a current
    // row.
    if (!connection_ || pending_.isEmpty() || updateTable_.isEmpty() || idCol < 0 || current_ < 0)
        return false;
    QString sql = QStringLiteral("UPDATE `%1` SET ").arg(updateTable_);
    values->clear();
    QList<int> cols = pending_.keys();
    std::sort(cols.begin(), cols.end());
    bool firstCol = true;
    for (int c : cols) {
        if (!firstCol)
            sql += QLatin1Char(',');
        firstCol = false;
        sql += QStringLiteral("`%1`=?").arg(fieldName(c));
        *values << pending_.value(c);
    }
    sql += QStringLiteral(" WHERE Id=?");
    *values << rawValue(current_, idCol);
    *pattern = sql;
    return true;
}

QString Query::postText() const
{
    QString pattern;
    QVariantList values;
    if (!postStatement(&pattern, &values))
        return QString();
    return connection_->fill(pattern, values);
}

bool Query::post()
{
    if (pending_.isEmpty())
        return true;
    error_.clear();
    QString pattern;
    QVariantList values;
    if (!postStatement(&pattern, &values)) {
        error_.code = 2000;
        error_.message = QStringLiteral("no table or Id to post the edit to");
        emit postFailed(error_);
        return false;
    }
    // The values are filled in once, by the command.
    Command cmd(connection_);
    const bool ok = cmd.execute(pattern, values);
    // Row count and warnings are kept even when the command failed, and the pending edits stay for
    // another try or for cancel.
    rowsAffected_ = cmd.rowsAffected();
    warnings_ = cmd.warnings();
    if (!ok) {
        error_ = cmd.lastError();
        emit postFailed(error_);
        return false;
    }
    // pending_ is emptied before the before-texts are read, so text() returns the stored value
    // rather than the edit; the overrides written next make later reads show the posted values
    // without running the query again.
    const auto edits = std::exchange(pending_, {});
    QList<int> cols = edits.keys();
    std::sort(cols.begin(), cols.end()); // in the order of the fields
    QStringList fields, before, after;
    for (int c : cols) {
        fields << fieldName(c);
        before << text(current_, c); // as stored before the edit
        after << variantText(edits.value(c));
    }
    for (auto it = edits.constBegin(); it != edits.constEnd(); ++it)
        overrides_.insert(overrideKey(current_, it.key()), it.value());
    emit rowChanged(current_);
    emit posted(current_, fields, before, after);
    return true;
}

} // namespace db
