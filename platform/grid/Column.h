#pragma once

#include <QColor>
#include <QString>
#include <QStringList>
#include <QVector>

#include <functional>

namespace db {
class Query;
}

namespace grid {

enum class ColumnKind {
    Text, // the field's text as the server sent it
    Number, // the field formatted by a mask; empty shows as 0
    CheckBox, // checked when the field is not 0; writes 1 or 0
    PickList, // shows the caption of the stored value; edited by choosing a caption
    RowNumber, // 1, 2, 3 ... by position in the list
};

// The text a column shows for a row instead of its field's own text (a rate worked
// out from other fields, a phone number with dashes). The query is positioned
// anywhere; read the row through value(row, column) / text(row, column).
using DisplayText = std::function<QString(const db::Query &query, int row)>;

struct PickItem
{
    QString value; // as stored, compared with the field's text
    QString caption; // as shown
};

// One column of a data-bound grid. Built with the static makers and adjusted with
// the chained setters:
//   Column::number("Id", tr("No."), "00", 60).align(Qt::AlignCenter)
struct Column
{
    ColumnKind kind = ColumnKind::Text;
    QString field; // empty for row numbers and computed columns
    QString caption;
    int width = -1; // pixels; -1 keeps the grid's default
    Qt::Alignment alignment = Qt::AlignLeft;
    QString mask; // Number
    QVector<PickItem> items; // PickList
    DisplayText display; // overrides the shown text when set
    bool editable = false;
    bool visible = true;
    bool stretch = false; // takes the width left over

    static Column text(const QString &field, const QString &caption, int width = -1);
    static Column number(const QString &field, const QString &caption, const QString &mask,
                         int width = -1);
    static Column checkBox(const QString &field, const QString &caption, int width = -1);
    // Stored values "0", "1", ... index the captions.
    static Column pickList(const QString &field, const QString &caption,
                           const QStringList &captions, int width = -1);
    static Column pickList(const QString &field, const QString &caption,
                           const QVector<PickItem> &items, int width = -1);
    static Column rowNumber(const QString &caption, int width = -1);
    static Column computed(const QString &caption, DisplayText display, int width = -1);

    Column &align(Qt::Alignment a)
    {
        alignment = a;
        return *this;
    }
    Column &setEditable(bool on = true)
    {
        editable = on;
        return *this;
    }
    Column &hide()
    {
        visible = false;
        return *this;
    }
    Column &fill()
    {
        stretch = true;
        return *this;
    }
    Column &withDisplay(DisplayText fn)
    {
        display = std::move(fn);
        return *this;
    }

    // The caption shown for a stored value; the value itself when no item matches.
    QString captionFor(const QString &value) const;
};

// Colours of one row; an invalid colour keeps the grid's own.
struct RowColors
{
    QColor background;
    QColor text;
};
using RowColoring = std::function<RowColors(const db::Query &query, int row)>;

} // namespace grid
