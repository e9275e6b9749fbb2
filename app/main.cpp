// Castrel's entry: the windows register their functions, then the start-up
// sequence runs until the main window closes.
#include "desktoplocale.h"
#include "registrations.h"
#include "startup.h"

#include <QCoreApplication>
#include <cstring>

int main(int argc, char **argv)
{
    // Printing where the data live needs no display (it runs from scripts and
    // over ssh): no window system is touched for it.
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--data-location") == 0) {
            QCoreApplication app(argc, argv);
            QCoreApplication::setApplicationName(QStringLiteral("Castrel"));
            return castrel::printDataLocation();
        }
    }
    // The program speaks Chinese whatever the system's locale, Qt's own
    // widgets included (the file dialog's dates).
    castrel::preferChineseSystemLocale();
    castrel::CastrelApplication app(argc, argv);
    castrel::registerAllWindows();
    return castrel::runCastrel();
}
