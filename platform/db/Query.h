#pragma once

#include "platform/db/Error.h"

#include <QHash>
#include <QObject>
#include <QVariant>
#include <QVector>

#include <memory>

namespace db {

class Connection;
struct ResultSet;
namespace stream {
class Reader;
}

enum class FieldType { Integer, Float, Text, Date, Time, DateTime, Binary, Other };

// A statement that returns rows. The rows stay in the client library's buffer and
// cells are converted only when asked for, so a list of a million rows costs about
// what the client library's buffer costs. Any row can be reached in constant time.
//
// The current record (recNo) is what value(name) reads and what edits apply to.
// Edits of the current record are kept until post(), which writes them to the
// update table by the row's Id; moving to another record posts them first. A post
// that the server stored with a changed value fails and is taken back (see Command).
class Query : public QObject
{
    Q_OBJECT
public:
    explicit Query(Connection *connection = nullptr, QObject *parent = nullptr);
    ~Query() override;

    void setConnection(Connection *connection);
    Connection *connection() const { return connection_; }

    // The SQL: a pattern whose ? stand for the values (see Connection::fill).
    void setSql(const QString &pattern, const QVariantList &values = {});
    QString sql() const { return pattern_; }
    QVariantList values() const { return values_; }
    QString text() const; // the statement with its values filled in
    void clear(); // closes and forgets the SQL

    bool open(); // runs the statement and keeps its rows

    // Streamed reading, for long lists: open() runs the statement on a connection of its
    // own (opened with this connection's settings) on a worker thread, returns as soon as
    // the first rows are there, and the rest arrive while the window thread goes on;
    // rowsAppended() tells of each batch, loaded() of the end. The rows are kept in a
    // compact store of the query's own. The shared connection stays free meanwhile.
    void setStreamed(bool on) { streamed_ = on; }
    bool isStreamed() const { return streamed_; }
    // A streamed result keeps its rows compressed: about a fifth of the memory, for a
    // list a window holds open all day, at the cost of unpacking them at each pass over
    // every row (a text export of a million rows takes about 1.6 times as long).
    void setCompressed(bool on) { compressed_ = on; }
    bool isLoading() const; // rows are still arriving
    // Waits until every row has arrived; false when reading failed (lastError()).
    bool fetchAll();
    bool exec(); // runs a statement that may return no rows
    bool refresh(); // runs it again and stays on the same record (by Id, else position)
    void close();
    bool isOpen() const;
    const Error &lastError() const { return error_; }

    // Records.
    int recordCount() const;
    bool isEmpty() const { return recordCount() == 0; }
    int recNo() const { return current_; } // 0-based; -1 when there is no record
    bool bof() const { return bof_; }
    bool eof() const { return eof_; }
    bool first();
    bool next(); // at the last record sets eof() and stays
    bool prior();
    bool last();
    bool moveTo(int row);

    // Fields; names are matched without regard to case.
    int fieldCount() const;
    QString fieldName(int column) const;
    int fieldIndex(const QString &name) const;
    FieldType fieldType(int column) const;
    QStringList fieldNames() const;

    // Any cell.
    bool isNull(int row, int column) const;
    QVariant value(int row, int column) const; // typed; invalid QVariant for NULL
    QString text(int row, int column) const; // as the server sent it; empty for NULL
    // The same as UTF-8 bytes without conversion, valid until the query changes or
    // another row is read (a streamed result keeps its rows compressed and unpacks a few
    // at a time). The bytes are followed by a NUL (also when empty, where data() may be
    // null), so they can be handed to C functions as they are.
    QByteArrayView utf8(int row, int column) const;

    // The current record.
    QVariant value(const QString &name) const;
    QString asString(const QString &name) const;
    qint64 asInteger(const QString &name) const;
    double asFloat(const QString &name) const;

    // Editing the current record and posting it to its table by Id.
    void setUpdateTable(const QString &table) { updateTable_ = table; }
    QString updateTable() const { return updateTable_; }
    bool setValue(const QString &name, const QVariant &value);
    bool setValue(int column, const QVariant &value);
    bool isModified() const { return !pending_.isEmpty(); }
    bool post();
    void cancel();
    QString postText() const; // the UPDATE that post() runs, values filled in

    qint64 rowsAffected() const { return rowsAffected_; }
    // Warnings of the last statement text this query ran (its own or a post).
    unsigned warningCount() const { return warnings_.count; }
    const Warnings &warnings() const { return warnings_; }

signals:
    void opened(); // new rows; recordChanged for the first record follows
    void closed();
    void recordChanged(int row); // the current record moved
    void rowChanged(int row); // the values shown for a row changed (an edit, posted or not)
    void postFailed(const db::Error &error);
    // An edit of the row was written: the fields with their texts before and after.
    void posted(int row, const QStringList &fields, const QStringList &before,
                const QStringList &after);
    // Streamed reading: rows first..last (inclusive) arrived; all have arrived (or the
    // read failed, after which lastError() says why and the rows so far stay).
    void rowsAppended(int first, int last);
    void loaded();

private:
    bool run();
    bool startStream();
    void takeRows();
    bool drainStream();
    void setCurrent(int row, bool notify = true);
    QVariant rawValue(int row, int column) const;
    bool postStatement(QString *pattern, QVariantList *values) const;

    Connection *connection_ = nullptr;
    QString pattern_;
    QVariantList values_;
    QString updateTable_;
    std::unique_ptr<ResultSet> result_;
    QHash<qint64, QVariant> overrides_; // posted values: key row * 65536 + column
    QHash<int, QVariant> pending_; // edits of the current record by column
    int current_ = -1;
    bool bof_ = true;
    bool eof_ = true;
    qint64 rowsAffected_ = 0;
    Warnings warnings_;
    Error error_;
    bool streamed_ = false;
    bool compressed_ = false;
    std::unique_ptr<stream::Reader> reader_;
    mutable QByteArray scratch_; // utf8() of an edited value
};

} // namespace db
