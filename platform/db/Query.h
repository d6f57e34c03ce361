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

private:
    bool run();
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
};

} // namespace db
