/*
 * Keeps the accessible names of the two check states in function-local statics, and draws and
 * toggles check-box cells. CheckCellDelegate handles only indexes that carry a check state and
 * leaves every other cell to QStyledItemDelegate. It draws the box centred in the cell and toggles
 * it through the model's setData. CheckItem reports the stored names as its accessible text.
 */
#include "platform/grid/CheckCell.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

namespace grid {

namespace {
QString &checkedName()
{
    // Built on first use; empty until setCheckStateNames runs.
    static QString name;
    return name;
}
QString &uncheckedName()
{
    static QString name;
    return name;
}
} // namespace

void setCheckStateNames(const QString &checked, const QString &unchecked)
{
    checkedName() = checked;
    uncheckedName() = unchecked;
}

QString checkStateName(bool checked)
{
    return checked ? checkedName() : uncheckedName();
}

void CheckCellDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option,
                              const QModelIndex &index) const
{
    // A cell whose CheckStateRole holds no value is drawn the standard way.
    if (!index.data(Qt::CheckStateRole).isValid()) {
        QStyledItemDelegate::paint(painter, option, index);
        return;
    }
    QStyleOptionViewItem opt = option;
    initStyleOption(&opt, index);
    const QWidget *widget = opt.widget;
    QStyle *style = widget ? widget->style() : QApplication::style();
    const Qt::CheckState state = opt.checkState;

    // The cell itself (background, selection) without the indicator at the left...
    opt.features &= ~QStyleOptionViewItem::HasCheckIndicator;
    // With the text and the indicator flag cleared, the style draws only the background and
    // selection.
    opt.text.clear();
    style->drawControl(QStyle::CE_ItemViewItem, &opt, painter, widget);

    // ...and the indicator in the middle.
    QStyleOptionViewItem box = opt;
    const int w = style->pixelMetric(QStyle::PM_IndicatorWidth, &opt, widget);
    const int h = style->pixelMetric(QStyle::PM_IndicatorHeight, &opt, widget);
    // Centred in the cell: in a 100-pixel-wide cell with a 13-pixel indicator, the box starts 43
    // pixels in.
    box.rect = QRect(opt.rect.x() + (opt.rect.width() - w) / 2,
                     opt.rect.y() + (opt.rect.height() - h) / 2, w, h);
    // The drawn state comes from the model alone; a partially checked cell is drawn as unchecked.
    box.state &= ~(QStyle::State_HasFocus | QStyle::State_On | QStyle::State_Off);
    box.state |= state == Qt::Checked ? QStyle::State_On : QStyle::State_Off;
    style->drawPrimitive(QStyle::PE_IndicatorItemViewItemCheck, &box, painter, widget);
}

bool CheckCellDelegate::editorEvent(QEvent *event, QAbstractItemModel *model,
                                    const QStyleOptionViewItem &option, const QModelIndex &index)
{
    if (!index.data(Qt::CheckStateRole).isValid())
        return QStyledItemDelegate::editorEvent(event, model, option, index);
    // A check cell that is not user-checkable, or not enabled, returns false and leaves the event
    // unhandled.
    if (!(model->flags(index) & Qt::ItemIsUserCheckable) ||
        !(model->flags(index) & Qt::ItemIsEnabled))
        return false;

    switch (event->type()) {
    case QEvent::MouseButtonRelease: {
        const auto *me = static_cast<QMouseEvent *>(event);
        // Only a left-button release inside the cell's rectangle toggles; a press alone changes
        // nothing.
        if (me->button() != Qt::LeftButton || !option.rect.contains(me->position().toPoint()))
            return false;
        break;
    }
    case QEvent::MouseButtonDblClick:
        return true; // the two clicks already toggled twice; start no editor
    case QEvent::KeyPress: {
        const int key = static_cast<QKeyEvent *>(event)->key();
        if (key != Qt::Key_Space && key != Qt::Key_Select)
            return false;
        break;
    }
    default:
        return false;
    }
    // Any state but Checked, partially checked included, becomes Checked.
    const bool checked = index.data(Qt::CheckStateRole).toInt() == Qt::Checked;
    return model->setData(index, checked ? Qt::Unchecked : Qt::Checked, Qt::CheckStateRole);
}

CheckItem::CheckItem(bool checked)
{
    setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
    setCheckState(checked ? Qt::Checked : Qt::Unchecked);
}

QVariant CheckItem::data(int role) const
{
    // Only the accessible text is overridden; every other role reads the item's stored data.
    if (role == Qt::AccessibleTextRole)
        return checkStateName(checkState() == Qt::Checked);
    return QTableWidgetItem::data(role);
}

QTableWidgetItem *CheckItem::clone() const
{
    // The copy keeps the flags and the check state of this item.
    return new CheckItem(*this);
}

} // namespace grid
