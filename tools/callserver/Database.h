#pragma once

#include "tools/callserver/Options.h"

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>
#include <QVariantList>

#include <optional>

namespace callserver {

// The simulator's one connection to the server database. Every statement goes through
// run(), which binds the values as parameters and logs a failure with its statement text
// (never the values). A connection the server dropped is opened again by ensureOpen().
class Database
{
public:
    explicit Database(const QString &connectionName);
    ~Database();
    Database(const Database &) = delete;
    Database &operator=(const Database &) = delete;

    bool open(const DbSettings &settings);
    bool ensureOpen();
    QSqlDatabase handle() const;
    QString connectionName() const { return name_; }

    std::optional<QSqlQuery> run(const QString &sql, const QVariantList &values = {});
    // The first column of the first row, or nothing when the statement fails or
    // returns no row.
    std::optional<QVariant> value(const QString &sql, const QVariantList &values = {});

    bool transaction();
    bool commit();
    void rollback();

private:
    QString name_;
    DbSettings settings_;
    bool opened_ = false;
    bool lost_ = false;
};

} // namespace callserver
