#pragma once

#include "import/BulkImport.h"

#include <QString>
#include <QStringList>

#include <functional>

namespace db {
class Connection;
}

// Settling a load that the server dropped: which rows it stored is read from the
// database, the job's do-not-call numbers are deleted and its lastdate set, and the audit
// row is written. What cannot be settled at once is kept in a file of the working
// folder (rec/pending) that the next run settles before anything else.
namespace import {

// What tells the rows of one load: the table's highest Id before the load (every row the
// load stores gets a higher one: auto-increment values only grow) and the server session
// that sends them (its number and its client's address as the server lists them). A call
// list's rows are further those of its job.
struct LoadMark
{
    qint64 fromId = -1;
    qint64 sessionId = 0;
    QString sessionHost;
    bool isSet() const { return fromId >= 0; }
};

// Reads the mark just before a load; not set when the statement fails.
LoadMark markLoad(db::Connection *connection, const QString &table);

// A load to settle.
struct Pending
{
    QString path; // the file it is kept in, once written
    Target target = Target::CallList;
    int jobId = 0;
    LoadMark mark;
    QString file; // the file the operator chose (a workbook before its conversion)
    QString source; // "window" or "command line"
    qint64 lines = 0;
    qint64 skipped = 0;
    qint64 told = 0; // rows the load counted as stored before it was cut
    bool cancelled = false;
    bool failed = false;
    ColumnMap columns; // how the call list's columns were read, for the audit row
    QString table() const;
};

Pending pendingOf(const Options &options, const LoadMark &mark, const QString &file,
                  const Result &result, bool cancelled, const QString &source);

// rec/pending of the working folder.
QString pendingFolder(const QString &curDir);
// Writes it into the folder (its path set); false with *error set when it cannot.
bool writePending(const QString &folder, Pending *pending, QString *error = nullptr);
// The loads kept in the folder, oldest first; files that do not hold one are skipped.
QList<Pending> readPending(const QString &folder);
void removePending(const Pending &pending);

struct Settled
{
    bool done = false; // counted, cleaned up and recorded
    qint64 added = 0; // rows the load stored, counted in the table
    qint64 removed = -1; // do-not-call numbers the clean-up deleted; -1: none ran
    bool lost = false; // the connection was lost again
    db::Error error;
};

// Settles the load on a connection that answers. The load's session is first stopped and
// waited for until it has ended (a load of this run, written by writePending here), or
// waited for while it still loads (one left by an earlier run), so that no chunk is stored
// after the rows are counted.
Settled settle(db::Connection *connection, const Pending &pending);

// Waits at most `seconds` for the connection's server to answer (a login on a connection
// of its own, so that the caller's thread is never held), then opens the connection again.
// tick(seconds left) runs about every 100 ms and lets the time pass (an event loop or a
// sleep); returning false stops the wait. True when the connection answers.
bool waitForServer(db::Connection *connection, int seconds, const std::function<bool(int)> &tick);

// Texts said to the operator.
QString waitingText(int secondsLeft);
QString notAnsweredText(int seconds);
QString settledText(const Pending &pending, const Settled &settled);
QString pendingStatusText(int count);

} // namespace import
