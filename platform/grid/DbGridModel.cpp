/*
 * Presents a data source's query as a table whose rows are its records and whose columns are
 * configured Column entries, reading every cell from the query when asked. It stores only a row
 * count, set by reload() on each reset and grown by onRowsAppended(), and fieldColumns_, the query
 * field each column maps to, which resolveFields() recomputes whenever the columns or the query
 * change. setData() converts a value by column kind, moves the query to the row and sets the value
 * there. moveToRow() and postPending() write the pending record or drop it, reporting a refusal
 * through postFailed().
 */
#include "platform/grid/DbGridModel.h"

#include "platform/db/Query.h"
#include "platform/grid/CheckCell.h"
#include "platform/grid/DataSource.h"
#include "platform/grid/NumberMask.h"

namespace grid {

DbGridModel::DbGridModel(QObject *parent)
    : QAbstractTableModel(parent)
{
}

void DbGridModel::setDataSource(DataSource *source)
{
    // The same source again is a no-op, so the view is not reset for nothing.
    if (source_ == source)
        return;
    if (source_)
        disconnect(source_, nullptr, this, nullptr);
    source_ = source;
    if (source_) {
        connect(source_, &DataSource::reloaded, this, &DbGridModel::reload);
        connect(source_, &DataSource::rowChanged, this, &DbGridModel::onRowChanged);
        connect(source_, &DataSource::rowsAppended, this, &DbGridModel::onRowsAppended);
        // A destroyed source resets the model too, so views drop rows it can no longer read.
        connect(source_, &QObject::destroyed, this, &DbGridModel::reload);
    }
    // Runs for a null source as well, leaving no rows and every column unmapped.
    reload();
}

DataSource *DbGridModel::dataSource() const
{
    return source_;
}

db::Query *DbGridModel::query() const
{
    return source_ && source_->isActive() ? source_->query() : nullptr;
}

int DbGridModel::addColumn(const Column &column)
{
    // New columns always go at the end, so the index returned is the old count.
    const int at = int(columns_.size());
    beginInsertColumns(QModelIndex(), at, at);
    columns_.append(column);
    // fieldColumns_ grows in step with columns_, one entry per column; resolveFields() then maps
    // the new column and maps every other column again.
    fieldColumns_.append(-1);
    resolveFields();
    endInsertColumns();
    return at;
}

void DbGridModel::clearColumns()
{
    beginResetModel();
    columns_.clear();
    fieldColumns_.clear();
    endResetModel();
}

void DbGridModel::setRowColoring(RowColoring coloring)
{
    coloring_ = std::move(coloring);
    // Only the colour roles are announced, so views repaint without reading text again; with no
    // rows or no columns there is no valid range to report.
    if (rows_ > 0 && !columns_.isEmpty())
        emit dataChanged(index(0, 0), index(rows_ - 1, int(columns_.size()) - 1),
                         {Qt::BackgroundRole, Qt::ForegroundRole});
}

// Rows of a streamed query that arrived after the first ones.
void DbGridModel::onRowsAppended(int first, int last)
{
    const db::Query *q = query();
    // Rows are inserted only when they start right after those already shown and end inside the
    // query's count. With 100 rows shown in a 150-record query, 100..149 are inserted, while a
    // first of 120 or a last of 150 resets the model.
    if (!q || first != rows_ || last < first || last >= q->recordCount())
        return reload(); // out of step: read everything again
    beginInsertRows(QModelIndex(), first, last);
    // rows_ changes between begin and end, so views read the new count once endInsertRows() runs.
    rows_ = last + 1;
    endInsertRows();
}

void DbGridModel::reload()
{
    beginResetModel();
    const db::Query *q = query();
    // The count is fixed here; data() also checks the query's own count, for records that are gone
    // since.
    rows_ = q ? q->recordCount() : 0;
    resolveFields();
    endResetModel();
}

void DbGridModel::resolveFields()
{
    const db::Query *q = query();
    for (int i = 0; i < columns_.size(); ++i) {
        const Column &c = columns_.at(i);
        // A column with no field name, or any column while no query is active, maps to -1; data(),
        // flags() and setData() then treat it as having no stored value to show or edit.
        fieldColumns_[i] = q && !c.field.isEmpty() ? q->fieldIndex(c.field) : -1;
    }
}

void DbGridModel::onRowChanged(int row)
{
    if (row < 0 || row >= rows_ || columns_.isEmpty())
        return;
    emit dataChanged(index(row, 0), index(row, int(columns_.size()) - 1));
}

int DbGridModel::fieldColumn(int column) const
{
    // value() returns -1 for a column outside the vector instead of failing.
    return fieldColumns_.value(column, -1);
}

int DbGridModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : rows_;
}

int DbGridModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(columns_.size());
}

bool DbGridModel::isChecked(int row, int column) const
{
    // A field counts as checked when its trimmed text parses as a nonzero number: "1", "-1" and
    // "0.5" are checked, while "0", "" and "yes" are not.
    const QString t = query()->text(row, fieldColumn(column)).trimmed();
    bool ok = false;
    const double v = t.toDouble(&ok);
    return ok && v != 0;
}

QString DbGridModel::displayText(int row, int column) const
{
    const db::Query *q = query();
    if (!q || row < 0 || row >= rows_ || column < 0 || column >= columns_.size())
        return QString();
    const Column &c = columns_.at(column);
    // A column's own display function comes before its kind, whatever that kind is.
    if (c.display)
        return c.display(*q, row);
    const int fc = fieldColumn(column);
    switch (c.kind) {
    case ColumnKind::RowNumber:
        // Row numbers are 1-based and need no field.
        return QString::number(row + 1);
    case ColumnKind::Number:
        return fc < 0 ? QString() : formatNumberText(q->text(row, fc), c.mask);
    case ColumnKind::CheckBox:
        if (fc < 0)
            return QString();
        return isChecked(row, column) ? QStringLiteral("1") : QStringLiteral("0");
    case ColumnKind::PickList:
        return fc < 0 ? QString() : c.captionFor(q->text(row, fc));
    case ColumnKind::Text:
        break;
    }
    return fc < 0 ? QString() : q->text(row, fc);
}

QVariant DbGridModel::data(const QModelIndex &index, int role) const
{
    const db::Query *q = query();
    if (!q || !index.isValid() || index.row() >= rows_ || index.row() >= q->recordCount())
        return QVariant();
    const int row = index.row();
    const Column &c = columns_.at(index.column());
    const int fc = fieldColumn(index.column());
    switch (role) {
    case Qt::DisplayRole:
        // A check box shows its state only; its text is for export and tests.
        if (c.kind == ColumnKind::CheckBox && !c.display)
            return QVariant();
        return displayText(row, index.column());
    case Qt::EditRole:
        // The editor starts from the raw stored text, not the masked text shown in the cell.
        return fc < 0 ? QVariant() : QVariant(q->text(row, fc));
    case Qt::CheckStateRole:
        if (c.kind != ColumnKind::CheckBox || fc < 0)
            return QVariant();
        return isChecked(row, index.column()) ? Qt::Checked : Qt::Unchecked;
    case Qt::AccessibleTextRole:
        // A check box has no text: its name says whether it is checked.
        if (c.kind != ColumnKind::CheckBox || fc < 0)
            return QVariant();
        return checkStateName(isChecked(row, index.column()));
    case Qt::TextAlignmentRole:
        return int(c.alignment | Qt::AlignVCenter);
    case Qt::BackgroundRole:
    case Qt::ForegroundRole: {
        if (!coloring_)
            return QVariant();
        // The colouring function runs once for each colour role of each cell; an invalid colour
        // leaves the view's default colour.
        const RowColors colors = coloring_(*q, row);
        const QColor &colour = role == Qt::BackgroundRole ? colors.background : colors.text;
        return colour.isValid() ? QVariant(colour) : QVariant();
    }
    default:
        return QVariant();
    }
}

QVariant DbGridModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    // Vertical headers, and sections outside the columns, get the base class's default.
    if (orientation != Qt::Horizontal || section < 0 || section >= columns_.size())
        return QAbstractTableModel::headerData(section, orientation, role);
    if (role == Qt::DisplayRole)
        return columns_.at(section).caption;
    if (role == Qt::TextAlignmentRole)
        return int(Qt::AlignCenter);
    return QVariant();
}

Qt::ItemFlags DbGridModel::flags(const QModelIndex &index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    const Column &c = columns_.at(index.column());
    // Without a mapped field or an active query the cell can still be selected, but it cannot be
    // edited.
    if (!c.editable || fieldColumn(index.column()) < 0 || !query())
        return f;
    // A check box changes through its check state, never through an editor.
    if (c.kind == ColumnKind::CheckBox)
        return f | Qt::ItemIsUserCheckable;
    if (c.kind != ColumnKind::RowNumber)
        f |= Qt::ItemIsEditable;
    return f;
}

bool DbGridModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    db::Query *q = query();
    if (!q || !index.isValid() || index.row() >= rows_)
        return false;
    const Column &c = columns_.at(index.column());
    const int fc = fieldColumn(index.column());
    if (!c.editable || fc < 0)
        return false;

    QVariant stored;
    switch (c.kind) {
    case ColumnKind::CheckBox:
        if (role != Qt::CheckStateRole && role != Qt::EditRole)
            return false;
        // Qt::Checked in either role, or any value true as a bool in EditRole, is stored as the
        // integer 1; anything else is stored as 0.
        stored = qint64(
            value.toInt() == Qt::Checked || (role == Qt::EditRole && value.toBool()) ? 1 : 0);
        break;
    case ColumnKind::Number: {
        if (role != Qt::EditRole)
            return false;
        // Commas are removed as thousands separators, so "1,234" stores 1234. An integer is tried
        // first so whole numbers stay exact, then a double; empty text stores 0.
        const QString t = value.toString().trimmed().remove(QLatin1Char(','));
        bool ok = true;
        if (t.isEmpty()) {
            stored = qint64(0);
        } else if (const qint64 i = t.toLongLong(&ok); ok) {
            stored = i;
        } else if (const double d = t.toDouble(&ok); ok) {
            stored = d;
        } else {
            return false; // not a number: the cell keeps its value
        }
        break;
    }
    case ColumnKind::PickList:
    case ColumnKind::Text:
        if (role != Qt::EditRole)
            return false;
        stored = value.toString();
        break;
    case ColumnKind::RowNumber:
        return false;
    }

    // A value equal to the stored text is not written, so closing an editor without typing leaves
    // the record unmodified; a null field is still written even when its text matches.
    if (q->text(index.row(), fc) == stored.toString() && !q->isNull(index.row(), fc))
        return true; // unchanged: nothing to write
    // The value goes to the query's current record, so the query moves to the edited row first,
    // posting the edits of the row it leaves.
    if (!moveToRow(index.row()))
        return false;
    if (!q->setValue(fc, stored))
        return false;
    // Views are told about the row at once, so the pending value shows before it is posted.
    onRowChanged(index.row()); // pending values show at once
    emit cellEdited(index.row(), index.column());
    return true;
}

bool DbGridModel::moveToRow(int row)
{
    db::Query *q = query();
    if (!q || row < 0 || row >= q->recordCount())
        return false;
    // Already on the row: nothing is posted, and that row's pending edits stay.
    if (q->recNo() == row)
        return true;
    // The result is not checked: a refused post is reported and dropped inside postPending(), and
    // the move goes ahead.
    postPending();
    return q->moveTo(row);
}

bool DbGridModel::postPending()
{
    db::Query *q = query();
    // Nothing pending counts as success, and so does having no active query.
    if (!q || !q->isModified())
        return true;
    if (q->post())
        return true;
    // The error is read before cancel() drops the edits.
    const db::Error error = q->lastError();
    q->cancel();
    onRowChanged(q->recNo()); // the stored values show again
    emit postFailed(error);
    return false;
}

} // namespace grid
