// The FTP upload window against a real FTP server (pyftpdlib): a file arrives intact, a
// failure is told apart from success with the server's reason and without the password,
// and "cancel" stops the transfer. Also the date prompt.

#include "channel/TfmGetZipFileDate.h"
#include "channel/TfmftpPut.h"
#include "support/ScriptedPrompt.h"

#include <QDateEdit>
#include <QFile>
#include <QLabel>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using namespace Qt::StringLiterals;

namespace {

const QString user = u"operator"_s;
const QString password = u"s3cret-Pw"_s;

// pyftpdlib on a free loopback port, serving folder.
class FtpServer
{
public:
    FtpServer(const QString &folder, int rate = 0)
    {
        process.start(u"/usr/bin/python3"_s,
                      {QStringLiteral(FTP_SERVER_SCRIPT), u"--dir"_s, folder, u"--user"_s, user,
                       u"--password"_s, password, u"--rate"_s, QString::number(rate)});
        if (process.waitForStarted() && process.waitForReadyRead(10000))
            port = process.readLine().trimmed().toInt();
    }
    ~FtpServer()
    {
        process.kill();
        process.waitForFinished();
    }
    QString host() const { return u"127.0.0.1:%1"_s.arg(port); }

    QProcess process;
    int port = 0;
};

QByteArray bytes(int size)
{
    QByteArray data(size, Qt::Uninitialized);
    for (int i = 0; i < size; ++i)
        data[i] = char((i * 31) ^ (i >> 8));
    return data;
}

QByteArray readFile(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

class TestChannelFtp : public QObject
{
    Q_OBJECT

    QTemporaryDir tmp_;

    QString localFile(int size)
    {
        const QString path = tmp_.filePath(u"local/안내 멘트.wav"_s);
        QDir().mkpath(QFileInfo(path).path());
        QFile f(path);
        if (f.open(QIODevice::WriteOnly))
            f.write(bytes(size));
        return path;
    }

    void fill(TfmftpPut &w, const FtpServer &server, const QString &pass, const QString &dir,
              const QString &local)
    {
        w.ftpHostName = server.host();
        w.ftpUserName = user;
        w.ftpPassword = pass;
        w.ftpRetrieveDir = dir;
        w.ftpLocalFileName = local;
        w.ftpHostFileName = u"upload.wav"_s;
    }

private slots:
    void send_data()
    {
        QTest::addColumn<QString>("pass");
        QTest::addColumn<QString>("dir");
        QTest::addColumn<int>("result");
        QTest::addColumn<QString>("reason"); // in the box; empty: no box
        QTest::newRow("intact") << password << QString() << int(TfmftpPut::Sent) << QString();
        QTest::newRow("into a folder")
            << password << u"incoming"_s << int(TfmftpPut::Sent) << QString();
        QTest::newRow("wrong password")
            << u"wrong-pw"_s << QString() << int(TfmftpPut::Failed) << u"로그인하지 못했습니다"_s;
        QTest::newRow("missing folder")
            << password << u"nowhere"_s << int(TfmftpPut::Failed) << u"서버 응답: 550"_s;
    }
    void send()
    {
        QFETCH(QString, pass);
        QFETCH(QString, dir);
        QFETCH(int, result);
        QFETCH(QString, reason);
        QTemporaryDir served;
        QVERIFY(QDir(served.path()).mkpath(u"incoming"_s));
        FtpServer server(served.path());
        QVERIFY(server.port > 0);
        testsupport::ScriptedPrompt prompt;
        TfmftpPut w;
        const int size = 300000;
        const QString local = localFile(size);
        fill(w, server, pass, dir, local);
        QSignalSpy finished(&w, &QDialog::finished);
        w.show();
        QCOMPARE(w.windowTitle(), local);
        QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 1, 20000);
        QCOMPARE(finished.first().first().toInt(), result);
        QVERIFY(!w.isVisible());
        const QString arrived =
            served.filePath(dir.isEmpty() ? u"upload.wav"_s : dir + u"/upload.wav"_s);
        if (reason.isEmpty()) {
            QCOMPARE(readFile(arrived), bytes(size));
            QCOMPARE(w.lbFileSize->text(), u"300,000"_s);
            QCOMPARE(w.gaProgress->value(), w.gaProgress->maximum());
            QVERIFY(prompt.shown.isEmpty());
        } else {
            QVERIFY(!QFile::exists(arrived));
            QCOMPARE(prompt.kinds(), QStringList {u"error"_s});
            QVERIFY2(prompt.texts().first().contains(reason), qPrintable(prompt.texts().first()));
            QVERIFY(!prompt.texts().first().contains(pass));
            QCOMPARE(w.lastFailure(), prompt.texts().first());
        }
    }

    void cancelStopsTheTransfer()
    {
        QTemporaryDir served;
        FtpServer server(served.path(), 256 * 1024);
        QVERIFY(server.port > 0);
        testsupport::ScriptedPrompt prompt;
        TfmftpPut w;
        const int size = 8 * 1024 * 1024;
        fill(w, server, password, QString(), localFile(size));
        QSignalSpy finished(&w, &QDialog::finished);
        w.show();
        QTRY_VERIFY_WITH_TIMEOUT(w.lbFileSize->text() != u"0"_s, 20000);
        QTest::mouseClick(w.bncancel, Qt::LeftButton);
        QCOMPARE(finished.size(), 1);
        QCOMPARE(finished.first().first().toInt(), int(TfmftpPut::Cancelled));
        QVERIFY(!w.isVisible());

        // The server's copy stops growing well short of the whole file.
        const QString arrived = served.filePath(u"upload.wav"_s);
        QTest::qWait(1500);
        const qint64 stopped = QFileInfo(arrived).size();
        QTest::qWait(1000);
        QCOMPARE(QFileInfo(arrived).size(), stopped);
        QVERIFY(stopped < size);
        QVERIFY(prompt.shown.isEmpty());
    }

    void datePrompt_data()
    {
        QTest::addColumn<QString>("button");
        QTest::addColumn<int>("result");
        QTest::newRow("받기") << u"bnOK"_s << int(QDialog::Accepted);
        QTest::newRow("취소") << u"bnCancel"_s << int(QDialog::Rejected);
    }
    void datePrompt()
    {
        QFETCH(QString, button);
        QFETCH(int, result);
        TfmGetZipFileDate w;
        QCOMPARE(w.windowTitle(), u"일별녹취 압축화일로 받기"_s);
        QCOMPARE(w.bnOK->text(), u"받기"_s);
        QCOMPARE(w.bnCancel->text(), u"취소"_s);
        auto *caption = w.findChild<QLabel *>();
        QCOMPARE(caption->text(), u"압축일자"_s);
        QCOMPARE(caption->buddy(), w.dtZipDate);
        QSignalSpy finished(&w, &QDialog::finished);
        w.show();
        QTest::mouseClick(w.findChild<QPushButton *>(button), Qt::LeftButton);
        QCOMPARE(finished.size(), 1);
        QCOMPARE(finished.first().first().toInt(), result);
    }
};

QTEST_MAIN(TestChannelFtp)
#include "tst_channel_ftp.moc"
