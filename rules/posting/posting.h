// The posting module: every move an entry makes on what the ledger keeps
// beside its entries, and the take-back of those moves, read from the
// entry-kinds table (store/entrykinds.h). Nothing else in the program moves
// a balance; a writer checks its rows, inserts its entries and hands each
// one to apply(), and a save that replaces a loaded day hands its scope to
// takeBack() first.
//
// What an entry moves (signs and columns all from its kind's row):
//   * its account: BankType.RMoney by accountSign * amount, and the loan
//     total (Borrow / Loan) of loans and repayments by the amount;
//   * a loan: its own rest (Rye), the amount plus the repayments already
//     naming it; a repayment: the rest of the loan it names;
//   * loans and repayments naming a contact: the contact's balance by
//     contactSign * amount;
//   * a settlement (income or expense naming an open item in TypeId): the
//     item's rest and the contact's settled balance, each by -amount;
//   * an advance: the contact's advance balance by the amount, and its own
//     rest (the amount less the items that offset it);
//   * a stock-linked entry (no settlement, no advance): a stock movement
//     row and its stock item's cost and stock amounts;
//   * an entry of a budgeted kind: the used amount of its category's,
//     person's and month's budget;
//   * the day totals, kept by the entries' own triggers (store/daytotals.h).
// Every one of those columns is under the money guard (moneyguard.h) for
// as long as a Posting lives: a move that would leave a value outside the
// stored range, or not a whole number of ten-thousandths, fails the write.
#pragma once

#include "db.h"
#include "dayscope.h"
#include "moneyguard.h"
#include "money.h"

#include <QDate>
#include <QString>
#include <deque>

namespace castrel {

// One entry as the posting module needs it: what it is and what it names.
struct PostingEntry {
    QString recordId{};    // its kind: the entry-kinds row of its prefix
    Money amount{};        // RMoney as stored, signed as the kind stores it
    QString bankId{};      // the account
    QString personId{};    // Customer
    QString linkId{};      // the contact; blank for none
    QString categoryId{};  // TreeNodeID of an income or expense (its budget)
    QString loanId{};      // a repayment: the loan it repays
    QString settledId{};   // TypeId of an income or expense: the open item it settles; blank for none
    QDate date{};
    bool advance = false;  // usuf: an advance paid or received
    // A stock-linked entry: the stock item and the row's own margin
    // (percent), which its movement records; and what the movement row
    // carries besides its amounts.
    QString stockId{};
    int margin = 0;
    QString text{};    // RecordType
    QString remark{};  // as stored
    QString userId{};  // who entered it
    QString time{};    // Rtime, "hh:mm:ss"
};

// A stock item's move for one entry of amount at the item's margin
// (percent): a purchase raises its cost by the amount and its stock amount
// by amount * 100 / (100 - margin); a sale lowers its stock amount by the
// amount and its cost by amount * (100 - margin) / 100. Each rounded half
// away from zero to a ten-thousandth, exactly. Throws MoneyRangeError when
// a result leaves Money's range, DbError for a purchase at margin 100.
struct StockItemMove {
    Money cost;   // added to Stockpile.cbje
    Money stock;  // added to Stockpile.kcje
};
StockItemMove stockItemMove(Money amount, qint64 margin, bool purchase, const QString &stockId);

// The month text of the budgets: "2024年3月".
QString budgetMonth(const QDate &date);

// The balance writes that are no entry's move, each the posting module's
// so that no other place writes a balance column:
//   the flow window's correction of an account found off: its stored
//   balance set to what its entries give (in range by construction);
void setRecountedBalance(Connection &conn, const QString &bankId, Money ledgerBalance);
//   clearing data (rules/safety/cleardata.h), statements run in the
//   clearing's transaction: every balance and loan total to 0 when every
//   entry goes; the loan totals to 0 when every loan and repayment goes;
//   each account giving back what the entries of some kinds moved, before
//   those entries are deleted (prefixes: a quoted list for "in (...)").
QString zeroBalancesSql();
QString zeroLoanTotalsSql();
QString giveBackKindsSql(const QString &prefixes);
// The other kept sums go to 0 with what they were summed from: the budgets'
// used amounts with every entry, the contacts' open-item and advance
// balances with every open item, the stock values with every movement.
QString zeroBudgetUseSql();
QString zeroContactBalancesSql();
QString zeroStockValuesSql();

class Posting {
public:
    // Inside the write's transaction (the caller's Transaction); holds the
    // money guard until finish().
    explicit Posting(Connection &conn);
    Posting(const Posting &) = delete;
    Posting &operator=(const Posting &) = delete;

    Connection &connection() { return conn_; }

    // Every move of one entry, whose row the writer has just inserted.
    // Throws DbError (MoneyRangeError past the range).
    void apply(const PostingEntry &entry);
    // Takes a day back whole: the scope's entries and their stock movements
    // are deleted and every move they made is given back, summed per
    // account, contact, loan, open item, stock item and budget. A fixed
    // number of statements, whatever the number of entries. The caller has
    // made sure the scope still holds what it loaded.
    void takeBack(const DayScope &scope);
    // Just before the commit: the guard goes.
    void finish();

private:
    // A prepared statement, prepared on first use and reset on each later
    // call with the same key.
    Statement &statement(const QString &key, const QString &sql);
    void run(const DayScope &scope, const QString &sql);

    Connection &conn_;  // Not owned.
    MoneyGuard guard_;
    std::deque<std::pair<QString, Statement>> statements_;  // stable references
};

} // namespace castrel
