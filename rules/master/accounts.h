// The accounts (BankType): listing, adding, changing, retiring and deleting,
// with the opening balance and every later correction of a balance written
// as a balance-adjustment entry in the same transaction as the account, so
// that an account's stored balance always equals the sum of its entries and
// the flows and monthly tables see where each balance came from.
#pragma once

#include "db.h"
#include "money.h"

#include <QDate>
#include <QString>
#include <QVector>

namespace castrel {

class Posting;

struct AccountRecord {
    QString bankId;     // "BAK" + 8 digits; "" for an account not yet added
    QString shortName;  // shown in lists and bills; unique without regard to case
    QString bankName;
    QString ownerId;    // UserDoc.userid, or "" for none
    bool mayPay = true; // Iskzf: offered by the expense bill
    bool active = true; // Beactive: offered for new rows at all
    Money balance;      // RMoney as stored (read only)
};

// The outcome of a change: ok, or the first fault with its message and the
// field the card should focus.
struct AccountFault {
    enum Field { None, ShortName, BankName, Amount, Account } field = None;
    QString message;
    bool ok() const { return field == None; }
};

class AccountBook {
public:
    // userId: the person logged in, written as the adjustment entries' user.
    AccountBook(Connection &conn, QString userId) : conn_(conn), userId_(std::move(userId)) {}

    // The statement of the accounts window's list: every account (retired
    // ones too) in pinyin order of short names, with the owner's name.
    static QString listSql();
    // One account; bankId stays "" when there is none of that id.
    AccountRecord load(const QString &bankId);
    // The number of entries that move the account.
    qint64 entryCount(const QString &bankId);

    // Adds an account. openingText: the opening balance ("" = 0); a non-zero
    // one becomes an adjustment entry "期初余额" on `date`. On success
    // rec.bankId holds the new id and rec.balance the balance.
    AccountFault add(AccountRecord &rec, const QString &openingText, const QDate &date);
    // Changes the names, owner and flags. balanceText: the balance the
    // account should have; when it differs from the stored one the
    // difference becomes an adjustment entry "余额调整" on `date`.
    AccountFault change(const AccountRecord &rec, const QString &balanceText, const QDate &date);
    // Deletes an account that no entry moves; the cash account and accounts
    // with entries are refused (they can only be retired).
    AccountFault remove(const QString &bankId);

private:
    AccountFault checkNames(const AccountRecord &rec) const;
    void writeAdjustment(Posting &posting, const QString &bankId, const QString &ownerId, Money amount,
                         const QDate &date, int captionString);

    Connection &conn_;  // Not owned.
    QString userId_;
};

// The cash account every database holds.
inline const QString kCashAccountId = QStringLiteral("BAK00000001");

// The cash account as a new database holds it (named by the parameter
// :cash, paying, active, no owner), for clearing the accounts; its balance
// is the posting module's (zeroBalancesSql).
QString resetCashAccountSql();

} // namespace castrel
