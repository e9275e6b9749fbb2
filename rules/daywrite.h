// What the writers of the transfer, loan and repayment bills share: the
// loaded day a save takes back, the proof that it is still the day that was
// loaded, and the refusal of a save that must write nothing.
//
// A bill loads a day, the user edits it, and the save takes that day back
// and writes the rows anew. Another window may have saved over the same
// entries meanwhile (a repayment bill lowering the rest of a loan that a
// loan bill has open). So the take-back runs only when the rows its scope
// selects inside the save's transaction are exactly the rows that were
// loaded: the bill keeps the day's fingerprint from loading and the writer
// compares it before it touches anything.
#pragma once

#include "db.h"
#include "money.h"

#include <QDate>
#include <QString>

namespace castrel {

// The day a bill loaded, as its statements select it.
struct LoadedDay {
    QDate day;
    QString userPattern;   // "%%" for an administrator, else the user's id
    QString recordFilter;  // one entry id, or empty for the whole day
    QString fingerprint;   // the scope's rows when they were loaded
};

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

// Binds :rq, :userid and (when the statement has it) :filter.
void bindLoadedDay(Statement &s, const LoadedDay &day);

// The rows of a scope in one text: every column of every row the query
// returns (it must order them), so that any change to them changes it.
// The query's scope parameters are bound from day.
QString scopeFingerprint(Connection &conn, const QString &query, const LoadedDay &day);

// Refuses the save (string 2300) when the scope no longer holds the rows
// that were loaded.
void requireUnchangedDay(Connection &conn, const QString &query, const LoadedDay &day);

// The largest amount one bill row may carry: sums of a ledger's amounts
// stay far inside the stored range.
constexpr Money kMaxRowAmount = Money::fromUnits(100000000000LL);  // 1e11
// An amount a loan, repayment or transfer row may carry: above 0 and within
// the range. Refuses with string 2301 / 2302 otherwise.
void requirePositiveAmount(Money amount, int row, const QString &field);

} // namespace castrel
