/*
 * Sums the `called` rows of a period per agent code. The sums appear in a grid, in a bar chart of
 * calls and connected calls for up to forty agents, and in an .xlsx export. openPeriod stores the
 * period and shows the window. A programmatic show centres the window on its parent, calls
 * Reading->begin and runs Query, while a call on an already visible window runs Query directly.
 * Q2_31 feeds G21 through S21, and every open or clear of it is followed by fillChart.
 */
#include "reports/TfmViewCalled_Analy.h"

#include "audit/Audit.h"
#include "core/TextUtils.h"
#include "core/Windows.h"
#include "platform/grid/Column.h"
#include "platform/grid/DbGrid.h"
#include "platform/sheet/XlsxWriter.h"
#include "platform/shell/Shell.h"
#include "platform/ui/Prompt.h"
#include "platform/ui/WaitCursor.h"
#include "reports/ChartSupport.h"
#include "reports/GridExport.h"
#include "reports/ReportReading.h"
#include "reports/ReportTop.h"
#include "reports/TextExport.h"
#include "session/Session.h"
#include "session/Settings.h"

#include <QBarCategoryAxis>
#include <QBarSeries>
#include <QBarSet>
#include <QChart>
#include <QChartView>
#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QShowEvent>
#include <QVBoxLayout>
#include <QValueAxis>

namespace {
// Groups the period's calls by ucode and takes username by subquery. cnt0 counts all calls and
// cnt1 counts results 1 to 5. cnt2 to cnt7 each count one result from 1 to 6, and cnt10 adds up
// calltime. cnt8 and cnt9 are average call and wait times rounded to two places as text. For
// example, 10 calls with 125 seconds give cnt8 "12.50". There is no ORDER BY, so rows come in
// whatever order the server groups them.
const QString SumStatement = QStringLiteral(
    "SELECT ucode,(SELECT name FROM user U WHERE U.ucode=C.ucode) username,count(*) "
    "cnt0,SUM(IF(result>=1 and result<=5,1,0)) cnt1,SUM(IF(result=1,1,0)) "
    "cnt2,SUM(IF(result=2,1,0)) "
    "cnt3,SUM(IF(result=3,1,0)) cnt4,SUM(IF(result=4,1,0)) cnt5,SUM(IF(result=5,1,0)) "
    "cnt6,SUM(IF(result=6,1,0)) cnt7,SUM(calltime) cnt10,FORMAT(IF(count(*)=0,0,SUM(calltime)/"
    "count(*)),2) cnt8,FORMAT(IF(count(*)=0,0,SUM(waittime)/count(*)),2) cnt9 FROM called C WHERE "
    "date BETWEEN ? AND ? GROUP BY ucode;");

// The chart shows at most this many agents, in the grid's order.
constexpr int ChartAgents = 40;
} // namespace

// S21 is built over Q2_31, so Q2_31 is initialised first.
TfmViewCalled_Analy::TfmViewCalled_Analy(session::Session &session, QWidget *parent)
    : QDialog(parent)
    , session_(session)
    , Q2_31(&session.connection())
    , S21(&Q2_31)
{
    setObjectName(QStringLiteral("fmViewCalled_Analy"));
    setWindowTitle(QStringLiteral("개별실적"));
    // The size hint, together with setFixedSize below, keeps the window from being resized.
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint);

    const reports::ReportTop top = reports::buildReportTop(this, lbTitle);
    QVBoxLayout *layout = top.layout;
    QFrame *toolbar = top.toolbar;
    QHBoxLayout *bar = top.bar;
    bnSaveToTextFile = new QPushButton(QStringLiteral("엑셀출력"), toolbar);
    bnSaveToTextFile->setObjectName(QStringLiteral("bnSaveToTextFile"));
    bnSaveToTextFile->setToolTip(QStringLiteral("전체자료를 엑셀로 출력합니다."));
    bar->addWidget(bnSaveToTextFile);

    // Calls per agent, above the grid.
    CH1 = new QChart;
    CH1->setObjectName(QStringLiteral("CH1"));
    CH1->legend()->setAlignment(Qt::AlignTop);
    CH1->setMargins(QMargins(4, 0, 4, 0));
    // CH1 was created without a parent, and the chart view takes ownership of it.
    chartView = new QChartView(CH1, this);
    chartView->setObjectName(QStringLiteral("chartView"));
    chartView->setFixedHeight(190);
    chartView->setRenderHint(QPainter::Antialiasing);
    layout->addWidget(chartView);

    G21 = new grid::DbGrid(this);
    G21->setObjectName(QStringLiteral("G21"));
    G21->setMultiSelect(true);
    using grid::Column;
    const QString mask = QStringLiteral("#,0");
    const auto right = Qt::AlignRight | Qt::AlignVCenter;
    G21->addColumn(Column::rowNumber(QStringLiteral("#"), 50).align(Qt::AlignCenter));
    G21->addColumn(Column::text(QStringLiteral("ucode"), QStringLiteral("직원코드"), 80)
                       .align(Qt::AlignCenter));
    G21->addColumn(Column::text(QStringLiteral("username"), QStringLiteral("이름"), 100));
    G21->addColumn(
        Column::number(QStringLiteral("cnt0"), QStringLiteral("호출"), mask, 70).align(right));
    G21->addColumn(
        Column::number(QStringLiteral("cnt1"), QStringLiteral("콜연결"), mask, 70).align(right));
    // cnt2 to cnt5, the counts for results 1 to 4, get no caption. sheetHeader leaves the same
    // four captions empty.
    for (const char *field : {"cnt2", "cnt3", "cnt4", "cnt5"})
        G21->addColumn(
            Column::number(QString::fromLatin1(field), QString(), mask, 70).align(right));
    G21->addColumn(
        Column::number(QStringLiteral("cnt6"), QStringLiteral("결번"), mask, 70).align(right));
    G21->addColumn(
        Column::number(QStringLiteral("cnt7"), QStringLiteral("부재"), mask, 70).align(right));
    G21->addColumn(
        Column::number(QStringLiteral("cnt10"), QStringLiteral("총콜시간"), mask, 90).align(right));
    // cnt8 and cnt9 come from FORMAT as finished text, so they are text columns and take no mask.
    G21->addColumn(
        Column::text(QStringLiteral("cnt8"), QStringLiteral("평균콜시간"), 90).align(right));
    G21->addColumn(
        Column::text(QStringLiteral("cnt9"), QStringLiteral("평균콜대기"), 90).align(right).fill());
    G21->setDataSource(&S21);
    layout->addWidget(G21, 1);

    lbCounter = new QLabel(QStringLiteral("-"), this);
    lbCounter->setObjectName(QStringLiteral("lbCounter"));
    lbCounter->setAlignment(Qt::AlignCenter);
    lbCounter->setMinimumHeight(22);
    layout->addWidget(lbCounter);

    lbReadState = new QLabel(this);
    lbReadState->setObjectName(QStringLiteral("lbReadState"));
    lbReadState->setAlignment(Qt::AlignCenter);
    layout->addWidget(lbReadState);
    // The dialog is Reading's parent and deletes it. Q2_31 is the only query it handles.
    Reading = new reports::ReportReading(&session_.reportSource(), lbReadState, {&Q2_31}, this);

    setFixedSize(1129, 644);

    connect(bnSaveToTextFile, &QPushButton::clicked, this,
            &TfmViewCalled_Analy::bnSaveToTextFileClick);
}

TfmViewCalled_Analy::~TfmViewCalled_Analy() = default;

// If the window is hidden, show() sends a programmatic show event, and FormShow runs Query.
// Calling Query here as well would read twice. If the window is already visible, show() sends no
// show event, so Query has to run here for the new period to appear.
void TfmViewCalled_Analy::openPeriod(const QDate &begin, const QDate &end)
{
    BeginDate = begin;
    EndDate = end;
    if (isVisible())
        Query();
    show();
    // raise and activateWindow bring an already open window in front of the list that opened it.
    raise();
    activateWindow();
}

void TfmViewCalled_Analy::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    if (event->spontaneous())
        return;
    // The window is centred on the parent's current geometry on every programmatic show. Without a
    // parent it stays where it is.
    if (QWidget *owner = parentWidget())
        move(owner->geometry().center() - rect().center());
    FormShow();
}

void TfmViewCalled_Analy::reject()
{
    FormClose();
    QDialog::reject();
}

void TfmViewCalled_Analy::FormShow()
{
    Reading->begin();
    Query();
}

void TfmViewCalled_Analy::FormClose()
{
    // Clearing and then redrawing leaves an empty chart with no categories and a Y axis of 0 to 1.
    // The next show starts blank.
    Q2_31.clear();
    fillChart();
}

void TfmViewCalled_Analy::Query()
{
    Q2_31.setSql(SumStatement, {BeginDate, EndDate});
    if (!Reading->open(Q2_31)) {
        const db::Error error = Q2_31.lastError();
        Q2_31.close();
        ui::Prompt::current().statement(this, error.statement, error.message);
    }
    // The chart is redrawn after a failed open too, from whatever the closed query still offers.
    fillChart();
}

void TfmViewCalled_Analy::fillChart()
{
    reports::clearChart(CH1);

    auto *calls = new QBarSet(QStringLiteral("호출"));
    auto *connected = new QBarSet(QStringLiteral("콜연결"));
    calls->setColor(QColor(37, 88, 126));
    connected->setColor(QColor(230, 140, 40));
    QStringList agents;
    qint64 top = 0;
    if (Q2_31.isOpen()) {
        const int code = Q2_31.fieldIndex(QStringLiteral("ucode"));
        const int name = Q2_31.fieldIndex(QStringLiteral("username"));
        const int c0 = Q2_31.fieldIndex(QStringLiteral("cnt0"));
        const int c1 = Q2_31.fieldIndex(QStringLiteral("cnt1"));
        // Only the first ChartAgents rows are charted, in grid order. Agents beyond them appear
        // only in the grid and the export.
        for (int row = 0; row < Q2_31.recordCount() && row < ChartAgents; ++row) {
            // The label is the name, or the code when the name is empty, or "-" when both are
            // empty.
            const QString label =
                Q2_31.text(row, name).isEmpty() ? Q2_31.text(row, code) : Q2_31.text(row, name);
            agents << (label.isEmpty() ? QStringLiteral("-") : label);
            const qint64 n = Q2_31.text(row, c0).toLongLong();
            *calls << double(n);
            *connected << Q2_31.text(row, c1).toDouble();
            // Connected calls are results 1 to 5 out of all calls, so cnt1 never exceeds cnt0. The
            // largest cnt0 is therefore enough to fit both bar sets.
            top = qMax(top, n);
        }
    }
    auto *series = new QBarSeries;
    series->append(calls);
    series->append(connected);
    CH1->addSeries(series);
    auto *axisX = new QBarCategoryAxis;
    axisX->append(agents);
    CH1->addAxis(axisX, Qt::AlignBottom);
    series->attachAxis(axisX);
    auto *axisY = new QValueAxis;
    axisY->setLabelFormat(QStringLiteral("%d"));
    // With no rows, or all counts zero, the range falls back to 0 to 1. applyNiceNumbers then
    // rounds the range outward to tidy tick values.
    axisY->setRange(0, top > 0 ? double(top) : 1.0);
    axisY->applyNiceNumbers();
    CH1->addAxis(axisY, Qt::AlignLeft);
    series->attachAxis(axisY);
}

// There are fourteen captions, one more than sheetFields. The first caption, "#", heads the row
// number that writeSheet writes itself.
QStringList TfmViewCalled_Analy::sheetHeader()
{
    return {QStringLiteral("#"),
            QStringLiteral("직원코드"),
            QStringLiteral("이름"),
            QStringLiteral("호출"),
            QStringLiteral("콜연결"),
            QString(),
            QString(),
            QString(),
            QString(),
            QStringLiteral("결번"),
            QStringLiteral("부재"),
            QStringLiteral("총콜시간"),
            QStringLiteral("평균콜시간"),
            QStringLiteral("평균콜대기")};
}

// The fields are in the grid's column order after "#", so the sheet's columns match the grid's.
QStringList TfmViewCalled_Analy::sheetFields()
{
    return {QStringLiteral("ucode"), QStringLiteral("username"), QStringLiteral("cnt0"),
            QStringLiteral("cnt1"),  QStringLiteral("cnt2"),     QStringLiteral("cnt3"),
            QStringLiteral("cnt4"),  QStringLiteral("cnt5"),     QStringLiteral("cnt6"),
            QStringLiteral("cnt7"),  QStringLiteral("cnt10"),    QStringLiteral("cnt8"),
            QStringLiteral("cnt9")};
}

// Row 0 holds the grey header. Each later row starts with its number as a numeric cell, followed
// by the query's values as text cells. A field the query lacks gives an empty cell. A failure to
// open or close the workbook puts errorString into *error and returns false.
bool TfmViewCalled_Analy::writeSheet(const QString &path, QString *error)
{
    sheet::XlsxWriter book;
    if (!book.open(path, GetLDate5Str(0), QFileInfo(path).absolutePath())) {
        *error = book.errorString();
        return false;
    }
    sheet::CellFormat head;
    head.fill = QColor(128, 128, 128);
    head.fontColor = Qt::white;
    head.fontSize = 9;
    head.centered = true;
    head.textFormat = true;
    sheet::CellFormat body;
    body.fontSize = 9;
    body.centered = true;
    body.textFormat = true;
    // number copies body and turns text off. The row numbers are therefore real numbers, while
    // every query value stays text.
    sheet::CellFormat number = body;
    number.textFormat = false;
    const int headFormat = book.addFormat(head);
    const int bodyFormat = book.addFormat(body);
    const int numberFormat = book.addFormat(number);

    const QStringList captions = sheetHeader();
    for (int c = 0; c < captions.size(); ++c)
        book.setColumnWidth(c, c < 2 ? 8 : 10);
    for (int c = 0; c < captions.size(); ++c)
        book.writeText(0, c, captions[c], headFormat);

    // A closed query gives a workbook with only the header row.
    if (Q2_31.isOpen()) {
        QVector<int> columns;
        for (const QString &field : sheetFields())
            columns << Q2_31.fieldIndex(field);
        for (int row = 0; row < Q2_31.recordCount(); ++row) {
            book.writeNumber(row + 1, 0, row + 1, numberFormat);
            for (int c = 0; c < columns.size(); ++c)
                book.writeText(row + 1, c + 1,
                               columns[c] < 0 ? QString() : Q2_31.text(row, columns[c]),
                               bodyFormat);
        }
    }
    // Closing the workbook can fail too, and such a failure is reported the same way as an open
    // failure.
    if (!book.close()) {
        *error = book.errorString();
        return false;
    }
    return true;
}

void TfmViewCalled_Analy::bnSaveToTextFileClick()
{
    ui::Prompt &prompt = ui::Prompt::current();
    if (!prompt.confirm(this, QStringLiteral("전체 자료를 엑셀 저장하시겠습니까?")))
        return;
    // The same opening text is used for a failed folder and for a failed write. The detail follows
    // after a blank line.
    const QString cannotWrite = QStringLiteral("Excel이 설치되어 있지 않습니다!!!");

    // Like the other spreadsheet exports: a new workbook in the "export" folder of the
    // working folder, named after the window and the moment, opened for the operator.
    const QString &CurDir = session_.workingFolder();
    // The export folder is inside the working folder, or inside the process's current folder when
    // no working folder is set.
    const QDir folder(
        QDir(CurDir.isEmpty() ? QDir::currentPath() : CurDir).filePath(QStringLiteral("export")));
    // mkpath also succeeds when the folder already exists, so only a folder that cannot be made
    // stops the export.
    if (!QDir().mkpath(folder.path())) {
        prompt.message(this,
                       cannotWrite + QStringLiteral("\n\n폴더를 만들 수 없습니다: ") +
                           QDir::toNativeSeparators(folder.path()));
        return;
    }
    const QString name = gridexport::exportFileName(
        windowTitle(), QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd_HHmmss")),
        QStringLiteral(".xlsx"));
    QString path = folder.filePath(name);
    const QFileInfo info(path);
    // Counting starts at 2 and is built from the first name each time. If "x.xlsx" exists, the
    // names tried are "x(2).xlsx" and then "x(3).xlsx", never "x(2)(3).xlsx".
    for (int n = 2; QFileInfo::exists(path); ++n)
        path = folder.filePath(
            QStringLiteral("%1(%2).%3").arg(info.completeBaseName()).arg(n).arg(info.suffix()));

    QString error;
    bool ok = false;
    {
        // The detach and the wait cursor last only for this block, so both have ended before any
        // message appears. processEvents lets pending paints run, including the cursor change,
        // without accepting clicks or keys during the blocking write.
        gridexport::SourceDetach detach(&S21);
        ui::WaitCursor wait;
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        ok = writeSheet(path, &error);
    }
    if (!ok) {
        prompt.message(this, cannotWrite + QStringLiteral("\n\n") + error);
        return;
    }
    // The audit entry records the row count, 0 for a closed query, and the file's native path.
    audit::record(QStringLiteral("export.sheet"), windowTitle(),
                  Q2_31.isOpen() ? Q2_31.recordCount() : 0,
                  QStringLiteral("file=%1").arg(QDir::toNativeSeparators(path)));
    // When exportOpen is off, the operator is only told where the file is. When it is on and no
    // program opens the file, the message gives the path instead.
    if (!session_.settings().exportOpen) {
        prompt.information(this, gridexport::writtenWhereText(path));
    } else if (!shell::Shell::current().openWithDefaultProgram(path)) {
        prompt.information(this,
                           QStringLiteral("엑셀 파일을 열 수 있는 프로그램이 없습니다.\n"
                                          "파일은 다음 위치에 저장되었습니다.\n\n%1")
                               .arg(QDir::toNativeSeparators(path)));
    }
}
