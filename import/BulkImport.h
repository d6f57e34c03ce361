#pragma once

#include "import/ColumnMap.h"
#include "import/ImportLines.h"
#include "platform/db/Error.h"
#include "platform/sheet/SheetReader.h"
#include "platform/text/CodePage.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

namespace db {
class Connection;
}

// The bulk imports of the call list and the do-not-call list, shared by the loader
// windows and the unattended command: the file read as lines, each line cleaned by its
// list's rule, the accepted rows stored in file order, the skipped lines written to a
// report. Rows are sent in chunks that end where the progress percentage changes, and
// the next chunk is built on a worker thread while the server stores the last one.
namespace import {

// Numbers skipped because they are already stored (and repeated within the file).
enum class Duplicates {
    Keep, // store every accepted line
    SameJob, // call list: the job's own numbers; do-not-call list: the list
    AnyJob // call list: the numbers of every job; do-not-call list: the list
};

// "keep", "job", "all" (as in the settings file and on the command line).
Duplicates duplicatesFromText(const QString &text, bool *ok = nullptr);

struct Options
{
    Target target = Target::CallList;
    QString table; // calldata or inhibit
    int jobId = 0; // call list: the job's Id
    Duplicates duplicates = Duplicates::Keep;
    QString reportFolder; // the rejected-line report goes here; none when empty
    text::CodePage reportCodePage = text::CodePage::Cp949;
    bool allowLocalLoad = true; // LOAD DATA LOCAL from memory when the server takes it
    int maxChunkRows = 50000; // a chunk also ends after this many rows
    int maxStatementBytes = 4 << 20; // batched INSERTs: size of one statement
    // The cells the conversion of a workbook changed, by line, in line order: listed in
    // the report beside the line's own notes.
    QList<sheet::CellChange> cellChanges;
    QString reportName; // the report's file name without ".rejected.txt"; the file's name when empty
    // Call list: which columns hold the number and the information fields, and whether
    // the first line is a header (skipped). The report names a map other than the default.
    ColumnMap columns;
};

// Where the load stands after a chunk.
struct Step
{
    qint64 listIndex = 0; // lines consumed, the end marker included at the end
    qint64 lineCount = 0; // lines of the file (without the end marker)
    qint64 added = 0; // rows stored so far
    int percent = 0; // whole part of listIndex / (lineCount + 1) * 100
    bool percentChanged = false;
};

struct Result
{
    bool fileMissing = false;
    bool readFailed = false;
    QString readError;
    bool cancelled = false;
    bool failed = false; // the database refused a chunk; earlier chunks stay stored
    db::Error error;
    qint64 lines = 0;
    qint64 added = 0;
    qint64 skipped = 0; // lines not stored
    qint64 duplicates = 0; // of them: numbers already stored or repeated
    qint64 cutFields = 0; // information fields cut to their first 64 characters
    qint64 lostValues = 0; // values holding characters the database cannot store ('?')
    qint64 mappedCharacters = 0; // characters replaced by their twin the database holds
    qint64 changedCells = 0; // cells of a workbook the conversion changed (cellChanges)
    qint64 reportLines = 0;
    QString reportPath; // set when a report was written
    bool reportUtf8 = false; // written in UTF-8 with a byte-order mark: its code page could not
                             // hold what it shows
    QString reportError;
    QStringList serverWarnings;
    bool localLoad = false; // LOAD DATA LOCAL was used (else batched INSERTs)
};

class BulkImport
{
public:
    BulkImport(db::Connection *connection, const Options &options);
    ~BulkImport();
    BulkImport(const BulkImport &) = delete;
    BulkImport &operator=(const BulkImport &) = delete;

    // Reads every line of the file (byte-order mark, else UTF-8 when valid, else CP949).
    // False when the file is missing or cannot be read (result() says which).
    bool readFile(const QString &path);
    qint64 lineCount() const;

    // Stores the rows. onStep runs after every chunk; returning false cancels (the
    // chunks stored before stay). Returns result().
    using StepFn = std::function<bool(const Step &)>;
    const Result &run(const StepFn &onStep);

    const Result &result() const;

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

// Rewrites stored do-not-call numbers that hold other characters than digits to their
// digits, so that they match the numbers of the call lists. Rows without any digit are
// left as they are. Returns the number of rows changed, or -1 with *error set.
qint64 normaliseInhibitNumbers(db::Connection *connection, db::Error *error);

// The statements that run after a call list was loaded, however the load ended when it
// stored any row: the job's numbers that are on the do-not-call list are deleted, and the
// job's lastdate set. One value: the job's Id.
QString inhibitCleanupSql();
QString lastdateSql();

// Whether the clean-up is due after this load: it ran to its end, or it stored rows
// before a cancel or a failure.
bool cleanupDue(const Result &result, bool cancelled);

// The closing lines about skipped lines and the report, empty when nothing was skipped.
QString summaryText(const Result &result);

// The closing line about the listed numbers the clean-up took out of the job; empty when
// it took none.
QString cleanupText(qint64 removed);

// Runs the clean-up statements on that connection, each even when the one before failed.
struct CleanupOutcome
{
    bool deleted = false; // the do-not-call numbers were deleted
    qint64 removed = 0; // rows the deletion took out of the job
    bool connectionLost = false; // a statement failed because the connection was lost
    bool ranAgain = false; // a statement the server took back (a deadlock) ran once more
    struct Failure
    {
        QString statement; // the statement with its values filled in
        db::Error error;
    };
    QList<Failure> failures;
};
CleanupOutcome runCleanup(db::Connection *connection, int jobId);
// The closing lines of a clean-up that deleted: cleanupText(removed), after a line saying
// that it ran once more when the server had taken a statement back.
QString cleanupText(const CleanupOutcome &outcome);

// Where the rejected-line report named fileName goes in folder: that name, or when a file
// of that name is there already (a report perhaps not read yet), the first free
// "name(2).txt", "name(3).txt", ...
QString reportPathIn(const QString &folder, const QString &fileName);

// Said when a file cannot be written into that folder (missing, read-only, full).
QString folderNotWritableText(const QString &folder);

// Said when the clean-up could not run: listed numbers may stay in the job until it runs.
QString cleanupFailedText(int jobId);

} // namespace import
