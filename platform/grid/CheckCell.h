#pragma once

#include <QStyledItemDelegate>
#include <QTableWidgetItem>

namespace grid {

// What an accessibility tool reads as the name of a check-box cell, checked or not. The
// grids know no words of their own: the program sets them once; empty until then.
void setCheckStateNames(const QString &checked, const QString &unchecked);
QString checkStateName(bool checked);

// Draws the check box of a cell that holds a check state in the middle of the cell, and
// toggles a user-checkable one on a left click anywhere in the cell or the space key
// (not only on the small box).
class CheckCellDelegate : public QStyledItemDelegate
{
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter *painter, const QStyleOptionViewItem &option,
               const QModelIndex &index) const override;

protected:
    bool editorEvent(QEvent *event, QAbstractItemModel *model, const QStyleOptionViewItem &option,
                     const QModelIndex &index) override;
};

// A check-box cell of a QTableWidget whose accessible name tells its state.
class CheckItem : public QTableWidgetItem
{
public:
    explicit CheckItem(bool checked = false);
    QVariant data(int role) const override;
    QTableWidgetItem *clone() const override;
};

} // namespace grid
