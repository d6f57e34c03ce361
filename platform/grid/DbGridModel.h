#pragma once

#include "platform/db/Error.h"
#include "platform/grid/Column.h"

#include <QAbstractTableModel>
#include <QPointer>

namespace db {
class Query;
}

namespace grid {

class DataSource;

// The rows of a data source's query as a table of typed columns. Cells are read
// from the query when asked for, so the model costs nothing per row: a list of a
// million rows is as cheap to show as one of ten.
//
// Edits go to the query's current record (moving there first) and stay pending
// until the current record changes, or until postPending() is called.
class DbGridModel : public QAbstractTableModel
{
    Q_OBJECT
public:
    explicit DbGridModel(QObject *parent = nullptr);

    void setDataSource(DataSource *source);
    DataSource *dataSource() const;
    db::Query *query() const; // the source's query while it is active, else nullptr

    int addColumn(const Column &column);
    void clearColumns();
    const QVector<Column> &columns() const { return columns_; }
    const Column &column(int index) const { return columns_.at(index); }
    int fieldColumn(int column) const; // the query column of a grid column, or -1

    void setRowColoring(RowColoring coloring);

    // The text shown in a cell (for check boxes "1" or "0").
    QString displayText(int row, int column) const;

    // Makes row the query's current record, posting the edits of the record it
    // leaves. A failed post is reported by postFailed() and those edits are
    // dropped, so that the operator is not held on the row.
    bool moveToRow(int row);
    // Posts the pending edits of the current record; false (after postFailed())
    // when the database refused them, which drops them.
    bool postPending();

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role = Qt::EditRole) override;

signals:
    void postFailed(const db::Error &error);
    void cellEdited(int row, int column); // a value was changed in place

private:
    void reload();
    void onRowChanged(int row);
    void onRowsAppended(int first, int last);
    void resolveFields();
    bool isChecked(int row, int column) const;

    QPointer<DataSource> source_;
    QVector<Column> columns_;
    QVector<int> fieldColumns_;
    RowColoring coloring_;
    int rows_ = 0;
};

} // namespace grid
