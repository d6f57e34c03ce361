/*
 * Shared widget helpers: one paints a widget's background colour, the other builds the bottom bar
 * with its two buttons and hands them back through reference parameters.
 */
#include "app/Widgets.h"

#include "platform/ui/Layout.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QPushButton>

void paintBackground(QWidget *widget, const QColor &colour)
{
    // Without auto-fill, the palette's Window colour is not painted behind the widget.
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
    // Both buttons exist before centring, so it can place the pair.
    ui::centrePair(bar, ok, cancel);
    return bar;
}
