#pragma once

#include "platform/db/Error.h"

#include <QObject>
#include <QStringList>
#include <QVariant>
#include <QVector>

#include <functional>

namespace db {

class Connection;

// Loads many rows into one table with batched multi-row INSERTs. It takes the
// table's own column list and asks the caller for every column of every row, in
// the table's column order. A column the caller leaves unset gets a neutral value:
// 0 for integer columns, the empty text for text columns, NULL otherwise (and for
// the auto-increment key). Rows are not wrapped in a transaction unless asked.
//
// A server whose sql_mode is not strict stores a value it cannot hold changed and
// only warns (a character the table's character set lacks becomes '?', a text too
// long is cut): the load goes on and valuesChanged() and charactersLost() say how
// many values that happened to. A strict server refuses the batch instead, and the
// load fails.
class BulkLoader : public QObject
{
    Q_OBJECT
public:
    // Supplies one value: row and column count from 0; leave value invalid for the
    // column's neutral value. Returning false reports the end of the data; a row
    // during which the end is reported is dropped.
    using ColumnSource = std::function<bool(qint64 row, int column, QVariant &value)>;

    explicit BulkLoader(Connection *connection = nullptr, QObject *parent = nullptr);

    void setConnection(Connection *connection) { connection_ = connection; }
    void setTable(const QString &table);
    QString table() const { return table_; }
    bool readColumns(); // reads the table's columns; load() does it when needed
    QStringList columns() const { return columns_; }

    void setBatchRows(int rows) { batchRows_ = rows > 0 ? rows : 1; }
    void setBatchBytes(int bytes) { batchBytes_ = bytes; }
    void setTransaction(bool on) { transaction_ = on; }

    bool load(const ColumnSource &source);
    void cancel() { cancelled_ = true; } // stops before the next row
    bool isCancelled() const { return cancelled_; }

    qint64 rowsLoaded() const { return loaded_; }
    unsigned warningCount() const { return warningCount_; } // every warning of the load
    qint64 valuesChanged() const { return valuesChanged_; } // stored other than given
    qint64 charactersLost() const { return charactersLost_; } // of those: '?' for characters
    QVector<Warning> changes() const { return changes_; } // the first few of them, as listed
    const Error &lastError() const { return error_; }

signals:
    void progress(qint64 rowsLoaded); // after every batch

private:
    enum class Neutral { Zero, Empty, Null };
    bool flush(QByteArray &sql, int &rowsInBatch);

    Connection *connection_ = nullptr;
    QString table_;
    QStringList columns_;
    QVector<Neutral> neutral_;
    int batchRows_ = 2000;
    int batchBytes_ = 1 << 20;
    bool transaction_ = false;
    bool cancelled_ = false;
    qint64 loaded_ = 0;
    unsigned warningCount_ = 0;
    qint64 valuesChanged_ = 0;
    qint64 charactersLost_ = 0;
    QVector<Warning> changes_;
    Error error_;
};

} // namespace db
