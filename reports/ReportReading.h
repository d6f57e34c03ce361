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

// The process's source of the report windows' read connection, made with the main
// window; null while there is none (the windows then read on the connection they were
// made with).
db::ReadSource *readSource();
void setReadSource(db::ReadSource *source);

// What the settings dialog shows as the place reports are read from; never the
// account or its password.
QString readFromText();
// The status line's text for what the replica says of itself: "복제 지연 N초" over
// 10 seconds, a note when replication is stopped, else empty.
QString lagText(const db::ReplicaLag &lag);
// Lags up to this many seconds are not worth a word.
constexpr qint64 toleratedLagSeconds = 10;

// The reading side of one report window. At every opening (begin) it asks the read
// source where to read and points the window's queries there; when the replica cannot
// be reached the queries read from the primary and the status line says so, once, with
// no box. A read that fails on the replica is read again on the primary, which the
// window then keeps until it is opened again.
class ReportReading : public QObject
{
    Q_OBJECT
public:
    ReportReading(QLabel *statusLine, QList<db::Query *> queries, QObject *parent = nullptr);

    void begin();
    bool open(db::Query &query);
    bool refresh(db::Query &query);
    bool onReplica() const { return onReplica_; }

private:
    void fallBack(const db::Error &error);
    void say(const QString &text, const QString &detail = QString());

    QLabel *status_;
    QList<db::Query *> queries_;
    bool onReplica_ = false;
};

} // namespace reports
