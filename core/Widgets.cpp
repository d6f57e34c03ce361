/*
 * Widget helpers the windows share. okCancelBar builds a frame holding two named buttons and hands
 * them back through its reference parameters. ElidedLabel paints its text cut to the width of
 * contentsRect, and setText and resizeEvent both call updateToolTip, so the tooltip follows every
 * change of text or width.
 */
#include "core/Widgets.h"

#include "platform/ui/Layout.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QPainter>
#include <QPushButton>
#include <QStyle>

void paintBackground(QWidget *widget, const QColor &colour)
{
    // Without autoFillBackground, Qt does not paint the palette's Window colour behind the widget.
    widget->setAutoFillBackground(true);
    QPalette pal = widget->palette();
    pal.setColor(QPalette::Window, colour);
    widget->setPalette(pal);
}

QFrame *okCancelBar(QWidget *parent, QPushButton *&ok, QPushButton *&cancel)
{
    auto *bar = new QFrame(parent);
    bar->setObjectName(QStringLiteral("pnBottom"));
    ok = new QPushButton(QStringLiteral("확인"), bar);
    ok->setObjectName(QStringLiteral("bnOK"));
    cancel = new QPushButton(QStringLiteral("취소"), bar);
    cancel->setObjectName(QStringLiteral("bnCancel"));
    auto *layout = new QHBoxLayout(bar);
    layout->addWidget(ok);
    layout->addWidget(cancel);
    ui::centrePair(bar, ok, cancel);
    return bar;
}

ElidedLabel::ElidedLabel(const QString &text, QWidget *parent)
    : QLabel(text, parent)
{
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
}

void ElidedLabel::setText(const QString &text)
{
    QLabel::setText(text);
    updateToolTip();
}

bool ElidedLabel::isElided() const
{
    // This is the same width test that elidedText in paintEvent applies, so the tooltip appears
    // exactly when the painted text is cut.
    return fontMetrics().horizontalAdvance(text()) > contentsRect().width();
}

void ElidedLabel::setWholeUpTo(int pixels)
{
    wholeUpTo_ = pixels;
    // updateGeometry makes the layout ask minimumSizeHint again with the new limit.
    updateGeometry();
}

QSize ElidedLabel::minimumSizeHint() const
{
    // At least a character and the ellipsis; the whole text while it is short enough.
    const int least = fontMetrics().horizontalAdvance(QStringLiteral("0\u2026"));
    const int whole = fontMetrics().horizontalAdvance(text());
    QSize size = QLabel::minimumSizeHint();
    // With "0…" measuring 15 px and wholeUpTo_ at 120, a 200 px text may shrink to 120 px and an
    // 80 px text keeps its 80 px; at the default 0 only the 15 px floor applies, and the margins
    // are added on top.
    size.setWidth(qMax(least, qMin(whole, wholeUpTo_)) + contentsMargins().left() +
                  contentsMargins().right());
    return size;
}

void ElidedLabel::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    const QRect area = contentsRect();
    // The text is drawn through the style instead of QLabel::paintEvent, so the cut text keeps the
    // label's alignment, palette and enabled state.
    const QString shown = fontMetrics().elidedText(text(), Qt::ElideRight, area.width());
    style()->drawItemText(&painter, area, int(alignment()), palette(), isEnabled(), shown,
                          foregroundRole());
}

void ElidedLabel::resizeEvent(QResizeEvent *event)
{
    QLabel::resizeEvent(event);
    updateToolTip();
}

void ElidedLabel::updateToolTip()
{
    // The tooltip is cleared once the whole text fits again.
    setToolTip(isElided() ? text() : QString());
}
