/*
 * Builds Column values. Every maker starts from text() and then sets its kind, its alignment and
 * its kind-specific data, and captionFor maps a stored value to its pick-list caption.
 */
#include "platform/grid/Column.h"

namespace grid {

Column Column::text(const QString &field, const QString &caption, int width)
{
    Column c;
    c.kind = ColumnKind::Text;
    c.field = field;
    c.caption = caption;
    c.width = width;
    return c;
}

Column Column::number(const QString &field, const QString &caption, const QString &mask, int width)
{
    // Right-aligned by default; align() can change it afterwards.
    Column c = text(field, caption, width);
    c.kind = ColumnKind::Number;
    c.mask = mask;
    c.alignment = Qt::AlignRight;
    return c;
}

Column Column::checkBox(const QString &field, const QString &caption, int width)
{
    Column c = text(field, caption, width);
    c.kind = ColumnKind::CheckBox;
    c.alignment = Qt::AlignCenter;
    return c;
}

Column Column::pickList(const QString &field, const QString &caption, const QStringList &captions,
                        int width)
{
    QVector<PickItem> items;
    items.reserve(captions.size());
    // Caption i gets the stored value QString::number(i), so {"No","Yes"} maps "0" to No and "1"
    // to Yes.
    for (int i = 0; i < captions.size(); ++i)
        items.append({QString::number(i), captions.at(i)});
    return pickList(field, caption, items, width);
}

Column Column::pickList(const QString &field, const QString &caption,
                        const QVector<PickItem> &items, int width)
{
    Column c = text(field, caption, width);
    c.kind = ColumnKind::PickList;
    c.items = items;
    return c;
}

Column Column::rowNumber(const QString &caption, int width)
{
    // No field: the number comes from the row's position, not from the query.
    Column c = text(QString(), caption, width);
    c.kind = ColumnKind::RowNumber;
    c.alignment = Qt::AlignCenter;
    return c;
}

Column Column::computed(const QString &caption, DisplayText display, int width)
{
    // The kind stays Text; only display supplies the shown text.
    Column c = text(QString(), caption, width);
    c.display = std::move(display);
    return c;
}

QString Column::captionFor(const QString &value) const
{
    // A linear search; when values repeat, the first matching item wins.
    for (const PickItem &item : items) {
        if (item.value == value)
            return item.caption;
    }
    return value;
}

} // namespace grid
