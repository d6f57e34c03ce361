#pragma once

// A MariaDB server of the test's own, in a temporary folder on a free loopback port,
// that the test may kill (by its pid, SIGKILL) and start again on the same data, or
// stop (SIGSTOP) and let go on. The shared test server is never touched: other tests
// run beside these.

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QThread>

#include <csignal>
#include <sys/types.h>

namespace dbloss {

class DbServer
{
public:
    // The passwords scripts/db gives the accounts it makes, as the test command sets them.
    static QString env(const char *name, const QString &fallback)
    {
        const QString v = qEnvironmentVariable(name);
        return v.isEmpty() ? fallback : v;
    }

    bool start()
    {
        if (port_ == 0) {
            QTcpServer probe;
            if (!probe.listen(QHostAddress::LocalHost, 0))
                return false;
            port_ = probe.serverPort();
        }
        return script({QStringLiteral("start"), dir_.path(), QString::number(port_)});
    }

    bool load()
    {
        const QString sql = QStringLiteral(VANTO_SOURCE_DIR "/sql/");
        return script({QStringLiteral("load"), dir_.path(), QString::number(port_),
                       sql + QStringLiteral("vanto.sql"), sql + QStringLiteral("vantodata.sql")});
    }

    bool stop() { return script({QStringLiteral("stop"), dir_.path()}); }

    qint64 pid() const
    {
        QFile f(dir_.filePath(QStringLiteral("mysqld.pid")));
        if (!f.open(QIODevice::ReadOnly))
            return 0;
        return f.readAll().trimmed().toLongLong();
    }

    // SIGKILL, then waits until the process is gone (or only a zombie is left).
    bool kill()
    {
        const qint64 p = pid();
        if (p <= 0 || ::kill(pid_t(p), SIGKILL) != 0)
            return false;
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < 10000) {
            QFile stat(QStringLiteral("/proc/%1/stat").arg(p));
            if (!stat.open(QIODevice::ReadOnly)) {
                QFile::remove(dir_.filePath(QStringLiteral("mysqld.pid")));
                return true;
            }
            const QByteArray s = stat.readAll();
            const int close = s.lastIndexOf(')');
            if (s.isEmpty() || (close > 0 && close + 2 < s.size() && s.at(close + 2) == 'Z')) {
                // A pid file left behind would make the next start think it runs.
                QFile::remove(dir_.filePath(QStringLiteral("mysqld.pid")));
                return true;
            }
            QThread::msleep(10);
        }
        return false;
    }

    // SIGSTOP: the server keeps its connections open and answers nothing, as a server
    // stalled on its disk or its network does. resume() (SIGCONT) lets it go on.
    // Returns once the process is seen stopped: the signal takes effect only when the
    // server is next scheduled, and a busy machine may let it answer a little longer.
    bool pause()
    {
        const qint64 p = pid();
        if (p <= 0 || ::kill(pid_t(p), SIGSTOP) != 0)
            return false;
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < 10000) {
            // Every thread of it, not only the first.
            const QDir tasks(QStringLiteral("/proc/%1/task").arg(p));
            const QStringList ids = tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot);
            bool all = !ids.isEmpty();
            for (const QString &id : ids) {
                QFile stat(tasks.filePath(id + QStringLiteral("/stat")));
                if (!stat.open(QIODevice::ReadOnly))
                    continue; // the thread ended
                const QByteArray s = stat.readAll();
                const int close = s.lastIndexOf(')');
                if (close <= 0 || close + 2 >= s.size() || s.at(close + 2) != 'T') {
                    all = false;
                    break;
                }
            }
            if (all)
                return true;
            QThread::msleep(1);
        }
        return false;
    }

    bool resume()
    {
        const qint64 p = pid();
        return p > 0 && ::kill(pid_t(p), SIGCONT) == 0;
    }

    // Replication: the server's id, and whether it writes a binary log that a replica can
    // follow (scripts/db VANTO_DB_SERVER_ID, VANTO_DB_LOG_BIN). Set before start().
    void setReplication(int serverId, bool binaryLog)
    {
        serverId_ = serverId;
        binaryLog_ = binaryLog;
    }

    int port() const { return port_; }
    QString folder() const { return dir_.path(); }
    QString lastOutput() const { return output_; }

    // The environment the database fixture reads, pointed at this server.
    void exportForFixture() const
    {
        qputenv("VANTO_TEST_DB_HOST", "127.0.0.1");
        qputenv("VANTO_TEST_DB_PORT", QByteArray::number(port_));
        qputenv("VANTO_TEST_DB_ROOT_PASSWORD", rootPassword().toUtf8());
        qputenv("VANTO_TEST_DB_USER", "vanto");
        qputenv("VANTO_TEST_DB_PASSWORD", appPassword().toUtf8());
        qputenv("VANTO_TEST_DIR_USER", "vantodir");
        qputenv("VANTO_TEST_DIR_PASSWORD", dirPassword().toUtf8());
    }

private:
    bool sendSignal(int sig)
    {
        const qint64 p = pid();
        return p > 0 && ::kill(pid_t(p), sig) == 0;
    }

    static QString rootPassword()
    {
        return env("VANTO_TEST_DB_ROOT_PASSWORD", QStringLiteral("vanto-root"));
    }
    static QString appPassword()
    {
        return env("VANTO_TEST_DB_PASSWORD", QStringLiteral("vanto-server"));
    }
    static QString dirPassword()
    {
        return env("VANTO_TEST_DIR_PASSWORD", QStringLiteral("vanto-directory"));
    }

    bool script(const QStringList &args)
    {
        QProcess p;
        QProcessEnvironment e = QProcessEnvironment::systemEnvironment();
        e.insert(QStringLiteral("VANTO_DB_ROOT_PASSWORD"), rootPassword());
        e.insert(QStringLiteral("VANTO_DB_PASSWORD"), appPassword());
        e.insert(QStringLiteral("VANTO_DIR_PASSWORD"), dirPassword());
        e.remove(QStringLiteral("VANTO_DB_SERVER_ID"));
        e.remove(QStringLiteral("VANTO_DB_LOG_BIN"));
        if (serverId_ > 0)
            e.insert(QStringLiteral("VANTO_DB_SERVER_ID"), QString::number(serverId_));
        if (binaryLog_)
            e.insert(QStringLiteral("VANTO_DB_LOG_BIN"), QStringLiteral("1"));
        p.setProcessEnvironment(e);
        p.setProcessChannelMode(QProcess::MergedChannels);
        p.start(QStringLiteral(VANTO_SOURCE_DIR "/scripts/db"), args);
        const bool ok = p.waitForFinished(120000) && p.exitStatus() == QProcess::NormalExit &&
            p.exitCode() == 0;
        output_ = QString::fromLocal8Bit(p.readAll());
        return ok;
    }

    QTemporaryDir dir_;
    int port_ = 0;
    QString output_;
    int serverId_ = 0;
    bool binaryLog_ = false;
};

} // namespace dbloss
