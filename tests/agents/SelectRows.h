#pragma once

#include "platform/grid/DbGrid.h"

#include <QItemSelectionModel>
#include <QList>

namespace agentstest {

// Selects exactly these rows of the grid, as the operator's clicks would.
inline void selectRows(grid::DbGrid *g, const QList<int> &rowsToSelect)
{
    g->clearSelection();
    for (int r : rowsToSelect)
        g->selectionModel()->select(g->model()->index(r, 1),
                                    QItemSelectionModel::Select | QItemSelectionModel::Rows);
}

} // namespace agentstest
