/*
 * Shows the do-not-call list as a grid that gives each number's sources and the day it leaves the
 * list, filtered by a source combo, and runs the actions on that list. Q2_21 feeds the grid
 * through S1, Q2_22 reads the numbers for the text export, Q2_23 reads the source names, and
 * MyCmd2_21 runs the clear. All four use the session's connection. On show the window normalises
 * the stored numbers, fills the combo in ReadSources and runs Query. File loads pass through
 * TfmInhibitSource and then TfmLoaderInhibit, and re-read the combo and the list when accepted.
 * The combo's first two entries are fixed: 전체 with data -1 and 출처 없음 with data 0. The listed
 * sources follow from index 2.
 */
#include "inhibit/TfmViewInhibit.h"

#include "audit/Audit.h"

#include "core/Windows.h"
#include "import/BulkImport.h"
#include "import/ImportSettings.h"
#include "inhibit/InhibitSources.h"
#include "inhibit/TfmInhibitSource.h"
#include "inhibit/TfmLoaderInhibit.h"
#include "inhibit/TfmViewInhibitSub.h"
#include "platform/grid/DbGrid.h"
#include "platform/grid/RecordPositionLabel.h"
#include "platform/text/TextWriter.h"
#include "platform/ui/Prompt.h"
#include "platform/ui/WaitCursor.h"
#include "session/Session.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QFrame>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QStatusBar>
#include <QVBoxLayout>

TfmViewInhibit::TfmViewInhibit(session::Session &session, QWidget *parent)
    : QDialog(parent,
              Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                  Qt::WindowCloseButtonHint)
    , session_(session)
    , S1(&Q2_21)
{
    setObjectName(QStringLiteral("fmViewInhibit"));
    setWindowTitle(QStringLiteral("수신거부 등록"));
    db::Connection *c1 = &session.connection();
    Q2_21.setConnection(c1);
    Q2_22.setConnection(c1);
    MyCmd2_21.setConnection(c1);
    Q2_23.setConnection(c1);

    pnMenu = new QFrame(this);
    pnMenu->setObjectName(QStringLiteral("pnMenu"));
    pnMenu->setFixedHeight(40);
    auto *menu = new QHBoxLayout(pnMenu);
    menu->setContentsMargins(6, 2, 2, 2);
    menu->setSpacing(1);
    lbCaption = new QLabel(QStringLiteral("내역"), pnMenu);
    lbCaption->setObjectName(QStringLiteral("lbCaption"));
    lbCaption->setStyleSheet(QStringLiteral("font-weight: bold;"));
    menu->addWidget(lbCaption);
    menu->addStretch();
    // Each button is 72 by 34 pixels and is placed right of the stretch, in the order created.
    auto button = [this, menu](const char *name, const QString &caption) {
        auto *b = new QPushButton(caption, pnMenu);
        b->setObjectName(QString::fromLatin1(name));
        b->setFixedSize(72, 34);
        menu->addWidget(b);
        return b;
    };
    bnAddFromFile = button("bnAddFromFile", QStringLiteral("화일추가"));
    bnReplaceSource = button("bnReplaceSource", QStringLiteral("출처교체"));
    bnAddFromInput = button("bnAddFromInput", QStringLiteral("개별처리"));
    bnSaveNumber = button("bnSaveNumber", QStringLiteral("전체저장"));
    bnClearNumber = button("bnClearNumber", QStringLiteral("전체삭제"));

    G21 = new grid::DbGrid(this);
    G21->setObjectName(QStringLiteral("G21"));
    G21->setDataSource(&S1);
    G21->addColumn(grid::Column::computed(
        QStringLiteral("#"), [](const db::Query &, int) { return QString(); }, 60));
    G21->addColumn(grid::Column::text(QStringLiteral("number"), QStringLiteral("전화번호"), 155).fill());
    G21->addColumn(grid::Column::text(QStringLiteral("regDate"), QStringLiteral("등록일자"), 90)
                       .align(Qt::AlignCenter));
    G21->addColumn(grid::Column::number(QStringLiteral("count"), QStringLiteral("조회건수"),
                                        QStringLiteral("#,0"))
                       .align(Qt::AlignRight | Qt::AlignVCenter));
    // Every source holding the number; a number no source holds was listed without one.
    G21->addColumn(grid::Column::text(QStringLiteral("sources"), QStringLiteral("출처"), 150)
                       .withDisplay([](const db::Query &q, int row) {
                           // The field is looked up by name, so a result without it still
                           // displays. An empty value, as when GROUP_CONCAT found no member row,
                           // shows as noSourceName.
                           const int f = q.fieldIndex(QStringLiteral("sources"));
                           const QString t = f >= 0 ? q.text(row, f) : QString();
                           return t.isEmpty() ? inhibit::noSourceName() : t;
                       }));
    // The day the number leaves the list: when the last source holding it expires; empty
    // while any source keeps it for good.
    G21->addColumn(grid::Column::text(QStringLiteral("expires"), QStringLiteral("만료일"), 90)
                       .align(Qt::AlignCenter));

    auto *filter = new QHBoxLayout;
    filter->setContentsMargins(6, 2, 6, 2);
    auto *sourceCaption = new QLabel(QStringLiteral("출처"), this);
    cbSource = new QComboBox(this);
    cbSource->setObjectName(QStringLiteral("cbSource"));
    cbSource->setMinimumWidth(200);
    sourceCaption->setBuddy(cbSource);
    filter->addWidget(sourceCaption);
    filter->addWidget(cbSource);
    filter->addStretch();
    // Created once and reused for every load; prepare resets its fields each time.
    fmSource = new TfmInhibitSource(this);

    lbCounter = new QLabel(this);
    lbCounter->setObjectName(QStringLiteral("lbCounter"));
    lbCounter->setAlignment(Qt::AlignCenter);
    lbCounter->setFixedHeight(24);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(pnMenu);
    layout->addLayout(filter);
    layout->addWidget(G21, 1);
    layout->addWidget(lbCounter);
    sbStatus = new QStatusBar(this);
    sbStatus->setObjectName(QStringLiteral("sbStatus"));
    sbStatus->setSizeGripEnabled(false);
    layout->addWidget(sbStatus);

    // Wider than the plain list, for the sources and the expiry.
    resize(640, 670);
    // Centres the 640 by 670 window on the primary screen's available area. Without a screen the
    // window keeps its default position.
    if (const QScreen *screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - QPoint(640 / 2, 670 / 2));

    connect(&S1, &grid::DataSource::dataChange, this, &TfmViewInhibit::S1DataChange);
    connect(bnAddFromFile, &QPushButton::clicked, this, &TfmViewInhibit::bnAddFromFileClick);
    connect(bnReplaceSource, &QPushButton::clicked, this, &TfmViewInhibit::bnReplaceSourceClick);
    // activated fires only on the user's choice, so refilling the combo in ReadSources does not
    // run Query by itself.
    connect(cbSource, &QComboBox::activated, this, &TfmViewInhibit::cbSourceChange);
    connect(bnAddFromInput, &QPushButton::clicked, this, &TfmViewInhibit::bnAddFromInputClick);
    connect(bnSaveNumber, &QPushButton::clicked, this, &TfmViewInhibit::bnSaveNumberClick);
    connect(bnClearNumber, &QPushButton::clicked, this, &TfmViewInhibit::bnClearNumberClick);
}

void TfmViewInhibit::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    FormShow();
}

void TfmViewInhibit::closeEvent(QCloseEvent *event)
{
    FormClose();
    QDialog::closeEvent(event);
}

void TfmViewInhibit::FormShow()
{
    // Numbers stored by older versions as typed (hyphens, blanks) become their digits,
    // so that they match the call lists.
    db::Error error;
    // A negative result means failure. The error is shown, and the sources and the list are still
    // read afterwards.
    if (import::normaliseInhibitNumbers(Q2_21.connection(), &error) < 0)
        ui::Prompt::current().standardError(this, error.message, error.statement);
    // (The sources' tables are made at login when missing.)
    ReadSources();
    Query();
}

void TfmViewInhibit::FormClose()
{
    // Releases the rows and disables S1, so the grid stops following Q2_21 while the window is
    // closed. Query enables S1 again.
    Q2_21.clear();
    S1.setEnabled(false);
}

void TfmViewInhibit::Query()
{
    // The rows of inhibit with each number's sources and the day it leaves the list.
    QString sql = QStringLiteral(
        "SELECT I.*,(SELECT GROUP_CONCAT(S.name ORDER BY S.name SEPARATOR ', ') FROM "
        "inhibit_member M JOIN inhibit_source S ON S.Id=M.sourceId WHERE M.number=I.number) "
        "AS sources,(SELECT IF(COUNT(*)=COUNT(S.expires),MAX(S.expires),NULL) FROM "
        "inhibit_member M JOIN inhibit_source S ON S.Id=M.sourceId WHERE M.number=I.number) "
        "AS expires FROM inhibit I");
    QVariantList values;
    // Index 0 (전체) maps to -1 and leaves the list unfiltered. Index 1 maps to 0, and each listed
    // source to its Id.
    const int source = cbSource->currentIndex() > 0 ? cbSource->currentData().toInt() : -1;
    if (source > 0) {
        sql += QStringLiteral(" WHERE EXISTS (SELECT 1 FROM inhibit_member F WHERE "
                              "F.number=I.number AND F.sourceId=?)");
        values << source;
    } else if (source == 0) {
        sql += QStringLiteral(" WHERE NOT EXISTS (SELECT 1 FROM inhibit_member F JOIN "
                              "inhibit_source G ON G.Id=F.sourceId WHERE F.number=I.number AND "
                              "G.name<>?)");
        values << inhibit::noSourceName();
    }
    // Rows come in the order of inhibit's Id, which the clear resets through auto_increment.
    Q2_21.setSql(sql + QStringLiteral(" ORDER BY I.Id;"), values);
    if (!Q2_21.open())
        ui::Prompt::current().standardError(this, Q2_21.lastError().message, Q2_21.text());
    S1.setEnabled(true);
    // Refreshes the record counter for the new result straight away.
    S1DataChange();
}

void TfmViewInhibit::S1DataChange()
{
    lbCounter->setText(grid::RecordPositionLabel::format(S1.position(), S1.recordCount()));
}

void TfmViewInhibit::ReadSources()
{
    // The chosen source is remembered by its text rather than its index, because the refill may
    // shift positions. 전체 at index 0 is not remembered.
    const QString chosen = cbSource->currentIndex() > 0 ? cbSource->currentText() : QString();
    cbSource->clear();
    cbSource->addItem(QStringLiteral("전체"), -1);
    cbSource->addItem(inhibit::noSourceName(), 0);
    // The reserved source is left out here because it already has its fixed entry with data 0.
    Q2_23.setSql(QStringLiteral("SELECT Id,name FROM inhibit_source WHERE name<>? ORDER BY name;"),
                 {inhibit::noSourceName()});
    if (Q2_23.open()) {
        for (int r = 0; r < Q2_23.recordCount(); ++r)
            cbSource->addItem(Q2_23.text(r, 1), Q2_23.text(r, 0).toInt());
    }
    Q2_23.clear();
    const int at = chosen.isEmpty() ? 0 : cbSource->findText(chosen);
    // A name that is no longer listed, as after a clear, gives -1 and falls back to 전체.
    cbSource->setCurrentIndex(qMax(0, at));
    // A failure here leaves the bar empty: the list itself says what went wrong.
    sbStatus->showMessage(inhibit::overdueTexts(Q2_23.connection()).join(QStringLiteral(" / ")));
}

void TfmViewInhibit::cbSourceChange()
{
    Query();
}

void TfmViewInhibit::bnAddFromFileClick()
{
    loadFile(false);
}

void TfmViewInhibit::bnReplaceSourceClick()
{
    loadFile(true);
}

void TfmViewInhibit::loadFile(bool replace)
{
    ui::Prompt &prompt = ui::Prompt::current();
    QStringList sources;
    // Indexes 0 and 1 are the fixed entries, so only names from index 2 on can be offered for a
    // replace.
    for (int i = 2; i < cbSource->count(); ++i)
        sources << cbSource->itemText(i);
    if (replace && sources.isEmpty()) {
        prompt.information(this,
                           QStringLiteral("교체할 출처가 없습니다. 먼저 화일추가로 출처를 "
                                          "만드십시오."));
        return;
    }
    const QString name =
        prompt.openFileName(this, QStringLiteral("자료화일 선택"), session_.workingFolder(),
                            QStringLiteral("텍스트화일 (*.txt *.csv)"));
    // Also stops, before the source dialog is shown, when fmLoaderInhibit is not set.
    if (name.isEmpty() || !QFileInfo(name).isFile() || !fmLoaderInhibit)
        return;
    // The file's name is proposed as a new source's name; a replace proposes the source
    // the list is filtered on.
    fmSource->prepare(replace,
                      replace ? cbSource->currentText() : QFileInfo(name).completeBaseName(),
                      sources, QDate::currentDate());
    if (prompt.showModal(fmSource) != QDialog::Accepted)
        return;
    // A connection lost during the import was told by the loader; the next action
    // reads the list again once the connection is back.
    if (fmLoaderInhibit->open(name, readImportSettings(session_.settingsFile()).duplicates,
                              {fmSource->sourceName(), fmSource->expires(),
                               fmSource->refreshDays()},
                              replace) &&
        !(Q2_21.connection() && Q2_21.connection()->isLost())) {
        ReadSources();
        Query();
    }
}

void TfmViewInhibit::bnAddFromInputClick()
{
    if (!fmViewInhibitSub)
        return;
    QString number;
    // Offers the current row's number as a starting value, or an empty string when the grid has no
    // current row.
    if (S1.isActive() && Q2_21.recNo() >= 0)
        number = Q2_21.asString(QStringLiteral("number"));
    // Only an accepted sub-window re-runs the query.
    if (fmViewInhibitSub->open(number))
        Query();
}

void TfmViewInhibit::bnSaveNumberClick()
{
    ui::Prompt &prompt = ui::Prompt::current();
    if (!prompt.confirm(this, QStringLiteral("모든 자료를 저장하시겠습니까?")))
        return;
    const QString name = prompt.saveFileName(
        this, QStringLiteral("텍스트 저장"),
        QDir(session_.workingFolder()).filePath(QStringLiteral("수신거부자료.txt")), QString());
    if (name.isEmpty())
        return;
    ui::WaitCursor wait;
    QStringList lines;
    // Exports every number in inhibit, whatever source the grid is filtered on.
    Q2_22.setSql(QStringLiteral("SELECT number FROM inhibit;"));
    const bool ok = Q2_22.open();
    if (ok) {
        lines.reserve(Q2_22.recordCount());
        for (int r = 0; r < Q2_22.recordCount(); ++r)
            lines << Q2_22.text(r, 0);
    }
    // Taken before Q2_22.clear(), so the messages below still show the read's error and statement.
    const db::Error error = Q2_22.lastError();
    const QString statement = Q2_22.text();
    // The file is written also after a failure, with what was collected.
    const text::WriteReport written =
        text::writeTextFile(name, lines, readImportSettings(session_.settingsFile()).codePage);
    // The cursor comes back before any message box is shown.
    wait.restore();
    Q2_22.clear();
    if (!ok)
        prompt.standardError(this, error.message, statement);
    if (!written.ok)
        prompt.standardError(this, written.error, QDir::toNativeSeparators(name));
    else {
        // The count is the number of lines written. A failed read marks the file as partial in the
        // detail.
        const audit::Entry exported {
            QStringLiteral("inhibit.export"), QStringLiteral("inhibit"), lines.size(),
            QStringLiteral("file=") + QDir::toNativeSeparators(name) +
                (ok ? QString() : QStringLiteral("; partial"))};
        // As the other text exports: a read cut midway leaves its row for the next action
        // rather than running a statement on that connection now.
        if (ok)
            audit::record(Q2_22.connection(), exported);
        else
            audit::defer(exported);
    }
}

void TfmViewInhibit::bnClearNumberClick()
{
    ui::Prompt &prompt = ui::Prompt::current();
    if (!prompt.confirm(this, QStringLiteral("정말로 모든 자료를 삭제하시겠습니까?")))
        return;
    // Two statements in one call: the delete, then the auto-increment reset so that new Ids start
    // again at 1.
    if (!MyCmd2_21.execute(QStringLiteral("DELETE FROM inhibit;ALTER TABLE inhibit auto_increment=1;")))
        prompt.standardError(this, MyCmd2_21.lastError().message, MyCmd2_21.text());
    else {
        const qint64 rows = MyCmd2_21.rowsAffected();
        // The sources go with the numbers they held.
        if (!MyCmd2_21.execute(
                QStringLiteral("DELETE FROM inhibit_member;DELETE FROM inhibit_source;")))
            prompt.standardError(this, MyCmd2_21.lastError().message, MyCmd2_21.text());
        audit::record(MyCmd2_21.connection(),
                      {QStringLiteral("inhibit.clear"), QStringLiteral("inhibit"), rows, {}});
    }
    // Runs whether the clear succeeded or not, so the combo drops deleted sources and falls back
    // to 전체.
    ReadSources();
    Query();
}
