#pragma once

// Start-up as the program does it, against a test database: every window created,
// the main window shown (which opens the shared connection), its timer stopped.

#include "app/Forms.h"
#include "app/Globals.h"
#include "app/Settings.h"
#include "app/TfmMain.h"
#include "platform/db/Query.h"
#include "support/DbFixture.h"

#include <QTemporaryDir>

namespace campaigntest {

inline bool startForms(testsupport::DbFixture &fx, const QTemporaryDir &work)
{
    if (!fx.exec(QStringLiteral("DELETE FROM cnt; INSERT INTO cnt (admin) VALUES ('Adm1n');")))
        return false;
    MyHost = fx.env().host;
    MyAdmin = QStringLiteral("Adm1n");
    CurDir = work.path();
    AppSettings settings;
    settings.server = fx.serverSettings();
    CreateForms(settings);
    fmMain->Timer1.stop(); // tests drive every refresh themselves
    fmMain->show();
    return fmMain->C1.isOpen();
}

// One value read straight from the database, past the windows under test.
inline QString scalar(const QString &sql)
{
    db::Query q(&fmMain->C1);
    q.setSql(sql);
    if (!q.open())
        return QStringLiteral("<error %1>").arg(q.lastError().message);
    return q.isEmpty() ? QStringLiteral("<none>") : q.text(0, 0);
}

} // namespace campaigntest
