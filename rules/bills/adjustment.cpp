// Changing a balance adjustment (see adjustment.h).
#include "adjustment.h"

#include "ledgernotice.h"

#include "daywrite.h"
#include "entrykinds.h"
#include "posting.h"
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
    Posting posting(conn);
    Statement old = conn.prepare(QStringLiteral(
        "select coalesce(RMoney,0),BankId,Rdate,userid,Customer from consume_record where RecordId=:id order by sn limit 1"));
    old.bind(QStringLiteral("id"), recordId);
    if (!old.next())
        throw WriteRefused(S(2308));
    const Money before = old.money(0);
    const QString bankId = old.text(1);
    const QDate oldDate = QDate::fromString(old.text(2).left(10), QStringLiteral("yyyy-MM-dd"));
    const QString person = old.text(4);
    old.reset();
    // A changed amount must be one a row may carry; a date-only change
    // writes back what is stored and moves the balance by 0.
    if (newAmount != before)
        requireRowAmount(newAmount, false, -1, QStringLiteral("amount"));

    // The entry as stored, kept aside with its own sn so that it keeps its
    // place among the day's entries; taken back; written again with its new
    // date and amount; posted anew.
    Statement keep = conn.prepare(QStringLiteral(
        "create temp table tmp_adj as select * from consume_record where RecordId=:id order by sn limit 1"));
    keep.bind(QStringLiteral("id"), recordId);
    keep.exec();
    const DayScope one{.prefix = entryKindOf(EntryRole::Adjustment).prefix,
                       .day = oldDate,
                       .userPattern = QStringLiteral("%"),
                       .recordFilter = recordId};
    posting.takeBack(one);
    {
        // (Read and let go before the table below is dropped.)
        Statement left = conn.prepare(QStringLiteral("select count(*) from consume_record where RecordId=:id"));
        left.bind(QStringLiteral("id"), recordId);
        if (left.next() && left.integer(0) > 0)
            throw DbError(QStringLiteral("the adjustment %1 is not stored as an entry of its day").arg(recordId));
    }
    Statement entry = conn.prepare(QStringLiteral("update temp.tmp_adj set RDate=:RDate,RMoney=:RMoney"));
    entry.bind(QStringLiteral("RDate"), newDate.toString(QStringLiteral("yyyy-MM-dd")))
        .bind(QStringLiteral("RMoney"), newAmount);
    entry.exec();
    conn.exec(QStringLiteral("insert into consume_record select * from temp.tmp_adj"));
    conn.exec(QStringLiteral("drop table temp.tmp_adj"));
    posting.apply({.recordId = recordId, .amount = newAmount, .bankId = bankId, .personId = person, .date = newDate});
    posting.finish();
    tx.commit();
    LedgerNotice::entriesChanged();
    return true;
}

} // namespace castrel
