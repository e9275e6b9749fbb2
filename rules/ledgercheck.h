// The ledger's invariants, checked from the stored rows alone.
//
// Balances are kept incrementally by every save; these are the equalities
// the saves must keep:
//   - each account's RMoney is the sum of its entries' signed amounts (an
//     expense entry XFH lowers it, every other kind adds its stored amount);
//   - each account's Borrow is the sum of the open rests of the money
//     borrowed into it (JRH), its Loan that of the money lent from it (JCH);
//   - each loan's rest Rye is its amount plus its repayments (HJR / HJC
//     entries naming it in TreeNodeID), which are signed against it;
//   - each budget's UseJe is the sum of the expenses of its category,
//     person and month.
// A null balance counts as 0. Used by the tests after every save and by
// `castrel-tool check`.
#pragma once

#include "db.h"
#include "money.h"

#include <QString>
#include <QVector>

namespace castrel {

struct LedgerDifference {
    QString what;     // "account", "borrow", "loan", "loan rest", "budget"
    QString key;      // the account id, entry id or budget "month/category/person"
    QString name;     // account short name or entry caption, when there is one
    Money stored;
    Money expected;
    QString text() const;  // one line naming the thing and both amounts
};

// Every difference between stored balances and their entries; empty when
// the ledger is consistent. Throws DbError.
QVector<LedgerDifference> checkLedger(Connection &conn);

} // namespace castrel
