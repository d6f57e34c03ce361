#pragma once

#include "platform/db/ReadSource.h"

#include <QList>
#include <QObject>
#include <QString>

class QLabel;

namespace db {
class Query;
}

namespace reports {

// What the settings dialog shows as the place reports are read from (the session's
// read source); never the account or its password.
QString readFromText(const db::ReadSource *source);
// The status line's text for what the replica says of itself: "복제 지연 N초" over
// 10 seconds, a note when replication is stopped, else empty.
QString lagText(const db::ReplicaLag &lag);
// Lags up to this many seconds are not worth a word.
constexpr qint64 toleratedLagSeconds = 10;

// The reading side of one report window. At every opening (begin) it asks the read
// source (the session's) where to read and points the window's queries there; when the
// replica cannot be reached the queries read from the primary and the status line says so, once,
// with no box. A read that fails on the replica is read again on the primary, which the window then
// keeps until it is opened again.
class ReportReading : public QObject
{
    Q_OBJECT
public:
    ReportReading(db::ReadSource *source, QLabel *statusLine, QList<db::Query *> queries,
                  QObject *parent = nullptr);

    void begin();
    bool open(db::Query &query);
    bool refresh(db::Query &query);
    bool onReplica() const { return onReplica_; }

private:
    void fallBack(const db::Error &error);
    void say(const QString &text, const QString &detail = QString());

    db::ReadSource *source_;
    QLabel *status_;
    QList<db::Query *> queries_;
    bool onReplica_ = false;
};

} // namespace reports
