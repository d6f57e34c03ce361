#include "campaign/CallListImport.h"

#include "app/ConnectionMessages.h"
#include "app/Forms.h"
#include "app/Globals.h"
#include "app/import/BulkImport.h"
#include "app/import/ImportSettings.h"
#include "campaign/TfmLoaderCalldata.h"
#include "platform/db/Command.h"
#include "platform/sheet/SheetReader.h"
#include "platform/ui/Prompt.h"
#include "platform/ui/WaitCursor.h"

#include <QCoreApplication>
#include <QDialog>
#include <QDir>
#include <QFileInfo>

ImportFileKind ImportFileKindOf(const QString &path)
{
    const QString lower = path.toLower();
    if (lower.contains(QLatin1String(".csv")) || lower.contains(QLatin1String(".txt")))
        return ImportFileKind::Text;
    if (lower.contains(QLatin1String(".xls")))
        return ImportFileKind::Sheet;
    return ImportFileKind::None;
}

QString SheetCsvPath(const QString &curDir, const QString &workbook)
{
    return QDir(curDir).filePath(QFileInfo(workbook).completeBaseName() + QStringLiteral(".csv"));
}

bool ImportCallListText(QWidget *parent, int jobId, const QString &path, db::Command &cmd)
{
    if (path.isEmpty() || !QFileInfo(path).isFile() || !fmLoaderCalldata)
        return false;
    ui::WaitCursor wait(ui::WaitCursor::Database);
    fmLoaderCalldata->LoadFileName = path;
    fmLoaderCalldata->LoadTableName = QStringLiteral("calldata");
    fmLoaderCalldata->JobId = jobId;
    fmLoaderCalldata->DuplicateRule = readImportSettings(FileName).duplicates;
    const bool ranToEnd = ui::Prompt::current().showModal(fmLoaderCalldata) == QDialog::Accepted;
    // After a lost connection the loader's box said it all; the clean-up waits for the
    // next import, which runs it over the whole job.
    if (ranToEnd && !isConnectionLost(fmLoaderCalldata->lastResult().error)) {
        for (const QString &sql : {import::inhibitCleanupSql(), import::lastdateSql()}) {
            if (!cmd.execute(sql, {jobId}))
                ui::Prompt::current().statement(parent, cmd.text(), cmd.lastError().message);
        }
    }
    return ranToEnd;
}

bool ConvertSheetForImport(QWidget *parent, const QString &workbook, QString *csvPath)
{
    ui::WaitCursor wait(ui::WaitCursor::Database);
    const QString target = SheetCsvPath(CurDir, workbook);
    sheet::ReadError error;
    if (!sheet::convertToCsv(workbook, target, &error)) {
        QString reason;
        switch (error.kind) {
        case sheet::ReadError::Unreadable:
            reason = QStringLiteral("화일을 열 수 없습니다.");
            break;
        case sheet::ReadError::NotWorkbook:
            reason = QStringLiteral("엑셀 통합 문서(xls, xlsx)가 아니거나 암호가 걸린 문서입니다.");
            break;
        case sheet::ReadError::Encrypted:
            reason = QStringLiteral("암호가 걸린 통합 문서입니다.");
            break;
        case sheet::ReadError::TooLarge:
            reason = QStringLiteral("압축을 풀면 너무 큰 통합 문서라 읽지 않았습니다.");
            break;
        case sheet::ReadError::NoHelper:
            reason = QStringLiteral("엑셀(xls) 화일을 읽는 도우미 프로그램(vanto-xlsread)을 "
                                    "실행할 수 없습니다. 프로그램 폴더를 확인하십시오.");
            break;
        case sheet::ReadError::WriteFailed:
            reason = QStringLiteral("변환한 화일을 쓸 수 없습니다: %1")
                         .arg(QDir::toNativeSeparators(target));
            break;
        default:
            reason = QStringLiteral("통합 문서가 손상되었습니다.");
            break;
        }
        wait.restore();
        ui::Prompt::current().message(
            parent,
            QStringLiteral("Excel동작에서 에러가 발생했습니다!!!\n\n%1\n(%2)")
                .arg(reason, error.detail));
        return false;
    }
    QCoreApplication::processEvents();
    if (csvPath)
        *csvPath = target;
    return true;
}
