/*
 * Adapts Qt's own texts and locale to Chinese. A translator holding a small table of file-dialog
 * texts is installed once, with Qt's qtbase_zh_CN catalogue installed above it. The default
 * QLocale is set to Chinese (China). Before the application starts, the locale environment
 * variables are pointed at zh_CN.UTF-8 where they name another language.
 */
#include "desktoplocale.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>
#include <cstring>

namespace castrel {

namespace {

// Texts Qt's own widgets show that its Simplified Chinese catalogue lacks.
// Consulted after that catalogue, so that its texts win where it has them.
class MissingQtTexts : public QTranslator {
public:
    using QTranslator::QTranslator;
    // Always reports holding texts, since nothing is ever loaded into this translator and the base
    // class would call it empty.
    bool isEmpty() const override { return false; }
    QString translate(const char *context, const char *source, const char *, int) const override
    {
        struct Text {
            const char *context, *source, *chinese;
        };
        static const Text texts[] = {
            {"QAbstractFileIconProvider", "Folder", "文件夹"},
            {"QAbstractFileIconProvider", "File Folder", "文件夹"},
            {"QAbstractFileIconProvider", "File", "文件"},
            {"QAbstractFileIconProvider", "%1 File", "%1 文件"},
            {"QAbstractFileIconProvider", "Drive", "驱动器"},
            {"QAbstractFileIconProvider", "Shortcut", "快捷方式"},
            {"QAbstractFileIconProvider", "Unknown", "未知"},
        };
        // An empty result means no translation here, so Qt goes on to another translator or the
        // source text.
        if (!context || !source)
            return {};
        for (const Text &t : texts)
            if (std::strcmp(context, t.context) == 0 && std::strcmp(source, t.source) == 0)
                return QString::fromUtf8(t.chinese);
        return {};
    }
};

} // namespace

bool installQtTranslations()
{
    static QTranslator *loaded = nullptr;
    // Once the catalogue is loaded, later calls return at once; a failed load leaves this null, so
    // a later call tries again without installing the table twice.
    if (loaded)
        return true;
    static MissingQtTexts *missing = nullptr;
    if (!missing) {
        // Installed first: the catalogue installed after it is asked first.
        missing = new MissingQtTexts(QCoreApplication::instance());
        QCoreApplication::installTranslator(missing);
    }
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

void preferChineseSystemLocale()
{
    // Qt reads LC_ALL first, then LC_TIME / LC_MESSAGES, then LANG.
    const QByteArray all = qgetenv("LC_ALL");
    const QByteArray chinese = QByteArrayLiteral("zh_CN.UTF-8");
    if (!all.isEmpty()) {
        if (!all.startsWith("zh_CN"))
            qputenv("LC_ALL", chinese);
        return;
    }
    const QByteArray lang = qgetenv("LANG");
    // Each variable is judged by its own value or, when it is unset, by LANG. With
    // LANG=en_US.UTF-8 and neither set, both become zh_CN.UTF-8; with LANG=zh_CN.GBK nothing
    // changes. LANG itself is never changed.
    for (const char *name : {"LC_TIME", "LC_MESSAGES"}) {
        const QByteArray set = qgetenv(name);
        if (!(set.isEmpty() ? lang : set).startsWith("zh_CN"))
            qputenv(name, chinese);
    }
}

} // namespace castrel
