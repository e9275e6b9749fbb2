// What makes the program feel at home on a Chinese desktop beyond its own
// texts: Qt's own dialogs, buttons and tool tips in Chinese, and the Chinese
// locale for calendars, dates and the like, whatever the system's locale.
#pragma once

namespace castrel {

// Loads Qt's Simplified Chinese translations (qtbase_zh_CN from Qt's
// translations folder) into the application, once, with the few texts that
// catalogue lacks (the file dialog's "Folder", "File", "Drive", …); true
// when Qt's catalogue is in place. Without it the print preview, the file
// and colour dialogs and the text editors' context menus speak English.
bool installQtTranslations();
// The Chinese (China) locale as the default of every widget made afterwards.
void useChineseLocale();
// Qt's widgets that format by the system's locale rather than the default
// one (the file dialog's dates) read it from the environment once, when the
// application starts: called before the application object is made, this
// makes that locale Chinese for the dates and messages of this process
// when the environment names another (LANG=C, en_US, …).
void preferChineseSystemLocale();

} // namespace castrel
