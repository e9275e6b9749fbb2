// The monthly expense budgets (ZCbudget): one row per month, expense
// category and person, with the amount allowed, the amount used so far and
// what the expense bill does when a row would go over it (提示 asks,
// 拦截 refuses, 放过 lets it pass; see checkBudget in the bills).
//
// The amount used is moved only by the saving of expense bills. A budget
// set here for a month that already has expenses starts with their sum, so
// that every budget's used amount equals its expenses from the start (the
// ledger check holds the budgets to that).
#pragma once

#include "db.h"
#include "money.h"

#include <QString>
#include <QStringList>
#include <QVector>

namespace castrel {

// The month text of ZCbudget: year, "年", month, "月", numbers without
// leading zeros ("2024年3月").
QString budgetMonthText(int year, int month);
// The year and month of such a text; false when it is not one.
bool readBudgetMonth(const QString &text, int &year, int &month);

// The three actions, as stored: 提示, 拦截, 放过.
QStringList budgetActions();

struct BudgetFault {
    enum Field { None, Month, Category, Person, Amount, Action } field = None;
    QString message;
    bool ok() const { return field == None; }
};

// One category a budget can be set for: an expense category without
// sub-categories (the bills enter expenses on those), with its path
// ("保养 / 机油").
struct BudgetCategory {
    QString id;
    QString path;
};

class BudgetBook {
public:
    // userId: the person logged in, written as the budget's UserId.
    BudgetBook(Connection &conn, QString userId) : conn_(conn), userId_(std::move(userId)) {}

    // The list of the budget window: the budgets of a year (month 0) or of
    // one month, of one person or all ("%"), in month order, then category
    // path and person. Columns: BdgMonth, BdgType, TypeName, BdgMan,
    // ManName, BdgJe, UseJe, Rest (BdgJe - UseJe), Action. Parameters :y
    // (year), :m (month, 0 = all), :man.
    static QString listSql();
    QVector<BudgetCategory> categories();

    // Sets the budget of one month (month 1..12) or of every month of the
    // year (month 0) for a category and a person: amountText through the
    // amount rule of bill rows (a positive exact amount within the money
    // range), action one of budgetActions(). Existing rows get the new
    // amount and action and keep their used amount; new rows start with
    // the month's expenses of that category and person. All months are
    // written in one transaction; an engine error (a sum beyond the money
    // range) throws DbError with nothing written.
    BudgetFault set(int year, int month, const QString &categoryId, const QString &personId,
                    const QString &amountText, const QString &action);
    // Removes one month's budget of a category and a person.
    void remove(const QString &monthText, const QString &categoryId, const QString &personId);

    // The expenses of a category and a person in a month, as the bills move
    // a budget's used amount.
    Money expensesOf(int year, int month, const QString &categoryId, const QString &personId);

private:
    Connection &conn_;  // Not owned.
    QString userId_;
};

} // namespace castrel
