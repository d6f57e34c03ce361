#pragma once

#include <QVariant>
#include <QWidget>

namespace ui {

// The widget property that carries a control's small integer "tag": a state kept on
// the control itself (a button's cancel request, a row count, a selection index).
inline constexpr char TagProperty[] = "tag";

// A control's tag, 0 when never set; the settings windows use it as the changed mark
// (0 when shown, 1 once edited).
inline int tag(const QWidget *control)
{
    return control->property(TagProperty).toInt();
}

inline void setTag(QWidget *control, int value)
{
    control->setProperty(TagProperty, value);
}

} // namespace ui
