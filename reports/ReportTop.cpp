/*
 * Builds the top of a report window in a fixed order: a vertical layout on the window with no
 * margins or spacing, then a framed tool bar holding the title label and a stretch. It returns the
 * three pieces so that the caller can add its controls to the bar and its body to the layout.
 */
#include "reports/ReportTop.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace reports {

ReportTop buildReportTop(QWidget *window, QLabel *&lbTitle, int spacing)
{
    auto *layout = new QVBoxLayout(window);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto *toolbar = new QFrame(window);
    toolbar->setObjectName(QStringLiteral("pnTop"));
    toolbar->setFrameShape(QFrame::StyledPanel);
    auto *bar = new QHBoxLayout(toolbar);
    bar->setContentsMargins(6, 4, 6, 4);
    // A negative value keeps the style's spacing.
    if (spacing >= 0)
        bar->setSpacing(spacing);
    lbTitle = new QLabel(QStringLiteral("내역"), toolbar);
    lbTitle->setObjectName(QStringLiteral("lbTitle"));
    lbTitle->setStyleSheet(QStringLiteral("font-weight: bold;"));
    bar->addWidget(lbTitle);
    // Because the stretch follows the title, controls added to bar later line up after it, on the
    // right.
    bar->addStretch();
    layout->addWidget(toolbar);
    return {layout, toolbar, bar};
}

} // namespace reports
