/*
 * Picks one installed Simplified Chinese serif face and maps the program's Song face names to it.
 * installFontSubstitutions() stores that choice in a function-local static. programFont(),
 * toQFont() and LoadFontFromIni() then add it as a fallback family after the configured face.
 * Until installFontSubstitutions() has run, the stored face is empty and fonts carry only their
 * named face. Sizes come from string-table entries 775 and 777 with numeric defaults, or from
 * screen pixels converted at 96 per inch.
 */
#include "fonts.h"

#include "stringtable.h"

#include <QFontDatabase>
#include <QWidget>

namespace castrel {

namespace {
// A function-local static gives every caller the same value with no global initialisation order to
// depend on; it is empty until installFontSubstitutions() stores a face.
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
    // The fallback takes the first family, in the order the font database lists them, whose name
    // contains Serif, Song or Ming.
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
    // When string 774 is empty, the literal name stands in as the first alias, so the three
    // aliases are never empty.
    const QString song = S(774).isEmpty() ? QStringLiteral("宋体") : S(774);
    // Each alias is checked before inserting, so a second call adds no duplicate substitution.
    for (const QString &alias : {song, QStringLiteral("SimSun"), QStringLiteral("NSimSun")})
        if (!QFont::substitutes(alias).contains(face, Qt::CaseInsensitive))
            QFont::insertSubstitution(alias, face);
}

QString songFaceFamily() { return chosenFace(); }

QFont programFont(int pointSize)
{
    QFont f(S(774));
    // The configured face stays first; the chosen face serves only for glyphs the first one lacks.
    if (!chosenFace().isEmpty())
        f.setFamilies({S(774), chosenFace()});
    f.setPointSize(pointSize > 0 ? pointSize : 9);
    return f;
}

QFont programFont()
{
    bool ok = false;
    // A non-numeric string 775 gives 9; programFont(int) also turns 0 or a negative size into 9.
    const int size = S(775).toInt(&ok);
    return programFont(ok ? size : 9);
}

void applyProgramFont(QWidget *window)
{
    if (window)
        window->setFont(programFont());
}

QFont toQFont(const FontSetting &configured)
{
    QFont f(configured.name);
    if (!chosenFace().isEmpty())
        f.setFamilies({configured.name, chosenFace()});
    // The point size wins; a negative height is a pixel height, so -16 gives 16 px. A height of
    // zero or more, with no size, keeps QFont's default size.
    if (configured.size > 0)
        f.setPointSize(configured.size);
    else if (configured.height < 0)
        f.setPixelSize(-configured.height);
    f.setBold(configured.style & 1);
    f.setItalic(configured.style & 2);
    f.setUnderline(configured.style & 4);
    f.setStrikeOut(configured.style & 8);
    return f;
}

void LoadFontFromIni(const IniFile &ini, QFont &font)
{
    FontSetting configured;
    configured.name = font.family();
    // pointSize() is -1 for a pixel-sized font, so the FontSetting's own default size is kept
    // then.
    configured.size = font.pointSize() > 0 ? font.pointSize() : configured.size;
    configured.style = (font.bold() ? 1 : 0) | (font.italic() ? 2 : 0) | (font.underline() ? 4 : 0) | (font.strikeOut() ? 8 : 0);
    LoadFontFromIni(ini, configured);
    font = toQFont(configured);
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

QFont fontOfPixels(const QString &family, int pixels, bool bold)
{
    QFont f(family);
    // 72 points per inch against 96 pixels: 16 px becomes 12 pt.
    f.setPointSizeF(pixels * 72.0 / 96.0);
    f.setBold(bold);
    return f;
}

} // namespace castrel
