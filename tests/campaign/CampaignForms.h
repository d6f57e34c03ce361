#pragma once

// The campaign windows as start-up makes them, against a test database, in a session of
// their own and without the main window.

#include "platform/db/Query.h"
#include "support/DbFixture.h"
#include "support/TestRun.h"

#include <QTemporaryDir>

namespace campaigntest {

inline bool startForms(testsupport::DbFixture &fx, const QTemporaryDir &work)
{
    if (!fx.exec(QStringLiteral("DELETE FROM cnt; INSERT INTO cnt (admin) VALUES ('Adm1n');")))
        return false;
    return testsupport::startWindows(fx, work.path(), QStringLiteral("Adm1n"));
}

// One value read straight from the database, past the windows under test.
inline QString scalar(const QString &sql)
{
    db::Query q(&testsupport::run().connection());
    q.setSql(sql);
    if (!q.open())
        return QStringLiteral("<error %1>").arg(q.lastError().message);
    return q.isEmpty() ? QStringLiteral("<none>") : q.text(0, 0);
}

} // namespace campaigntest
