#pragma once

#include <QColor>

class QFrame;
class QPushButton;
class QWidget;

// Pieces the console's windows share.

// The dark blue of the status and caption bars.
inline const QColor BarColour(37, 88, 126);

// Fills the widget's background with the colour.
void paintBackground(QWidget *widget, const QColor &colour);

// The bottom bar of a small dialog with its "확인"/"취소" pair (bnOK, bnCancel),
// kept centred by the left margin of "확인".
QFrame *okCancelBar(QWidget *parent, QPushButton *&ok, QPushButton *&cancel);
