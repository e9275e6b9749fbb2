#include "fonts.h"

#include "stringtable.h"

#include <QFontDatabase>
#include <QWidget>

namespace castrel {

namespace {
QString &chosenFace()
{
    static QString face;
    return face;
}
} // namespace

void installFontSubstitutions()
{
    const QStringList families = QFontDatabase::families(QFontDatabase::SimplifiedChinese);
    QString face;
    const QStringList preferred = {QStringLiteral("Noto Serif CJK SC"), QStringLiteral("Source Han Serif SC"),
                                   QStringLiteral("AR PL UMing CN"), QStringLiteral("Noto Serif CJK TC")};
    for (const QString &p : preferred)
        if (families.contains(p, Qt::CaseInsensitive)) {
            face = p;
            break;
        }
    if (face.isEmpty())
        for (const QString &f : families)
            if (f.contains(QLatin1String("Serif"), Qt::CaseInsensitive) || f.contains(QLatin1String("Song"), Qt::CaseInsensitive)
                || f.contains(QLatin1String("Ming"), Qt::CaseInsensitive)) {
                face = f;
                break;
            }
    chosenFace() = face;
    if (face.isEmpty())
        return;
    const QString song = S(774).isEmpty() ? QStringLiteral("宋体") : S(774);
    for (const QString &alias : {song, QStringLiteral("SimSun"), QStringLiteral("NSimSun")})
        if (!QFont::substitutes(alias).contains(face, Qt::CaseInsensitive))
            QFont::insertSubstitution(alias, face);
}

QString songFaceFamily() { return chosenFace(); }

QFont programFont(int pointSize)
{
    QFont f(S(774));
    if (!chosenFace().isEmpty())
        f.setFamilies({S(774), chosenFace()});
    f.setPointSize(pointSize > 0 ? pointSize : 9);
    return f;
}

QFont programFont()
{
    bool ok = false;
    const int size = S(775).toInt(&ok);
    return programFont(ok ? size : 9);
}

void applyProgramFont(QWidget *window)
{
    if (window)
        window->setFont(programFont());
}

QFont toQFont(const FontSpec &spec)
{
    QFont f(spec.name);
    if (!chosenFace().isEmpty())
        f.setFamilies({spec.name, chosenFace()});
    if (spec.size > 0)
        f.setPointSize(spec.size);
    else if (spec.height < 0)
        f.setPixelSize(-spec.height);
    f.setBold(spec.style & 1);
    f.setItalic(spec.style & 2);
    f.setUnderline(spec.style & 4);
    f.setStrikeOut(spec.style & 8);
    return f;
}

void LoadFontFromIni(const IniFile &ini, QFont &font)
{
    FontSpec spec;
    spec.name = font.family();
    spec.size = font.pointSize() > 0 ? font.pointSize() : spec.size;
    spec.style = (font.bold() ? 1 : 0) | (font.italic() ? 2 : 0) | (font.underline() ? 4 : 0) | (font.strikeOut() ? 8 : 0);
    LoadFontFromIni(ini, spec);
    font = toQFont(spec);
}

void ApplyImeSetting(QWidget *control)
{
    if (!control)
        return;
    control->setAttribute(Qt::WA_InputMethodEnabled, true);
    control->setInputMethodHints(Qt::ImhNone);
    if (Tsysvalue *s = sysPtr())
        control->setProperty("imeName", s->ImeName);
}

} // namespace castrel
