#pragma once

#include <QColor>
#include <QLabel>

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

// A one-line label that asks the layout for its whole text but can be squeezed: when it
// is narrower than its text it shows the text cut with "…" and the whole text as its
// tooltip; otherwise it has no tooltip.
class ElidedLabel : public QLabel
{
    Q_OBJECT
public:
    explicit ElidedLabel(const QString &text, QWidget *parent = nullptr);

    void setText(const QString &text); // hides QLabel::setText to keep the tooltip right
    bool isElided() const;
    // Texts up to this many pixels are never cut; longer ones may be cut down to it.
    void setWholeUpTo(int pixels);
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void updateToolTip();

    int wholeUpTo_ = 0;
};
