// Engine failures in the user's words, and the engine settings that decide
// when a failure happens: kept beside the binding, away from db.h, which
// nearly every file includes.
#pragma once

#include "db.h"

namespace castrel {

// What an engine failure means for the user: for the failures a user can
// meet (a full disk, a database another program holds, a read-only file or
// folder, an input/output error, a damaged file, no memory) a Chinese
// sentence saying what happened and what to do, the engine's own words
// after it in brackets; other failures (a statement the program got wrong)
// keep the engine's text alone. rc is the extended result code.
QString engineErrorText(int rc, const QString &engineText);

// The primary result code of a DbError (SQLITE_BUSY, SQLITE_FULL, …).
int primaryCode(const DbError &e);
// True for a lock another connection held beyond the wait.
bool isBusy(const DbError &e);

// How long statements on conn wait for a lock another connection holds
// before they fail as busy (5 s from open).
void setBusyTimeout(Connection &conn, int ms);

} // namespace castrel
