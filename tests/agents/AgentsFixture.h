#pragma once

// Creates the console's windows against a test database as start-up does, without
// the login, and reads values straight from the database.

#include "app/Forms.h"
#include "app/Globals.h"
#include "app/Settings.h"
#include "app/TfmMain.h"
#include "platform/db/Query.h"
#include "support/DbFixture.h"

#include <QTest>

namespace testsupport {

inline void createForms(DbFixture &fx, const QString &admin = QStringLiteral("1234"))
{
    MyHost = fx.env().host;
    MyAdmin = admin;
    AppSettings settings;
    settings.server = fx.serverSettings();
    CreateForms(settings);
    fmMain->Timer1.stop();
    fmMain->setAttribute(Qt::WA_DontShowOnScreen, true);
    fmMain->show(); // opens the shared connection
}

// The first cell of the first row, or "<none>".
inline QString scalar(const QString &sql)
{
    db::Query q(&fmMain->C1);
    q.setSql(sql);
    return q.open() && !q.isEmpty() ? q.text(0, 0) : QStringLiteral("<none>");
}

// Every row of the statement, cells joined by "|", rows by " ".
inline QString rows(const QString &sql)
{
    db::Query q(&fmMain->C1);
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
