#pragma once

#include "platform/db/Error.h"
#include "platform/grid/Column.h"

#include <QPointer>
#include <QTableView>

namespace grid {

class DataSource;
class DbGridModel;
class GridDelegate;

// A grid bound to a data source: whole-row selection, typed columns, the grid's
// current row and the query's current record kept in step both ways, and in-place
// edits written to the database when the current row changes or postEdits() runs
// (a window calls it when it closes). Tab, Shift+Tab and Ctrl+Tab leave the grid for the
// window's next or previous control; the arrow keys move within it.
class DbGrid : public QTableView
{
    Q_OBJECT
public:
    explicit DbGrid(QWidget *parent = nullptr);
    ~DbGrid() override;

    void setDataSource(DataSource *source);
    DataSource *dataSource() const;
    DbGridModel *gridModel() const { return model_; }

    // Columns in collection order (hidden ones included).
    int addColumn(const Column &column);
    int columnCount() const;
    const Column &column(int index) const;
    QString fieldName(int column) const; // empty for row numbers and computed columns
    bool hasField(const QString &field) const; // case-insensitive
    QString cellText(int row, int column) const; // as shown; "1"/"0" for check boxes

    void setRowColoring(RowColoring coloring);

    // One row at a time (default), or several with click, Ctrl+click, Shift+click.
    void setMultiSelect(bool on);
    bool isMultiSelect() const;
    QVector<int> selectedRows() const; // ascending
    bool isRowSelected(int row) const;

    void setDefaultRowHeight(int pixels);
    void setHeaderHeight(int pixels);

    int currentRow() const; // -1 when none

    // Ends an open cell editor and writes the current record's pending edits.
    // False (after postFailed()) when the database refused them.
    bool postEdits();

signals:
    void headerClicked(int column, const QString &fieldName);
    void cellEdited(int row, int column);
    void postFailed(const db::Error &error);
    void currentRowChanged(int row);
    void selectedRowsChanged();

protected:
    void currentChanged(const QModelIndex &current, const QModelIndex &previous) override;
    bool event(QEvent *event) override;

private:
    void followRecord(int row);
    void onReloaded();
    void applyColumnLayout(int column);
    int firstVisibleColumn() const;

    DbGridModel *model_;
    GridDelegate *delegate_;
    bool syncing_ = false;
};

} // namespace grid
