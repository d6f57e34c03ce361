#include "session/Settings.h"

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QSettings>

#include <qt6keychain/keychain.h>

#ifdef Q_OS_UNIX
#include <sys/stat.h>
#endif

Q_LOGGING_CATEGORY(lcSettings, "vanto.settings")

namespace {

const QString service = QStringLiteral("VantoManager");

// The system's credential store through QtKeychain. Its jobs are asynchronous;
// each call waits for its job in a local loop.
class KeychainStore : public CredentialStore
{
public:
    // Known only by trying: a failed write marks the store as missing for the run.
    bool available() override { return available_; }

    QString read(const QString &user) override
    {
        if (!available() || user.isEmpty())
            return QString();
        QKeychain::ReadPasswordJob job(service);
        job.setAutoDelete(false);
        job.setKey(user);
        wait(job);
        return job.error() == QKeychain::NoError ? job.textData() : QString();
    }

    bool write(const QString &user, const QString &password) override
    {
        if (!available() || user.isEmpty())
            return false;
        QKeychain::WritePasswordJob job(service);
        job.setAutoDelete(false);
        job.setKey(user);
        job.setTextData(password);
        wait(job);
        if (job.error() != QKeychain::NoError) {
            available_ = false;
            return false;
        }
        return true;
    }

    void remove(const QString &user) override
    {
        if (!available() || user.isEmpty())
            return;
        QKeychain::DeletePasswordJob job(service);
        job.setAutoDelete(false);
        job.setKey(user);
        wait(job);
    }

private:
    static void wait(QKeychain::Job &job)
    {
        QEventLoop loop;
        QObject::connect(&job, &QKeychain::Job::finished, &loop, &QEventLoop::quit);
        job.start();
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    }

    bool available_ = true;
};

KeychainStore systemStore;
CredentialStore *installedStore = nullptr;

// Every number of the settings file is read here. A key that is missing or empty keeps
// its default quietly; a value that is not a whole number or lies outside [least, most]
// keeps the default too, told in one line of the log.
qint64 readNumber(const QSettings &s, const QString &key, qint64 fallback, qint64 least,
                  qint64 most)
{
    const QString text = s.value(key).toString().trimmed();
    if (text.isEmpty())
        return fallback;
    bool ok = false;
    const qint64 v = text.toLongLong(&ok);
    if (ok && v >= least && v <= most)
        return v;
    const QString section = key.section(QLatin1Char('/'), 0, 0);
    const QString name = key.section(QLatin1Char('/'), 1);
    qCWarning(lcSettings, "settings: [%s] %s=%s is not a number from %lld to %lld; using %lld",
              qUtf8Printable(section), qUtf8Printable(name), qUtf8Printable(text.left(40)), least,
              most, fallback);
    return fallback;
}

constexpr qint64 kMaxPort = 65535;
constexpr qint64 kMaxTimeoutSeconds = 3600;
// A message over this many MiB would not fit in memory twice over on an operator's PC.
constexpr qint64 kMaxMessageMb = 1024;
constexpr qint64 kMaxKeepDays = 36500;

bool readBool(const QSettings &s, const QString &key)
{
    const QString v = s.value(key).toString().trimmed().toLower();
    return v == QLatin1String("1") || v == QLatin1String("true") || v == QLatin1String("yes");
}

db::ConnectionSettings readConnection(const QSettings &s, const QString &section,
                                      const QString &database, int defaultPort = 3306)
{
    db::ConnectionSettings c;
    c.port = defaultPort;
    c.host = s.value(section + QStringLiteral("/host")).toString();
    c.port = int(readNumber(s, section + QStringLiteral("/port"), c.port, 1, kMaxPort));
    c.user = s.value(section + QStringLiteral("/user")).toString();
    c.password = s.value(section + QStringLiteral("/password")).toString();
    c.database = s.value(section + QStringLiteral("/database"), database).toString();
    auto seconds = [&](const char *key, int fallback) {
        return int(readNumber(s, section + QLatin1Char('/') + QLatin1String(key), fallback, 1,
                              kMaxTimeoutSeconds));
    };
    c.connectTimeoutSeconds = seconds("connectTimeout", c.connectTimeoutSeconds);
    c.readTimeoutSeconds = seconds("readTimeout", c.readTimeoutSeconds);
    c.writeTimeoutSeconds = seconds("writeTimeout", c.writeTimeoutSeconds);
    return c;
}

// [reports]: what is not given is the server's, except the shorter connect time-out.
db::ConnectionSettings readReports(const QSettings &s, const db::ConnectionSettings &server)
{
    db::ConnectionSettings c =
        readConnection(s, QStringLiteral("reports"), server.database, server.port);
    c.host = c.host.trimmed();
    if (c.user.trimmed().isEmpty()) {
        c.user = server.user;
        c.password = server.password;
    }
    if (!s.contains(QStringLiteral("reports/connectTimeout")))
        c.connectTimeoutSeconds = reportsConnectTimeout;
    if (!s.contains(QStringLiteral("reports/readTimeout")))
        c.readTimeoutSeconds = server.readTimeoutSeconds;
    if (!s.contains(QStringLiteral("reports/writeTimeout")))
        c.writeTimeoutSeconds = server.writeTimeoutSeconds;
    return c;
}

void restrictToOwner(const QString &file)
{
    QFile::setPermissions(file, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
}

// Runs a write of the settings file so that neither the file nor the temporary file it
// is saved through is ever readable by others: the file holds database accounts.
template<typename Write> void writeOwnerOnly(const QString &file, Write write)
{
    if (QFile::exists(file))
        restrictToOwner(file);
#ifdef Q_OS_UNIX
    const mode_t previous = ::umask(S_IRWXG | S_IRWXO);
#endif
    write();
#ifdef Q_OS_UNIX
    ::umask(previous);
#endif
    restrictToOwner(file);
}

// The keys without which the login would reach for a local default server or account.
QStringList missingKeys(const QSettings &s)
{
    QStringList missing;
    for (const char *key : {"directory/host", "directory/user", "server/user"}) {
        const QString k = QString::fromLatin1(key);
        if (s.value(k).toString().trimmed().isEmpty())
            missing << QStringLiteral("[%1] %2").arg(k.section(QLatin1Char('/'), 0, 0),
                                                     k.section(QLatin1Char('/'), 1));
    }
    return missing;
}

// The credential store's key of the FTP account: the password belongs to one user on one
// server, so a changed host in the file never sends it to another.
QString ftpStoreKey(const AppSettings &settings)
{
    return QStringLiteral("ftp:%1@%2").arg(settings.ftpUser, settings.ftpHost);
}

// The FTP password: from the credential store when "[ftp] passwordstored=1" says it is
// there. One found in clear in the file (written by hand, or by an older version) is
// moved to the store, and the file keeps only the mark; with no credential store it
// stays in the file, which only its owner may read. The password itself is never logged.
QString ftpPassword(const QString &file, const AppSettings &settings, const QString &clear,
                    bool inStore)
{
    CredentialStore &store = CredentialStore::current();
    const QString key = ftpStoreKey(settings);
    if (clear.isEmpty()) {
        if (!inStore)
            return QString();
        const QString stored = store.read(key);
        if (stored.isEmpty())
            qCWarning(lcSettings,
                      "settings: the FTP password for %s is not in the credential "
                      "store",
                      qUtf8Printable(key.mid(4)));
        return stored;
    }
    if (store.write(key, clear)) {
        writeOwnerOnly(file, [&] {
            QSettings s(file, QSettings::IniFormat);
            s.remove(QStringLiteral("ftp/password"));
            s.setValue(QStringLiteral("ftp/passwordstored"), 1);
            s.sync();
        });
        qCInfo(lcSettings,
               "settings: moved the FTP password from the settings file to the "
               "credential store");
    } else {
        restrictToOwner(file);
        qCWarning(lcSettings,
                  "settings: no credential store; the FTP password stays in the "
                  "settings file, readable by its owner only");
    }
    return clear;
}

} // namespace

CredentialStore &CredentialStore::current()
{
    return installedStore ? *installedStore : static_cast<CredentialStore &>(systemStore);
}

void CredentialStore::install(CredentialStore *store)
{
    installedStore = store;
}

QString settingsFilePath(const QString &curDir)
{
    const QString program = QFileInfo(QCoreApplication::applicationFilePath()).completeBaseName();
    return QDir::toNativeSeparators(
        QStringLiteral("%1/%2.ini")
            .arg(curDir, program.isEmpty() ? QStringLiteral("VantoManager") : program));
}

AppSettings readSettings(const QString &file)
{
    AppSettings out;
    bool migrate = false;
    QString oldPassword;
    QString ftpClearPassword;
    bool ftpInStore = false;
    out.fileFound = QFileInfo(file).isFile();
    {
        QSettings s(file, QSettings::IniFormat);
        out.missing = missingKeys(s);
        out.login.save = readBool(s, QStringLiteral("login/save"));
        if (out.login.save) {
            out.login.user = s.value(QStringLiteral("login/user")).toString();
            oldPassword = s.value(QStringLiteral("login/password")).toString();
        }
        out.directory = readConnection(s, QStringLiteral("directory"), QStringLiteral("vanto"));
        out.server = readConnection(s, QStringLiteral("server"), QStringLiteral("vantodata"));
        out.server.host.clear();
        out.reports = readReports(s, out.server);
        out.reportsSyncWait = readBool(s, QStringLiteral("reports/syncwait"));
        out.channelPort =
            int(readNumber(s, QStringLiteral("channel/port"), out.channelPort, 1, kMaxPort));
        const QString codePage =
            s.value(QStringLiteral("export/codepage")).toString().trimmed().toLower();
        if (codePage == QLatin1String("utf-8") || codePage == QLatin1String("utf8"))
            out.exportCodePage = text::CodePage::Utf8;
        out.exportOpen = s.value(QStringLiteral("export/open"), 1).toInt() != 0;
        out.channelMaxMessageBytes =
            readNumber(s, QStringLiteral("channel/maxmessagemb"),
                       out.channelMaxMessageBytes / (1024 * 1024), 1, kMaxMessageMb) *
            1024 * 1024;
        out.updatePublicKey = s.value(QStringLiteral("update/publickey")).toString();
        out.ftpTls = s.value(QStringLiteral("ftp/tls"), QStringLiteral("try")).toString();
        out.ftpCaFile = s.value(QStringLiteral("ftp/cafile")).toString();
        out.ftpHost = s.value(QStringLiteral("ftp/host")).toString().trimmed();
        out.ftpUser = s.value(QStringLiteral("ftp/user")).toString();
        ftpClearPassword = s.value(QStringLiteral("ftp/password")).toString();
        ftpInStore = readBool(s, QStringLiteral("ftp/passwordstored"));
        out.ftpDir = s.value(QStringLiteral("ftp/dir")).toString();
        out.ftpTlsHosts = s.value(QStringLiteral("ftp/tlshosts")).toStringList();
        out.auditKeepDays = int(
            readNumber(s, QStringLiteral("audit/keepdays"), out.auditKeepDays, 1, kMaxKeepDays));
        migrate = !oldPassword.isEmpty();
    }
    CredentialStore &store = CredentialStore::current();
    if (out.login.save)
        out.login.password = store.read(out.login.user);
    if (migrate) {
        // An older file kept the password in clear text: move it to the store.
        if (out.login.password.isEmpty())
            out.login.password = oldPassword;
        if (store.write(out.login.user, oldPassword)) {
            writeOwnerOnly(file, [&] {
                QSettings s(file, QSettings::IniFormat);
                s.setValue(QStringLiteral("login/password"), QString());
                s.sync();
            });
        } else {
            // Nowhere safe to move it: at least nobody else may read it until the
            // next login blanks it.
            restrictToOwner(file);
        }
    }
    out.ftpPassword = ftpPassword(file, out, ftpClearPassword, ftpInStore);
    return out;
}

bool writeLogin(const QString &file, bool save, const QString &user, const QString &password)
{
    bool remembered = true;
    CredentialStore &store = CredentialStore::current();
    QString previousUser;
    writeOwnerOnly(file, [&] {
        QSettings s(file, QSettings::IniFormat);
        previousUser = s.value(QStringLiteral("login/user")).toString();
        s.setValue(QStringLiteral("login/save"), save ? 1 : 0);
        s.setValue(QStringLiteral("login/user"), save ? user : QString());
        s.setValue(QStringLiteral("login/password"), QString());
        s.sync();
    });
    if (save) {
        remembered = store.write(user, password);
        if (!previousUser.isEmpty() && previousUser != user)
            store.remove(previousUser);
    } else {
        if (!previousUser.isEmpty())
            store.remove(previousUser);
        store.remove(user);
    }
    return remembered;
}

void rememberFtpTlsHost(const QString &file, const QString &host)
{
    writeOwnerOnly(file, [&] {
        QSettings s(file, QSettings::IniFormat);
        QStringList hosts = s.value(QStringLiteral("ftp/tlshosts")).toStringList();
        if (!hosts.contains(host)) {
            hosts.append(host);
            s.setValue(QStringLiteral("ftp/tlshosts"), hosts);
            s.sync();
        }
    });
}

void writeSettings(const QString &file, const std::function<void(QSettings &)> &write)
{
    writeOwnerOnly(file, [&] {
        QSettings s(file, QSettings::IniFormat);
        write(s);
        s.sync();
    });
}

QString settingsProblem(const QString &file, const AppSettings &settings)
{
    const QString where = QDir::toNativeSeparators(file);
    if (!settings.fileFound)
        return QStringLiteral("설정 파일이 없습니다. 로그인 서버와 콜서버의 주소와 계정을 적은 "
                              "설정 파일이 이 위치에 있어야 합니다:\n%1\n"
                              "관리자에게 설정 파일을 받아 이 위치에 두고 다시 시작하십시오.")
            .arg(where);
    if (!settings.missing.isEmpty())
        return QStringLiteral("설정 파일에 필요한 항목이 빠져 있습니다: %1\n설정 파일 위치: %2\n"
                              "관리자에게 문의하여 빠진 항목을 채운 뒤 다시 시작하십시오.")
            .arg(settings.missing.join(QStringLiteral(", ")), where);
    return QString();
}
