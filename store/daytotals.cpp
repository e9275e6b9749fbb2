/*
 * Builds the SQL that creates and maintains the summary tables DayTotal, DayPersonTotal and
 * DayNodeTotal over consume_record. Each create function first makes its table, then fills it with
 * one grouped insert from the existing ledger rows. It then installs insert, delete and update
 * triggers whose bodies come from moveStatements or nodeMoveStatements. An update trigger first
 * takes back the old row and then adds the new one, so any change moves its amount from one total
 * row to another. The fill and its triggers use the same row conditions, so filled and
 * trigger-kept totals agree. dayTotalsSelect reads the day rows back.
 */
#include "daytotals.h"

#include "entrykinds.h"

namespace castrel {

namespace {

// One side of a trigger: add (sign "+") or take back (sign "-") the row r
// ("new" or "old") in both tables.
QStringList moveStatements(const QString &r, const QChar sign)
{
    // A null RecordId has a null substr, which is turned into '', so the NOT NULL Kind key always
    // has a value; for example, 'SRH0012' gives 'SRH'.
    const QString kind = QStringLiteral("coalesce(substr(%1.RecordId,1,3),'')").arg(r);
    // A null amount adds 0 to je, while nn leaves it out; a day with only null amounts keeps nn at
    // 0.
    const QString amount = QStringLiteral("coalesce(%1.RMoney,0)").arg(r);
    const QString positive = QStringLiteral("(case when %1.RMoney>0 then %1.RMoney else 0 end)").arg(r);
    // The same condition as the fill's where clause; rows without a date or a person are neither
    // added nor taken back.
    const QString when = QStringLiteral("%1.Rdate is not null and %1.Customer is not null").arg(r);
    QStringList out;
    if (sign == QLatin1Char('+')) {
        // This is an upsert: a day's first entry inserts n=1, and later entries add to that row.
        // For example, amounts 5 and null on one day give je 5, n 2, nn 1, jePos 5, nPos 1.
        out << QStringLiteral(
                   "insert into DayTotal(Kind,Rdate,je,n,nn,jePos,nPos)"
                   " select %1,%2.Rdate,%3,1,%2.RMoney is not null,%4,coalesce(%2.RMoney>0,0) where %5"
                   " on conflict(Kind,Rdate) do update set je=je+excluded.je,n=n+1,nn=nn+excluded.nn,"
                   "jePos=jePos+excluded.jePos,nPos=nPos+excluded.nPos")
                   .arg(kind, r, amount, positive, when)
            << QStringLiteral(
                   "insert into DayPersonTotal(Kind,Customer,Rdate,je,n,nn,jePos,nPos)"
                   " select %1,%2.Customer,%2.Rdate,%3,1,%2.RMoney is not null,%4,coalesce(%2.RMoney>0,0) where %5"
                   " on conflict(Kind,Customer,Rdate) do update set je=je+excluded.je,n=n+1,nn=nn+excluded.nn,"
                   "jePos=jePos+excluded.jePos,nPos=nPos+excluded.nPos")
                   .arg(kind, r, amount, positive, when);
        return out;
    }
    // Mirrors the add side term by term, so adding and then taking back a row leaves every column
    // as it was.
    const QString take = QStringLiteral(
        "je=je-%1,n=n-1,nn=nn-(%2.RMoney is not null),jePos=jePos-%3,nPos=nPos-coalesce(%2.RMoney>0,0)")
                             .arg(amount, r, positive);
    // The update carries the when condition, so a row that was never counted is never taken back.
    out << QStringLiteral("update DayTotal set %1 where Kind=%2 and Rdate=%3.Rdate and %4")
               .arg(take, kind, r, when)
        << QStringLiteral("delete from DayTotal where Kind=%1 and Rdate=%2.Rdate and n<=0").arg(kind, r)
        << QStringLiteral("update DayPersonTotal set %1 where Kind=%2 and Customer=%3.Customer and Rdate=%3.Rdate and %4")
               .arg(take, kind, r, when)
        << QStringLiteral("delete from DayPersonTotal where Kind=%1 and Customer=%2.Customer and Rdate=%2.Rdate and n<=0")
               .arg(kind, r);
    return out;
}

QString trigger(const QString &name, const QString &event, const QStringList &body)
{
    // SQLite triggers fire once per row; each statement of the body ends with ";" before "end".
    return QStringLiteral("create trigger %1 after %2 on consume_record begin %3; end")
        .arg(name, event, body.join(QStringLiteral("; ")));
}

QString refill(const QString &table, const QString &personColumns)
{
    // personColumns is either "" or "Customer,". It goes into both the column list and the group
    // by, so with "Customer," the grouping becomes 1,Customer,Rdate; "1" is the Kind expression.
    return QStringLiteral(
               "insert into %1(Kind,%2Rdate,je,n,nn,jePos,nPos)"
               " select coalesce(substr(RecordId,1,3),''),%2Rdate,sum(coalesce(RMoney,0)),count(*),count(RMoney),"
               "sum(case when RMoney>0 then RMoney else 0 end),sum(coalesce(RMoney>0,0)) from consume_record"
               " where Rdate is not null and Customer is not null group by 1,%3Rdate")
        .arg(table, personColumns, personColumns);
}

} // namespace

void createDayTotals(Connection &conn)
{
    conn.exec(QStringLiteral(
        "create table DayTotal (Kind TEXT NOT NULL, Rdate NOT NULL, je INTEGER, n INTEGER, nn INTEGER,"
        " jePos INTEGER, nPos INTEGER, primary key (Kind,Rdate))"));
    conn.exec(QStringLiteral(
        "create table DayPersonTotal (Kind TEXT NOT NULL, Customer TEXT NOT NULL COLLATE NOCASE, Rdate NOT NULL,"
        " je INTEGER, n INTEGER, nn INTEGER, jePos INTEGER, nPos INTEGER, primary key (Kind,Customer,Rdate))"));
    // The fill writes only to the total tables, so it fires no ledger trigger and counts each row
    // once.
    conn.exec(refill(QStringLiteral("DayTotal"), QString()));
    conn.exec(refill(QStringLiteral("DayPersonTotal"), QStringLiteral("Customer,")));
    conn.exec(trigger(QStringLiteral("tr_daytotal_insert"), QStringLiteral("insert"),
                      moveStatements(QStringLiteral("new"), QLatin1Char('+'))));
    conn.exec(trigger(QStringLiteral("tr_daytotal_delete"), QStringLiteral("delete"),
                      moveStatements(QStringLiteral("old"), QLatin1Char('-'))));
    // Only columns that change a total, or which row holds it, fire this trigger. For example, an
    // amount changing from 5 to 8 on the same day subtracts 5 and then adds 8.
    conn.exec(trigger(QStringLiteral("tr_daytotal_update"),
                      QStringLiteral("update of RecordId,RMoney,Rdate,Customer"),
                      moveStatements(QStringLiteral("old"), QLatin1Char('-'))
                          + moveStatements(QStringLiteral("new"), QLatin1Char('+'))));
}

namespace {
// The kinds the category analysis sums: income and expense.
QString analysedKinds()
{
    // The two prefixes come back quoted and comma-separated, ready for an "in (...)" list.
    return QStringLiteral("'%1','%2'").arg(entryKindOf(EntryRole::Income).prefix, entryKindOf(EntryRole::Expense).prefix);
}

// One side of a node-total trigger: add (sign "+") or take back ("-") the
// row r ("new" or "old").
QStringList nodeMoveStatements(const QString &r, const QChar sign)
{
    // These three values match the Kind, TreeNodeID and Rdate columns of the insert, with ''
    // standing for no category.
    const QString key = QStringLiteral("coalesce(substr(%1.RecordId,1,3),''),coalesce(%1.TreeNodeID,''),%1.Rdate").arg(r);
    // A null RecordId makes the "in" test null, and the row is then left out.
    const QString when = QStringLiteral("%1.Rdate is not null and %1.Customer is not null and %1.BankId is not null"
                                        " and substr(%1.RecordId,1,3) in (%2)").arg(r, analysedKinds());
    if (sign == QLatin1Char('+'))
        return {QStringLiteral("insert into DayNodeTotal(Kind,TreeNodeID,Rdate,je,n,nn)"
                               " select %1,coalesce(%2.RMoney,0),1,%2.RMoney is not null where %3"
                               " on conflict(Kind,TreeNodeID,Rdate) do update set je=je+excluded.je,n=n+1,nn=nn+excluded.nn")
                    .arg(key, r, when)};
    // Uses the same coalesce expressions as the key, so the update and delete find the row the
    // insert made.
    const QString match = QStringLiteral("Kind=coalesce(substr(%1.RecordId,1,3),'') and TreeNodeID=coalesce(%1.TreeNodeID,'')"
                                         " and Rdate=%1.Rdate").arg(r);
    return {QStringLiteral("update DayNodeTotal set je=je-coalesce(%1.RMoney,0),n=n-1,nn=nn-(%1.RMoney is not null)"
                           " where %2 and %3").arg(r, match, when),
            QStringLiteral("delete from DayNodeTotal where %1 and n<=0").arg(match)};
}
} // namespace

void createDayNodeTotals(Connection &conn)
{
    conn.exec(QStringLiteral(
        "create table DayNodeTotal (Kind TEXT NOT NULL, TreeNodeID TEXT NOT NULL COLLATE NOCASE, Rdate NOT NULL,"
        " je INTEGER, n INTEGER, nn INTEGER, primary key (Kind,TreeNodeID,Rdate))"));
    // The same conditions and grouping as the trigger's when and key, so filled rows and
    // trigger-kept rows line up.
    conn.exec(QStringLiteral(
        "insert into DayNodeTotal(Kind,TreeNodeID,Rdate,je,n,nn)"
        " select coalesce(substr(RecordId,1,3),''),coalesce(TreeNodeID,''),Rdate,sum(coalesce(RMoney,0)),count(*),"
        "count(RMoney) from consume_record where Rdate is not null and Customer is not null and BankId is not null"
        " and substr(RecordId,1,3) in (%1) group by 1,2,Rdate").arg(analysedKinds()));
    conn.exec(trigger(QStringLiteral("tr_daynodetotal_insert"), QStringLiteral("insert"),
                      nodeMoveStatements(QStringLiteral("new"), QLatin1Char('+'))));
    conn.exec(trigger(QStringLiteral("tr_daynodetotal_delete"), QStringLiteral("delete"),
                      nodeMoveStatements(QStringLiteral("old"), QLatin1Char('-'))));
    conn.exec(trigger(QStringLiteral("tr_daynodetotal_update"),
                      QStringLiteral("update of RecordId,RMoney,Rdate,Customer,BankId,TreeNodeID"),
                      nodeMoveStatements(QStringLiteral("old"), QLatin1Char('-'))
                          + nodeMoveStatements(QStringLiteral("new"), QLatin1Char('+'))));
}

QString dayTotalsSelect(const QString &kind, bool everyone, bool positiveOnly)
{
    // Without positiveOnly, a day whose amounts were all null reports null, not 0. With
    // positiveOnly, days that have no positive amount are filtered out by nPos>0.
    const QString value = positiveOnly ? QStringLiteral("jePos") : QStringLiteral("case when nn>0 then je end");
    // The result columns are named MDate and MValue. Per-person rows need :userid bound by the
    // caller, and the match is NOCASE through the column's collation.
    return QStringLiteral("Format(Rdate,'yyyy-mm-dd') as MDate, %1 as MValue from %2 where Kind='%3'%4%5")
        .arg(value, everyone ? QStringLiteral("DayTotal") : QStringLiteral("DayPersonTotal"), kind,
             everyone ? QString() : QStringLiteral(" and Customer=:userid"),
             positiveOnly ? QStringLiteral(" and nPos>0") : QString());
}

} // namespace castrel
