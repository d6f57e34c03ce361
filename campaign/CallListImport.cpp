#include "campaign/CallListImport.h"

#include "app/ConnectionMessages.h"
#include "app/Forms.h"
#include "app/import/BulkImport.h"
#include "app/import/ImportSettings.h"
#include "app/import/SheetImport.h"
#include "campaign/TfmLoaderCalldata.h"
#include "platform/db/Command.h"
#include "platform/sheet/SheetReader.h"
#include "platform/ui/Prompt.h"
#include "platform/ui/WaitCursor.h"
#include "session/Session.h"

#include <QCoreApplication>
#include <QDialog>
#include <QDir>
#include <QFileInfo>

ImportFileKind ImportFileKindOf(const QString &path)
{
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
                        const QList<sheet::CellChange> &changes)
{
    Q_UNUSED(parent);
    Q_UNUSED(cmd);
    if (path.isEmpty() || !QFileInfo(path).isFile() || !fmLoaderCalldata)
        return false;
    ui::WaitCursor wait(ui::WaitCursor::Database);
    fmLoaderCalldata->LoadFileName = path;
    fmLoaderCalldata->LoadTableName = QStringLiteral("calldata");
    fmLoaderCalldata->JobId = jobId;
    fmLoaderCalldata->DuplicateRule =
        readImportSettings(fmLoaderCalldata->session().settingsFile()).duplicates;
    fmLoaderCalldata->CellChanges = changes;
    return ui::Prompt::current().showModal(fmLoaderCalldata) == QDialog::Accepted;
}

bool ConvertSheetForImport(QWidget *parent, const QString &CurDir, const QString &workbook,
                           QString *csvPath, QList<sheet::CellChange> *changes)
{
    ui::WaitCursor wait(ui::WaitCursor::Database);
    const QString target = SheetCsvPath(CurDir, workbook);
    if (QFileInfo::exists(target) && !import::writtenByThisRun(target)) {
        wait.restore();
        if (!ui::Prompt::current().confirm(
                parent, QStringLiteral("%1 화일이 이미 있습니다.\n통합 문서를 변환한 내용으로 "
                                       "바꾸시겠습니까?")
                            .arg(QDir::toNativeSeparators(target))))
            return false;
    }
    const import::SheetConversion c = import::convertSheet(workbook, target);
    if (!c.ok) {
        wait.restore();
        ui::Prompt::current().message(parent,
                                      QStringLiteral("Excel동작에서 에러가 발생했습니다!!!\n\n%1")
                                          .arg(import::sheetErrorText(c.error, target)));
        return false;
    }
    QCoreApplication::processEvents();
    if (csvPath)
        *csvPath = target;
    if (changes)
        *changes = c.changes;
    return true;
}
