#pragma once

#include "tests/support/DbFixture.h"
#include "tools/callserver/Options.h"

namespace callserver::test {

// The application's account on the fixture's server database, as the simulator takes it.
inline DbSettings settingsOf(const testsupport::DbFixture &fx)
{
    const db::ConnectionSettings s = fx.serverSettings();
    DbSettings d;
    d.host = s.host;
    d.port = s.port;
    d.user = s.user;
    d.password = s.password;
    d.database = s.database;
    return d;
}

} // namespace callserver::test
