// The console as an operator keeps it open all day, for bench/soak: the program's own
// start-up (settings file, login against the directory database, every window, the
// main window's refresh and the command channel), with the login typed from the
// environment, then the list windows opened and refreshed the way an operator does.
// Boxes are written to standard error instead of waiting for a click.
//
//   bench_soak_console [--refresh-seconds N]
//                      [--windows job,analysis,called,agents,callcnt,ment]
//
// with the login in VANTO_USER, VANTO_PASSWORD and VANTO_ADMIN (as the unattended imports).
//
// Run it in the folder that holds its settings file, bench_soak_console.ini (the console's
// own is named after its program too). It prints one line when the windows
// are open and one for every change of the channel's state and every box.

#include "app/Forms.h"
#include "app/Startup.h"
#include "app/TfmLogin.h"
#include "app/TfmMain.h"
#include "campaign/TfmEditMentFile.h"
#include "campaign/TfmViewCallInfor.h"
#include "campaign/TfmViewJob.h"
#include "channel/WebSocketClient.h"
#include "platform/ui/Prompt.h"
#include "reports/TfmViewCallCnt.h"
#include "reports/TfmViewCalled.h"
#include "reports/TfmViewCalled_Analy.h"
#include "session/Settings.h"

#include <QAction>
#include <QApplication>
#include <QDateEdit>
#include <QDialog>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

#include <cstdio>

namespace {

void say(const QString &text)
{
    std::fprintf(stdout, "soak: %s\n", qUtf8Printable(text));
    std::fflush(stdout);
}

// Answers the login from the environment and writes every other box to the log.
class SoakPrompt : public ui::Prompt
{
public:
    int boxes = 0;

    void message(QWidget *, const QString &text) override { box("message", text); }
    void information(QWidget *, const QString &text) override { box("information", text); }
    void warning(QWidget *, const QString &text) override { box("warning", text); }
    void error(QWidget *, const QString &text) override { box("error", text); }
    void statement(QWidget *, const QString &statementText, const QString &message) override
    {
        box("statement", statementText + QLatin1String(" | ") + message);
    }
    bool confirm(QWidget *, const QString &text) override
    {
        box("confirm (answered Cancel)", text);
        return false;
    }
    void standardError(QWidget *, const QString &message, const QString &detail) override
    {
        box("standardError", message + QLatin1String(" | ") + detail);
    }
    QString openFileName(QWidget *, const QString &caption, const QString &, const QString &) override
    {
        box("open file (answered none)", caption);
        return {};
    }
    QString saveFileName(QWidget *, const QString &caption, const QString &, const QString &) override
    {
        box("save file (answered none)", caption);
        return {};
    }
    int showModal(QDialog *dialog) override
    {
        auto *login = qobject_cast<TfmLogin *>(dialog);
        if (!login) {
            box("modal (answered Cancel)", dialog->windowTitle());
            return QDialog::Rejected;
        }
        login->etId->setText(qEnvironmentVariable("VANTO_USER"));
        login->etPassword->setText(qEnvironmentVariable("VANTO_PASSWORD"));
        login->etAdmin->setText(qEnvironmentVariable("VANTO_ADMIN"));
        login->bnOKClick();
        say(login->result() == QDialog::Accepted ? QStringLiteral("logged in")
                                                  : QStringLiteral("login refused"));
        return login->result();
    }

private:
    void box(const char *kind, const QString &text)
    {
        ++boxes;
        std::fprintf(stderr, "soak: box %d, %s: %s\n", boxes, kind, qUtf8Printable(text));
        std::fflush(stderr);
    }
};

// The login is not remembered in a bench run: nothing reaches the desktop's keyring.
class NoCredentials : public CredentialStore
{
public:
    bool available() override { return false; }
    QString read(const QString &) override { return {}; }
    bool write(const QString &, const QString &) override { return false; }
    void remove(const QString &) override {}
};

// What an operator does with the open windows every few seconds: reads the job list
// again, asks the analysis, the call history, its per-agent sums and the per-minute
// counts anew, and reads the announcement files again. The history covers the five days
// before today and today, whose rows grow with every connected call; its sort order
// alternates. Every round prints how long each window's refresh took (the main window's
// own 3-second refresh is run once more for its figure), so that the start and the end
// of a long run can be compared.
class Operator : public QObject
{
public:
    Operator(QStringList windows, int refreshSeconds)
        : windows_(std::move(windows))
    {
        timer_.setInterval(refreshSeconds * 1000);
        connect(&timer_, &QTimer::timeout, this, [this] { refresh(); });
    }

    void open()
    {
        if (windows_.contains(QLatin1String("job")))
            fmMain->bnViewJob->click();
        if (windows_.contains(QLatin1String("analysis")) && fmViewJob && fmViewJob->isVisible())
            fmViewJob->bnAnaly->click();
        if (windows_.contains(QLatin1String("called"))) {
            fmMain->bnViewCalled->click();
            const QDate today = QDate::currentDate();
            fmViewCalled->dpFrom->setDate(today.addDays(-5));
            fmViewCalled->dpTo->setDate(today);
            fmViewCalled->bnSearch->click();
            if (windows_.contains(QLatin1String("agents")))
                fmViewCalled->bnUserAnaly->click();
        }
        if (windows_.contains(QLatin1String("callcnt")))
            fmMain->acViewCallCnt->trigger();
        if (windows_.contains(QLatin1String("ment")))
            fmMain->bnViewCampain->click();
        QStringList shown;
        for (QWidget *w : QApplication::topLevelWidgets())
            if (w->isVisible())
                shown << w->windowTitle();
        say(QStringLiteral("windows open: %1").arg(shown.join(QStringLiteral(", "))));
        timer_.start();
    }

private:
    // Milliseconds (with a tenth) that work took.
    template <typename Work> static QString timed(Work work)
    {
        QElapsedTimer clock;
        clock.start();
        work();
        return QString::number(double(clock.nsecsElapsed()) / 1e6, 'f', 1);
    }

    void refresh()
    {
        // A statement of the console waits for the server: this round is skipped, as the
        // main window's refresh skips its tick, rather than started beside it.
        if (fmMain->C1.isBusy())
            return;
        ++round_;
        QStringList figures;
        figures << QStringLiteral("main=") + timed([] { fmMain->Timer1Timer(); });
        if (fmViewJob->isVisible())
            figures << QStringLiteral("job=") + timed([] { fmViewJob->bnRefresh->click(); });
        if (fmViewCallInfor->isVisible())
            figures << QStringLiteral("analysis=") + timed([] { fmViewCallInfor->FormShow(); });
        if (fmViewCalled->isVisible()) {
            // Every other round a header click re-sorts; the others search again. The
            // list is streamed: the first figure is until the first rows show, the
            // second until every row has arrived.
            QElapsedTimer clock;
            clock.start();
            if (round_ % 2)
                fmViewCalled->G21HeaderClick(1 + round_ % 5);
            else
                fmViewCalled->bnSearch->click();
            const double first = double(clock.nsecsElapsed()) / 1e6;
            fmViewCalled->Q2_21.fetchAll();
            const double all = double(clock.nsecsElapsed()) / 1e6;
            figures << QStringLiteral("called=%1 called_all=%2 called_rows=%3")
                           .arg(first, 0, 'f', 1)
                           .arg(all, 0, 'f', 1)
                           .arg(fmViewCalled->Q2_21.recordCount());
        }
        if (fmViewCalled_Analy->isVisible())
            figures << QStringLiteral("agents=") + timed([] { fmViewCalled_Analy->Query(); });
        if (fmViewCallCnt->isVisible())
            figures << QStringLiteral("callcnt=") +
                    timed([] { fmViewCallCnt->bnRefresh->click(); });
        if (fmEditMentFile && fmEditMentFile->isVisible())
            figures << QStringLiteral("ment=") + timed([] { fmEditMentFile->Query(); });
        say(QStringLiteral("refresh %1 %2").arg(round_).arg(figures.join(QLatin1Char(' '))));
    }

    QStringList windows_;
    QTimer timer_;
    qint64 round_ = 0;
};

} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    ConfigureApplication();

    int refreshSeconds = 30;
    QStringList windows = {QStringLiteral("job"),    QStringLiteral("analysis"),
                           QStringLiteral("called"), QStringLiteral("agents"),
                           QStringLiteral("callcnt"), QStringLiteral("ment")};
    const QStringList args = QCoreApplication::arguments();
    for (int i = 1; i + 1 < args.size(); i += 2) {
        if (args[i] == QLatin1String("--refresh-seconds"))
            refreshSeconds = qMax(1, args[i + 1].toInt());
        else if (args[i] == QLatin1String("--windows"))
            windows = args[i + 1].split(QLatin1Char(','), Qt::SkipEmptyParts);
    }

    SoakPrompt prompt;
    ui::Prompt::install(&prompt);
    NoCredentials credentials;
    CredentialStore::install(&credentials);

    // Once the program's own start-up has shown the main window, open the others.
    Operator op(windows, refreshSeconds);
    QTimer waitForMain;
    waitForMain.setInterval(100);
    QObject::connect(&waitForMain, &QTimer::timeout, &op, [&] {
        if (!fmMain || !fmMain->isVisible())
            return;
        waitForMain.stop();
        QObject::connect(fmMain->WebSocketClient, &channel::WebSocketClient::stateChanged, &op,
                         [](bool open) {
                             say(open ? QStringLiteral("channel open")
                                      : QStringLiteral("channel closed"));
                         });
        if (fmMain->WebSocketClient->isOpen())
            say(QStringLiteral("channel open"));
        op.open();
    });
    waitForMain.start();

    const int code = RunProgram(app);
    ui::Prompt::install(nullptr);
    CredentialStore::install(nullptr);
    say(QStringLiteral("ended with %1 boxes").arg(prompt.boxes));
    return code;
}
