// Money stays within its stored range (±922,337,203,685,477.5807, the range
// of an int64 count of ten-thousandths) through every save.
//
// Two guards, both held by the posting module (posting.h), so that every
// writer has them: nothing moves a balance but the posting module, and it
// holds the SQL guard for as long as it moves anything.
//   * in SQL: every stored balance column (the table below) refuses, while a
//     save's transaction is open, an update that leaves a value which is not
//     an integer. SQLite turns an overflowing "x + :y" into a REAL without a
//     word; the guard turns it into an error that rolls the save back.
//     sum() over integers already fails on overflow ("integer overflow").
//   * in C++: arithmetic a writer does before binding (negating an amount,
//     adding amounts, applying a stock margin) uses the checked helpers
//     here, which throw MoneyRangeError instead of wrapping.
// DayBill::save turns either into one message naming what would leave the
// range; nothing is written.
#pragma once

#include "db.h"
#include "money.h"

#include <QString>
#include <QVector>

namespace castrel {

class Connection;

// A stored balance column and what the user calls it.
struct BalanceColumn {
    const char *table;
    const char *column;
    int caption;  // string number: "帐户余额", "库存金额", ...
};
// Every column that holds a running balance moved by the bills, and the
// day totals (store/daytotals.h) that the entries' triggers move with them.
const QVector<BalanceColumn> &balanceColumns();

// Thrown when an amount or a balance would leave Money's range. A DbError,
// so that every path that rolls a save back on an engine error rolls it
// back on this too.
class MoneyRangeError : public DbError {
public:
    explicit MoneyRangeError(int caption);
    int caption() const { return caption_; }  // string number of what overflowed

private:
    int caption_;
};

// The string number of what overflowed when e is an overflow (a guard's
// refusal, SQLite's "integer overflow" of sum(), or a MoneyRangeError);
// 0 otherwise.
int moneyRangeCaption(const DbError &e);
// The user's message for an overflow of caption: "保存被拒绝：…".
QString moneyRangeMessage(int caption);
// What a failed write tells the user: the overflow's message, or "保存失败..."
// followed by the engine's text.
QString writeFailureMessage(const DbError &e);

// The SQL guard: temporary triggers, one per table of balanceColumns().
// Installed first and removed last inside a save's transaction, so that
// they guard exactly the save's own statements and a failed save (rolled
// back) leaves nothing behind either.
void installMoneyGuards(Connection &conn);
void removeMoneyGuards(Connection &conn);

// The guard for one write: installed on construction (inside the write's
// transaction, unless an enclosing write holds it already), removed by
// release() just before the commit. A write that fails is rolled back, and
// the guard with it, so nothing needs removing then.
class MoneyGuard {
public:
    explicit MoneyGuard(Connection &conn);
    MoneyGuard(const MoneyGuard &) = delete;
    MoneyGuard &operator=(const MoneyGuard &) = delete;
    void release();

private:
    Connection &conn_;  // Not owned.
    bool owner_ = false;
};

// ---- checked arithmetic (throw MoneyRangeError(caption) on overflow)
Money checkedAdd(Money a, Money b, int caption);
Money checkedNeg(Money a, int caption);
// amount * num / den rounded half away from zero to a whole ten-thousandth,
// exactly (128-bit); den != 0.
Money checkedMulDiv(Money amount, qint64 num, qint64 den, int caption);
// The same rounded to whole cents (RoundDecimals to two places, exact).
Money checkedMulDivCents(Money amount, qint64 num, qint64 den, int caption);

} // namespace castrel
