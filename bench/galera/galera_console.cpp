// One console's distribution against a node of the cluster bench/galera/run starts (the
// node's port in VANTO_TEST_DB_PORT, the database of bench_imports): the leads listed as
// undistributed are handed to the given consultants in rotation, as "자료분배" does; work
// the cluster took back is run again from the start, as an operator answering Yes would.
// Prints: changed skipped failed runs firstError (of the first run that the cluster took back)
// With --reports PORT: where the reports would read from with [reports] naming that node.
#include "agents/Distribution.h"
#include "platform/db/Connection.h"
#include "platform/db/Query.h"
#include "platform/db/ReadSource.h"
#include "support/DbFixture.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QThread>

#include <cstdio>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList codes = app.arguments().mid(1);
    if (codes.isEmpty()) {
        std::fprintf(stderr, "usage: bench_galera_console CODE... | --reports PORT\n");
        return 2;
    }
    testsupport::DbFixture fx(QStringLiteral("bench"));
    db::Connection c;
    if (!c.open(fx.serverSettings())) {
        std::fprintf(stderr, "%s\n", qPrintable(c.lastError().message));
        return 1;
    }
    if (codes.first() == QLatin1String("--reports") && codes.size() == 2) {
        // Where the reports would read from with [reports] naming the node on PORT.
        db::ReadSource source(&c);
        db::ConnectionSettings reports = fx.serverSettings();
        reports.port = codes.at(1).toInt();
        source.setReplica(reports);
        const db::ReadChoice choice = source.choose();
        std::printf("%s %s\n", choice.replica ? "replica" : "primary",
                    qPrintable(choice.error.message));
        return 0;
    }
    db::Query q(&c);
    q.setSql(QStringLiteral("SELECT Id, ucode FROM admit WHERE ucode='' ORDER BY Id"));
    if (!q.open()) {
        std::fprintf(stderr, "%s\n", qPrintable(q.lastError().message));
        return 1;
    }
    QVector<agents::ListedRow> rows;
    for (int r = 0; r < q.recordCount(); ++r)
        rows.append({q.value(r, 0).toLongLong(), q.text(r, 1)});
    q.clear();
    // With VANTO_GO_FILE, both consoles list their leads first, then start writing
    // together: the script creates that file once each has said it is ready.
    const QString go = qEnvironmentVariable("VANTO_GO_FILE");
    if (!go.isEmpty()) {
        QFile ready(go + QStringLiteral(".%1").arg(QCoreApplication::applicationPid()));
        ready.open(QIODevice::WriteOnly);
        ready.close();
        QDeadlineTimer deadline(60000);
        while (!QFile::exists(go) && !deadline.hasExpired())
            QThread::msleep(5);
    }
    agents::AssignOutcome out;
    int runs = 0;
    QString firstAbort = QStringLiteral("-");
    do {
        ++runs;
        out = agents::assignRows(&c, QStringLiteral("admit"), QStringLiteral("ucode"), QString(),
                                 rows, agents::roundRobin(int(rows.size()), codes), 1000,
                                 QStringLiteral("lead.distribute"));
        if (out.aborted && firstAbort == QLatin1String("-"))
            firstAbort = out.firstError.message.left(60).replace(QLatin1Char(' '), QLatin1Char('_'));
    } while (out.aborted && runs < 5);
    std::printf("%d %d %d %d %s\n", out.changed, out.skipped, out.failed, runs,
                qPrintable(firstAbort));
    return 0;
}
