/*
 * A table widget whose cells the program fills. setColumn stores each column's alignment and
 * number mask, setText creates a cell's item on its first write with that alignment, and setNumber
 * formats through the column's mask before going through setText. applyRowHeights runs again
 * whenever rows are inserted or removed, so the extra height always follows whichever row is last.
 * contentHeight and spreadColumnWidths size the grid to its rows or to a given width, and event
 * lets Ctrl+Tab move focus out.
 */
#include "platform/grid/StaticGrid.h"

#include "platform/grid/CheckCell.h"
#include "platform/grid/NumberMask.h"

#include <QHeaderView>
#include <QKeyEvent>

namespace grid {

StaticGrid::StaticGrid(QWidget *parent)
    : StaticGrid(0, 0, parent)
{
}

StaticGrid::StaticGrid(int rows, int columns, QWidget *parent)
    : QTableWidget(rows, columns, parent)
{
    // Cells change only through the setters; no user action opens an editor.
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setWordWrap(false);
    // With tab navigation off, Tab and Shift+Tab move focus to the next widget instead of between
    // cells.
    setTabKeyNavigation(false);
    verticalHeader()->hide();
    // Fixed sections keep the heights applyRowHeights sets from being changed by dragging.
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    horizontalHeader()->setHighlightSections(false);
    // Whichever row is last carries the extra height, also after the count changes.
    connect(model(), &QAbstractItemModel::rowsInserted, this, &StaticGrid::applyRowHeights);
    connect(model(), &QAbstractItemModel::rowsRemoved, this, &StaticGrid::applyRowHeights);
    applyRowHeights();
}

void StaticGrid::setColumn(int column, const QString &caption, Qt::Alignment alignment,
                           const QString &mask)
{
    if (column < 0 || column >= columnCount())
        return;
    // Both per-column lists grow together, on the first setColumn or after columns were added; new
    // entries get left alignment and an empty mask.
    if (alignments_.size() < columnCount()) {
        alignments_.resize(columnCount(), Qt::AlignLeft);
        while (masks_.size() < columnCount())
            masks_.append(QString());
    }
    alignments_[column] = alignment;
    masks_[column] = mask;
    setHorizontalHeaderItem(column, new QTableWidgetItem(caption));
    for (int r = 0; r < rowCount(); ++r) {
        // Only cells that already have items are realigned; cells created later take the alignment
        // in setText.
        if (QTableWidgetItem *it = item(r, column))
            it->setTextAlignment(alignment | Qt::AlignVCenter);
    }
}

Qt::Alignment StaticGrid::columnAlignment(int column) const
{
    // Columns never given to setColumn, and columns out of range, read as left-aligned with an
    // empty mask.
    return alignments_.value(column, Qt::AlignLeft);
}

QString StaticGrid::columnMask(int column) const
{
    return masks_.value(column);
}

void StaticGrid::setCheckColumn(int column)
{
    setItemDelegateForColumn(column, new CheckCellDelegate(this));
}

void StaticGrid::setCheck(int row, int column, bool checked)
{
    setItem(row, column, new CheckItem(checked));
}

void StaticGrid::setText(int row, int column, const QString &text)
{
    if (row < 0 || row >= rowCount() || column < 0 || column >= columnCount())
        return;
    // A missing item is created with its column's alignment; an existing item keeps its own
    // alignment and only its text changes.
    QTableWidgetItem *it = item(row, column);
    if (!it) {
        it = new QTableWidgetItem;
        it->setTextAlignment(columnAlignment(column) | Qt::AlignVCenter);
        setItem(row, column, it);
    }
    it->setText(text);
}

void StaticGrid::setNumber(int row, int column, qint64 value)
{
    setText(row, column, formatNumber(value, columnMask(column)));
}

void StaticGrid::setNumber(int row, int column, double value)
{
    setText(row, column, formatNumber(value, columnMask(column)));
}

QString StaticGrid::text(int row, int column) const
{
    const QTableWidgetItem *it = item(row, column);
    return it ? it->text() : QString();
}

void StaticGrid::setUniformRowHeight(int pixels)
{
    rowHeight_ = pixels;
    applyRowHeights();
}

void StaticGrid::setLastRowExtra(int pixels)
{
    lastRowExtra_ = pixels;
    applyRowHeights();
}

void StaticGrid::setHeaderHeight(int pixels)
{
    horizontalHeader()->setFixedHeight(pixels);
}

void StaticGrid::applyRowHeights()
{
    // The minimum section size is only ever lowered, to rowHeight_ when that is smaller, so a
    // small uniform height is not held above the header's minimum.
    verticalHeader()->setMinimumSectionSize(
        qMin(rowHeight_, verticalHeader()->minimumSectionSize()));
    verticalHeader()->setDefaultSectionSize(rowHeight_);
    // Each row gets rowHeight_ and the last one lastRowExtra_ more: with 22 and 6 over three rows
    // the heights are 22, 22 and 28.
    for (int r = 0; r < rowCount(); ++r)
        setRowHeight(r, rowHeight_ + (r == rowCount() - 1 ? lastRowExtra_ : 0));
}

int StaticGrid::contentHeight() const
{
    // Starts from the frame on both sides; rows are summed as actually set, so a taller last row
    // is counted.
    int height = 2 * frameWidth();
    const QHeaderView *header = horizontalHeader();
    if (!header->isHidden()) {
        // A fixed header height is known before the grid is first laid out.
        height += header->minimumHeight() == header->maximumHeight() ? header->maximumHeight()
                                                                     : header->sizeHint().height();
    }
    for (int r = 0; r < rowCount(); ++r)
        height += rowHeight(r);
    return height;
}

void StaticGrid::spreadColumnWidths(int width)
{
    QVector<int> visible;
    for (int c = 0; c < columnCount(); ++c) {
        if (!isColumnHidden(c))
            visible.append(c);
    }
    // Nothing changes when no column is visible or the width is not positive, which also keeps n
    // from being zero.
    if (visible.isEmpty() || width <= 0)
        return;
    const int n = int(visible.size());
    // Example: 100 pixels over 3 visible columns gives each 33 and extra 1, so the widths are 34,
    // 33 and 33; hidden columns keep their width.
    const int each = width / n;
    const int extra = width % n;
    for (int i = 0; i < n; ++i)
        setColumnWidth(visible.at(i), each + (i < extra ? 1 : 0));
}

bool StaticGrid::event(QEvent *event)
{
    // Handled in event(), ahead of QTableWidget's own handling; Ctrl+Tab moves forward, while
    // Ctrl+Shift+Tab and Ctrl+Backtab move backward.
    if (event->type() == QEvent::KeyPress) {
        const auto *key = static_cast<QKeyEvent *>(event);
        if ((key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab) &&
            (key->modifiers() & Qt::ControlModifier)) {
            // QWidget::focusNextPrevChild is called by its qualified name, which skips the item
            // view's override of it.
            QWidget::focusNextPrevChild(key->key() == Qt::Key_Tab &&
                                        !(key->modifiers() & Qt::ShiftModifier));
            return true;
        }
    }
    return QTableWidget::event(event);
}

} // namespace grid
