// A whole ledger copied between two databases of any engine (a file and a
// server, either way), and a fingerprint of every table to prove the copy.
#pragma once

#include "db.h"

#include <QByteArray>
#include <QMap>
#include <QString>

namespace castrel {

// Makes the current layout on the empty database `to` and copies every row
// of every table of `from` into it, inside the caller's transaction on `to`.
// The day totals are not copied but kept by their triggers as the entries
// arrive; the counter keys continue after the copied rows. Throws DbError.
void copyLedger(Connection &from, Connection &to, const QString &editionCode);

// Per table (lower-case name): a digest of its rows, each row its values as
// texts, the rows in one order whatever the engine's collation. Columns
// that only one engine has are left out (none in a current layout).
QMap<QString, QByteArray> tableFingerprints(Connection &conn);

} // namespace castrel
