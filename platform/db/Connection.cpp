#include "platform/db/Connection.h"

#include "platform/db/Native.h"

#include <QAtomicInt>
#include <QDate>
#include <QDateTime>
#include <QSqlDatabase>
#include <QSqlDriver>
#include <QSqlError>
#include <QTime>

#include <cmath>

#include <mysql.h>

namespace db {

namespace {
QAtomicInt connectionCounter;

// Escaping for texts shown while no connection is open (error boxes, logs). What
// reaches the server is always escaped by the client library on the live handle.
QByteArray escapeOffline(const QByteArray &in)
{
    QByteArray out;
    out.reserve(in.size() + 8);
    native::appendEscaped(out, in, false);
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

Connection::~Connection()
{
    close();
    if (QSqlDatabase::contains(name_))
        QSqlDatabase::removeDatabase(name_);
}

bool Connection::open(const ConnectionSettings &settings)
{
    close();
    settings_ = settings;
    error_.clear();
    {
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
        if (!db.open()) {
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
    if (!QSqlDatabase::contains(name_))
        return;
    QSqlDatabase db = QSqlDatabase::database(name_, false);
    if (db.isOpen()) {
        emit aboutToClose();
        db.close();
    }
}

bool Connection::isOpen() const
{
    if (!QSqlDatabase::contains(name_))
        return false;
    return QSqlDatabase::database(name_, false).isOpen();
}

st_mysql *Connection::handle() const
{
    if (!isOpen())
        return nullptr;
    const QVariant v = QSqlDatabase::database(name_, false).driver()->handle();
    if (!v.isValid() || !v.data())
        return nullptr;
    return *static_cast<MYSQL *const *>(v.constData());
}

bool Connection::noBackslashEscapes() const
{
    MYSQL *h = handle();
    return h && (h->server_status & SERVER_STATUS_NO_BACKSLASH_ESCAPES) != 0;
}

QByteArray Connection::escape(const QByteArray &utf8) const
{
    MYSQL *h = handle();
    if (!h)
        return escapeOffline(utf8);
    QByteArray out(utf8.size() * 2 + 1, Qt::Uninitialized);
    const unsigned long n = mysql_real_escape_string(h, out.data(), utf8.constData(),
                                                     static_cast<unsigned long>(utf8.size()));
    if (n == static_cast<unsigned long>(-1))
        return escapeOffline(utf8);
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
