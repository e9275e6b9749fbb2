// The loan bills (TFborrowloan: money borrowed JRH, money lent JCH) and the
// repayment bills (TFpayoff: HJR repays JRH, HJC repays JCH), kinds of the
// day-bill core. One class each serves both sides; the side is the kind
// number the menu hint chooses ("borrow" 1, "loan" 2). What a prefix means
// (stored sign, Borrow or Loan, contact balance, entry text) comes from the
// entry-kinds table.
//
// A loan stores its amount signed (borrowed +, lent -) and its unrepaid rest
// Rye with the same sign. A repayment names its loan in TreeNodeID, is
// signed against it, and moves the loan's rest towards 0. Borrow / Loan of
// an account are the sums of the open rests of its loans; the contact owes
// or is owed what is open.
//
// What must hold after every save: each rest is the loan's amount plus its
// repayments and lies between 0 and the amount; each repayment sits on its
// loan's account; Borrow / Loan equal the open rests. So a loan keeps its id
// when its day is saved again and its rest is recomputed from the stored
// repayments inside the transaction; a loan that has repayments may be
// neither deleted, nor moved to another account, nor lowered below what has
// been repaid; a repayment takes its loan's account, person and contact from
// the stored loan and may not exceed the loan's stored rest.
#pragma once

#include "daybill.h"
#include "daywrite.h"
#include "entrykinds.h"

#include <QStringList>
#include <QVector>

namespace castrel {

// Both sides of lending, by kind number.
struct LoanKindInfo {
    int number;              // 1 borrowing ("borrow"), 2 lending ("loan")
    QString hint;            // the menu hint that chooses the side
    DayBillKind loanBill;    // the loan bill's row (JRH / JCH)
    DayBillKind repayBill;   // the repayment bill's row (HJR / HJC)
    // Column captions (string numbers): amount, account, date, person.
    int loanCaptions[4];
    int repayCaptions[4];
    int contactCaption;      // "对方借款人"
};
const LoanKindInfo &loanKindInfo(int number);
// The side of a menu hint ("borrow" 1, "loan" 2); 0 for any other hint.
int loanKindNumber(const QString &hint);

struct LoanRow {
    QString recordId;        // modify: the loaded loan's id; empty: a new id
    Money amount;            // typed, above 0
    QString bankId, bankName;
    QDate date;
    QDate payDate;           // planned repayment
    QString personId;
    QString linkId;          // contact, blank for none
    QString remark;
};

struct RepaymentRow {
    QString recordId;        // modify: the loaded repayment's id; empty: a new id
    QString loanId;          // the loan repaid
    Money amount;            // typed, above 0, at most the loan's rest
    QDate date;
    QString remark;
};

// The entry text of a loan or repayment on an account: "借入:借入到现金".
QString loanEntryText(const EntryKind &kind, const QString &accountName);

// The statements of the saves, each in the caller's transaction. kind: the
// entry kind written (a loan kind / a repayment kind); day: the loaded day
// (modify mode) or nullptr (a new bill). The checks refuse with
// WriteRefused naming the row and field; they only read.
// The take-backs and writes move balances through the caller's posting.
void checkLoanRows(Connection &conn, const EntryKind &kind, const LoadedDay *day, const QVector<LoanRow> &rows);
void takeBackLoans(Posting &posting, const EntryKind &kind, const LoadedDay &day);
QStringList writeLoanRows(Posting &posting, const EntryKind &kind, const QString &userId, bool modify,
                          const QVector<LoanRow> &rows);
void checkRepaymentRows(Connection &conn, const EntryKind &kind, const LoadedDay *day,
                        const QVector<RepaymentRow> &rows);
void takeBackRepayments(Posting &posting, const EntryKind &kind, const LoadedDay &day);
QStringList writeRepaymentRows(Posting &posting, const EntryKind &kind, const QString &userId, bool modify,
                               const QVector<RepaymentRow> &rows);
// A whole save in one transaction (a savepoint inside a caller's), as the
// bills run it. Returns the ids written, in row order. Throws WriteRefused
// (nothing written) or DbError (rolled back).
QStringList writeLoans(Connection &conn, const EntryKind &kind, const QString &userId, const LoadedDay *day,
                       const QVector<LoanRow> &rows);
QStringList writeRepayments(Connection &conn, const EntryKind &kind, const QString &userId, const LoadedDay *day,
                            const QVector<RepaymentRow> &rows);

class LoanBill : public DayBill {
    Q_OBJECT
public:
    LoanBill(int number, Connection &conn, const QString &userId, bool admin, QObject *parent = nullptr);
    static LoanBill *forCurrentUser(int number, QObject *parent = nullptr);
    const LoanKindInfo &loanKind() const { return *info_; }

private:
    const LoanKindInfo *info_;  // Not owned (static table).
};

class RepaymentBill : public DayBill {
    Q_OBJECT
public:
    RepaymentBill(int number, Connection &conn, const QString &userId, bool admin, QObject *parent = nullptr);
    static RepaymentBill *forCurrentUser(int number, QObject *parent = nullptr);
    const LoanKindInfo &loanKind() const { return *info_; }
    // The loan prefix the bill picker offers ("JRH" / "JCH").
    QString loanPrefix() const;
    // Fills the buffer with one row per chosen open loan (ids as the bill
    // picker returns them, quoted or not): the loan's unsigned rest as the
    // amount, the header day as the date, account, person and contact from
    // the loan. A new bill follows: rows of a loaded day are dropped from
    // the buffer and stay stored as they are.
    void chooseLoans(const QStringList &loanIds);
    // The buffer source of chosen loans.
    static constexpr int Chosen = DayBill::FirstWriterSource;

private:
    const LoanKindInfo *info_;  // Not owned (static table).
};

} // namespace castrel
