#pragma once

#include <QAtomicInt>
#include <QDialog>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QThread>

class QLabel;
class QProgressBar;
class QPushButton;
class TfmftpPut;

// When the FTP upload uses TLS ("[ftp] tls"): off never, try when the server offers it
// (plain FTP otherwise), require always: without TLS no account or password is sent.
enum class FtpTls { Off, Try, Require };
// "off", "try", "require" (any letter case); anything else reads as Require, the safe one.
FtpTls parseFtpTls(const QString &text);

// The name a server is remembered under for its TLS: the host without port, lower case.
QString ftpHostKey(const QString &hostAndPort);

// Sends one file to an FTP server (libcurl; TLS as configured, with the data connection
// protected in passive mode; active mode without TLS) and reports to
// its window, which it waits for at each report. The file is sent under a temporary name
// (the name with ".part" added) and renamed to its name once complete; a failed or
// cancelled upload deletes the temporary file, so the name never holds a partial file.
class TftpPutThread : public QThread
{
    Q_OBJECT
public:
    explicit TftpPutThread(TfmftpPut *form);

    quint32 FSize = 0; // total bytes of the transfer
    qint32 FCount = 0; // bytes sent so far
    quint8 FWorkMode = 0; // 1 once the upload has ended

    // Stops the transfer at the next progress report of libcurl.
    void cancel() { cancelled_.storeRelaxed(1); }
    bool isCancelled() const { return cancelled_.loadRelaxed() != 0; }
    bool succeeded() const { return succeeded_; }
    // The server completed the TLS handshake (the account went out protected).
    bool tlsCompleted() const { return tlsCompleted_; }
    // The account went out without TLS.
    bool loginInClear() const { return loginInClear_; }
    // Why the transfer failed, in Korean, with the server's own last reply.
    QString failure() const { return failure_; }

protected:
    void run() override; // Execute

private:
    friend struct FtpTransfer;
    void report(int kind, qint64 value);

    QPointer<TfmftpPut> form_;
    // Copied from the window before the thread starts.
    QString host_, user_, password_, dir_, localFile_, hostFile_, caFile_;
    FtpTls tls_;
    QAtomicInt cancelled_;
    bool succeeded_ = false;
    bool tlsCompleted_ = false;
    bool loginInClear_ = false;
    QString failure_;
};

// The FTP upload window: shows the bytes sent while TftpPutThread works and closes itself
// when it ends: with Accepted when the file was sent, Failed when it was not (after saying
// why), Rejected when the operator pressed "cancel", which stops the transfer.
class TfmftpPut : public QDialog
{
    Q_OBJECT
public:
    enum Result { Cancelled = QDialog::Rejected, Sent = QDialog::Accepted, Failed = 2 };

    explicit TfmftpPut(QWidget *parent = nullptr);
    ~TfmftpPut() override;

    QLabel *lbFileSize;
    QProgressBar *gaProgress;
    QPushButton *bncancel;

    // Set by the caller before showing the window.
    QString ftpHostName; // server address, optionally with ":port"
    QString ftpUserName;
    QString ftpPassword; // never shown or logged
    QString ftpRetrieveDir; // folder to change into first; empty for none
    QString ftpLocalFileName; // full path of the file to send; the caption while it runs
    QString ftpHostFileName; // the name on the server
    // From the settings file at start-up ("[ftp] tls", "[ftp] cafile").
    FtpTls ftpTls = FtpTls::Try;
    QString ftpCaFile; // certificates to trust besides the system's; empty for none
    // Hosts that have completed TLS with this console ("[ftp] tlshosts", ftpHostKey): for
    // them "try" means "require". A host that completes TLS is added, and written to
    // ftpSettingsFile when that is set.
    QStringList ftpTlsHosts;
    QString ftpSettingsFile;
    // The default account and folder from the settings file ("[ftp] host", "user",
    // "password", "dir"); the menu's upload is offered only when a host is set.
    QString defaultHost, defaultUser, defaultPassword, defaultDir;

    // The TLS policy the next transfer to host follows.
    FtpTls tlsFor(const QString &host) const;
    // Asks for a file and sends it to the default server under its own name; false when
    // no server is set or the operator chose no file.
    bool sendChosenFile();

    TftpPutThread *worker() const { return thread_; }
    QString lastFailure() const { return lastFailure_; }

    void FormShow();
    void bncancelClick();
    void OnftpThreadTerminate();

    // The reports of the worker, on the window thread.
    void WorkBegin(qint64 total);
    void Work(qint64 count);
    void WorkEnd(int mode);

protected:
    void showEvent(QShowEvent *event) override;

private:
    void stopThread();

    TftpPutThread *thread_ = nullptr;
    int scale_ = 1; // the bar counts in units of scale_ bytes for files over 2 GiB
    QString lastFailure_;
};
