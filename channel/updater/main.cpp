// vanto-update: started by the console after it has received a new program. Waits for
// the console to end, puts the new program in place of the old one and starts it.

#include "channel/Swap.h"

#include <QCoreApplication>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    return channel::swap::run(QCoreApplication::arguments().mid(1));
}
