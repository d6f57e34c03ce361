#include "platform/ui/Layout.h"

#include <QBoxLayout>
#include <QEvent>
#include <QHeaderView>
#include <QPushButton>
#include <QScreen>
#include <QTableView>

namespace ui {

int centredLeftMargin(int barWidth, int contentWidth)
{
    return qMax(0, (barWidth - contentWidth) / 2);
}

namespace {

// Re-centres the buttons of a bar whenever the bar changes its size.
class ButtonCentrer : public QObject
{
public:
    ButtonCentrer(QWidget *bar, QBoxLayout *layout, const QList<QPushButton *> &buttons)
        : QObject(bar)
        , bar_(bar)
        , layout_(layout)
        , buttons_(buttons)
    {
        setObjectName(name());
        bar->installEventFilter(this);
    }

    static QString name() { return QStringLiteral("ui_ButtonCentrer"); }

    void apply()
    {
        // The buttons' extent, gaps included, as the layout places them; the margin does
        // not change it because the stretch after them takes the rest of the bar.
        layout_->activate();
        int left = bar_->width();
        int right = 0;
        for (const QPushButton *button : std::as_const(buttons_)) {
            left = qMin(left, button->x());
            right = qMax(right, button->x() + button->width());
        }
        if (right <= left)
            return;
        QMargins margins = layout_->contentsMargins();
        const int margin = centredLeftMargin(bar_->width(), right - left);
        if (margins.left() != margin) {
            margins.setLeft(margin);
            layout_->setContentsMargins(margins);
        }
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == bar_ && event->type() == QEvent::Resize)
            apply();
        return false;
    }

private:
    QWidget *bar_;
    QBoxLayout *layout_;
    QList<QPushButton *> buttons_;
};

} // namespace

void centreButtons(QWidget *bar, const QList<QPushButton *> &buttons)
{
    auto *layout = bar ? qobject_cast<QBoxLayout *>(bar->layout()) : nullptr;
    Q_ASSERT_X(layout, "ui::centreButtons", "the bar needs a QBoxLayout");
    if (!layout || buttons.isEmpty())
        return;
    const int last = layout->count() - 1;
    if (last < 0 || !layout->itemAt(last)->spacerItem())
        layout->addStretch();
    // One centrer per bar: a second call replaces the first. (Found by name: the class has
    // no meta-object of its own for findChild to tell it apart.)
    delete bar->findChild<QObject *>(ButtonCentrer::name(), Qt::FindDirectChildrenOnly);
    (new ButtonCentrer(bar, layout, buttons))->apply();
}

void centrePair(QWidget *bar, QPushButton *ok, QPushButton *cancel)
{
    centreButtons(bar, {ok, cancel});
}

int centreToolbarRightMargin(int toolbarWidth, int buttonWidth, int count)
{
    return (toolbarWidth - count * buttonWidth - count) / 2;
}

void applyToolbarRightMargin(QBoxLayout *toolbar, int toolbarWidth, int buttonWidth, int count)
{
    QMargins margins = toolbar->contentsMargins();
    margins.setRight(qMax(0, centreToolbarRightMargin(toolbarWidth, buttonWidth, count)));
    toolbar->setContentsMargins(margins);
}

GridRows gridRowsWithin(int headerHeight, int rowHeight, int wantedRows, int screenHeight)
{
    GridRows fit {wantedRows, headerHeight + (rowHeight + 1) * wantedRows + 1};
    // 0.8 of the screen in whole numbers: height > 0.8 * screen  <=>  5 * height > 4 * screen.
    if (5 * fit.height > 4 * screenHeight && rowHeight > 0) {
        fit.rows = qMax(0, (4 * screenHeight - 5 * headerHeight) / (5 * rowHeight));
        fit.height = headerHeight + (rowHeight + 1) * fit.rows + 1;
    }
    return fit;
}

int centredTop(int screenHeight, int windowHeight)
{
    return (screenHeight - windowHeight) / 2;
}

int sizeForGridRows(QWidget *window, QTableView *grid, int wantedRows)
{
    if (window->layout())
        window->layout()->activate();
    const QRect screen = window->screen()->geometry();

    // In a QTableView a row's section includes its grid line and the frame surrounds header
    // and rows; expressed that way the grid needs exactly header + frame + rows * section.
    const QHeaderView *header = grid->horizontalHeader();
    // A header given a fixed height is as high as that, whatever its size hint says.
    const int headerHeight = header->isHidden()
        ? 0
        : qBound(header->minimumHeight(), header->sizeHint().height(), header->maximumHeight());
    const int section = grid->verticalHeader()->defaultSectionSize();
    const GridRows fit = gridRowsWithin(headerHeight + 2 * grid->frameWidth() - 1, section - 1,
                                        wantedRows, screen.height());

    if (grid->height() != fit.height)
        window->resize(window->width(), window->height() + fit.height - grid->height());
    window->move(window->x(), screen.top() + centredTop(screen.height(), window->height()));
    if (window->layout())
        window->layout()->activate();
    return fit.rows;
}

QList<int> equalColumnWidths(int gridWidth, int visibleColumns)
{
    QList<int> widths;
    if (visibleColumns <= 0)
        return widths;
    const int share = (gridWidth - 2) / visibleColumns;
    const int extra = (gridWidth - 2) % visibleColumns;
    widths.reserve(visibleColumns);
    for (int i = 0; i < visibleColumns; ++i)
        widths.append(share + (i < extra ? 1 : 0));
    return widths;
}

void gridWidthEqual(QTableView *grid)
{
    QHeaderView *header = grid->horizontalHeader();
    QList<int> columns; // logical indexes of the visible columns, left to right
    for (int visual = 0; visual < header->count(); ++visual) {
        const int logical = header->logicalIndex(visual);
        if (!header->isSectionHidden(logical))
            columns.append(logical);
    }
    // The rule keeps 2 pixels for the grid's border; a QTableView's frame lies outside its
    // viewport already, so the columns get the viewport's width.
    const QList<int> widths = equalColumnWidths(grid->viewport()->width() + 2, int(columns.size()));
    for (qsizetype i = 0; i < columns.size(); ++i)
        header->resizeSection(columns[i], widths[i]);
}

} // namespace ui
