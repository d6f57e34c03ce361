#pragma once

#include <QAbstractAxis>
#include <QChart>

namespace reports {

// Empties a chart before it is drawn again. The chart deletes the series it drops, but
// hands a removed axis back to the caller: without the delete every refresh would keep
// its axes and their labels.
inline void clearChart(QChart *chart)
{
    chart->removeAllSeries();
    for (QAbstractAxis *axis : chart->axes()) {
        chart->removeAxis(axis);
        delete axis;
    }
}

} // namespace reports
