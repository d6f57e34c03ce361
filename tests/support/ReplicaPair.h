#pragma once

// Two MariaDB servers of a test's (or benchmark's) own on loopback: a primary writing a
// binary log and a replica following it, each in a temporary folder on a free port
// (scripts/db). The shared test server is never touched.

#include "dbloss/DbServer.h"

#include "platform/db/Command.h"
#include "platform/db/Connection.h"
#include "platform/db/Query.h"

#include <QtGlobal>

namespace testsupport {

class ReplicaPair
{
public:
    dbloss::DbServer primary;
    dbloss::DbServer replica;

    static db::ConnectionSettings rootOn(int port)
    {
        db::ConnectionSettings s;
        s.host = QStringLiteral("127.0.0.1");
        s.port = port;
        s.user = QStringLiteral("root");
        s.password =
            dbloss::DbServer::env("VANTO_TEST_DB_ROOT_PASSWORD", QStringLiteral("vanto-root"));
        s.connectTimeoutSeconds = 5;
        return s;
    }

    // Runs statements as root on a server; empty on success, else the error.
    static QString run(int port, const QString &sql)
    {
        db::Connection c;
        if (!c.open(rootOn(port)))
            return QStringLiteral("connect: ") + c.lastError().message;
        db::Command cmd(&c);
        if (!cmd.execute(sql))
            return cmd.lastError().message + QStringLiteral(" in ") + cmd.lastError().statement;
        return {};
    }

    // The first cell of a statement's first row, as root; "<error ...>" or "<none>".
    static QString scalar(int port, const QString &sql)
    {
        db::Connection c;
        if (!c.open(rootOn(port)))
            return QStringLiteral("<error connect>");
        db::Query q(&c);
        q.setSql(sql);
        if (!q.open())
            return QStringLiteral("<error %1>").arg(q.lastError().message);
        return q.isEmpty() ? QStringLiteral("<none>") : q.text(0, 0);
    }

    // Starts both servers and the replication from the primary's present position:
    // what each server made for itself on its first start (accounts) stays its own.
    // Empty on success, else what failed.
    QString start()
    {
        primary.setReplication(1, true);
        replica.setReplication(2, false);
        if (!primary.start())
            return primary.lastOutput();
        if (!replica.start())
            return replica.lastOutput();
        const QString password = QStringLiteral("repl-pw");
        QString e = run(primary.port(),
                        QStringLiteral("CREATE USER 'repl'@'127.0.0.1' IDENTIFIED BY '%1';"
                                       "GRANT REPLICATION SLAVE ON *.* TO 'repl'@'127.0.0.1';")
                            .arg(password));
        if (!e.isEmpty())
            return e;
        QString file, pos;
        if (!masterPosition(&file, &pos))
            return QStringLiteral("SHOW MASTER STATUS gave nothing");
        return run(replica.port(),
                   QStringLiteral("CHANGE MASTER TO MASTER_HOST='127.0.0.1', MASTER_PORT=%1, "
                                  "MASTER_USER='repl', MASTER_PASSWORD='%2', MASTER_LOG_FILE='%3', "
                                  "MASTER_LOG_POS=%4, MASTER_CONNECT_RETRY=1; START SLAVE;")
                       .arg(QString::number(primary.port()), password, file, pos));
    }

    void stop()
    {
        replica.stop();
        primary.stop();
    }

    // Waits until the replica has applied everything the primary has written so far;
    // false (with the replica's own account of why in the log) when it does not.
    bool sync(int timeoutSeconds = 30)
    {
        QString file, pos;
        if (!masterPosition(&file, &pos))
            return false;
        const QString waited = scalar(replica.port(),
                                      QStringLiteral("SELECT MASTER_POS_WAIT('%1', %2, %3)")
                                          .arg(file, pos, QString::number(timeoutSeconds)));
        if (waited == QLatin1String("0") || waited.toInt() > 0)
            return true;
        db::Connection r;
        if (r.open(rootOn(replica.port()))) {
            db::Query st(&r);
            st.setSql(QStringLiteral("SHOW SLAVE STATUS"));
            if (st.open() && !st.isEmpty()) {
                for (const char *f :
                     {"Slave_IO_Running", "Slave_SQL_Running", "Last_IO_Error", "Last_SQL_Error"})
                    qWarning("%s: %s", f,
                             qPrintable(st.text(0, st.fieldIndex(QString::fromLatin1(f)))));
            }
        }
        qWarning("MASTER_POS_WAIT: %s", qPrintable(waited));
        return false;
    }

private:
    bool masterPosition(QString *file, QString *pos)
    {
        db::Connection c;
        if (!c.open(rootOn(primary.port())))
            return false;
        db::Query q(&c);
        q.setSql(QStringLiteral("SHOW MASTER STATUS"));
        if (!q.open() || q.isEmpty())
            return false;
        *file = q.text(0, 0);
        *pos = q.text(0, 1);
        return true;
    }
};

} // namespace testsupport
