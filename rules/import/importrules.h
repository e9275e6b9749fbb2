// How a statement row is proposed to be booked: the user's keyword rules,
// the rules learned from the last choice made for a counterparty, and the
// program's own knowledge of car costs (fuel stations, toll roads, car
// parks, …; a fuel card topped up is money moved to the card, not spent).
//
// Rules live in ImportRule (store/importschema.h). A learned rule matches
// its counterparty exactly and wins over every typed rule; typed rules
// match their keyword anywhere in the chosen field, first by their order.
// Whatever a matching rule leaves empty is proposed by the built-in
// knowledge, then by the statement itself.
#pragma once

#include "db.h"
#include "statementprofile.h"

#include <QString>
#include <QVector>

namespace castrel {

// What a row becomes.
enum class BookAs { Keep, Expense, Income, Transfer, Skip };  // Keep: a rule that leaves the kind
QString bookAsKey(BookAs kind);            // "expense", … ("" for Keep)
BookAs bookAsFromKey(const QString &key);

struct ImportRule {
    enum class Field { Any, Counterparty, Description, Method };
    int ruleNo = 0;            // 0: not stored yet
    QString keyword;
    Field field = Field::Any;
    BookAs kind = BookAs::Keep;
    QString categoryId;        // TreeNodeID; empty: none
    QString accountId;         // the row's account
    QString otherAccountId;    // a transfer's other account
    QString personId;
    QString vehicleId;         // expense rows' vehicle; empty: the driver's
    bool learned = false;      // learned: matches the counterparty exactly
    int sort = 0;

    bool matches(const PaymentRow &row) const;
    static QString fieldKey(Field f);
    static Field fieldFromKey(const QString &key);
};

class ImportRuleBook {
public:
    explicit ImportRuleBook(Connection &conn) : conn_(conn) {}
    // Reads every rule: learned ones first, then typed ones by order.
    void load();
    const QVector<ImportRule> &rules() const { return rules_; }
    // The rule that decides a row, or null.
    const ImportRule *match(const PaymentRow &row) const;

    // Stores a typed rule (new or changed); a keyword is required. Throws
    // DbError.
    void save(ImportRule &rule);
    void remove(int ruleNo);
    // Remembers the last choice for a counterparty (replacing the earlier
    // one). In the caller's transaction.
    void learn(const QString &counterparty, BookAs kind, const QString &categoryId, const QString &personId,
               const QString &vehicleId = QString());

private:
    Connection &conn_;
    QVector<ImportRule> rules_;
};

// The program's own knowledge, by the texts of a row.
// The caption of the expense category a row's texts point to ("加油" for a
// fuel station), empty when nothing is known.
QString builtInExpenseCaption(const PaymentRow &row);
// A fuel card topped up (money onto the card, from the row's account or
// into the card when the statement is the card's own).
bool isFuelCardTopUp(const PaymentRow &row);
// Whether an account's names say it is a fuel card.
bool isFuelCardName(const QString &name);
// A credit card paid off (信用卡还款): a move onto the card from the row's
// payment method, never spending.
bool isCreditCardRepayment(const PaymentRow &row);
// Whether an account's names say it is a credit card.
bool isCreditCardName(const QString &name);
// An internal move that takes money into the statement's account (top-ups,
// transfers in) rather than out of it (withdrawals, repayments).
bool movesIntoStatementAccount(const PaymentRow &row);

} // namespace castrel
