#include "platform/grid/GridDelegate.h"

#include "platform/db/Query.h"
#include "platform/grid/DbGridModel.h"

#include <QComboBox>
#include <QLineEdit>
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
    : CheckCellDelegate(parent)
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
    if (isCheckBox(index))
        CheckCellDelegate::paint(painter, option, index);
    else
        QStyledItemDelegate::paint(painter, option, index);
}

bool GridDelegate::editorEvent(QEvent *event, QAbstractItemModel *model,
                               const QStyleOptionViewItem &option, const QModelIndex &index)
{
    if (!isCheckBox(index))
        return QStyledItemDelegate::editorEvent(event, model, option, index);
    if (!index.data(Qt::CheckStateRole).isValid())
        return false;
    return CheckCellDelegate::editorEvent(event, model, option, index);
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
