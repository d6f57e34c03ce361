// The lower half of the main window: the ten-minute chart and the per-minute grid
// from the counters of callCnt, refreshed by the main window's timer.

#include "app/TfmMain.h"
#include "core/Schema.h"
#include "core/TextUtils.h"
#include "core/Widgets.h"
#include "platform/grid/StaticGrid.h"
#include "platform/ui/Layout.h"

#include <QBarCategoryAxis>
#include <QBarSet>
#include <QChart>
#include <QChartView>
#include <QFrame>
#include <QGraphicsLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStackedBarSeries>
#include <QVBoxLayout>
#include <QValueAxis>

namespace {
// "연결율" and "컨택율": part of whole as a whole percent, rounded half up; "0%" when
// nothing was placed (or connected).
QString wholePercent(qint64 part, qint64 whole)
{
    if (whole <= 0)
        return QStringLiteral("0%");
    return QString::number((part * 100 + whole / 2) / whole) + QLatin1Char('%');
}

constexpr int RowHeight = 22;
constexpr int HeaderHeight = 26;
constexpr int TotalsExtra = 11;

// Category names must be unique: repeated labels ("--:--") get invisible padding. The
// axis is only rebuilt when a label changed.
void setBarLabels(QBarCategoryAxis *axis, const QStringList &labels)
{
    QStringList unique;
    for (QString label : labels) {
        while (unique.contains(label))
            label += QChar(0x200B);
        unique << label;
    }
    if (axis->categories() == unique)
        return;
    axis->setCategories(unique);
}

QFrame *captionBar(const QString &caption, QWidget *parent)
{
    auto *bar = new QFrame(parent);
    paintBackground(bar, BarColour);
    bar->setFixedHeight(26);
    auto *row = new QHBoxLayout(bar);
    row->setContentsMargins(8, 2, 8, 2);
    auto *label = new QLabel(caption, bar);
    label->setStyleSheet(QStringLiteral("color: white; font-weight: bold;"));
    row->addWidget(label);
    row->addStretch();
    auto *button = new QPushButton(bar); // a small button without action
    button->setFixedSize(18, 18);
    button->setFlat(true);
    button->setAccessibleName(caption);
    row->addWidget(button);
    return bar;
}
} // namespace

void TfmMain::buildDashboard(QWidget *parent)
{
    auto *layout = static_cast<QVBoxLayout *>(parent->layout());

    layout->addWidget(captionBar(QStringLiteral("십분당 현황"), parent));
    CH2 = new QChart;
    CH2->setObjectName(QStringLiteral("CH2"));
    // The panel is low: the legend stands at the side and the margins are small, so the
    // height goes to the bars and the value axis can print every label.
    CH2->legend()->setVisible(true);
    CH2->legend()->setAlignment(Qt::AlignRight);
    CH2->setMargins(QMargins(2, 4, 2, 0));
    CH2->layout()->setContentsMargins(0, 0, 0, 0);
    CH2->setBackgroundRoundness(0);
    CH2->setAnimationOptions(QChart::NoAnimation);
    barAbsent = new QBarSet(QStringLiteral("부재"));
    barAbsent->setObjectName(QStringLiteral("barAbsent"));
    barAbsent->setColor(QColor(128, 128, 64));
    barAbsent->setLabelColor(Qt::transparent);
    barConnect = new QBarSet(QStringLiteral("연결"));
    barConnect->setObjectName(QStringLiteral("barConnect"));
    barConnect->setColor(Qt::red);
    barConnect->setLabelColor(Qt::transparent);
    barValid = new QBarSet(QStringLiteral("유효"));
    barValid->setObjectName(QStringLiteral("barValid"));
    barValid->setColor(QColor(50, 205, 50));
    barValid->setLabelColor(Qt::black);
    auto *series = new QStackedBarSeries;
    series->append(barAbsent); // bottom
    series->append(barConnect);
    series->append(barValid); // top, the only one whose values show
    series->setLabelsVisible(true);
    series->setLabelsPosition(QAbstractBarSeries::LabelsInsideEnd);
    CH2->addSeries(series);
    axisX_ = new QBarCategoryAxis;
    CH2->addAxis(axisX_, Qt::AlignBottom);
    series->attachAxis(axisX_);
    axisY_ = new QValueAxis;
    axisY_->setLabelFormat(QStringLiteral("%d"));
    axisY_->setTickType(QValueAxis::TicksDynamic);
    axisY_->setTickAnchor(0);
    axisY_->setMinorTickCount(0);
    CH2->addAxis(axisY_, Qt::AlignLeft);
    series->attachAxis(axisY_);
    chartView = new QChartView(CH2, parent);
    chartView->setObjectName(QStringLiteral("chartView"));
    chartView->setRenderHint(QPainter::Antialiasing);
    chartView->setMinimumHeight(160);
    chartView->setInteractive(false);
    layout->addWidget(chartView, 1);
    // Over the chart's top corner, outside the layout: showing it moves nothing, so the
    // chart is not laid out again (its axes' texts are costly) while a statement waits.
    lbDashState = new QLabel(chartView);
    lbDashState->setObjectName(QStringLiteral("lbDashState"));
    lbDashState->setStyleSheet(QStringLiteral("color: red; background: white;"));
    lbDashState->move(4, 4);
    lbDashState->hide();

    layout->addWidget(captionBar(QStringLiteral("일분당 현황"), parent));
    auto *g = new grid::StaticGrid(GridRows, GridColumns, parent);
    G2 = g;
    G2->setObjectName(QStringLiteral("G2"));
    const Qt::Alignment centre = Qt::AlignCenter;
    const Qt::Alignment right = Qt::AlignRight | Qt::AlignVCenter;
    g->setColumn(0, QStringLiteral("#"), centre);
    g->setColumn(1, QStringLiteral("시간"), centre);
    g->setColumn(2, QStringLiteral("호출"), right, QStringLiteral("#,0"));
    g->setColumn(3, QStringLiteral("연결"), right, QStringLiteral("#,0"));
    g->setColumn(4, QStringLiteral("유효"), right);
    g->setColumn(5, QStringLiteral("컨택"), right);
    g->setColumn(6, QStringLiteral("부재"), right);
    g->setColumn(7, QStringLiteral("연결율"), right);
    g->setColumn(8, QStringLiteral("컨택율"), right);
    g->setHeaderHeight(HeaderHeight);
    g->setUniformRowHeight(RowHeight);
    g->setLastRowExtra(TotalsExtra);
    g->setSelectionBehavior(QAbstractItemView::SelectRows);
    g->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    g->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Exactly as tall as its rows: rows x (row + 1) + header + 13.
    g->setFixedHeight(GridRows * (RowHeight + 1) + HeaderHeight + 13);
    layout->addWidget(G2);
}

QStringList TfmMain::barLabels() const
{
    QStringList labels = axisX_->categories();
    for (QString &l : labels)
        l.remove(QChar(0x200B));
    return labels;
}

void TfmMain::PrepareDashboard(int secondsSinceMidnight)
{
    auto *g = static_cast<grid::StaticGrid *>(G2);
    for (int r = 0; r < GridRows; ++r) {
        g->setText(r, 0, QString::asprintf("%.2d", r + 1));
        for (int c = 2; c <= 6; ++c)
            g->setNumber(r, c, qint64(0));
    }
    g->setText(GridRows - 1, 0, QStringLiteral("합계"));

    // Until the first refresh finds a minute, the labels are the ten-minute slots
    // counting back from now, as far as the counted day goes back (it starts at 08:00).
    const int x = secondsSinceMidnight >= 0 ? secondsSinceMidnight : GetSec5Int();
    QStringList labels;
    barAbsent->remove(0, barAbsent->count());
    barConnect->remove(0, barConnect->count());
    barValid->remove(0, barValid->count());
    for (int i = 0; i < Bars; ++i) {
        const int t = x - 600 * i;
        QString label = t < schema::callCnt::firstMinuteSecond
            ? QStringLiteral("--:--")
            : Sec2Time(t).left(4) + QLatin1Char('0');
        labels << label;
        barAbsent->append(0);
        barConnect->append(0);
        barValid->append(0);
    }
    setBarLabels(axisX_, labels);
    ScaleValueAxis();
}

void TfmMain::LabelBars(const QVector<qint64> &ids)
{
    // Each bar by the minute of its own row: minutes missing from callCnt (the dialler
    // idled) leave no gap in the bars, so counting back from the newest would misname them.
    QStringList labels;
    for (int i = 0; i < Bars; ++i) {
        const qint64 id = ids.value(i, 0);
        labels << (id < 1 ? QStringLiteral("--:--")
                          : Sec2Time(int(id * 60 + schema::callCnt::firstMinuteSecond)).left(5));
    }
    setBarLabels(axisX_, labels);
}

std::pair<int, int> TfmMain::valueAxisScale(int highest)
{
    // 0 to 5 by ones while little has been counted; above that the smallest step of 1, 2
    // or 5 times a power of ten that needs at most five ticks.
    if (highest <= 5)
        return {5, 1};
    for (qint64 power = 1;; power *= 10) {
        for (const qint64 m : {1, 2, 5}) {
            const qint64 step = m * power;
            const qint64 ticks = (highest + step - 1) / step;
            if (ticks <= 5)
                return {int(ticks * step), int(step)};
        }
    }
}

void TfmMain::ScaleValueAxis()
{
    int highest = 0;
    for (int i = 0; i < barValid->count(); ++i)
        highest = qMax(highest, int(barConnect->at(i) + barValid->at(i) + barAbsent->at(i)));
    const auto [top, step] = valueAxisScale(highest);
    axisY_->setTickInterval(step);
    axisY_->setRange(0, top);
}

void TfmMain::Query_CallCnt()
{
    auto *g = static_cast<grid::StaticGrid *>(G2);
    Q1_1.setSql(QStringLiteral(
        "SELECT *,TIME_TO_SEC(CURTIME()) cursec FROM callCnt WHERE "
        "Id<=TRUNCATE(((TIME_TO_SEC(CURTIME())-28800)/60),0)+1 ORDER BY Id DESC LIMIT 0,20;"));
    if (Q1_1.open()) {
        QVector<qint64> ids; // the minute of each row shown, newest first
        for (int i = 0; !Q1_1.eof() && i < GridRows - 1; ++i) {
            const qint64 id = Q1_1.asInteger(schema::callCnt::id);
            ids << id;
            const qint64 placed = Q1_1.asInteger(schema::callCnt::placed);
            const qint64 connected = Q1_1.asInteger(schema::callCnt::connected);
            const qint64 valid = Q1_1.asInteger(schema::callCnt::valid);
            const qint64 absent = Q1_1.asInteger(schema::callCnt::absent);
            const qint64 contact = Q1_1.asInteger(schema::callCnt::contact);
            g->setText(i, 1, Sec2Time(int(id * 60 + schema::callCnt::firstMinuteSecond)));
            g->setNumber(i, 2, placed);
            g->setNumber(i, 3, connected);
            g->setNumber(i, 4, valid);
            g->setNumber(i, 5, contact);
            g->setNumber(i, 6, absent);
            g->setText(i, 7, wholePercent(connected, placed));
            g->setText(i, 8, wholePercent(contact, connected));
            if (i < Bars) {
                barConnect->replace(i, qreal(connected));
                barValid->replace(i, qreal(valid));
                barAbsent->replace(i, qreal(absent));
            }
            Q1_1.next();
        }
        if (!ids.isEmpty() && ids.first() > 0)
            LabelBars(ids);
        ScaleValueAxis();

        Q1_1.setSql(QStringLiteral("SELECT SUM(r00) r00,SUM(r01) r01,SUM(r02) r02,SUM(r03) "
                                   "r03,SUM(r04) r04 FROM callCnt;"));
        if (Q1_1.open() && !Q1_1.isEmpty()) {
            const int t = GridRows - 1;
            g->setNumber(t, 2, Q1_1.asInteger(schema::callCnt::placed));
            g->setNumber(t, 3, Q1_1.asInteger(schema::callCnt::connected));
            g->setNumber(t, 4, Q1_1.asInteger(schema::callCnt::valid));
            g->setNumber(t, 5, Q1_1.asInteger(schema::callCnt::contact));
            g->setNumber(t, 6, Q1_1.asInteger(schema::callCnt::absent));
            g->setText(t, 7, wholePercent(Q1_1.asInteger(schema::callCnt::connected),
                                          Q1_1.asInteger(schema::callCnt::placed)));
            g->setText(t, 8, wholePercent(Q1_1.asInteger(schema::callCnt::contact),
                                          Q1_1.asInteger(schema::callCnt::connected)));
        }
    }
    Q1_1.clear();
}

void TfmMain::GridWidthEqual()
{
    if (!isVisible())
        return;
    ui::gridWidthEqual(G2);
}
