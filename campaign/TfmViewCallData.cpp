/*
 * Builds a modal window that lists every calldata row of one job in a database-bound grid, with a
 * button that sets every row of the job to be called again and a button that saves the list. When
 * the program shows the window, Query first counts the job's dialled rows to decide whether the
 * recall button is enabled, then opens the whole list through Q3_31, which S1 binds to G21. Hiding
 * the window clears the query and disables S1. Recall runs its UPDATE through MyCmd3_31, writes an
 * audit row and reads the list again; saving asks fmSaveAs whether to write a spreadsheet or a
 * text file.
 */
#include "campaign/TfmViewCallData.h"

#include "audit/Audit.h"

#include "core/Windows.h"
#include "platform/grid/DataSource.h"
#include "platform/grid/DbGrid.h"
#include "platform/grid/RecordPositionLabel.h"
#include "platform/ui/Prompt.h"
#include "reports/PrintGrid.h"
#include "reports/TextExport.h"
#include "reports/TfmSaveAs.h"
#include "session/Session.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QShowEvent>
#include <QVBoxLayout>

TfmViewCallData::TfmViewCallData(session::Session &session, QWidget *parent)
    : QDialog(parent,
              Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                  Qt::WindowCloseButtonHint)
    , session_(session)
    , Q3_31(&session.connection())
    , MyCmd3_31(&session.connection())
{
    setObjectName(QStringLiteral("fmViewCallData"));
    setWindowTitle(QStringLiteral("자료내역")); // the job list sets the job's own caption
    setModal(true);

    S1 = new grid::DataSource(&Q3_31, this);
    S1->setObjectName(QStringLiteral("S1"));
    // S1 starts disabled, so the grid is not bound to anything until Query has opened the list.
    S1->setEnabled(false);

    pnTop = new QFrame(this);
    pnTop->setObjectName(QStringLiteral("pnTop"));
    pnTop->setFixedHeight(44);
    auto *top = new QHBoxLayout(pnTop);
    top->setContentsMargins(8, 4, 4, 4);
    top->setSpacing(1);
    auto *caption = new QLabel(QStringLiteral("내역"), pnTop);
    caption->setStyleSheet(QStringLiteral("font-weight: bold;"));
    top->addWidget(caption);
    top->addStretch();
    // Each top-bar button is flat and 80 by 36, and is added after the stretch, so the buttons sit
    // at the right end in the order they are made.
    auto button = [this, top](const char *name, const QString &text, const QString &hint) {
        auto *b = new QPushButton(text, pnTop);
        b->setObjectName(QString::fromLatin1(name));
        b->setFixedSize(80, 36);
        b->setFlat(true);
        b->setToolTip(hint);
        top->addWidget(b);
        return b;
    };
    bnClearCalled = button("bnClearCalled", QStringLiteral("전체재콜"),
                           QStringLiteral("전체 전화번호를 재콜하도록 설정"));
    bnSaveFile = button("bnSaveFile", QStringLiteral("자료저장"), QStringLiteral("전체자료 저장"));

    using grid::Column;
    G21 = new grid::DbGrid(this);
    G21->setObjectName(QStringLiteral("G21"));
    G21->setHeaderHeight(24);
    G21->setDefaultRowHeight(22);
    G21->setStyleSheet(QStringLiteral("QTableView { gridline-color: silver; }"));
    G21->setEditTriggers(QAbstractItemView::NoEditTriggers);
    G21->addColumn(Column::rowNumber(QStringLiteral("순번"), 60));
    G21->addColumn(Column::text(QStringLiteral("number"), QStringLiteral("전화번호[A열]"), 100)
                       .align(Qt::AlignCenter));
    G21->addColumn(Column::text(QStringLiteral("infor1"), QStringLiteral("내용1[B열]"), 150)
                       .align(Qt::AlignCenter));
    G21->addColumn(Column::text(QStringLiteral("infor2"), QStringLiteral("내용2[C열]"), 150)
                       .align(Qt::AlignCenter));
    G21->addColumn(Column::text(QStringLiteral("infor3"), QStringLiteral("내용3[D열]"), 150)
                       .align(Qt::AlignCenter));
    G21->addColumn(Column::text(QStringLiteral("infor4"), QStringLiteral("내용4[E열]"))
                       .align(Qt::AlignCenter)
                       .fill());
    G21->addColumn(Column::checkBox(QStringLiteral("called"), QStringLiteral("호출"), 50));
    G21->addColumn(
        Column::number(QStringLiteral("callcnt"), QStringLiteral("호출횟수"), QString(), 70));
    G21->setDataSource(S1);

    pnBottom = new QFrame(this);
    pnBottom->setObjectName(QStringLiteral("pnBottom"));
    pnBottom->setFixedHeight(26);
    auto *bottom = new QHBoxLayout(pnBottom);
    bottom->setContentsMargins(0, 0, 0, 0);
    lbCounter = new grid::RecordPositionLabel(pnBottom);
    lbCounter->setObjectName(QStringLiteral("lbCounter"));
    lbCounter->setAlignment(Qt::AlignCenter);
    lbCounter->setDataSource(S1);
    bottom->addWidget(lbCounter);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(pnTop);
    layout->addWidget(G21, 1);
    layout->addWidget(pnBottom);

    resize(981, 670);
    // The window is centred in the screen's available area; with no screen it stays where it was
    // put.
    if (const QScreen *s = screen()) {
        const QRect r = s->availableGeometry();
        move(r.center() - QPoint(width() / 2, height() / 2));
    }

    // A list that stops arriving half-way keeps the rows that came and says why.
    connect(&Q3_31, &db::Query::loaded, this, [this] {
        // Errors are checked when loading ends because a streamed read can fail after the grid
        // already shows rows; those rows stay and the message box gives the error and its
        // statement.
        if (Q3_31.lastError().isSet())
            ui::Prompt::current().standardError(this, Q3_31.lastError().message,
                                                Q3_31.lastError().statement);
    });
    connect(bnClearCalled, &QPushButton::clicked, this, &TfmViewCallData::bnClearCalledClick);
    connect(bnSaveFile, &QPushButton::clicked, this, &TfmViewCallData::bnSaveFileClick);
}

TfmViewCallData::~TfmViewCallData() = default;

void TfmViewCallData::openJob(int jobId, const QString &caption)
{
    // ViewJobId must be set before showModal, because showing the window runs FormShow and Query,
    // which read it.
    ViewJobId = jobId;
    setWindowTitle(caption);
    ui::Prompt::current().showModal(this);
}

void TfmViewCallData::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // Only a show the program asks for reloads the list; a spontaneous show from the window system
    // runs no query.
    if (!event->spontaneous())
        FormShow();
}

void TfmViewCallData::hideEvent(QHideEvent *event)
{
    QDialog::hideEvent(event);
    // Likewise, only a hide the program asks for frees the rows and unbinds the grid.
    if (!event->spontaneous())
        FormClose();
}

void TfmViewCallData::FormShow()
{
    Query();
}

void TfmViewCallData::FormClose()
{
    Q3_31.clear();
    S1->setEnabled(false);
}

void TfmViewCallData::Query()
{
    // S1 stays disabled while the SQL changes from the count to the list, so the grid never binds
    // to the count row.
    S1->setEnabled(false);
    // The count is read whole, unstreamed, so its cnt can be read straight after open; only the
    // list that follows is streamed.
    Q3_31.setStreamed(false);
    Q3_31.setSql(QStringLiteral("SELECT COUNT(*) cnt FROM calldata WHERE jobIndex=? AND called=1;"),
                 {ViewJobId});
    bool ok = Q3_31.open();
    // The recall button is enabled only when the count was read and at least one of the job's rows
    // has called=1. A job with nothing dialled yet keeps it disabled.
    bnClearCalled->setEnabled(ok && Q3_31.asInteger(QStringLiteral("cnt")) > 0);
    if (ok) {
        // A long list arrives while the grid already shows its first rows; the shared
        // connection stays free for the main window meanwhile.
        Q3_31.setStreamed(true);
        Q3_31.setSql(QStringLiteral("SELECT * FROM calldata WHERE jobIndex=? ORDER BY Id;"),
                     {ViewJobId});
        ok = Q3_31.open();
    }
    // S1 is enabled again whether or not the reads worked, so the grid shows whatever the query
    // holds.
    S1->setEnabled(true);
    // The error comes from whichever read failed. When the count fails, the list is not read at
    // all.
    if (!ok)
        ui::Prompt::current().standardError(this, Q3_31.lastError().message,
                                            Q3_31.lastError().statement);
}

void TfmViewCallData::bnClearCalledClick()
{
    ui::Prompt &prompt = ui::Prompt::current();
    if (!prompt.confirm(this, QStringLiteral("정말로 모든 전화번호를 재콜하도록 하시겠습니까?")))
        return;
    // Every row of the job gets called, callcnt and result set to 0. On success the audit row
    // records the rows affected with the scope "all".
    if (!MyCmd3_31.execute(
            QStringLiteral("UPDATE calldata SET called=0,callcnt=0,result=0 WHERE jobIndex=?;"),
            {ViewJobId}))
        prompt.standardError(this, MyCmd3_31.lastError().message, MyCmd3_31.lastError().statement);
    else
        audit::record(MyCmd3_31.connection(), {QStringLiteral("calldata.recall"),
                                               QString::number(ViewJobId),
                                               MyCmd3_31.rowsAffected(), QStringLiteral("all")});
    // The list is read again after success or failure, so the grid and the recall button match the
    // database.
    Query();
}

void TfmViewCallData::bnSaveFileClick()
{
    // Nothing happens when fmSaveAs does not exist or the operator does not accept it.
    if (!fmSaveAs || ui::Prompt::current().showModal(fmSaveAs) != QDialog::Accepted)
        return;
    // A spreadsheet is written when rbExcel is ticked; any other choice writes text.
    if (fmSaveAs->rbExcel->isChecked())
        SaveToExcelFile();
    else
        SaveToTextFile();
}

void TfmViewCallData::SaveToExcelFile()
{
    // The spreadsheet is written only after the operator confirms; PrintGrid receives both the
    // data source and the grid.
    if (!ui::Prompt::current().confirm(this, QStringLiteral("전체 자료를 엑셀 저장하시겠습니까?")))
        return;
    reports::PrintGrid(session_, S1, G21);
}

void TfmViewCallData::SaveToTextFile()
{
    gridexport::TextExportTexts texts;
    texts.dialogTitle = QStringLiteral("텍스트화일 저장");
    texts.proposedName = QStringLiteral("자료내역.txt");
    texts.detach = S1;
    // Every row of the list in order, whatever row is selected; the current record
    // does not move. A list still arriving is read to its end first.
    gridexport::exportText(
        this, texts,
        gridexport::fieldLines(&Q3_31,
                               {QStringLiteral("number"), QStringLiteral("infor1"),
                                QStringLiteral("infor2"), QStringLiteral("infor3"),
                                QStringLiteral("infor4"), QStringLiteral("called"),
                                QStringLiteral("callcnt")}),
        session_);
}
