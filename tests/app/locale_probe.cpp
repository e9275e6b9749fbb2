// Starts as the program does (the Chinese system locale preferred before the
// application object, Qt's Chinese texts loaded) and prints what Qt's own
// file list shows for a folder and a file, and a long date of the system
// locale, one "key=value" a line. With "--as-is" the environment's locale
// stays as it is.
#include "desktoplocale.h"

#include <QApplication>
#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileSystemModel>
#include <QLocale>
#include <QTemporaryDir>
#include <QTextStream>
#include <QTimer>
#include <cstring>

int main(int argc, char **argv)
{
    if (argc < 2 || std::strcmp(argv[1], "--as-is") != 0)
        castrel::preferChineseSystemLocale();
    QApplication app(argc, argv);
    castrel::installQtTranslations();
    castrel::useChineseLocale();
    QTemporaryDir dir;
    QDir(dir.path()).mkdir(QStringLiteral("sub"));
    QFile f(dir.filePath(QStringLiteral("a.mdb")));
    if (!f.open(QIODevice::WriteOnly))
        return 2;
    f.close();
    QFileSystemModel model;
    QObject::connect(&model, &QFileSystemModel::directoryLoaded, &app, &QCoreApplication::quit);
    QTimer::singleShot(10000, &app, &QCoreApplication::quit);  // never hang
    model.setRootPath(dir.path());
    app.exec();
    QTextStream out(stdout);
    out << "folder=" << model.index(dir.filePath(QStringLiteral("sub")), 2).data().toString() << '\n'
        << "modified=" << model.index(dir.filePath(QStringLiteral("a.mdb")), 3).data().toString() << '\n'
        << "date=" << QLocale::system().toString(QDate(2024, 3, 5), QLocale::LongFormat) << '\n';
    return 0;
}
