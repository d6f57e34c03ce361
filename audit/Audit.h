#pragma once

#include "platform/db/Error.h"

#include <QString>

#include <functional>

namespace db {
class Connection;
}

// The audit trail: one row in the table `audit` of the server database for each change
// an operator makes (who, when by the server's clock, from which console, what, on what,
// how many rows). Windows record with one call right after the change; a change that
// runs in a transaction writes its row inside it (Staged). A row that cannot be written
// is kept in memory and written again before the next one, so a failing audit write
// never stops or undoes the operator's change; the operator is told once per spell of
// failures through the notifier, and of the number waiting for as long as any wait.
namespace audit {

struct Entry
{
    QString action; // short code, such as "job.active"
    QString target; // job number, table or file name
    qint64 rows = -1; // rows affected; negative where it does not apply (stored as NULL)
    QString detail; // what changed, readable; never a password
};

// Column limits of the table; longer values are cut before they are written.
constexpr int operatorChars = 64;
constexpr int consoleChars = 128;
constexpr int actionChars = 32;
constexpr int targetChars = 255;
constexpr int detailChars = 4000;
// Rows kept for a later try at most; the oldest give way beyond it.
constexpr int maxPending = 10000;

// The table's definition (also in sql/vantodata.sql).
QString createTableSql();
// The one-row table whose day says when the retention last ran (also in sql/vantodata.sql),
// with its row.
QString createPurgeTableSql();

// Set once at login: the operator's login id and this machine's host name.
void setSession(const QString &operatorId, const QString &console);
QString operatorId();
QString consoleName();

// The connection record() without one writes through (the shared connection).
void setConnection(db::Connection *connection);
db::Connection *connection();

// How the operator is told (the main window's status bar). Without one nothing is said.
void setNotifier(std::function<void(const QString &)> tell);
// Told the number of rows waiting for a later try whenever it changes (0 when all are
// stored), at once when set; the main window keeps it on its status bar.
void setPendingNotifier(std::function<void(int)> tell);

// Creates the table (and audit_purge) when it is missing. On failure says so once through the
// notifier and returns false with *error set.
bool ensureTable(db::Connection *connection, db::Error *error = nullptr);

// Writes the rows kept from failed tries, then this one. Returns whether this one was
// written; when not, it is kept and the operator told (once until a write succeeds).
bool record(db::Connection *connection, const Entry &entry);
bool record(const Entry &entry); // on the connection set by setConnection
inline bool record(const QString &action, const QString &target = QString(), qint64 rows = -1,
                   const QString &detail = QString())
{
    return record(Entry {action, target, rows, detail});
}

// A row written inside the caller's transaction on that connection, before its COMMIT:
// it is stored with the change or taken back with it. settle() after COMMIT or ROLLBACK:
// a row that failed to write is kept for later only when the change was committed.
// A Staged left unsettled counts as rolled back.
class Staged
{
public:
    Staged() = default;
    Staged(db::Connection *connection, const Entry &entry);
    Staged(const Staged &) = delete;
    // Writes the row now (a Staged made empty, for a change that may not happen).
    void stage(db::Connection *connection, const Entry &entry);
    Staged &operator=(const Staged &) = delete;
    ~Staged();
    bool written() const { return written_; }
    void settle(bool committed);

private:
    db::Connection *connection_ = nullptr;
    Entry entry_;
    qint64 madeAtMs_ = 0;
    bool active_ = false;
    bool written_ = false;
};

// Keeps the row for the next write without touching the database now (an action cut by a
// failed read, whose list must not be disturbed by a statement on its connection).
void defer(const Entry &entry);

// Rows kept for a later try; flush() writes them (before the next record() in any case).
int pendingCount();
bool flush(db::Connection *connection);
void clearPending(); // tests, and the end of the run

// Deletes the rows older than keepDays days, once a day: the first console whose login
// calls it on a day does it and records "audit.purge" with the number of rows deleted.
// The day is taken by an update of the row of audit_purge, which only one console can
// win, also with consoles on several nodes of a cluster. Returns the rows deleted, 0
// when it was already done today or another console is at it, -1 with *error set on
// failure (the day is then left for the next login).
qint64 purgeOnce(db::Connection *connection, int keepDays, db::Error *error = nullptr);

// [audit] keepdays of the settings file.
void setKeepDays(int days);
int keepDays();

// At login, once the connection is open: creates the table when missing, runs the day's
// retention when no console has yet, and records "login".
void loggedIn(db::Connection *connection);

// Pieces of a detail text: "name: old → new", and for secrets "name: changed".
QString change(const QString &name, const QString &oldValue, const QString &newValue);
QString secretChange(const QString &name);
// "name=value" pairs joined by "; ".
QString join(const QStringList &parts);

// The Korean caption of an action code (the code itself when it has none), and the codes
// that have one.
QString actionCaption(const QString &code);
QStringList actionCodes();
// A detail text as the operator reads it: the names of its pieces in Korean, the values
// as they are.
QString detailText(const QString &detail);

// Texts said to the operator.
QString writeFailedText();
QString pendingText(int count); // while rows wait
QString tableFailedText();

} // namespace audit
