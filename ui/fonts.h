// The program's fonts and the input-method setting of entry controls.
#pragma once

#include "sysvalue.h"

#include <QFont>

class QWidget;

namespace castrel {

// Maps the Song face the program names ("宋体") to a Song-style CJK face that
// is installed here (Noto Serif CJK SC when present), so Chinese text keeps
// its serif look. Call once before the first window is made; harmless twice.
void installFontSubstitutions();
// The face the substitution chose ("" when no CJK serif face is installed).
QString songFaceFamily();

// Every window's font: face string 774, point size string 775.
QFont programFont();
// The same face at another point size (bill grids use string 777).
QFont programFont(int pointSize);
void applyProgramFont(QWidget *window);
// A font whose size is given in screen pixels (96 per inch): on paper it
// keeps its size on the screen, so it becomes points.
QFont fontOfPixels(const QString &family, int pixels, bool bold);

// The configured greeting font as a QFont (name, size, style bits, colour
// kept apart because QFont has none).
QFont toQFont(const FontSetting &configured);
// Overwrites the font's attributes from the configuration section "滚动栏目",
// each key defaulting to the font's current value.
void LoadFontFromIni(const IniFile &ini, QFont &font);

// Prepares an entry control for free text in the configured input method.
// This platform has no per-control keyboard-layout switch, so the least that
// can be done is done: the control accepts input-method composition
// (Qt::WA_InputMethodEnabled) with no hints that would make the input method
// switch itself off (Qt::ImhNone), which leaves the user's active input method
// (the one ImeName names, where the desktop offers it) unchanged. The
// configured name is kept on the control as the property "imeName".
void ApplyImeSetting(QWidget *control);

} // namespace castrel
