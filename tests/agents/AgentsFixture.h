#pragma once

// Creates the console's windows against a test database as start-up does, in a session
// of their own without the login and without the main window, and reads values straight
// from the database.

#include "platform/db/Query.h"
#include "support/DbFixture.h"
#include "support/TestRun.h"

#include <QTest>

namespace testsupport {

inline void createForms(DbFixture &fx, const QString &workingFolder = QString(),
                        const QString &admin = QStringLiteral("1234"))
{
    QVERIFY(startWindows(fx, workingFolder, admin)); // opens the shared connection
}

// The first cell of the first row, or "<none>".
inline QString scalar(const QString &sql)
{
    db::Query q(&run().connection());
    q.setSql(sql);
    return q.open() && !q.isEmpty() ? q.text(0, 0) : QStringLiteral("<none>");
}

// Every row of the statement, cells joined by "|", rows by " ".
inline QString rows(const QString &sql)
{
    db::Query q(&run().connection());
    q.setSql(sql);
    if (!q.open())
        return QStringLiteral("<error %1>").arg(q.lastError().message);
    QStringList out;
    for (int r = 0; r < q.recordCount(); ++r) {
        QStringList cells;
        for (int c = 0; c < q.fieldCount(); ++c)
            cells << q.text(r, c);
        out << cells.join(QLatin1Char('|'));
    }
    return out.join(QLatin1Char(' '));
}

} // namespace testsupport
