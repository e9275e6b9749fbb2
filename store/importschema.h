// The tables of statement import, created by the start-up upgrade:
//
//   ImportBatch   one row per import: file, layout, when, who, and when it
//                 was undone (blank while it stands).
//   ImportEntry   one row per ledger entry an import wrote: its batch, the
//                 statement's own reference of the row it came from (so a
//                 file imported again finds each row), and the entry's
//                 fingerprint as written (so undoing the batch can tell an
//                 entry changed since).
//   ImportRule    keyword rules (counterparty, description or payment
//                 method -> kind, category, account, other account,
//                 person), typed by the user or learned from the last
//                 choice made for a counterparty.
//   ImportProfile the user's own statement layouts: a name and a column
//                 mapping.
#pragma once

#include <QStringList>

namespace castrel {

class Connection;

// Creates the import tables and their indexes where missing; one line per
// change in changes. In the caller's transaction. Throws DbError.
void upgradeImportTables(Connection &conn, QStringList &changes);

} // namespace castrel
