#include "platform/ui/WaitCursor.h"

#include <QCursor>
#include <QGuiApplication>

namespace ui {

WaitCursor::WaitCursor(Kind kind)
{
    // Without an application object (command-line tools, some tests) there is no cursor.
    if (!qGuiApp)
        return;
    QGuiApplication::setOverrideCursor(QCursor(kind == Database ? Qt::BusyCursor : Qt::WaitCursor));
    active_ = true;
}

WaitCursor::~WaitCursor()
{
    restore();
}

void WaitCursor::restore()
{
    if (!active_)
        return;
    active_ = false;
    if (qGuiApp)
        QGuiApplication::restoreOverrideCursor();
}

} // namespace ui
