/*
 * Builds multi-row INSERT texts for one table from values pulled through a ColumnSource callback
 * and sends them in batches. readColumns fills columns_ and neutral_ in step from SHOW COLUMNS.
 * load calls it only while columns_ is empty, and setTable empties both lists when the table
 * changes. flush sends one batch, adds its row and warning counts to the totals and emits
 * progress. load resets those totals first and, when transaction_ is set, wraps all batches in one
 * transaction.
 */
#include "platform/db/BulkLoader.h"

#include "platform/db/Connection.h"
#include "platform/db/Native.h"
#include "platform/db/Query.h"

namespace db {

namespace {
// Backquotes the name and doubles any backquote inside it: a`b becomes `a``b`.
QString quoteName(const QString &name)
{
    QString n = name;
    n.replace(QLatin1Char('`'), QStringLiteral("``"));
    return QLatin1Char('`') + n + QLatin1Char('`');
}
} // namespace

BulkLoader::BulkLoader(Connection *connection, QObject *parent)
    : QObject(parent)
    , connection_(connection)
{
}

void BulkLoader::setTable(const QString &table)
{
    // The cached column list is kept only when the same table is set again.
    if (table != table_) {
        columns_.clear();
        neutral_.clear();
    }
    table_ = table;
}

bool BulkLoader::readColumns()
{
    error_.clear();
    columns_.clear();
    neutral_.clear();
    Query q(connection_);
    q.setSql(QStringLiteral("SHOW COLUMNS FROM %1").arg(quoteName(table_)));
    if (!q.open()) {
        error_ = q.lastError();
        return false;
    }
    const int fCol = q.fieldIndex(QStringLiteral("Field"));
    const int tCol = q.fieldIndex(QStringLiteral("Type"));
    const int eCol = q.fieldIndex(QStringLiteral("Extra"));
    static const QStringList integral = {QStringLiteral("tinyint"),   QStringLiteral("smallint"),
                                         QStringLiteral("mediumint"), QStringLiteral("int"),
                                         QStringLiteral("bigint"),    QStringLiteral("decimal"),
                                         QStringLiteral("float"),     QStringLiteral("double"),
                                         QStringLiteral("bit"),       QStringLiteral("year")};
    static const QStringList textual = {QStringLiteral("char"),       QStringLiteral("varchar"),
                                        QStringLiteral("tinytext"),   QStringLiteral("text"),
                                        QStringLiteral("mediumtext"), QStringLiteral("longtext"),
                                        QStringLiteral("enum"),       QStringLiteral("set")};
    for (int r = 0; r < q.recordCount(); ++r) {
        columns_ << q.text(r, fCol);
        const QString type = q.text(r, tCol).toLower();
        // The base type is the text before '(' and then before the first blank: "int(11) unsigned"
        // gives "int", "varchar(30)" gives "varchar". "datetime" is in neither list and so gets
        // NULL.
        const QString base = type.section(QLatin1Char('('), 0, 0).section(QLatin1Char(' '), 0, 0);
        Neutral n = Neutral::Null;
        // Tested first, so an integer auto-increment key gets NULL rather than 0 and the server
        // assigns its value.
        if (q.text(r, eCol).contains(QLatin1String("auto_increment"), Qt::CaseInsensitive))
            n = Neutral::Null;
        else if (integral.contains(base))
            n = Neutral::Zero;
        else if (textual.contains(base))
            n = Neutral::Empty;
        neutral_ << n;
    }
    if (columns_.isEmpty()) {
        error_.code = 1146;
        error_.message = QStringLiteral("table %1 has no columns").arg(table_);
        return false;
    }
    return true;
}

bool BulkLoader::flush(QByteArray &sql, int &rowsInBatch)
{
    // With no rows pending nothing is sent, so the final flush after a full batch has just been
    // sent is harmless.
    if (rowsInBatch == 0)
        return true;
    // Only the first 2000 bytes are passed as the statement text shown with an error.
    native::Outcome out =
        native::runUtf8(connection_, sql, QString::fromUtf8(sql.left(2000)), nullptr);
    if (out.error.isSet()) {
        error_ = out.error;
        return false;
    }
    loaded_ += out.rowsAffected;
    warningCount_ += out.warnings.count;
    valuesChanged_ += out.warnings.valuesChanged();
    charactersLost_ += out.warnings.charactersLost();
    for (const Warning &w : out.warnings.listed) {
        // At most 20 value-changing warnings are kept over the whole load, not per batch.
        if (changes_.size() < 20 && w.changesValue())
            changes_ << w;
    }
    // An empty batch makes the next tuple start a fresh statement with head.
    rowsInBatch = 0;
    sql.clear();
    emit progress(loaded_);
    return true;
}

bool BulkLoader::load(const ColumnSource &source)
{
    error_.clear();
    loaded_ = 0;
    warningCount_ = 0;
    valuesChanged_ = 0;
    charactersLost_ = 0;
    changes_.clear();
    cancelled_ = false;
    if (columns_.isEmpty() && !readColumns())
        return false;

    // Every column is named, so the source is asked for every column of every row.
    QByteArray head = "INSERT INTO " + quoteName(table_).toUtf8() + " (";
    for (int c = 0; c < columns_.size(); ++c) {
        if (c)
            head += ',';
        head += quoteName(columns_.at(c)).toUtf8();
    }
    head += ") VALUES ";

    // If the transaction cannot start, no row is sent.
    if (transaction_) {
        native::Outcome out =
            native::run(connection_, QStringLiteral("START TRANSACTION"), nullptr);
        if (out.error.isSet()) {
            error_ = out.error;
            return false;
        }
    }

    QByteArray sql;
    QByteArray tuple;
    int rowsInBatch = 0;
    bool ok = true;
    // cancelled_ is checked before each row, so cancel() called from a progress slot stops at the
    // next row.
    for (qint64 row = 0; ok && !cancelled_; ++row) {
        tuple.clear();
        tuple += '(';
        bool ended = false;
        for (int c = 0; c < columns_.size(); ++c) {
            QVariant v;
            // A row during which the source reports the end is dropped whole: its partial tuple is
            // never appended.
            if (!source(row, c, v)) {
                ended = true;
                break;
            }
            if (c)
                tuple += ',';
            if (v.isValid()) {
                // The failing position is reported from 1: row index 4 appears as "row 5".
                tuple += connection_->literal(v, &error_).toUtf8();
                if (error_.isSet()) {
                    error_.message +=
                        QStringLiteral(" (row %1, column %2)").arg(row + 1).arg(columns_.at(c));
                    ok = false;
                    break;
                }
            } else {
                switch (neutral_.at(c)) {
                case Neutral::Zero:
                    tuple += '0';
                    break;
                case Neutral::Empty:
                    tuple += "''";
                    break;
                case Neutral::Null:
                    tuple += "NULL";
                    break;
                }
            }
        }
        if (ended || !ok)
            break;
        tuple += ')';
        if (rowsInBatch == 0)
            sql = head;
        else
            sql += ',';
        sql += tuple;
        ++rowsInBatch;
        // Tested after appending, so a batch can pass batchBytes_ by one tuple. With the defaults,
        // a batch goes out at 2000 rows or at 1 MiB, whichever comes first.
        if (rowsInBatch >= batchRows_ || sql.size() >= batchBytes_)
            ok = flush(sql, rowsInBatch);
    }
    // Rows built before a cancel are still sent. Without a transaction they stay stored, as do the
    // batches sent before a failure.
    if (ok)
        ok = flush(sql, rowsInBatch);

    if (transaction_) {
        const QString end =
            ok && !cancelled_ ? QStringLiteral("COMMIT") : QStringLiteral("ROLLBACK");
        native::Outcome out = native::run(connection_, end, nullptr);
        // A COMMIT that fails makes the load fail. A failing ROLLBACK after an earlier error keeps
        // that first error.
        if (out.error.isSet() && ok) {
            error_ = out.error;
            ok = false;
        }
        // After a rollback, rowsLoaded() reports 0 whatever the batches had counted.
        if (end == QLatin1String("ROLLBACK"))
            loaded_ = 0;
    }
    return ok;
}

} // namespace db
