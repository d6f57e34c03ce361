#include "campaign/TfmLoaderCalldata.h"

#include "campaign/TfmViewJob.h"
#include "core/ConnectionMessages.h"
#include "core/Windows.h"
#include "import/ImportAudit.h"
#include "import/ImportSettings.h"
#include "import/PendingSettler.h"
#include "platform/db/Connection.h"
#include "platform/grid/NumberMask.h"
#include "platform/ui/Prompt.h"
#include "session/Session.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QLabel>
#include <QProgressBar>
#include <QStatusBar>
#include <QTimer>

TfmLoaderCalldata::TfmLoaderCalldata(session::Session &session, QWidget *parent)
    : LoaderDialog(session, parent, QStringLiteral("lbRecCount"))
    , lbRecCount(rightLabel_)
{
    setObjectName(QStringLiteral("fmLoaderCalldata"));
    setWindowTitle(QStringLiteral("번호추가"));
    LoadTableName = QStringLiteral("calldata");

    // Also finds the loads an earlier run or the command line could not settle.
    Settler = new PendingSettler(&session.connection(), pendingFolder(),
                                 readImportSettings(session.settingsFile()).retrySeconds, this);
    connect(Settler, &PendingSettler::settled, this, [] {
        if (fmViewJob && fmViewJob->isVisible())
            fmViewJob->Reread();
    });
}

bool TfmLoaderCalldata::open(int jobId, const QString &file, import::Duplicates rule,
                             const QList<sheet::CellChange> &changes, const QString &reportName,
                             const import::ColumnMap &columns)
{
    LoadFileName = file;
    LoadTableName = QStringLiteral("calldata");
    JobId = jobId;
    DuplicateRule = rule;
    CellChanges = changes;
    ReportName = reportName;
    Columns = columns;
    return ui::Prompt::current().showModal(this) == QDialog::Accepted;
}

void TfmLoaderCalldata::FormShow()
{
    startOnShow();
}

void TfmLoaderCalldata::LinesRead(qint64 lines)
{
    lbRecCount->setText(grid::withThousands(lines));
}

void TfmLoaderCalldata::DoProgress()
{
    lbPosition->setText(grid::withThousands(qMax<qint64>(0, FListIndex - 1)));
    gaProgress->setValue(FPercent);
}

void TfmLoaderCalldata::Loader()
{
    ui::Prompt &prompt = ui::Prompt::current();
    import::Options options;
    options.target = import::Target::CallList;
    options.jobId = JobId;
    CleanupRemoved = 0;
    CleanupFailed = false;
    if (!runImport(options)) {
        if (result_.readFailed) {
            // Nothing was loaded; closing with Cancel skips the clean-up.
            prompt.standardError(this, QStringLiteral("화일을 읽을 수 없습니다."),
                                 QStringLiteral("%1\n%2").arg(LoadFileName, result_.readError));
            bncancelClick();
        }
        return; // a missing file closes with OK and shows nothing
    }
    // The job's do-not-call numbers go and its lastdate is set whenever this load stored
    // rows, however it ended, before the closing message says how many remain.
    QString cleanupLine;
    qint64 removed = -1;
    bool recorded = false;
    // A load the server dropped is settled from what the database holds.
    bool dropped = result_.failed && isConnectionLost(result_.error) && mark_.isSet();
    if (!dropped && import::cleanupDue(result_, isCancelled())) {
        db::Connection *c = connection();
        if (c && c->isLost()) {
            // The connection went during the load: the window thread goes idle for a
            // moment, so that the clean-up may open it again.
            QEventLoop idle;
            QTimer::singleShot(50, &idle, &QEventLoop::quit);
            idle.exec();
        }
        const import::CleanupOutcome cleanup = import::runCleanup(c, JobId);
        if (cleanup.connectionLost && mark_.isSet()) {
            dropped = true;
        } else {
            CleanupRemoved = cleanup.removed;
            CleanupFailed = !cleanup.deleted;
            removed = cleanup.deleted ? cleanup.removed : -1;
            if (!cleanup.connectionLost) {
                for (const import::CleanupOutcome::Failure &f : cleanup.failures)
                    prompt.statement(this, f.statement, f.error.message);
            }
            cleanupLine =
                cleanup.deleted ? import::cleanupText(cleanup) : import::cleanupFailedText(JobId);
        }
    }
    if (dropped) {
        import::Settled settled;
        recorded = true; // the settling writes the audit row
        if (settleDropped(isCancelled(), &settled)) {
            AddCount = settled.added;
            result_.added = settled.added;
            CleanupRemoved = qMax<qint64>(0, settled.removed);
            CleanupFailed = false;
            cleanupLine = import::cleanupText(settled.removed);
        } else {
            CleanupFailed = true;
            cleanupLine = import::notAnsweredText(serverWaitSeconds());
        }
    }
    // The options the load ran with (its column map included).
    if (!recorded)
        import::recordImport(connection(), options_, LoadFileName, result_, removed, isCancelled(),
                             QStringLiteral("window"));
    QString text;
    if (result_.failed) {
        // A lost connection is said in Korean; the chunks stored before the failure stay,
        // and the box says how many rows they hold.
        const QString reason = isConnectionLost(result_.error)
            ? connectionLostText() + QStringLiteral(" (오류 %1)").arg(result_.error.code)
            : result_.error.message;
        text = QStringLiteral("업로드 에러 발생\n\n%1").arg(reason);
        text += QStringLiteral("\n\n오류 전에 저장된 %1건은 그대로 남아 있습니다.")
                    .arg(grid::withThousands(AddCount));
    } else {
        text = QStringLiteral("총 %1건의 자료를 추가하였습니다.").arg(grid::withThousands(AddCount));
        // A cancelled load says so first; the count is of the rows stored before it.
        if (isCancelled())
            text.prepend(cancelledText() + QLatin1Char('\n'));
    }
    if (!cleanupLine.isEmpty())
        text += QLatin1Char('\n') + cleanupLine;
    const QString summary = import::summaryText(result_);
    if (!summary.isEmpty())
        text += QStringLiteral("\n\n") + summary;
    prompt.message(this, text);
}
