#include "channel/TfmftpPut.h"

#include "audit/Audit.h"

#include "platform/ui/Prompt.h"
#include "session/Settings.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLocale>
#include <QLoggingCategory>
#include <QMainWindow>
#include <QProgressBar>
#include <QPushButton>
#include <QStatusBar>
#include <QUrl>
#include <QVBoxLayout>

#include <curl/curl.h>

#include <climits>

Q_LOGGING_CATEGORY(lcFtp, "vanto.ftp")

namespace {
enum ReportKind { Begin, Progress, End };
} // namespace

// The libcurl side of one transfer; lives on the worker thread.
struct FtpTransfer
{
    TftpPutThread *thread = nullptr;
    QFile file;
    QString lastReply; // the server's last reply line
    qint64 reported = -1;
    QElapsedTimer sinceReport;

    static size_t read(char *buffer, size_t size, size_t count, void *self)
    {
        auto *t = static_cast<FtpTransfer *>(self);
        const qint64 n = t->file.read(buffer, qint64(size * count));
        return n < 0 ? CURL_READFUNC_ABORT : size_t(n);
    }

    static int progress(void *self, curl_off_t, curl_off_t, curl_off_t, curl_off_t sent)
    {
        auto *t = static_cast<FtpTransfer *>(self);
        if (t->thread->isCancelled())
            return 1; // libcurl ends the transfer with CURLE_ABORTED_BY_CALLBACK
        // A report every 100 ms at most: each one waits for the window.
        if (sent != t->reported &&
            (!t->sinceReport.isValid() || t->sinceReport.elapsed() >= 100 ||
             sent == t->file.size())) {
            t->reported = sent;
            t->sinceReport.start();
            t->thread->report(Progress, sent);
        }
        return 0;
    }

    // Keeps the server's replies (never what is sent: that holds the password), and
    // notes whether the account went out at all.
    static int debug(CURL *, curl_infotype type, char *data, size_t size, void *self)
    {
        auto *t = static_cast<FtpTransfer *>(self);
        if (type == CURLINFO_HEADER_IN) {
            const QString line = QString::fromUtf8(data, qsizetype(size)).trimmed();
            if (!line.isEmpty())
                t->lastReply = line;
        } else if (type == CURLINFO_HEADER_OUT && size >= 5 && qstrncmp(data, "USER ", 5) == 0) {
            t->loggedIn = true;
        }
        return 0;
    }
    bool loggedIn = false; // USER was sent on this attempt
};

namespace {

QString ftpUrl(const QString &host, const QString &dir, const QString &file)
{
    QString url = QStringLiteral("ftp://") + host + QLatin1Char('/');
    // An absolute folder keeps its leading "/" as %2F, so the server is not asked for it
    // relative to the login folder.
    if (dir.startsWith(QLatin1Char('/')))
        url += QStringLiteral("%2F");
    for (const QString &part : dir.split(QLatin1Char('/'), Qt::SkipEmptyParts))
        url += QString::fromLatin1(QUrl::toPercentEncoding(part)) + QLatin1Char('/');
    return url + QString::fromLatin1(QUrl::toPercentEncoding(file));
}

QString koreanReason(CURLcode code)
{
    switch (code) {
    case CURLE_USE_SSL_FAILED:
        return QStringLiteral("FTP 서버가 암호화 연결(TLS)을 제공하지 않아 아이디와 비밀번호를 "
                              "보내지 않았습니다.");
    case CURLE_PEER_FAILED_VERIFICATION:
        return QStringLiteral("FTP 서버의 인증서를 신뢰할 수 없어 암호화 연결(TLS)을 맺지 "
                              "않았습니다. 사내 인증서는 설정화일의 [ftp] cafile에 지정하여 "
                              "주십시오.");
    case CURLE_SSL_CONNECT_ERROR:
        return QStringLiteral("FTP 서버와 암호화 연결(TLS)을 맺지 못했습니다.");
    case CURLE_SSL_CACERT_BADFILE:
        return QStringLiteral("설정화일의 [ftp] cafile에 지정한 인증서 화일을 읽을 수 없습니다.");
    case CURLE_QUOTE_ERROR:
        return QStringLiteral("FTP 서버에서 받은 화일의 이름을 바꾸지 못했습니다.");
    case CURLE_LOGIN_DENIED:
        return QStringLiteral(
            "FTP 서버에 로그인하지 못했습니다. 아이디와 비밀번호를 확인하여 주십시오.");
    case CURLE_COULDNT_RESOLVE_HOST:
        return QStringLiteral("FTP 서버 주소를 찾을 수 없습니다.");
    case CURLE_COULDNT_CONNECT:
        return QStringLiteral("FTP 서버에 연결할 수 없습니다.");
    case CURLE_REMOTE_ACCESS_DENIED:
        return QStringLiteral("FTP 서버가 폴더나 화일에 대한 접근을 거부하였습니다.");
    case CURLE_UPLOAD_FAILED:
        return QStringLiteral("FTP 서버가 화일을 받지 않았습니다.");
    case CURLE_FTP_ACCEPT_FAILED:
    case CURLE_FTP_ACCEPT_TIMEOUT:
    case CURLE_FTP_PORT_FAILED:
        return QStringLiteral("FTP 서버가 자료 연결(액티브 모드)을 열지 못했습니다.");
    case CURLE_OPERATION_TIMEDOUT:
        return QStringLiteral("FTP 서버가 응답하지 않습니다.");
    case CURLE_READ_ERROR:
        return QStringLiteral("보낼 화일을 읽지 못했습니다.");
    default:
        return QStringLiteral("FTP 전송에 실패하였습니다.");
    }
}

bool isTlsFailure(CURLcode code)
{
    return code == CURLE_USE_SSL_FAILED || code == CURLE_PEER_FAILED_VERIFICATION ||
        code == CURLE_SSL_CONNECT_ERROR || code == CURLE_SSL_CACERT_BADFILE ||
        code == CURLE_SSL_CERTPROBLEM || code == CURLE_SSL_CIPHER;
}

// The temporary name a file travels under.
QString partName(const QString &name)
{
    return name + QStringLiteral(".part");
}

} // namespace

QString ftpHostKey(const QString &hostAndPort)
{
    QString h = hostAndPort.trimmed().toLower();
    if (h.startsWith(QLatin1Char('[')))
        return h.section(QLatin1Char(']'), 0, 0).mid(1); // [IPv6]:port
    if (h.count(QLatin1Char(':')) == 1)
        h = h.section(QLatin1Char(':'), 0, 0);
    return h;
}

FtpTls parseFtpTls(const QString &text)
{
    const QString t = text.trimmed().toLower();
    if (t == QLatin1String("off"))
        return FtpTls::Off;
    if (t == QLatin1String("try") || t.isEmpty())
        return FtpTls::Try;
    return FtpTls::Require;
}

TftpPutThread::TftpPutThread(TfmftpPut *form)
    : form_(form)
    , host_(form->ftpHostName)
    , user_(form->ftpUserName)
    , password_(form->ftpPassword)
    , dir_(form->ftpRetrieveDir)
    , localFile_(form->ftpLocalFileName)
    , hostFile_(form->ftpHostFileName)
    , caFile_(form->ftpCaFile)
    , tls_(form->tlsFor(form->ftpHostName))
{
}

void TftpPutThread::report(int kind, qint64 value)
{
    TfmftpPut *form = form_;
    if (!form)
        return;
    // Carried out on the window thread while this thread waits.
    QMetaObject::invokeMethod(
        form,
        [form, kind, value, self = this] {
            if (form->worker() != self)
                return; // a transfer the window no longer shows
            if (kind == Begin)
                form->WorkBegin(value);
            else if (kind == Progress)
                form->Work(value);
            else
                form->WorkEnd(int(value));
        },
        Qt::BlockingQueuedConnection);
}

void TftpPutThread::run()
{
    FtpTransfer t;
    t.thread = this;
    t.file.setFileName(localFile_);
    if (hostFile_.isEmpty() || hostFile_.contains(QLatin1Char('\r')) ||
        hostFile_.contains(QLatin1Char('\n')) || hostFile_.contains(QLatin1Char('/'))) {
        failure_ = QStringLiteral("서버에 저장할 화일 이름이 잘못되었습니다.");
        return;
    }
    if (!t.file.open(QIODevice::ReadOnly)) {
        failure_ = QStringLiteral("보낼 화일을 열 수 없습니다: %1").arg(t.file.errorString());
        return;
    }
    char errorBuffer[CURL_ERROR_SIZE] = {};
    const QString part = partName(hostFile_);
    const QByteArray url = ftpUrl(host_, dir_, part).toUtf8();
    const QByteArray user = user_.toUtf8();
    const QByteArray password = password_.toUtf8();
    const QByteArray caFile = QFile::encodeName(caFile_);
    // Once everything is there, the temporary file takes its name (replacing an old one).
    curl_slist *rename = nullptr;
    rename = curl_slist_append(rename, (QStringLiteral("RNFR ") + part).toUtf8().constData());
    rename = curl_slist_append(rename, (QStringLiteral("RNTO ") + hostFile_).toUtf8().constData());
    // "try" means TLS when the server offers it: a server that refuses AUTH is asked
    // again without; "off" never asks.
    bool plain = tls_ == FtpTls::Off;
    auto common = [&](CURL *c) {
        curl_easy_setopt(c, CURLOPT_USERNAME, user.constData());
        curl_easy_setopt(c, CURLOPT_PASSWORD, password.constData());
        // With TLS, AUTH TLS comes before USER (or nothing is sent) and the file itself
        // travels protected too (PROT P).
        curl_easy_setopt(c, CURLOPT_USE_SSL, long(plain ? CURLUSESSL_NONE : CURLUSESSL_ALL));
        if (!caFile.isEmpty())
            curl_easy_setopt(c, CURLOPT_CAINFO, caFile.constData());
        curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT, 30L);
        curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    };
    report(Begin, t.file.size());
    CURLcode code = CURLE_OK;
    curl_off_t sent = 0; // bytes of the temporary file the server may hold
    for (;;) {
        CURL *curl = curl_easy_init();
        if (!curl) {
            failure_ = QStringLiteral("FTP 전송을 시작할 수 없습니다.");
            curl_slist_free_all(rename);
            return;
        }
        errorBuffer[0] = 0;
        t.lastReply.clear();
        t.loggedIn = false;
        common(curl);
        curl_easy_setopt(curl, CURLOPT_URL, url.constData());
        // Active mode (on the control connection's address) only without TLS: libcurl
        // cannot protect an active-mode data connection and would send the file in clear.
        // Otherwise passive mode (EPSV, then PASV).
        if (tls_ == FtpTls::Off)
            curl_easy_setopt(curl, CURLOPT_FTPPORT, "-");
        curl_easy_setopt(curl, CURLOPT_UPLOAD, 1L);
        curl_easy_setopt(curl, CURLOPT_POSTQUOTE, rename);
        curl_easy_setopt(curl, CURLOPT_READFUNCTION, &FtpTransfer::read);
        curl_easy_setopt(curl, CURLOPT_READDATA, &t);
        curl_easy_setopt(curl, CURLOPT_INFILESIZE_LARGE, curl_off_t(t.file.size()));
        curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
        curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, &FtpTransfer::progress);
        curl_easy_setopt(curl, CURLOPT_XFERINFODATA, &t);
        curl_easy_setopt(curl, CURLOPT_DEBUGFUNCTION, &FtpTransfer::debug);
        curl_easy_setopt(curl, CURLOPT_DEBUGDATA, &t);
        curl_easy_setopt(curl, CURLOPT_VERBOSE, 1L); // to the debug function only
        curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, errorBuffer);
        code = curl_easy_perform(curl);
        curl_easy_getinfo(curl, CURLINFO_SIZE_UPLOAD_T, &sent);
        curl_easy_cleanup(curl);
        // libcurl sends the account only once the handshake has succeeded.
        if (t.loggedIn && !plain)
            tlsCompleted_ = true;
        if (t.loggedIn && plain)
            loginInClear_ = true;
        if (code == CURLE_USE_SSL_FAILED && tls_ == FtpTls::Try && !plain && !isCancelled()) {
            plain = true; // no TLS offered: plain FTP, as "try" allows
            continue;
        }
        break;
    }
    report(End, 1);

    curl_slist_free_all(rename);

    succeeded_ = code == CURLE_OK;
    if (!succeeded_ && code != CURLE_LOGIN_DENIED && !isTlsFailure(code) &&
        code != CURLE_COULDNT_CONNECT && code != CURLE_COULDNT_RESOLVE_HOST &&
        (sent > 0 || code == CURLE_ABORTED_BY_CALLBACK || code == CURLE_QUOTE_ERROR)) {
        // A cut upload leaves the temporary file, never the real name: remove it too, in
        // the folder it was written to (after libcurl has changed into it; a QUOTE
        // command would run in the login folder).
        if (CURL *del = curl_easy_init()) {
            const QByteArray folderUrl = ftpUrl(host_, dir_, QString()).toUtf8();
            curl_slist *dele =
                curl_slist_append(nullptr, (QStringLiteral("DELE ") + part).toUtf8().constData());
            common(del);
            curl_easy_setopt(del, CURLOPT_URL, folderUrl.constData());
            curl_easy_setopt(del, CURLOPT_NOBODY, 1L);
            curl_easy_setopt(del, CURLOPT_POSTQUOTE, dele);
            curl_easy_setopt(del, CURLOPT_TIMEOUT, 30L);
            curl_easy_perform(del);
            curl_easy_cleanup(del);
            curl_slist_free_all(dele);
        }
    }
    if (!succeeded_ && !isCancelled()) {
        failure_ = koreanReason(code);
        if (isTlsFailure(code)) {
            // What failed in the handshake is libcurl's to say; the server's last reply
            // ("234 Proceed with negotiation") says nothing of it.
            failure_ += QStringLiteral("\nlibcurl: ") +
                QString::fromUtf8(errorBuffer[0] ? errorBuffer : curl_easy_strerror(code));
        } else {
            const QString detail =
                t.lastReply.isEmpty() ? QString::fromUtf8(errorBuffer) : t.lastReply;
            if (!detail.isEmpty())
                failure_ += QStringLiteral("\n서버 응답: ") + detail;
        }
    }
}

TfmftpPut::TfmftpPut(QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("fmftpPut"));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint);
    setFixedSize(435, 115);

    auto *layout = new QVBoxLayout(this);
    lbFileSize = new QLabel(QStringLiteral("0"), this);
    lbFileSize->setObjectName(QStringLiteral("lbFileSize"));
    gaProgress = new QProgressBar(this);
    gaProgress->setObjectName(QStringLiteral("gaProgress"));
    gaProgress->setTextVisible(false);
    gaProgress->setStyleSheet(QStringLiteral("QProgressBar::chunk { background: red; }"));
    gaProgress->setAccessibleName(QStringLiteral("progress"));
    bncancel = new QPushButton(QStringLiteral("cancel"), this);
    bncancel->setObjectName(QStringLiteral("bncancel"));
    bncancel->setAutoDefault(false);
    layout->addWidget(lbFileSize);
    layout->addWidget(gaProgress);
    layout->addWidget(bncancel, 0, Qt::AlignHCenter);

    connect(bncancel, &QPushButton::clicked, this, &TfmftpPut::bncancelClick);
}

TfmftpPut::~TfmftpPut()
{
    stopThread();
}

void TfmftpPut::stopThread()
{
    TftpPutThread *t = thread_;
    thread_ = nullptr;
    if (!t)
        return;
    t->cancel();
    // The worker may be waiting for a report to run here: keep serving them.
    while (!t->wait(20))
        QCoreApplication::processEvents();
    delete t;
}

void TfmftpPut::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    FormShow();
}

void TfmftpPut::FormShow()
{
    gaProgress->setRange(0, 100);
    gaProgress->setValue(0);
    lbFileSize->setText(QStringLiteral("0"));
    setWindowTitle(ftpLocalFileName);
    lastFailure_.clear();
    stopThread();

    thread_ = new TftpPutThread(this);
    TftpPutThread *t = thread_;
    connect(t, &QThread::finished, this, [this, t] {
        if (t == thread_)
            OnftpThreadTerminate();
    });
    t->start();
}

void TfmftpPut::WorkBegin(qint64 total)
{
    thread_->FSize = quint32(qMin<qint64>(total, UINT_MAX));
    scale_ = 1;
    while (total / scale_ > INT_MAX)
        scale_ *= 1024;
    gaProgress->setRange(0, int(total / scale_));
}

void TfmftpPut::Work(qint64 count)
{
    thread_->FCount = qint32(qMin<qint64>(count, INT_MAX));
    QLocale locale;
    locale.setNumberOptions(QLocale::DefaultNumberOptions); // always with separators
    lbFileSize->setText(locale.toString(count));
    gaProgress->setValue(int(count / scale_));
}

void TfmftpPut::WorkEnd(int mode)
{
    thread_->FWorkMode = quint8(mode);
}

void TfmftpPut::OnftpThreadTerminate()
{
    TftpPutThread *t = thread_;
    thread_ = nullptr;
    t->wait();
    const bool sent = t->succeeded();
    lastFailure_ = t->failure();
    const bool tlsCompleted = t->tlsCompleted();
    const bool loginInClear = t->loginInClear();
    delete t;
    const QString key = ftpHostKey(ftpHostName);
    if (tlsCompleted && !ftpTlsHosts.contains(key)) {
        // From now on this server is held to TLS: a refused AUTH is an attack, not an
        // old server.
        ftpTlsHosts.append(key);
        if (!ftpSettingsFile.isEmpty())
            rememberFtpTlsHost(ftpSettingsFile, key);
        qCInfo(lcFtp, "ftp: %s completed TLS; TLS is required from now on", qUtf8Printable(key));
    }
    if (loginInClear) {
        qCWarning(lcFtp, "ftp: the login to %s went out without TLS (unencrypted)",
                  qUtf8Printable(ftpHostName));
        if (auto *main = qobject_cast<QMainWindow *>(parentWidget()))
            main->statusBar()->showMessage(
                QStringLiteral("FTP 서버[%1]에 암호화하지 않은 연결로 로그인했습니다.")
                    .arg(ftpHostName));
    }
    if (sent) {
        audit::record(QStringLiteral("ftp.upload"), ftpHostFileName, -1,
                      QStringLiteral("host=%1; file=%2").arg(ftpHostName, ftpLocalFileName));
        done(Sent);
        return;
    }
    ui::Prompt::current().error(this, lastFailure_);
    done(Failed);
}

FtpTls TfmftpPut::tlsFor(const QString &host) const
{
    if (ftpTls == FtpTls::Try && ftpTlsHosts.contains(ftpHostKey(host)))
        return FtpTls::Require;
    return ftpTls;
}

bool TfmftpPut::sendChosenFile()
{
    if (defaultHost.trimmed().isEmpty())
        return false;
    const QString file =
        ui::Prompt::current().openFileName(parentWidget(), QStringLiteral("FTP로 보낼 화일 선택"),
                                           QString(), QStringLiteral("모든 화일 (*)"));
    if (file.isEmpty() || !QFileInfo(file).isFile())
        return false;
    ftpHostName = defaultHost.trimmed();
    ftpUserName = defaultUser;
    ftpPassword = defaultPassword;
    ftpRetrieveDir = defaultDir;
    ftpLocalFileName = QDir::toNativeSeparators(QFileInfo(file).absoluteFilePath());
    ftpHostFileName = QFileInfo(file).fileName();
    ui::Prompt::current().showModal(this);
    return true;
}

void TfmftpPut::bncancelClick()
{
    if (thread_) {
        thread_->cancel();
        // The worker ends on its own; its end is no longer this window's business.
        TftpPutThread *t = thread_;
        thread_ = nullptr;
        connect(t, &QThread::finished, t, &QObject::deleteLater);
        if (t->isFinished())
            t->deleteLater();
    }
    done(Cancelled);
}
