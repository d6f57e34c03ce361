#include "app/Startup.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("VantoManager"));
    QApplication::setApplicationDisplayName(QStringLiteral("Vanto Manager"));
    return RunProgram(app);
}
