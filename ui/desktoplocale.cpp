#include "desktoplocale.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

namespace castrel {

bool installQtTranslations()
{
    static QTranslator *loaded = nullptr;
    if (loaded)
        return true;
    auto *translator = new QTranslator(QCoreApplication::instance());
    if (!translator->load(QStringLiteral("qtbase_zh_CN"), QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        delete translator;
        return false;
    }
    QCoreApplication::installTranslator(translator);
    loaded = translator;
    return true;
}

void useChineseLocale() { QLocale::setDefault(QLocale(QLocale::Chinese, QLocale::China)); }

} // namespace castrel
