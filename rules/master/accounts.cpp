/*
 * Reads and writes the accounts in BankType for the accounts card through AccountBook. Each card
 * action first checks the names and the typed amount without touching the database, then runs its
 * writes inside refusedBeyondRange. Inside, one Transaction and one Posting write the account row
 * and, for a non-zero amount, an adjustment entry that writeAdjustment inserts into consume_record
 * and hands to the Posting. posting.finish() runs before tx.commit(). RMoney itself is never set
 * by these statements; a balance only moves through the adjustment entries and the posting.
 */
#include "accounts.h"

#include "amountrule.h"
#include "entrykinds.h"
#include "moneyguard.h"
#include "posting.h"
#include "stringtable.h"
#include "sysvalue.h"

#include <QRegularExpression>
#include <QTime>

namespace castrel {

namespace {

// Reads an amount typed into the card: "" is 0. A text that looks like a
// number but cannot be held (too large, five decimals) is told apart from one
// that is no number at all.
std::optional<Money> readAmount(const QString &text, AccountFault &fault)
{
    const QString t = text.trimmed();
    // Blank or all-space text is an opening balance or wanted balance of zero, not a fault.
    if (t.isEmpty())
        return Money();
    if (std::optional<Money> m = Money::parse(t))
        return m;
    // The pattern allows a sign, digits and commas, and at most four decimals. It must also
    // contain a digit before the out-of-range message S(1420) is chosen. So "99999999999999999999"
    // gets S(1420) when parse refuses it, while "-" or "," match the pattern but have no digit and
    // get the quoted text with S(333).
    static const QRegularExpression numberLike(QStringLiteral("^[+-]?[0-9,]*(\\.[0-9]{0,4})?$"));
    fault.field = AccountFault::Amount;
    fault.message = numberLike.match(t).hasMatch() && t.contains(QRegularExpression(QStringLiteral("[0-9]")))
                        ? S(1420)
                        : QLatin1Char('"') + t + QLatin1Char('"') + S(333);
    return std::nullopt;
}

// Runs a write; a balance or total it would push out of the money range
// (the guard's refusal, the transaction rolled back) becomes the card's
// amount fault. Other engine errors reach the caller.
template <typename Write>
AccountFault refusedBeyondRange(Write write)
{
    try {
        // The Transaction lives inside the lambda, so it has already gone out of scope when the
        // catch below runs.
        return write();
    } catch (const DbError &e) {
        // Only a DbError that moneyRangeCaption recognises becomes a fault. Any other DbError is
        // rethrown unchanged.
        if (!moneyRangeCaption(e))
            throw;
        AccountFault f;
        f.field = AccountFault::Amount;
        f.message = moneyRangeMessage(moneyRangeCaption(e));
        return f;
    }
}

} // namespace

QString resetCashAccountSql()
{
    // -1 is stored as true for Iskzf and Beactive. The id is spliced in with arg() rather than
    // bound, since it is a constant. RMoney is left as it is.
    return QStringLiteral("update BankType set BankName=:cash,ShortName=:cash,Owner='',Iskzf=-1,Beactive=-1 where BankId='%1'")
        .arg(kCashAccountId);
}

QString AccountBook::listSql()
{
    // The left join keeps accounts without an owner, whose OwnerName is null. BankId breaks ties
    // between equal short names.
    return QStringLiteral(
        "select a.BankId,a.ShortName,a.BankName,u.UserName as OwnerName,a.RMoney,a.Iskzf,a.Beactive,a.Owner "
        "from BankType a left join UserDoc u on a.Owner=u.userid order by a.ShortName collate PINYIN, a.BankId");
}

AccountRecord AccountBook::load(const QString &bankId)
{
    // A missing id yields a default record, whose empty bankId callers test. Text columns are
    // trimmed but bankId is kept as stored.
    AccountRecord r;
    Statement q = conn_.prepare(QStringLiteral(
        "select BankId,ShortName,BankName,Owner,Iskzf,Beactive,RMoney from BankType where BankId=:id"));
    q.bind(QStringLiteral("id"), bankId);
    if (!q.next())
        return r;
    r.bankId = q.text(0);
    r.shortName = q.text(1).trimmed();
    r.bankName = q.text(2).trimmed();
    r.ownerId = q.text(3).trimmed();
    r.mayPay = q.boolean(4);
    r.active = q.boolean(5);
    r.balance = q.money(6);
    return r;
}

qint64 AccountBook::entryCount(const QString &bankId)
{
    // Counts entries of every kind on the account; remove refuses deletion on any non-zero count.
    Statement q = conn_.prepare(QStringLiteral("select count(*) from consume_record where BankId=:id"));
    q.bind(QStringLiteral("id"), bankId);
    return q.next() ? q.integer(0) : 0;
}

AccountFault AccountBook::checkNames(const AccountRecord &rec) const
{
    // Checks run in the order short name, long name, then duplicate, and only the first fault is
    // returned.
    AccountFault f;
    if (rec.shortName.trimmed().isEmpty()) {
        f.field = AccountFault::ShortName;
        f.message = S(1418);
        return f;
    }
    if (rec.bankName.trimmed().isEmpty()) {
        f.field = AccountFault::BankName;
        f.message = S(1417);
        return f;
    }
    // Bills write an account by its short name: two alike would be one.
    Statement q = conn_.prepare(QStringLiteral(
        "select count(*) from BankType where trim(ShortName)=:s collate NOCASE and BankId<>:id"));
    q.bind(QStringLiteral("s"), rec.shortName.trimmed()).bind(QStringLiteral("id"), rec.bankId);
    if (q.next() && q.integer(0) > 0) {
        f.field = AccountFault::ShortName;
        f.message = S(1419);
    }
    return f;
}

void AccountBook::writeAdjustment(Posting &posting, const QString &bankId, const QString &ownerId, Money amount,
                                  const QDate &date, int captionString)
{
    // The adjustment's id takes the prefix of the adjustment entry kind.
    const QString id = NextRecordIdOrThrow(conn_, entryKindOf(EntryRole::Adjustment).prefix);
    // The caption string becomes RecordType; Rye is 0 and the unused text fields are single
    // spaces.
    Statement ins = conn_.prepare(QStringLiteral(
        "insert into consume_record(RecordId,RecordType,TypeId,RMoney,Rye,BankId,Rdate,Rtime,userid,Customer,"
        "TreeNodeID,Remark,Stockid,mlv,Linkid,piaohao,usuf) values(:id,:type,' ',:m,0,:bank,:rdate,:rtime,:userid,"
        ":customer,' ',' ',' ',0,' ',' ',0)"));
    ins.bind(QStringLiteral("id"), id)
        .bind(QStringLiteral("type"), S(captionString))
        .bind(QStringLiteral("m"), amount)
        .bind(QStringLiteral("bank"), bankId)
        .bind(QStringLiteral("rdate"), date.toString(QStringLiteral("yyyy-MM-dd")))
        .bind(QStringLiteral("rtime"), QTime::currentTime().toString(QStringLiteral("hh:mm:ss")))
        .bind(QStringLiteral("userid"), userId_)
        .bind(QStringLiteral("customer"), ownerId.isEmpty() ? userId_ : ownerId);
    ins.exec();
    // Customer and the posting's person are the owner, or the logged-in user when the account has
    // no owner, so the two always agree.
    posting.apply({.recordId = id, .amount = amount, .bankId = bankId, .personId = ownerId.isEmpty() ? userId_ : ownerId,
                   .date = date});
}

AccountFault AccountBook::add(AccountRecord &rec, const QString &openingText, const QDate &date)
{
    // Clearing bankId keeps a refused add from leaving an id in rec, and makes the duplicate check
    // compare against all accounts.
    rec.bankId.clear();
    AccountFault f = checkNames(rec);
    if (!f.ok())
        return f;
    const std::optional<Money> opening = readAmount(openingText, f);
    if (!opening)
        return f;
    // The opening amount must pass the same row amount rule as the entries.
    if (const int problem = rowAmountProblem(*opening, false)) {
        f.field = AccountFault::Amount;
        f.message = S(problem);
        return f;
    }
    // A sum the opening balance would push out of the money range (the
    // day's total of adjustments) refuses the card whole.
    return refusedBeyondRange([&] {
        Transaction tx(conn_);
        Posting posting(conn_);
        const QString id = NextRecordIdOrThrow(conn_, QStringLiteral("BAK"));
        Statement ins = conn_.prepare(QStringLiteral(
            "insert into BankType(BankId,BankName,ShortName,RMoney,Borrow,Loan,Owner,Iskzf,Beactive) "
            "values(:id,:name,:short,0,0,0,:owner,:pay,:active)"));
        ins.bind(QStringLiteral("id"), id)
            .bind(QStringLiteral("name"), rec.bankName.trimmed())
            .bind(QStringLiteral("short"), rec.shortName.trimmed())
            .bind(QStringLiteral("owner"), rec.ownerId)
            .bind(QStringLiteral("pay"), rec.mayPay)
            .bind(QStringLiteral("active"), rec.active);
        ins.exec();
        if (!opening->isZero())
            writeAdjustment(posting, id, rec.ownerId, *opening, date, 1423);
        posting.finish();
        tx.commit();
        // rec is filled only after the commit, so a refused write leaves rec.bankId empty.
        rec.bankId = id;
        rec.balance = *opening;
        return f;
    });
}

AccountFault AccountBook::change(const AccountRecord &rec, const QString &balanceText, const QDate &date)
{
    AccountFault f;
    // The stored row is read before any check, so a vanished account is reported on the Account
    // field.
    const AccountRecord stored = load(rec.bankId);
    if (stored.bankId.isEmpty()) {
        f.field = AccountFault::Account;
        f.message = S(1433);
        return f;
    }
    f = checkNames(rec);
    if (!f.ok())
        return f;
    // Blank balance text keeps the stored balance, giving a difference of 0 and no entry.
    std::optional<Money> wanted = stored.balance;
    if (!balanceText.trimmed().isEmpty()) {
        wanted = readAmount(balanceText, f);
        if (!wanted)
            return f;
    }
    // The difference must itself be an amount (the adjustment entry holds it).
    qint64 diff = 0;
    // The builtin returns true when the raw subtraction overflows qint64. Otherwise diff holds it;
    // for example, stored 100.00 and wanted 80.00 give an entry of -20.00.
    if (__builtin_sub_overflow(wanted->raw(), stored.balance.raw(), &diff)) {
        f.field = AccountFault::Amount;
        f.message = S(1420);
        return f;
    }
    // The difference, not the wanted balance, is checked, since the difference is what the entry
    // holds.
    if (const int problem = rowAmountProblem(Money::fromRaw(diff), false)) {
        f.field = AccountFault::Amount;
        f.message = S(problem);
        return f;
    }
    return refusedBeyondRange([&] {
        Transaction tx(conn_);
        Posting posting(conn_);
        Statement upd = conn_.prepare(QStringLiteral(
            "update BankType set BankName=:name,ShortName=:short,Owner=:owner,Iskzf=:pay,Beactive=:active "
            "where BankId=:id"));
        upd.bind(QStringLiteral("name"), rec.bankName.trimmed())
            .bind(QStringLiteral("short"), rec.shortName.trimmed())
            .bind(QStringLiteral("owner"), rec.ownerId)
            .bind(QStringLiteral("pay"), rec.mayPay)
            .bind(QStringLiteral("active"), rec.active)
            .bind(QStringLiteral("id"), rec.bankId);
        upd.exec();
        // A change of names, owner or flags alone writes no entry.
        if (diff != 0)
            writeAdjustment(posting, rec.bankId, rec.ownerId, Money::fromRaw(diff), date, 1424);
        posting.finish();
        tx.commit();
        return f;
    });
}

AccountFault AccountBook::remove(const QString &bankId)
{
    AccountFault f;
    // The field is set first so both refusals focus the account; success returns a default fault
    // whose field is None.
    f.field = AccountFault::Account;
    // The cash account is refused by id before its entries are counted.
    if (bankId == kCashAccountId) {
        f.message = S(1422);
        return f;
    }
    if (entryCount(bankId) > 0) {
        f.message = S(1421);
        return f;
    }
    Statement del = conn_.prepare(QStringLiteral("delete from BankType where BankId=:id"));
    del.bind(QStringLiteral("id"), bankId);
    del.exec();
    return {};
}

} // namespace castrel
