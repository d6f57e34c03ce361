/*
 * Keeps what a logged-in run shares. The constructor points the report reads at the shared
 * connection, then applies the replica and sync-wait settings to them; logIn only stores the
 * server's address and the password.
 */
#include "session/Session.h"

namespace session {

Session::Session(const QString &workingFolder, const QString &settingsFile,
                 const AppSettings &settings)
    : workingFolder_(workingFolder)
    , settingsFile_(settingsFile)
    , settings_(settings)
    , reportSource_(&connection_)
{
    reportSource_.setReplica(settings_.reports);
    reportSource_.setSyncWait(settings_.reportsSyncWait);
}

void Session::logIn(const QString &host, const QString &adminPassword)
{
    host_ = host;
    adminPassword_ = adminPassword;
}

} // namespace session
