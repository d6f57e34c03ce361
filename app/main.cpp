#include "app/Startup.h"
#include "app/import/Unattended.h"

#include <QApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

int main(int argc, char *argv[])
{
    if (IsUnattended(argc, argv)) {
        // The imports run without windows (and without a display).
        QCoreApplication app(argc, argv);
        QCoreApplication::setApplicationName(QStringLiteral("VantoManager"));
        QLocale::setDefault(QLocale(QLocale::Korean, QLocale::SouthKorea));
        return RunUnattended(QCoreApplication::arguments());
    }
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("VantoManager"));
    QApplication::setApplicationDisplayName(QStringLiteral("Vanto Manager"));

    // Qt's own texts (standard buttons, file dialogs) in Korean, like the rest.
    QLocale::setDefault(QLocale(QLocale::Korean, QLocale::SouthKorea));
    QTranslator qtTexts;
    if (qtTexts.load(QLocale(QLocale::Korean), QStringLiteral("qtbase"), QStringLiteral("_"),
                     QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QApplication::installTranslator(&qtTexts);

    return RunProgram(app);
}
