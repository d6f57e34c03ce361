#pragma once

#include <QList>

class QBoxLayout;
class QPushButton;
class QTableView;
class QWidget;

// Sizing and centring helpers for windows: the arithmetic as plain functions, and the
// functions that apply it to widgets.
namespace ui {

// (barWidth - contentWidth) / 2, rounded toward zero; 0 when the content does not fit.
int centredLeftMargin(int barWidth, int contentWidth);

// Centres a row of buttons in their bar by the bar layout's left margin. The bar's layout
// must be a QBoxLayout holding the buttons side by side; a stretch is added after them when
// the layout does not end with one, so the buttons keep their natural width. The margin
// follows later resizes of the bar. The bar's minimum width includes the margin, which
// suits the fixed-size dialogs this is meant for.
void centreButtons(QWidget *bar, const QList<QPushButton *> &buttons);
// The usual "OK"/"Cancel" pair of a small dialog.
void centrePair(QWidget *bar, QPushButton *ok, QPushButton *cancel);

// Right margin that centres count right-aligned buttons of buttonWidth, one pixel apart, in
// a toolbar: (toolbarWidth - count * buttonWidth - count) / 2, rounded toward zero. May be
// negative when the buttons do not fit.
int centreToolbarRightMargin(int toolbarWidth, int buttonWidth, int count);
// Sets the toolbar layout's right margin by the rule above (0 when negative).
void applyToolbarRightMargin(QBoxLayout *toolbar, int toolbarWidth, int buttonWidth, int count);

// How many whole rows of a grid fit: room for wantedRows, cut down when that would pass 0.8
// of the screen height. height = headerHeight + (rowHeight + 1) * rows + 1, the 1s being
// the grid lines; when it would pass the limit, rows = whole part of
// (0.8 * screenHeight - headerHeight) / rowHeight, at least 0.
struct GridRows
{
    int rows = 0;
    int height = 0;
};
GridRows gridRowsWithin(int headerHeight, int rowHeight, int wantedRows, int screenHeight);

// Top of a window centred vertically: (screenHeight - windowHeight) / 2, toward zero.
int centredTop(int screenHeight, int windowHeight);

// Changes the window's height so that its grid shows wantedRows whole rows, or as many as
// fit within 0.8 of the screen height, and centres the window vertically on its screen.
// Returns the number of rows the grid now shows.
int sizeForGridRows(QWidget *window, QTableView *grid, int wantedRows);

// Widths that spread gridWidth over visibleColumns columns: each gets (gridWidth - 2) / n,
// the first (gridWidth - 2) % n one pixel more. Empty when there is no column.
QList<int> equalColumnWidths(int gridWidth, int visibleColumns);
// Applies equalColumnWidths to the grid's visible columns, from left to right as shown,
// so that together they fill the grid's viewport.
void gridWidthEqual(QTableView *grid);

} // namespace ui
