/*
 * Carries the steps of adding a call list after the file is chosen: deciding a file's kind,
 * converting a workbook to a CSV in the working folder, asking which columns hold the number and
 * the fields, and loading the text into a job. AskImportColumns gives the ColumnMap and
 * ConvertSheetForImport gives the CSV path and cell changes that ImportCallListText then hands to
 * fmLoaderCalldata together with the duplicate rule from the session's settings file. The
 * conversion runs on a worker thread while the calling thread spins its event loop, so the window
 * stays live and the progress box can cancel it.
 */
#include "campaign/CallListImport.h"

#include "campaign/TfmImportColumns.h"
#include "campaign/TfmLoaderCalldata.h"
#include "core/ConnectionMessages.h"
#include "core/Windows.h"
#include "import/BulkImport.h"
#include "import/ImportSettings.h"
#include "import/SheetImport.h"
#include "platform/db/Command.h"
#include "platform/sheet/SheetReader.h"
#include "platform/ui/Prompt.h"
#include "platform/ui/WaitCursor.h"
#include "session/Session.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDialog>
#include <QDir>
#include <QFileInfo>
#include <QProgressDialog>
#include <QTimer>

#include <atomic>
#include <thread>

ImportFileKind ImportFileKindOf(const QString &path)
{
    // Translates the import layer's kind into this header's enum; any value the switch does not
    // return for falls through to None.
    switch (import::fileKindOf(path)) {
    case import::FileKind::Text:
        return ImportFileKind::Text;
    case import::FileKind::Sheet:
        return ImportFileKind::Sheet;
    case import::FileKind::None:
        break;
    }
    return ImportFileKind::None;
}

QString SheetCsvPath(const QString &curDir, const QString &workbook)
{
    return import::sheetCsvPath(curDir, workbook);
}

bool ImportCallListText(QWidget *parent, int jobId, const QString &path, db::Command &cmd,
                        const QList<sheet::CellChange> &changes, const QString &reportName,
                        const import::ColumnMap &columns)
{
    Q_UNUSED(parent);
    Q_UNUSED(cmd);
    // An empty path, a path that is not a regular file (a folder, a missing file) or no loader
    // window returns false before the wait cursor is shown and before anything is read.
    if (path.isEmpty() || !QFileInfo(path).isFile() || !fmLoaderCalldata)
        return false;
    ui::WaitCursor wait(ui::WaitCursor::Database);
    // The duplicate rule is read from the settings file on every call, so a change to the settings
    // takes effect on the next load; the wait cursor stays until open returns.
    return fmLoaderCalldata->open(
        jobId, path, readImportSettings(fmLoaderCalldata->session().settingsFile()).duplicates,
        changes, reportName, columns);
}

bool ConvertSheetForImport(QWidget *parent, const QString &CurDir, const QString &workbook,
                           QString *csvPath, QList<sheet::CellChange> *changes)
{
    ui::WaitCursor wait(ui::WaitCursor::Database);
    const QString target = SheetCsvPath(CurDir, workbook);
    // A file this run wrote itself is overwritten without asking; only one from elsewhere needs
    // the operator's consent.
    if (QFileInfo::exists(target) && !import::writtenByThisRun(target)) {
        // The busy cursor is put back before the question so the box is not shown under it.
        wait.restore();
        if (!ui::Prompt::current().confirm(
                parent,
                QStringLiteral("%1 화일이 이미 있습니다.\n통합 문서를 변환한 내용으로 "
                               "바꾸시겠습니까?")
                    .arg(QDir::toNativeSeparators(target))))
            return false;
    }
    // Converted on a thread of its own, the window showing how far it is: the operator
    // can cancel, and nothing is written then.
    import::SheetConversion c;
    // Shared between the worker and this thread; the atomics let the timer read progress and the
    // worker read the cancel flag without a lock, while c is only read after join.
    std::atomic<qint64> done {0};
    std::atomic<qint64> total {0};
    std::atomic<bool> cancel {false};
    std::atomic<bool> finished {false};
    std::thread worker([&] {
        c = import::convertSheet(workbook, target, sheet::ReadLimits(),
                                 [&](qint64 now, qint64 all) {
                                     done = now;
                                     total = all;
                                     // Returning false from the progress callback is how the
                                     // cancel button stops convertSheet.
                                     return !cancel.load();
                                 });
        // Set before the queued wake-up so the loop, once woken, sees the flag and leaves.
        finished = true;
        // Wakes the window's loop below.
        QMetaObject::invokeMethod(
            qApp, [] {}, Qt::QueuedConnection);
    });
    {
        QProgressDialog progress(QStringLiteral("통합 문서를 변환하고 있습니다..."),
                                 QStringLiteral("취소"), 0, 1000, parent);
        progress.setWindowTitle(QStringLiteral("자료추가"));
        // Window-modal over the parent when there is one, otherwise modal to the whole
        // application.
        progress.setWindowModality(parent ? Qt::WindowModal : Qt::ApplicationModal);
        // Shown only when the conversion takes a while (or is expected to, by its progress).
        progress.setMinimumDuration(400);
        // Neither reset nor closed when the value reaches the maximum: the box stays until the
        // worker is done.
        progress.setAutoReset(false);
        progress.setAutoClose(false);
        QObject::connect(&progress, &QProgressDialog::canceled, [&cancel] { cancel = true; });
        bool cursorRestored = false;
        QTimer tick;
        QObject::connect(&tick, &QTimer::timeout, [&] {
            // The cursor is restored once, the first time the box is visible.
            if (progress.isVisible() && !cursorRestored) {
                wait.restore(); // the box says the console is busy
                cursorRestored = true;
            }
            const qint64 all = total.load();
            if (all > 0) {
                progress.setMaximum(1000);
                // Scaled to tenths of a percent and held below 1000 so the bar never reads
                // complete before the worker ends; e.g. done 500 of all 2000 gives 250.
                progress.setValue(int(qBound(qint64(0), done.load() * 1000 / all, qint64(999))));
            } else {
                // A maximum of 0 turns the bar into a busy indicator.
                progress.setMaximum(0); // rows of an .xls: how many is not known
            }
        });
        tick.start(100);
        while (!finished.load()) {
            QEventLoop::ProcessEventsFlags flags = QEventLoop::WaitForMoreEvents;
            // Before the box appears, user input is held back so clicks cannot reach other windows
            // while the conversion runs unannounced.
            if (!progress.isVisible())
                flags |= QEventLoop::ExcludeUserInputEvents;
            QCoreApplication::processEvents(flags);
        }
        // The worker has set finished as its last write, so join returns promptly and c is safe to
        // read after it.
        worker.join();
    }
    // A cancelled conversion returns false with no message.
    if (!c.ok && c.error.kind == sheet::ReadError::Cancelled)
        return false;
    if (!c.ok) {
        wait.restore();
        // The operator reads the Korean reason; the reader's own words go to the log.
        qWarning().noquote() << QStringLiteral("workbook %1 refused (kind %2): %3")
                                    .arg(QDir::toNativeSeparators(workbook))
                                    .arg(int(c.error.kind))
                                    .arg(c.error.detail);
        ui::Prompt::current().message(parent,
                                      QStringLiteral("Excel동작에서 에러가 발생했습니다!!!\n\n%1")
                                          .arg(import::sheetErrorText(c.error, target)));
        return false;
    }
    // Lets the closed progress box disappear from the screen before the caller goes on.
    QCoreApplication::processEvents();
    // Both outputs are optional; a null pointer is skipped.
    if (csvPath)
        *csvPath = target;
    if (changes)
        *changes = c.changes;
    return true;
}

bool AskImportColumns(QWidget *parent, const QString &path, ImportFileKind kind,
                      const QString &settingsFile, import::ColumnMap *columns)
{
    *columns = import::ColumnMap();
    ui::Prompt &prompt = ui::Prompt::current();
    import::Preview preview;
    {
        // Scoped so the cursor is restored before any message box below.
        ui::WaitCursor wait(ui::WaitCursor::Database);
        preview = import::readPreview(
            path, kind == ImportFileKind::Sheet ? import::FileKind::Sheet : import::FileKind::Text);
    }
    if (!preview.ok) {
        // Only a workbook failure is logged with the reader's kind and detail; every failure shows
        // preview.error to the operator.
        if (preview.workbook)
            qWarning().noquote() << QStringLiteral("workbook %1 refused (kind %2): %3")
                                        .arg(QDir::toNativeSeparators(path))
                                        .arg(int(preview.sheetError.kind))
                                        .arg(preview.sheetError.detail);
        prompt.message(parent, preview.error);
        return false;
    }
    if (preview.lines.isEmpty())
        return true; // nothing to show: the loader says there was nothing to add
    const QString first = preview.lines.first();
    import::proposeColumns(&preview, import::rememberedColumns(settingsFile, first));
    TfmImportColumns dialog(preview, QFileInfo(path).fileName(), parent);
    if (prompt.showModal(&dialog) != QDialog::Accepted)
        return false;
    *columns = dialog.columns();
    // Proposed the next time a file starts with the same header line.
    if (columns->header || preview.remembered)
        import::rememberColumns(settingsFile, first, *columns);
    return true;
}
