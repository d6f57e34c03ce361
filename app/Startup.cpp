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
#include <QSysInfo>
#include <QTranslator>

void ConfigureApplication()
{
    QApplication::setApplicationName(QStringLiteral("VantoManager"));
    InstallServerWaitBox();
    // No display name: the platform would append it to every window caption, and the
    // captions are exactly the windows' own.

    // Qt's own texts (standard buttons, file dialogs) in Korean, like the rest.
    QLocale::setDefault(QLocale(QLocale::Korean, QLocale::SouthKorea));
    static QTranslator qtTexts;
    if (qtTexts.load(QLocale(QLocale::Korean), QStringLiteral("qtbase"), QStringLiteral("_"),
                     QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QApplication::installTranslator(&qtTexts);
}

int RunProgram(QApplication &app)
{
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
