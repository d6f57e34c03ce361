/*
 * Reads and writes the program's INI settings, and keeps a saved login password in the system's
 * credential store through QtKeychain instead of the file. CredentialStore::current hands out an
 * installed store or else the keychain one, and both readSettings and writeLogin go through it.
 * readSettings reads the login, two connection sections and the channel port, then moves a
 * clear-text password left by an older file into the store. writeLogin rewrites the login keys,
 * always blanks the file's password, limits the file to its owner and stores or removes passwords
 * per user.
 */
#include "app/Settings.h"

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QSettings>

#include <qt6keychain/keychain.h>

namespace {

// Every read, write and delete uses this one service name; entries differ only by their key, the
// user name.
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
        // An empty user or a store marked missing gives an empty password without starting a job.
        if (!available() || user.isEmpty())
            return QString();
        QKeychain::ReadPasswordJob job(service);
        // The job lives on the stack, so it must not delete itself once it finishes.
        job.setAutoDelete(false);
        job.setKey(user);
        wait(job);
        // Any error, a missing entry included, reads as an empty password.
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
            // From here on, reads, writes and removes in this run return at once.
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
        // Connected before start so that a job finishing at once still ends the loop; user input
        // is held back while waiting, but timers and other events still run.
        QObject::connect(&job, &QKeychain::Job::finished, &loop, &QEventLoop::quit);
        job.start();
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    }

    bool available_ = true;
};

KeychainStore systemStore;
CredentialStore *installedStore = nullptr;

// Case and surrounding spaces are ignored: " Yes " is true, while "2", "on" or a missing key is
// false.
bool readBool(const QSettings &s, const QString &key)
{
    const QString v = s.value(key).toString().trimmed().toLower();
    return v == QLatin1String("1") || v == QLatin1String("true") || v == QLatin1String("yes");
}

db::ConnectionSettings readConnection(const QSettings &s, const QString &section,
                                      const QString &database)
{
    db::ConnectionSettings c;
    c.host = s.value(section + QStringLiteral("/host")).toString();
    // A missing port gives 3306, but a non-numeric one gives 0 from toInt.
    c.port = s.value(section + QStringLiteral("/port"), 3306).toInt();
    c.user = s.value(section + QStringLiteral("/user")).toString();
    c.password = s.value(section + QStringLiteral("/password")).toString();
    c.database = s.value(section + QStringLiteral("/database"), database).toString();
    // Seconds; a value that is missing, not a number or not above zero keeps the default.
    auto seconds = [&](const char *key, int fallback) {
        bool ok = false;
        const int v = s.value(section + QLatin1Char('/') + QLatin1String(key)).toInt(&ok);
        // For example "30" gives 30, while "0", "-5" or "abc" keep the fallback.
        return ok && v > 0 ? v : fallback;
    };
    c.connectTimeoutSeconds = seconds("connectTimeout", c.connectTimeoutSeconds);
    c.readTimeoutSeconds = seconds("readTimeout", c.readTimeoutSeconds);
    c.writeTimeoutSeconds = seconds("writeTimeout", c.writeTimeoutSeconds);
    return c;
}

void restrictToOwner(const QString &file)
{
    QFile::setPermissions(file, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
}

} // namespace

CredentialStore &CredentialStore::current()
{
    // install(nullptr) goes back to the keychain store.
    return installedStore ? *installedStore : static_cast<CredentialStore &>(systemStore);
}

void CredentialStore::install(CredentialStore *store)
{
    installedStore = store;
}

QString settingsFilePath(const QString &curDir)
{
    // For an executable "/opt/a/manager.bin" and curDir "/home/u", this gives
    // "/home/u/manager.ini" in native separators.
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
    {
        // Scoped so that this reader is gone before the same file is opened again below for
        // writing.
        QSettings s(file, QSettings::IniFormat);
        out.login.save = readBool(s, QStringLiteral("login/save"));
        // The user and old password are read only when saving is on, and only then is the store
        // asked.
        if (out.login.save) {
            out.login.user = s.value(QStringLiteral("login/user")).toString();
            oldPassword = s.value(QStringLiteral("login/password")).toString();
        }
        out.directory = readConnection(s, QStringLiteral("directory"), QStringLiteral("vanto"));
        out.server = readConnection(s, QStringLiteral("server"), QStringLiteral("vantodata"));
        // The file's server host is dropped whatever it holds.
        out.server.host.clear();
        out.channelPort = s.value(QStringLiteral("channel/port"), 6909).toInt();
        migrate = !oldPassword.isEmpty();
    }
    CredentialStore &store = CredentialStore::current();
    if (out.login.save)
        out.login.password = store.read(out.login.user);
    if (migrate) {
        // An older file kept the password in clear text: move it to the store.
        if (out.login.password.isEmpty())
            out.login.password = oldPassword;
        // Only when the store takes the password is the file's copy blanked and the file
        // restricted. On failure the clear text stays, and the next start tries again.
        if (store.write(out.login.user, oldPassword)) {
            QSettings s(file, QSettings::IniFormat);
            s.setValue(QStringLiteral("login/password"), QString());
            s.sync();
            restrictToOwner(file);
        }
    }
    return out;
}

bool writeLogin(const QString &file, bool save, const QString &user, const QString &password)
{
    bool remembered = true;
    CredentialStore &store = CredentialStore::current();
    QString previousUser;
    {
        QSettings s(file, QSettings::IniFormat);
        // Read before being overwritten, so that its store entry can be removed.
        previousUser = s.value(QStringLiteral("login/user")).toString();
        s.setValue(QStringLiteral("login/save"), save ? 1 : 0);
        s.setValue(QStringLiteral("login/user"), save ? user : QString());
        // The file never keeps a password, whether or not saving is on.
        s.setValue(QStringLiteral("login/password"), QString());
        s.sync();
    }
    restrictToOwner(file);
    if (save) {
        remembered = store.write(user, password);
        // Switching users removes the previous user's stored password.
        if (!previousUser.isEmpty() && previousUser != user)
            store.remove(previousUser);
    } else {
        // With saving off, both the previous and the current user are forgotten.
        if (!previousUser.isEmpty())
            store.remove(previousUser);
        store.remove(user);
    }
    // False only when saving was asked for and the store refused the password.
    return remembered;
}
