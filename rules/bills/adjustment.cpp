// Changing a balance adjustment (see adjustment.h).
#include "adjustment.h"

#include "daywrite.h"
#include "entrykinds.h"
#include "moneyguard.h"
#include "stringtable.h"

namespace castrel {

bool isAdjustmentId(const QString &recordId)
{
    const EntryKind *k = entryKindOf(recordId);
    return k && k->role == EntryRole::Adjustment;
}

std::optional<AdjustmentEntry> readAdjustment(Connection &conn, const QString &recordId)
{
    if (!isAdjustmentId(recordId))
        return std::nullopt;
    Statement q = conn.prepare(QStringLiteral(
        "select a.RecordId,a.Rdate,a.RMoney,a.BankId,coalesce(b.ShortName,''),coalesce(c.username,'')"
        " from consume_record a left join BankType b on a.BankId=b.BankId left join UserDoc c on a.Customer=c.userid"
        " where a.RecordId=:id order by a.sn limit 1"));
    q.bind(QStringLiteral("id"), recordId);
    if (!q.next())
        return std::nullopt;
    return AdjustmentEntry{q.text(0), QDate::fromString(q.text(1).left(10), QStringLiteral("yyyy-MM-dd")),
                           q.money(2), q.text(3), q.text(4), q.text(5)};
}

bool adjustEntry(Connection &conn, const QString &recordId, const QDate &newDate, Money newAmount)
{
    if (!isAdjustmentId(recordId))
        return false;
    Transaction tx(conn);
    MoneyGuard guard(conn);
    Statement old = conn.prepare(QStringLiteral(
        "select coalesce(RMoney,0),BankId from consume_record where RecordId=:id order by sn limit 1"));
    old.bind(QStringLiteral("id"), recordId);
    if (!old.next())
        throw WriteRefused(S(2308));
    const Money before = old.money(0);
    const QString bankId = old.text(1);
    // A changed amount must be one a row may carry; a date-only change
    // writes back what is stored and moves the balance by 0.
    if (newAmount != before)
        requireRowAmount(newAmount, false, -1, QStringLiteral("amount"));
    old.reset();
    Statement entry = conn.prepare(QStringLiteral(
        "update consume_record set RDate=:RDate,RMoney=:RMoney where RecordId=:RecordId "));
    entry.bind(QStringLiteral("RDate"), newDate.toString(QStringLiteral("yyyy-MM-dd")))
        .bind(QStringLiteral("RMoney"), newAmount)
        .bind(QStringLiteral("RecordId"), recordId);
    entry.exec();
    Statement bank = conn.prepare(QStringLiteral(
        "update BankType set RMoney=coalesce(RMoney,0)+:RMoney where BankId=:BankId "));
    bank.bind(QStringLiteral("RMoney"), checkedAdd(newAmount, checkedNeg(before, 1101), 1101)).bind(QStringLiteral("BankId"), bankId);
    bank.exec();
    guard.release();
    tx.commit();
    return true;
}

} // namespace castrel
