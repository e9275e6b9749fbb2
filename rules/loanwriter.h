// Writing the loan bills (money borrowed, JRH; money lent, JCH) and the
// repayment bills (HJR repays JRH, HJC repays JCH). What a prefix means (the
// stored sign, Borrow or Loan, the contact balance) comes from the
// entry-kinds table.
//
// A loan stores its amount signed (borrowed +, lent -) and its unrepaid rest
// Rye with the same sign. A repayment names its loan in TreeNodeID, is
// signed against it, and moves the loan's rest towards 0. Borrow / Loan of
// an account are the sums of the open rests of its loans.
//
// What must hold after every save: each rest is the loan's amount plus its
// repayments and lies between 0 and the amount; each repayment sits on its
// loan's account; Borrow / Loan equal the open rests. So a loan keeps its id
// when its day is saved again, its rest is recomputed from the stored
// repayments inside the transaction, and a loan that has repayments may be
// neither deleted, nor moved to another account, nor lowered below what has
// been repaid; a repayment takes its loan's account, person and contact
// from the stored loan and may not exceed the loan's stored rest.
#pragma once

#include "daywrite.h"
#include "entrykinds.h"

#include <QStringList>
#include <QVector>

namespace castrel {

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

struct LoanWrite {
    const EntryKind *kind = nullptr;  // the loan or repayment kind written
    QString userId;
    bool modify = false;
    LoadedDay loaded;
};

// The entry text of a loan or repayment on an account: "借入:借入到现金".
QString loanEntryText(const EntryKind &kind, const QString &accountName);

// The entries a loaded loan day covers (open loans of the kind), and those
// of a repayment day, as where-clauses over consume_record aliased a.
QString loanScope(const EntryKind &kind, bool filtered);
QString repaymentScope(const EntryKind &kind, bool filtered);
// Their rows as the save compares them with the loaded day. A loan's rest is
// left out: a repayment saved meanwhile changes it, and the save recomputes
// it anyway.
QString loanFingerprintSql(const EntryKind &kind, bool filtered);
QString repaymentFingerprintSql(const EntryKind &kind, bool filtered);

// Writes the loans / repayments in one transaction (a savepoint inside a
// caller's). Returns the ids written, in row order. Throws WriteRefused
// (nothing written; the row and field to show) or DbError (rolled back).
QStringList writeLoans(Connection &conn, const LoanWrite &w, const QVector<LoanRow> &rows);
QStringList writeRepayments(Connection &conn, const LoanWrite &w, const QVector<RepaymentRow> &rows);

} // namespace castrel
