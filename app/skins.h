// Skins: files that hold Qt style sheets. The configuration value
// "Skin"/"LoadFrom" names the active one (".\skin\NAME.SKN" as written by
// the skin menu); a value that is empty or names no file means no skin.
#pragma once

#include <QString>

class QWidget;

namespace castrel {

// The skin file the configuration names, resolved to an existing file
// (relative paths against the program's folder, then the working folder;
// backslashes read as folder separators). "" when none applies.
QString configuredSkinFile();
// The style sheet text of a skin file, with the rule that keeps warning
// texts red (widgets whose property "warning" is true); "" when unreadable.
QString readSkin(const QString &path);
// The name a skin is listed under: the name its first line gives
// (/* Castrel skin "银灰" ... */), else the file name without its extension.
QString skinDisplayName(const QString &path);
// Applies the configured skin to one window (the login dialog), or to the
// whole application when window is null. Returns true when a skin was applied.
bool applyConfiguredSkin(QWidget *window);

} // namespace castrel
