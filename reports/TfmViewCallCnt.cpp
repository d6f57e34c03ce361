/*
 * Shows today's per-minute call counters from `callcnt` up to the current minute in three ways: a
 * grid with the newest minute first, a line chart of the answer rate, and a tab-separated text
 * export. The constructor connects one query, Q2_21, through S1 to the grid and the position
 * label, and hands it to Reading, which picks where it is read from. A programmatic show calls
 * Reading->begin and then runs Query. Refresh reruns the statement through Reading->refresh, or
 * falls back to Query when no statement has been set yet. Every path that opens, refreshes or
 * clears Q2_21 ends in fillChart, so the chart always matches the query's current rows.
 */
#include "reports/TfmViewCallCnt.h"

#include "core/TextUtils.h"
#include "core/Windows.h"
#include "platform/grid/Column.h"
#include "platform/grid/DbGrid.h"
#include "platform/grid/RecordPositionLabel.h"
#include "platform/text/TextWriter.h"
#include "platform/ui/Prompt.h"
#include "reports/ChartSupport.h"
#include "reports/ReportReading.h"
#include "reports/ReportTop.h"
#include "reports/TextExport.h"
#include "session/Session.h"

#include <QChart>
#include <QChartView>
#include <QCloseEvent>
#include <QDateTimeAxis>
#include <QFrame>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineSeries>
#include <QPushButton>
#include <QScreen>
#include <QShowEvent>
#include <QVBoxLayout>
#include <QValueAxis>

namespace {
// Each row is one minute, numbered by Id. Each of t1, t2 and t3 adds four counter columns. The
// rates are percentages that FORMAT rounds to two places, and each IF returns 0 when its divisor
// is zero. r4 to r7 each divide one of r011..r014 by the matching r001..r004. The WHERE keeps
// minutes up to one past the current minute on the server's clock. At 09:30:20, (34220-28800)/60
// is 90.33, truncated to 90, and adding 1 gives Id<=91.
const QString MinuteStatement = QStringLiteral(
    "SELECT Id,r001+r002+r003+r004 t1,r090+r100+r110+r120 t2,r011+r012+r013+r014 "
    "t3,r100,FORMAT(IF(r001+r002+r003+r004=0,0,(r090+r100+r110+r120)/(r001+r002+r003+r004)*100),"
    "2) r1,FORMAT(IF(r090+r100+r110+r120=0,0,r100/(r090+r100+r110+r120)*100),2) "
    "r2,FORMAT(IF(r001+r002+r003+r004=0,0,(r011+r012+r013+r014)/(r001+r002+r003+r004)*100),2) "
    "r3,FORMAT(IF(r001=0,0,r011/r001*100),2) r4,FORMAT(IF(r002=0,0,r012/r002*100),2) "
    "r5,FORMAT(IF(r003=0,0,r013/r003*100),2) r6,FORMAT(IF(r004=0,0,r014/r004*100),2) r7  FROM "
    "callcnt WHERE Id<=TRUNCATE(((TIME_TO_SEC(CURTIME())-28800)/60),0)+1 ORDER BY Id DESC;");

// Columns of an export line after the time, in order.
const char *const LineFields[] = {"t1", "t2", "r1", "r100", "r2", "t3",
                                  "r3", "r4", "r5", "r6",   "r7"};
} // namespace

// S1 is built over Q2_21, so Q2_21 must exist first. The header declares Q2_21 before S1, which
// gives this order.
TfmViewCallCnt::TfmViewCallCnt(session::Session &session, QWidget *parent)
    : QDialog(parent)
    , session_(session)
    , Q2_21(&session.connection())
    , S1(&Q2_21)
{
    setObjectName(QStringLiteral("fmViewCallCnt"));
    setWindowTitle(QStringLiteral("분간 호출현황"));
    // Only the title and close button are requested, so the window has no minimize or maximize
    // box.
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowCloseButtonHint);

    const reports::ReportTop top = reports::buildReportTop(this, lbTitle);
    QVBoxLayout *layout = top.layout;
    QFrame *toolbar = top.toolbar;
    QHBoxLayout *bar = top.bar;
    bnRefresh = new QPushButton(QStringLiteral("새로고침"), toolbar);
    bnRefresh->setObjectName(QStringLiteral("bnRefresh"));
    bar->addWidget(bnRefresh);
    bnSaveToTextFile = new QPushButton(QStringLiteral("자료저장"), toolbar);
    bnSaveToTextFile->setObjectName(QStringLiteral("bnSaveToTextFile"));
    bar->addWidget(bnSaveToTextFile);

    // The answer rate per minute, above the grid.
    CH1 = new QChart;
    CH1->setObjectName(QStringLiteral("CH1"));
    CH1->legend()->setAlignment(Qt::AlignTop);
    CH1->setMargins(QMargins(4, 0, 4, 0));
    // CH1 was created without a parent, and the chart view takes ownership of it.
    chartView = new QChartView(CH1, this);
    chartView->setObjectName(QStringLiteral("chartView"));
    chartView->setFixedHeight(180);
    chartView->setRenderHint(QPainter::Antialiasing);
    layout->addWidget(chartView);

    G21 = new grid::DbGrid(this);
    G21->setObjectName(QStringLiteral("G21"));
    using grid::Column;
    const QString thousands = QStringLiteral("#,0");
    const auto right = Qt::AlignRight | Qt::AlignVCenter;
    // NxDBTextColumn3GetDrawText: the minute's time instead of its number.
    G21->addColumn(Column::text(QStringLiteral("Id"), QStringLiteral("시간"), 79)
                       .align(Qt::AlignCenter)
                       .fill()
                       .withDisplay([](const db::Query &q, int row) {
                           // Draws the row's Id as a time of day. For example, Id 90 shows as
                           // 09:30, which is 90 minutes after 08:00. The stored value stays the
                           // minute number.
                           return minuteTime(q.text(row, q.fieldIndex(QStringLiteral("Id"))));
                       }));
    G21->addColumn(
        Column::number(QStringLiteral("t1"), QStringLiteral("호출"), thousands, 60).align(right));
    G21->addColumn(
        Column::number(QStringLiteral("t2"), QStringLiteral("응답"), thousands, 60).align(right));
    // FORMAT returns the rates as finished text, with two decimals and possible group separators.
    // They are therefore text columns, aligned right to match the counts.
    G21->addColumn(Column::text(QStringLiteral("r1"), QStringLiteral("응답율"), 60).align(right));
    G21->addColumn(Column::number(QStringLiteral("r100"), QStringLiteral("연결오류"), thousands, 60)
                       .align(right));
    G21->addColumn(Column::text(QStringLiteral("r2"), QStringLiteral("오류율"), 60).align(right));
    G21->addColumn(
        Column::number(QStringLiteral("t3"), QStringLiteral("망에러"), QString(), 60).align(right));
    G21->addColumn(Column::text(QStringLiteral("r3"), QStringLiteral("망에러율"), 60).align(right));
    G21->addColumn(Column::text(QStringLiteral("r4"), QStringLiteral("SK"), 60).align(right));
    G21->addColumn(Column::text(QStringLiteral("r5"), QStringLiteral("KT"), 60).align(right));
    G21->addColumn(Column::text(QStringLiteral("r6"), QStringLiteral("LG"), 60).align(right));
    G21->addColumn(Column::text(QStringLiteral("r7"), QStringLiteral("기타"), 60).align(right));
    G21->setDataSource(&S1);
    // Stretch 1 gives the grid all the height that the fixed-height chart and the labels leave
    // free.
    layout->addWidget(G21, 1);

    lbCounter = new grid::RecordPositionLabel(this);
    lbCounter->setObjectName(QStringLiteral("lbCounter"));
    lbCounter->setAlignment(Qt::AlignCenter);
    lbCounter->setMinimumHeight(22);
    lbCounter->setDataSource(&S1);
    layout->addWidget(lbCounter);

    lbReadState = new QLabel(this);
    lbReadState->setObjectName(QStringLiteral("lbReadState"));
    lbReadState->setAlignment(Qt::AlignCenter);
    layout->addWidget(lbReadState);
    // The dialog is Reading's parent and deletes it. Q2_21 is the only query handed to Reading,
    // and lbReadState is the label it reports to.
    Reading = new reports::ReportReading(&session_.reportSource(), lbReadState, {&Q2_21}, this);

    resize(751, 682);
    // primaryScreen can return null, for example when no screen is attached. In that case the
    // window keeps its default position.
    if (const QScreen *screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());

    connect(bnRefresh, &QPushButton::clicked, this, &TfmViewCallCnt::bnRefreshClick);
    connect(bnSaveToTextFile, &QPushButton::clicked, this, &TfmViewCallCnt::bnSaveToTextFileClick);
}

// Members are destroyed in reverse declaration order, so S1 goes before the Q2_21 it reads from.
// The widgets are deleted as children of the dialog.
TfmViewCallCnt::~TfmViewCallCnt() = default;

void TfmViewCallCnt::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // Spontaneous show events come from the window system, such as restoring the window. Only
    // show() calls from the application reload the list.
    if (!event->spontaneous())
        FormShow();
}

void TfmViewCallCnt::reject()
{
    // FormClose runs before QDialog::reject hides the window, so the rows and chart are already
    // emptied when it disappears.
    FormClose();
    QDialog::reject();
}

void TfmViewCallCnt::FormShow()
{
    Reading->begin();
    Query();
}

void TfmViewCallCnt::FormClose()
{
    // After clear, fillChart finds no rows and draws an empty series on the one-minute fallback
    // axis. The next show therefore never flashes the old curve.
    Q2_21.clear();
    fillChart();
}

void TfmViewCallCnt::Query()
{
    // The statement has no parameters, because the server's own clock sets the last minute. Every
    // open therefore reaches the current minute.
    Q2_21.setSql(MinuteStatement);
    // On failure the query is closed before the prompt shows the failed statement and message. The
    // chart is still redrawn afterwards, from whatever the query then holds.
    if (!Reading->open(Q2_21)) {
        const db::Error error = Q2_21.lastError();
        Q2_21.close();
        ui::Prompt::current().statement(this, error.statement, error.message);
    }
    fillChart();
}

void TfmViewCallCnt::bnRefreshClick()
{
    // An empty statement means Query has never set one on Q2_21. A refresh would have nothing to
    // rerun, so a full open is done instead.
    if (Q2_21.sql().isEmpty()) {
        Query();
        return;
    }
    // refresh reruns the statement already set. A failure here is handled exactly as in Query.
    if (!Reading->refresh(Q2_21)) {
        const db::Error error = Q2_21.lastError();
        Q2_21.close();
        ui::Prompt::current().statement(this, error.statement, error.message);
    }
    fillChart();
}

// For example, " 90 " trims to 90, and 90*60+28800 gives 34200 seconds, which is 09:30:00 on the
// day. Text that is not a number gives 28800 seconds, which is 08:00:00.
QString TfmViewCallCnt::minuteTime(const QString &idText)
{
    bool ok = false;
    const int id = idText.trimmed().toInt(&ok);
    return Sec2Time((ok ? id : 0) * 60 + 28800);
}

// Fields follow the grid's column order after the time, so each line lines up with what the grid
// shows. The first field is the formatted time, not the raw Id.
QString TfmViewCallCnt::exportLine(int row) const
{
    QStringList fields;
    fields << minuteTime(Q2_21.text(row, Q2_21.fieldIndex(QStringLiteral("Id"))));
    for (const char *name : LineFields)
        fields << Q2_21.text(row, Q2_21.fieldIndex(QString::fromLatin1(name)));
    return fields.join(QLatin1Char('\t'));
}

void TfmViewCallCnt::bnSaveToTextFileClick()
{
    gridexport::TextExportTexts texts;
    texts.question = QStringLiteral("정말로 모든 자료를 저장하시겠습니까?");
    texts.dialogTitle = QStringLiteral("텍스트 저장");
    texts.proposedName = QStringLiteral("분간호출내역(%1).txt").arg(GetLDate5Str(0));
    texts.openInEditor = true;
    texts.detach = &S1;
    // The current record is saved so it can be put back after the export. It is restored only if
    // it still names a row. A negative recNo, or a row count that has shrunk, leaves the position
    // where the export left it.
    const int remembered = Q2_21.recNo();
    // Newest minute first, as the grid shows them.
    gridexport::exportText(
        this, texts,
        [this](text::TextWriter &out, QString *error) {
            // When the list is not open, the writer fails with an error text instead of writing an
            // empty file.
            if (!Q2_21.isOpen()) {
                *error = QStringLiteral("목록이 열려 있지 않습니다.");
                return false;
            }
            // Rows are read by index, so the grid's current record is not used to walk them.
            for (int row = 0; row < Q2_21.recordCount(); ++row)
                out.writeLine(exportLine(row));
            return true;
        },
        session_);
    if (remembered >= 0 && remembered < Q2_21.recordCount())
        Q2_21.moveTo(remembered);
}

// clearChart runs first, then the series and both axes are created anew on every call. A second
// call never stacks a new curve on the old one.
void TfmViewCallCnt::fillChart()
{
    reports::clearChart(CH1);

    // Minutes are placed on a fixed day; only the time of day is shown.
    const QDateTime base(QDate(2000, 1, 3), QTime(8, 0));
    // Maps a minute number to milliseconds on a fixed day starting at 08:00. Id 90 becomes the
    // base plus 5400 seconds, which is 09:30. The axis shows only HH:mm, so the day itself never
    // appears. The qint64 cast keeps the seconds product out of int arithmetic.
    auto at = [&base](int minute) {
        return double(base.addSecs(qint64(minute) * 60).toMSecsSinceEpoch());
    };

    auto *rate = new QLineSeries;
    rate->setName(QStringLiteral("응답율(%)"));
    rate->setColor(QColor(37, 88, 126));
    // With no rows these defaults give an axis from 08:00 to 08:01 and an empty series.
    int first = 0, last = 1;
    if (Q2_21.isOpen() && Q2_21.recordCount() > 0) {
        const int id = Q2_21.fieldIndex(QStringLiteral("Id"));
        const int r1 = Q2_21.fieldIndex(QStringLiteral("r1"));
        // Newest first in the query; the chart runs left to right in time.
        for (int row = Q2_21.recordCount() - 1; row >= 0; --row) {
            QString value = Q2_21.text(row, r1);
            value.remove(QLatin1Char(','));
            rate->append(at(Q2_21.text(row, id).toInt()), value.toDouble());
        }
        // The last row holds the oldest minute and row 0 the newest. If only one minute, Id 90, is
        // present, last becomes 91, so the axis spans 09:30 to 09:31 instead of having zero width.
        first = Q2_21.text(Q2_21.recordCount() - 1, id).toInt();
        last = qMax(Q2_21.text(0, id).toInt(), first + 1);
    }
    CH1->addSeries(rate);
    auto *axisX = new QDateTimeAxis;
    axisX->setFormat(QStringLiteral("HH:mm"));
    axisX->setRange(QDateTime::fromMSecsSinceEpoch(qint64(at(first))),
                    QDateTime::fromMSecsSinceEpoch(qint64(at(last))));
    axisX->setTickCount(7);
    CH1->addAxis(axisX, Qt::AlignBottom);
    rate->attachAxis(axisX);
    auto *axisY = new QValueAxis;
    // The Y axis is fixed at 0 to 100 percent, whatever the data.
    axisY->setRange(0, 100);
    axisY->setLabelFormat(QStringLiteral("%d"));
    CH1->addAxis(axisY, Qt::AlignLeft);
    rate->attachAxis(axisY);
}
