#include "app/Startup.h"

#include "app/Forms.h"
#include "app/ServerWait.h"
#include "app/TfmLogin.h"
#include "app/TfmMain.h"
#include "audit/Audit.h"
#include "channel/Swap.h"
#include "channel/WebSocketClient.h"
#include "platform/ui/Prompt.h"
#include "session/Session.h"
#include "session/Settings.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QLibraryInfo>
#include <QLineEdit>
#include <QLocale>
#include <QSocketNotifier>
#include <QSysInfo>
#include <QTranslator>

#ifdef Q_OS_UNIX
#include <cerrno>
#if defined(__GLIBC__)
#include <malloc.h>
#endif
#include <csignal>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {
// Qt's texts that its Korean translation lacks: the file dialog's type column ("Folder")
// comes from a context the translation does not cover. Answers only for these; every
// other text goes on to Qt's own translation.
class QtGapsTranslator : public QTranslator
{
public:
    using QTranslator::QTranslator;

    bool isEmpty() const override { return false; }

    QString translate(const char *context, const char *sourceText, const char *disambiguation,
                      int n) const override
    {
        Q_UNUSED(disambiguation)
        Q_UNUSED(n)
        if (!context || !sourceText)
            return QString();
        static const struct
        {
            const char *context;
            const char *source;
            const char *korean;
        } texts[] = {
            {"QAbstractFileIconProvider", "Folder", "폴더"},
            {"QAbstractFileIconProvider", "File Folder", "파일 폴더"},
            {"QAbstractFileIconProvider", "Drive", "드라이브"},
            {"QAbstractFileIconProvider", "Unknown", "알 수 없음"},
            {"QAbstractFileIconProvider", "%1 File", "%1 파일"},
            {"QFileSystemModel", "Computer", "컴퓨터"},
        };
        for (const auto &t : texts) {
            if (qstrcmp(context, t.context) == 0 && qstrcmp(sourceText, t.source) == 0)
                return QString::fromUtf8(t.korean);
        }
        return QString();
    }
};
} // namespace

void PrepareEnvironment()
{
#ifdef Q_OS_UNIX
    // Without a runtime folder (a plain desktop without a session, a service) Qt says so on
    // every start and uses one under /tmp itself: give it a private one first, quietly.
    if (!qEnvironmentVariableIsEmpty("XDG_RUNTIME_DIR"))
        return;
    const QByteArray path = "/tmp/runtime-vanto-" + QByteArray::number(::getuid());
    if (::mkdir(path.constData(), 0700) != 0 && errno != EEXIST)
        return;
    // Only a folder of ours, private, and not a link planted by someone else.
    struct stat st = {};
    if (::lstat(path.constData(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::getuid())
        return;
    if ((st.st_mode & 0777) != 0700 && ::chmod(path.constData(), 0700) != 0)
        return;
    qputenv("XDG_RUNTIME_DIR", path);
#endif
}

void ConfigureApplication()
{
    QApplication::setApplicationName(QStringLiteral("VantoManager"));
#if defined(__GLIBC__)
    // The console stays open all day and reads its lists again and again, each a little
    // longer than the last, the rows arriving on a reader thread. With glibc's defaults a
    // freed large block raises the threshold under which blocks come from the heap, so the
    // next, longer list is carved from the heap beside the holes of the last one, and each
    // reader thread may take an arena of its own: the process grows all day although the
    // lists it holds do not. A fixed threshold gives every block of 256 KiB or more back to
    // the system when it is freed, and two arenas bound what the threads keep.
    mallopt(M_MMAP_THRESHOLD, 256 * 1024);
    mallopt(M_ARENA_MAX, 2);
#endif
    InstallServerWaitBox();
    // No display name: the platform would append it to every window caption, and the
    // captions are exactly the windows' own.

    // Qt's own texts (standard buttons, file dialogs) in Korean, like the rest.
    QLocale::setDefault(QLocale(QLocale::Korean, QLocale::SouthKorea));
    static QTranslator qtTexts;
    if (qtTexts.load(QLocale(QLocale::Korean), QStringLiteral("qtbase"), QStringLiteral("_"),
                     QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QApplication::installTranslator(&qtTexts);
    // Asked before the translation above (the last installed is asked first).
    static QtGapsTranslator qtGaps;
    QApplication::installTranslator(&qtGaps);
}

#ifdef Q_OS_UNIX
namespace {
int signalPipe[2] = {-1, -1};

// Only what is safe in a signal handler: one byte to the event loop's side of the pipe.
void onTerminationSignal(int)
{
    const int saved = errno;
    const char byte = 1;
    [[maybe_unused]] const ssize_t n = ::write(signalPipe[1], &byte, 1);
    errno = saved;
}
} // namespace
#endif

void InstallTerminationHandler()
{
#ifdef Q_OS_UNIX
    if (signalPipe[0] >= 0)
        return;
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, signalPipe) != 0)
        return;
    auto *notifier = new QSocketNotifier(signalPipe[0], QSocketNotifier::Read, qApp);
    QObject::connect(notifier, &QSocketNotifier::activated, qApp, [] {
        char bytes[16];
        while (::read(signalPipe[0], bytes, sizeof bytes) > 0) { }
        if (fmMain)
            fmMain->close(); // records the end and quits
        else
            QCoreApplication::exit(0); // ends the login's loop too, which quit() would not
    });
    struct sigaction action = {};
    action.sa_handler = onTerminationSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int signal : {SIGTERM, SIGHUP, SIGINT})
        ::sigaction(signal, &action, nullptr);
#endif
}

int RunProgram(QApplication &app)
{
    InstallTerminationHandler();
    const QString workingFolder = QDir::currentPath();
    const QString settingsFile = settingsFilePath(workingFolder);

    // Started again by the swap helper after a new program failed: say why, and take no
    // update in this run (the server would send the same one again).
    const QStringList arguments = QCoreApplication::arguments();
    const qsizetype failed = arguments.indexOf(channel::swap::updateFailedArgument());
    if (failed > 0)
        ui::Prompt::current().warning(
            nullptr, channel::swap::updateFailureText(arguments.value(failed + 1)));

    // The run: made here, filled in by the login, handed to every window.
    session::Session session(workingFolder, settingsFile, readSettings(settingsFile));
    const AppSettings &settings = session.settings();
    TfmLogin login(session);
    login.cbSaveLogin->setChecked(settings.login.save);
    if (settings.login.save) {
        login.etId->setText(settings.login.user);
        login.etPassword->setText(settings.login.password);
    }
    login.setDirectory(settings.directory);
    login.setSettingsProblem(settingsProblem(settingsFile, settings));

    if (ui::Prompt::current().showModal(&login) != QDialog::Accepted)
        return 0;

    const bool save = login.cbSaveLogin->isChecked();
    if (!writeLogin(settingsFile, save, login.etId->text(), login.etPassword->text()) && save)
        ui::Prompt::current().information(
            nullptr,
            QStringLiteral("이 컴퓨터에는 비밀번호를 안전하게 보관할 저장소가 없어 "
                           "아이디만 저장하였습니다."));

    audit::setSession(login.etId->text(), QSysInfo::machineHostName());
    audit::setKeepDays(settings.auditKeepDays);
    CreateForms(session);
    if (failed > 0)
        fmMain->WebSocketClient->setUpdateRequests(false);
    fmMain->show();
    const int code = app.exec();
    DestroyForms();
    return code;
}
