/*
 * Lists the connected calls of a chosen period from `called` in a grid. It has a date-range panel,
 * sorting by header click, Ctrl+A to select all, a spreadsheet export of the grid, and a button
 * that opens the per-agent sums for the same period. Q2_21 feeds G21 and lbCounter1 through S1 and
 * is opened through Reading. Q2_31 only serves the period presets. listStatement builds the SQL
 * from Key_Sort and Id_Sort; header clicks change these and each show resets them. The list is
 * reread on search, on header click and on each show, and Query refuses to run when the sort state
 * is not accepted.
 */
#include "reports/TfmViewCalled.h"

#include "core/TextUtils.h"
#include "core/Windows.h"
#include "platform/grid/Column.h"
#include "platform/grid/DbGrid.h"
#include "platform/grid/RecordPositionLabel.h"
#include "platform/ui/Prompt.h"
#include "reports/PeriodPresets.h"
#include "reports/PrintGrid.h"
#include "reports/ReportReading.h"
#include "reports/ReportTop.h"
#include "reports/TfmViewCalled_Analy.h"
#include "session/Session.h"

#include <QComboBox>
#include <QDateEdit>
#include <QFrame>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

namespace {
// The period panel and SetTerm both get this variant, so an index chosen in cbTerm means the same
// preset in both.
constexpr auto CalledVariant = reports::PresetVariant::A;
// mytime is the time column formatted as hours, minutes and seconds, for the grid's time column.
// All other columns come from `*`.
const QString ListHead = QStringLiteral("SELECT *,TIME_FORMAT(time,'%H:%i:%s') mytime ");
} // namespace

// S1 is built over Q2_21, so Q2_21 must be constructed first. Both queries use the session's one
// connection.
TfmViewCalled::TfmViewCalled(session::Session &session, QWidget *parent)
    : QDialog(parent)
    , session_(session)
    , Q2_21(&session.connection())
    , Q2_31(&session.connection())
    , S1(&Q2_21)
{
    setObjectName(QStringLiteral("fmViewCalled"));
    setWindowTitle(QStringLiteral("연결내역보기"));
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowCloseButtonHint);

    const reports::ReportTop top = reports::buildReportTop(this, lbTitle, 4);
    QVBoxLayout *layout = top.layout;
    QFrame *toolbar = top.toolbar;
    QHBoxLayout *bar = top.bar;
    // The panel must set cbTerm, dpFrom, dpTo and bnSearch, because they are connected and read
    // below and in every query.
    bar->addWidget(reports::buildPeriodPanel(toolbar, CalledVariant, cbTerm, dpFrom, dpTo, bnSearch));

    bnUserAnaly = new QPushButton(QStringLiteral("개별실적"), toolbar);
    bnUserAnaly->setObjectName(QStringLiteral("bnUserAnaly"));
    bnUserAnaly->setToolTip(QStringLiteral("기간의 직원별 실적을 봅니다."));
    bar->addWidget(bnUserAnaly);
    bnSaveToTextFile = new QPushButton(QStringLiteral("엑셀출력"), toolbar);
    bnSaveToTextFile->setObjectName(QStringLiteral("bnSaveToTextFile"));
    bnSaveToTextFile->setToolTip(QStringLiteral("전체자료를 엑셀로 출력합니다."));
    bar->addWidget(bnSaveToTextFile);

    G21 = new grid::DbGrid(this);
    G21->setObjectName(QStringLiteral("G21"));
    // Multiple selection is what lets G21KeyUp select every row on Ctrl+A.
    G21->setMultiSelect(true);
    G21->setHeaderHeight(24);
    G21->setDefaultRowHeight(22);
    using grid::Column;
    G21->addColumn(Column::rowNumber(QStringLiteral("#"), 60).align(Qt::AlignCenter));
    G21->addColumn(
        Column::text(QStringLiteral("date"), QStringLiteral("일자"), 90).align(Qt::AlignCenter));
    G21->addColumn(
        Column::text(QStringLiteral("mytime"), QStringLiteral("시간"), 70).align(Qt::AlignCenter));
    // NxDBTextColumn2GetDrawText: the number with dashes; the stored value is unchanged.
    G21->addColumn(Column::text(QStringLiteral("number"), QStringLiteral("전화번호"), 110)
                       .withDisplay([](const db::Query &q, int row) {
                           // Only the drawn text gets dashes. Sorting and the stored field still
                           // use the raw number.
                           return AddToHiphone(q.text(row, q.fieldIndex(QStringLiteral("number"))));
                       }));
    G21->addColumn(Column::text(QStringLiteral("phone"), QStringLiteral("발신번호"), 101).fill());
    G21->addColumn(
        Column::number(QStringLiteral("calltime"), QStringLiteral("콜시간"), QString(), 70)
            .align(Qt::AlignRight | Qt::AlignVCenter));
    G21->addColumn(Column::checkBox(QStringLiteral("played"), QStringLiteral("멘트재생"), 70));
    G21->addColumn(Column::checkBox(QStringLiteral("stopped"), QStringLiteral("청취완료"), 70));
    G21->setDataSource(&S1);
    // The dialog filters the grid's events, so key releases inside the grid reach G21KeyUp through
    // eventFilter.
    G21->installEventFilter(this);
    layout->addWidget(G21, 1);

    lbCounter1 = new grid::RecordPositionLabel(this);
    lbCounter1->setObjectName(QStringLiteral("lbCounter1"));
    lbCounter1->setAlignment(Qt::AlignCenter);
    lbCounter1->setDataSource(&S1);
    lbCounter1->setMinimumHeight(22);
    layout->addWidget(lbCounter1);

    lbReadState = new QLabel(this);
    lbReadState->setObjectName(QStringLiteral("lbReadState"));
    lbReadState->setAlignment(Qt::AlignCenter);
    layout->addWidget(lbReadState);
    Reading = new reports::ReportReading(&session_.reportSource(), lbReadState, {&Q2_21}, this);

    resize(673, 682);
    if (const QScreen *screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());

    connect(cbTerm, &QComboBox::activated, this, &TfmViewCalled::cbTermChange);
    connect(bnSearch, &QPushButton::clicked, this, &TfmViewCalled::bnSearchClick);
    connect(bnUserAnaly, &QPushButton::clicked, this, &TfmViewCalled::bnUserAnalyClick);
    connect(bnSaveToTextFile, &QPushButton::clicked, this, &TfmViewCalled::bnSaveToTextFileClick);
    // The header caption is dropped. Only the column index decides the sort.
    connect(G21, &grid::DbGrid::headerClicked, this,
            [this](int column, const QString &) { G21HeaderClick(column); });

    // The starting sort is arrival order, ascending. FormShow sets the same state again on every
    // show.
    Key_Sort = QStringLiteral("Id");
    // A month of history is a million rows: the grid shows the first ones at once and
    // the rest follow while the operator already reads.
    Q2_21.setStreamed(true);
    // The window may stay open all day while today's rows grow: they are kept compressed.
    Q2_21.setCompressed(true);
}

TfmViewCalled::~TfmViewCalled() = default;

void TfmViewCalled::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // Restoring or uncovering the window is a spontaneous show. It keeps the period and sort the
    // operator had, and does not reread the rows.
    if (!event->spontaneous())
        FormShow();
}

void TfmViewCalled::reject()
{
    FormClose();
    QDialog::reject();
}

void TfmViewCalled::FormShow()
{
    // Every show starts from today on the console's clock, sorted by arrival.
    const QDate today = QDate::currentDate();
    dpFrom->setDate(today);
    dpTo->setDate(today);
    cbTerm->setCurrentIndex(0);
    Key_Sort = QStringLiteral("Id");
    // An empty direction means ascending, matching the arrival order that Key_Sort "Id" gives.
    Id_Sort.clear();
    Reading->begin();
    Query();
}

void TfmViewCalled::FormClose()
{
    // Emptying the list on close releases its rows. The next show reads them again from today.
    Q2_21.clear();
}

QString TfmViewCalled::listStatement() const
{
    // The sort column must be one the grid shows (or the arrival order), and the
    // direction one of two words: both are pasted into the text, so nothing else may.
    const bool knownColumn = Key_Sort.compare(QLatin1String("Id"), Qt::CaseInsensitive) == 0 ||
        (!Key_Sort.isEmpty() && G21->hasField(Key_Sort));
    // Only an empty direction or exactly "desc" passes. "DESC" or "asc" makes the statement empty.
    const bool knownDirection = Id_Sort.isEmpty() || Id_Sort == QLatin1String("desc");
    if (!knownColumn || !knownDirection)
        return {};
    // For example, Key_Sort "calltime" and Id_Sort "desc" give "... ORDER BY calltime desc;". An
    // ascending sort leaves a bare space before the semicolon.
    return ListHead +
        QStringLiteral("FROM called WHERE date BETWEEN ? AND ? ORDER BY %1 %2;")
            .arg(Key_Sort, Id_Sort);
}

void TfmViewCalled::Query()
{
    const QString pattern = listStatement();
    if (pattern.isEmpty()) {
        // A rejected sort state empties the list. The message shows the column and direction that
        // were refused.
        Q2_21.clear();
        ui::Prompt::current().standardError(this,
                                            QStringLiteral("정렬할 항목이 올바르지 않습니다."),
                                            Key_Sort + QLatin1Char(' ') + Id_Sort);
        return;
    }
    // The two dates fill the two ? placeholders. BETWEEN includes both ends, so one day in both
    // pickers gives that whole day.
    Q2_21.setSql(pattern, {dpFrom->date(), dpTo->date()});
    if (!Reading->open(Q2_21)) {
        const db::Error error = Q2_21.lastError();
        Q2_21.close();
        // standardError takes the message first and the statement as its second text, the reverse
        // of the statement() calls elsewhere.
        ui::Prompt::current().standardError(this, error.message, error.statement);
    }
}

void TfmViewCalled::SetTerm(int ATermIndex)
{
    // Q2_31 is the working query that reports::SetTerm uses to work out the preset's dates into
    // dpFrom and dpTo.
    reports::SetTerm(this, CalledVariant, ATermIndex, Q2_31, dpFrom, dpTo);
}

void TfmViewCalled::cbTermChange()
{
    // Only the pickers change; the grid keeps its rows until the search button.
    SetTerm(cbTerm->currentIndex());
}

void TfmViewCalled::bnSearchClick()
{
    // When the period check fails, nothing is read and the grid keeps its rows.
    if (!reports::checkSearchPeriod(this, dpFrom->date(), dpTo->date()))
        return;
    Query();
}

void TfmViewCalled::G21HeaderClick(int column)
{
    // Column 0 is the row-number column. Clicking it, or any column without a field, returns to
    // arrival order, ascending.
    if (column <= 0 || G21->fieldName(column).isEmpty()) {
        Key_Sort = QStringLiteral("Id");
        Id_Sort.clear();
    } else {
        // One direction for the whole window: every click on a column flips it.
        Key_Sort = G21->fieldName(column);
        // The direction is not tied to a column. Starting from a reset, a click on the call-time
        // column sorts it descending, and a click on the date column then sorts that ascending.
        Id_Sort = Id_Sort.isEmpty() ? QStringLiteral("desc") : QString();
    }
    Query();
}

void TfmViewCalled::G21KeyUp(int key, Qt::KeyboardModifiers modifiers)
{
    // Ctrl+A selects every row of the grid. The selection is cleared first, then refilled.
    if (key == Qt::Key_A && (modifiers & Qt::ControlModifier)) {
        G21->clearSelection();
        G21->selectAll();
    }
}

bool TfmViewCalled::eventFilter(QObject *watched, QEvent *event)
{
    // Only non-repeating key releases from the grid are looked at, so holding Ctrl+A selects once.
    // The event is then passed to QDialog::eventFilter, not consumed here.
    if (watched == G21 && event->type() == QEvent::KeyRelease) {
        auto *key = static_cast<QKeyEvent *>(event);
        if (!key->isAutoRepeat())
            G21KeyUp(key->key(), key->modifiers());
    }
    return QDialog::eventFilter(watched, event);
}

void TfmViewCalled::bnSaveToTextFileClick()
{
    // Nothing is exported unless the operator confirms. PrintGrid then gets the grid and its
    // source S1.
    if (!ui::Prompt::current().confirm(this, QStringLiteral("전체 자료를 엑셀 저장하시겠습니까?")))
        return;
    reports::PrintGrid(session_, &S1, G21);
}

void TfmViewCalled::bnUserAnalyClick()
{
    // Nothing happens while fmViewCalled_Analy is null.
    if (!fmViewCalled_Analy)
        return;
    // The pickers' current dates are passed, not those of the last search. After a preset change
    // without a search, the sums cover a different period than the list.
    fmViewCalled_Analy->openPeriod(dpFrom->date(), dpTo->date());
}
