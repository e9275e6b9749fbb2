// Database files as wholes: made complete or not at all, checked for the
// rows every database must hold, and checked for damage before use.
//
// A new database is built under a temporary name in the folder of its final
// path and linked into place only when complete and on disk, so a crash or a
// power cut at any moment leaves either no file at the final path or a whole
// one (at worst a temporary file that the next build in that folder removes).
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
// removed first.
void buildDatabaseFile(const QString &path, const std::function<void(Connection &)> &fill);

// True when the file holds the tables every database of this program has
// had since its first layout (another program's database holds none or
// some of them). Reads only. Throws DbError when the file cannot be read.
bool isProgramDatabase(Connection &conn);

// The rows every usable database holds, as lines naming what is missing
// ("row UserDoc administrator HRH00000001", ...): the administrator, at least
// one account, the identifier counters of the shipped entry kinds and this
// edition's standard menu. Empty when all are there. Throws DbError.
QStringList missingRequiredRows(Connection &conn);

// The engine's quick check of the file's pages and indexes: empty when the
// file is sound, else the engine's lines (or its error text when the check
// itself cannot read the file). Reads only; never throws.
QStringList quickCheckProblems(Connection &conn);

} // namespace castrel
