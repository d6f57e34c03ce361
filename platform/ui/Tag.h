#pragma once

namespace ui {

// The widget property that carries a control's small integer "tag": a state kept on
// the control itself (a button's cancel request, a row count, a selection index).
inline constexpr char TagProperty[] = "tag";

} // namespace ui
