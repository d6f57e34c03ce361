/*
 * Shows leads from the admit table on the left and the consultants marked for distribution on the
 * right. Selected leads can be handed to selected consultants in rotation, or taken back. Query1
 * reloads the leads for the start date, filter and sort order. Query2 reloads the consultants with
 * their counts over the same period, and almost every action ends by calling both so the grids
 * agree. Selection changes in either grid re-evaluate the two transfer buttons. Writes go through
 * agents::assignRows. Q2_Temp is a scratch query shared by the period presets and the settings
 * dialog.
 */
#include "agents/TfmViewAdmit.h"

#include "audit/Audit.h"

#include "agents/AgentCommon.h"
#include "agents/Distribution.h"
#include "agents/TfmViewDistribSetUp.h"
#include "agents/TfmViewDistribUser.h"
#include "core/Windows.h"
#include "platform/db/Wait.h"
#include "platform/grid/DbGrid.h"
#include "platform/grid/NumberMask.h"
#include "platform/ui/Prompt.h"
#include "platform/ui/Tag.h"
#include "platform/ui/WaitCursor.h"
#include "reports/PeriodPresets.h"
#include "reports/PrintGrid.h"
#include "session/Session.h"

#include <QComboBox>
#include <QDateEdit>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QHash>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QShowEvent>
#include <QSplitter>
#include <QStyle>
#include <QVBoxLayout>

namespace {

// Columns of the leads grid read by distribution and take-back.
constexpr int colLeadId = 0;
// Position in G2_1's column order: hidden Id 0, row number 1, then date, calltime, number, infor,
// user1, resultstr1 and user2, which puts ucode at 9. Adding or moving a column before it must
// change this value.
constexpr int colUcode = 9;

// The disabled rule is needed because the colour set for the button applies in every state, so
// without it a disabled button would still look blue and clickable.
void boldBlue(QPushButton *b)
{
    b->setStyleSheet(QStringLiteral("QPushButton { color: blue; font-weight: bold; }"
                                    "QPushButton:disabled { color: gray; }"));
}

} // namespace

// Builds both panels and wires the signals, and FormCreate then sets the size and the default
// sort. The lists are first read in showEvent, not here.
TfmViewAdmit::TfmViewAdmit(session::Session &session, QWidget *parent)
    : QWidget(parent,
              Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                  Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint)
    , session_(session)
    , Q2_1(nullptr, this)
    , Q2_2(nullptr, this)
    , Q2_Temp(nullptr, this)
    , MyCmd2(nullptr, this)
    , S2_1(&Q2_1, this)
    , S2_2(&Q2_2, this)
{
    setObjectName(QStringLiteral("fmViewAdmit"));
    setWindowTitle(QStringLiteral("접수분배창"));
    // The three queries and the command all use the session's connection, so the writes made
    // through MyCmd2.connection() and the list reads share it.
    for (db::Query *q : {&Q2_1, &Q2_2, &Q2_Temp})
        q->setConnection(&session.connection());
    MyCmd2.setConnection(&session.connection());
    // A long list shows its first rows at once and the rest while they arrive.
    Q2_1.setStreamed(true);

    // Left panel: the leads.
    auto *left = new QWidget(this);
    auto *leftLayout = new QVBoxLayout(left);
    leftLayout->setContentsMargins(0, 0, 0, 0);
    leftLayout->setSpacing(0);
    auto *bar1 = new QWidget(left);
    auto *bar1Layout = new QHBoxLayout(bar1);
    bar1Layout->setContentsMargins(2, 2, 2, 2);
    bar1Layout->setSpacing(2);
    bar1Layout->addWidget(agents::toolbarCaption(QStringLiteral("접수자료"), bar1));
    // Only the start date takes part in the queries; the end-date and search outputs of
    // buildPeriodPanel stay in these locals and are never connected.
    QDateEdit *noTo = nullptr;
    QPushButton *noSearch = nullptr;
    bar1Layout->addWidget(
        reports::buildPeriodPanel(bar1, reports::PresetVariant::C, cbTerm, dpFrom, noTo, noSearch));
    // Without keyboard tracking, dateChanged is emitted when editing finishes rather than on every
    // typed digit, so dpFromChange does not run both queries per keystroke.
    dpFrom->setKeyboardTracking(false);
    rbViewUnDistribute = new QRadioButton(QStringLiteral("미분배만 보기"), bar1);
    rbViewUnDistribute->setObjectName(QStringLiteral("rbViewUnDistribute"));
    rbViewUnDistribute->setChecked(true);
    rbViewAllData = new QRadioButton(QStringLiteral("전체자료 보기"), bar1);
    rbViewAllData->setObjectName(QStringLiteral("rbViewAllData"));
    bar1Layout->addWidget(rbViewUnDistribute);
    bar1Layout->addWidget(rbViewAllData);
    bnSearch_CallData = new QPushButton(bar1);
    bnSearch_CallData->setObjectName(QStringLiteral("bnSearch_CallData"));
    bnSearch_CallData->setIcon(style()->standardIcon(QStyle::SP_BrowserReload));
    bnSearch_CallData->setAccessibleName(QStringLiteral("검색"));
    bnSearch_CallData->setToolTip(QStringLiteral("검색"));
    bnSearch_CallData->setFixedWidth(28);
    bar1Layout->addWidget(bnSearch_CallData);
    bar1Layout->addStretch();
    bnViewUser = agents::toolButton(bar1, bar1Layout, "bnViewUser", QStringLiteral("직원등록"));
    bnViewUser->setToolTip(QStringLiteral("분배직원 등록 및 설정합니다."));
    bnSaveExcel = agents::toolButton(bar1, bar1Layout, "bnSaveExcel", QStringLiteral("엑셀저장"));
    bnSaveExcel->setToolTip(QStringLiteral("자료를 엑셀 저장합니다."));
    bnClear = agents::toolButton(bar1, bar1Layout, "bnClear", QStringLiteral("전체삭제"));
    bnSetup = agents::toolButton(bar1, bar1Layout, "bnSetup", QStringLiteral("환경설정"));
    bnSetup->setToolTip(QStringLiteral("운용환경을 설정합니다."));

    G2_1 = new grid::DbGrid(left);
    G2_1->setObjectName(QStringLiteral("G2_1"));
    // Multi-select lets many leads be picked at once, while NoEditTriggers keeps the grid
    // read-only so every change goes through the buttons.
    G2_1->setMultiSelect(true);
    G2_1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // The widths fit the window's default width (1260 pixels) beside the consultants,
    // "처리" included; the note takes what is left.
    G2_1->addColumn(grid::Column::text(QStringLiteral("Id"), QString()).hide());
    G2_1->addColumn(grid::Column::rowNumber(QStringLiteral("#"), 40));
    G2_1->addColumn(grid::Column::text(QStringLiteral("date"), QStringLiteral("일자"), 80)
                        .align(Qt::AlignCenter));
    G2_1->addColumn(grid::Column::text(QStringLiteral("calltime"), QStringLiteral("시간"), 62)
                        .align(Qt::AlignCenter));
    G2_1->addColumn(grid::Column::text(QStringLiteral("number"), QStringLiteral("전화번호"), 92)
                        .align(Qt::AlignCenter));
    G2_1->addColumn(grid::Column::text(QStringLiteral("infor"), QStringLiteral("고객정보"), 150));
    G2_1->addColumn(grid::Column::text(QStringLiteral("user1"), QStringLiteral("1차상담"), 56)
                        .align(Qt::AlignCenter));
    G2_1->addColumn(grid::Column::text(QStringLiteral("resultstr1"), QStringLiteral("1차결과"), 60)
                        .align(Qt::AlignCenter));
    G2_1->addColumn(grid::Column::text(QStringLiteral("user2"), QStringLiteral("2차상담"), 56)
                        .align(Qt::AlignCenter));
    G2_1->addColumn(grid::Column::text(QStringLiteral("ucode"), QStringLiteral("직원코드"), 58)
                        .align(Qt::AlignCenter));
    G2_1->addColumn(grid::Column::text(QStringLiteral("resultstr2"), QStringLiteral("2차결과"), 60)
                        .align(Qt::AlignCenter));
    G2_1->addColumn(grid::Column::number(QStringLiteral("count"), QStringLiteral("호출"),
                                         QStringLiteral("#,0"), 40));
    G2_1->addColumn(
        grid::Column::text(QStringLiteral("note"), QStringLiteral("최근메모"), 90).fill());
    G2_1->addColumn(grid::Column::checkBox(QStringLiteral("done"), QStringLiteral("처리"), 40));
    G2_1->setDataSource(&S2_1);
    agents::paintSelectionSolid(G2_1);
    // The filter is eventFilter below, which stops typed letters from moving the current row.
    G2_1->installEventFilter(this);

    lbCounter1 = new QLabel(QStringLiteral("-"), left);
    lbCounter1->setObjectName(QStringLiteral("lbCounter1"));
    lbCounter1->setAlignment(Qt::AlignCenter);
    leftLayout->addWidget(bar1);
    leftLayout->addWidget(G2_1, 1);
    leftLayout->addWidget(lbCounter1);

    // Right panel: the consultants.
    auto *right = new QWidget(this);
    // With a fixed width here and stretch factor 1 on the left panel, resizing the window widens
    // only the leads grid.
    right->setFixedWidth(352);
    auto *rightLayout = new QVBoxLayout(right);
    rightLayout->setContentsMargins(0, 0, 0, 0);
    rightLayout->setSpacing(0);
    auto *bar2 = new QWidget(right);
    auto *bar2Layout = new QHBoxLayout(bar2);
    bar2Layout->setContentsMargins(2, 2, 2, 2);
    bar2Layout->setSpacing(2);
    bar2Layout->addWidget(agents::toolbarCaption(QStringLiteral("분배직원"), bar2));
    bar2Layout->addStretch();
    bnReturn = agents::toolButton(bar2, bar2Layout, "bnReturn", QStringLiteral("자료회수"));
    bnTransfer = agents::toolButton(bar2, bar2Layout, "bnTransfer", QStringLiteral("자료분배"));
    boldBlue(bnReturn);
    boldBlue(bnTransfer);
    // Both buttons start disabled; DistributeEnabled turns them on once the selections allow it.
    bnReturn->setEnabled(false);
    bnTransfer->setEnabled(false);
    // Both bars get the taller of their two size hints so the two grids start at the same height.
    bar1->setFixedHeight(qMax(bar1->sizeHint().height(), bar2->sizeHint().height()));
    bar2->setFixedHeight(bar1->height());

    G2_2 = new grid::DbGrid(right);
    G2_2->setObjectName(QStringLiteral("G2_2"));
    G2_2->setMultiSelect(true);
    G2_2->setEditTriggers(QAbstractItemView::NoEditTriggers);
    G2_2->addColumn(grid::Column::rowNumber(QStringLiteral("#"), 70));
    G2_2->addColumn(grid::Column::text(QStringLiteral("ucode"), QStringLiteral("직원코드"), 70)
                        .align(Qt::AlignCenter));
    G2_2->addColumn(grid::Column::text(QStringLiteral("name"), QStringLiteral("이름"), 70));
    G2_2->addColumn(grid::Column::number(QStringLiteral("cnt1"), QStringLiteral("분배건수"),
                                         QStringLiteral("#,0"), 70));
    G2_2->addColumn(grid::Column::number(QStringLiteral("cnt2"), QStringLiteral("미처리건수"),
                                         QStringLiteral("#,0"), 70));
    G2_2->setDataSource(&S2_2);
    agents::paintSelectionSolid(G2_2);
    lbCounter2 = new QLabel(QStringLiteral("-"), right);
    lbCounter2->setObjectName(QStringLiteral("lbCounter2"));
    lbCounter2->setAlignment(Qt::AlignCenter);
    rightLayout->addWidget(bar2);
    rightLayout->addWidget(G2_2, 1);
    rightLayout->addWidget(lbCounter2);

    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);
    layout->addWidget(left, 1);
    layout->addWidget(right);

    connect(cbTerm, &QComboBox::activated, this, &TfmViewAdmit::cbTermChange);
    connect(dpFrom, &QDateEdit::dateChanged, this, &TfmViewAdmit::dpFromChange);
    // The filters follow their state, however it changed (a click, the arrow keys, an
    // accessibility tool); only the button that became checked re-reads the list.
    connect(rbViewUnDistribute, &QRadioButton::toggled, this, [this](bool checked) {
        if (checked)
            rbViewUnDistributeClick();
    });
    connect(rbViewAllData, &QRadioButton::toggled, this, [this](bool checked) {
        if (checked)
            rbViewAllDataClick();
    });
    connect(bnSearch_CallData, &QPushButton::clicked, this, &TfmViewAdmit::bnSearch_CallDataClick);
    connect(G2_1, &grid::DbGrid::headerClicked, this,
            [this](int column, const QString &) { G2_1HeaderClick(column); });
    connect(G2_1, &grid::DbGrid::selectedRowsChanged, this, &TfmViewAdmit::G2_1SelectCell);
    connect(G2_2, &grid::DbGrid::selectedRowsChanged, this, &TfmViewAdmit::G2_2SelectCell);
    connect(bnTransfer, &QPushButton::clicked, this, &TfmViewAdmit::bnTransferClick);
    connect(bnReturn, &QPushButton::clicked, this, &TfmViewAdmit::bnReturnClick);
    connect(bnClear, &QPushButton::clicked, this, &TfmViewAdmit::bnClearClick);
    connect(bnSaveExcel, &QPushButton::clicked, this, &TfmViewAdmit::bnSaveExcelClick);
    connect(bnSetup, &QPushButton::clicked, this, &TfmViewAdmit::bnSetupClick);
    connect(bnViewUser, &QPushButton::clicked, this, &TfmViewAdmit::bnViewUserClick);

    FormCreate();
}

// A dialog set in setup_ takes precedence over fmViewDistribSetUp; a null result makes
// ViewEditSetUp return without doing anything.
TfmViewDistribSetUp *TfmViewAdmit::setupDialog() const
{
    return setup_ ? setup_ : fmViewDistribSetUp;
}

TfmViewDistribUser *TfmViewAdmit::usersDialog() const
{
    return users_ ? users_ : fmViewDistribUser;
}

void TfmViewAdmit::FormCreate()
{
    // Without a screen a 1280×1024 area is assumed: width min(1260, 1280) = 1260, height 0.6 ×
    // 1024 = 614 after truncation, centred on that area.
    const QRect screenRect = screen() ? screen()->geometry() : QRect(0, 0, 1280, 1024);
    resize(qMin(1260, screenRect.width()), int(0.6 * screenRect.height()));
    move(screenRect.center() - rect().center());
    UserCnt1 = 0;
    UserCnt2 = 0;
    // Id descending lists the newest leads first; bnSearch_CallDataClick returns to this order.
    Key_Sort = QStringLiteral("Id");
    Id_Sort = QStringLiteral("desc");
}

void TfmViewAdmit::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Only shows sent by the program reset the date and reload. A spontaneous show, such as
    // restoring from minimised, keeps the operator's filters, lists and selection.
    if (!event->spontaneous()) {
        FormShow();
        // Each opening starts at the first filter, wherever the focus was left (a grid
        // after a distribution): the keyboard goes from there down the window.
        cbTerm->setFocus(Qt::ActiveWindowFocusReason);
    }
}

void TfmViewAdmit::FormShow()
{
    {
        // The blockers keep setDate from firing dpFromChange, so the lists are read once below
        // rather than once more on the date change.
        const QSignalBlocker b1(dpFrom), b2(cbTerm);
        dpFrom->setDate(QDate::currentDate());
        cbTerm->setCurrentIndex(0);
    }
    Query1();
    Query2();
}

QString TfmViewAdmit::fromDate() const
{
    return reports::sqlDate(dpFrom->date());
}

void TfmViewAdmit::Query1()
{
    // The unassigned filter keeps rows whose ucode is the empty string. Both texts begin and end
    // with a space so they fit between "date>=?" and "ORDER BY".
    const QString filter =
        rbViewUnDistribute->isChecked() ? QStringLiteral(" AND ucode='' ") : QStringLiteral(" ");
    // The order comes from the grid's own field list and a fixed set of directions.
    const QString key = G2_1->hasField(Key_Sort) ? Key_Sort : QStringLiteral("Id");
    // A Key_Sort name the grid does not have falls back to Id, and any direction other than "asc"
    // becomes "desc".
    const QString dir =
        Id_Sort == QLatin1String("asc") ? QStringLiteral("asc") : QStringLiteral("desc");
    // Only the date is a bound parameter; filter, key and dir are formatted into the statement and
    // come from the fixed choices above.
    Q2_1.setSql(
        QStringLiteral("SELECT *,CONCAT(infor1,'/',infor2,'/',infor3) infor,"
                       "TIME_FORMAT(time,'%H:%i:%s') calltime,"
                       "(SELECT item FROM result R WHERE R.Id=A.result1) resultstr1,"
                       "(SELECT item FROM result2 R2 WHERE R2.Id=A.result2) resultstr2,"
                       // An empty code names nobody; a code used twice names the first.
                       "(SELECT name FROM user U1 WHERE U1.ucode<>'' AND U1.ucode=A.user "
                       "ORDER BY U1.Id LIMIT 1) user1,"
                       "(SELECT name FROM user2 U2 WHERE U2.ucode<>'' AND U2.ucode=A.ucode "
                       "ORDER BY U2.Id LIMIT 1) user2 ") +
            QStringLiteral("FROM admit A WHERE date>=?%1ORDER BY %2 %3;").arg(filter, key, dir),
        {dpFrom->date()});
    ui::WaitCursor wait(ui::WaitCursor::Database);
    const bool ok = Q2_1.open();
    // A list read afresh starts without a selection.
    G2_1->clearSelection();
    if (!ok) {
        // The cursor is restored before the message box so the operator does not see the busy
        // cursor while reading the error.
        wait.restore();
        ui::Prompt::current().message(this, Q2_1.text());
    }
}

void TfmViewAdmit::Query2()
{
    // cnt1 counts leads from the start date held by the consultant's code, and cnt2 those of them
    // with done=0. U.ucode<>'' keeps a consultant without a code from counting every unassigned
    // lead. The date is bound twice, once for each placeholder.
    Q2_2.setSql(QStringLiteral("SELECT ucode,name,"
                               "(SELECT COUNT(*) FROM admit A WHERE date>=? AND U.ucode<>'' AND "
                               "A.ucode=U.ucode) cnt1,"
                               "(SELECT IFNULL(SUM(IF(A.done=0,1,0)),0) FROM admit A WHERE date>=? "
                               "AND U.ucode<>'' AND A.ucode=U.ucode) cnt2 "
                               "FROM user2 U WHERE distribute=1 ORDER BY Id;"),
                {dpFrom->date(), dpFrom->date()});
    const bool ok = Q2_2.open();
    G2_2->clearSelection();
    if (!ok)
        ui::Prompt::current().message(this, Q2_2.text());
}

void TfmViewAdmit::SetTerm(int ATermIndex)
{
    // The preset changes dpFrom; blocking its signals stops dpFromChange from running, so
    // cbTermChange reloads exactly once afterwards.
    const QSignalBlocker block(dpFrom);
    reports::SetTerm(this, reports::PresetVariant::C, ATermIndex, Q2_Temp, dpFrom, nullptr);
}

void TfmViewAdmit::cbTermChange(int index)
{
    SetTerm(index);
    Query1();
    Query2();
}

void TfmViewAdmit::dpFromChange()
{
    Query1();
    Query2();
}

void TfmViewAdmit::rbViewUnDistributeClick()
{
    Query1();
}

void TfmViewAdmit::rbViewAllDataClick()
{
    Query1();
}

void TfmViewAdmit::bnSearch_CallDataClick()
{
    Key_Sort = QStringLiteral("Id");
    Id_Sort = QStringLiteral("desc");
    Query1();
}

void TfmViewAdmit::G2_1HeaderClick(int column)
{
    const QString field = G2_1->fieldName(column);
    // The first column, and columns without a field of their own, sort by Id.
    Key_Sort = column == 0 || field.isEmpty() ? QStringLiteral("Id") : field;
    // The direction flips on every click, whatever column was clicked. From the default Id desc,
    // clicking "전화번호" sorts by number ascending, and a second click on any header gives
    // descending.
    Id_Sort = Id_Sort == QLatin1String("asc") ? QStringLiteral("desc") : QStringLiteral("asc");
    Query1();
}

// UserCnt1 counts selected leads without a code, which can be distributed; UserCnt2 counts those
// with a code, which can be taken back. Selecting three leads with codes "", "" and "05" gives 2
// and 1.
void TfmViewAdmit::GetDistributeUserCount()
{
    UserCnt1 = 0;
    UserCnt2 = 0;
    for (int row : G2_1->selectedRows()) {
        if (G2_1->cellText(row, colUcode).isEmpty())
            ++UserCnt1;
        else
            ++UserCnt2;
    }
}

void TfmViewAdmit::DistributeEnabled()
{
    GetDistributeUserCount();
    const int leads = int(G2_1->selectedRows().size());
    const int people = int(G2_2->selectedRows().size());
    // Each button needs only one qualifying lead; the handlers then write every selected lead,
    // whatever code it shows.
    bnReturn->setEnabled(leads > 0 && UserCnt2 > 0);
    bnTransfer->setEnabled(leads > 0 && people > 0 && UserCnt1 > 0);
}

void TfmViewAdmit::G2_1SelectCell()
{
    DistributeEnabled();
    // Shows the selected count over the number of records in S2_1.
    lbCounter1->setText(QStringLiteral("%1/%2")
                            .arg(G2_1->selectedRows().size())
                            .arg(grid::withThousands(S2_1.recordCount())));
}

void TfmViewAdmit::G2_2SelectCell()
{
    DistributeEnabled();
    lbCounter2->setText(QStringLiteral("%1/%2").arg(
        grid::withThousands(G2_2->selectedRows().size()), grid::withThousands(S2_2.recordCount())));
}

QStringList TfmViewAdmit::GetEnableUCodeList() const
{
    // A consultant without a code cannot be given leads (an empty code means undistributed).
    QStringList codes;
    // Codes come in the order selectedRows returns them, which is the order roundRobin deals them
    // out. Column 1 is ucode, since column 0 is the row number.
    for (int row : G2_2->selectedRows()) {
        const QString code = G2_2->cellText(row, 1);
        if (!code.isEmpty())
            codes << code;
    }
    return codes;
}

void TfmViewAdmit::bnTransferClick()
{
    ui::Prompt &prompt = ui::Prompt::current();
    // The selection is read before the confirmation so the count asked about is the one that gets
    // written.
    const QVector<int> selected = G2_1->selectedRows();
    if (!prompt.confirm(
            this, QStringLiteral("선택한 %1개 자료를 분배하시겠습니까?").arg(selected.size())))
        return;
    const QStringList UCodeList = GetEnableUCodeList();
    if (UCodeList.isEmpty()) {
        prompt.information(this, QStringLiteral("먼저 분배할 상담직원을 선택하십시오"));
        return;
    }
    // Each lead carries the ucode it showed, so assignRows writes only rows still holding that
    // code and counts rows changed elsewhere as skipped. Rows with an empty Id are left out.
    QVector<agents::ListedRow> leads;
    for (int row : selected) {
        const QString id = G2_1->cellText(row, colLeadId);
        if (!id.isEmpty())
            leads.append({id.toLongLong(), G2_1->cellText(row, colUcode)});
    }
    const agents::AssignOutcome outcome =
        agents::runAndShow(this, QStringLiteral("총 %1개 자료를 분배하였습니다."), [&] {
            ui::WaitCursor wait;
            return agents::assignRows(MyCmd2.connection(), QStringLiteral("admit"),
                                      QStringLiteral("ucode"), QString(), leads,
                                      agents::roundRobin(int(leads.size()), UCodeList), 1000,
                                      QStringLiteral("lead.distribute"));
        });
    // Lists are reloaded only when some row was handled and the transaction was kept; after a lost
    // or aborted run nothing was written and the lists stay as they were.
    if (outcome.handled() > 0 && !outcome.lost && !outcome.aborted) {
        Query1();
        Query2();
        G2_1->setFocus();
    }
}

void TfmViewAdmit::bnReturnClick()
{
    ui::Prompt &prompt = ui::Prompt::current();
    const QVector<int> selected = G2_1->selectedRows();
    if (!prompt.confirm(
            this, QStringLiteral("선택한 %1개 자료를 회수하시겠습니까?").arg(selected.size())))
        return;
    QVector<agents::ListedRow> leads;
    for (int row : selected) {
        const QString id = G2_1->cellText(row, colLeadId);
        if (!id.isEmpty())
            leads.append({id.toLongLong(), G2_1->cellText(row, colUcode)});
    }
    const agents::AssignOutcome outcome =
        agents::runAndShow(this, QStringLiteral("총 %1개 자료를 회수하였습니다."), [&] {
            ui::WaitCursor wait;
            // Every target is an empty string, and the extra assignments reset result2 and count.
            // A selected lead that is already unassigned still gets the UPDATE because extraSet is
            // not empty, so its result2 and count are reset and it counts as changed.
            return agents::assignRows(MyCmd2.connection(), QStringLiteral("admit"),
                                      QStringLiteral("ucode"), QStringLiteral(",result2=0,count=0"),
                                      leads, QVector<QString>(leads.size()).toList(), 1000,
                                      QStringLiteral("lead.takeback"));
        });
    if (outcome.handled() > 0 && !outcome.lost && !outcome.aborted) {
        Query1();
        Query2();
        G2_1->clearSelection();
    }
}

void TfmViewAdmit::bnClearClick()
{
    ui::Prompt &prompt = ui::Prompt::current();
    if (!prompt.confirm(this, QStringLiteral("정말로 모든 자료를 삭제하시겠습니까?")))
        return;
    // Both statements go in one execute: the DELETE empties the table and the ALTER restarts the
    // Id counter at 1. The lists are reloaded whether or not it succeeded, and the audit entry is
    // written only on success.
    if (!MyCmd2.execute(QStringLiteral("DELETE FROM admit;ALTER TABLE admit auto_increment=1;")))
        agents::showDbError(this, MyCmd2.lastError());
    else
        audit::record(MyCmd2.connection(),
                      {QStringLiteral("lead.clear"), QStringLiteral("admit"), MyCmd2.rowsAffected(), {}});
    Query1();
    Query2();
}

void TfmViewAdmit::bnSaveExcelClick()
{
    if (!ui::Prompt::current().confirm(this, QStringLiteral("전체 자료를 엑셀 저장하시겠습니까?")))
        return;
    // Exports what S2_1 holds, that is the leads under the current date, filter and order.
    reports::PrintGrid(session_, &S2_1, G2_1);
}

void TfmViewAdmit::bnSetupClick()
{
    ViewEditSetUp();
}

void TfmViewAdmit::ViewEditSetUp()
{
    TfmViewDistribSetUp *dlg = setupDialog();
    if (!dlg)
        return;
    // Clearing the scratch query on every exit path leaves Q2_Temp closed for the next period
    // preset or settings run.
    auto finish = [this] {
        Q2_Temp.clear();
    };
    Q2_Temp.setSql(QStringLiteral("SELECT * FROM cnt2 LIMIT 0,1;"));
    if (!Q2_Temp.open()) {
        agents::showDbError(this, Q2_Temp.lastError());
        return finish();
    }
    // Without a cnt2 row the dialog is not shown at all.
    if (Q2_Temp.isEmpty())
        return finish();
    const QString adminPassword = Q2_Temp.asString(QStringLiteral("admin"));
    Q2_Temp.setSql(QStringLiteral("SELECT * FROM result2 LIMIT 0,6;"));
    if (!Q2_Temp.open()) {
        agents::showDbError(this, Q2_Temp.lastError());
        return finish();
    }
    const int idCol = Q2_Temp.fieldIndex(QStringLiteral("Id"));
    const int itemCol = Q2_Temp.fieldIndex(QStringLiteral("item"));
    // Captions are keyed by result2 Id so the audit entry for caption k can show its value before
    // the change.
    QHash<int, QString> oldCaptions; // for the audit trail
    for (int r = 0; r < Q2_Temp.recordCount(); ++r) {
        const int id = Q2_Temp.value(r, idCol).toInt();
        oldCaptions.insert(id, Q2_Temp.text(r, itemCol));
    }
    dlg->fill(adminPassword, oldCaptions);
    if (ui::Prompt::current().showModal(dlg) != QDialog::Accepted)
        return finish();
    // Only fields whose tag is 1 are written.
    if (ui::tag(dlg->etAdminPassword) == 1 &&
        !MyCmd2.execute(QStringLiteral("UPDATE cnt2 SET admin=?;"),
                        {dlg->etAdminPassword->text()})) {
        agents::showDbError(this, MyCmd2.lastError());
        return finish();
    }
    if (ui::tag(dlg->etAdminPassword) == 1)
        audit::record(MyCmd2.connection(), {QStringLiteral("settings"), QStringLiteral("cnt2"),
                                            MyCmd2.rowsAffected(), audit::secretChange(QStringLiteral("admin"))});
    // Captions 1 to 5 go to the result2 rows with Id 1 to 5, one statement each and outside any
    // transaction. The first failure stops the loop, so earlier captions stay written.
    for (int k = 1; k <= 5; ++k) {
        QLineEdit *e = dlg->caption(k);
        if (ui::tag(e) != 1)
            continue;
        if (!MyCmd2.execute(QStringLiteral("UPDATE result2 SET item=? WHERE Id=%1;").arg(k),
                            {e->text()})) {
            agents::showDbError(this, MyCmd2.lastError());
            return finish();
        }
        audit::record(MyCmd2.connection(), {QStringLiteral("settings"), QStringLiteral("result2"),
                                            MyCmd2.rowsAffected(),
                                            audit::change(QStringLiteral("item%1").arg(k),
                                                          oldCaptions.value(k), e->text())});
    }
    finish();
}

void TfmViewAdmit::bnViewUserClick()
{
    if (TfmViewDistribUser *dlg = usersDialog()) {
        ui::Prompt::current().showModal(dlg);
        // Consultants may have been added or taken out of distribution.
        Query2();
    }
}

void TfmViewAdmit::WndUserMsg(int message, int wParam)
{
    // Only WM_USER_2 carrying RefreshLists reloads the lists; every other message is ignored.
    if (message != WM_USER_2 || wParam != RefreshLists)
        return;
    Query1();
    Query2();
}

void TfmViewAdmit::PostUserMsg(int message, int wParam)
{
    // The reload is handed to db::whenFree instead of running in place; message and wParam are
    // captured by value for the deferred call.
    db::whenFree(this, [this, message, wParam] { WndUserMsg(message, wParam); });
}

bool TfmViewAdmit::eventFilter(QObject *watched, QEvent *event)
{
    // Typing a letter in the leads grid does not jump to a row; Ctrl+A selects all.
    if (watched == G2_1 && event->type() == QEvent::KeyPress) {
        auto *key = static_cast<QKeyEvent *>(event);
        // Printable keys without Ctrl are swallowed, Shift+letter included. Keys without text,
        // such as arrows, and Ctrl combinations such as Ctrl+A reach the grid.
        if (!(key->modifiers() & Qt::ControlModifier) && !key->text().isEmpty() &&
            key->text().at(0).isPrint())
            return true;
    }
    return QWidget::eventFilter(watched, event);
}
