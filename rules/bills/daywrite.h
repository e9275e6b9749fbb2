// What the writers of the transfer, loan and repayment bills share: the
// proof that a loaded day is still the day that was loaded, and the refusal
// of a save that must write nothing.
//
// A bill loads a day, the user edits it, and the save takes that day back
// and writes the rows anew. Another window may have saved over the same
// entries meanwhile (a repayment bill lowering the rest of a loan that a
// loan bill has open, a second transfer bill on the same day). So the
// take-back runs only when the rows its scope selects inside the save's
// transaction are exactly the rows that were loaded: the writer keeps the
// day's fingerprint from loading and compares it before it touches
// anything.
#pragma once

#include "db.h"
#include "dayscope.h"
#include "money.h"

#include <QString>

namespace castrel {

struct DayBillKind;

// A day as a bill of a kind loads it: the scope and its rows' fingerprint.
struct LoadedDay {
    DayScope scope;
    QString fingerprint;
};

// The scope of a kind's day (what DayBill::scope() gives a bill of it).
DayScope dayScopeOf(const DayBillKind &kind, const QDate &day, const QString &userPattern,
                    const QString &recordFilter = QString());

// The rows of a scope in one text: every column that a save may change of
// every row, in storage order, so that any change to them changes it. A
// loan's rest is left out: a repayment saved meanwhile changes it, and the
// loan's save recomputes it from the stored repayments anyway.
QString dayFingerprint(Connection &conn, const DayScope &scope);
LoadedDay loadedDayOf(Connection &conn, const DayScope &scope);

// What a day's entries moved besides their accounts' RMoney, for the
// take-back to give back.
struct DayMoves {
    QString accountTotal;    // the accounts' Borrow / Loan, moved with RMoney; empty: none
    QString contactBalance;  // the contacts' balance, moved by contactSign * RMoney; empty: none
    int contactSign = 0;
    QString loanPrefix;      // repayments: the kind of the loans whose rest they moved; empty: none
};
// Takes a loaded day back: refuses (string 2300) when its rows are no
// longer the rows loaded, else deletes them and gives back, summed per
// account (contact, loan), what they moved. In the caller's transaction.
void takeBackDay(Connection &conn, const LoadedDay &day, const DayMoves &moves);

// A save refused for a reason the user can mend: nothing has been written
// (the transaction is rolled back). row and field name the buffer row and
// column to put the focus on, when there is one. An engine error to every
// caller that rolls a save back on one.
class WriteRefused : public DbError {
public:
    explicit WriteRefused(const QString &message, int row = -1, const QString &field = QString())
        : DbError(message), row_(row), field_(field) {}
    int row() const { return row_; }
    const QString &field() const { return field_; }

private:
    int row_;
    QString field_;
};

// Refuses (string 2300) when the scope no longer holds the rows loaded.
void requireUnchangedDay(Connection &conn, const LoadedDay &day);

// The largest amount one bill row may carry: sums of a ledger's amounts
// stay far inside the stored range.
constexpr Money kMaxRowAmount = Money::fromUnits(100000000000LL);  // 1e11
// An amount a loan, repayment or transfer row may carry: above 0 and within
// the range. Refuses with string 2301 / 2302 otherwise.
void requirePositiveAmount(Money amount, int row, const QString &field);

} // namespace castrel
