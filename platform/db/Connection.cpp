#include "platform/db/Connection.h"

#include "platform/db/Native.h"
#include "platform/db/Wait.h"

#include <QAbstractEventDispatcher>
#include <QAtomicInt>
#include <QCoreApplication>
#include <QDate>
#include <QDateTime>
#include <QElapsedTimer>
#include <QSqlDatabase>
#include <QSqlDriver>
#include <QSqlError>
#include <QTime>

#include <atomic>
#include <chrono>
#include <cmath>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include <mysql.h>
#include <sys/socket.h>

namespace db {

namespace {
QAtomicInt connectionCounter;
std::atomic<int> stopsPending {0};
std::atomic<int> connectsLeft {0};

// One try to open a connection, made on a worker. The worker has the only use of db until
// finished; a try left to itself by a stopped wait closes its connection when it ends.
struct OpenTry
{
    std::mutex mutex;
    QSqlDatabase db;
    bool opened = false;
    bool finished = false;
    bool left = false;
};

// Connections whose try to open was left to its worker, under names no Connection uses
// any more; each name is given up (on the window thread) once its try has ended.
struct LeftTry
{
    QString name;
    std::shared_ptr<OpenTry> openTry;
};
std::vector<LeftTry> leftTries;
// How long the longest connect left to its worker may still take.
std::atomic<int> leftConnectLimitMs {0};

// At the program's end, a connect left to its worker still holds a driver of the SQL
// module: it is waited for (its own time-outs bound it) before the module is torn down.
void waitForLeftConnects()
{
    QElapsedTimer waited;
    waited.start();
    while (connectsLeft.load() > 0 && waited.elapsed() < leftConnectLimitMs.load())
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
}

void removeEndedTries()
{
    for (auto it = leftTries.begin(); it != leftTries.end();) {
        bool finished = false;
        {
            std::lock_guard<std::mutex> lock(it->openTry->mutex);
            finished = it->openTry->finished;
        }
        if (finished) {
            QSqlDatabase::removeDatabase(it->name);
            it = leftTries.erase(it);
        } else {
            ++it;
        }
    }
}

// KILL QUERY for the statement of the connection `id`, sent from a thread of its own on
// a connection of its own: the window thread never waits for it. A server that does
// not answer costs that thread its connect time-out.
void stopOnServer(const ConnectionSettings &settings, unsigned long id)
{
    ++stopsPending;
    std::thread([settings, id] {
        mysql_thread_init();
        if (MYSQL *k = mysql_init(nullptr)) {
            const unsigned connectTimeout = unsigned(qMax(1, settings.connectTimeoutSeconds));
            const unsigned readTimeout = unsigned(qMax(1, settings.readTimeoutSeconds));
            mysql_options(k, MYSQL_OPT_CONNECT_TIMEOUT, &connectTimeout);
            mysql_options(k, MYSQL_OPT_READ_TIMEOUT, &readTimeout);
            mysql_options(k, MYSQL_OPT_WRITE_TIMEOUT, &readTimeout);
            const QByteArray host = settings.host.toUtf8();
            const QByteArray user = settings.user.toUtf8();
            const QByteArray password = settings.password.toUtf8();
            if (mysql_real_connect(k, host.constData(), user.constData(), password.constData(),
                                   nullptr, unsigned(settings.port), nullptr, 0)) {
                const QByteArray kill = "KILL QUERY " + QByteArray::number(qulonglong(id));
                mysql_real_query(k, kill.constData(), static_cast<unsigned long>(kill.size()));
            }
            mysql_close(k);
        }
        mysql_thread_end();
        --stopsPending;
    }).detach();
}

// Escaping while no connection is open: for texts shown (error boxes, logs), and for a
// statement filled in while the connection is lost, which the new connection (with the
// same escaping mode) runs.
QByteArray escapeOffline(const QByteArray &in, bool noBackslashEscapes)
{
    QByteArray out;
    out.reserve(in.size() + 8);
    native::appendEscaped(out, in, noBackslashEscapes);
    return out;
}

// Walks an SQL text and calls plain(i) for every character that stands in the
// statement itself: not inside quotes, back-quotes or comments, and not one of the
// characters that open or close them. Inside quotes a backslash escapes the next
// character unless the session runs with NO_BACKSLASH_ESCAPES; a doubled quote
// closes and reopens the text, which reads the same.
template<typename Plain> void scanSql(const QString &sql, bool noBackslashEscapes, Plain plain)
{
    enum { Code, Single, Double, Back, Line, Block } state = Code;
    const int n = int(sql.size());
    for (int i = 0; i < n; ++i) {
        const QChar c = sql.at(i);
        const QChar la = i + 1 < n ? sql.at(i + 1) : QChar();
        switch (state) {
        case Code:
            if (c == QLatin1Char('\''))
                state = Single;
            else if (c == QLatin1Char('"'))
                state = Double;
            else if (c == QLatin1Char('`'))
                state = Back;
            else if (c == QLatin1Char('#'))
                state = Line;
            else if (c == QLatin1Char('-') && la == QLatin1Char('-') &&
                     (i + 2 >= n || sql.at(i + 2).isSpace()))
                state = Line;
            else if (c == QLatin1Char('/') && la == QLatin1Char('*'))
                state = Block;
            else
                plain(i);
            break;
        case Single:
        case Double:
            if (c == QLatin1Char('\\') && !noBackslashEscapes)
                ++i;
            else if ((state == Single && c == QLatin1Char('\'')) ||
                     (state == Double && c == QLatin1Char('"')))
                state = Code;
            break;
        case Back:
            if (c == QLatin1Char('`'))
                state = Code;
            break;
        case Line:
            if (c == QLatin1Char('\n'))
                state = Code;
            break;
        case Block:
            if (c == QLatin1Char('*') && la == QLatin1Char('/')) {
                ++i;
                state = Code;
            }
            break;
        }
    }
}

// The statement's own words in upper case (quoted text and comments left out), without
// a trailing ";". Empty for a text of several statements.
QString codeWords(const QString &text)
{
    QString code;
    code.reserve(text.size());
    int last = -2;
    scanSql(text, false, [&](int i) {
        if (i != last + 1)
            code += QLatin1Char(' ');
        code += text.at(i);
        last = i;
    });
    code = code.simplified();
    while (code.endsWith(QLatin1Char(';')))
        code = code.chopped(1).trimmed();
    if (code.contains(QLatin1Char(';')))
        return QString();
    return code.toUpper();
}

// COMMIT or ROLLBACK of the whole transaction (not to a savepoint).
bool endsTransaction(QByteArrayView utf8)
{
    if (utf8.size() > 64)
        return false;
    const QString w = codeWords(QString::fromUtf8(utf8));
    return w == QLatin1String("COMMIT") || w == QLatin1String("ROLLBACK") ||
        w == QLatin1String("COMMIT WORK") || w == QLatin1String("ROLLBACK WORK");
}

bool isRollback(QByteArrayView utf8)
{
    if (utf8.size() > 64)
        return false;
    const QString w = codeWords(QString::fromUtf8(utf8));
    return w == QLatin1String("ROLLBACK") || w == QLatin1String("ROLLBACK WORK");
}

// One SET statement of the session's own (a variable, the character set, sql_mode, the
// clock), which a new connection needs too. Passwords, global variables and the next
// transaction's settings are not among them, nor SET STATEMENT ... FOR, which only
// wraps another statement (a data change run again at every reconnect).
bool isSessionSet(QByteArrayView utf8)
{
    qsizetype i = 0;
    while (i < utf8.size() &&
           (utf8[i] == ' ' || utf8[i] == '\t' || utf8[i] == '\r' || utf8[i] == '\n'))
        ++i;
    if (utf8.size() - i < 4 || (utf8[i] | 0x20) != 's' || (utf8[i + 1] | 0x20) != 'e' ||
        (utf8[i + 2] | 0x20) != 't')
        return false;
    const char after = utf8[i + 3];
    if (after != ' ' && after != '\t' && after != '\r' && after != '\n' && after != '@')
        return false;
    if (utf8.size() > 4096)
        return false;
    const QString w = codeWords(QString::fromUtf8(utf8));
    if (!w.startsWith(QLatin1String("SET")))
        return false;
    const QString second =
        w.mid(3).trimmed().section(QLatin1Char(' '), 0, 0).section(QLatin1Char('='), 0, 0);
    return second != QLatin1String("PASSWORD") && second != QLatin1String("GLOBAL") &&
        second != QLatin1String("TRANSACTION") && second != QLatin1String("STATEMENT") &&
        !second.startsWith(QLatin1String("@@GLOBAL"));
}

constexpr int keptSessionStatements = 64;

bool finiteNumber(const QVariant &value)
{
    const int t = value.typeId();
    if (t != QMetaType::Double && t != QMetaType::Float)
        return true;
    return std::isfinite(value.toDouble());
}
} // namespace

Connection::Connection(QObject *parent)
    : QObject(parent)
    , name_(QStringLiteral("vanto-db-%1").arg(connectionCounter.fetchAndAddRelaxed(1)))
{
}

int Connection::pendingConnects()
{
    return connectsLeft.load();
}

Connection::~Connection()
{
    close();
    if (QSqlDatabase::contains(name_))
        QSqlDatabase::removeDatabase(name_);
}

bool Connection::open(const ConnectionSettings &settings)
{
    if (isBusy()) {
        // The handle may be in a worker's hands; a connect would wait inside the wait.
        error_.code = 2014;
        error_.message = native::heldMessage(
            QStringLiteral("the connection cannot be opened while a statement waits for the "
                           "server"));
        return false;
    }
    close();
    settings_ = settings;
    session_.clear();
    return openHandle();
}

bool Connection::openHandle()
{
    error_.clear();
    idle_ = false;
    openStopped_ = false;
    removeEndedTries();
    {
        const ConnectionSettings &settings = settings_;
        QSqlDatabase db = QSqlDatabase::contains(name_)
            ? QSqlDatabase::database(name_, false)
            : QSqlDatabase::addDatabase(QStringLiteral("QMYSQL"), name_);
        if (!db.isValid()) {
            error_.code = 2000;
            error_.message = QStringLiteral("QMYSQL driver not available");
            return false;
        }
        db.setHostName(settings.host);
        db.setPort(settings.port);
        db.setUserName(settings.user);
        db.setPassword(settings.password);
        db.setDatabaseName(settings.database);
        // Time-outs of zero or less would mean waiting without limit.
        auto seconds = [](int s) {
            return qMax(1, s);
        };
        db.setConnectOptions(
            QStringLiteral("MYSQL_OPT_CONNECT_TIMEOUT=%1;MYSQL_OPT_READ_TIMEOUT=%2;"
                           "MYSQL_OPT_WRITE_TIMEOUT=%3")
                .arg(seconds(settings.connectTimeoutSeconds))
                .arg(seconds(settings.readTimeoutSeconds))
                .arg(seconds(settings.writeTimeoutSeconds)));
        // The connect waits for the server away from the window thread too. Nothing cuts
        // a connect short: a stopped wait leaves it to its worker, which closes what it
        // opened, and this connection goes on under a new name.
        auto openTry = std::make_shared<OpenTry>();
        openTry->db = db;
        const bool waited = native::runAway(
            this,
            [openTry] {
                const bool opened = openTry->db.open();
                std::lock_guard<std::mutex> lock(openTry->mutex);
                openTry->opened = opened;
                openTry->finished = true;
                if (openTry->left) {
                    openTry->db.close();
                    openTry->db = QSqlDatabase();
                    --connectsLeft;
                }
            },
            0, [] {}, true);
        if (!waited) {
            std::lock_guard<std::mutex> lock(openTry->mutex);
            if (openTry->finished) {
                db.close(); // opened all the same, too late
            } else {
                openTry->left = true;
                ++connectsLeft;
                static bool waitsAtEnd = false;
                if (!waitsAtEnd) {
                    waitsAtEnd = true;
                    qAddPostRoutine(waitForLeftConnects);
                }
                const int limitMs = (qMax(1, settings_.connectTimeoutSeconds) +
                                     qMax(1, settings_.readTimeoutSeconds)) *
                    1000;
                leftConnectLimitMs = qMax(leftConnectLimitMs.load(), limitMs);
                leftTries.push_back({name_, openTry});
                name_ = QStringLiteral("vanto-db-%1").arg(connectionCounter.fetchAndAddRelaxed(1));
            }
            openStopped_ = true;
            error_.code = 2013;
            error_.message = native::stoppedMessage(
                QStringLiteral("stopped while waiting for the server to accept the connection"));
            return false;
        }
        if (!openTry->opened) {
            const QSqlError e = db.lastError();
            error_.code = e.nativeErrorCode().toUInt();
            if (error_.code == 0)
                error_.code = 2003;
            error_.message = e.databaseText().isEmpty() ? e.text() : e.databaseText();
            return false;
        }
    }
    MYSQL *h = handle();
    // The client library answers a server's request for a local file by default;
    // only db::loadLocalFile allows it, for its own file.
    native::refuseLocalFiles(h);
    return h != nullptr;
}

void Connection::close()
{
    lost_ = false;
    transactionLost_ = false;
    transactionAborted_ = false;
    closeHandle();
}

void Connection::closeHandle()
{
    if (!QSqlDatabase::contains(name_))
        return;
    QSqlDatabase db = QSqlDatabase::database(name_, false);
    if (db.isOpen()) {
        if (MYSQL *h = handle())
            lastNoBackslash_ = (h->server_status & SERVER_STATUS_NO_BACKSLASH_ESCAPES) != 0;
        emit aboutToClose();
        db.close();
    }
}

bool Connection::handleOpen() const
{
    if (!QSqlDatabase::contains(name_))
        return false;
    return QSqlDatabase::database(name_, false).isOpen();
}

bool Connection::isOpen() const
{
    return lost_ || handleOpen();
}

bool Connection::isLossError(unsigned code)
{
    switch (code) {
    case 1053: // the server is shutting down
    case 1927: // the connection was killed
    case 2006: // the server has gone away
    case 2013: // lost connection during a statement
    case 2055: // lost connection, with the system's reason
    case 4031: // disconnected by the server for inactivity
        return true;
    default:
        return false;
    }
}

void Connection::watchIdle()
{
    if (watching_)
        return;
    // The window thread blocks for more events only between actions: a long action
    // lets pending events run without waiting, and a modal box or dialog waits.
    if (QAbstractEventDispatcher *d = QAbstractEventDispatcher::instance(thread())) {
        connect(
            d, &QAbstractEventDispatcher::aboutToBlock, this,
            [this] {
                // A statement's wait for the server is part of its action.
                if (!native::waiting())
                    idle_ = true;
            },
            Qt::DirectConnection);
        watching_ = true;
    }
}

void Connection::markLost(const Error &error, bool inTransaction, bool stopped)
{
    idle_ = false;
    transactionLost_ = transactionLost_ || inTransaction;
    if (lost_)
        return;
    lost_ = true;
    lossStopped_ = stopped;
    ++outage_;
    lossError_ = error;
    emit connectionLost(error);
}

bool Connection::reopen(Error *error, const QString &shown)
{
    closeHandle(); // results of the old connection are let go first
    QElapsedTimer took;
    took.start();
    if (!openHandle()) {
        // A try the operator stopped says nothing about the next one.
        if (!openStopped_ && took.elapsed() > slowReopenMs)
            nextReopen_.setRemainingTime(reopenBackoffMs);
        *error = error_;
        error->statement = shown;
        return false;
    }
    MYSQL *h = handle();
    QString failed;
    const bool finished = native::runAway(this, [this, h, &failed, error] {
        for (const QString &statement : std::as_const(session_)) {
            const QByteArray utf8 = statement.toUtf8();
            if (mysql_real_query(h, utf8.constData(), static_cast<unsigned long>(utf8.size())) !=
                0) {
                error->code = mysql_errno(h) ? mysql_errno(h) : 2000;
                error->message = QString::fromUtf8(mysql_error(h));
                failed = statement;
                return;
            }
            do {
                if (MYSQL_RES *res = mysql_store_result(h))
                    mysql_free_result(res);
            } while (mysql_next_result(h) == 0);
        }
    });
    if (!failed.isEmpty() || !finished) {
        if (failed.isEmpty()) {
            error->code = 2013;
            error->message =
                native::stoppedMessage(QStringLiteral("stopped while waiting for the server's "
                                                      "answer to the session's settings"));
        }
        error->statement = failed.isEmpty() ? shown : failed;
        closeHandle();
        return false;
    }
    lost_ = false;
    transactionLost_ = false;
    transactionAborted_ = false;
    lossError_.clear();
    emit reconnected();
    return true;
}

bool Connection::isBusy() const
{
    return busy_ || native::held();
}

bool Connection::reopenNow(Error *error)
{
    if (!lost_)
        return handleOpen();
    if (isBusy()) {
        if (error) {
            error->code = 2014;
            error->message = native::heldMessage(
                QStringLiteral("the connection cannot be opened again while another "
                               "statement waits for the server"));
        }
        return false;
    }
    Error e;
    const bool ok = reopen(&e, QString());
    if (!ok && error)
        *error = e;
    return ok;
}

Readiness Connection::beginStatement(QByteArrayView statementUtf8, const QString &shown,
                                     Error *error)
{
    if (isBusy()) {
        // Only reached from an event run while a statement waits: this one never reaches
        // the server, where it would come between the statements of the waiting action.
        error->code = 2014;
        error->message = native::heldMessage(
            QStringLiteral("the connection is waiting for the server's answer to another "
                           "statement"));
        error->statement = shown;
        return Readiness::Failed;
    }
    watchIdle();
    bool mayReopen = idle_;
    idle_ = false;
    if (!lost_ && mayReopen) {
        // The server may have gone while nothing ran: a ping finds out before the
        // statement is sent, so the statement itself never runs half. A server that
        // does not answer is waited for away from the window thread, and a ping the
        // operator stopped leaves the statement unsent.
        MYSQL *h = handle();
        int pinged = 0;
        const bool finished = h && native::runAway(this, [h, &pinged] { pinged = mysql_ping(h); });
        if (h && (pinged != 0 || !finished)) {
            Error e;
            e.code = mysql_errno(h) ? mysql_errno(h) : 2006;
            e.message = QString::fromUtf8(mysql_error(h));
            e.statement = shown;
            const bool inTransaction = (h->server_status & SERVER_STATUS_IN_TRANS) != 0;
            if (!finished) {
                markInterrupted(e, inTransaction);
                *error = lossError_;
                return Readiness::Failed;
            }
            markLost(e, inTransaction);
            // An open transaction is gone: its owner hears of it before anything else.
            mayReopen = !inTransaction;
        }
    }
    if (lost_) {
        if (transactionLost_ && !mayReopen) {
            if (isRollback(statementUtf8)) {
                transactionLost_ = false;
                return Readiness::Done; // the server took the transaction back already
            }
            if (endsTransaction(statementUtf8))
                transactionLost_ = false;
            error->code = 2013;
            // A wait the operator stopped is told in the operator's words only.
            error->message = lossStopped_
                ? lossError_.message
                : QStringLiteral("the connection to the database server was lost during "
                                 "a transaction; the server took the transaction back (%1)")
                      .arg(lossError_.message);
            error->statement = shown;
            return Readiness::Failed;
        }
        if (!mayReopen || !nextReopen_.hasExpired()) {
            error->code = 2006;
            error->message = lossStopped_
                ? lossError_.message
                : QStringLiteral("the connection to the database server was lost; it is "
                                 "opened again at the next action (%1)")
                      .arg(lossError_.message);
            error->statement = shown;
            return Readiness::Failed;
        }
        // A new action: a transaction lost in an earlier one is over.
        transactionLost_ = false;
        if (isRollback(statementUtf8))
            return Readiness::Done; // nothing to take back on a connection that is gone
        return reopen(error, shown) ? Readiness::Run : Readiness::Failed;
    }
    if (!handle()) {
        error->code = 2006;
        error->message = QStringLiteral("not connected");
        error->statement = shown;
        return Readiness::Failed;
    }
    if (transactionAborted_) {
        // Its ROLLBACK runs (the server has nothing left to take back); so does the
        // first statement of a new action, whose owner is done with the old one.
        if (mayReopen || isRollback(statementUtf8)) {
            transactionAborted_ = false;
            return Readiness::Run;
        }
        if (endsTransaction(statementUtf8))
            transactionAborted_ = false;
        error->code = abortError_.code;
        error->message = QStringLiteral("the server took the transaction back when a statement "
                                        "failed; nothing of it was stored (%1)")
                             .arg(abortError_.message);
        error->statement = shown;
        return Readiness::Failed;
    }
    return Readiness::Run;
}

void Connection::interrupt()
{
    MYSQL *h = handle();
    if (!h)
        return;
    stopOnServer(settings_, mysql_thread_id(h));
    const my_socket fd = mysql_get_socket(h);
    if (fd >= 0)
        ::shutdown(fd, SHUT_RDWR);
}

void Connection::markInterrupted(const Error &error, bool inTransaction)
{
    Error e = error;
    e.code = 2013;
    e.message = native::stoppedMessage(
        QStringLiteral("stopped while waiting for the server's answer; the server takes "
                       "back what the statement did (%1)")
            .arg(error.message));
    markLost(e, inTransaction, true);
}

int Connection::pendingStops()
{
    return stopsPending.load();
}

void Connection::statementFailed(const Error &error, bool wasInTransaction,
                                 QByteArrayView statementUtf8)
{
    if (isLossError(error.code)) {
        markLost(error, wasInTransaction && !endsTransaction(statementUtf8));
        return;
    }
    // The server may have taken the whole transaction back (a deadlock, a conflict on a
    // cluster); a failed COMMIT or ROLLBACK has ended it in any case.
    if (wasInTransaction && !transactionAborted_ && !endsTransaction(statementUtf8) &&
        !transactionOpen() && !lost_) {
        transactionAborted_ = true;
        abortError_ = error;
    }
}

bool Connection::transactionOpen()
{
    MYSQL *h = lost_ ? nullptr : handle();
    if (!h)
        return false;
    // A failure's answer carries no status: a statement that succeeds brings it.
    static const char sql[] = "DO 0";
    // Asked away from the window thread as every statement is: the server may stall
    // right after the failure.
    int failed = 0;
    const bool finished =
        native::runAway(this, [h, &failed] { failed = mysql_real_query(h, sql, sizeof(sql) - 1); });
    if (!finished) {
        Error e;
        e.code = mysql_errno(h) ? mysql_errno(h) : 2013;
        e.message = QString::fromUtf8(mysql_error(h));
        e.statement = QString::fromLatin1(sql);
        markInterrupted(e, (h->server_status & SERVER_STATUS_IN_TRANS) != 0);
        return false;
    }
    if (failed != 0) {
        Error e;
        e.code = mysql_errno(h) ? mysql_errno(h) : 2000;
        e.message = QString::fromUtf8(mysql_error(h));
        e.statement = QString::fromLatin1(sql);
        if (isLossError(e.code))
            markLost(e, (h->server_status & SERVER_STATUS_IN_TRANS) != 0);
        return false;
    }
    return (h->server_status & SERVER_STATUS_IN_TRANS) != 0;
}

void Connection::statementSucceeded(QByteArrayView statementUtf8)
{
    if (!isSessionSet(statementUtf8))
        return;
    const QString text = QString::fromUtf8(statementUtf8);
    // The latest of equal statements is the one that counts.
    session_.removeAll(text);
    session_ << text;
    while (session_.size() > keptSessionStatements)
        session_.removeFirst();
}

st_mysql *Connection::handle() const
{
    if (!handleOpen())
        return nullptr;
    const QVariant v = QSqlDatabase::database(name_, false).driver()->handle();
    if (!v.isValid() || !v.data())
        return nullptr;
    return *static_cast<MYSQL *const *>(v.constData());
}

bool Connection::noBackslashEscapes() const
{
    // While the connection is lost, the mode it had: the new one gets the same.
    MYSQL *h = handle();
    if (!h)
        return lastNoBackslash_;
    return (h->server_status & SERVER_STATUS_NO_BACKSLASH_ESCAPES) != 0;
}

QByteArray Connection::escape(const QByteArray &utf8) const
{
    MYSQL *h = handle();
    if (!h)
        return escapeOffline(utf8, lastNoBackslash_);
    QByteArray out(utf8.size() * 2 + 1, Qt::Uninitialized);
    const unsigned long n = mysql_real_escape_string(h, out.data(), utf8.constData(),
                                                     static_cast<unsigned long>(utf8.size()));
    if (n == static_cast<unsigned long>(-1))
        return escapeOffline(utf8, noBackslashEscapes());
    out.truncate(static_cast<qsizetype>(n));
    return out;
}

QString Connection::literal(const QVariant &value, Error *error) const
{
    if (error && !finiteNumber(value)) {
        if (!error->isSet()) {
            error->code = 2000;
            error->message = QStringLiteral("a number that is not finite (%1) cannot be stored")
                                 .arg(QString::number(value.toDouble()));
        }
        return QStringLiteral("NULL");
    }
    if (!value.isValid() || value.isNull())
        return QStringLiteral("NULL");
    switch (value.typeId()) {
    case QMetaType::Bool:
        return value.toBool() ? QStringLiteral("1") : QStringLiteral("0");
    case QMetaType::Int:
    case QMetaType::Short:
    case QMetaType::Long:
    case QMetaType::LongLong:
    case QMetaType::SChar:
        return QString::number(value.toLongLong());
    case QMetaType::UInt:
    case QMetaType::UShort:
    case QMetaType::ULong:
    case QMetaType::ULongLong:
    case QMetaType::UChar:
        return QString::number(value.toULongLong());
    case QMetaType::Double:
    case QMetaType::Float:
        return QString::number(value.toDouble(), 'g', 17);
    case QMetaType::QDate:
        return QLatin1Char('\'') + value.toDate().toString(QStringLiteral("yyyy-MM-dd")) +
            QLatin1Char('\'');
    case QMetaType::QTime:
        return QLatin1Char('\'') + value.toTime().toString(QStringLiteral("HH:mm:ss")) +
            QLatin1Char('\'');
    case QMetaType::QDateTime:
        return QLatin1Char('\'') +
            value.toDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")) + QLatin1Char('\'');
    case QMetaType::QByteArray:
        return QLatin1Char('\'') + QString::fromUtf8(escape(value.toByteArray())) +
            QLatin1Char('\'');
    default:
        return QLatin1Char('\'') + QString::fromUtf8(escape(value.toString().toUtf8())) +
            QLatin1Char('\'');
    }
}

QString Connection::fill(const QString &pattern, const QVariantList &values, Error *error) const
{
    if (values.isEmpty() && !pattern.contains(QLatin1Char('?')))
        return pattern;
    QString out;
    out.reserve(pattern.size() + 16 * values.size());
    int next = 0;
    int copied = 0;
    scanSql(pattern, noBackslashEscapes(), [&](int i) {
        if (pattern.at(i) != QLatin1Char('?'))
            return;
        out += QStringView(pattern).mid(copied, i - copied);
        out += literal(next < values.size() ? values.at(next) : QVariant(), error);
        ++next;
        copied = i + 1;
    });
    out += QStringView(pattern).mid(copied);
    return out;
}

namespace native {

bool isSingleDataChange(const QString &text, bool noBackslashEscapes)
{
    // The statement's own words, with quoted text and comments left out.
    QString code;
    code.reserve(text.size());
    int last = -2;
    scanSql(text, noBackslashEscapes, [&](int i) {
        if (i != last + 1)
            code += QLatin1Char(' ');
        code += text.at(i);
        last = i;
    });
    code = code.trimmed();
    while (code.endsWith(QLatin1Char(';')))
        code = code.chopped(1).trimmed();
    if (code.contains(QLatin1Char(';')))
        return false;
    int end = 0;
    while (end < code.size() && code.at(end).isLetter())
        ++end;
    const QString verb = code.left(end).toUpper();
    return verb == QLatin1String("INSERT") || verb == QLatin1String("UPDATE") ||
        verb == QLatin1String("REPLACE");
}

} // namespace native

} // namespace db
