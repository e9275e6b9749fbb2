// Backup and restore of the database file.
//
// A backup is made with the engine's online backup API from a read-only
// connection of its own, so a save that is under way on another connection is
// either wholly in the copy or wholly out of it. The copy is written under a
// temporary name in the target folder, checked with integrity_check and only
// then renamed to its name: a failure at any point (a busy database, a full
// disk, a folder that cannot be written) leaves no file behind.
//
// A restore candidate is checked before anything changes: the file's header
// and whole pages, then on a private copy the engine's integrity check, this
// program's base tables, the start-up upgrade (so a backup of an older layout
// is accepted) and the administrator's row. Only a candidate that passes
// replaces the live database, after a safety copy of the live one was made;
// the replacement runs through the backup API into the live connection, one
// journaled write transaction, so a crash during it leaves the old data.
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
// Creates the folder (with its parents) when it does not exist; false when it
// cannot be created or is no folder.
bool ensureFolder(const QString &folder);
// ensureFolder, and files can be made in the folder by this process.
bool canWriteFolder(const QString &folder);
// The edition code + the local date and time as yyyyMMddHHmmss + ".mdb".
QString backupFileName(const QDateTime &when, const QString &editionCode);
// A folder (with or without a trailing separator, "/" or "\") joined with a
// file name.
QString joinPath(const QString &folder, const QString &fileName);
// The backups in a folder (files named edition code + 14 digits + ".mdb",
// letter case ignored), newest first by the time in their names.
QStringList listBackups(const QString &folder, const QString &editionCode);

// The outcome of a backup or a restore. reason is a short Chinese text for
// the user ("" on success); path is the file written (the backup, or the
// safety copy of a restore).
struct SafetyResult {
    bool ok = false;
    QString path;
    QString reason;
};

struct BackupOptions {
    // How long a lock held by another connection is waited for.
    int busyTimeoutMs = 5000;
};

// Copies the database at livePath to target (overwriting a file of that
// name). The target's folder must exist. A target that is the live database
// or one of its journals is refused.
SafetyResult backupDatabase(const QString &livePath, const QString &target, const BackupOptions &options = {});

// The backup of the dialog, the closing question and the tool: the folder is
// created when missing (S(656) + folder when it cannot be), the copy is named
// by backupFileName(when).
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

// The same file, resolving links and relative paths (a path that does not
// exist yet is resolved through its folder).
bool isSameFile(const QString &a, const QString &b);

} // namespace castrel
