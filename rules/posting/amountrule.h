// The one amount rule of a bill row, and the refusal of a save that must
// write nothing. Every writer (income, expense, transfer, loan, repayment,
// the balance adjustment and the accounts card's opening balances and
// corrections) applies this rule to every amount it is about to write.
//
// The limit is the stored range itself, symmetric: ±922,337,203,685,477.5807
// (an int64 count of ten-thousandths; the smallest count is left out, as its
// negation has none). Why not less: an adjustment must be able to carry the
// difference between any two balances the money guard lets an account hold,
// and an amount once stored must stay writable, so that changing only a
// row's date never fails the rule. What sums need is not a row's business:
// however small a row limit, enough rows exceed any range, so the sums the
// ledger keeps (balances, rests, totals, stock) are guarded where they are
// stored (moneyguard.h) and refused whole when they would leave the range.
#pragma once

#include "db.h"
#include "money.h"

#include <QString>

namespace castrel {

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

// The largest magnitude of a row's amount (see above).
constexpr Money kMaxRowAmount = Money::max();

// Whether a row's amount may be written: 0 when it may, else the string
// number of the message: 2301 (not above 0, for kinds whose rows are typed
// positive) or 2302 (beyond the range). Zero itself is left to each bill's
// own missing-amount message when positiveOnly is false.
int rowAmountProblem(Money amount, bool positiveOnly);
// The same, throwing WriteRefused(message, row, field).
void requireRowAmount(Money amount, bool positiveOnly, int row = -1, const QString &field = QString());

} // namespace castrel
