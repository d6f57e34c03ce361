/*
 * Settles a bulk load whose connection the server dropped. markLoad reads the table's highest Id
 * and this connection's session number and host before the load. pendingOf and writePending keep
 * that mark and the load's counts in an INI file under rec/pending, and readPending reads such
 * files back, oldest first. waitForServer reopens a lost connection, then settle waits until the
 * load's session can store nothing more, counts the rows above the mark, runs the call-list
 * clean-up and writes the audit row through recordImport. ownPending, the paths written in this
 * process, decides whether settle stops the session or only waits for it.
 */
#include "import/ImportSettle.h"

#include "audit/Audit.h"
#include "import/ImportAudit.h"
#include "platform/db/Command.h"
#include "platform/db/Connection.h"
#include "platform/db/Probe.h"
#include "platform/db/Query.h"
#include "platform/grid/NumberMask.h"

#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QSettings>
#include <QThread>

#include <algorithm>

namespace import {

namespace {

// Longest time settle polls the load's session before giving up with code 1205.
constexpr int sessionWaitMs = 30000;

// The load's server session as the process list shows it: whether it is there, and
// whether it runs a statement (a chunk it would store after the count). It is told by its
// number and its client's address and port, so that a number the server gave anew after a
// restart is not taken for it. Neither the statement's text nor the account is a guide:
// while a trigger runs, the list shows the trigger's statement and its definer.
bool sessionState(db::Connection *c, const LoadMark &mark, bool *present, bool *running,
                  db::Error *error)
{
    // Without a stored host the session is matched by number and this account's user name alone;
    // with one, the client address must match too. ID<>CONNECTION_ID() keeps the checking
    // connection itself out.
    db::Query q(c);
    if (mark.sessionHost.isEmpty())
        q.setSql(QStringLiteral("SELECT COMMAND FROM information_schema.PROCESSLIST WHERE ID=? AND "
                                "ID<>CONNECTION_ID() AND USER=SUBSTRING_INDEX(USER(),'@',1);"),
                 {mark.sessionId});
    else
        q.setSql(QStringLiteral("SELECT COMMAND FROM information_schema.PROCESSLIST WHERE ID=? AND "
                                "ID<>CONNECTION_ID() AND HOST=?;"),
                 {mark.sessionId, mark.sessionHost});
    // On a failed query *present and *running are left unset and the caller must not read them.
    if (!q.open()) {
        *error = q.lastError();
        return false;
    }
    *present = q.recordCount() > 0;
    *running = false;
    // A session is running when any matching row shows Query, Execute or Killed; Killed counts, so
    // a stopped statement is still waited for. Any other command, such as Sleep, leaves running
    // false.
    for (int r = 0; r < q.recordCount(); ++r) {
        const QString command = q.text(r, 0);
        if (command == QLatin1String("Query") || command == QLatin1String("Execute") ||
            command == QLatin1String("Killed"))
            *running = true;
    }
    return true;
}

// The pending files this process wrote: their load's session was this run's.
QSet<QString> &ownPending()
{
    // A function-local static that lives for the process: a file written by an earlier run is
    // never in it, and removePending takes paths out.
    static QSet<QString> paths;
    return paths;
}

} // namespace

QString Pending::table() const
{
    return target == Target::CallList ? QStringLiteral("calldata") : QStringLiteral("inhibit");
}

LoadMark markLoad(db::Connection *connection, const QString &table)
{
    LoadMark m;
    db::Query q(connection);
    // Any table name other than "inhibit" reads calldata, so only those two literals reach the
    // SQL. COALESCE makes an empty table give 0, a set mark, and the subquery gives this
    // connection's own client address.
    q.setSql(QStringLiteral("SELECT COALESCE(MAX(Id),0), CONNECTION_ID(), (SELECT HOST FROM "
                            "information_schema.PROCESSLIST WHERE ID=CONNECTION_ID()) FROM %1;")
                 .arg(table == QLatin1String("inhibit") ? QStringLiteral("inhibit")
                                                        : QStringLiteral("calldata")));
    // On failure fromId stays -1, so isSet() is false and sessionId stays 0.
    if (q.open() && !q.isEmpty()) {
        m.fromId = q.text(0, 0).toLongLong();
        m.sessionId = q.text(0, 1).toLongLong();
        m.sessionHost = q.text(0, 2);
    }
    return m;
}

Pending pendingOf(const Options &options, const LoadMark &mark, const QString &file,
                  const Result &result, bool cancelled, const QString &source)
{
    Pending p;
    p.target = options.target;
    p.jobId = options.jobId;
    p.mark = mark;
    p.file = file;
    p.source = source;
    p.lines = result.lines;
    p.skipped = result.skipped;
    p.told = result.added;
    p.cancelled = cancelled;
    p.failed = result.failed;
    p.columns = options.columns;
    return p;
}

QString pendingFolder(const QString &curDir)
{
    return QDir(curDir.isEmpty() ? QDir::currentPath() : curDir)
        .filePath(QStringLiteral("rec/pending"));
}

bool writePending(const QString &folder, Pending *p, QString *error)
{
    // A folder that cannot be made reports the folder path as the error.
    if (!QDir().mkpath(folder)) {
        if (error)
            *error = folder;
        return false;
    }
    // Names start with a millisecond timestamp, so sorting by name in readPending gives the oldest
    // first. For job 7 the base is "<stamp>-calllist-7"; if that file exists, "-2.ini", then
    // "-3.ini" and so on are tried.
    const QString stamp =
        QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-hhmmsszzz"));
    const QString base = QStringLiteral("%1-%2-%3")
                             .arg(stamp,
                                  p->target == Target::CallList ? QStringLiteral("calllist")
                                                                : QStringLiteral("inhibit"))
                             .arg(p->jobId);
    QString path = QDir(folder).filePath(base + QStringLiteral(".ini"));
    for (int n = 2; QFileInfo::exists(path); ++n)
        path = QDir(folder).filePath(QStringLiteral("%1-%2.ini").arg(base).arg(n));
    {
        // The QSettings lives in its own block, so it is closed before path is stored and marked
        // as this run's.
        QSettings s(path, QSettings::IniFormat);
        s.beginGroup(QStringLiteral("load"));
        s.setValue(QStringLiteral("target"),
                   p->target == Target::CallList ? QStringLiteral("calllist")
                                                 : QStringLiteral("inhibit"));
        s.setValue(QStringLiteral("job"), p->jobId);
        s.setValue(QStringLiteral("fromId"), p->mark.fromId);
        s.setValue(QStringLiteral("session"), p->mark.sessionId);
        s.setValue(QStringLiteral("sessionHost"), p->mark.sessionHost);
        s.setValue(QStringLiteral("file"), p->file);
        s.setValue(QStringLiteral("source"), p->source);
        s.setValue(QStringLiteral("lines"), p->lines);
        s.setValue(QStringLiteral("rejected"), p->skipped);
        s.setValue(QStringLiteral("told"), p->told);
        s.setValue(QStringLiteral("cancelled"), p->cancelled);
        s.setValue(QStringLiteral("failed"), p->failed);
        // A default column map is not written, so readPending leaves the default in place for it.
        if (!p->columns.isDefault()) {
            s.setValue(QStringLiteral("columns"), p->columns.text());
            s.setValue(QStringLiteral("header"), p->columns.header);
        }
        s.endGroup();
        s.sync();
        // A file that failed to write is removed so readPending never sees a partial record; the
        // error is its path.
        if (s.status() != QSettings::NoError) {
            QFile::remove(path);
            if (error)
                *error = path;
            return false;
        }
    }
    p->path = path;
    // Marks the load as this run's, so settle stops its session instead of only waiting for it.
    ownPending().insert(path);
    return true;
}

QList<Pending> readPending(const QString &folder)
{
    QList<Pending> out;
    const QFileInfoList files =
        QDir(folder).entryInfoList({QStringLiteral("*.ini")}, QDir::Files, QDir::Name);
    for (const QFileInfo &f : files) {
        // Any *.ini larger than 64 KiB is skipped without being read.
        if (f.size() > 64 * 1024)
            continue; // not one of ours
        QSettings s(f.absoluteFilePath(), QSettings::IniFormat);
        s.beginGroup(QStringLiteral("load"));
        Pending p;
        p.path = f.absoluteFilePath();
        const QString target = s.value(QStringLiteral("target")).toString();
        bool ok1 = false, ok2 = false, ok3 = false;
        p.jobId = s.value(QStringLiteral("job")).toInt(&ok1);
        p.mark.fromId = s.value(QStringLiteral("fromId")).toLongLong(&ok2);
        p.mark.sessionId = s.value(QStringLiteral("session")).toLongLong(&ok3);
        // An unknown target skips the file, as do an unparsable or negative job, fromId or
        // session, or a call list with job <= 0.
        if (target == QLatin1String("calllist"))
            p.target = Target::CallList;
        else if (target == QLatin1String("inhibit"))
            p.target = Target::Inhibit;
        else
            continue;
        if (!ok1 || !ok2 || !ok3 || p.mark.fromId < 0 || p.mark.sessionId < 0 ||
            (p.target == Target::CallList && p.jobId <= 0))
            continue;
        // Read-back strings are capped (host 255, source 32, columns 200 characters) and negative
        // counts become 0.
        p.mark.sessionHost = s.value(QStringLiteral("sessionHost")).toString().left(255);
        p.file = s.value(QStringLiteral("file")).toString();
        p.source = s.value(QStringLiteral("source")).toString().left(32);
        p.lines = qMax<qint64>(0, s.value(QStringLiteral("lines")).toLongLong());
        p.skipped = qMax<qint64>(0, s.value(QStringLiteral("rejected")).toLongLong());
        p.told = qMax<qint64>(0, s.value(QStringLiteral("told")).toLongLong());
        p.cancelled = s.value(QStringLiteral("cancelled")).toBool();
        p.failed = s.value(QStringLiteral("failed")).toBool();
        const QString columns = s.value(QStringLiteral("columns")).toString().left(200);
        if (!columns.isEmpty()) {
            // A map that does not read back leaves the audit row without it.
            if (const auto map =
                    parseColumns(columns, s.value(QStringLiteral("header")).toBool(), nullptr))
                p.columns = *map;
        }
        out << p;
    }
    return out;
}

void removePending(const Pending &pending)
{
    if (pending.path.isEmpty())
        return;
    // Also forgets the path in ownPending, so a later file reusing the name is not taken as this
    // run's.
    QFile::remove(pending.path);
    ownPending().remove(pending.path);
}

Settled settle(db::Connection *c, const Pending &p)
{
    Settled out;
    // Every failure returns with done false, keeping any count already made and whether the
    // connection was lost again.
    auto fail = [&](const db::Error &e) {
        out.error = e;
        out.lost = c && c->isLost();
        return out;
    };
    // A null connection returns done false with an empty error and lost false.
    if (!c)
        return out;

    // The load's session may still store a chunk the client gave up on. A session of this
    // run (whose connection was closed when it was opened again) has its statement stopped
    // and is waited for until it has ended: a statement the server had not read yet when it
    // stopped may still come. One of an earlier run is waited for while it loads.
    const bool own = ownPending().contains(p.path);
    // A session number of 0, left when markLoad failed, skips the wait entirely.
    if (p.mark.sessionId > 0) {
        QElapsedTimer t;
        t.start();
        bool stopped = false;
        for (;;) {
            bool present = false;
            bool running = false;
            db::Error e;
            if (!sessionState(c, p.mark, &present, &running, &e))
                return fail(e);

            // This run's load is waited for until its session has left the list; an earlier run's
            // only until it stops running, since its session may stay connected idle.
            if (own ? !present : !running)
                break;
            // After 30 s the wait fails with code 1205 and the rows are not counted, so the load
            // stays pending.
            if (t.elapsed() > sessionWaitMs) {
                e.code = 1205;
                e.message = QStringLiteral("session %1 still loads").arg(p.mark.sessionId);
                return fail(e);
            }
            // KILL QUERY is sent once and its result is not checked; polling then goes on every
            // 100 ms until the session ends or the time runs out.
            if (own && running && !stopped) {
                db::Command kill(c);
                kill.execute(QStringLiteral("KILL QUERY ?;"), {p.mark.sessionId});
                stopped = true;
            }
            QThread::msleep(100);
        }
    }

    // Every row of the load has an Id above the mark, and no chunk of it is on its way:
    // the rows of the job above the mark are exactly those it stored.
    db::Query q(c);
    if (p.target == Target::CallList)
        q.setSql(QStringLiteral("SELECT COUNT(*) FROM calldata WHERE jobIndex=? AND Id>?;"),
                 {p.jobId, p.mark.fromId});
    else
        q.setSql(QStringLiteral("SELECT COUNT(*) FROM inhibit WHERE Id>?;"), {p.mark.fromId});
    if (!q.open() || q.isEmpty())
        return fail(q.lastError());
    out.added = q.text(0, 0).toLongLong();
    q.close();

    // The clean-up runs for a call list that finished, or for one cancelled or failed that still
    // stored rows. A cancelled load with 0 rows skips it, and removed stays -1.
    if (p.target == Target::CallList && ((!p.cancelled && !p.failed) || out.added > 0)) {
        const CleanupOutcome cleanup = runCleanup(c, p.jobId);
        // Only the first clean-up failure is returned; the count already made is kept in out.
        if (!cleanup.failures.isEmpty())
            return fail(cleanup.failures.first().error);
        out.removed = cleanup.removed;
    }

    // The audit row gets the rows counted in the table, not p.told, the count the cut load
    // reported.
    Options o;
    o.target = p.target;
    o.jobId = p.jobId;
    o.columns = p.columns;
    Result r;
    r.lines = p.lines;
    r.added = out.added;
    r.skipped = p.skipped;
    r.failed = p.failed;
    audit::ensureTable(c);
    // A failed audit write fails settle only when the connection is lost; otherwise the load
    // counts as settled.
    if (!recordImport(c, o, p.file, r, out.removed, p.cancelled, p.source) && c->isLost())
        return fail(c->lossError()); // kept by the audit trail otherwise
    out.done = true;
    return out;
}

bool waitForServer(db::Connection *c, int seconds, const std::function<bool(int)> &tick)
{
    if (!c)
        return false;
    if (!c->isLost())
        return true;
    QElapsedTimer t;
    t.start();
    // A negative seconds value becomes an immediate deadline, leaving one final check of the
    // probe.
    const qint64 limit = qint64(qMax(0, seconds)) * 1000;
    db::AnswerProbe probe;
    for (;;) {
        // A probe that answered is joined before the reopen; if reopening fails, the loop goes on
        // and starts another probe.
        if (probe.finished() && probe.answered()) {
            probe.join();
            if (c->reopenNow())
                return true;
        }
        const qint64 left = limit - t.elapsed();
        if (left <= 0)
            break;
        // Each try ends by the deadline, so that nothing outlives the wait for long.
        if (!probe.running())
            probe.start(c->settings(), int(std::clamp<qint64>((left + 999) / 1000, 1, 3)));
        // tick gets the seconds left rounded up, so 1500 ms shows as 2; its false ends the wait
        // early.
        if (tick && !tick(int((left + 999) / 1000)))
            break;
    }
    // Waits for a probe still running at the deadline; its answer can still reopen the connection.
    probe.join();
    return probe.answered() && c->reopenNow();
}

QString waitingText(int secondsLeft)
{
    return QStringLiteral("서버의 응답을 기다리는 중입니다 (%1초)").arg(secondsLeft);
}

QString notAnsweredText(int seconds)
{
    return QStringLiteral("서버가 %1초 안에 응답하지 않았습니다. 저장된 건수 확인과 발신금지 번호 "
                          "정리는 서버가 다시 응답하면 이어서 합니다.")
        .arg(seconds);
}

QString settledText(const Pending &p, const Settled &s)
{
    QString text;
    // The count is shown with thousands separators, and only the file's name, not its folder, is
    // shown.
    if (p.target == Target::CallList)
        text = QStringLiteral("%1번 작업에 끊긴 가져오기(%2)로 저장된 자료는 %3건입니다.")
                   .arg(p.jobId)
                   .arg(QFileInfo(p.file).fileName(), grid::withThousands(s.added));
    else
        text = QStringLiteral("끊긴 발신금지 번호 가져오기(%1)로 저장된 번호는 %2건입니다.")
                   .arg(QFileInfo(p.file).fileName(), grid::withThousands(s.added));
    // The clean-up text is appended after a space only when cleanupText returns one for the
    // removed count.
    if (const QString removed = cleanupText(s.removed); !removed.isEmpty())
        text += QLatin1Char(' ') + removed;
    return text;
}

QString pendingStatusText(int count)
{
    return QStringLiteral("끊긴 가져오기 %1건: 서버가 응답하면 발신금지 번호를 정리합니다")
        .arg(count);
}

} // namespace import
