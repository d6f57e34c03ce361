/*
 * Chooses at start-up between the windowless import run and the windowed console, from the
 * command-line arguments alone.
 */
#include "app/Startup.h"
#include "import/Unattended.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    PrepareEnvironment();
    if (IsUnattended(argc, argv)) {
        // The imports run without windows (and without a display).
        QCoreApplication app(argc, argv);
        QCoreApplication::setApplicationName(QStringLiteral("VantoManager"));
        // Makes Korean the default locale for the windowless run.
        QLocale::setDefault(QLocale(QLocale::Korean, QLocale::SouthKorea));
        return RunUnattended(QCoreApplication::arguments());
    }
    QApplication app(argc, argv);
    ConfigureApplication();
    return RunProgram(app);
}
