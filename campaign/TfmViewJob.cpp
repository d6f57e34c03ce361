#include "campaign/TfmViewJob.h"

#include "audit/Audit.h"
#include "campaign/CallListImport.h"
#include "campaign/TfmViewCallData.h"
#include "campaign/TfmViewCallInfor.h"
#include "campaign/TfmViewJob_Add.h"
#include "core/ConnectionMessages.h"
#include "core/Windows.h"
#include "import/BulkImport.h"
#include "platform/db/Wait.h"
#include "platform/grid/DataSource.h"
#include "platform/grid/DbGrid.h"
#include "platform/grid/RecordPositionLabel.h"
#include "platform/ui/Layout.h"
#include "platform/ui/Prompt.h"
#include "session/Session.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFileInfo>
#include <QFrame>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QStyledItemDelegate>
#include <QVBoxLayout>

#include <cmath>

// The job list: every job with the counts of its call list. The figures are those of one
// subquery per count and job (COUNT(*) for the rows, SUM(IF(...,1,0)) for the others, so a
// job without rows has 0 rows and NULL sums), read in one pass: calldata is first counted
// per job, result and called over the covering index ix_calldata_job_result, and those
// few groups are then summed per job with the same conditions. Nine subqueries per job
// walked the job's index nine times (1.7 s for a job of 1,000,000 rows).
const QString TfmViewJob::ListSql = QStringLiteral(
    "SELECT J.Id,J.subject,J.lastdate,J.actived,J.nextdb,"
    "CAST(IFNULL(C.cnt1,0) AS SIGNED) cnt1,C.cnt2,C.cnt3,C.r1,C.r2,C.r3,C.r4,C.r5,C.r6 "
    "FROM job J LEFT JOIN (SELECT jobIndex,SUM(n) cnt1,"
    "SUM(IF(called=1,n,0)) cnt2,"
    "SUM(IF(result BETWEEN 1 AND 4=1,n,0)) cnt3,"
    "SUM(IF(result=1,n,0)) r1,"
    "SUM(IF(result=2,n,0)) r2,"
    "SUM(IF(result=3,n,0)) r3,"
    "SUM(IF(result=4,n,0)) r4,"
    "SUM(IF(result=5,n,0)) r5,"
    "SUM(IF(result=6,n,0)) r6 "
    "FROM (SELECT jobIndex,result,called,COUNT(*) n FROM calldata "
    "GROUP BY jobIndex,result,called) G GROUP BY jobIndex) C ON C.jobIndex=J.Id "
    "ORDER BY J.Id;");

namespace {

const QColor activeBackground(255, 0, 0);
const QColor activeText(255, 255, 255);

// The audit row of an edit of a job row written back: made active, released, or its
// linked job number changed.
void recordJobEdit(db::Query &q, int row, const QStringList &fields, const QStringList &before,
                   const QStringList &after)
{
    QStringList parts;
    for (qsizetype i = 0; i < fields.size(); ++i)
        parts << audit::change(fields.at(i), before.value(i), after.value(i));
    const qsizetype active = fields.indexOf(QStringLiteral("actived"));
    QString action = QStringLiteral("job.link");
    if (active >= 0)
        action = after.value(active) == QLatin1String("1") ? QStringLiteral("job.active")
                                                            : QStringLiteral("job.release");
    audit::record(q.connection(), {action, q.text(row, q.fieldIndex(QStringLiteral("Id"))),
                                   q.rowsAffected(), audit::join(parts)});
}

bool isActiveRow(const db::Query &q, int row)
{
    return q.isOpen() && row >= 0 && row < q.recordCount() &&
        q.text(row, q.fieldIndex(QStringLiteral("actived"))) == QLatin1String("1");
}

qint64 count(const db::Query &q, int row, const QString &field)
{
    // The SUM columns are NULL for a job without rows: read as 0.
    return q.text(row, q.fieldIndex(field)).toLongLong();
}

// Paints the active job's row red with white text also while it is the selected row,
// marking the selection by a frame instead of the highlight colour.
class ActiveRowDelegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter *painter, const QStyleOptionViewItem &option,
               const QModelIndex &index) const override
    {
        const QVariant background = index.data(Qt::BackgroundRole);
        if (!(option.state & QStyle::State_Selected) || !background.isValid()) {
            QStyledItemDelegate::paint(painter, option, index);
            return;
        }
        QStyleOptionViewItem opt = option;
        opt.state &= ~QStyle::State_Selected;
        QStyledItemDelegate::paint(painter, opt, index);
        painter->save();
        QPen pen(option.palette.color(QPalette::Highlight));
        pen.setWidth(2);
        painter->setPen(pen);
        painter->drawLine(option.rect.topLeft() + QPoint(0, 1),
                          option.rect.topRight() + QPoint(0, 1));
        painter->drawLine(option.rect.bottomLeft(), option.rect.bottomRight());
        painter->restore();
    }
};

} // namespace

QString TfmViewJob::RateText(qint64 numerator, qint64 denominator)
{
    if (denominator == 0)
        return QStringLiteral("0%");
    // Divide first, then multiply, in extended precision; exact halves go to the even
    // neighbour (the default rounding mode), so 12.5 shows 12 and 37.5 shows 38.
    const long double value =
        static_cast<long double>(numerator) / static_cast<long double>(denominator) * 100.0L;
    return QStringLiteral("%1%").arg(static_cast<qint64>(std::nearbyint(value)));
}

QString TfmViewJob::NxDBTextColumn1GetDrawText(const db::Query &query, int row)
{
    return RateText(count(query, row, QStringLiteral("cnt2")),
                    count(query, row, QStringLiteral("cnt1")));
}

QString TfmViewJob::NxDBTextColumn4GetDrawText(const db::Query &query, int row)
{
    return RateText(count(query, row, QStringLiteral("cnt3")),
                    count(query, row, QStringLiteral("cnt2")));
}

QString TfmViewJob::NxDBTextColumn5GetDrawText(const db::Query &query, int row)
{
    return RateText(count(query, row, QStringLiteral("r5")),
                    count(query, row, QStringLiteral("cnt2")));
}

QString TfmViewJob::NxDBTextColumn6GetDrawText(const db::Query &query, int row)
{
    return RateText(count(query, row, QStringLiteral("r6")),
                    count(query, row, QStringLiteral("cnt2")));
}

grid::RowColors TfmViewJob::G21CellFormating(const db::Query &query, int row)
{
    grid::RowColors colors;
    if (isActiveRow(query, row)) {
        colors.background = activeBackground;
        colors.text = activeText;
    } else {
        colors.text = Qt::black;
    }
    return colors;
}

TfmViewJob::TfmViewJob(session::Session &session, QWidget *parent)
    : QWidget(parent,
              Qt::Window | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                  Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint)
    , session_(session)
    , Q2_21(&session.connection())
    , Q2_22(&session.connection())
    , MyCmd2_21(&session.connection())
{
    setObjectName(QStringLiteral("fmViewJob"));
    setWindowTitle(QStringLiteral("작업목록 보기"));
    Q2_21.setUpdateTable(QStringLiteral("job"));
    // The list read while the connection was lost is read again once it is back (after
    // the action that opened it again has ended).
    connect(
        &session.connection(), &db::Connection::reconnected, this,
        [this] {
            // Not inside the wait of a statement of the action that opened it again.
            db::whenFree(this, [this] {
                if (isVisible())
                    Reread();
            });
        },
        Qt::QueuedConnection);

    S1 = new grid::DataSource(&Q2_21, this);
    S1->setObjectName(QStringLiteral("S1"));
    S1->setEnabled(false);

    // Tool bar: the caption, the focus target and the buttons at the right.
    pnMenu = new QFrame(this);
    pnMenu->setObjectName(QStringLiteral("pnMenu"));
    pnMenu->setFixedHeight(44);
    auto *menu = new QHBoxLayout(pnMenu);
    menu->setContentsMargins(8, 4, 4, 4);
    menu->setSpacing(1);
    auto *caption = new QLabel(QStringLiteral("내역"), pnMenu);
    caption->setStyleSheet(QStringLiteral("font-weight: bold;"));
    menu->addWidget(caption);
    etEdited = new QLineEdit(pnMenu);
    etEdited->setObjectName(QStringLiteral("etEdited"));
    etEdited->setFixedWidth(0);
    etEdited->setFrame(false);
    etEdited->setAccessibleName(QStringLiteral("focus"));
    menu->addWidget(etEdited);
    menu->addStretch();

    auto button = [this, menu](const char *name, const QString &text, const QString &hint,
                               bool enabled) {
        auto *b = new QPushButton(text, pnMenu);
        b->setObjectName(QString::fromLatin1(name));
        b->setFixedSize(ButtonWidth, 36);
        b->setFlat(true);
        b->setToolTip(hint);
        b->setEnabled(enabled);
        menu->addWidget(b);
        return b;
    };
    auto separator = [this, menu] {
        auto *line = new QFrame(pnMenu);
        line->setFrameShape(QFrame::VLine);
        line->setFrameShadow(QFrame::Sunken);
        menu->addWidget(line);
    };
    bnStatusRun = button("bnStatusRun", QStringLiteral("진행선택"),
                         QStringLiteral("선택목록 작업진행"), false);
    bnStatusStop = button("bnStatusStop", QStringLiteral("진행해지"),
                          QStringLiteral("선택목록 진행 해지"), false);
    separator();
    bnAddNumber = button("bnAddNumber", QStringLiteral("자료추가"),
                         QStringLiteral("선택목록에 호출자료 추가"), false);
    bnClear = button("bnClear", QStringLiteral("자료삭제"),
                     QStringLiteral("선택목록에 호출자료 삭제"), true);
    separator();
    bnEditJob =
        button("bnEditJob", QStringLiteral("작업이름"), QStringLiteral("선택목록 수정"), false);
    bnViewCallData = button("bnViewCallData", QStringLiteral("자료내역"),
                            QStringLiteral("선택목록 호출자료 내역 보기"), true);
    bnAnaly = button("bnAnaly", QStringLiteral("자료분석"),
                     QStringLiteral("선택목록 호출자료 결과 분석"), false);
    separator();
    bnRefresh = button("bnRefresh", QStringLiteral("새로고침"),
                       QStringLiteral("작업목록을 새로 고침함"), true);

    buildGrid();

    lbCounter = new grid::RecordPositionLabel(this);
    lbCounter->setObjectName(QStringLiteral("lbCounter"));
    lbCounter->setAlignment(Qt::AlignCenter);
    lbCounter->setFixedHeight(24);
    lbCounter->setDataSource(S1);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(pnMenu);
    layout->addWidget(G21, 1);
    layout->addWidget(lbCounter);

    connect(S1, &grid::DataSource::dataChange, this, &TfmViewJob::S1DataChange);
    connect(G21, &grid::DbGrid::cellEdited, this, &TfmViewJob::G21ApplyEditText);
    // Rename, make active, release and the linked-number edit report a refused write in
    // the standard error box (the grid drops the refused edit).
    connect(&Q2_21, &db::Query::postFailed, this, &TfmViewJob::showDatabaseError);
    connect(&Q2_21, &db::Query::posted, this, [this](int row, const QStringList &f,
                                                     const QStringList &b, const QStringList &a) {
        recordJobEdit(Q2_21, row, f, b, a);
    });
    connect(bnStatusRun, &QPushButton::clicked, this, &TfmViewJob::bnStatusRunClick);
    connect(bnStatusStop, &QPushButton::clicked, this, &TfmViewJob::bnStatusStopClick);
    connect(bnAddNumber, &QPushButton::clicked, this, &TfmViewJob::bnAddNumberClick);
    connect(bnClear, &QPushButton::clicked, this, &TfmViewJob::bnClearClick);
    connect(bnEditJob, &QPushButton::clicked, this, &TfmViewJob::bnEditJobClick);
    connect(bnViewCallData, &QPushButton::clicked, this, &TfmViewJob::bnViewCallDataClick);
    connect(bnAnaly, &QPushButton::clicked, this, &TfmViewJob::bnAnalyClick);
    connect(bnRefresh, &QPushButton::clicked, this, &TfmViewJob::bnRefreshClick);

    FormCreate();
}

TfmViewJob::~TfmViewJob() = default;

void TfmViewJob::buildGrid()
{
    using grid::Column;
    G21 = new grid::DbGrid(this);
    G21->setObjectName(QStringLiteral("G21"));
    G21->setHeaderHeight(26);
    G21->setDefaultRowHeight(24);
    G21->setStyleSheet(QStringLiteral("QTableView { gridline-color: silver; }"));

    const QString sep = QStringLiteral("#,0");
    G21->addColumn(
        Column::number(QStringLiteral("Id"), QStringLiteral("작업번호"), QStringLiteral("00"), 60)
            .align(Qt::AlignCenter));
    G21->addColumn(Column::text(QStringLiteral("subject"), QStringLiteral("작업이름"), 100)
                       .align(Qt::AlignCenter));
    G21->addColumn(Column::text(QStringLiteral("lastdate"), QStringLiteral("최근등록일시"), 199)
                       .align(Qt::AlignCenter)
                       .fill());
    G21->addColumn(Column::number(QStringLiteral("cnt1"), QStringLiteral("자료건수"), sep, 70));
    G21->addColumn(Column::number(QStringLiteral("cnt2"), QStringLiteral("호출"), sep, 70));
    G21->addColumn(Column::computed(QStringLiteral("호출율"), NxDBTextColumn1GetDrawText, 60)
                       .align(Qt::AlignRight));
    G21->addColumn(Column::number(QStringLiteral("cnt3"), QStringLiteral("응답"), sep, 60));
    G21->addColumn(Column::computed(QStringLiteral("응답율"), NxDBTextColumn4GetDrawText, 60)
                       .align(Qt::AlignRight));
    for (const char *field : {"r1", "r2", "r3", "r4"})
        G21->addColumn(Column::number(QString::fromLatin1(field), QStringLiteral("-"), sep, 60));
    G21->addColumn(Column::number(QStringLiteral("r5"), QStringLiteral("결번"), sep, 60));
    G21->addColumn(Column::computed(QStringLiteral("결번율"), NxDBTextColumn5GetDrawText, 60)
                       .align(Qt::AlignRight));
    G21->addColumn(Column::number(QStringLiteral("r6"), QStringLiteral("부재"), sep, 60));
    G21->addColumn(Column::computed(QStringLiteral("부재율"), NxDBTextColumn6GetDrawText, 60)
                       .align(Qt::AlignRight));
    const int linked = G21->addColumn(
        Column::number(QStringLiteral("nextdb"), QStringLiteral("연결작업번호"), QString())
            .align(Qt::AlignCenter)
            .setEditable());

    G21->setRowColoring(G21CellFormating);
    // Every column but the editable one keeps the active row red while it is selected.
    auto *activeDelegate = new ActiveRowDelegate(G21);
    for (int c = 0; c < linked; ++c)
        G21->setItemDelegateForColumn(c, activeDelegate);
    G21->setDataSource(S1);
}

void TfmViewJob::FormCreate()
{
    // Client area as designed, then the height that shows whole grid rows.
    resize(1251, 766);
    ui::sizeForGridRows(this, G21, GridRows);
    setFixedSize(size());
    if (const QScreen *s = screen()) {
        const QRect r = s->geometry();
        move(r.left() + (r.width() - width()) / 2, y());
    }
}

void TfmViewJob::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (!event->spontaneous())
        FormShow();
}

void TfmViewJob::closeEvent(QCloseEvent *event)
{
    FormCloseQuery();
    event->accept(); // closing is never refused
}

void TfmViewJob::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    if (!event->spontaneous())
        FormClose();
}

void TfmViewJob::FormShow()
{
    Edited = false;
    if (!Query())
        showDatabaseError(Q2_21.lastError());
}

void TfmViewJob::FormCloseQuery()
{
    if (!Edited)
        return;
    // Leaving the cell ends its editor; the row's pending values are then written.
    etEdited->setFocus();
    G21->postEdits();
    QApplication::processEvents();
}

void TfmViewJob::FormClose()
{
    // A value still pending (the window hidden without being closed) is not lost.
    G21->postEdits();
    S1->setEnabled(false);
    Q2_21.clear();
}

bool TfmViewJob::Query()
{
    Q2_21.setSql(ListSql);
    const bool ok = Q2_21.open();
    S1->setEnabled(true);
    return ok;
}

void TfmViewJob::Reread()
{
    const qint64 keep = selectedJobId_;
    if (!Query()) {
        if (!isConnectionLost(Q2_21.lastError()))
            showDatabaseError(Q2_21.lastError());
        return;
    }
    selectJob(keep);
}

void TfmViewJob::selectJob(qint64 id)
{
    const int column = Q2_21.fieldIndex(QStringLiteral("Id"));
    if (id <= 0 || column < 0)
        return;
    for (int r = 0; r < Q2_21.recordCount(); ++r) {
        if (Q2_21.text(r, column).toLongLong() == id) {
            Q2_21.moveTo(r);
            return;
        }
    }
}

bool TfmViewJob::IsActived()
{
    Q2_22.setSql(QStringLiteral("SELECT Id FROM job WHERE actived=1;"));
    // When the probe fails the answer is unknown: it counts as active, so that the
    // window never lets a second job be made active.
    const bool active = !Q2_22.open() || !Q2_22.isEmpty();
    Q2_22.clear();
    return active;
}

int TfmViewJob::currentPosition() const
{
    return S1->position();
}

void TfmViewJob::S1DataChange()
{
    const bool hasRow = S1->isActive() && Q2_21.recNo() >= 0;
    const bool active = hasRow && Q2_21.asInteger(QStringLiteral("actived")) == 1;
    if (hasRow)
        selectedJobId_ = Q2_21.asInteger(QStringLiteral("Id"));
    bnStatusRun->setEnabled(hasRow && !active && !IsActived());
    bnStatusStop->setEnabled(active);
    for (QPushButton *b : {bnViewCallData, bnAnaly, bnEditJob, bnAddNumber, bnClear})
        b->setEnabled(hasRow);
}

void TfmViewJob::G21ApplyEditText()
{
    Edited = true;
}

void TfmViewJob::showDatabaseError(const db::Error &error)
{
    // A lost connection is said in Korean, without the statement it cut.
    if (isConnectionLost(error)) {
        ui::Prompt::current().standardError(this, connectionLostText(),
                                            QStringLiteral("(오류 %1)").arg(error.code));
        return;
    }
    ui::Prompt::current().standardError(this, error.message, error.statement);
}

bool TfmViewJob::writeCurrentRow()
{
    if (Q2_21.post())
        return true;
    // Reported through postFailed; the row shows the stored values again.
    Q2_21.cancel();
    return false;
}

void TfmViewJob::bnStatusRunClick()
{
    if (!S1->isActive() || Q2_21.recNo() < 0)
        return;
    // Another job may have been made active since the buttons were set: then this one
    // is not, and the buttons show why.
    if (IsActived()) {
        S1DataChange();
        return;
    }
    // No do-not-call number may be dialled: an import whose clean-up could not run (the
    // database out of reach, a command-line run cut short) left them in the job.
    if (!MyCmd2_21.execute(import::inhibitCleanupSql(), {Q2_21.asInteger(QStringLiteral("Id"))})) {
        if (isConnectionLost(MyCmd2_21.lastError()))
            return showDatabaseError(MyCmd2_21.lastError());
        ui::Prompt::current().statement(this, MyCmd2_21.text(), MyCmd2_21.lastError().message);
        return;
    }
    Q2_21.setValue(QStringLiteral("actived"), 1);
    writeCurrentRow();
}

void TfmViewJob::bnStatusStopClick()
{
    if (!S1->isActive() || Q2_21.recNo() < 0)
        return;
    Q2_21.setValue(QStringLiteral("actived"), 0);
    Q2_21.setValue(QStringLiteral("nextdb"), 0);
    writeCurrentRow();
}

void TfmViewJob::bnAddNumberClick()
{
    if (!S1->isActive() || Q2_21.recNo() < 0)
        return;
    ui::Prompt &prompt = ui::Prompt::current();
    const QString name =
        prompt.openFileName(this, QStringLiteral("자료화일 선택"), session_.workingFolder(),
                            QStringLiteral("엑셀화일 (*.xls *.xlsx);;텍스트화일 (*.csv *.txt)"));
    if (name.isEmpty() || !QFileInfo(name).isFile())
        return;
    // Before the load the operator sees the head of the file and says which column is
    // which ("자료 미리보기"); cancelling it adds nothing.
    const ImportFileKind kind = ImportFileKindOf(name);
    switch (kind) {
    case ImportFileKind::Text:
        prompt.message(this,
                       QStringLiteral("읽어들일 텍스트 화일은 쉼표로 분리된 자료 형식 이어야 합니다."));
        if (AskImportColumns(this, name, kind, session_.settingsFile(), &importColumns_))
            ReadFromTxt(name);
        break;
    case ImportFileKind::Sheet:
        if (AskImportColumns(this, name, kind, session_.settingsFile(), &importColumns_))
            ReadFromXls(name);
        break;
    case ImportFileKind::None:
        break;
    }
    importColumns_ = import::ColumnMap();
}

void TfmViewJob::ReadFromXls(const QString &path)
{
    // Converted into the working folder by our own reader; a workbook that cannot be
    // read shows its message and the list is not re-read.
    QString csv;
    QList<sheet::CellChange> changes;
    if (!ConvertSheetForImport(this, session_.workingFolder(), path, &csv, &changes))
        return;
    // The report is named after the workbook, as the converted file is.
    importFile(csv, changes, QFileInfo(path).fileName());
}

void TfmViewJob::ReadFromTxt(const QString &path)
{
    importFile(path, {}, QString());
}

void TfmViewJob::importFile(const QString &path, const QList<sheet::CellChange> &changes,
                            const QString &reportName)
{
    if (path.isEmpty() || !QFileInfo(path).isFile() || !S1->isActive() || Q2_21.recNo() < 0)
        return;
    G21->postEdits();
    const qint64 id = Q2_21.asInteger(QStringLiteral("Id"));
    ImportCallListText(this, int(id), path, MyCmd2_21, changes, reportName, importColumns_);
    // The imported job stays selected, so that the next "자료추가" goes into it again. A
    // connection lost during the import was told by the loader; the list is read again
    // once it is back.
    selectedJobId_ = id;
    Reread();
}

void TfmViewJob::bnClearClick()
{
    if (!S1->isActive() || Q2_21.recNo() < 0)
        return;
    ui::Prompt &prompt = ui::Prompt::current();
    G21->postEdits();
    const qint64 id = Q2_21.asInteger(QStringLiteral("Id"));
    if (!prompt.confirm(
            this,
            QStringLiteral("정말로 순번[%1]의 전 자료를 삭제하시겠습니까?").arg(currentPosition())))
        return;
    // Any failure shows the list's statement with the database's message under it.
    auto fail = [this, &prompt](const db::Error &error) {
        if (isConnectionLost(error))
            return showDatabaseError(error);
        prompt.statement(this, Q2_21.text(), error.message);
    };
    if (!MyCmd2_21.execute(QStringLiteral("DELETE FROM calldata WHERE jobIndex=?;"), {id}))
        return fail(MyCmd2_21.lastError());
    audit::record(MyCmd2_21.connection(),
                  {QStringLiteral("job.empty"), QString::number(id), MyCmd2_21.rowsAffected(), {}});
    if (!MyCmd2_21.execute(QStringLiteral("UPDATE job SET lastdate=NULL,nextdb=0 WHERE Id=?;"),
                           {id}))
        return fail(MyCmd2_21.lastError());
    if (!Q2_21.refresh())
        return fail(Q2_21.lastError());
}

void TfmViewJob::bnEditJobClick()
{
    if (!S1->isActive() || Q2_21.recNo() < 0 || !fmViewJob_Add)
        return;
    G21->postEdits();
    const qint64 id = Q2_21.asInteger(QStringLiteral("Id"));
    TfmViewJob_Add *dialog = fmViewJob_Add;
    dialog->setWindowTitle(QStringLiteral("목록 수정"));
    dialog->lbjod_Id->setText(QString::number(currentPosition()));
    dialog->etjob_subject->setText(Q2_21.asString(QStringLiteral("subject")));
    if (ui::Prompt::current().showModal(dialog) != QDialog::Accepted)
        return;

    // Only the marked fields go into the statement, as ",column=?" pieces.
    QString pieces;
    QVariantList values;
    if (TfmViewJob_Add::tag(dialog->etjob_subject) == 1) {
        pieces += QStringLiteral(",subject=?");
        values << dialog->etjob_subject->text();
    }
    const QString assignments = pieces.mid(1);
    if (assignments.isEmpty())
        return;
    values << id;
    if (!MyCmd2_21.execute(QStringLiteral("UPDATE job SET %1 WHERE Id=?;").arg(assignments),
                           values)) {
        showDatabaseError(MyCmd2_21.lastError());
        return;
    }
    audit::record(MyCmd2_21.connection(),
                  {QStringLiteral("job.rename"), QString::number(id), MyCmd2_21.rowsAffected(),
                   audit::change(QStringLiteral("subject"), Q2_21.asString(QStringLiteral("subject")),
                                 dialog->etjob_subject->text())});
    if (!Q2_21.refresh())
        showDatabaseError(Q2_21.lastError());
}

void TfmViewJob::bnRefreshClick()
{
    G21->postEdits();
    const bool ok = Q2_21.isOpen() ? Q2_21.refresh() : Query();
    if (!ok)
        showDatabaseError(Q2_21.lastError());
}

void TfmViewJob::bnViewCallDataClick()
{
    if (!S1->isActive() || Q2_21.recNo() < 0 || !fmViewCallData)
        return;
    G21->postEdits();
    fmViewCallData->openJob(static_cast<int>(Q2_21.asInteger(QStringLiteral("Id"))),
                            QStringLiteral("자료내역[순번 %1]").arg(currentPosition()));
}

void TfmViewJob::bnAnalyClick()
{
    if (!S1->isActive() || Q2_21.recNo() < 0 || !fmViewCallInfor)
        return;
    G21->postEdits();
    fmViewCallInfor->openJob(static_cast<int>(Q2_21.asInteger(QStringLiteral("Id"))),
                             QStringLiteral("자료분석[순번 %1]").arg(currentPosition()));
}
