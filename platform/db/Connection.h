#pragma once

#include "platform/db/Error.h"

#include <QObject>
#include <QString>
#include <QVariant>

struct st_mysql;

namespace db {

struct ConnectionSettings
{
    QString host;
    int port = 3306;
    QString user;
    QString password;
    QString database;
    // Time-outs in seconds. A statement waits at most readTimeoutSeconds for the
    // server's answer (a half-open network then fails it instead of freezing the
    // window thread; the connection is lost afterwards), and a send waits at most
    // writeTimeoutSeconds. A statement the server works on longer than the read
    // time-out fails the same way.
    int connectTimeoutSeconds = 10;
    int readTimeoutSeconds = 30;
    int writeTimeoutSeconds = 30;
};

// One MySQL/MariaDB connection. Opened through Qt's QMYSQL driver; statements run on
// the driver's native handle so that results stay in the client library's buffer and
// multi-statement texts report every failure. Requests of the server for local files
// are refused, except during db::loadLocalFile for the file given there.
class Connection : public QObject
{
    Q_OBJECT
public:
    explicit Connection(QObject *parent = nullptr);
    ~Connection() override;

    bool open(const ConnectionSettings &settings);
    void close();
    bool isOpen() const;
    const ConnectionSettings &settings() const { return settings_; }
    const Error &lastError() const { return error_; }

    st_mysql *handle() const;

    // The session's sql_mode holds NO_BACKSLASH_ESCAPES (as the server last reported
    // it): a backslash is then an ordinary character inside quotes.
    bool noBackslashEscapes() const;

    // The value as an SQL literal: texts escaped by the client library (following the
    // session's escaping mode) and quoted, numbers as digits, dates as 'YYYY-MM-DD',
    // date-times as 'YYYY-MM-DD HH:MM:SS', booleans as 1/0, null as NULL.
    // A number that is not finite (NaN, infinity) has no literal: with error given it
    // is refused there; without, its text ("nan", "inf") is returned for showing only,
    // and a server would refuse it.
    QString literal(const QVariant &value, Error *error = nullptr) const;
    QByteArray escape(const QByteArray &utf8) const;

    // Replaces each ? that stands outside quotes, back-quotes and comments by the
    // literal of the next value. Extra values are ignored; missing ones become NULL.
    // Quotes are read in the session's escaping mode. With error given, a value that
    // has no literal sets it (the first one only) and the text is not to be run.
    QString fill(const QString &pattern, const QVariantList &values, Error *error = nullptr) const;

signals:
    void aboutToClose();

private:
    QString name_;
    ConnectionSettings settings_;
    Error error_;
};

} // namespace db
