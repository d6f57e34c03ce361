#pragma once

#include "platform/db/Connection.h"
#include "platform/db/ReadSource.h"
#include "platform/text/CodePage.h"
#include "session/Settings.h"

#include <QString>

namespace session {

// What a logged-in run has: the shared connection to the call server's database, the
// settings read at start, the working folder and what the login found. Start-up makes
// it and the login fills in the server's address and the administrator password; the
// windows receive it when they are made and only read it (the connection they use).
class Session
{
public:
    // workingFolder (CurDir) is where the console was started; settingsFile (FileName)
    // the settings file read into settings.
    Session(const QString &workingFolder, const QString &settingsFile,
            const AppSettings &settings = AppSettings());
    Session(const Session &) = delete;
    Session &operator=(const Session &) = delete;

    // Called by the login once the operator is known: the call server's address (MyHost)
    // and the administrator password typed (MyAdmin).
    void logIn(const QString &host, const QString &adminPassword);

    db::Connection &connection() { return connection_; } // fmMain.C1, to vantodata
    // Where the report windows read: a replica when the settings name one, else the
    // shared connection.
    db::ReadSource &reportSource() { return reportSource_; }

    const AppSettings &settings() const { return settings_; }
    const QString &workingFolder() const { return workingFolder_; } // CurDir
    const QString &settingsFile() const { return settingsFile_; } // FileName
    const QString &host() const { return host_; } // MyHost
    const QString &adminPassword() const { return adminPassword_; } // MyAdmin
    text::CodePage codePage() const { return settings_.exportCodePage; } // MyCodePage

private:
    const QString workingFolder_;
    const QString settingsFile_;
    const AppSettings settings_;
    QString host_;
    QString adminPassword_;
    db::Connection connection_;
    db::ReadSource reportSource_;
};

} // namespace session
