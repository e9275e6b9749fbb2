// What makes the program feel at home on a Chinese desktop beyond its own
// texts: Qt's own dialogs, buttons and tool tips in Chinese, and the Chinese
// locale for calendars and the like.
#pragma once

namespace castrel {

// Loads Qt's Simplified Chinese translations (qtbase_zh_CN from Qt's
// translations folder) into the application, once; true when they are in
// place. Without them the print preview, the file and colour dialogs and the
// text editors' context menus speak English.
bool installQtTranslations();
// The Chinese (China) locale as the default of every widget made afterwards.
void useChineseLocale();

} // namespace castrel
