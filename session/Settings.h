#pragma once

#include "platform/db/Connection.h"
#include "platform/text/CodePage.h"

#include <QString>
#include <QStringList>

#include <functional>

class QSettings;

// The settings file: the remembered login in section "login", and where the
// databases are and which accounts open them in sections "directory" and "server".
// The remembered password lives in the system's credential store, never in the file.
struct LoginSettings
{
    bool save = false;
    QString user;
    QString password; // from the credential store
};

struct AppSettings
{
    LoginSettings login;
    db::ConnectionSettings directory; // the login lookup
    db::ConnectionSettings server; // vantodata on MyHost; host filled in after login
    // [reports]: a replica of the server database that the report windows read from;
    // an empty host reads them from the server itself. Account, port and database
    // default to the server's; the connect time-out to reportsConnectTimeout.
    db::ConnectionSettings reports;
    // [reports] syncwait=1: on a cluster node, each report waits until the node has
    // applied everything the cluster committed before it (wsrep_sync_wait=1).
    bool reportsSyncWait = false;
    int channelPort = 6909; // [channel] port: the call server's command channel
    // Code page of exported text files: [export] codepage=cp949 (default) or utf-8.
    text::CodePage exportCodePage = text::CodePage::Cp949;
    // [export] open=1 (default) opens a written file in its program; open=0 only says
    // where it was written.
    bool exportOpen = true;
    qint64 channelMaxMessageBytes = 64LL * 1024 * 1024; // [channel] maxmessagemb, in MiB
    QString updatePublicKey; // [update] publickey: Ed25519 key new programs are signed with
    QString ftpTls = QStringLiteral("try"); // [ftp] tls: off | try | require
    QString ftpCaFile; // [ftp] cafile: certificates to trust for the FTP server's TLS
    // [ftp] host, user, password, dir: the server the main window's menu uploads to. The
    // password is kept in the credential store ("[ftp] passwordstored=1" in the file).
    QString ftpHost, ftpUser, ftpPassword, ftpDir;
    QStringList ftpTlsHosts; // [ftp] tlshosts: servers that once completed TLS
    int auditKeepDays = 365; // [audit] keepdays: audit rows older than this are deleted
    bool fileFound = false; // the settings file exists
    // Keys the databases cannot be reached without, as "[section] key", that the file
    // lacks or leaves empty.
    QStringList missing;
};

// Where the remembered password is kept. The desktop one is the system's credential
// store; tests install their own.
class CredentialStore
{
public:
    virtual ~CredentialStore() = default;
    static CredentialStore &current();
    static void install(CredentialStore *store); // nullptr restores the system's

    virtual bool available() = 0;
    virtual QString read(const QString &user) = 0;
    virtual bool write(const QString &user, const QString &password) = 0;
    virtual void remove(const QString &user) = 0;
};

// A replica that does not answer costs each report window's opening this long before
// the window reads from the server instead.
constexpr int reportsConnectTimeout = 3;

QString settingsFilePath(const QString &curDir);

// Reads the settings file (missing keys read as their defaults; a missing file as all
// defaults, with every required key listed as missing). A password found in the file
// from an older version is moved to the credential store and blanked in the file; with
// no credential store it stays until the next login, in a file only the owner can read.
// The FTP password is moved the same way (under the key "ftp:USER@HOST"); with no
// credential store it stays in the file, which only the owner can read.
AppSettings readSettings(const QString &file);

// Writes the "login" section after a successful login. Returns false when the
// password could not be remembered because no credential store is available.
// The file is only ever readable by its owner, also while it is being written.
bool writeLogin(const QString &file, bool save, const QString &user, const QString &password);

// Adds host to "[ftp] tlshosts": from then on the FTP upload requires TLS with it.
void rememberFtpTlsHost(const QString &file, const QString &host);

// Runs write on the settings file opened as QSettings (INI) and saves it, the file
// readable by its owner only, also while it is being written.
void writeSettings(const QString &file, const std::function<void(QSettings &)> &write);

// What the operator is told when the settings file is missing or lacks what the login
// needs; empty when the file is complete.
QString settingsProblem(const QString &file, const AppSettings &settings);
