#include "campaign/TfmLoaderCalldata.h"

#include "app/ConnectionMessages.h"
#include "app/Forms.h"
#include "app/import/ImportAudit.h"
#include "platform/db/Connection.h"
#include "platform/ui/Prompt.h"
#include "platform/grid/NumberMask.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>
#include <QLabel>
#include <QProgressBar>

TfmLoaderCalldata::TfmLoaderCalldata(session::Session &session, QWidget *parent)
    : LoaderDialog(session, parent, QStringLiteral("lbRecCount"))
    , lbRecCount(rightLabel_)
{
    setObjectName(QStringLiteral("fmLoaderCalldata"));
    setWindowTitle(QStringLiteral("번호추가"));
    LoadTableName = QStringLiteral("calldata");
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
    if (import::cleanupDue(result_, isCancelled())) {
        db::Connection *c = connection();
        if (c && c->isLost()) {
            // The connection went during the load: the window thread goes idle for a
            // moment, so that the clean-up may open it again.
            QEventLoop idle;
            QTimer::singleShot(50, &idle, &QEventLoop::quit);
            idle.exec();
        }
        const import::CleanupOutcome cleanup = import::runCleanup(c, JobId);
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
    import::recordImport(connection(), options, LoadFileName, result_, removed, isCancelled(),
                         QStringLiteral("window"));
    QString text;
    if (result_.failed) {
        // A lost connection is said in Korean, with the library's text under it; the
        // chunks stored before the failure stay, and the box says how many rows they hold.
        const QString reason = isConnectionLost(result_.error)
            ? connectionLostText() + QStringLiteral("\n(%1)").arg(result_.error.message)
            : result_.error.message;
        text = QStringLiteral("업로드 에러 발생\n\n%1").arg(reason);
        text += QStringLiteral("\n\n오류 전에 저장된 %1건은 그대로 남아 있습니다.")
                    .arg(grid::withThousands(AddCount));
    } else
        text = QStringLiteral("총 %1건의 자료를 추가하였습니다.").arg(grid::withThousands(AddCount));
    if (!cleanupLine.isEmpty())
        text += QLatin1Char('\n') + cleanupLine;
    const QString summary = import::summaryText(result_);
    if (!summary.isEmpty())
        text += QStringLiteral("\n\n") + summary;
    prompt.message(this, text);
}
