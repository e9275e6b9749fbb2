// Backup and restore of the database file.
//
// A backup is made with the engine's online backup from a read-only
// connection of its own, so a save that is under way on another connection is
// either wholly in the copy or wholly out of it. The copy is written under a
// temporary name in the target folder, must pass the usability check of a
// database of this program (pages, indexes, base layout) and only then is
// moved to its name, with the folder synced: a failure at any point (a busy
// database, a full disk, a folder that cannot be written, a source that is
// empty, damaged or another program's) leaves no file behind. A backup never
// takes the place of a file that is not a backup of this program, and takes
// that of an older backup only when asked to.
//
// A restore candidate is checked before anything changes: on a private copy
// the usability check (pages, indexes, base layout), the start-up upgrade
// (so a backup of an older layout is accepted), then the current layout and
// the rows every database holds. Only a candidate that passes replaces the
// live database, after a safety copy of the live one was made; the
// replacement runs through the online backup into the live connection, one
// journaled write transaction, so a crash during it leaves the old data and
// the live file keeps its mode.
//
// Every file made is its user's alone (0600), every folder made 0700.
// Temporary files of a backup or restore that was killed are removed by the
// next backup into that folder and the next restore.
//
// The window, the closing question and castrel-tool use these routines alike.
// QtCore and the engine only.
#pragma once

#include "db.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

namespace castrel {

class IniFile;

// ---- where backups go

// The backup folder setting (section "系统设置", key "备份路径"), as stored.
QString backupFolderSetting(const IniFile &config);
bool storeBackupFolderSetting(IniFile &config, const QString &folder);
// The folder a setting names, ending with "/": an empty setting, or the
// default ".\BACK\", means the "BACK" folder in baseDir (the folder the
// backups follow: the database's); a relative one is taken against baseDir;
// backslashes read as folder separators.
QString resolveBackupFolder(const QString &setting, const QString &baseDir);
// Creates the folder (with its parents, mode 0700) when it does not exist;
// false when it cannot be created or is no folder.
bool ensureFolder(const QString &folder);
// ensureFolder, and files can be made in the folder by this process.
bool canWriteFolder(const QString &folder);
// The edition code + the local date and time as yyyyMMddHHmmss + ".mdb";
// the second and later backup of the same second get "-2", "-3", … before
// ".mdb".
QString backupFileName(const QDateTime &when, const QString &editionCode, int serial = 1);
// Why a typed backup file name cannot be used ("" when it can): it must name
// a file inside the chosen folder, so no folder part, no "." or "..".
QString backupNameProblem(const QString &fileName);
// A folder (with or without a trailing separator, "/" or "\") joined with a
// file name.
QString joinPath(const QString &folder, const QString &fileName);
// The backups in a folder (files named edition code + 14 digits, an
// optional "-n", ".mdb", letter case ignored), newest first by the time in
// their names and then their number.
QStringList listBackups(const QString &folder, const QString &editionCode);

// Removes what killed backups, restores and database creations left in
// these folders (their hidden temporary files and folders); the work of a
// process that still runs is left alone. Run at start, so that litter goes
// even when the same operation is never run again.
void sweepLeftovers(const QStringList &folders);

// The outcome of a backup or a restore. reason is a short Chinese text for
// the user ("" on success); path is the file written (the backup, or the
// safety copy of a restore).
struct SafetyResult {
    bool ok = false;
    QString path;
    QString reason;
    // A backup refused only because an older backup of this program has the
    // target's name: asking with BackupOptions::replace replaces it.
    bool targetIsOlderBackup = false;
};

struct BackupOptions {
    // How long a lock held by another connection is waited for.
    int busyTimeoutMs = 5000;
    // Replace an existing backup of this program at the target. A file that
    // is not one is never replaced, whatever this says.
    bool replace = false;
};

// Copies the database at livePath to target. The target's folder must exist.
// A target that is the live database or one of its journals, a folder, or
// an existing file (unless options.replace and it is a backup of this
// program that may be written) is refused; so is a source that is not a
// usable database of this program.
SafetyResult backupDatabase(const QString &livePath, const QString &target, const BackupOptions &options = {});

// The backup of the dialog, the closing question and the tool: the folder is
// created when missing (S(656) + folder when it cannot be), the copy is named
// by backupFileName(when), with the next free number when that name is taken
// (two backups in one second are two files).
SafetyResult backupToFolder(const QString &livePath, const QString &folder, const QDateTime &when,
                            const BackupOptions &options = {});

// ---- restore

// Faults to inject, for tests: the k-th statement run on the private copy
// during the checks fails, or the copy into the live database stops after
// its k-th step (the live database's write transaction is then rolled back).
struct RestoreFaults {
    int statement = 0;
    int copyStep = 0;
};

// Why the candidate cannot replace the live database at livePath ("" when
// it can). Nothing is written anywhere but in a private temporary folder
// beside the live database, which is removed again.
QString checkRestoreCandidate(const QString &candidate, const QString &livePath,
                              const RestoreFaults &faults = {});

// Replaces the database of the open live connection with the candidate, after
// the checks above and a safety copy of the live database in safetyFolder
// (created when missing; the copy's name is the backup name with
// "-before-restore" before ".mdb"). On success path is the safety copy; on
// any failure the live database is unchanged and no file is left behind.
// The live connection must have no transaction and no statement running.
SafetyResult restoreDatabase(Connection &live, const QString &candidate, const QString &safetyFolder,
                             const RestoreFaults &faults = {});

// For start-up when the database file is found damaged: replaces the file at
// livePath with the newest backup in backupFolder that passes the checks.
// The damaged file (and a journal beside it) is first copied into
// backupFolder under the backup name with "-damaged" before ".mdb". No
// connection may have livePath open. On success path is the backup that was
// restored; on failure nothing has changed (the reason names every backup
// that was refused, or says that there is none).
SafetyResult restoreNewestBackup(const QString &livePath, const QString &backupFolder);
// The same with the candidates given, tried in their order (a file the user
// chose): the first that passes the checks replaces the file at livePath,
// which is kept in keepFolder first (when it exists). The restored file keeps
// the mode of the file it replaces (0600 when there was none).
SafetyResult restoreFirstUsable(const QString &livePath, const QStringList &candidates, const QString &keepFolder);

// The same file, resolving links and relative paths (a path that does not
// exist yet is resolved through its folder).
bool isSameFile(const QString &a, const QString &b);

} // namespace castrel
