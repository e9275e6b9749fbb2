// The data-safety side of closing the program: the backup question when the
// main window closes, the question before unsaved work in open windows is
// lost, and the end of the program after a restore (which asks nothing).
#pragma once

#include <QString>

class QWidget;

namespace castrel {

// The folder backups follow: the database file's folder (the user's data
// folder for an installed program, whose own folder cannot be written).
// The default backup folder "BACK" and relative settings are taken there.
QString backupBaseFolder();
// The backup folder in use: the setting, or the "BACK" folder beside the
// database (see resolveBackupFolder).
QString currentBackupFolder();
// The folder a backup is written into now, created when missing. A folder
// set in the ini file that cannot be written is reported once a run, with
// the choice of another folder (then stored as the setting) or the default
// folder beside the database (used for the rest of the run). "" when the
// user cancels or no folder can be written (reported with "不能创建文件夹 ").
QString usableBackupFolder();
// For tests: forget that an unwritable folder was reported this run.
void resetBackupFolderReport();

// Asks before the unsaved work of open windows is lost (one question per
// window, No the default). True when there is none or the user agreed for
// each; the first window refused is brought to the front.
bool confirmLosingUnsavedWork();

// The close query of the main window: unsaved work first, then
// "退出前是否要进行数据备份？" (Yes / No / Cancel, No the default). Yes makes
// the backup into usableBackupFolder(); a backup that fails is reported
// ("备份文件失败！" and the reason) and the window stays open. True lets the
// window close. After endProgramAfterRestore() it asks nothing.
bool closeTimeBackup(QWidget *mainWindow);

// After a restore: the child windows close and the program ends without the
// closing question.
void endProgramAfterRestore();
bool programEndsWithoutQuestion();
// For tests: forget that a restore asked the program to end.
void resetProgramEnd();

// Registers the backup (58), restore (59), clearing (42) dialogs.
void registerSafetyWindows();

} // namespace castrel
