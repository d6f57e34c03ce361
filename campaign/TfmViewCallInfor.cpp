/*
 * Builds a non-modal window that groups one job's calldata rows by result code. Each row shows the
 * result's name, its count, its share of the total as a drawn bar, and a tick column for choosing
 * groups. Query fills the static grid from a GROUP BY sorted by code. Ticking a row sums the
 * ticked counts into lbCounter and into the tag of the save button, which selectedCount reads back
 * for the confirmation texts. The three buttons act on the ticked codes that codeList joins: they
 * delete those rows, reset them to be called again, or write their numbers to a text file.
 * Deleting and resetting write an audit row and reload. filling_ keeps a refill from being taken
 * for the operator's ticks.
 */
#include "campaign/TfmViewCallInfor.h"

#include "audit/Audit.h"

#include "core/Windows.h"
#include "platform/grid/NumberMask.h"
#include "platform/grid/StaticGrid.h"
#include "platform/text/TextWriter.h"
#include "platform/ui/Prompt.h"
#include "platform/ui/Tag.h"
#include "reports/TextExport.h"
#include "session/Session.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QShowEvent>
#include <QStyledItemDelegate>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace {

// Raw numbers are stored beside the displayed text, so sums and bars never parse formatted text
// such as "1,234" or "38%".
constexpr int ValueRole = Qt::UserRole; // the raw number behind a cell's text

// A solid bar from 0 to 100 filled to the cell's share, the whole percent written
// inside it in black.
class ShareBarDelegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter *painter, const QStyleOptionViewItem &option,
               const QModelIndex &index) const override
    {
        // The cell's text is taken out before the style draws it, so the background and selection
        // are drawn without text. The bar then goes on top, and the text last, over the bar.
        QStyleOptionViewItem opt = option;
        initStyleOption(&opt, index);
        const QString text = opt.text;
        opt.text.clear();
        QStyle *style = opt.widget ? opt.widget->style() : nullptr;
        if (style)
            style->drawControl(QStyle::CE_ItemViewItem, &opt, painter, opt.widget);
        // The share is clamped to 0..100.
        const double share = std::clamp(index.data(ValueRole).toDouble(), 0.0, 100.0);
        painter->save();
        const QRect whole = option.rect.adjusted(1, 2, -2, -3);
        painter->setPen(QColor(128, 128, 128));
        painter->setBrush(Qt::white);
        painter->drawRect(whole);
        QRect filled = whole.adjusted(1, 1, 0, 0);
        // The filled part starts one pixel inside the border and is 1 pixel narrower than the
        // frame. For a cell 104 wide, whole is 101 wide and 37.5 gives lround(0.375 × 100) = 38
        // pixels.
        filled.setWidth(static_cast<int>(std::lround(share / 100.0 * (whole.width() - 1))));
        painter->fillRect(filled, QColor(0, 120, 215));
        painter->setPen(Qt::black);
        painter->drawText(whole, Qt::AlignCenter, text);
        painter->restore();
    }
};

} // namespace

TfmViewCallInfor::TfmViewCallInfor(session::Session &session, QWidget *parent)
    : QDialog(parent,
              Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                  Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint)
    , session_(session)
    , Q2_31(&session.connection())
    , MyCmd12_21(&session.connection())
{
    setObjectName(QStringLiteral("fmViewCallInfor"));
    setWindowTitle(QStringLiteral("자료분석")); // the job list sets the job's own caption
    // The window is non-modal, so openJob can point an open window at another job.
    setModal(false);

    auto *pnTop = new QFrame(this);
    pnTop->setObjectName(QStringLiteral("pnTop"));
    pnTop->setFixedHeight(44);
    auto *top = new QHBoxLayout(pnTop);
    top->setContentsMargins(8, 4, 4, 4);
    top->setSpacing(1);
    auto *caption = new QLabel(QStringLiteral("내역"), pnTop);
    caption->setStyleSheet(QStringLiteral("font-weight: bold;"));
    top->addWidget(caption);
    top->addStretch();
    auto button = [pnTop, top](const char *name, const QString &text, const QString &hint) {
        auto *b = new QPushButton(text, pnTop);
        b->setObjectName(QString::fromLatin1(name));
        b->setFixedSize(80, 36);
        b->setFlat(true);
        b->setToolTip(hint);
        top->addWidget(b);
        return b;
    };
    LMDSpeedButton1 = button("LMDSpeedButton1", QStringLiteral("선택삭제"),
                             QStringLiteral("선택한 결과 전화번호 삭제"));
    bnClearCalled = button("bnClearCalled", QStringLiteral("선텍재콜"),
                           QStringLiteral("선택한 결과 전화번호 재콜하도록 설정"));
    bnSaveToTextFile = button("bnSaveToTextFile", QStringLiteral("선택출력"),
                              QStringLiteral("선택한 결과 전화번호 저장"));
    // The save button's tag holds the ticked row count; it starts at 0 until the first fill sets
    // it.
    bnSaveToTextFile->setProperty(ui::TagProperty, 0);

    G21 = new grid::StaticGrid(0, ColumnCount, this);
    G21->setObjectName(QStringLiteral("G21"));
    G21->setHeaderHeight(26);
    G21->setUniformRowHeight(22);
    G21->setStyleSheet(QStringLiteral("QTableView { gridline-color: silver; }"));
    G21->setColumn(ColNo, QStringLiteral("순번"), Qt::AlignCenter);
    // The hidden code column holds each group's result code, which codeList reads back.
    G21->setColumn(ColCode, QString(), Qt::AlignRight);
    G21->setColumn(ColCaption, QStringLiteral("결과명"), Qt::AlignCenter);
    G21->setColumn(ColCount, QStringLiteral("건수"), Qt::AlignRight, QStringLiteral("#,0"));
    G21->setColumn(ColShare, QStringLiteral("점유율"), Qt::AlignCenter);
    G21->setColumn(ColTick, QStringLiteral("선택"), Qt::AlignCenter);
    G21->setCheckColumn(ColTick);
    G21->setColumnHidden(ColCode, true);
    QHeaderView *header = G21->horizontalHeader();
    header->setSectionResizeMode(ColNo, QHeaderView::Fixed);
    G21->setColumnWidth(ColNo, 60);
    header->setSectionResizeMode(ColCaption, QHeaderView::Stretch);
    G21->setColumnWidth(ColCount, 70);
    G21->setColumnWidth(ColShare, 110);
    G21->setColumnWidth(ColTick, 60);
    // The share column is drawn by the bar delegate and not as plain text.
    G21->setItemDelegateForColumn(ColShare, new ShareBarDelegate(G21));

    auto *pnBottom = new QFrame(this);
    pnBottom->setObjectName(QStringLiteral("pnBottom"));
    pnBottom->setFixedHeight(26);
    auto *bottom = new QHBoxLayout(pnBottom);
    bottom->setContentsMargins(0, 0, 0, 0);
    lbCounter = new QLabel(QStringLiteral("0"), pnBottom);
    lbCounter->setObjectName(QStringLiteral("lbCounter"));
    lbCounter->setAlignment(Qt::AlignCenter);
    bottom->addWidget(lbCounter);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(pnTop);
    layout->addWidget(G21, 1);
    layout->addWidget(pnBottom);
    setFixedSize(442, 506);
    // With a parent, the fixed-size window is centred on it; without one, it keeps its default
    // place.
    if (parent)
        move(parent->geometry().center() - QPoint(width() / 2, height() / 2));

    // itemChanged also fires for cells that Query writes; onItemChanged ignores those.
    connect(G21, &QTableWidget::itemChanged, this, &TfmViewCallInfor::onItemChanged);
    connect(LMDSpeedButton1, &QPushButton::clicked, this, &TfmViewCallInfor::bnDeleteNumberClick);
    connect(bnClearCalled, &QPushButton::clicked, this, &TfmViewCallInfor::bnClearCalledClick);
    connect(bnSaveToTextFile, &QPushButton::clicked, this,
            &TfmViewCallInfor::bnSaveToTextFileClick);
}

TfmViewCallInfor::~TfmViewCallInfor() = default;

void TfmViewCallInfor::openJob(int id, const QString &caption)
{
    jobId = id;
    setWindowTitle(caption);
    // When the window is already visible, no show event comes, so FormShow is called directly to
    // reload for the new job. Otherwise show() triggers it through showEvent.
    if (isVisible())
        FormShow();
    else
        show();
    raise();
    activateWindow();
}

void TfmViewCallInfor::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    if (!event->spontaneous())
        FormShow();
}

void TfmViewCallInfor::hideEvent(QHideEvent *event)
{
    QDialog::hideEvent(event);
    if (!event->spontaneous())
        FormClose();
}

void TfmViewCallInfor::FormShow()
{
    G21->setRowCount(0);
    Query();
    lbCounter->setText(QStringLiteral("0"));
}

void TfmViewCallInfor::FormClose()
{
    Q2_31.clear();
}

void TfmViewCallInfor::Query()
{
    // One row per result code, with its count and the item of the matching result row. A code with
    // no matching result row has no caption and is later shown as "미호출".
    Q2_31.setSql(QStringLiteral("SELECT result,(SELECT item FROM result R WHERE R.Id=C.result) "
                                "resultstr,count(*) cnt FROM calldata C WHERE jobindex=? GROUP "
                                "BY result;"),
                 {jobId});
    const bool ok = Q2_31.open();

    struct Group
    {
        qint64 code;
        QString caption;
        qint64 count;
    };
    QVector<Group> groups;
    qint64 total = 0;
    if (ok) {
        // Field positions are looked up once, then each record is read by position.
        const int code = Q2_31.fieldIndex(QStringLiteral("result"));
        const int text = Q2_31.fieldIndex(QStringLiteral("resultstr"));
        const int cnt = Q2_31.fieldIndex(QStringLiteral("cnt"));
        for (int row = 0; row < Q2_31.recordCount(); ++row) {
            Group g {Q2_31.text(row, code).toLongLong(), Q2_31.text(row, text),
                     Q2_31.text(row, cnt).toLongLong()};
            if (g.caption.isEmpty())
                g.caption = QStringLiteral("미호출");
            // The total is the sum of all group counts and is the denominator of every share.
            total += g.count;
            groups.append(g);
        }
    }
    // Shown in the order of the codes, whatever order the server grouped them in.
    std::stable_sort(groups.begin(), groups.end(),
                     [](const Group &a, const Group &b) { return a.code < b.code; });

    // filling_ stays set while cells are written, so the itemChanged signals from setText and
    // setCheck do not re-sum half-filled rows.
    filling_ = true;
    // Setting the row count to 0 first drops every old item, so no cell from the previous job
    // survives into a row that is reused.
    G21->setRowCount(0);
    G21->setRowCount(static_cast<int>(groups.size()));
    for (int row = 0; row < groups.size(); ++row) {
        const Group &g = groups.at(row);
        G21->setText(row, ColNo, QString::number(row + 1));
        G21->setText(row, ColCode, QString::number(g.code));
        G21->setText(row, ColCaption, g.caption);
        G21->setNumber(row, ColCount, g.count);
        G21->item(row, ColCount)->setData(ValueRole, g.count);
        // For example, groups of 30 and 10 give 75 and 25. A share of 1 in 8 is 12.5, which
        // nearbyint shows as "12%" under the default round-to-even mode, while ValueRole keeps
        // 12.5 for the bar. With no rows, every share is 0.
        const double share = total > 0 ? double(g.count) / double(total) * 100.0 : 0.0;
        G21->setText(row, ColShare,
                     QStringLiteral("%1%").arg(static_cast<qint64>(std::nearbyint(share))));
        G21->item(row, ColShare)->setData(ValueRole, share);
        G21->setCheck(row, ColTick, false);
    }
    filling_ = false;
    // The query's rows are released once copied, since the grid now holds everything shown.
    Q2_31.clear();
    // Every row starts unticked, so nothing is selected after a reload.
    setSelectedCount(0);
    if (!ok)
        ui::Prompt::current().standardError(this, Q2_31.lastError().message,
                                            Q2_31.lastError().statement);
}

void TfmViewCallInfor::onItemChanged(QTableWidgetItem *item)
{
    // Only changes to the tick column outside a fill re-sum the selection.
    if (!filling_ && item && item->column() == ColTick)
        NxCheckBoxColumn1Change();
}

void TfmViewCallInfor::NxCheckBoxColumn1Change()
{
    // The sum counts rows, not groups. Ticking the groups of 30 and 10 gives 40.
    qint64 sum = 0;
    for (int row = 0; row < G21->rowCount(); ++row) {
        const QTableWidgetItem *tick = G21->item(row, ColTick);
        if (tick && tick->checkState() == Qt::Checked)
            sum += G21->item(row, ColCount)->data(ValueRole).toLongLong();
    }
    setSelectedCount(sum);
}

void TfmViewCallInfor::setSelectedCount(qint64 count)
{
    lbCounter->setText(grid::withThousands(count));
    // The count is kept in the save button's tag for selectedCount. Saving is enabled only when
    // the count is positive.
    bnSaveToTextFile->setProperty(ui::TagProperty, count);
    bnSaveToTextFile->setEnabled(count > 0);
}

qint64 TfmViewCallInfor::selectedCount() const
{
    return bnSaveToTextFile->property(ui::TagProperty).toLongLong();
}

QString TfmViewCallInfor::codeList() const
{
    // Codes of the ticked rows, in grid order, joined by commas (for example "0,3,7"); the result
    // is empty when nothing is ticked. FIND_IN_SET matches result against each element of this
    // list.
    QStringList codes;
    for (int row = 0; row < G21->rowCount(); ++row) {
        const QTableWidgetItem *tick = G21->item(row, ColTick);
        if (tick && tick->checkState() == Qt::Checked)
            codes << G21->text(row, ColCode);
    }
    return codes.join(QLatin1Char(','));
}

void TfmViewCallInfor::bnDeleteNumberClick()
{
    ui::Prompt &prompt = ui::Prompt::current();
    if (!prompt.confirm(this,
                        QStringLiteral("정말로 선택한 %1 건의 전화번호를 삭제하시겠습니까?")
                            .arg(selectedCount())))
        return;
    const QString codes = codeList();
    if (!codes.isEmpty() &&
        !MyCmd12_21.execute(QStringLiteral("DELETE FROM calldata WHERE jobindex=? AND "
                                           "FIND_IN_SET(result,?)>0;"),
                            {jobId, codes}))
        prompt.standardError(this, MyCmd12_21.lastError().message,
                             MyCmd12_21.lastError().statement);
    else if (!codes.isEmpty())
        audit::record(MyCmd12_21.connection(),
                      {QStringLiteral("calldata.delete"), QString::number(jobId),
                       MyCmd12_21.rowsAffected(), QStringLiteral("results=") + codes});
    // Reloading after success or failure clears every tick and shows the new counts.
    Query();
}

void TfmViewCallInfor::bnClearCalledClick()
{
    ui::Prompt &prompt = ui::Prompt::current();
    if (!prompt.confirm(this,
                        QStringLiteral("정말로 선택한 %1 건의 전화번호를 제콜하시겠습니까?")
                            .arg(selectedCount())))
        return;
    const QString codes = codeList();
    // Reset rows get result 0, so after the reload they appear in the code-0 group.
    if (!codes.isEmpty() &&
        !MyCmd12_21.execute(QStringLiteral("UPDATE calldata SET called=0,callcnt=0,result=0 "
                                           "WHERE  jobindex=? AND FIND_IN_SET(result,?)>0;"),
                            {jobId, codes}))
        prompt.standardError(this, MyCmd12_21.lastError().message,
                             MyCmd12_21.lastError().statement);
    else if (!codes.isEmpty())
        audit::record(MyCmd12_21.connection(),
                      {QStringLiteral("calldata.recall"), QString::number(jobId),
                       MyCmd12_21.rowsAffected(), QStringLiteral("results=") + codes});
    Query();
}

void TfmViewCallInfor::bnSaveToTextFileClick()
{
    gridexport::TextExportTexts texts;
    texts.question =
        QStringLiteral("정말로 선택한 %1 건의 전화번호를 저장하시겠습니까?").arg(selectedCount());
    texts.dialogTitle = QStringLiteral("텍스트 저장");
    texts.proposedName = QStringLiteral("전화번호.txt");
    const QString codes = codeList();
    // Nothing ticked gives an empty file.
    gridexport::exportText(
        this, texts,
        [this, &codes](text::TextWriter &out, QString *error) {
            if (codes.isEmpty())
                return true;
            // Q2_31 can be reused here because Query cleared it after filling the grid.
            Q2_31.setSql(QStringLiteral("SELECT number FROM calldata WHERE jobindex=? AND "
                                        "FIND_IN_SET(result,?)>0;"),
                         {jobId, codes});
            const bool ok = Q2_31.open();
            // Each number is written on its own line from the first column, in the order the
            // server returns them.
            for (int row = 0; row < Q2_31.recordCount(); ++row)
                out.writeLine(Q2_31.text(row, 0));
            // The error carries the message and the statement on two lines; returning false tells
            // exportText the writing failed.
            if (!ok)
                *error =
                    Q2_31.lastError().message + QLatin1Char('\n') + Q2_31.lastError().statement;
            // The rows are released once written, as after Query.
            Q2_31.clear();
            return ok;
        },
        session_);
}
