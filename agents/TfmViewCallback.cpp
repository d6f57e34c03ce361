/*
 * Shows the callback requests (rows of `admit` with dbtype=1) dated within a chosen period beside
 * every phone of `user` with counts of the requests given to its group and of those not yet done.
 * The constructor builds both panels and binds G21 to Q2_21 through S1 and G22 to Q2_22 through
 * S2. Showing the window resets the period to today and reads both lists. Selections in either
 * grid pass through DistributeEnabled, which enables take-back and distribution. Both actions run
 * through agents::assignRows and re-read both lists after a clean outcome, while header clicks
 * re-sort the requests and the export writes Q2_21 as TAB-separated text.
 */
#include "agents/TfmViewCallback.h"

#include "agents/AgentCommon.h"
#include "agents/Distribution.h"
#include "core/TextUtils.h"
#include "core/Windows.h"
#include "platform/grid/DbGrid.h"
#include "platform/grid/NumberMask.h"
#include "platform/ui/Prompt.h"
#include "platform/ui/WaitCursor.h"
#include "reports/PeriodPresets.h"
#include "reports/TextExport.h"
#include "session/Session.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QDateEdit>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QShowEvent>
#include <QVBoxLayout>

namespace {

// Columns of the requests grid read by distribution, take-back and the export.
constexpr int colExtension = 3;
constexpr int colUserName = 4;
// Counting the row-number column as 0, Id is the twelfth column and callee the eleventh, both
// hidden at the end; inserting a column before them shifts these indexes.
constexpr int colRequestId = 11;

// Used for the selected-requests counter so it stands out from the other bar labels.
void boldBlueText(QWidget *w)
{
    w->setStyleSheet(QStringLiteral("color: blue; font-weight: bold;"));
}

} // namespace

// All three queries and the command use the session connection; S1 and S2 feed Q2_21 and Q2_22 to
// the two grids.
TfmViewCallback::TfmViewCallback(session::Session &session, QWidget *parent)
    : QWidget(parent,
              Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                  Qt::WindowCloseButtonHint)
    , session_(session)
    , Q2_21(nullptr, this)
    , Q2_22(nullptr, this)
    , Q2_31(nullptr, this)
    , MyCmd2_21(nullptr, this)
    , S1(&Q2_21, this)
    , S2(&Q2_22, this)
{
    setObjectName(QStringLiteral("fmViewCallback"));
    setWindowTitle(QStringLiteral("콜백자료"));
    for (db::Query *q : {&Q2_21, &Q2_22, &Q2_31})
        q->setConnection(&session.connection());
    MyCmd2_21.setConnection(&session.connection());

    // Left panel: the callback requests.
    auto *left = new QWidget(this);
    auto *leftLayout = new QVBoxLayout(left);
    leftLayout->setContentsMargins(0, 0, 0, 0);
    leftLayout->setSpacing(0);
    auto *bar1 = new QWidget(left);
    auto *bar1Layout = new QHBoxLayout(bar1);
    bar1Layout->setContentsMargins(2, 2, 2, 2);
    bar1Layout->setSpacing(2);
    lbSelectCount = new QLabel(QStringLiteral("-"), bar1);
    lbSelectCount->setObjectName(QStringLiteral("lbSelectCount"));
    lbSelectCount->setMinimumWidth(50);
    lbSelectCount->setAlignment(Qt::AlignCenter);
    boldBlueText(lbSelectCount);
    bar1Layout->addWidget(lbSelectCount);
    // The period panel sets cbTerm, dpFrom, dpTo and bnSearch, so it has to be built before the
    // connect calls at the end that use them.
    bnSelectAddG1 = agents::toolButton(bar1, bar1Layout, "bnSelectAddG1", QStringLiteral("전체선택"));
    bar1Layout->addWidget(
        reports::buildPeriodPanel(bar1, reports::PresetVariant::B, cbTerm, dpFrom, dpTo, bnSearch));
    bar1Layout->addStretch();
    bnRefresh = agents::toolButton(bar1, bar1Layout, "bnRefresh", QStringLiteral("새로고침"));
    bnSaveToTextFile = agents::toolButton(bar1, bar1Layout, "bnSaveToTextFile", QStringLiteral("자료저장"));
    bnSaveToTextFile->setToolTip(QStringLiteral("전체자료 저장"));

    G21 = new grid::DbGrid(left);
    G21->setObjectName(QStringLiteral("G21"));
    G21->setMultiSelect(true);
    G21->setEditTriggers(QAbstractItemView::NoEditTriggers);
    G21->addColumn(grid::Column::rowNumber(QStringLiteral("#"), 60));
    G21->addColumn(grid::Column::text(QStringLiteral("date"), QStringLiteral("일자"), 90)
                       .align(Qt::AlignCenter));
    G21->addColumn(grid::Column::text(QStringLiteral("time"), QStringLiteral("시간"), 60)
                       .align(Qt::AlignCenter)
                       .withDisplay([](const db::Query &q, int row) {
                           // Only hours and minutes are shown, e.g. a stored "14:03:27" appears as
                           // "14:03".
                           return q.text(row, q.fieldIndex(QStringLiteral("time"))).left(5);
                       }));
    G21->addColumn(grid::Column::text(QStringLiteral("extension"), QStringLiteral("분배그룹"), 60)
                       .align(Qt::AlignCenter));
    G21->addColumn(grid::Column::text(QStringLiteral("username"), QStringLiteral("이름"), 80)
                       .align(Qt::AlignCenter));
    G21->addColumn(grid::Column::text(QStringLiteral("number"), QStringLiteral("전화번호"), 110)
                       .align(Qt::AlignCenter)
                       .withDisplay([this](const db::Query &q, int row) {
                           // The grid shows the number through AddToHiphone, while the export
                           // writes the stored value.
                           return NxDBTextColumn2GetDrawText(q, row);
                       }));
    G21->addColumn(grid::Column::number(QStringLiteral("duration"), QStringLiteral("연결초"),
                                        QStringLiteral("#,0"), 60));
    G21->addColumn(grid::Column::text(QStringLiteral("resultstr"), QStringLiteral("상담결과"), 90)
                       .align(Qt::AlignCenter));
    G21->addColumn(
        grid::Column::text(QStringLiteral("note"), QStringLiteral("상담기록"), 366).fill());
    G21->addColumn(grid::Column::checkBox(QStringLiteral("done"), QStringLiteral("처리"), 70));
    // These hidden columns let distribution and take-back read the Id through cellText.
    G21->addColumn(grid::Column::text(QStringLiteral("callee"), QString()).hide());
    G21->addColumn(grid::Column::text(QStringLiteral("Id"), QString()).hide());
    G21->setDataSource(&S1);
    agents::paintSelectionSolid(G21);
    // The filter lets eventFilter take Ctrl+A and swallow typed characters before the grid sees
    // them.
    G21->installEventFilter(this);
    lbCounter1 = new QLabel(QStringLiteral("-"), left);
    lbCounter1->setObjectName(QStringLiteral("lbCounter1"));
    lbCounter1->setAlignment(Qt::AlignCenter);
    leftLayout->addWidget(bar1);
    leftLayout->addWidget(G21, 1);
    leftLayout->addWidget(lbCounter1);

    // Right panel: the agent groups.
    auto *right = new QWidget(this);
    right->setFixedWidth(341);
    auto *rightLayout = new QVBoxLayout(right);
    rightLayout->setContentsMargins(0, 0, 0, 0);
    rightLayout->setSpacing(0);
    auto *bar2 = new QWidget(right);
    auto *bar2Layout = new QHBoxLayout(bar2);
    bar2Layout->setContentsMargins(2, 2, 2, 2);
    bar2Layout->setSpacing(2);
    bnSelectAddG2 = agents::toolButton(bar2, bar2Layout, "bnSelectAddG2", QStringLiteral("전체선택"));
    bar2Layout->addStretch();
    bnReturn = agents::toolButton(bar2, bar2Layout, "bnReturn", QStringLiteral("자료회수"));
    bnTransfer = agents::toolButton(bar2, bar2Layout, "bnTransfer", QStringLiteral("자료분배"));
    // Both start disabled and are enabled only by DistributeEnabled once the needed rows are
    // selected.
    for (QPushButton *b : {bnReturn, bnTransfer}) {
        b->setStyleSheet(QStringLiteral("QPushButton { color: blue; font-weight: bold; }"
                                        "QPushButton:disabled { color: gray; }"));
        b->setEnabled(false);
    }
    // Both bars take the taller of their two size hints, so the two grids start at the same
    // height.
    bar1->setFixedHeight(qMax(bar1->sizeHint().height(), bar2->sizeHint().height()));
    bar2->setFixedHeight(bar1->height());

    G22 = new grid::DbGrid(right);
    G22->setObjectName(QStringLiteral("G22"));
    G22->setMultiSelect(true);
    G22->setEditTriggers(QAbstractItemView::NoEditTriggers);
    G22->addColumn(grid::Column::rowNumber(QStringLiteral("순번"), 60));
    G22->addColumn(grid::Column::text(QStringLiteral("extension"), QStringLiteral("분배그룹"), 64)
                       .align(Qt::AlignCenter)
                       .fill());
    G22->addColumn(grid::Column::text(QStringLiteral("name"), QStringLiteral("이름"), 70));
    G22->addColumn(grid::Column::number(QStringLiteral("cnt1"), QStringLiteral("분배건수"),
                                        QStringLiteral("#,0"), 70));
    G22->addColumn(grid::Column::number(QStringLiteral("cnt2"), QStringLiteral("미처리"),
                                        QStringLiteral("#,0"), 70));
    G22->setDataSource(&S2);
    agents::paintSelectionSolid(G22);
    lbCounter2 = new QLabel(QStringLiteral("-"), right);
    lbCounter2->setObjectName(QStringLiteral("lbCounter2"));
    lbCounter2->setAlignment(Qt::AlignCenter);
    rightLayout->addWidget(bar2);
    rightLayout->addWidget(G22, 1);
    rightLayout->addWidget(lbCounter2);

    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);
    layout->addWidget(left, 1);
    layout->addWidget(right);

    // Without a screen a 1280x1024 area is assumed; e.g. on 1920x1080 the window is 1250 by
    // min(640, 864) = 640 and is centred.
    const QRect screenRect = screen() ? screen()->geometry() : QRect(0, 0, 1280, 1024);
    resize(qMin(1250, screenRect.width()), qMin(640, int(0.8 * screenRect.height())));
    move(screenRect.center() - rect().center());

    // activated fires only on a user choice, so the index set in FormShow does not apply a preset.
    connect(cbTerm, &QComboBox::activated, this, &TfmViewCallback::cbTermChange);
    connect(bnSearch, &QPushButton::clicked, this, &TfmViewCallback::bnSearchClick);
    connect(&S1, &grid::DataSource::dataChange, this, &TfmViewCallback::S1DataChange);
    connect(&S2, &grid::DataSource::dataChange, this, &TfmViewCallback::S2DataChange);
    connect(G21, &grid::DbGrid::selectedRowsChanged, this, &TfmViewCallback::G21SelectCell);
    connect(G22, &grid::DbGrid::selectedRowsChanged, this, &TfmViewCallback::G22SelectCell);
    connect(G21, &grid::DbGrid::headerClicked, this,
            [this](int column, const QString &) { G21HeaderClick(column); });
    connect(bnSelectAddG1, &QPushButton::clicked, this, &TfmViewCallback::bnSelectAddG1Click);
    connect(bnSelectAddG2, &QPushButton::clicked, this, &TfmViewCallback::bnSelectAddG2Click);
    connect(bnRefresh, &QPushButton::clicked, this, &TfmViewCallback::bnRefreshClick);
    connect(bnTransfer, &QPushButton::clicked, this, &TfmViewCallback::bnTransferClick);
    connect(bnReturn, &QPushButton::clicked, this, &TfmViewCallback::bnReturnClick);
    connect(bnSaveToTextFile, &QPushButton::clicked, this, &TfmViewCallback::bnSaveToTextFileClick);
}

// A spontaneous show comes from the window system, e.g. on restore, so the lists are reset and
// read only when the program shows the window.
void TfmViewCallback::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (!event->spontaneous())
        FormShow();
}

// Both lists start at today only, sorted by Id ascending because an empty Id_Sort adds no
// direction.
void TfmViewCallback::FormShow()
{
    dpFrom->setDate(QDate::currentDate());
    dpTo->setDate(QDate::currentDate());
    cbTerm->setCurrentIndex(0);
    Key_Sort = QStringLiteral("Id");
    Id_Sort.clear();
    Query1();
    Query2();
}

void TfmViewCallback::closeEvent(QCloseEvent *event)
{
    FormClose();
    event->accept();
}

void TfmViewCallback::FormClose()
{
    // Only the requests query is cleared; the agents list stays open until the next read.
    Q2_21.clear();
}

void TfmViewCallback::Query1()
{
    // Only a field the grid knows reaches the ORDER BY text, and the direction is "desc" or
    // nothing; e.g. Key_Sort "duration" with Id_Sort "desc" gives "ORDER BY duration desc".
    const QString key = G21->hasField(Key_Sort) ? Key_Sort : QStringLiteral("Id");
    const QString dir = Id_Sort == QLatin1String("desc") ? QStringLiteral("desc") : QString();
    // The caption of the consultation result comes along as `resultstr`. An empty
    // extension names no agent (an undistributed request has one, and so may a phone),
    // and phones sharing a group give the name of the first of them.
    Q2_21.setSql(QStringLiteral("SELECT *,(SELECT name FROM user U WHERE U.extension<>'' AND "
                                "U.extension=A.extension ORDER BY U.Id LIMIT 1) username,"
                                "(SELECT item FROM result2 R2 WHERE R2.Id=A.result2) resultstr "
                                "FROM admit A WHERE dbtype=1 AND date BETWEEN ? AND ? "
                                "ORDER BY %1 %2;")
                     .arg(key, dir),
                 {dpFrom->date(), dpTo->date()});
    // The wait cursor lasts until the end of the method and is restored first on failure, so the
    // error box appears with the normal cursor.
    ui::WaitCursor wait(ui::WaitCursor::Database);
    const bool ok = Q2_21.open();
    // A list read afresh starts without a selection.
    G21->clearSelection();
    if (!ok) {
        wait.restore();
        agents::showDbError(this, Q2_21.lastError());
    }
}

void TfmViewCallback::Query2()
{
    // A phone without an extension has no group, so nothing counts as given to it.
    Q2_22.setSql(
        QStringLiteral("SELECT extension,name,(SELECT COUNT(*) FROM admit A WHERE dbtype=1 AND "
                       "U.extension<>'' AND A.extension=U.extension AND date BETWEEN ? AND ?) cnt1,"
                       "(SELECT COUNT(*) FROM admit A WHERE dbtype=1 AND U.extension<>'' AND "
                       "A.extension=U.extension AND A.done=0 AND date BETWEEN ? AND ?) cnt2 "
                       "FROM user U ORDER BY Id;"),
        {dpFrom->date(), dpTo->date(), dpFrom->date(), dpTo->date()});
    const bool ok = Q2_22.open();
    G22->clearSelection();
    if (!ok)
        agents::showDbError(this, Q2_22.lastError());
}

void TfmViewCallback::SetTerm(int ATermIndex)
{
    // The preset writes dpFrom and dpTo with Q2_31 as its scratch query; bnSearchClick reads the
    // lists.
    reports::SetTerm(this, reports::PresetVariant::B, ATermIndex, Q2_31, dpFrom, dpTo);
}

void TfmViewCallback::cbTermChange(int index)
{
    SetTerm(index);
}

void TfmViewCallback::bnSearchClick()
{
    // A period rejected by checkSearchPeriod leaves both lists as they are.
    if (!reports::checkSearchPeriod(this, dpFrom->date(), dpTo->date()))
        return;
    Query1();
    Query2();
}

void TfmViewCallback::S1DataChange()
{
    // Shows the current position over the record count with thousands separators, e.g. "12/1,034".
    lbCounter1->setText(QStringLiteral("%1/%2").arg(grid::withThousands(S1.position()),
                                                    grid::withThousands(S1.recordCount())));
}

void TfmViewCallback::S2DataChange()
{
    // The select-all toggle is disabled while no agent is listed, and the counter shows selected
    // agents over all agents.
    bnSelectAddG2->setEnabled(S2.recordCount() > 0);
    lbCounter2->setText(QStringLiteral("%1/%2").arg(grid::withThousands(G22->selectedRows().size()),
                                                    grid::withThousands(S2.recordCount())));
}

void TfmViewCallback::G21SelectCell()
{
    DistributeEnabled();
    const int row = G21->currentRow();
    // The counter shows the current row, counted from 1, over all requests.
    lbCounter1->setText(QStringLiteral("%1/%2").arg(grid::withThousands(row + 1),
                                                    grid::withThousands(S1.recordCount())));
}

void TfmViewCallback::G22SelectCell()
{
    DistributeEnabled();
    S2DataChange();
}

// Take-back needs only selected requests, but distribution also needs at least one selected agent
// row.
void TfmViewCallback::DistributeEnabled()
{
    const qsizetype requests = G21->selectedRows().size();
    const qsizetype agentsSelected = G22->selectedRows().size();
    bnReturn->setEnabled(requests > 0);
    bnTransfer->setEnabled(requests > 0 && agentsSelected > 0);
    lbSelectCount->setText(grid::withThousands(requests));
}

// The row-number column always returns to Id ascending. Any other column flips a single shared
// direction, so clicking "date" twice sorts descending then ascending, and a third column clicked
// after that sorts descending again.
void TfmViewCallback::G21HeaderClick(int column)
{
    if (column == 0) {
        Key_Sort = QStringLiteral("Id");
        Id_Sort.clear();
    } else {
        const QString field = G21->fieldName(column);
        // A column without a field name sorts by Id.
        Key_Sort = field.isEmpty() ? QStringLiteral("Id") : field;
        Id_Sort = Id_Sort.isEmpty() ? QStringLiteral("desc") : QString();
    }
    Query1();
}

QString TfmViewCallback::NxDBTextColumn2GetDrawText(const db::Query &query, int row) const
{
    return AddToHiphone(query.text(row, query.fieldIndex(QStringLiteral("number"))));
}

void TfmViewCallback::bnSelectAddG1Click()
{
    if (G21->selectedRows().isEmpty())
        G21->selectAll();
    else
        G21->clearSelection();
    DistributeEnabled();
}

void TfmViewCallback::bnSelectAddG2Click()
{
    if (G22->selectedRows().isEmpty())
        G22->selectAll();
    else
        G22->clearSelection();
    DistributeEnabled();
}

void TfmViewCallback::bnRefreshClick()
{
    // Re-reads only the requests already open; the agents list and its counts are not read again.
    if (Q2_21.isOpen() && !Q2_21.refresh())
        agents::showDbError(this, Q2_21.lastError());
}

QStringList TfmViewCallback::GetEnableUCodeList() const
{
    // A phone without an extension has no group to give requests to.
    QStringList groups;
    for (int row : G22->selectedRows()) {
        const QString group = G22->cellText(row, 1);
        if (!group.isEmpty())
            groups << group;
    }
    return groups;
}

void TfmViewCallback::bnTransferClick()
{
    // The confirmation counts every selected row, including those skipped below as already given.
    ui::Prompt &prompt = ui::Prompt::current();
    const QVector<int> selected = G21->selectedRows();
    if (!prompt.confirm(
            this, QStringLiteral("선택한 %1개 자료를 분배하시겠습니까?").arg(selected.size())))
        return;
    const QStringList UCodeList = GetEnableUCodeList();
    // The message says whether no agent was selected or the selected phones have no group.
    if (UCodeList.isEmpty()) {
        if (G22->selectedRows().isEmpty())
            prompt.information(this, QStringLiteral("먼저 분배할 상담직원을 선택하십시오"));
        else
            prompt.information(this,
                               QStringLiteral("선택한 폰에 분배그룹이 없습니다.\n"
                                              "폰등록의 폰수정에서 분배그룹을 입력하십시오."));
        return;
    }
    // Requests already showing an agent's name are left alone.
    QVector<agents::ListedRow> requests;
    // A request counts as given when Query1 found a name for its extension; one whose extension
    // matches no phone is treated as free and can be given again.
    for (int row : selected) {
        const QString id = G21->cellText(row, colRequestId);
        if (!id.isEmpty() && G21->cellText(row, colUserName).isEmpty())
            requests.append({id.toLongLong(), G21->cellText(row, colExtension)});
    }
    const agents::AssignOutcome outcome =
        agents::runAndShow(this, QStringLiteral("총 %1개 자료를 분배하였습니다."), [&] {
            ui::WaitCursor wait;
            // The targets for the requests come from agents::roundRobin over their count and the
            // group list.
            return agents::assignRows(MyCmd2_21.connection(), QStringLiteral("callback"),
                                      QStringLiteral("extension"), QString(), requests,
                                      agents::roundRobin(int(requests.size()), UCodeList), 1000,
                                      QStringLiteral("callback.distribute"));
        });
    // Both lists are re-read only when at least one row was handled and the run was neither lost
    // nor aborted; otherwise they keep showing the state before the run.
    if (outcome.handled() > 0 && !outcome.lost && !outcome.aborted) {
        Query1();
        Query2();
    }
}

void TfmViewCallback::bnReturnClick()
{
    ui::Prompt &prompt = ui::Prompt::current();
    const QVector<int> selected = G21->selectedRows();
    if (!prompt.confirm(
            this, QStringLiteral("선택한 %1개 자료를 회수하시겠습니까?").arg(selected.size())))
        return;
    QVector<agents::ListedRow> requests;
    // Take-back includes every selected request with an Id, given or not.
    for (int row : selected) {
        const QString id = G21->cellText(row, colRequestId);
        if (!id.isEmpty())
            requests.append({id.toLongLong(), G21->cellText(row, colExtension)});
    }
    const agents::AssignOutcome outcome =
        agents::runAndShow(this, QStringLiteral("총 %1개 자료를 회수하였습니다."), [&] {
            ui::WaitCursor wait;
            // Each request gets an empty target, and the ",done=0" text is also passed so that the
            // request returns to not done.
            return agents::assignRows(MyCmd2_21.connection(), QStringLiteral("callback"),
                                      QStringLiteral("extension"), QStringLiteral(",done=0"),
                                      requests, QVector<QString>(requests.size()).toList(), 1000,
                                      QStringLiteral("callback.takeback"));
        });
    if (outcome.handled() > 0 && !outcome.lost && !outcome.aborted) {
        Query1();
        Query2();
    }
}

void TfmViewCallback::bnSaveToTextFileClick()
{
    gridexport::TextExportTexts texts;
    texts.question = QStringLiteral("정말로 모든 자료를 저장하시겠습니까?");
    texts.dialogTitle = QStringLiteral("텍스트 저장");
    // The proposed file name carries both period ends as formatted by reports::sqlDate.
    texts.proposedName = QStringLiteral("상담신청자료[%1~%2].txt")
                             .arg(reports::sqlDate(dpFrom->date()), reports::sqlDate(dpTo->date()));
    texts.detach = &S1;
    // One line per request as listed: the stored values, TAB-separated.
    gridexport::exportText(
        this, texts,
        gridexport::fieldLines(&Q2_21,
                               {QStringLiteral("date"), QStringLiteral("time"),
                                QStringLiteral("extension"), QStringLiteral("number"),
                                QStringLiteral("callee"), QStringLiteral("duration"),
                                QStringLiteral("done"), QStringLiteral("note")},
                               '\t'),
        session_);
}

// Called from eventFilter on key press: Ctrl+A clears, then selects every request and updates the
// buttons.
void TfmViewCallback::G21KeyUp(QKeyEvent *event)
{
    if (event->key() == Qt::Key_A && (event->modifiers() & Qt::ControlModifier)) {
        G21->clearSelection();
        G21->selectAll();
        DistributeEnabled();
    }
}

bool TfmViewCallback::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == G21 && event->type() == QEvent::KeyPress) {
        auto *key = static_cast<QKeyEvent *>(event);
        // Other Ctrl combinations fall through to the default handling.
        if (key->modifiers() & Qt::ControlModifier) {
            if (key->key() == Qt::Key_A) {
                G21KeyUp(key);
                return true;
            }
        } else if (!key->text().isEmpty() && key->text().at(0).isPrint()) {
            // Arrows and other keys without printable text still reach the grid.
            return true; // a letter alone does nothing
        }
    }
    return QWidget::eventFilter(watched, event);
}
