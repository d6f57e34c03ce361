/*
 * Binds a table view to a data source through its own model and delegate, and keeps the view's
 * current row and the query's current record in step both ways. When the query moves,
 * followRecord() or onReloaded() sets the view's current index with syncing_ raised, so
 * currentChanged() does not send the move back to the query. When the operator moves,
 * currentChanged() calls the model's moveToRow(), which posts the edits of the record being left.
 * Column, edit and selection calls go straight to the model or the selection model.
 */
#include "platform/grid/DbGrid.h"

#include "platform/db/Query.h"
#include "platform/grid/DataSource.h"
#include "platform/grid/DbGridModel.h"
#include "platform/grid/GridDelegate.h"

#include <QHeaderView>
#include <QKeyEvent>

#include <algorithm>

namespace grid {

// Members initialise in declaration order, and model_ is declared before delegate_, so the
// delegate is handed a model that already exists.
DbGrid::DbGrid(QWidget *parent)
    : QTableView(parent)
    , model_(new DbGridModel(this))
    , delegate_(new GridDelegate(model_, this))
{
    setModel(model_);
    setItemDelegate(delegate_);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::SelectedClicked |
                    QAbstractItemView::EditKeyPressed | QAbstractItemView::AnyKeyPressed);
    setWordWrap(false);
    // Tab moves between the window's controls, as everywhere else; the arrow keys move
    // between cells.
    setTabKeyNavigation(false);
    verticalHeader()->hide();
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    horizontalHeader()->setSectionsClickable(true);
    horizontalHeader()->setHighlightSections(false);

    // The signal carries the column's field name too; for a row number or computed column that
    // name is empty.
    connect(horizontalHeader(), &QHeaderView::sectionClicked, this,
            [this](int section) { emit headerClicked(section, fieldName(section)); });
    connect(model_, &DbGridModel::cellEdited, this, &DbGrid::cellEdited);
    connect(model_, &DbGridModel::postFailed, this, &DbGrid::postFailed);
    // setModel() gives the view a new selection model, so this connection has to come after it.
    connect(selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &DbGrid::selectedRowsChanged);
}

DbGrid::~DbGrid() = default;

void DbGrid::setDataSource(DataSource *source)
{
    // Removes every connection from the old source to this grid, the lambda included, so a grid
    // moved to another source stops following the old one.
    if (DataSource *old = model_->dataSource())
        disconnect(old, nullptr, this, nullptr);
    // The model hears of a reload before the grid, so the grid finds the new rows.
    model_->setDataSource(source);
    if (source) {
        connect(source, &DataSource::reloaded, this, &DbGrid::onReloaded);
        connect(source, &DataSource::currentMoved, this, [this](int row) { followRecord(row); });
    }
    // Runs for a null source too; the model then has no query, and onReloaded() returns at once.
    onReloaded();
}

DataSource *DbGrid::dataSource() const
{
    return model_->dataSource();
}

int DbGrid::addColumn(const Column &column)
{
    const int at = model_->addColumn(column);
    // The new column gets its width, visibility and stretch before it is first shown.
    applyColumnLayout(at);
    return at;
}

int DbGrid::columnCount() const
{
    return model_->columnCount();
}

const Column &DbGrid::column(int index) const
{
    return model_->column(index);
}

QString DbGrid::fieldName(int column) const
{
    // An out-of-range section such as -1 gives an empty name instead of reaching the model's
    // column().
    return column >= 0 && column < columnCount() ? model_->column(column).field : QString();
}

bool DbGrid::hasField(const QString &field) const
{
    // An empty name would otherwise match every row number or computed column, since their fields
    // are empty.
    if (field.isEmpty())
        return false;
    const auto &cols = model_->columns();
    return std::any_of(cols.begin(), cols.end(), [&field](const Column &c) {
        return c.field.compare(field, Qt::CaseInsensitive) == 0;
    });
}

QString DbGrid::cellText(int row, int column) const
{
    return model_->displayText(row, column);
}

void DbGrid::setRowColoring(RowColoring coloring)
{
    model_->setRowColoring(std::move(coloring));
}

void DbGrid::applyColumnLayout(int column)
{
    const Column &c = model_->column(column);
    // A negative width keeps the header's default width.
    if (c.width >= 0)
        setColumnWidth(column, c.width);
    setColumnHidden(column, !c.visible);
    if (c.stretch)
        horizontalHeader()->setSectionResizeMode(column, QHeaderView::Stretch);
}

void DbGrid::setMultiSelect(bool on)
{
    setSelectionMode(on ? QAbstractItemView::ExtendedSelection
                        : QAbstractItemView::SingleSelection);
}

bool DbGrid::isMultiSelect() const
{
    return selectionMode() == QAbstractItemView::ExtendedSelection;
}

QVector<int> DbGrid::selectedRows() const
{
    QVector<int> rows;
    const QItemSelection selection = selectionModel()->selection();
    // A row can appear in more than one range, and ranges come in the order they were selected;
    // sorting and then dropping adjacent duplicates gives each row once, ascending, so ranges 5..7
    // and 2..6 give 2, 3, 4, 5, 6, 7.
    for (const QItemSelectionRange &range : selection) {
        for (int r = range.top(); r <= range.bottom(); ++r)
            rows.append(r);
    }
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    return rows;
}

bool DbGrid::isRowSelected(int row) const
{
    return selectionModel()->isRowSelected(row, QModelIndex());
}

void DbGrid::setDefaultRowHeight(int pixels)
{
    // The minimum is lowered when it is above pixels, so the default size set next can go below
    // the old minimum; it is never raised.
    verticalHeader()->setMinimumSectionSize(qMin(pixels, verticalHeader()->minimumSectionSize()));
    verticalHeader()->setDefaultSectionSize(pixels);
}

void DbGrid::setHeaderHeight(int pixels)
{
    horizontalHeader()->setFixedHeight(pixels);
}

int DbGrid::currentRow() const
{
    const QModelIndex current = currentIndex();
    return current.isValid() ? current.row() : -1;
}

bool DbGrid::postEdits()
{
    QWidget *editor = delegate_->openEditor();
    // editor_ can still point at an editor that has closed but is not yet deleted, so the view's
    // state decides whether one is open; committing hands its value to setData() before
    // postPending() writes the record.
    if (editor && state() == QAbstractItemView::EditingState) {
        commitData(editor);
        closeEditor(editor, QAbstractItemDelegate::NoHint);
    }
    return model_->postPending();
}

int DbGrid::firstVisibleColumn() const
{
    for (int c = 0; c < columnCount(); ++c) {
        if (!isColumnHidden(c))
            return c;
    }
    // With every column hidden, or no columns at all, column 0 is returned, so callers always get
    // a column number.
    return 0;
}

void DbGrid::currentChanged(const QModelIndex &current, const QModelIndex &previous)
{
    // The base class first hands an open editor's value to the row being left.
    QTableView::currentChanged(current, previous);
    if (current.row() != previous.row() || current.isValid() != previous.isValid())
        emit currentRowChanged(current.isValid() ? current.row() : -1);
    // While syncing_ is set the query already sits on this record; an invalid index has no row to
    // move to.
    if (syncing_ || !current.isValid())
        return;
    // The result is not checked: a refused post is reported by the model's postFailed().
    model_->moveToRow(current.row());
}

bool DbGrid::event(QEvent *event)
{
    // Ctrl+Tab and Ctrl+Shift+Tab leave the grid too, as they leave any control that
    // keeps Tab for itself.
    if (event->type() == QEvent::KeyPress) {
        const auto *key = static_cast<QKeyEvent *>(event);
        if ((key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab) &&
            (key->modifiers() & Qt::ControlModifier)) {
            // QWidget's own version is called directly, so focus leaves the grid rather than
            // moving between its cells.
            QWidget::focusNextPrevChild(key->key() == Qt::Key_Tab &&
                                        !(key->modifiers() & Qt::ShiftModifier));
            // Returning true keeps the key from reaching QTableView.
            return true;
        }
    }
    return QTableView::event(event);
}

void DbGrid::followRecord(int row)
{
    if (row < 0 || row >= model_->rowCount())
        return; // the rows are being replaced; onReloaded() follows
    const QModelIndex current = currentIndex();
    if (current.isValid() && current.row() == row)
        return;
    // The operator's column is kept; with no current cell the first visible column is used.
    const QModelIndex target =
        model_->index(row, current.isValid() ? current.column() : firstVisibleColumn());
    // A single-selection grid highlights the record it follows; a multi-selection
    // grid keeps the operator's selection and only moves its current row.
    const QItemSelectionModel::SelectionFlags how = isMultiSelect()
        ? QItemSelectionModel::NoUpdate
        : QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows;
    // currentChanged() runs inside setCurrentIndex(), so the flag needs to cover only that call.
    syncing_ = true;
    selectionModel()->setCurrentIndex(target, how);
    syncing_ = false;
    scrollTo(target);
}

void DbGrid::onReloaded()
{
    const db::Query *query = model_->query();
    // With no current record, or one past the model's rows, the grid is left where it is.
    if (!query || query->recNo() < 0 || query->recNo() >= model_->rowCount())
        return;
    const QModelIndex target = model_->index(query->recNo(), firstVisibleColumn());
    syncing_ = true;
    // Unlike followRecord(), the record is selected even in a multi-selection grid, and the column
    // is always the first visible one.
    selectionModel()->setCurrentIndex(
        target, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    syncing_ = false;
    scrollTo(target);
}

} // namespace grid
