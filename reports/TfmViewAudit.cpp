/*
 * Shows the audit rows of a period in a grid. The streamed query Q2_21 feeds S1, which drives both
 * the grid and the record counter, while Q2_31 serves as scratch for the filter lists and the
 * period presets. A non-spontaneous show resets the dates to today, fills the filters and reads
 * the list. The search button refills the filters and rereads; choosing a filter rereads at once,
 * while choosing a period only moves the pickers. Closing clears Q2_21. The spreadsheet export
 * goes through the grid, and the text export reads Q2_21 directly with S1 detached.
 */
#include "reports/TfmViewAudit.h"

#include "audit/Audit.h"
#include "platform/grid/Column.h"
#include "platform/grid/DbGrid.h"
#include "platform/grid/NumberMask.h"
#include "platform/grid/RecordPositionLabel.h"
#include "platform/text/TextWriter.h"
#include "platform/ui/Prompt.h"
#include "reports/PeriodPresets.h"
#include "reports/PrintGrid.h"
#include "reports/ReportTop.h"
#include "reports/TextExport.h"
#include "session/Session.h"

#include <QComboBox>
#include <QDateEdit>
#include <QFrame>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QShowEvent>
#include <QVBoxLayout>

namespace {
// One variant is used for both the period panel and SetTerm, so the preset list and the dates it
// yields stay matched.
constexpr auto AuditVariant = reports::PresetVariant::A;
const QString All = QStringLiteral("전체");
// Values a filter lists at most (operators and action codes are a few dozen).
constexpr int MaxFilterChoices = 1000;
// The order here is the column order of the text export; the action and detail positions are
// looked up in it by name.
const QStringList ExportFields = {QStringLiteral("at"),     QStringLiteral("operator"),
                                  QStringLiteral("console"), QStringLiteral("action"),
                                  QStringLiteral("target"), QStringLiteral("rows"),
                                  QStringLiteral("detail")};

QComboBox *filterBox(QWidget *parent, const char *name, const QString &caption, QHBoxLayout *bar)
{
    auto *label = new QLabel(caption, parent);
    auto *box = new QComboBox(parent);
    box->setObjectName(QString::fromLatin1(name));
    // With AdjustToMinimumContentsLengthWithIcon the box is sized for about 8 characters, whatever
    // it holds.
    box->setMinimumContentsLength(8);
    box->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    // As the label's buddy, the box takes the focus when the label is activated.
    label->setBuddy(box);
    bar->addWidget(label);
    bar->addWidget(box);
    return box;
}
} // namespace

namespace {
// The text export's lines: the fields tab-separated, the action and the detail in Korean
// as the window shows them.
gridexport::LineCollector exportLines(db::Query *query)
{
    return [query](text::TextWriter &out, QString *error) {
        // Same pattern as fieldLines: read to the end, write what arrived, and report the break.
        const bool complete = query->fetchAll();
        QList<int> columns;
        for (const QString &f : ExportFields)
            columns.append(query->fieldIndex(f));
        const int action = ExportFields.indexOf(QStringLiteral("action"));
        const int detail = ExportFields.indexOf(QStringLiteral("detail"));
        for (int r = 0; r < query->recordCount(); ++r) {
            QStringList fields;
            for (qsizetype i = 0; i < columns.size(); ++i) {
                const QString value = columns[i] < 0 ? QString() : query->text(r, columns[i]);
                // Only the action and detail columns are translated; the other fields are written
                // as read, then joined with tabs.
                fields << (i == action       ? audit::actionCaption(value)
                               : i == detail ? audit::detailText(value)
                                             : value);
            }
            out.writeLineUtf8(fields.join(u'\t').toUtf8());
        }
        if (!complete && error)
            *error = query->lastError().message;
        return complete;
    };
}
} // namespace

// Initialised in declaration order: both queries use the session's connection, and S1 is built
// over Q2_21.
TfmViewAudit::TfmViewAudit(session::Session &session, QWidget *parent)
    : QDialog(parent)
    , Q2_21(&session.connection())
    , Q2_31(&session.connection())
    , S1(&Q2_21)
    , session_(session)
{
    setObjectName(QStringLiteral("fmViewAudit"));
    setWindowTitle(QStringLiteral("작업기록"));
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowCloseButtonHint);

    const reports::ReportTop top = reports::buildReportTop(this, lbTitle, 4);
    QVBoxLayout *layout = top.layout;
    QFrame *toolbar = top.toolbar;
    QHBoxLayout *bar = top.bar;
    cbOperator = filterBox(toolbar, "cbOperator", QStringLiteral("작업자"), bar);
    cbAction = filterBox(toolbar, "cbAction", QStringLiteral("작업"), bar);
    // buildPeriodPanel creates cbTerm, dpFrom, dpTo and bnSearch through its reference parameters;
    // they are used below.
    bar->addWidget(reports::buildPeriodPanel(toolbar, AuditVariant, cbTerm, dpFrom, dpTo, bnSearch));
    bnSaveToExcel = new QPushButton(QStringLiteral("엑셀출력"), toolbar);
    bnSaveToExcel->setObjectName(QStringLiteral("bnSaveToExcel"));
    bnSaveToExcel->setToolTip(QStringLiteral("전체자료를 엑셀로 출력합니다."));
    bar->addWidget(bnSaveToExcel);
    bnSaveToTextFile = new QPushButton(QStringLiteral("자료저장"), toolbar);
    bnSaveToTextFile->setObjectName(QStringLiteral("bnSaveToTextFile"));
    bar->addWidget(bnSaveToTextFile);

    G21 = new grid::DbGrid(this);
    G21->setObjectName(QStringLiteral("G21"));
    G21->setMultiSelect(true);
    G21->setHeaderHeight(24);
    G21->setDefaultRowHeight(22);
    using grid::Column;
    G21->addColumn(Column::rowNumber(QStringLiteral("#"), 60).align(Qt::AlignCenter));
    G21->addColumn(
        Column::text(QStringLiteral("at"), QStringLiteral("일시"), 140).align(Qt::AlignCenter));
    G21->addColumn(Column::text(QStringLiteral("operator"), QStringLiteral("작업자"), 80));
    G21->addColumn(Column::text(QStringLiteral("console"), QStringLiteral("콘솔"), 90));
    // The action and the detail as the operator reads them (the table keeps the codes);
    // shown, and written to the workbook, in Korean.
    G21->addColumn(Column::computed(
        QStringLiteral("작업"),
        [](const db::Query &q, int row) {
            // The field index is looked up for each cell drawn.
            return audit::actionCaption(q.text(row, q.fieldIndex(QStringLiteral("action"))));
        },
        110));
    G21->addColumn(Column::text(QStringLiteral("target"), QStringLiteral("대상"), 110));
    // Empty where no count applies (NULL), not 0.
    G21->addColumn(
        Column::number(QStringLiteral("rows"), QStringLiteral("건수"), QStringLiteral("#,0"), 70)
            .align(Qt::AlignRight | Qt::AlignVCenter)
            .withDisplay([](const db::Query &q, int row) {
                const int column = q.fieldIndex(QStringLiteral("rows"));
                // A NULL count shows empty; otherwise the text is formatted with the "#,0" mask.
                return q.isNull(row, column)
                    ? QString()
                    : grid::formatNumberText(q.text(row, column), QStringLiteral("#,0"));
            }));
    G21->addColumn(Column::computed(
                       QStringLiteral("내용"),
                       [](const db::Query &q, int row) {
                           return audit::detailText(
                               q.text(row, q.fieldIndex(QStringLiteral("detail"))));
                       },
                       300)
                       .fill());
    // The grid and the counter share S1, so the counter follows the grid's current record.
    G21->setDataSource(&S1);
    layout->addWidget(G21, 1);

    lbCounter = new grid::RecordPositionLabel(this);
    lbCounter->setObjectName(QStringLiteral("lbCounter"));
    lbCounter->setAlignment(Qt::AlignCenter);
    lbCounter->setDataSource(&S1);
    lbCounter->setMinimumHeight(22);
    layout->addWidget(lbCounter);

    resize(1000, 682);
    // Centred on the primary screen, if there is one.
    if (const QScreen *screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());

    // activated fires only on the user's choice, so setCurrentIndex() in FormShow and FillFilters
    // does not trigger these slots.
    connect(cbTerm, &QComboBox::activated, this, &TfmViewAudit::cbTermChange);
    connect(bnSearch, &QPushButton::clicked, this, &TfmViewAudit::bnSearchClick);
    connect(cbOperator, &QComboBox::activated, this, &TfmViewAudit::Query);
    connect(cbAction, &QComboBox::activated, this, &TfmViewAudit::Query);
    connect(bnSaveToExcel, &QPushButton::clicked, this, &TfmViewAudit::bnSaveToExcelClick);
    connect(bnSaveToTextFile, &QPushButton::clicked, this, &TfmViewAudit::bnSaveToTextFileClick);

    // A year of changes can be a million rows: the first ones show at once.
    Q2_21.setStreamed(true);
}

TfmViewAudit::~TfmViewAudit() = default;

void TfmViewAudit::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // Spontaneous shows, such as restoring from the task bar, keep the dates, filters and rows as
    // they were.
    if (!event->spontaneous())
        FormShow();
}

void TfmViewAudit::reject()
{
    // Esc and the close button both arrive here, so the streamed rows are dropped on every close.
    FormClose();
    QDialog::reject();
}

void TfmViewAudit::FormShow()
{
    const QDate today = QDate::currentDate();
    dpFrom->setDate(today);
    dpTo->setDate(today);
    // The preset goes back to the first entry without SetTerm; the pickers were already set to
    // today above.
    cbTerm->setCurrentIndex(0);
    FillFilters();
    Query();
}

void TfmViewAudit::FormClose()
{
    Q2_21.clear();
}

void TfmViewAudit::FillFilters()
{
    // Each list from its index, one value after the other: a seek per value, where
    // SELECT DISTINCT may read the whole index when the table's statistics are behind
    // (a million rows, a few operators). The choice made before stays when it is still
    // there.
    // Each choice carries the stored value as its data; actions show their caption.
    auto fill = [this](QComboBox *box, const QString &column) {
        // The stored value, not the text, is remembered, since an action item shows its caption.
        // Index 0 (All) remembers nothing.
        const QString chosen = box->currentIndex() > 0 ? box->currentData().toString() : QString();
        const bool captions = box == cbAction;
        box->clear();
        box->addItem(All);
        Q2_31.setSql(QStringLiteral("SELECT MIN(`%1`) FROM audit;").arg(column));
        // An empty table, or a NULL minimum, leaves only All in the list.
        bool more = Q2_31.open() && Q2_31.recordCount() > 0 && !Q2_31.isNull(0, 0);
        QString value = more ? Q2_31.text(0, 0) : QString();
        // At most MaxFilterChoices values are added; the loop ends sooner when no greater value
        // exists or a read fails.
        for (int n = 0; more && n < MaxFilterChoices; ++n) {
            box->addItem(captions ? audit::actionCaption(value) : value, value);
            // Each step seeks the next value above the last one: with values a, b, c, MIN gives a,
            // then >a gives b, >b gives c, and >c gives no row, which ends the list.
            Q2_31.setSql(QStringLiteral("SELECT `%1` FROM audit WHERE `%1`>? ORDER BY `%1` LIMIT 1;")
                             .arg(column),
                         {value});
            more = Q2_31.open() && Q2_31.recordCount() > 0;
            if (more)
                value = Q2_31.text(0, 0);
        }
        // Cleared so that the scratch query keeps no result after filling.
        Q2_31.clear();
        // If the earlier choice is gone, findData returns -1, which qMax turns into 0 (All).
        box->setCurrentIndex(chosen.isEmpty() ? 0 : qMax(0, box->findData(chosen)));
    };
    fill(cbOperator, QStringLiteral("operator"));
    fill(cbAction, QStringLiteral("action"));
}

QString TfmViewAudit::listStatement(QVariantList *values) const
{
    // The index that yields the rows newest first for the filters chosen, so the first
    // rows arrive at once instead of after a sort of the whole period.
    const char *index = cbOperator->currentIndex() > 0 ? "ix_audit_operator"
        : cbAction->currentIndex() > 0                 ? "ix_audit_action"
                                                       : "ix_audit_at";
    // The upper bound is the day after dpTo, so the whole last day is included: from = to = today
    // covers today 00:00 up to tomorrow 00:00.
    QString sql = QStringLiteral("SELECT Id,DATE_FORMAT(`at`,'%Y-%m-%d %H:%i:%s') `at`,`operator`,"
                                 "`console`,`action`,`target`,`rows`,`detail` FROM audit "
                                 "FORCE INDEX (%1) WHERE `at`>=? AND `at`<? + INTERVAL 1 DAY")
                      .arg(QLatin1String(index));
    *values = {dpFrom->date(), dpTo->date()};
    if (cbOperator->currentIndex() > 0) {
        sql += QStringLiteral(" AND `operator`=?");
        *values << cbOperator->currentData().toString();
    }
    if (cbAction->currentIndex() > 0) {
        sql += QStringLiteral(" AND `action`=?");
        *values << cbAction->currentData().toString();
    }
    // audit.`at`, the column: a bare `at` here would name the formatted text above and
    // sort the whole period before the first row.
    return sql + QStringLiteral(" ORDER BY audit.`at` DESC,Id DESC;");
}

void TfmViewAudit::Query()
{
    QVariantList values;
    const QString pattern = listStatement(&values);
    Q2_21.setSql(pattern, values);
    if (!Q2_21.open()) {
        // The error is copied before close().
        const db::Error error = Q2_21.lastError();
        Q2_21.close();
        // The database's message is shown with the statement as its detail; the list is left
        // closed.
        ui::Prompt::current().standardError(this, error.message, error.statement);
    }
}

void TfmViewAudit::SetTerm(int ATermIndex)
{
    // The preset's dates are worked out with the scratch query Q2_31.
    reports::SetTerm(this, AuditVariant, ATermIndex, Q2_31, dpFrom, dpTo);
}

void TfmViewAudit::cbTermChange()
{
    // Only the pickers change; the list is read by the search button.
    SetTerm(cbTerm->currentIndex());
}

void TfmViewAudit::bnSearchClick()
{
    // No one-month rule: an audit is read over months.
    FillFilters();
    Query();
}

void TfmViewAudit::bnSaveToExcelClick()
{
    if (!ui::Prompt::current().confirm(this, QStringLiteral("전체 자료를 엑셀 저장하시겠습니까?")))
        return;
    // Exports the grid over S1, including its computed Korean columns.
    reports::PrintGrid(session_, &S1, G21);
}

void TfmViewAudit::bnSaveToTextFileClick()
{
    gridexport::TextExportTexts texts;
    texts.question = QStringLiteral("정말로 모든 자료를 저장하시겠습니까?");
    texts.dialogTitle = QStringLiteral("텍스트 저장");
    // The proposed name carries the period as two SQL dates.
    texts.proposedName = QStringLiteral("작업기록[%1~%2].txt")
                             .arg(reports::sqlDate(dpFrom->date()), reports::sqlDate(dpTo->date()));
    // The collector reads Q2_21 directly, not the grid, so exportLines translates the action and
    // detail itself.
    texts.detach = &S1;
    // The session overload writes to the working folder in the session's code page; the result is
    // not used.
    gridexport::exportText(this, texts, exportLines(&Q2_21), session_);
}
