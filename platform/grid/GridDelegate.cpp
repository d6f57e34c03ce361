#include "platform/grid/GridDelegate.h"

#include "platform/db/Query.h"
#include "platform/grid/DbGridModel.h"

#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QValidator>

namespace grid {

namespace {
// The whole numbers a 32-bit integer column holds. QIntValidator lets a number past its
// range stand as "intermediate" (typing may go on); here it is kept out at once, since
// the server would refuse it when the row is written.
class IntegerValidator : public QIntValidator
{
public:
    using QIntValidator::QIntValidator;

    State validate(QString &input, int &pos) const override
    {
        const State state = QIntValidator::validate(input, pos);
        if (state != Intermediate)
            return state;
        bool ok = false;
        const qint64 value = locale().toLongLong(input, &ok);
        return ok && (value < bottom() || value > top()) ? Invalid : Intermediate;
    }
};
} // namespace

GridDelegate::GridDelegate(DbGridModel *model, QObject *parent)
    : QStyledItemDelegate(parent)
    , model_(model)
{
}

bool GridDelegate::isCheckBox(const QModelIndex &index) const
{
    return index.isValid() && index.model() == model_ &&
        model_->column(index.column()).kind == ColumnKind::CheckBox;
}

bool GridDelegate::isPickList(const QModelIndex &index) const
{
    return index.isValid() && index.model() == model_ &&
        model_->column(index.column()).kind == ColumnKind::PickList;
}

void GridDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option,
                         const QModelIndex &index) const
{
    if (!isCheckBox(index) || !index.data(Qt::CheckStateRole).isValid()) {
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
    opt.text.clear();
    style->drawControl(QStyle::CE_ItemViewItem, &opt, painter, widget);

    // ...and the indicator in the middle.
    QStyleOptionViewItem box = opt;
    const int w = style->pixelMetric(QStyle::PM_IndicatorWidth, &opt, widget);
    const int h = style->pixelMetric(QStyle::PM_IndicatorHeight, &opt, widget);
    box.rect = QRect(opt.rect.x() + (opt.rect.width() - w) / 2,
                     opt.rect.y() + (opt.rect.height() - h) / 2, w, h);
    box.state &= ~(QStyle::State_HasFocus | QStyle::State_On | QStyle::State_Off);
    box.state |= state == Qt::Checked ? QStyle::State_On : QStyle::State_Off;
    style->drawPrimitive(QStyle::PE_IndicatorItemViewItemCheck, &box, painter, widget);
}

bool GridDelegate::editorEvent(QEvent *event, QAbstractItemModel *model,
                               const QStyleOptionViewItem &option, const QModelIndex &index)
{
    if (!isCheckBox(index))
        return QStyledItemDelegate::editorEvent(event, model, option, index);
    if (!(model->flags(index) & Qt::ItemIsUserCheckable))
        return false;

    bool toggle = false;
    switch (event->type()) {
    case QEvent::MouseButtonRelease: {
        const auto *me = static_cast<QMouseEvent *>(event);
        toggle = me->button() == Qt::LeftButton && option.rect.contains(me->position().toPoint());
        if (!toggle)
            return false;
        break;
    }
    case QEvent::MouseButtonDblClick:
        return true; // the two clicks already toggled twice; start no editor
    case QEvent::KeyPress: {
        const int key = static_cast<QKeyEvent *>(event)->key();
        toggle = key == Qt::Key_Space || key == Qt::Key_Select;
        if (!toggle)
            return false;
        break;
    }
    default:
        return false;
    }
    const bool checked = index.data(Qt::CheckStateRole).toInt() == Qt::Checked;
    return model->setData(index, checked ? Qt::Unchecked : Qt::Checked, Qt::CheckStateRole);
}

QWidget *GridDelegate::createEditor(QWidget *parent, const QStyleOptionViewItem &option,
                                    const QModelIndex &index) const
{
    if (!isPickList(index)) {
        editor_ = QStyledItemDelegate::createEditor(parent, option, index);
        // A number cell takes only what can be a number of its field: other text (or
        // a number too long for it) is kept out as it is typed or pasted, instead of
        // being dropped without a word when the edit ends.
        auto *line = qobject_cast<QLineEdit *>(editor_.data());
        if (line && index.model() == model_ &&
            model_->column(index.column()).kind == ColumnKind::Number) {
            const int fc = model_->fieldColumn(index.column());
            const db::Query *q = model_->query();
            if (q && fc >= 0 && q->fieldType(fc) == db::FieldType::Integer)
                line->setValidator(new IntegerValidator(line));
            else
                line->setValidator(new QDoubleValidator(line));
        }
        return editor_;
    }
    auto *combo = new QComboBox(parent);
    for (const PickItem &item : model_->column(index.column()).items)
        combo->addItem(item.caption, item.value);
    // Choosing a caption applies it at once, as a drop-down list cell does.
    auto *self = const_cast<GridDelegate *>(this);
    connect(combo, &QComboBox::activated, combo, [self, combo](int) {
        emit self->commitData(combo);
        emit self->closeEditor(combo);
    });
    editor_ = combo;
    return combo;
}

void GridDelegate::setEditorData(QWidget *editor, const QModelIndex &index) const
{
    auto *combo = qobject_cast<QComboBox *>(editor);
    if (!combo || !isPickList(index)) {
        QStyledItemDelegate::setEditorData(editor, index);
        return;
    }
    combo->setCurrentIndex(combo->findData(index.data(Qt::EditRole).toString()));
}

void GridDelegate::setModelData(QWidget *editor, QAbstractItemModel *model,
                                const QModelIndex &index) const
{
    auto *combo = qobject_cast<QComboBox *>(editor);
    if (!combo || !isPickList(index)) {
        QStyledItemDelegate::setModelData(editor, model, index);
        return;
    }
    if (combo->currentIndex() >= 0)
        model->setData(index, combo->currentData(), Qt::EditRole);
}

} // namespace grid
