#include "inhibit/TfmViewInhibit.h"

#include "audit/Audit.h"

#include "core/Windows.h"
#include "import/BulkImport.h"
#include "import/ImportSettings.h"
#include "inhibit/TfmLoaderInhibit.h"
#include "inhibit/TfmViewInhibitSub.h"
#include "platform/grid/DbGrid.h"
#include "platform/grid/RecordPositionLabel.h"
#include "platform/text/TextWriter.h"
#include "platform/ui/Prompt.h"
#include "platform/ui/WaitCursor.h"
#include "session/Session.h"

#include <QCloseEvent>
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
    auto button = [this, menu](const char *name, const QString &caption) {
        auto *b = new QPushButton(caption, pnMenu);
        b->setObjectName(QString::fromLatin1(name));
        b->setFixedSize(72, 34);
        menu->addWidget(b);
        return b;
    };
    bnAddFromFile = button("bnAddFromFile", QStringLiteral("화일추가"));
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

    lbCounter = new QLabel(this);
    lbCounter->setObjectName(QStringLiteral("lbCounter"));
    lbCounter->setAlignment(Qt::AlignCenter);
    lbCounter->setFixedHeight(24);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(pnMenu);
    layout->addWidget(G21, 1);
    layout->addWidget(lbCounter);

    resize(397, 670);
    if (const QScreen *screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - QPoint(397 / 2, 670 / 2));

    connect(&S1, &grid::DataSource::dataChange, this, &TfmViewInhibit::S1DataChange);
    connect(bnAddFromFile, &QPushButton::clicked, this, &TfmViewInhibit::bnAddFromFileClick);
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
    if (import::normaliseInhibitNumbers(Q2_21.connection(), &error) < 0)
        ui::Prompt::current().standardError(this, error.message, error.statement);
    Query();
}

void TfmViewInhibit::FormClose()
{
    Q2_21.clear();
    S1.setEnabled(false);
}

void TfmViewInhibit::Query()
{
    Q2_21.setSql(QStringLiteral("SELECT * FROM inhibit ORDER BY Id;"));
    if (!Q2_21.open())
        ui::Prompt::current().standardError(this, Q2_21.lastError().message, Q2_21.text());
    S1.setEnabled(true);
    S1DataChange();
}

void TfmViewInhibit::S1DataChange()
{
    lbCounter->setText(grid::RecordPositionLabel::format(S1.position(), S1.recordCount()));
}

void TfmViewInhibit::bnAddFromFileClick()
{
    ui::Prompt &prompt = ui::Prompt::current();
    const QString name =
        prompt.openFileName(this, QStringLiteral("자료화일 선택"), session_.workingFolder(),
                            QStringLiteral("텍스트화일 (*.txt *.csv)"));
    if (name.isEmpty() || !QFileInfo(name).isFile() || !fmLoaderInhibit)
        return;
    fmLoaderInhibit->LoadFileName = name;
    fmLoaderInhibit->LoadTableName = QStringLiteral("inhibit");
    fmLoaderInhibit->DuplicateRule = readImportSettings(session_.settingsFile()).duplicates;
    // A connection lost during the import was told by the loader; the next action
    // reads the list again once the connection is back.
    if (prompt.showModal(fmLoaderInhibit) == QDialog::Accepted &&
        !(Q2_21.connection() && Q2_21.connection()->isLost()))
        Query();
}

void TfmViewInhibit::bnAddFromInputClick()
{
    if (!fmViewInhibitSub)
        return;
    QString number;
    if (S1.isActive() && Q2_21.recNo() >= 0)
        number = Q2_21.asString(QStringLiteral("number"));
    fmViewInhibitSub->etNumber->setText(number);
    if (ui::Prompt::current().showModal(fmViewInhibitSub) == QDialog::Accepted)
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
    Q2_22.setSql(QStringLiteral("SELECT number FROM inhibit;"));
    const bool ok = Q2_22.open();
    if (ok) {
        lines.reserve(Q2_22.recordCount());
        for (int r = 0; r < Q2_22.recordCount(); ++r)
            lines << Q2_22.text(r, 0);
    }
    const db::Error error = Q2_22.lastError();
    const QString statement = Q2_22.text();
    // The file is written also after a failure, with what was collected.
    const text::WriteReport written =
        text::writeTextFile(name, lines, readImportSettings(session_.settingsFile()).codePage);
    wait.restore();
    Q2_22.clear();
    if (!ok)
        prompt.standardError(this, error.message, statement);
    if (!written.ok)
        prompt.standardError(this, written.error, QDir::toNativeSeparators(name));
    else {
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
    if (!MyCmd2_21.execute(QStringLiteral("DELETE FROM inhibit;ALTER TABLE inhibit auto_increment=1;")))
        prompt.standardError(this, MyCmd2_21.lastError().message, MyCmd2_21.text());
    else
        audit::record(MyCmd2_21.connection(), {QStringLiteral("inhibit.clear"),
                                               QStringLiteral("inhibit"), MyCmd2_21.rowsAffected(), {}});
    Query();
}
