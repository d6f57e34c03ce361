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
    int connectTimeoutSeconds = 10;
};

// One MySQL/MariaDB connection. Opened through Qt's QMYSQL driver; statements run on
// the driver's native handle so that results stay in the client library's buffer and
// multi-statement texts report every failure.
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

    // The value as an SQL literal: texts escaped by the client library and quoted,
    // numbers as digits, dates as 'YYYY-MM-DD', date-times as 'YYYY-MM-DD HH:MM:SS',
    // booleans as 1/0, null as NULL.
    QString literal(const QVariant &value) const;
    QByteArray escape(const QByteArray &utf8) const;

    // Replaces each ? that stands outside quotes, back-quotes and comments by the
    // literal of the next value. Extra values are ignored; missing ones become NULL.
    QString fill(const QString &pattern, const QVariantList &values) const;

signals:
    void aboutToClose();

private:
    QString name_;
    ConnectionSettings settings_;
    Error error_;
};

} // namespace db
