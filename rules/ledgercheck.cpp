// The ledger's invariants (see ledgercheck.h).
#include "ledgercheck.h"

#include "stringtable.h"

namespace castrel {

QString LedgerDifference::text() const
{
    // A blank name gives just the key, otherwise the trimmed name follows in brackets, as in A1
    // (Cash). The difference is stored minus expected, so it is positive when the stored balance
    // is higher.
    const QString who = name.isEmpty() ? key : QStringLiteral("%1 (%2)").arg(key, name.trimmed());
    return QStringLiteral("%1 %2: stored %3, entries give %4 (difference %5)")
        .arg(what, who, stored.toString(), expected.toString(), (stored - expected).toString());
}

namespace {

void collect(Connection &conn, const QString &sql, const QString &what, QVector<LedgerDifference> &out,
             const QString &y = QString(), const QString &m = QString())
{
    Statement q = conn.prepare(sql);
    // Only the budget query uses :y and :m; the other queries have no parameters and bind nothing.
    if (q.hasParameter(QStringLiteral("y"))) {
        q.bind(QStringLiteral("y"), y);
        q.bind(QStringLiteral("m"), m);
    }
    // Each query must return key, name, stored and expected in columns 0 to 3; every returned row
    // is one difference.
    while (q.next())
        out.push_back({what, q.text(0), q.text(1), q.money(2), q.money(3)});
}

} // namespace

QVector<LedgerDifference> checkLedger(Connection &conn)
{
    // Results keep query order: account, entries without account, borrow, loan, loan rest, budget;
    // each query but the second orders its rows by key.
    QVector<LedgerDifference> out;
    // Each query yields key, name, stored, expected for the rows that differ.
    collect(conn, QStringLiteral(
        "select a.BankId,a.ShortName,coalesce(a.RMoney,0),coalesce(e.je,0) from BankType a left join"
        " (select BankId,sum(case when RecordId like 'XFH%' then -RMoney else RMoney end) as je"
        "  from consume_record group by BankId) e on e.BankId=a.BankId"
        " where coalesce(a.RMoney,0)<>coalesce(e.je,0) order by a.BankId"), QStringLiteral("account"), out);
    // Entries on accounts that do not exist move no balance at all.
    collect(conn, QStringLiteral(
        "select c.BankId,'',0,sum(case when c.RecordId like 'XFH%' then -c.RMoney else c.RMoney end)"
        " from consume_record c where not exists (select 1 from BankType a where a.BankId=c.BankId)"
        " group by c.BankId having sum(case when c.RecordId like 'XFH%' then -c.RMoney else c.RMoney end)<>0"),
        QStringLiteral("entries without account"), out);
    // The left join makes an account with no JRH entries expect 0, so any nonzero Borrow there is
    // reported.
    collect(conn, QStringLiteral(
        "select a.BankId,a.ShortName,coalesce(a.Borrow,0),coalesce(e.je,0) from BankType a left join"
        " (select BankId,sum(coalesce(Rye,0)) as je from consume_record where RecordId like 'JRH%' group by BankId) e"
        " on e.BankId=a.BankId where coalesce(a.Borrow,0)<>coalesce(e.je,0) order by a.BankId"),
        QStringLiteral("borrow"), out);
    collect(conn, QStringLiteral(
        "select a.BankId,a.ShortName,coalesce(a.Loan,0),coalesce(e.je,0) from BankType a left join"
        " (select BankId,sum(coalesce(Rye,0)) as je from consume_record where RecordId like 'JCH%' group by BankId) e"
        " on e.BankId=a.BankId where coalesce(a.Loan,0)<>coalesce(e.je,0) order by a.BankId"),
        QStringLiteral("loan"), out);
    // A JRH or JCH entry's Rye must equal its RMoney plus the RMoney of all HJR and HJC entries
    // whose TreeNodeID names it.
    collect(conn, QStringLiteral(
        "select l.RecordId,l.RecordType,coalesce(l.Rye,0),coalesce(l.RMoney,0)+coalesce(p.je,0)"
        " from consume_record l left join (select TreeNodeID,sum(RMoney) as je from consume_record"
        "  where RecordId like 'HJR%' or RecordId like 'HJC%' group by TreeNodeID) p on p.TreeNodeID=l.RecordId"
        " where (l.RecordId like 'JRH%' or l.RecordId like 'JCH%')"
        " and coalesce(l.Rye,0)<>coalesce(l.RMoney,0)+coalesce(p.je,0) order by l.RecordId"),
        QStringLiteral("loan rest"), out);
    // Months are matched as text: year, string 309, month and string 310 are joined into the key
    // compared with BdgMonth. Expenses with no budget row are not reported, as the join starts
    // from ZCbudget.
    collect(conn, QStringLiteral(
        "select b.BdgMonth||'/'||b.BdgType||'/'||b.BdgMan,'',coalesce(b.UseJe,0),coalesce(e.je,0) from ZCbudget b"
        " left join (select TreeNodeID,Customer,CStr(Year(Rdate))||:y||CStr(Month(Rdate))||:m as BdgMonth,"
        "  sum(RMoney) as je from consume_record where RecordId like 'XFH%'"
        "  group by TreeNodeID,Customer,CStr(Year(Rdate))||:y||CStr(Month(Rdate))||:m) e"
        " on e.TreeNodeID=b.BdgType and e.Customer=b.BdgMan and e.BdgMonth=b.BdgMonth"
        " where coalesce(b.UseJe,0)<>coalesce(e.je,0) order by b.BdgMonth,b.BdgType,b.BdgMan"),
        QStringLiteral("budget"), out, S(309), S(310));
    return out;
}

} // namespace castrel
