#pragma once

#include "platform/text/CodePage.h"

#include <QString>

#include <functional>

class QWidget;

namespace db {
class Query;
}
namespace grid {
class DataSource;
}
namespace text {
class TextWriter;
}
namespace session {
class Session;
}

namespace gridexport {

// The texts and choices of one window's text export.
struct TextExportTexts
{
    QString question; // asked first with Yes and Cancel; empty: no question
    QString dialogTitle; // of the save dialog
    QString proposedName; // file name the save dialog proposes
    QString folder; // where the save dialog starts; empty: the current folder
    bool openInEditor = true; // open the written file in the text editor
    bool tellWhere = false; // not opened: say where the file was written
    grid::DataSource *detach = nullptr; // detached while the lines are collected
};

// Adds the lines to the writer, in order. Returns false when reading stopped half-way,
// with the reason in *error; the lines added so far stay in the file.
using LineCollector = std::function<bool(text::TextWriter &out, QString *error)>;

// Lines of a query's records in their order, each the texts of the fields joined by the
// separator (no quoting, an empty value an empty field), as UTF-8 without conversion. A
// list still arriving is read to its end first; if that fails, the rows that did arrive
// are written and the collector fails with the database's message.
// "The file was written to: path", said where an export does not open its file.
QString writtenWhereText(const QString &path);

LineCollector fieldLines(db::Query *query, const QStringList &fields, char separator = ',');

enum class TextExportResult {
    Cancelled, // the question or the save dialog was declined; nothing written
    Written,
    Partial, // the collector or the disk failed; what was written is kept and reported
    NotCreated // the file could not be created
};

// The console's text export: the question, the save dialog, the lines written with CR LF
// in the code page (no byte-order mark, an existing file replaced) under the wait cursor,
// then the file opened in the text editor. Failures and characters the code page cannot
// hold are told to the operator.
TextExportResult exportText(QWidget *parent, const TextExportTexts &texts,
                            const LineCollector &collect, text::CodePage codePage);
// The same in the session's working folder and the code page it is configured for.
TextExportResult exportText(QWidget *parent, const TextExportTexts &texts,
                            const LineCollector &collect, const session::Session &session);

} // namespace gridexport
