#include "skins.h"

#include "stringtable.h"
#include "sysvalue.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QWidget>

namespace castrel {

QString configuredSkinFile()
{
    Tsysvalue *s = sysPtr();
    if (!s)
        return {};
    QString path = s->config().readString(QStringLiteral("Skin"), QStringLiteral("LoadFrom")).trimmed();
    if (path.isEmpty())
        return {};
    path.replace(QLatin1Char('\\'), QLatin1Char('/'));
    QFileInfo fi(path);
    if (fi.isAbsolute())
        return fi.isFile() ? fi.absoluteFilePath() : QString();
    // The skin menu lists the program's own skin folder, so a relative path
    // means that folder first; the working folder only when it is not there.
    QFileInfo beside(QDir(s->programDir()).filePath(path));
    if (beside.isFile())
        return beside.absoluteFilePath();
    if (fi.isFile())
        return fi.absoluteFilePath();
    // Skin names are matched without regard to letter case, as the skin menu
    // lists them ("BLUE.skn" written by another copy finds "Blue.SKN").
    for (const QFileInfo &candidate : {beside, fi}) {
        const QDir folder = candidate.absoluteDir();
        for (const QFileInfo &f : folder.entryInfoList(QDir::Files))
            if (f.fileName().compare(candidate.fileName(), Qt::CaseInsensitive) == 0)
                return f.absoluteFilePath();
    }
    return {};
}

QString readSkin(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    // Warnings (widgets with the property "warning" set) stay red whatever
    // colours the skin gives to labels and text.
    return QString::fromUtf8(f.readAll()) + QStringLiteral("\n*[warning=\"true\"] { color: #ff0000; }\n");
}

QString skinDisplayName(const QString &path)
{
    QFile f(path);
    if (f.open(QIODevice::ReadOnly)) {
        static const QRegularExpression named(QStringLiteral("^\\s*/\\*.*\\bskin\\s+\"([^\"]+)\""));
        const QRegularExpressionMatch m = named.match(QString::fromUtf8(f.readLine(400)));
        if (m.hasMatch() && !m.captured(1).trimmed().isEmpty())
            return m.captured(1).trimmed();
    }
    return QFileInfo(path).completeBaseName();
}

bool applyConfiguredSkin(QWidget *window)
{
    const QString file = configuredSkinFile();
    if (file.isEmpty())
        return false;
    const QString sheet = readSkin(file);
    if (window)
        window->setStyleSheet(sheet);
    else
        qApp->setStyleSheet(sheet);
    return true;
}

} // namespace castrel
