// The ledger's invariants (see ledgercheck.h). Every statement is built from
// the entry-kinds table; none names a prefix's meaning itself.
#include "ledgercheck.h"

#include "entrykinds.h"
#include "stringtable.h"

#include <QStringList>
#include <functional>

namespace castrel {

namespace {

// Amounts with parts of a cent are shown with all four decimals.
QString amountText(__int128 raw)
{
    return Money::formatCount(raw, raw % 100 == 0 ? 2 : 4);
}

// SQL for the text of an integer count of ten-thousandths as amountText
// writes it: "0.01", "-25.00", "-0.0005".
QString amountSqlText(const QString &x)
{
    // Put together without arg(): the text holds SQL's % operator.
    const QString v = QLatin1Char('(') + x + QLatin1Char(')');
    return QStringLiteral("(case when typeof(") + v + QStringLiteral(")<>'integer' then quote(") + v
        + QStringLiteral(") else (case when ") + v + QStringLiteral("<0 and ") + v + QStringLiteral("/10000=0 then '-' else '' end)||(")
        + v + QStringLiteral("/10000)||'.'||case when ") + v + QStringLiteral("%100=0 then substr('0'||abs(") + v
        + QStringLiteral("%10000/100),-2) else substr('000'||abs(") + v + QStringLiteral("%10000),-4) end end)");
}

// The quoted prefixes of the kinds for which which() holds: "'XFH','SRH'";
// "''" when there is none, so that "x IN (...)" stays valid and false.
QString prefixes(const std::function<bool(const EntryKind &)> &which)
{
    QStringList out;
    for (const EntryKind &k : entryKinds())
        if (which(k))
            out << QStringLiteral("'%1'").arg(k.prefix);
    return out.isEmpty() ? QStringLiteral("''") : out.join(QLatin1Char(','));
}

// "(c.RecordId like 'JRH%' or ...)": a kind's entries through the id index.
QString idLike(const QString &column, const std::function<bool(const EntryKind &)> &which)
{
    QStringList out;
    for (const EntryKind &k : entryKinds())
        if (which(k))
            out << QStringLiteral("%1 like '%2%'").arg(column, k.prefix);
    return out.isEmpty() ? QStringLiteral("0") : QLatin1Char('(') + out.join(QStringLiteral(" or ")) + QLatin1Char(')');
}

QString kindOf(const QString &alias) { return QStringLiteral("substr(%1.RecordId,1,3)").arg(alias); }

// The two partial sums of an expression: no sum of them can overflow.
QString wideSum(const QString &expr)
{
    return QStringLiteral("sum((%1)>>24),sum((%1)&16777215)").arg(expr);
}

QString quoted(const QString &text)
{
    return QLatin1Char('\'') + QString(text).replace(QLatin1Char('\''), QStringLiteral("''")) + QLatin1Char('\'');
}

// A stock-linked entry moves its stock item: a stock id, no settlement and
// not an advance (a null flag is no). The first term matches the partial
// index of stock-linked entries.
QString stockRow(const QString &c)
{
    return QStringLiteral("%1.Stockid<>' ' and trim(%1.Stockid)<>'' and trim(coalesce(%1.TypeId,''))=''"
                          " and coalesce(%1.usuf,0)=0 and %2 in (%3)")
        .arg(c, kindOf(c), prefixes([](const EntryKind &k) { return k.stock != StockMove::None; }));
}

// An amount column as text: "-1234.50", four decimals when it has parts
// of a cent (no step can overflow, whatever the value).
QString amountSql(const QString &x)
{
    return QStringLiteral("(case when %1<0 then '-' else '' end||abs(%1/10000)||'.'||case when %1%100=0"
                          " then substr('00'||(abs(%1%10000)/100),-2) else substr('0000'||abs(%1%10000),-4) end)")
        .arg(x);
}

QString purchases() { return prefixes([](const EntryKind &k) { return k.stock == StockMove::Purchase; }); }
QString sales() { return prefixes([](const EntryKind &k) { return k.stock == StockMove::Sale; }); }

QVector<LedgerCheck> buildChecks()
{
    using F = LedgerCheck::Form;
    QVector<LedgerCheck> checks;

    checks.push_back({QStringLiteral("duplicate id"), F::Finding, QStringLiteral(
        "select RecordId,'','entry id used by '||count(*)||' entries' from consume_record"
        " where RecordId is not null group by RecordId having count(*)>1"
        " union all select BankId,'','account id used by '||count(*)||' accounts' from BankType"
        " group by BankId having count(*)>1"
        " union all select userid,'','person id used by '||count(*)||' persons' from UserDoc"
        " group by userid having count(*)>1"
        " union all select fixedid,'','open item id used by '||count(*)||' items' from fixedsz"
        " group by fixedid having count(*)>1")});

    checks.push_back({QStringLiteral("entry"), F::Finding, QStringLiteral(
        "select RecordId,RecordType,case"
        " when typeof(RMoney) not in ('integer','null') then 'amount '||quote(RMoney)||' is not a whole number of ten-thousandths'"
        " when typeof(Rye) not in ('integer','null') then 'rest '||quote(Rye)||' is not a whole number of ten-thousandths'"
        " else 'date '||quote(Rdate)||' is not a yyyy-mm-dd text' end"
        " from consume_record where typeof(RMoney) not in ('integer','null') or typeof(Rye) not in ('integer','null')"
        " or Rdate is null or Rdate not glob '[0-9][0-9][0-9][0-9]-[01][0-9]-[0-3][0-9]*'")});

    // Accounts, and entries whose account does not exist (they move no
    // balance at all).
    checks.push_back({QStringLiteral("account"), F::Balance, QString()});
    checks.back().sql = QStringLiteral(
        "select coalesce(a.BankId,e.BankId),"
        // Entries whose account is missing are named (the first five).
        "case when a.BankId is null then (select group_concat(RecordId,', ') from (select RecordId from consume_record x"
        " where x.BankId=e.BankId order by RecordId limit 5))||case when e.n>5 then ' …' else '' end else a.ShortName end,"
        "a.RMoney,e.hi,e.lo,case when a.BankId is null then 'entries without account' end"
        " from BankType a full join (select BankId,sum((%1)>>24) as hi,sum((%1)&16777215) as lo,count(*) as n"
        " from consume_record group by BankId) e on e.BankId=a.BankId")
        .arg(accountAmountSql());

    for (const auto &[total, column] : {std::pair{LoanTotal::Borrow, QStringLiteral("Borrow")},
                                        std::pair{LoanTotal::Loan, QStringLiteral("Loan")}}) {
        const LoanTotal t = total;
        checks.push_back({column.toLower(), F::Balance, QStringLiteral(
            "select a.BankId,a.ShortName,a.%1,e.hi,e.lo from BankType a left join"
            " (select BankId,sum(Rye>>24) as hi,sum(Rye&16777215) as lo from consume_record where %2 group by BankId) e"
            " on e.BankId=a.BankId")
            .arg(column, idLike(QStringLiteral("RecordId"),
                                [t](const EntryKind &k) { return k.isLoan && k.loanTotal == t; }))});
    }

    {
        QStringList parts;
        for (const EntryKind &loan : entryKinds()) {
            if (!loan.isLoan)
                continue;
            const QString p = loan.prefix;
            parts << QStringLiteral(
                "select l.RecordId,l.RecordType,l.Rye,(coalesce(l.RMoney,0)>>24)+coalesce(p.hi,0),"
                "(coalesce(l.RMoney,0)&16777215)+coalesce(p.lo,0) from consume_record l left join"
                " (select TreeNodeID,sum(RMoney>>24) as hi,sum(RMoney&16777215) as lo from consume_record"
                "  where %1 group by TreeNodeID) p on p.TreeNodeID=l.RecordId where l.RecordId like '%2%'")
                .arg(idLike(QStringLiteral("RecordId"), [p](const EntryKind &k) { return k.repays == p; }), p);
        }
        checks.push_back({QStringLiteral("loan rest"), F::Balance, parts.join(QStringLiteral(" union all "))});
    }

    // Transfers: each leg names its partner, which names it back with the
    // negated amount, the two accounts swapped, on the same date.
    {
        QStringList parts;
        for (const EntryKind &k : entryKinds()) {
            if (!k.pairedLegs)
                continue;
            parts << QStringLiteral(
                "select a.RecordId,a.RecordType,case"
                " when p.RecordId is null then 'names '||quote(a.TypeId)||' as its partner, which is no leg of the kind'"
                " when trim(coalesce(p.TypeId,''))<>a.RecordId then 'its partner '||p.RecordId||' names '||quote(p.TypeId)"
                " when coalesce(p.RMoney,0)<>-coalesce(a.RMoney,0) then 'amount '||%3||', its partner '||p.RecordId||' '||%2"
                " when coalesce(p.BankId,'')<>coalesce(a.TreeNodeID,'') or coalesce(p.TreeNodeID,'')<>coalesce(a.BankId,'')"
                "  then 'from '||coalesce(a.BankId,'')||' to '||coalesce(a.TreeNodeID,'')||', its partner '||p.RecordId"
                "||' from '||coalesce(p.BankId,'')||' to '||coalesce(p.TreeNodeID,'')"
                " else 'date '||quote(a.Rdate)||', its partner '||p.RecordId||' '||quote(p.Rdate) end"
                " from consume_record a left join consume_record p on p.RecordId=trim(a.TypeId) and p.RecordId like '%1%'"
                " where a.RecordId like '%1%' and (p.RecordId is null or trim(coalesce(p.TypeId,''))<>a.RecordId"
                " or coalesce(p.RMoney,0)<>-coalesce(a.RMoney,0) or coalesce(p.BankId,'')<>coalesce(a.TreeNodeID,'')"
                " or coalesce(p.TreeNodeID,'')<>coalesce(a.BankId,'') or p.Rdate is not a.Rdate)")
                .arg(k.prefix, amountSql(QStringLiteral("coalesce(p.RMoney,0)")),
                     amountSql(QStringLiteral("coalesce(a.RMoney,0)")));
        }
        checks.push_back({QStringLiteral("transfer pair"), F::Finding, parts.join(QStringLiteral(" union all "))});
    }

    // Repayments: each names (TreeNodeID, as the loan rest recount reads it)
    // a loan of the kind it repays, on its own account.
    {
        QStringList parts;
        for (const EntryKind &k : entryKinds()) {
            if (k.repays.isEmpty())
                continue;
            parts << QStringLiteral(
                "select r.RecordId,r.RecordType,case when l.RecordId is null"
                " then 'repays '||quote(r.TreeNodeID)||', which is no loan %2'"
                " else 'on account '||coalesce(r.BankId,'')||', its loan '||l.RecordId||' on '||coalesce(l.BankId,'') end"
                " from consume_record r left join consume_record l on l.RecordId=r.TreeNodeID and l.RecordId like '%2%'"
                " where r.RecordId like '%1%' and (l.RecordId is null or coalesce(l.BankId,'')<>coalesce(r.BankId,''))")
                .arg(k.prefix, k.repays);
        }
        checks.push_back({QStringLiteral("repayment"), F::Finding, parts.join(QStringLiteral(" union all "))});
    }

    // Each loan's rest lies between 0 and its amount, with the amount's sign.
    {
        const QString amount = QStringLiteral("coalesce(RMoney,0)"), rest = QStringLiteral("coalesce(Rye,0)");
        checks.push_back({QStringLiteral("loan rest range"), F::Finding, QStringLiteral(
            "select RecordId,RecordType,'rest '||%4||' lies outside 0 .. '||%5 from consume_record where %1"
            " and case when %2>=0 then %3<0 or %3>%2 else %3>0 or %3<%2 end")
            .arg(idLike(QStringLiteral("RecordId"), [](const EntryKind &k) { return k.isLoan; }), amount, rest,
                 amountSql(rest), amountSql(amount))});
    }

    // Budgets: each budget row sums its own person's entries of its month
    // through the (person, date) index, so the cost follows the budgets, not
    // the ledger ("+" keeps the engine off the (category, date) index: a
    // category's month holds every person's entries). A month text that the budget check would never build
    // ("2024年03月") matches no entry.
    // A budget's amount is money like every other: a REAL there is named.
    checks.push_back({QStringLiteral("budget"), F::Finding, QStringLiteral(
        "select BdgMonth||'/'||BdgType||'/'||BdgMan,'','budget amount '||quote(BdgJe)"
        "||' is not a whole number of ten-thousandths' from ZCbudget where typeof(BdgJe) not in ('integer','null')")});
    checks.push_back({QStringLiteral("budget"), F::Balance, QStringLiteral(
        "with b as (select rowid as rid,BdgMonth,BdgType,BdgMan,UseJe,"
        " cast(substr(BdgMonth,1,instr(BdgMonth,%1)-1) as integer) as y,"
        " cast(substr(BdgMonth,instr(BdgMonth,%1)+1,instr(BdgMonth,%2)-instr(BdgMonth,%1)-1) as integer) as m"
        " from ZCbudget),"
        " r0 as (select *,substr('0000'||y,-4)||'-'||substr('00'||m,-2)||'-01' as d0 from b),"
        " r as (select *,date(d0,'+1 month') as d1,"
        " (y||%1||m||%2)=BdgMonth as canonical from r0)"
        " select r.BdgMonth||'/'||r.BdgType||'/'||r.BdgMan,'',r.UseJe,sum(c.RMoney>>24),sum(c.RMoney&16777215)"
        " from r left join consume_record c on r.canonical and +c.TreeNodeID=r.BdgType and c.Rdate>=r.d0"
        " and c.Rdate<r.d1 and c.Customer=r.BdgMan and %3 in (%4)"
        " group by r.rid,r.BdgMonth,r.BdgType,r.BdgMan,r.UseJe order by r.BdgMonth,r.BdgType,r.BdgMan")
        .arg(quoted(S(309)), quoted(S(310)), kindOf(QStringLiteral("c")),
             prefixes([](const EntryKind &k) { return k.budget; }))});

    // Stock items: each entry moved its item by the item's own margin,
    // rounded to a whole ten-thousandth one entry at a time.
    const QString margin = QStringLiteral("coalesce(s.mlv,0)");
    const QString cost = QStringLiteral("case when %1 in (%2) then c.RMoney when %1 in (%3)"
                                        " then -round(c.RMoney*(100-%4)/100.0) else 0 end")
                             .arg(kindOf(QStringLiteral("c")), purchases(), sales(), margin);
    const QString stock = QStringLiteral("case when %1 in (%2) then round(c.RMoney*100.0/(100-%4)) when %1 in (%3)"
                                         " then -c.RMoney else 0 end")
                              .arg(kindOf(QStringLiteral("c")), purchases(), sales(), margin);
    for (const auto &[what, column, expr] : {std::tuple{QStringLiteral("stock cost"), QStringLiteral("cbje"), cost},
                                             std::tuple{QStringLiteral("stock amount"), QStringLiteral("kcje"), stock}}) {
        checks.push_back({what, F::Balance, QStringLiteral(
            "select s.Stockid,s.StockName,s.%1,%2 from Stockpile s left join consume_record c"
            " on c.Stockid=s.Stockid and %3 group by s.Stockid")
            .arg(column, wideSum(expr), stockRow(QStringLiteral("c")))});
    }

    // Each stock movement holds what its entry's amount gives at the margin
    // the movement records, each amount rounded to whole cents as the
    // writing rounds it, exactly in integers: a purchase costs the amount
    // and stocks amount * 100 / (100 - margin), a sale stocks the amount and
    // costs amount * (100 - margin) / 100, its margin the rest.
    // (Built by concatenation: amount texts hold "%100", which a further
    // QString::arg would take for a place marker.)
    const QString m = QStringLiteral("(100-coalesce(r.mlv,0))");
    const QString purchaseStock =
        QStringLiteral("((c.RMoney/") + m + QStringLiteral("+CAST(round((c.RMoney-(c.RMoney/") + m + QStringLiteral(")*") + m
        + QStringLiteral(")*1.0/") + m + QStringLiteral(") AS INTEGER))*100)");
    const QString saleCost = QStringLiteral("(((c.RMoney/10000)*") + m
                             + QStringLiteral("+CAST(round((c.RMoney-(c.RMoney/10000)*10000)*") + m
                             + QStringLiteral("/10000.0) AS INTEGER))*100)");
    auto stored = [](const QString &x) {
        return QStringLiteral("case when typeof(") + x + QStringLiteral(")='integer' then ") + amountSql(x)
               + QStringLiteral(" else quote(") + x + QStringLiteral(") end");
    };
    QString movementAmounts;
    for (const auto &[kinds, cost, stock, margin] :
         {std::tuple{purchases(), QStringLiteral("c.RMoney"), purchaseStock, QStringLiteral("0")},
          std::tuple{sales(), saleCost, QStringLiteral("c.RMoney"), QStringLiteral("(c.RMoney-") + saleCost + QLatin1Char(')')}}) {
        movementAmounts +=
            QStringLiteral(" union all select c.RecordId,c.RecordType,'stock movement cost/stock/margin '||") + stored(QStringLiteral("r.cbje"))
            + QStringLiteral("||' / '||") + stored(QStringLiteral("r.kcje")) + QStringLiteral("||' / '||") + stored(QStringLiteral("r.ml"))
            + QStringLiteral("||', its amount '||") + amountSql(QStringLiteral("c.RMoney"))
            + QStringLiteral("||' at margin '||coalesce(r.mlv,0)||' gives '||") + amountSql(cost) + QStringLiteral("||' / '||")
            + amountSql(stock) + QStringLiteral("||' / '||") + amountSql(margin)
            + QStringLiteral(" from consume_record c join Stock_record r on r.RecordId=c.RecordId where ") + stockRow(QStringLiteral("c"))
            + QStringLiteral(" and ") + kindOf(QStringLiteral("c")) + QStringLiteral(" in (") + kinds
            + QStringLiteral(") and (typeof(r.cbje)<>'integer' or typeof(r.kcje)<>'integer' or typeof(r.ml)<>'integer'"
                             " or r.cbje is not ") + cost + QStringLiteral(" or r.kcje is not ") + stock
            + QStringLiteral(" or r.ml is not ") + margin + QLatin1Char(')');
    }
    checks.push_back({QStringLiteral("stock movement"), F::Finding, QStringLiteral(
        "select c.RecordId,c.RecordType,'stock-linked entry without its stock movement' from consume_record c"
        " where %1 and not exists (select 1 from Stock_record r where r.RecordId=c.RecordId)"
        " union all select r.RecordId,r.RecordType,'stock movement without its entry' from Stock_record r"
        " where %2 in (%3) and not exists (select 1 from consume_record c where c.RecordId=r.RecordId and %1)"
        " union all select RecordId,'','entry with '||count(*)||' stock movements' from Stock_record r"
        " where %2 in (%3) group by RecordId having count(*)>1")
        .arg(stockRow(QStringLiteral("c")), kindOf(QStringLiteral("r")),
             prefixes([](const EntryKind &k) { return k.stock != StockMove::None; }))
        + movementAmounts});

    {
        QStringList parts;
        for (const EntryKind &k : entryKinds()) {
            if (k.advanceOffsets.isEmpty())
                continue;
            parts << QStringLiteral(
                "select c.RecordId,c.RecordType,c.Rye,(coalesce(c.RMoney,0)>>24)-coalesce(o.hi,0),"
                "(coalesce(c.RMoney,0)&16777215)-coalesce(o.lo,0) from consume_record c left join"
                " (select TypeId,sum(Rye>>24) as hi,sum(Rye&16777215) as lo from fixedsz where fixedid like '%1%'"
                "  group by TypeId) o on o.TypeId=c.RecordId where c.usuf<>0 and %2='%3'")
                .arg(k.advanceOffsets, kindOf(QStringLiteral("c")), k.prefix);
        }
        checks.push_back({QStringLiteral("advance"), F::Balance, parts.join(QStringLiteral(" union all "))});
    }

    // Contacts: the open items of the contact, plus what its loans,
    // repayments and advances moved (a loan or repayment moves its contact by
    // contactSign * RMoney).
    QStringList contactColumns;
    for (const EntryKind &k : entryKinds())
        for (const QString &c : {k.settledBalance, k.advanceBalance, k.contactBalance})
            if (!c.isEmpty() && !contactColumns.contains(c))
                contactColumns << c;
    for (const QString &col : contactColumns) {
        QStringList itemPrefixes, sources;
        for (const EntryKind &k : entryKinds())
            if (k.settledBalance == col && !itemPrefixes.contains(quoted(k.settles)))
                itemPrefixes << quoted(k.settles);
        if (!itemPrefixes.isEmpty())
            sources << QStringLiteral("select Linkid as Linkid,Rye as v from fixedsz where substr(fixedid,1,3) in (%1)")
                           .arg(itemPrefixes.join(QLatin1Char(',')));
        for (const EntryKind &k : entryKinds()) {
            if (k.contactBalance == col)
                sources << QStringLiteral("select c.Linkid as Linkid,%1*c.RMoney as v from consume_record c"
                                          " where c.Linkid<>' ' and %2='%3'")
                               .arg(k.contactSign).arg(kindOf(QStringLiteral("c")), k.prefix);
            if (k.advanceBalance == col)
                sources << QStringLiteral("select c.Linkid as Linkid,c.Rye as v from consume_record c where c.usuf<>0 and %1='%2'")
                               .arg(kindOf(QStringLiteral("c")), k.prefix);
        }
        checks.push_back({QStringLiteral("contact ") + col, F::Balance, QStringLiteral(
            "select a.Linkid,a.Linkman,a.%1,t.hi,t.lo from AddressList a left join"
            " (select Linkid,sum(v>>24) as hi,sum(v&16777215) as lo from (%2) group by Linkid) t on t.Linkid=a.Linkid")
            .arg(col, sources.join(QStringLiteral(" union all ")))});
    }

    // Settlements name an open item of the kind they settle; open items hold
    // whole amounts.
    {
        QStringList parts;
        for (const EntryKind &k : entryKinds()) {
            if (k.settles.isEmpty())
                continue;
            parts << QStringLiteral(
                "select c.RecordId,c.RecordType,'settles '||quote(c.TypeId)||', which is no open item %1'"
                " from consume_record c where c.TypeId<>' ' and trim(c.TypeId)<>'' and %2='%3'"
                " and not exists (select 1 from fixedsz f where f.fixedid=c.TypeId and f.fixedid like '%1%')")
                .arg(k.settles, kindOf(QStringLiteral("c")), k.prefix);
        }
        parts << QStringLiteral(
            "select fixedid,fixedtype,'remaining amount '||quote(Rye)||' is not a whole number of ten-thousandths'"
            " from fixedsz where typeof(Rye) not in ('integer','null')");
        checks.push_back({QStringLiteral("open item"), F::Finding, parts.join(QStringLiteral(" union all "))});
    }
    // The day totals behind the calendar reminders: each person's day per
    // kind against the entries, and the days against the persons' days.
    // Sums are compared as two halves (hi, lo normalised), so that neither
    // side can overflow. The recount is the left side of each full join and
    // the stored day is looked up by its key (the entries' Rdate compared
    // without its text affinity, as the key column has none), so that the
    // cost follows the days, not days times days.
    const QString sums = QStringLiteral(
        "sum(coalesce(RMoney,0)>>24) as hi,sum(coalesce(RMoney,0)&16777215) as lo,count(*) as n,count(RMoney) as nn,"
        "sum((case when RMoney>0 then RMoney else 0 end)>>24) as phi,"
        "sum((case when RMoney>0 then RMoney else 0 end)&16777215) as plo,sum(case when RMoney>0 then 1 else 0 end) as nPos");
    const QString differs = QStringLiteral(
        " where t.Kind is null or e.Kind is null or t.je>>24<>e.hi+(e.lo>>24) or t.je&16777215<>e.lo&16777215"
        " or t.n<>e.n or t.nn<>e.nn or t.jePos>>24<>e.phi+(e.plo>>24) or t.jePos&16777215<>e.plo&16777215"
        " or t.nPos<>e.nPos");
    const QString says = QStringLiteral("'stored '||coalesce(t.n,0)||' entries summing '||%1||', the ledger holds '"
                                        "||coalesce(e.n,0)||' entries summing '||%2")
                             .arg(amountSqlText(QStringLiteral("coalesce(t.je,0)")),
                                  // A recount beyond what an integer holds is said so. Both
                                  // halves are shifted so that a server's wide sums come back
                                  // as integers, and the amount's text divides as integers do.
                                  QStringLiteral("case when abs(coalesce(e.hi,0))<549755813888 then ")
                                      + amountSqlText(QStringLiteral("coalesce((e.hi<<24)+(e.lo>>0),0)"))
                                      + QStringLiteral(" else 'more than an amount can hold' end"));
    // A total the recount would compare after truncating it (a REAL, a
    // fraction of a ten-thousandth) is named first.
    checks.push_back({QStringLiteral("day total"), F::Finding, QStringLiteral(
        "select Kind||'/'||Customer||'/'||Rdate,'','stored sum '||quote(je)||', of the positive amounts '||quote(jePos)"
        "||': not a whole number of ten-thousandths' from DayPersonTotal"
        " where typeof(je) not in ('integer','null') or typeof(jePos) not in ('integer','null')"
        " union all select Kind||'/'||Rdate,'','stored sum '||quote(je)||', of the positive amounts '||quote(jePos)"
        "||': not a whole number of ten-thousandths' from DayTotal"
        " where typeof(je) not in ('integer','null') or typeof(jePos) not in ('integer','null')")});
    checks.push_back({QStringLiteral("day total"), F::Finding, QStringLiteral(
        "select coalesce(t.Kind,e.Kind)||'/'||coalesce(t.Customer,e.Customer)||'/'||coalesce(t.Rdate,e.Rdate),'',%1"
        " from (select coalesce(substr(RecordId,1,3),'') as Kind,Customer,Rdate,%2"
        " from consume_record where Rdate is not null and Customer is not null group by Customer,Rdate,1) e"
        " full join DayPersonTotal t on t.Kind=e.Kind and t.Customer=e.Customer and t.Rdate=+e.Rdate%3")
        .arg(says, sums, differs)});
    checks.push_back({QStringLiteral("day total"), F::Finding, QStringLiteral(
        "select coalesce(t.Kind,e.Kind)||'/'||coalesce(t.Rdate,e.Rdate),'',%1"
        " from (select Kind,Rdate,sum(je>>24) as hi,sum(je&16777215) as lo,sum(n) as n,"
        " sum(nn) as nn,sum(jePos>>24) as phi,sum(jePos&16777215) as plo,sum(nPos) as nPos from DayPersonTotal"
        " group by Kind,Rdate) e full join DayTotal t on t.Kind=e.Kind and t.Rdate=e.Rdate%2")
        .arg(says, differs)});
    // The day totals behind the category analysis: each category's day of
    // income or expense against the entries with a person and an account.
    checks.push_back({QStringLiteral("day total"), F::Finding, QStringLiteral(
        "select Kind||'/'||TreeNodeID||'/'||Rdate,'','stored sum '||quote(je)"
        "||': not a whole number of ten-thousandths' from DayNodeTotal where typeof(je) not in ('integer','null')")});
    checks.push_back({QStringLiteral("day total"), F::Finding, QStringLiteral(
        "select coalesce(t.Kind,e.Kind)||'/'||coalesce(t.TreeNodeID,e.TreeNodeID)||'/'||coalesce(t.Rdate,e.Rdate),'',%1"
        " from (select coalesce(substr(RecordId,1,3),'') as Kind,coalesce(TreeNodeID,'') as TreeNodeID,Rdate,"
        "sum(coalesce(RMoney,0)>>24) as hi,sum(coalesce(RMoney,0)&16777215) as lo,count(*) as n,count(RMoney) as nn"
        " from consume_record where Rdate is not null and Customer is not null and BankId is not null"
        " and substr(RecordId,1,3) in ('%2','%3') group by 1,2,Rdate) e"
        " full join DayNodeTotal t on t.Kind=e.Kind and t.TreeNodeID=e.TreeNodeID and t.Rdate=+e.Rdate"
        " where t.Kind is null or e.Kind is null or t.je>>24<>e.hi+(e.lo>>24) or t.je&16777215<>e.lo&16777215"
        " or t.n<>e.n or t.nn<>e.nn")
        .arg(says, entryKindOf(EntryRole::Income).prefix, entryKindOf(EntryRole::Expense).prefix)});
    return checks;
}

} // namespace

QString LedgerDifference::text() const
{
    const QString who = name.trimmed().isEmpty() ? key : QStringLiteral("%1 (%2)").arg(key, name.trimmed());
    if (!problem.isEmpty())
        return QStringLiteral("%1 %2: %3").arg(what, who, problem);
    const __int128 diff = __int128(stored.raw()) - expected.raw();
    return QStringLiteral("%1 %2: stored %3, entries give %4 (difference %5)")
        .arg(what, who, amountText(stored.raw()), amountText(expected.raw()), amountText(diff));
}

const QVector<LedgerCheck> &ledgerChecks()
{
    static const QVector<LedgerCheck> checks = buildChecks();
    return checks;
}

QVector<LedgerDifference> runLedgerCheck(Connection &conn, const LedgerCheck &check)
{
    QVector<LedgerDifference> out;
    Statement q = conn.prepare(check.sql);
    const bool named = q.columnCount() > 5;
    while (q.next()) {
        LedgerDifference d;
        d.what = named && !q.isNull(5) ? q.text(5) : check.name;
        d.key = q.text(0);
        d.name = q.text(1);
        if (check.form == LedgerCheck::Form::Finding) {
            d.problem = q.text(2);
            out.push_back(d);
            continue;
        }
        const __int128 expected = (__int128(q.rawInt64(3)) << 24) + q.rawInt64(4);
        const bool expectedFits = expected >= __int128(Money::min().raw()) && expected <= __int128(Money::max().raw());
        if (expectedFits)
            d.expected = Money::fromRaw(qint64(expected));
        const Statement::RawType t = q.rawType(2);
        if (t != Statement::RawType::Integer && t != Statement::RawType::Null) {
            d.problem = QStringLiteral("stored value %1 is not a whole number of ten-thousandths (entries give %2)")
                            .arg(q.text(2), amountText(expected));
        } else if (!expectedFits) {
            d.stored = Money::fromRaw(q.rawInt64(2));
            d.problem = QStringLiteral("entries give %1, beyond the range of an amount (stored %2)")
                            .arg(amountText(expected), amountText(d.stored.raw()));
        } else {
            d.stored = Money::fromRaw(q.rawInt64(2));
            if (d.stored == d.expected)
                continue;
        }
        out.push_back(d);
    }
    return out;
}

QVector<LedgerDifference> checkLedger(Connection &conn)
{
    QVector<LedgerDifference> out;
    for (const LedgerCheck &c : ledgerChecks())
        out += runLedgerCheck(conn, c);
    return out;
}

} // namespace castrel
