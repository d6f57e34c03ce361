#include "audit/Audit.h"

#include "platform/db/Command.h"
#include "platform/db/Connection.h"
#include "platform/db/Query.h"

#include <QElapsedTimer>
#include <QStringList>
#include <QStringView>
#include <QVector>

#include <iterator>

namespace audit {

namespace {

struct Kept
{
    Entry entry;
    QString operatorId;
    QString console;
    qint64 madeAtMs = 0; // on the run's clock, so that its row keeps the time of the change
};

struct State
{
    QString operatorId;
    QString console;
    db::Connection *connection = nullptr;
    std::function<void(const QString &)> tell;
    std::function<void(int)> tellPending;
    int toldPending = 0; // the count last told through tellPending
    QVector<Kept> pending;
    bool toldFailure = false;
    bool toldTable = false;
    QElapsedTimer clock;
};

State &state()
{
    static State s;
    if (!s.clock.isValid())
        s.clock.start();
    return s;
}

qint64 nowMs()
{
    return state().clock.elapsed();
}

void tell(const QString &text)
{
    if (state().tell)
        state().tell(text);
}

// Tells the number of rows waiting whenever it changes, so that the operator sees it
// for as long as any row is not yet stored.
void notePending()
{
    State &s = state();
    const int n = int(s.pending.size());
    if (n == s.toldPending)
        return;
    s.toldPending = n;
    if (s.tellPending)
        s.tellPending(n);
}

QVariant rowsValue(qint64 rows)
{
    return rows < 0 ? QVariant() : QVariant(rows);
}

// Writes one row; its time is the server's now less the time it waited in memory.
bool insert(db::Connection *c, const Kept &k, db::Error *error)
{
    if (!c) {
        if (error)
            error->message = QStringLiteral("no connection");
        return false;
    }
    const qint64 ago = qMax<qint64>(0, (nowMs() - k.madeAtMs) / 1000);
    db::Command cmd(c);
    const bool ok = cmd.execute(
        QStringLiteral("INSERT INTO audit (`at`,`operator`,`console`,`action`,`target`,`rows`,"
                       "`detail`) VALUES (NOW() - INTERVAL ? SECOND,?,?,?,?,?,?);"),
        {ago, k.operatorId.left(operatorChars), k.console.left(consoleChars),
         k.entry.action.left(actionChars), k.entry.target.left(targetChars),
         rowsValue(k.entry.rows), k.entry.detail.left(detailChars)});
    if (!ok && error)
        *error = cmd.lastError();
    return ok;
}

Kept make(const Entry &entry)
{
    return Kept {entry, state().operatorId, state().console, nowMs()};
}

// Keeps a row for the next write; the oldest give way past maxPending.
void append(const Kept &k)
{
    State &s = state();
    if (s.pending.size() >= maxPending)
        s.pending.removeFirst();
    s.pending.append(k);
    notePending();
}

void keep(const Kept &k)
{
    append(k);
    State &s = state();
    if (!s.toldFailure) {
        s.toldFailure = true;
        tell(writeFailedText());
    }
}

} // namespace

QString createTableSql()
{
    return QStringLiteral(
        "CREATE TABLE IF NOT EXISTS audit ("
        "Id BIGINT NOT NULL AUTO_INCREMENT,"
        "`at` DATETIME NOT NULL,"
        "`operator` VARCHAR(64) NOT NULL DEFAULT '',"
        "`console` VARCHAR(128) NOT NULL DEFAULT '',"
        "`action` VARCHAR(32) NOT NULL DEFAULT '',"
        "`target` VARCHAR(255) NOT NULL DEFAULT '',"
        "`rows` BIGINT NULL DEFAULT NULL,"
        "`detail` TEXT NULL,"
        "PRIMARY KEY (Id),"
        "KEY ix_audit_at (`at`),"
        "KEY ix_audit_operator (`operator`,`at`),"
        "KEY ix_audit_action (`action`,`at`)"
        ") ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;");
}

QString createPurgeTableSql()
{
    return QStringLiteral("CREATE TABLE IF NOT EXISTS audit_purge ("
                          "Id INT NOT NULL,"
                          "`day` DATE NOT NULL,"
                          "PRIMARY KEY (Id)"
                          ") ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;"
                          "INSERT IGNORE INTO audit_purge (Id,`day`) VALUES (1,'2000-01-01');");
}

void setSession(const QString &operatorId, const QString &console)
{
    state().operatorId = operatorId;
    state().console = console;
}

QString operatorId()
{
    return state().operatorId;
}

QString consoleName()
{
    return state().console;
}

void setConnection(db::Connection *connection)
{
    state().connection = connection;
}

db::Connection *connection()
{
    return state().connection;
}

void setNotifier(std::function<void(const QString &)> tell)
{
    state().tell = std::move(tell);
}

void setPendingNotifier(std::function<void(int)> tell)
{
    State &s = state();
    s.tellPending = std::move(tell);
    s.toldPending = int(s.pending.size());
    if (s.tellPending && s.toldPending > 0)
        s.tellPending(s.toldPending);
}

bool ensureTable(db::Connection *connection, db::Error *error)
{
    db::Command cmd(connection);
    if (connection && cmd.execute(createTableSql() + createPurgeTableSql()))
        return true;
    if (error)
        *error = connection ? cmd.lastError() : db::Error {0, QStringLiteral("no connection"), {}};
    if (!state().toldTable) {
        state().toldTable = true;
        tell(tableFailedText());
    }
    return false;
}

bool flush(db::Connection *connection)
{
    State &s = state();
    bool ok = true;
    while (ok && !s.pending.isEmpty()) {
        ok = insert(connection, s.pending.first(), nullptr);
        if (ok)
            s.pending.removeFirst();
    }
    notePending();
    return ok;
}

bool record(db::Connection *connection, const Entry &entry)
{
    const Kept k = make(entry);
    if (flush(connection) && insert(connection, k, nullptr)) {
        state().toldFailure = false;
        return true;
    }
    keep(k);
    return false;
}

bool record(const Entry &entry)
{
    return record(state().connection, entry);
}

Staged::Staged(db::Connection *connection, const Entry &entry)
{
    stage(connection, entry);
}

void Staged::stage(db::Connection *connection, const Entry &entry)
{
    if (active_)
        settle(false);
    connection_ = connection;
    entry_ = entry;
    madeAtMs_ = nowMs();
    active_ = true;
    // Through the caller's connection, inside its transaction: a failure here rolls
    // back only this row (the command's savepoint), never the change; unless the server
    // took the whole transaction back (the connection's transactionAborted()), which
    // the caller finds out before its COMMIT.
    Kept k {entry_, state().operatorId, state().console, madeAtMs_};
    written_ = insert(connection_, k, nullptr);
}

Staged::~Staged()
{
    if (active_)
        settle(false);
}

void Staged::settle(bool committed)
{
    if (!active_)
        return;
    active_ = false;
    if (!committed)
        return; // the change was taken back, and its row with it
    if (written_) {
        // Now that the server is known to answer, the rows kept before go too.
        if (flush(connection_))
            state().toldFailure = false;
        return;
    }
    keep(Kept {entry_, state().operatorId, state().console, madeAtMs_});
}

void defer(const Entry &entry)
{
    append(make(entry));
}

int pendingCount()
{
    return int(state().pending.size());
}

void clearPending()
{
    state().pending.clear();
    notePending();
    state().toldFailure = false;
    state().toldTable = false;
}

qint64 purgeOnce(db::Connection *connection, int keepDays, db::Error *error)
{
    auto fail = [&](const db::Error &e) {
        if (error)
            *error = e;
        return qint64(-1);
    };
    // The day's purge belongs to the console whose update of the one row moves its day to
    // today: every other console, on this server or on any node of a cluster, finds the
    // day already moved and leaves it.
    db::Command cmd(connection);
    if (!cmd.execute(QStringLiteral(
            "UPDATE audit_purge SET `day`=CURDATE() WHERE Id=1 AND `day`<CURDATE();")))
        return fail(cmd.lastError());
    if (cmd.rowsAffected() != 1)
        return 0;
    qint64 deleted = 0;
    db::Error failure;
    // In slices, so that the table is never locked for long.
    for (;;) {
        if (!cmd.execute(QStringLiteral("DELETE FROM audit WHERE `at`<CURDATE() - INTERVAL ? "
                                        "DAY LIMIT 10000;"),
                         {qMax(0, keepDays)})) {
            failure = cmd.lastError();
            break;
        }
        deleted += cmd.rowsAffected();
        if (cmd.rowsAffected() < 10000)
            break;
    }
    if (failure.isSet()) {
        // Left for the next login to try again.
        cmd.execute(QStringLiteral("UPDATE audit_purge SET `day`=CURDATE() - INTERVAL 1 DAY "
                                   "WHERE Id=1 AND `day`=CURDATE();"));
        return fail(failure);
    }
    record(connection,
           Entry {QStringLiteral("audit.purge"), QStringLiteral("audit"), deleted,
                  QStringLiteral("keepdays=%1").arg(keepDays)});
    return deleted;
}

namespace {
int keepDays_ = 365;
}

void setKeepDays(int days)
{
    keepDays_ = days > 0 ? days : 365;
}

int keepDays()
{
    return keepDays_;
}

void loggedIn(db::Connection *connection)
{
    if (ensureTable(connection))
        purgeOnce(connection, keepDays_);
    record(connection, Entry {QStringLiteral("login"), QString(), -1, QString()});
}

QString change(const QString &name, const QString &oldValue, const QString &newValue)
{
    return QStringLiteral("%1: %2 → %3").arg(name, oldValue, newValue);
}

QString secretChange(const QString &name)
{
    return QStringLiteral("%1: changed").arg(name);
}

QString join(const QStringList &parts)
{
    return parts.join(QStringLiteral("; "));
}

QString writeFailedText()
{
    return QStringLiteral("작업기록을 저장하지 못했습니다. 다음 작업 때 다시 저장합니다.");
}

namespace {

struct Caption
{
    const char *code;
    const char *caption;
};

// What the operator reads for each action code; the codes stay in the table.
const Caption actionCaptions[] = {
    {"login", "로그인"},
    {"login.refused", "로그인 거부"},
    {"logout", "로그아웃"},
    {"dial.start", "발신 시작"},
    {"dial.stop", "발신 중지"},
    {"settings", "설정 변경"},
    {"job.active", "작업 진행 지정"},
    {"job.release", "작업 진행 해제"},
    {"job.link", "연결작업 변경"},
    {"job.rename", "작업명 변경"},
    {"job.empty", "작업자료 비우기"},
    {"import.calllist", "호출자료 추가"},
    {"import.inhibit", "수신거부 추가(화일)"},
    {"inhibit.add", "수신거부 등록"},
    {"inhibit.delete", "수신거부 삭제"},
    {"inhibit.clear", "수신거부 전체삭제"},
    {"inhibit.export", "수신거부 저장"},
    {"inhibit.source", "수신거부 출처 추가"},
    {"inhibit.replace", "수신거부 출처 교체"},
    {"inhibit.expire", "수신거부 출처 만료"},
    {"lead.distribute", "접수 분배"},
    {"lead.takeback", "접수 회수"},
    {"lead.clear", "접수자료 삭제"},
    {"callback.distribute", "콜백 분배"},
    {"callback.takeback", "콜백 회수"},
    {"calldata.recall", "재호출 지정"},
    {"calldata.delete", "호출자료 삭제"},
    {"phone.add", "폰 추가"},
    {"phone.change", "폰 수정"},
    {"phone.delete", "폰 삭제"},
    {"consultant.add", "분배직원 추가"},
    {"consultant.change", "분배직원 수정"},
    {"consultant.delete", "분배직원 삭제"},
    {"export.sheet", "엑셀출력"},
    {"export.text", "자료저장"},
    {"ment.upload", "멘트 전송"},
    {"ment.delete", "멘트 삭제"},
    {"ment.select", "멘트 진행선택"},
    {"ment.deselect", "멘트 진행해제"},
    {"update.accept", "업데이트 적용"},
    {"update.refuse", "업데이트 거부"},
    {"ftp.upload", "FTP 전송"},
    {"audit.purge", "작업기록 정리"},
};

// The names of the detail pieces ("name=value"), and the words standing alone.
const Caption detailWords[] = {
    {"file", "화일"},
    {"size", "크기"},
    {"sha256", "SHA-256"},
    {"lines", "줄"},
    {"added", "추가"},
    {"rejected", "제외"},
    {"inhibitRemoved", "수신거부 제외"},
    {"columns", "열 지정"},
    {"header", "첫 줄 제목"},
    {"source", "경로"},
    {"number", "번호"},
    {"name", "이름"},
    {"phone", "폰번호"},
    {"enabled", "접속허용"},
    {"distribute", "분배허용"},
    {"jobIndex", "진행작업"},
    {"subject", "작업명"},
    {"actived", "진행"},
    {"results", "결과"},
    {"keepdays", "보관일수"},
    {"host", "서버"},
    {"skipped", "건너뜀"},
    {"failed", "실패"},
    {"cancelled", "취소됨"},
    {"partial", "일부만 저장"},
    {"sent", "콜서버로 보냄"},
    {"all", "전체"},
    {"window", "화면"},
    {"command line", "명령줄"},
    {"changed", "변경됨"},
    {"mismatch", "불일치"},
    {"admin", "관리자 비밀번호"},
};

QString lookUp(const Caption *table, size_t size, QStringView key)
{
    for (size_t i = 0; i < size; ++i) {
        if (key == QLatin1String(table[i].code))
            return QString::fromUtf8(table[i].caption);
    }
    return QString();
}

QString word(QStringView key)
{
    const QString w = lookUp(detailWords, std::size(detailWords), key);
    return w.isEmpty() ? key.toString() : w;
}

} // namespace

QString actionCaption(const QString &code)
{
    const QString caption = lookUp(actionCaptions, std::size(actionCaptions), code);
    return caption.isEmpty() ? code : caption;
}

QStringList actionCodes()
{
    QStringList codes;
    for (const Caption &c : actionCaptions)
        codes << QString::fromLatin1(c.code);
    return codes;
}

QString detailText(const QString &detail)
{
    // Piece by piece: "name=value" shows as "이름: value", "field: old → new" as
    // "변경: field old → new" (a field without a caption keeps the database's name),
    // "admin: changed" as "관리자 비밀번호 변경됨", and a word standing alone in Korean.
    // Values are never translated.
    QStringList out;
    for (const QString &piece : detail.split(QStringLiteral("; "))) {
        const qsizetype eq = piece.indexOf(u'=');
        const qsizetype colon = piece.indexOf(QStringLiteral(": "));
        if (eq > 0 && (colon < 0 || eq < colon)) {
            const QString value = piece.mid(eq + 1);
            const QString shown = lookUp(detailWords, std::size(detailWords), value);
            out << QStringLiteral("%1: %2").arg(
                word(piece.left(eq)),
                shown.isEmpty() || piece.left(eq) != u"source" ? value : shown);
        } else if (colon > 0) {
            const QString name = piece.left(colon);
            const QString rest = piece.mid(colon + 2);
            const QString restWord = lookUp(detailWords, std::size(detailWords), rest);
            if (rest.contains(QStringLiteral(" → ")))
                out << QStringLiteral("변경: %1 %2").arg(word(name), rest);
            else
                out << QStringLiteral("%1 %2").arg(word(name),
                                                   restWord.isEmpty() ? rest : restWord);
        } else {
            out << word(piece);
        }
    }
    return out.join(QStringLiteral("; "));
}

QString pendingText(int count)
{
    return QStringLiteral("저장하지 못한 작업기록 %1건: 다음 작업 때 다시 저장합니다.").arg(count);
}

QString tableFailedText()
{
    return QStringLiteral("작업기록 테이블(audit)을 만들 수 없어 작업기록을 저장하지 못합니다.");
}

} // namespace audit
