// The preview of an import: every row of the statements read, with how it
// is proposed to be booked and whether it is new.
//
// A plan holds one or more parsed statements, each with the account its
// money sits in (a bank card, the WeChat or Alipay balance, a fuel card).
// propose() gives every row a kind (expense, income, transfer, or left
// out), a category, its account(s) and person, from the rules
// (importrules.h); the user may change any of it, and refresh() works out
// each row's state again:
//
//   Skipped           left out: no money moved (closed, failed, returned),
//                     a refund netted into its purchase, a move inside one
//                     account, or the user's choice
//   DuplicateOfEntry  the ledger has it: an entry written by an earlier
//                     import of this row (by the statement's reference), or
//                     an entry on the same account (or the account behind
//                     the payment method) moving the same amount the same
//                     way within a day, whose text does not speak against it
//   DuplicateInFile   another statement of this import has it (a WeChat
//                     payment from the bank card is in the bank statement
//                     too); the row of the richer statement is kept
//   NeedsCategory     an expense or income without a category
//   NeedsAccount      an account missing, or not one the kind may use
//   New               to be written
//
// Each ledger entry and each other row is matched to at most one row, so
// two equal parking fees on one day against one typed entry leave one new.
// Nothing is written by a plan; ImportSaver (importsave.h) writes it.
#pragma once

#include "db.h"
#include "importrules.h"
#include "statementprofile.h"

#include <QDate>
#include <QHash>
#include <QString>
#include <QVector>

namespace castrel {

enum class LineState { New, DuplicateOfEntry, DuplicateInFile, NeedsCategory, NeedsAccount, Skipped };

struct ImportLine {
    int file = 0;              // index of its statement in the plan
    PaymentRow pay;
    BookAs kind = BookAs::Skip;
    QString categoryId;        // expense or income category (TreeNodeID)
    QString accountId;         // expense: paid from; income: paid into; transfer: from
    QString otherAccountId;    // transfer: to
    QString personId;
    QString vehicleId;         // expense rows of the car-costs ledger: the vehicle; may be empty
    QString remark;
    QString reference;         // the key kept with the entry: layout + ":" + the statement's number
    LineState state = LineState::New;
    QString duplicateOf;       // the entry id, or "file name 第N行"
    QString note;              // why left out, in words
    bool userSkipped = false;  // the user chose to leave it out

    bool isWritten() const { return state == LineState::New; }
};

// An entry of a pick list: id and name.
struct PlanChoice {
    QString id;
    QString name;
};

class ImportPlan {
public:
    // userId: the person importing (the default person and the entering user).
    ImportPlan(Connection &conn, QString userId);

    // Adds a parsed statement whose money sits in accountId. Its rows get
    // proposals when propose() runs.
    void addStatement(const ParsedStatement &statement, const QString &accountId);
    const QVector<ParsedStatement> &statements() const { return statements_; }
    QString statementAccount(int file) const { return fileAccounts_.value(file); }

    // Proposes every row from the rules, then refresh(). Throws DbError.
    void propose();
    // The states again after the user changed rows. Throws DbError.
    void refresh();

    QVector<ImportLine> &lines() { return lines_; }
    const QVector<ImportLine> &lines() const { return lines_; }

    // The user's changes to one row (refresh() afterwards).
    void setKind(int line, BookAs kind);
    void setCategory(int line, const QString &categoryId);
    void setAccount(int line, const QString &accountId);
    void setOtherAccount(int line, const QString &accountId);
    void setPerson(int line, const QString &personId);
    void setVehicle(int line, const QString &vehicleId);

    // Every problem of every statement, with its file named.
    QVector<LineProblem> problems() const;
    // Rows in each state.
    int count(LineState state) const;
    // Nothing stands in the way: no problem, no row needing anything, and
    // at least one row to write.
    bool isReady() const;

    // The pick lists.
    const QVector<PlanChoice> &expenseCategories() const { return expenseCategories_; }
    const QVector<PlanChoice> &incomeCategories() const { return incomeCategories_; }
    const QVector<PlanChoice> &accounts() const { return accounts_; }
    const QVector<PlanChoice> &persons() const { return persons_; }
    // The vehicles in use, offered for expense rows; empty when the ledger
    // keeps none (or the edition names no vehicles on its bills).
    const QVector<PlanChoice> &vehicles() const { return vehicles_; }
    QString vehicleName(const QString &id) const;
    QString accountName(const QString &id) const;
    QString personName(const QString &id) const;
    QString categoryName(const QString &id) const;
    // Accounts each kind may use (the bills' own account lists).
    bool accountUsable(BookAs kind, const QString &accountId) const;

    Connection &connection() { return conn_; }
    const QString &userId() const { return userId_; }

private:
    void loadLists();
    void proposeLine(ImportLine &l, const ImportRuleBook &book);
    QString accountForMethod(const QString &method) const;
    QString fuelCardAccount() const;
    // The credit card a repayment row pays: the card whose last digits or
    // bank the row names, else the only credit card; "" when none is known.
    QString creditCardAccount(const PaymentRow &row) const;
    void findDuplicates();

    Connection &conn_;
    QString userId_;
    QVector<ParsedStatement> statements_;
    QVector<QString> fileAccounts_;
    QVector<ImportLine> lines_;
    QVector<PlanChoice> expenseCategories_, incomeCategories_, accounts_, persons_, vehicles_;
    QHash<QString, QString> driverVehicle_;         // person id -> the vehicle their rows start with
    QHash<QString, QString> accountOwner_;          // account id -> owner's person id
    QHash<QString, QString> accountBankName_;       // account id -> bank name
    QVector<QString> payingAccounts_, incomeAccounts_;
    QHash<QString, QString> categoryNames_;
    QVector<std::pair<QString, QString>> methodRules_;  // keyword -> account, typed method rules
    bool listsLoaded_ = false;
};

// Captions of kinds and states, and the preview as a table of texts (the
// window's columns, castrel-tool's output and CSV).
QString bookAsCaption(BookAs kind);
QString lineStateCaption(LineState state);
QStringList previewHeader();
QStringList previewCells(const ImportPlan &plan, const ImportLine &line);

// Whether two counterparty texts may name the same payee: one is empty or
// names only a payment platform, one contains the other, or they share a
// run of two Chinese characters (three other characters). Brackets,
// blanks and the platforms' prefixes ("财付通-", "支付宝-") are left out.
bool similarCounterparty(const QString &a, const QString &b);

} // namespace castrel
