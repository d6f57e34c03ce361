/*
 * Runs a text export in a fixed sequence: an optional confirmation, the save dialog, then the file
 * opened and filled by the collector under the wait cursor with the grid's source detached. After
 * that it reports read and write failures and characters the code page could not hold, records an
 * audit entry and opens the file or says where it went. fieldLines() builds a collector over a
 * query's fields. The session overload forces the working folder and the session's code page
 * before delegating.
 */
#include "reports/TextExport.h"

#include "audit/Audit.h"
#include "platform/shell/Shell.h"
#include "platform/text/TextWriter.h"
#include "platform/ui/Prompt.h"
#include "platform/ui/WaitCursor.h"
#include "reports/GridExport.h"
#include "session/Session.h"

#include "platform/db/Query.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLocale>
#include <QWidget>

namespace gridexport {

TextExportResult exportText(QWidget *parent, const TextExportTexts &texts,
                            const LineCollector &collect, text::CodePage codePage)
{
    ui::Prompt &prompt = ui::Prompt::current();
    // An empty question skips the confirmation.
    if (!texts.question.isEmpty() && !prompt.confirm(parent, texts.question))
        return TextExportResult::Cancelled;
    // For example, folder "C:/work" and name "a.txt" start the dialog at "C:/work/a.txt".
    const QString start = QDir(texts.folder.isEmpty() ? QDir::currentPath() : texts.folder)
                              .filePath(texts.proposedName);
    const QString path = prompt.saveFileName(parent, texts.dialogTitle, start, QString());
    // Declining the dialog writes nothing and records no audit entry.
    if (path.isEmpty())
        return TextExportResult::Cancelled;

    text::TextWriter writer(codePage);
    QString readError;
    bool collected = true;
    {
        // Scoped so that the wait cursor is gone before any message box below. The open-failure
        // branch restores it by hand because it returns from inside the scope.
        ui::WaitCursor wait;
        if (!writer.open(path)) {
            wait.restore();
            prompt.standardError(
                parent,
                QStringLiteral("파일을 만들 수 없습니다.\n%1").arg(QDir::toNativeSeparators(path)),
                writer.errorString());
            return TextExportResult::NotCreated;
        }
        // Detached only for as long as the collector runs.
        SourceDetach detach(texts.detach);
        collected = collect(writer, &readError);
        // Closed before its error string is checked below.
        writer.close();
    }

    TextExportResult result = TextExportResult::Written;
    // A read failure reports the number of lines kept, with English digit grouping: 12345 lines
    // reads "12,345".
    if (!collected) {
        result = TextExportResult::Partial;
        prompt.standardError(
            parent,
            QStringLiteral("자료를 읽는 중 오류가 발생했습니다.\n"
                           "그때까지의 %1줄은 파일에 저장되었습니다.")
                .arg(QLocale(QLocale::English).toString(qlonglong(writer.linesWritten()))),
            readError);
    }
    // Checked independently of the read result, so both errors can be shown and either one makes
    // the result Partial.
    if (!writer.errorString().isEmpty()) {
        result = TextExportResult::Partial;
        prompt.standardError(parent,
                             QStringLiteral("파일을 쓰는 중 오류가 발생했습니다.\n"
                                            "파일에는 일부 자료만 저장되었을 수 있습니다.\n%1")
                                 .arg(QDir::toNativeSeparators(path)),
                             writer.errorString());
    }
    // Replaced characters are only warned about and do not change the result.
    if (writer.unencodableCount() > 0) {
        prompt.warning(parent,
                       QStringLiteral("%1(으)로 저장할 수 없는 문자 %2개를 '?'로 바꾸어 "
                                      "저장했습니다 (처음 나온 줄: %3).\n문자: %4")
                           .arg(codePage == text::CodePage::Cp949 ? QStringLiteral("CP949")
                                                                  : QStringLiteral("UTF-8"))
                           .arg(writer.unencodableCount())
                           .arg(writer.firstUnencodableLine())
                           .arg(writer.unencodable().join(QLatin1Char(' '))));
    }
    // The entry carries the window's title, the line count and the native path, with "; partial"
    // appended when the export was cut short.
    const audit::Entry exported {
        QStringLiteral("export.text"), parent ? parent->window()->windowTitle() : QString(),
        writer.linesWritten(),
        QStringLiteral("file=%1%2").arg(QDir::toNativeSeparators(path),
                                        result == TextExportResult::Partial
                                            ? QStringLiteral("; partial")
                                            : QString())};
    // A read cut midway (usually the connection) leaves the list as it arrived: its row
    // waits for the next action rather than running a statement on that connection now.
    if (result == TextExportResult::Partial)
        audit::defer(exported);
    else
        audit::record(exported);
    // Opening in the editor takes precedence over tellWhere; with neither set, nothing more is
    // said.
    if (texts.openInEditor)
        shell::Shell::current().openInTextEditor(path);
    else if (texts.tellWhere)
        prompt.information(parent, writtenWhereText(path));
    return result;
}

QString writtenWhereText(const QString &path)
{
    return QStringLiteral("화일을 저장하였습니다.\n\n%1").arg(QDir::toNativeSeparators(path));
}

LineCollector fieldLines(db::Query *query, const QStringList &fields, char separator)
{
    return [query, fields, separator](text::TextWriter &out, QString *error) {
        // A null query gives an empty file and counts as complete.
        if (!query)
            return true;
        // Read to the end first, so that recordCount() below covers every row that arrived.
        const bool complete = query->fetchAll();
        QList<int> columns;
        for (const QString &f : fields)
            columns.append(query->fieldIndex(f));
        QByteArray line;
        const int rows = query->recordCount();
        for (int r = 0; r < rows; ++r) {
            line.clear();
            for (qsizetype i = 0; i < columns.size(); ++i) {
                if (i > 0)
                    line.append(separator);
                if (columns[i] >= 0) {
                    const QByteArrayView v = query->utf8(r, columns[i]);
                    line.append(v.data(), v.size());
                }
            }
            out.writeLineUtf8(line);
            // Every 65536th row (r = 65535, 131071, …) lets the window repaint, with user input
            // held back.
            if ((r & 0xFFFF) == 0xFFFF)
                QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        }
        if (!complete && error)
            *error = query->lastError().message;
        return complete;
    };
}

TextExportResult exportText(QWidget *parent, const TextExportTexts &texts,
                            const LineCollector &collect, const session::Session &session)
{
    TextExportTexts inFolder = texts;
    inFolder.folder = session.workingFolder();
    // The folder is always replaced by the working folder. With exportOpen off, opening the file
    // in the editor becomes the message saying where it was written.
    if (!session.settings().exportOpen && inFolder.openInEditor) {
        inFolder.openInEditor = false;
        inFolder.tellWhere = true;
    }
    return exportText(parent, inFolder, collect, session.codePage());
}

} // namespace gridexport
