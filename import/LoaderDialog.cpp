/*
 * Base window for the bulk loads. It builds the labels, the red gauge and the centred cancel
 * button, and when shown it posts itself a queued start message, so the load begins from the event
 * loop once showing is done. UserMessage runs the subclass's Loader, which calls runImport.
 * runImport fills the options from the caller's fields, reads the file, marks the table and runs
 * the import step by step, reporting through DoProgress and processing events so a cancel click is
 * seen. The cancel flag is the button's tag property, and reject sets it during a load. After a
 * dropped connection, settleDropped keeps a pending record, waits for the server with a countdown
 * and settles it.
 */
#include "import/LoaderDialog.h"

#include "import/ImportSettings.h"
#include "import/PendingSettler.h"
#include "platform/ui/Tag.h"
#include "session/Session.h"

#include <QApplication>
#include <QEventLoop>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>

LoaderDialog::LoaderDialog(session::Session &session, QWidget *parent,
                           const QString &rightLabelName)
    : QDialog(parent,
              Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                  Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint)
    , session_(session)
{
    setModal(true);
    lbPosition = new QLabel(this);
    lbPosition->setObjectName(QStringLiteral("lbPosition"));
    rightLabel_ = new QLabel(this);
    rightLabel_->setObjectName(rightLabelName);
    rightLabel_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    gaProgress = new QProgressBar(this);
    gaProgress->setObjectName(QStringLiteral("gaProgress"));
    gaProgress->setRange(0, 100);
    gaProgress->setValue(0);
    gaProgress->setTextVisible(false);
    gaProgress->setStyleSheet(QStringLiteral("QProgressBar::chunk { background: red; }"));
    gaProgress->setAccessibleName(QStringLiteral("진행"));

    pnBottom = new QFrame(this);
    pnBottom->setObjectName(QStringLiteral("pnBottom"));
    auto *bottom = new QHBoxLayout(pnBottom);
    bottom->setContentsMargins(0, 0, 0, 0);
    bncancel = new QPushButton(QStringLiteral("취소"), pnBottom);
    bncancel->setObjectName(QStringLiteral("bncancel"));
    bncancel->setFixedWidth(90);
    // Tag 0 means not cancelled; isCancelled treats only 1 as cancelled.
    bncancel->setProperty(ui::TagProperty, 0);
    bottom->addWidget(bncancel);
    bottom->addStretch();

    auto *labels = new QHBoxLayout;
    labels->addWidget(lbPosition, 1);
    labels->addWidget(rightLabel_, 1);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(12, 10, 12, 10);
    layout->addLayout(labels);
    layout->addWidget(gaProgress);
    layout->addWidget(pnBottom);
    setFixedSize(499, 118);

    connect(bncancel, &QPushButton::clicked, this, &LoaderDialog::bncancelClick);
    // Called after setFixedSize, because the margin it computes depends on the final width.
    FormCreate();
}

void LoaderDialog::FormCreate()
{
    // "취소" centred in its panel by its left margin.
    const int margin = (width() - 24 - bncancel->width()) / 2;
    // With the fixed 499-wide window and the 90-wide button, the left margin is (499 - 24 - 90) /
    // 2 = 192.
    pnBottom->layout()->setContentsMargins(margin, 0, 0, 0);
}

void LoaderDialog::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // Centred on the window it belongs to (the main window).
    if (const QWidget *owner = parentWidget(); owner && owner->isVisible())
        move(owner->geometry().center() - QPoint(width() / 2, height() / 2));
    FormShow();
}

void LoaderDialog::startOnShow()
{
    AddCount = 0;
    bncancel->setProperty(ui::TagProperty, 0);
    gaProgress->setValue(0);
    // Nothing of the last load is shown as if it were this one's.
    lbPosition->clear();
    rightLabel_->clear();
    // The queued call makes Loader start later from the event loop, after showEvent has returned,
    // instead of inside it.
    QMetaObject::invokeMethod(
        this, [this] { UserMessage(StartLoad); }, Qt::QueuedConnection);
}

void LoaderDialog::UserMessage(int code)
{
    // loading_ ignores a second start message that the processEvents calls inside the load might
    // dispatch.
    if (code != StartLoad || loading_)
        return;
    loading_ = true;
    Loader();
    loading_ = false;
    // A cancel pressed at any point during the load makes the dialog close with Rejected.
    done(isCancelled() ? QDialog::Rejected : QDialog::Accepted);
}

void LoaderDialog::bncancelClick()
{
    bncancel->setProperty(ui::TagProperty, 1);
}

QString LoaderDialog::cancelledText()
{
    return QStringLiteral("취소하여 가져오기를 멈추었습니다.");
}

bool LoaderDialog::isCancelled() const
{
    return bncancel->property(ui::TagProperty).toInt() == 1;
}

void LoaderDialog::reject()
{
    // During a load, the title-bar close or Escape only sets the cancel tag; the dialog closes
    // itself when Loader returns.
    if (loading_) {
        bncancelClick();
        return;
    }
    QDialog::reject();
}

db::Connection *LoaderDialog::connection() const
{
    return &session_.connection();
}

bool LoaderDialog::runImport(import::Options options)
{
    const QString &CurDir = session_.workingFolder();
    const ImportSettings settings = readImportSettings(session_.settingsFile());
    options.table = LoadTableName;
    options.duplicates = DuplicateRule;
    // An empty ReportFolder falls back to the report folder under the working folder.
    options.reportFolder = ReportFolder.isEmpty() ? importReportFolder(CurDir) : ReportFolder;
    options.reportCodePage = settings.codePage;
    options.cellChanges = CellChanges;
    // The one-shot fields are cleared once copied, so the next load through this window starts
    // without them.
    CellChanges.clear();
    options.reportName = ReportName;
    ReportName.clear();
    options.columns = Columns;
    Columns = import::ColumnMap();

    FPercent = 0;
    FListIndex = 0;
    AddCount = 0;
    options_ = options;
    mark_ = import::LoadMark();
    import::BulkImport job(connection(), options);
    // When the file cannot be read, lineCount_ stays 0, the result comes from readFile, and no
    // mark is taken.
    if (!job.readFile(LoadFileName)) {
        result_ = job.result();
        lineCount_ = 0;
        return false;
    }
    lineCount_ = job.lineCount();
    LinesRead(lineCount_);
    // Loads the server dropped earlier are settled first; none is settled during this one.
    PendingSettler *settler = PendingSettler::instance();
    if (settler)
        settler->settleNow();
    mark_ = import::markLoad(connection(), options.table);
    if (settler)
        settler->setHeld(true);
    // The settler is held for the whole run, so its timer issues no statements on the shared
    // connection while the import writes.
    result_ = job.run([this](const import::Step &step) {
        FListIndex = step.listIndex;
        AddCount = step.added;
        if (step.percentChanged) {
            FPercent = step.percent;
            DoProgress();
        }
        // Lets the window repaint and "취소" be pressed.
        QCoreApplication::processEvents();
        // Returning false asks run to stop, and the tag is read after events are processed, so a
        // click during this step counts.
        return !isCancelled();
    });
    if (settler)
        settler->setHeld(false);
    // AddCount ends with the final result's count rather than the last step's.
    AddCount = result_.added;
    return true;
}

int LoaderDialog::serverWaitSeconds() const
{
    // A positive ServerWaitSeconds wins; 0 or a negative value reads the setting again on each
    // call.
    return ServerWaitSeconds > 0 ? ServerWaitSeconds
                                 : readImportSettings(session_.settingsFile()).serverWaitSeconds;
}

QString LoaderDialog::pendingFolder() const
{
    return import::pendingFolder(session_.workingFolder());
}

bool LoaderDialog::settleDropped(bool cancelled, import::Settled *settled)
{
    import::Pending pending = import::pendingOf(options_, mark_, LoadFileName, result_, cancelled,
                                                QStringLiteral("window"));
    // Kept on disk first: a console closed meanwhile leaves it to the next run.
    import::writePending(pendingFolder(), &pending);
    PendingSettler *settler = PendingSettler::instance();
    if (settler)
        settler->setHeld(true); // this load is settled here while the wait lasts
    const int seconds = serverWaitSeconds();
    bool stop = false;
    QMetaObject::Connection onCancel =
        connect(bncancel, &QPushButton::clicked, this, [&stop] { stop = true; });
    const bool answered = import::waitForServer(connection(), seconds, [&](int left) {
        lbPosition->setText(import::waitingText(left));
        // A local event loop of 100 ms between checks keeps the window repainting and the button
        // clickable.
        QEventLoop pause;
        QTimer::singleShot(100, &pause, &QEventLoop::quit);
        pause.exec();
        return !stop;
    });
    disconnect(onCancel);
    lbPosition->clear();
    bool done = false;
    // A settle is tried only when the server answered, and the pending file is removed only when
    // the settle is done; otherwise it stays for the background settler.
    if (answered) {
        *settled = import::settle(connection(), pending);
        done = settled->done;
        if (done)
            import::removePending(pending);
    }
    if (settler) {
        settler->setHeld(false);
        // Released first, because settleNow returns at once while held.
        if (!done)
            settler->settleNow(); // says on the status bar what is left
    }
    return done;
}
