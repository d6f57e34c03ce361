#pragma once

#include "platform/grid/CheckCell.h"

#include <QPointer>

namespace grid {

class DbGridModel;

// Draws check boxes in the middle of their cells and toggles them with a click anywhere
// in the cell or the space key; edits pick-list cells with a drop-down of the captions.
class GridDelegate : public CheckCellDelegate
{
    Q_OBJECT
public:
    GridDelegate(DbGridModel *model, QObject *parent = nullptr);

    QWidget *openEditor() const { return editor_; }

    void paint(QPainter *painter, const QStyleOptionViewItem &option,
               const QModelIndex &index) const override;
    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &option,
                          const QModelIndex &index) const override;
    void setEditorData(QWidget *editor, const QModelIndex &index) const override;
    void setModelData(QWidget *editor, QAbstractItemModel *model,
                      const QModelIndex &index) const override;

protected:
    bool editorEvent(QEvent *event, QAbstractItemModel *model, const QStyleOptionViewItem &option,
                     const QModelIndex &index) override;

private:
    bool isCheckBox(const QModelIndex &index) const;
    bool isPickList(const QModelIndex &index) const;

    DbGridModel *model_;
    mutable QPointer<QWidget> editor_;
};

} // namespace grid
