// "预算设置": the monthly expense budgets, listed by year (or one month) and
// person with the amount used so far and what is left, and the budget card
// in which a budget is set for one month or every month of a year. The
// rules are BudgetBook's; the next expense bill saved checks what is set
// here.
#pragma once

#include "budget.h"
#include "recordbuffer.h"

#include <QDialog>
#include <QWidget>

class QComboBox;
class QLabel;
class QLineEdit;
class QSpinBox;
class QToolBar;

namespace castrel {

class Grid;

// The card. A new budget: year, month (or every month of the year),
// category, person, amount and action. An existing one: its month, category
// and person are fixed; the amount and the action change.
class TFBudgetCard : public QDialog {
    Q_OBJECT
public:
    struct Key {
        int year = 0;
        int month = 0;  // 0: every month of the year (new budgets only)
        QString categoryId;
        QString personId;
    };
    // existing: the key of a stored budget, with its amount and action; a
    // null amount text makes the card one for a new budget, starting from key.
    TFBudgetCard(BudgetBook &book, const Key &key, bool existing, const QString &amountText = QString(),
                 const QString &action = QString(), QWidget *parent = nullptr);

    const Key &key() const { return key_; }
    QSpinBox *yearBox() const { return year_; }
    QComboBox *monthBox() const { return month_; }
    QComboBox *categoryBox() const { return category_; }
    QComboBox *personBox() const { return person_; }
    QLineEdit *amountEdit() const { return amount_; }
    QComboBox *actionBox() const { return action_; }

public slots:
    // Sets the budget through the book; a fault is shown and its field
    // focused, the card stays open. An engine error shows "保存失败..." and
    // nothing is written.
    void confirm();

private:
    BudgetBook &book_;  // Not owned.
    Key key_;
    QSpinBox *year_;
    QComboBox *month_, *category_, *person_, *action_;
    QLineEdit *amount_;
};

class TFBudget : public QWidget {
    Q_OBJECT
public:
    explicit TFBudget(QWidget *parent = nullptr);
    RecordBuffer &buffer() { return buffer_; }
    Grid *grid() const { return grid_; }
    QSpinBox *yearFilter() const { return year_; }
    QComboBox *monthFilter() const { return month_; }
    QComboBox *personFilter() const { return person_; }

    // Reloads the list for the filters, keeping the cursor on the budget of
    // that month, category and person when it is listed.
    void reload(const QString &monthText = QString(), const QString &categoryId = QString(),
                const QString &personId = QString());

public slots:
    void addBudget();
    void changeBudget();
    void deleteBudget();
    void exportList();
    void printList();

private:
    BudgetBook book_;
    RecordBuffer buffer_;
    QToolBar *toolbar_;
    QSpinBox *year_;
    QComboBox *month_, *person_;
    Grid *grid_;
};

// Registers "预算设置" with the function registry.
void registerBudgetWindow();

} // namespace castrel
