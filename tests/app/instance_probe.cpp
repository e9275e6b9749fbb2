// Claims the single-instance key given as the first argument. The first copy
// shows a minimised window titled like the program's and reports "primary";
// when a later copy asks it to come forward it reports whether its window is
// still minimised and ends. A later copy reports "secondary" and ends without
// a window.
#include "singleinstance.h"

#include <QApplication>
#include <QTimer>
#include <QWidget>
#include <cstdio>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    if (argc < 2)
        return 2;
    castrel::SingleInstance instance(QString::fromLocal8Bit(argv[1]));
    if (!instance.claim()) {
        std::printf("secondary windows=%d\n", int(QApplication::topLevelWidgets().size()));
        return 0;
    }
    QWidget window;
    window.setWindowTitle(QStringLiteral("【Castrel】"));
    window.showMinimized();
    instance.setWindow(&window);
    QObject::connect(&instance, &castrel::SingleInstance::raiseRequested, &app, [&] {
        QTimer::singleShot(0, &app, [&] {
            std::printf("raised minimized=%d visible=%d\n", int(window.isMinimized()), int(window.isVisible()));
            std::fflush(stdout);
            app.quit();
        });
    });
    std::printf("primary\n");
    std::fflush(stdout);
    QTimer::singleShot(30000, &app, &QCoreApplication::quit);  // never outlive the test
    return app.exec();
}
