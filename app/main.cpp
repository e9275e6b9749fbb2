// Castrel's entry: the windows register their functions, then the start-up
// sequence runs until the main window closes.
#include "registrations.h"
#include "startup.h"

#include <QApplication>

int main(int argc, char **argv)
{
    castrel::CastrelApplication app(argc, argv);
    if (app.arguments().contains(QStringLiteral("--data-location")))
        return castrel::printDataLocation();
    castrel::registerAllWindows();
    return castrel::runCastrel();
}
