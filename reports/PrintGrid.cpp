// The spreadsheet export of a data-bound grid (the main window's PrintGrid).

#include "reports/PrintGrid.h"

#include "audit/Audit.h"
#include "core/TextUtils.h"
#include "platform/db/Query.h"
#include "platform/grid/DataSource.h"
#include "platform/grid/DbGrid.h"
#include "platform/shell/Shell.h"
#include "platform/ui/Prompt.h"
#include "platform/ui/WaitCursor.h"
#include "reports/GridExport.h"
#include "reports/TextExport.h"
#include "session/Session.h"
#include "session/Settings.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>

namespace {
QString unusedPath(const QDir &folder, const QString &name)
{
    QString path = folder.filePath(name);
    const QFileInfo info(path);
    for (int n = 2; QFileInfo::exists(path); ++n)
        path = folder.filePath(
            QStringLiteral("%1(%2).%3").arg(info.completeBaseName()).arg(n).arg(info.suffix()));
    return path;
}
} // namespace

namespace reports {

void PrintGrid(const session::Session &session, grid::DataSource *DS, grid::DbGrid *NG)
{
    if (!NG)
        return;
    QWidget *owner = NG->window();
    const QString cannotWrite = QStringLiteral("Excel이 설치되어 있지 않습니다!!!");

    // The workbook goes to the "export" folder of the working folder, named after the
    // window and the moment, so that no earlier export is overwritten.
    const QString &CurDir = session.workingFolder();
    const QDir folder(
        QDir(CurDir.isEmpty() ? QDir::currentPath() : CurDir).filePath(QStringLiteral("export")));
    if (!QDir().mkpath(folder.path())) {
        ui::Prompt::current().message(owner,
                                      cannotWrite +
                                          QStringLiteral("\n\n폴더를 만들 수 없습니다: ") +
                                          QDir::toNativeSeparators(folder.path()));
        return;
    }
    const QDateTime now = QDateTime::currentDateTime();
    const QString path =
        unusedPath(folder,
                   gridexport::exportFileName(owner->windowTitle(),
                                              now.toString(QStringLiteral("yyyyMMdd_HHmmss")),
                                              QStringLiteral(".xlsx")));

    gridexport::SheetOutcome outcome;
    {
        gridexport::SourceDetach detach(DS);
        ui::WaitCursor wait;
        // Let the window repaint and the main window's refresh run while the rows go out;
        // the operator's input waits until the workbook is done.
        outcome = gridexport::writeGridSheet(DS, NG, path, GetLDate5Str(0, now), [](int) {
            QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        });
        // The query ends on its last record, as after walking it.
        if (outcome.ok && DS && DS->query() && DS->query()->recordCount() > 0)
            DS->query()->last();
    }
    if (outcome.readFailed) {
        ui::Prompt::current().standardError(
            owner, QStringLiteral("자료를 읽는 중 오류가 발생했습니다."), outcome.error);
        return;
    }
    if (!outcome.ok) {
        ui::Prompt::current().message(owner, cannotWrite + QStringLiteral("\n\n") + outcome.error);
        return;
    }
    audit::record(QStringLiteral("export.sheet"), owner->windowTitle(), outcome.rows,
                  QStringLiteral("file=%1").arg(QDir::toNativeSeparators(path)));
    if (!session.settings().exportOpen) {
        ui::Prompt::current().information(owner, gridexport::writtenWhereText(path));
    } else if (!shell::Shell::current().openWithDefaultProgram(path)) {
        ui::Prompt::current().information(
            owner,
            QStringLiteral("엑셀 파일을 열 수 있는 프로그램이 없습니다.\n"
                           "파일은 다음 위치에 저장되었습니다.\n\n%1")
                .arg(QDir::toNativeSeparators(path)));
    }
}

} // namespace reports
