// The entry-kinds table: what the first three letters of an entry id
// (consume_record.RecordId) mean. Every writer, take-back, ledger check and
// query asks here; no other place may know a prefix's meaning.
//
// Stored amounts (consume_record.RMoney) carry the sign with which they move
// their account, except expenses, which are stored positive and lower the
// account (accountSign -1). Borrowed money is stored positive and lent money
// negative; a repayment is signed against its loan, so a loan's rest (Rye)
// moves towards 0 with each repayment. Borrow and Loan on the account are the
// sums of the open rests of its borrowed and lent loans.
#pragma once

#include <QString>
#include <QVector>

namespace castrel {

// Which loan total of the account (BankType.Borrow / BankType.Loan) an entry
// of a kind moves, by its stored amount.
enum class LoanTotal { None, Borrow, Loan };

// What an entry of a kind is, for the questions that single kinds out (the
// monthly table's income, expense and transfer columns; the category
// analysis of income or expense).
enum class EntryRole { Income, Expense, Transfer, Lent, Borrowed, Adjustment, RepaidToUs, RepaidByUs };

// How a stock-linked entry (Stockid set, no TypeId, not an advance) moves its
// stock item: a purchase raises the cost by the amount and the stock amount by
// amount * 100 / (100 - margin); a sale lowers the cost by
// amount * (100 - margin) / 100 and the stock amount by the amount (margin:
// the stock item's own mlv, each entry rounded to a whole ten-thousandth).
enum class StockMove { None, Purchase, Sale };

struct EntryKind {
    QString prefix;          // "XFH"
    EntryRole role = EntryRole::Income;
    int accountSign = 1;     // the account moves by accountSign * RMoney
    LoanTotal loanTotal = LoanTotal::None;
    bool isLoan = false;     // a loan: carries a rest (Rye)
    QString repays = {};        // a repayment: the prefix of the loans it repays; it names its loan in TreeNodeID
    // A transfer: each entry is one leg of a pair. A leg names the other leg
    // in TypeId and the other leg's account in TreeNodeID; the two carry
    // negated amounts on the same date.
    bool pairedLegs = false;
    // A loan or repayment bill row's typed (positive) amount is stored as
    // storedSign * amount: lent money and repayments of borrowed money
    // negative. The other kinds store what their bill writes.
    int storedSign = 1;
    // Loans and repayments: the contact balance (AddressList) that moves by
    // contactSign * RMoney when the entry names a contact.
    QString contactBalance = {};
    int contactSign = 0;
    // The entry text (RecordType) of a loan or repayment: string before the
    // account's short name, string after it (0: none).
    int entryTextBefore = 0, entryTextAfter = 0;
    StockMove stock = StockMove::None;
    bool budget = false;     // counts towards the monthly budgets (ZCbudget.UseJe)
    // Open items (fixedsz): the prefix of the items an entry of this kind
    // settles through its TypeId ("YFH"), and the contact balance the
    // settlement lowers by the amount ("yfye").
    QString settles = {};
    QString settledBalance = {};
    // Advances (usuf yes): the contact balance they raise by the amount
    // ("ufye") and the prefix of the open items that offset them ("UFH"); an
    // advance's rest Rye is its amount less those items' Rye.
    QString advanceBalance = {};
    QString advanceOffsets = {};
    // Calendar reminders: the key (string number) under which the entries of
    // the kind are totalled per day (dayPositiveOnly: only the positive
    // amounts, one leg of each transfer), the key of a loan's due date, and
    // the key of the due dates of the open items the kind settles; 0: none.
    int dayReminder = 0;
    bool dayPositiveOnly = false;
    int dueReminder = 0;
    int settledDueReminder = 0;
    int kindName = 0;        // string of the kind name in the flows (sztype)
    int legendCaption = 0;   // string of the flow window's legend, 0 for none
    int red = 0, green = 0, blue = 0;  // legend and row colour in the flows
    QString treeCode = {};   // the category tree of its entries (TreeStruMx.TreeCode), or empty
};

// The kinds in the order of the flow window's legend toggles (income,
// expense, transfer, lent, borrowed, adjustment, repaid to us, repaid by us).
const QVector<EntryKind> &entryKinds();
// The kind of an id ("XFH00000012" -> the expense kind), nullptr for a prefix
// that is none of the table's (open items, advances, goods entries).
const EntryKind *entryKindOf(const QString &recordId);
const EntryKind *entryKindByPrefix(const QString &prefix);
// String of the kind name of an id's prefix: the table's, else "其他" (506).
int kindNameOf(const QString &recordId);
// The kind of the repayments of a loan kind ("JRH" -> "HJR"), nullptr when
// prefix is no loan kind.
const EntryKind *repaymentKindOf(const QString &loanPrefix);
// The kind playing a role (every role has exactly one kind).
const EntryKind &entryKindOf(EntryRole role);

// SQL expressions over an entry's columns, for statements that sum or list
// entries natively. alias: the entry table's alias ("a" -> "a.RecordId"), or
// empty for bare column names. Prefixes compare exactly (substr, binary).
//   signed amount on the account:  CASE substr(a.RecordId,1,3) WHEN 'XFH' THEN -a.RMoney ELSE a.RMoney END
QString accountAmountSql(const QString &alias = QString());
//   the amount an entry moves a loan total by (0 for other kinds)
QString loanTotalAmountSql(LoanTotal total, const QString &alias = QString());
//   the kind name of an entry (strings of the table, "其他" for the rest)
QString kindNameSql(const QString &alias = QString());
//   a list of quoted prefixes for IN (...): the loans, or the repayments
QString prefixListSql(bool (*which)(const EntryKind &));

} // namespace castrel
