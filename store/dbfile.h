// Database files as wholes: made complete or not at all, placed under their
// name only when whole and on disk, and judged usable or not by one check.
//
// A new database is built under a temporary name in the folder of its final
// path and linked into place only when complete and on disk, so a crash or a
// power cut at any moment leaves either no file at the final path or a whole
// one (at worst a temporary file that the next build in that folder removes).
//
// "Is this a usable database of this program" has one answer, given here and
// asked by the start, the restore (window and tool), the backup (of its
// source), the upgrade and the ledger check alike: the file's header and
// whole pages, the engine's check of its pages (and of its indexes), the
// tables and columns of the layout, and the rows every database must hold.
#pragma once

#include "db.h"

#include <QString>
#include <QStringList>
#include <functional>

namespace castrel {

// Builds a new database file at path: fill runs on a connection to a
// temporary file beside it; the temporary file is then synced and moved to
// path, refusing an existing file, and the folder is synced. Any failure
// (fill's DbError included) removes the temporary file and throws DbError;
// path is then untouched. Temporary files left by builds that died are
// removed first. The file is its owner's alone (mode 0600).
void buildDatabaseFile(const QString &path, const std::function<void(Connection &)> &fill);

// ---- is this a usable database of this program

// How much of the file the damage check reads.
enum class DamageCheck {
    None,   // none (the pages were checked just before, on the same file)
    Quick,  // the engine's quick_check: pages and records, not index contents
    Full,   // integrity_check: also that every index matches its table
};

// Which layout the file must have. Base: the tables and columns every
// database of this program has had since its first release (a file of an
// older release, before the upgrade). Current: the whole current layout and
// the rows every usable database holds (after the upgrade).
// BaseAndRows: the base layout and the rows every usable database holds
// (after the start-up upgrade's one pass, which may leave later columns to
// the next start).
enum class LayoutCheck { Base, BaseAndRows, Current };

struct DatabaseVerdict {
    enum class Kind {
        Usable,
        Busy,         // another connection holds a lock beyond the wait
        Unreadable,   // missing, no file, no permission, an engine failure
        NotDatabase,  // empty, another format, a header or size that is wrong
        Damaged,      // pages or indexes the engine finds wrong
        Foreign,      // a database without this program's base layout
        Incomplete,   // this program's, lacking current layout or required rows
    };
    Kind kind = Kind::Usable;
    // One line per fault in castrel-tool's words: "integrity: …",
    // "missing table X", "missing column X.Y", "missing row …", or the
    // reason of a file that could not be read.
    QStringList problems;
    // What is wrong, for the user: one Chinese sentence naming the first
    // fault ("" when usable).
    QString reason;
    bool usable() const { return kind == Kind::Usable; }
};

// The file-level part: the path names a readable regular file that starts
// with the engine's header, has a valid page size, whole pages and at least
// the pages its header declares. Reads the first 100 bytes only.
DatabaseVerdict checkDatabaseFile(const QString &path);

// The check on an open connection. Reads only; never throws (an engine
// failure on the way is the verdict: Busy for a lock, Damaged for a
// malformed file, Unreadable otherwise).
DatabaseVerdict checkUsableDatabase(Connection &conn, DamageCheck damage, LayoutCheck layout);

// The rows every usable database holds, as lines naming what is missing
// ("row UserDoc: administrator HRH00000001", ...): the administrator with
// his rights, at least one account, the identifier counters of the shipped
// entry kinds and this edition's standard menu. Empty when all are there.
// Throws DbError.
QStringList missingRequiredRows(Connection &conn);

// ---- placing files

// Makes a file's (or, with folder, a folder's entries') contents durable.
// Throws DbError.
void syncPath(const QString &path, bool folder);

// Moves the file from onto to, with the file synced before and the folder of
// to synced after. Without replace an existing file at to is never replaced
// (the move fails with DbError code SQLITE_CANTOPEN and "exists" in
// existsAlready when given). Throws DbError.
void placeFile(const QString &from, const QString &to, bool replace, bool *existsAlready = nullptr);

// Copies the bytes of from into a new file to (mode 0600, never replacing a
// file), synced. "" on success, else the reason in the user's words; a
// partial file is removed.
QString copyFileBytes(const QString &from, const QString &to);

// The modes of what the program makes: its data files are its user's alone.
constexpr int kPrivateFileMode = 0600;
constexpr int kPrivateFolderMode = 0700;
// Creates folder (and its missing parents) with mode 0700; true when it
// exists as a folder afterwards.
bool makePrivateFolder(const QString &folder);
// Sets a file's mode bits (0600 and the like); false when it cannot.
bool setFileMode(const QString &path, int mode);
// The mode bits of an existing file; -1 when it cannot be read.
int fileMode(const QString &path);

// A temporary name for work on path's behalf in folder: hidden, tagged with
// this process's id, so that the litter of a process that died can be told
// from the work of one that runs (removeStaleTemporaries).
// tag names the work ("part", "restore"); the result does not exist yet.
QString temporaryPathFor(const QString &folder, const QString &baseName, const QString &tag);
// Removes the files and folders with that tag in folder whose process no
// longer runs.
void removeStaleTemporaries(const QString &folder, const QString &tag);
// Removes what database builds (buildDatabaseFile) in the folder left when
// their process died ("NAME.creating-PID" and its journal); a living
// process's build is left alone.
void removeStaleBuilds(const QString &folder);

// The text of the operating system's error errnum for a user: Chinese for
// the failures a user can meet (a full disk, no permission, a read-only
// file system, an input/output error), with what to do.
QString systemErrorText(int errnum);

} // namespace castrel
