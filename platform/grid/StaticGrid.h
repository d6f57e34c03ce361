#pragma once

#include <QTableWidget>

namespace grid {

// A read-only grid that is not bound to a query: the program writes its cells.
// Each column has an alignment and a number mask (see NumberMask.h) used by
// setNumber(); rows share one height, and the last row may be taller (a totals row).
// Tab, Shift+Tab and Ctrl+Tab leave the grid; the arrow keys move within it.
class StaticGrid : public QTableWidget
{
    Q_OBJECT
public:
    explicit StaticGrid(QWidget *parent = nullptr);
    StaticGrid(int rows, int columns, QWidget *parent = nullptr);

    void setColumn(int column, const QString &caption, Qt::Alignment alignment,
                   const QString &mask = QString());
    Qt::Alignment columnAlignment(int column) const;
    QString columnMask(int column) const;

    // Makes column a column of check boxes: drawn in the middle of the cell, toggled by
    // a click anywhere in it or the space key. setCheck puts a box into one cell.
    void setCheckColumn(int column);
    void setCheck(int row, int column, bool checked);

    void setText(int row, int column, const QString &text);
    void setNumber(int row, int column, qint64 value);
    void setNumber(int row, int column, double value);
    QString text(int row, int column) const;

    void setUniformRowHeight(int pixels);
    int uniformRowHeight() const { return rowHeight_; }
    void setLastRowExtra(int pixels); // the last row is this much taller
    void setHeaderHeight(int pixels);

    // The height that shows every row and the header without scrolling.
    int contentHeight() const;
    // Gives the visible columns width / n pixels each and the first width % n of
    // them one pixel more, counted from the left.
    void spreadColumnWidths(int width);

protected:
    bool event(QEvent *event) override; // Ctrl+Tab leaves the grid

private:
    void applyRowHeights();

    QVector<Qt::Alignment> alignments_;
    QStringList masks_;
    int rowHeight_ = 22;
    int lastRowExtra_ = 0;
};

} // namespace grid
