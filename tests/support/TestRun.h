#pragma once

// The run a window test works in: a session made as start-up makes it, against the test
// database, and the windows made with it, with or without the main window.

#include "app/Forms.h"
#include "session/Session.h"
#include "support/DbFixture.h"

#include <memory>

namespace testsupport {

inline std::unique_ptr<session::Session> &runHolder()
{
    static std::unique_ptr<session::Session> run;
    return run;
}

// The session of the test's run (startRun must have made it).
inline session::Session &run()
{
    return *runHolder();
}

// A session on the test database, logged in as the login would leave it: the server
// account from the fixture, the working folder and settings file given.
inline session::Session &startRun(DbFixture &fx, const QString &workingFolder,
                                  const QString &admin = QStringLiteral("1234"),
                                  AppSettings settings = AppSettings(),
                                  const QString &settingsFile = QString())
{
    settings.server = fx.serverSettings();
    runHolder() = std::make_unique<session::Session>(workingFolder, settingsFile, settings);
    runHolder()->logIn(fx.env().host, admin);
    return run();
}

// The session and every window but the main one; the shared connection opened as the
// main window would open it. False when it does not open.
inline bool startWindows(DbFixture &fx, const QString &workingFolder,
                         const QString &admin = QStringLiteral("1234"),
                         const AppSettings &settings = AppSettings(),
                         const QString &settingsFile = QString())
{
    session::Session &s = startRun(fx, workingFolder, admin, settings, settingsFile);
    CreateWindows(s);
    return s.connection().open(fx.serverSettings());
}

// The windows and then the session.
inline void stopRun()
{
    DestroyForms();
    runHolder().reset();
}

} // namespace testsupport
