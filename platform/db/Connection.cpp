#include "platform/db/Connection.h"

#include <QAtomicInt>
#include <QDate>
#include <QDateTime>
#include <QSqlDatabase>
#include <QSqlDriver>
#include <QSqlError>
#include <QTime>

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
    for (char ch : in) {
        switch (ch) {
        case '\0':
            out += "\\0";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\\':
            out += "\\\\";
            break;
        case '\'':
            out += "\\'";
            break;
        case '"':
            out += "\\\"";
            break;
        case '\x1a':
            out += "\\Z";
            break;
        default:
            out += ch;
        }
    }
    return out;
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
        db.setConnectOptions(
            QStringLiteral("MYSQL_OPT_CONNECT_TIMEOUT=%1").arg(settings.connectTimeoutSeconds));
        if (!db.open()) {
            const QSqlError e = db.lastError();
            error_.code = e.nativeErrorCode().toUInt();
            if (error_.code == 0)
                error_.code = 2003;
            error_.message = e.databaseText().isEmpty() ? e.text() : e.databaseText();
            return false;
        }
    }
    return handle() != nullptr;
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

QString Connection::literal(const QVariant &value) const
{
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

QString Connection::fill(const QString &pattern, const QVariantList &values) const
{
    if (values.isEmpty() && !pattern.contains(QLatin1Char('?')))
        return pattern;
    QString out;
    out.reserve(pattern.size() + 16 * values.size());
    enum { Plain, Single, Double, Back, Line, Block } state = Plain;
    int next = 0;
    const int n = pattern.size();
    for (int i = 0; i < n; ++i) {
        const QChar c = pattern.at(i);
        const QChar la = i + 1 < n ? pattern.at(i + 1) : QChar();
        switch (state) {
        case Plain:
            if (c == QLatin1Char('?')) {
                out += literal(next < values.size() ? values.at(next) : QVariant());
                ++next;
                continue;
            }
            if (c == QLatin1Char('\''))
                state = Single;
            else if (c == QLatin1Char('"'))
                state = Double;
            else if (c == QLatin1Char('`'))
                state = Back;
            else if (c == QLatin1Char('#'))
                state = Line;
            else if (c == QLatin1Char('-') && la == QLatin1Char('-') &&
                     (i + 2 >= n || pattern.at(i + 2).isSpace()))
                state = Line;
            else if (c == QLatin1Char('/') && la == QLatin1Char('*'))
                state = Block;
            break;
        case Single:
        case Double:
            if (c == QLatin1Char('\\') && i + 1 < n) {
                out += c;
                out += la;
                ++i;
                continue;
            }
            if ((state == Single && c == QLatin1Char('\'')) ||
                (state == Double && c == QLatin1Char('"')))
                state = Plain;
            break;
        case Back:
            if (c == QLatin1Char('`'))
                state = Plain;
            break;
        case Line:
            if (c == QLatin1Char('\n'))
                state = Plain;
            break;
        case Block:
            if (c == QLatin1Char('*') && la == QLatin1Char('/')) {
                out += c;
                out += la;
                ++i;
                state = Plain;
                continue;
            }
            break;
        }
        out += c;
    }
    return out;
}

} // namespace db
