#pragma once

class QFrame;
class QHBoxLayout;
class QLabel;
class QVBoxLayout;
class QWidget;

namespace reports {

// The top of a report window: the window's layout without margins, and in it a framed
// tool bar "pnTop" whose row starts with the bold caption "내역" (lbTitle) and a
// stretch. The window's own controls go into bar after that; the rest of the window
// into layout, below the tool bar.
struct ReportTop
{
    QVBoxLayout *layout;
    QFrame *toolbar;
    QHBoxLayout *bar;
};

// spacing < 0 keeps the style's spacing between the tool bar's controls.
ReportTop buildReportTop(QWidget *window, QLabel *&lbTitle, int spacing = -1);

} // namespace reports
