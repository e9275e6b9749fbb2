// The ledger's invariants, checked from the stored rows alone.
//
// Balances are kept incrementally by every save; these are the equalities
// the saves must keep (what each entry kind moves comes from the entry-kinds
// table):
//   - each account's RMoney is the sum of its entries' signed amounts, and
//     every entry's account exists;
//   - each account's Borrow / Loan is the sum of the open rests of the loans
//     that move it; each loan's rest Rye is its amount plus its repayments
//     (entries naming it in TreeNodeID), which are signed against it, and
//     lies between 0 and the amount, with the amount's sign; each repayment
//     names a loan of the kind it repays, on its own account;
//   - the two legs of each transfer name each other, carry negated amounts
//     on the same date, and each leg's partner account is the other's
//     account;
//   - each budget's UseJe is the sum of the budget kind's entries of its
//     category, person and month;
//   - each stock item's cost and stock amount follow its stock-linked
//     entries, and every such entry has exactly one stock movement;
//   - each advance's rest Rye is its amount less the open items that offset
//     it;
//   - each contact's balances are its open items' remaining amounts plus
//     what its loans, repayments and advances moved;
//   - every settlement names an existing open item of its kind;
//   - ids are unique, stored amounts are whole counts of ten-thousandths and
//     entry dates are "yyyy-mm-dd" texts.
// A null balance counts as 0. A stored balance that is not a whole number of
// ten-thousandths (a real left by an older build or by an overflow) is named,
// never fatal. Used by the tests after every save and by `castrel-tool check`.
#pragma once

#include "db.h"
#include "money.h"

#include <QString>
#include <QVector>

namespace castrel {

struct LedgerDifference {
    QString what;     // the check's name: "account", "loan rest", "stock cost", ...
    QString key;      // the account id, entry id, budget "month/category/person", ...
    QString name;     // account short name or entry caption, when there is one
    Money stored;
    Money expected;
    // Set for findings that are no pair of amounts ("duplicate id (2 rows)",
    // "stored value 1.8e+19 is not a whole number of ten-thousandths").
    QString problem;
    // One line naming the thing and both amounts (four decimals where an
    // amount or the difference has parts of a cent), or the problem.
    QString text() const;
};

// One named invariant. Its statement is plain SQLite (no functions of the
// program's own), so that the same text runs in any SQLite shell.
//   Balance: one row per thing checked: key, name, stored value, and the
//            expected value as two partial sums hi, lo (expected =
//            hi * 2^24 + lo, so that no sum overflows however large the
//            ledger); an optional sixth column, when not null, names the
//            row's check instead of the check's own name.
//   Finding: one row per problem: key, name, problem text.
struct LedgerCheck {
    enum class Form { Balance, Finding };
    QString name;
    Form form = Form::Balance;
    QString sql;
};

// Every check, in the order they run. Adding an invariant is adding one
// entry here (ledgercheck.cpp).
const QVector<LedgerCheck> &ledgerChecks();

// Runs one check. Throws DbError.
QVector<LedgerDifference> runLedgerCheck(Connection &conn, const LedgerCheck &check);

// Every difference of every check; empty when the ledger is consistent.
// Throws DbError.
QVector<LedgerDifference> checkLedger(Connection &conn);

} // namespace castrel
