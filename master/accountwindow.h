// "银行帐户设置": the accounts window (list, add, change, delete, export,
// print) and the account card in which one account is added or changed.
// The rules are AccountBook's; these windows only carry them to the screen.
#pragma once

#include "accounts.h"
#include "recordbuffer.h"

#include <QDialog>
#include <QWidget>

class QCheckBox;
class QComboBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QToolBar;

namespace castrel {

class Grid;

// The card: short name, name, owner, may pay, in use, and the balance (the
// opening balance of a new account; the balance a changed one should have,
// with the date of the adjustment).
class TFBankCard : public QDialog {
    Q_OBJECT
public:
    // An empty rec.bankId makes the card one for a new account.
    TFBankCard(AccountBook &book, const AccountRecord &rec, QWidget *parent = nullptr);
    const AccountRecord &record() const { return rec_; }
    QLineEdit *shortNameEdit() const { return shortName_; }
    QLineEdit *bankNameEdit() const { return bankName_; }
    QComboBox *ownerBox() const { return owner_; }
    QCheckBox *mayPayBox() const { return mayPay_; }
    QCheckBox *activeBox() const { return active_; }
    QLineEdit *amountEdit() const { return amount_; }
    QDateEdit *dateEdit() const { return date_; }

public slots:
    // Stores through the book; a fault is shown, its field focused, the card
    // stays open. An engine error shows "保存失败..." and changes nothing.
    void confirm();

private:
    AccountBook &book_;  // Not owned.
    AccountRecord rec_;
    QLineEdit *shortName_, *bankName_, *amount_;
    QComboBox *owner_;
    QCheckBox *mayPay_, *active_;
    QDateEdit *date_;
};

class TFBankDoc : public QWidget {
    Q_OBJECT
public:
    explicit TFBankDoc(QWidget *parent = nullptr);
    RecordBuffer &buffer() { return buffer_; }
    Grid *grid() const { return grid_; }

    // Reloads the list, keeping the cursor on bankId when it is listed.
    void reload(const QString &bankId = QString());

public slots:
    void addAccount();
    void changeAccount();
    void deleteAccount();
    void exportList();
    void printList();

private:
    bool openCard(const AccountRecord &rec);

    AccountBook book_;
    RecordBuffer buffer_;
    QToolBar *toolbar_;
    Grid *grid_;
};

// Registers "银行帐户设置" with the function registry.
void registerAccountWindows();

} // namespace castrel
