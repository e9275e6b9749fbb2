// A small ledger written row by row (no bills: each case states exactly the
// entries it needs), and the query windows' statements as the original
// program wrote them, translated word for word into this engine's dialect.
// The native questions must give what these literal statements give.
#pragma once

#include "db.h"
#include "entrykinds.h"
#include "money.h"
#include "recordbuffer.h"
#include "stringtable.h"

#include <QDate>
#include <QStringList>
#include <QtTest>

namespace castrel::test {

// Writes the rows each case needs into a Connection that it refers to but does not own. next is
// shared by every entry call whatever the prefix, so ids and piaohao values follow the call order
// across the whole ledger.
struct Ledger {
    Connection &c;
    int next = 0;

    void person(const QString &id, const QString &name)
    {
        // UserCode repeats the id; Admin is 0 and query is -1 for every person.
        Statement s = c.prepare(QStringLiteral("insert into UserDoc(userid,UserCode,UserName,Admin,query) values(:id,:id,:n,0,-1)"));
        s.bind(QStringLiteral("id"), id).bind(QStringLiteral("n"), name);
        s.exec();
    }
    // owner: a person id, "" or a null owner (QString()).
    void account(const QString &id, const QString &name, const QString &owner, Money balance = Money())
    {
        // ShortName repeats the name, Borrow and Loan start at 0, and Iskzf and Beactive are -1.
        // Inside buildLedger, the closing update replaces the balance passed here.
        Statement s = c.prepare(QStringLiteral(
            "insert into BankType(BankId,BankName,ShortName,RMoney,Borrow,Loan,Owner,Iskzf,Beactive) values(:id,:n,:n,:m,0,0,:o,-1,-1)"));
        s.bind(QStringLiteral("id"), id).bind(QStringLiteral("n"), name).bind(QStringLiteral("m"), balance);
        // A null QString binds SQL NULL, while an empty non-null one such as "" binds an empty
        // string, so the two owner cases stay distinct.
        if (owner.isNull())
            s.bindNull(QStringLiteral("o"));
        else
            s.bind(QStringLiteral("o"), owner);
        s.exec();
    }
    void node(const QString &tree, const QString &id, const QString &code, const QString &caption)
    {
        // HasChildren is fixed to 否 and Stockid to a single space for every node.
        Statement s = c.prepare(QStringLiteral(
            "insert into TreeStruMx(TreeCode,TreeNodeID,TreeNodeCode,TreeNodeCaption,HasChildren,Stockid) values(:t,:id,:code,:cap,'否',' ')"));
        s.bind(QStringLiteral("t"), tree).bind(QStringLiteral("id"), id).bind(QStringLiteral("code"), code).bind(QStringLiteral("cap"), caption);
        s.exec();
    }
    // An entry as it is stored (expenses positive); the id numbers follow
    // the calls. Returns the id.
    QString entry(const QString &prefix, const QString &date, const QString &amount, const QString &bank,
                  const QString &person, const QString &node = QStringLiteral(" "), const QString &remark = QStringLiteral(" "))
    {
        // next is incremented first and then padded to eight digits. If the third entry written
        // uses prefix XFH, it gets XFH00000003 and piaohao 300.
        const QString id = prefix + QStringLiteral("%1").arg(++next, 8, 10, QLatin1Char('0'));
        // The person fills both userid and Customer; TypeId and Linkid are a single space, and the
        // time is fixed. RecordType is the prefix followed by 类.
        Statement s = c.prepare(QStringLiteral(
            "insert into consume_record(RecordId,RecordType,TypeId,RMoney,BankId,Rdate,Rtime,userid,Customer,TreeNodeID,Remark,Linkid,piaohao)"
            " values(:id,:t,' ',:m,:b,:d,'10:00:00',:p,:p,:n,:r,' ',:k)"));
        s.bind(QStringLiteral("id"), id).bind(QStringLiteral("t"), prefix + QStringLiteral("类"))
            .bind(QStringLiteral("m"), *Money::parse(amount)).bind(QStringLiteral("b"), bank)
            .bind(QStringLiteral("d"), date).bind(QStringLiteral("p"), person).bind(QStringLiteral("n"), node)
            .bind(QStringLiteral("r"), remark).bind(QStringLiteral("k"), QString::number(next * 100));
        s.exec();
        return id;
    }
};

// Wraps a text in single quotes, so q("XFH") gives 'XFH'.
inline QString q(const QString &t) { return QLatin1Char('\'') + t + QLatin1Char('\''); }

// ---- the flow (account and person flow window)
struct LiteralFlow {
    // "%" is the LIKE wildcard, so the defaults match every person and every account.
    QString personId = QStringLiteral("%"), bankId = QStringLiteral("%");
    // Chooses whether the person filter tests the entry's Customer or the account's Owner.
    bool byCustomer = false;
    QStringList excluded;   // kinds of the toggles that are down
    // The first four characters are read as the year and the sixth and seventh as the month, as in
    // "2024-02".
    QString monthKey;       // month detail mode
    // The list is spliced between (' and '), so SRH','XFH becomes in ('SRH','XFH'); a blank list
    // adds no kind filter.
    QString kindList;       // "SRH','XFH"
    QString start, end;     // date range when set
};

// Builds the flow statement as text: one nested iif chain names the weekday, another names the
// kind, and expense amounts are negated. The joins with UserDoc and BankType are inner joins, so
// an entry whose Customer has no UserDoc row drops out. The optional filters follow in a fixed
// order, before the outer left join to AddressList.
inline QString literalFlowSql(const LiteralFlow &f)
{
    QString week;
    for (int d = 1; d <= 7; ++d)
        week += QStringLiteral("iif(Weekday(a.Rdate)=%1,'%2',").arg(d).arg(S(490 + d));
    // One closing parenthesis for each of the seven iif calls opened in the loop.
    week += QStringLiteral("''") + QString(7, QLatin1Char(')')) + QStringLiteral(" as Rweek,");
    QString kind = QStringLiteral("iif([left](RecordId,3)='XFH','%1', ").arg(S(498));
    const QStringList rest = {QStringLiteral("SRH"), QStringLiteral("BCK"), QStringLiteral("BTZ"), QStringLiteral("JCH"),
                              QStringLiteral("JRH"), QStringLiteral("HJC"), QStringLiteral("HJR")};
    const int names[] = {499, 500, 501, 502, 503, 504, 505};
    for (int i = 0; i < rest.size(); ++i)
        kind += QStringLiteral("               iif([left](RecordId,3)='%1','%2',").arg(rest[i], S(names[i]));
    // Eight closing parentheses: one for the XFH test and seven for the rest. A prefix matching
    // none of them takes S(506).
    kind += QStringLiteral("'%1'").arg(S(506)) + QString(8, QLatin1Char(')')) + QStringLiteral(" as sztype, ");
    QString sql = QStringLiteral("select x.RecordId,x.TypeId,x.Rweek,x.Rdate,x.RecordType,x.sztype,x.Rmoney,x.jcje,x.shortname,x.Remark,x.UserName,x.BankId,y.Linkman,x.piaohao  from ( select a.RecordId,a.TypeId,")
                  + week + QStringLiteral(" a.Rdate,a.RecordType,") + kind
                  + QStringLiteral(" iif([left](RecordId,3)='XFH',a.Rmoney*-1,a.Rmoney) as Rmoney, ")
                  + QStringLiteral(" CDbl(0) as jcje,c.shortname,a.Remark,b.UserName,a.BankId,a.Linkid,a.sn,a.piaohao ")
                  + QStringLiteral(" from consume_record a,UserDoc b,BankType c ")
                  + QStringLiteral(" where a.Customer=b.userid and a.BankId=c.BankId and ")
                  + (f.byCustomer ? QStringLiteral("a.Customer like :userid") : QStringLiteral("c.Owner like :userid"))
                  + QStringLiteral(" ");
    // Each excluded kind adds its own <> test on the first three characters of RecordId.
    for (const QString &k : f.excluded)
        sql += QStringLiteral(" and [left](RecordId,3)<>'%1' ").arg(k);
    sql += QStringLiteral(" and a.BankId like :BankId ");
    if (!f.monthKey.isEmpty()) {
        const QString y = f.monthKey.left(4), m = f.monthKey.mid(5, 2);
        // The month's last day comes from QDate, so "2024-02" gives 29 and the range runs from
        // 2024-02-01 to 2024-02-29.
        const int last = QDate(y.toInt(), m.toInt(), 1).daysInMonth();
        // The first arg fills %1 and %2 with the year and month; the second fills %3 with the day,
        // padded to two digits.
        sql += QStringLiteral(" and a.Rdate >= CDate('%1-%2-01') and a.Rdate <= CDate('%1-%2-%3')").arg(y, m).arg(last, 2, 10, QLatin1Char('0'));
    }
    if (!f.kindList.trimmed().isEmpty())
        sql += QStringLiteral(" and [left](RecordId,3) in ('") + f.kindList + QStringLiteral("')");
    // start alone decides whether both date parameters appear; end is used only alongside it.
    if (!f.start.isEmpty())
        sql += QStringLiteral(" and a.Rdate>=:start_rq and a.Rdate<=:end_rq ");
    // The left join keeps entries without an address row, with an empty Linkman. Rows come out by
    // date, then by sn.
    return sql + QStringLiteral(" ) x left join AddressList y on x.Linkid=y.Linkid  order by x.Rdate,x.sn ");
}

// Rows of the literal flow as "RecordId|Rweek|Rdate|sztype|Rmoney|shortname|UserName".
inline QStringList literalFlow(Connection &c, const LiteralFlow &f)
{
    Statement s = c.prepare(literalFlowSql(f));
    s.bind(QStringLiteral("userid"), f.personId).bind(QStringLiteral("BankId"), f.bankId);
    // The date parameters exist only when a start date was set, so otherwise binding them is
    // skipped.
    if (s.hasParameter(QStringLiteral("start_rq")))
        s.bind(QStringLiteral("start_rq"), f.start).bind(QStringLiteral("end_rq"), f.end);
    QStringList rows;
    // Each row becomes one string, so the native result can be compared as a plain list. Amounts
    // go through Money::toString here and in flowRows, so both sides print the same way.
    while (s.next())
        rows << QStringList{s.text(QStringLiteral("RecordId")), s.text(QStringLiteral("Rweek")), s.text(QStringLiteral("Rdate")),
                            s.text(QStringLiteral("sztype")), s.money(QStringLiteral("Rmoney")).toString(),
                            s.text(QStringLiteral("shortname")), s.text(QStringLiteral("UserName"))}.join(QLatin1Char('|'));
    return rows;
}

// Reads the same seven columns in the same order from a buffer, with the date as yyyy-MM-dd, so
// the result compares directly with literalFlow.
inline QStringList flowRows(const RecordBuffer &b)
{
    QStringList rows;
    for (int r = 0; r < b.rowCount(); ++r)
        rows << QStringList{b.text(r, QStringLiteral("RecordId")), b.text(r, QStringLiteral("Rweek")),
                            b.date(r, QStringLiteral("Rdate")).toString(QStringLiteral("yyyy-MM-dd")),
                            b.text(r, QStringLiteral("sztype")), b.money(r, QStringLiteral("Rmoney")).toString(),
                            b.text(r, QStringLiteral("shortname")), b.text(r, QStringLiteral("UserName"))}.join(QLatin1Char('|'));
    return rows;
}

// ---- the monthly table
inline QString monthExpr()
{
    // Builds a month key in SQL from the year, S(309), the two-digit month and S(310). The month
    // is padded by prefixing '00' and keeping the right two characters, so month 3 gives '003' and
    // then '03'.
    return QStringLiteral("CStr(Year(a.Rdate))||'%1'||[right]('00'||CStr(Month(a.Rdate)),2)||'%2'").arg(S(309), S(310));
}

// Six per-kind monthly sums are joined in two halves under union all. The first half keeps every
// month with income, the second every month with expenses, and distinct drops rows the halves give
// alike. A month with transfers only, like February in buildLedger, appears in neither half.
inline QString literalMonthlySql(bool byCustomer)
{
    const QString p = byCustomer ? QStringLiteral("a.Customer") : QStringLiteral("b.Owner");
    // The suffix n makes each subquery's :userid and :BankId names unique, userid1 to userid6, so
    // literalMonthly can bind each one.
    auto m = [&](const char *kind, int n) {
        return QStringLiteral("select %1 as yue, sum(a.RMoney) as RMoney1 from consume_record a,BankType b where a.BankId=b.BankId"
                              " and a.RecordId like '%2%' and %3 like :userid%4 and a.BankId like :BankId%4 group by %1")
            .arg(monthExpr(), QLatin1String(kind), p).arg(n);
    };
    // In the second half, transfer sums join on the income subquery's month, which is null for a
    // month with expenses but no income. Such a month, like April in buildLedger, therefore gets 0
    // for zhuanz even when it has a transfer.
    return QStringLiteral("  select distinct yue1,shouru,zhichu,shouru-zhichu as jieyu,zhuanz from (")
           + QStringLiteral(" select IIF([ISNULL](a.yue),b.yue,a.yue) as yue1,IIF([ISNULL](a.RMoney1),0,a.RMoney1) as shouru,"
                            " IIF([ISNULL](b.RMoney1),0,b.RMoney1) as zhichu,IIF([ISNULL](c.RMoney1),0,c.RMoney1) as zhuanz")
           + QStringLiteral(" from ((%1) a left join (%2) b on a.yue=b.yue) left join (%3) c on a.yue=c.yue").arg(m("SRH", 1), m("XFH", 2), m("BCK", 3))
           + QStringLiteral(" union all")
           + QStringLiteral(" select IIF([ISNULL](d.yue),e.yue,d.yue) as yue1,IIF([ISNULL](d.RMoney1),0,d.RMoney1) as shouru,"
                            " IIF([ISNULL](e.RMoney1),0,e.RMoney1) as zhichu,IIF([ISNULL](f.RMoney1),0,f.RMoney1) as zhuanz")
           + QStringLiteral(" from (%1) f right join ((%2) d right join (%3) e on d.yue=e.yue) on d.yue=f.yue)").arg(m("BCK", 6), m("SRH", 4), m("XFH", 5))
           + QStringLiteral("  where yue1 like :nian order by yue1");
}

// "yue1|shouru|zhichu|jieyu|zhuanz" per row.
inline QStringList literalMonthly(Connection &c, const QString &year, const QString &person, bool byCustomer)
{
    // All six BankId parameters take "%", so only the person narrows the sums; nian is the year
    // followed by "%".
    Statement s = c.prepare(literalMonthlySql(byCustomer));
    for (int n = 1; n <= 6; ++n)
        s.bind(QStringLiteral("userid%1").arg(n), person).bind(QStringLiteral("BankId%1").arg(n), QStringLiteral("%"));
    s.bind(QStringLiteral("nian"), year + QStringLiteral("%"));
    QStringList rows;
    while (s.next())
        rows << QStringList{s.text(0), s.money(1).toString(), s.money(2).toString(), s.money(3).toString(), s.money(4).toString()}
                    .join(QLatin1Char('|'));
    return rows;
}

inline QStringList monthlyRows(const RecordBuffer &b)
{
    QStringList rows;
    for (int r = 0; r < b.rowCount(); ++r)
        rows << QStringList{b.text(r, QStringLiteral("yue1")), b.money(r, QStringLiteral("shouru")).toString(),
                            b.money(r, QStringLiteral("zhichu")).toString(), b.money(r, QStringLiteral("jieyu")).toString(),
                            b.money(r, QStringLiteral("zhuanz")).toString()}.join(QLatin1Char('|'));
    return rows;
}

// ---- the category analysis: "code|sum|percent" per row, largest first
struct LiteralAnalysis {
    // prefix selects the kind by the start of RecordId, and tree is the TreeCode that results are
    // grouped in. code is the category code that prefixTest matches, and cross chooses the
    // grouping node in literalBreakdown.
    QString prefix = QStringLiteral("XFH"), tree = QStringLiteral("consume_type");
    QString code, start, end, person = QStringLiteral("%"), bank = QStringLiteral("%");
    bool cross = false;
};

// Both sides get a leading '#', so the code matches only at the start of a node code. '#0100'
// contains '#01' but not '#00', though '0100' alone contains '00'. An empty code gives '#', which
// is found in every node code.
inline QString prefixTest() { return QStringLiteral("instrB(1,'#'||b.TreeNodeCode,'#'||:c,1) > 0"); }

// Sums the kind's amounts in the date range, under the code, for the person and account filters. A
// missing result row gives a zero Money, and literalBreakdown divides its percentages by this
// total.
inline Money literalTotal(Connection &c, const LiteralAnalysis &a)
{
    Statement s = c.prepare(QStringLiteral(
        "select sum(a.Rmoney) from consume_record a,TreeStruMx b where a.Rdate>=:start_rq and a.Rdate<=:end_rq"
        " and a.TreeNodeID=b.TreeNodeID and a.Customer like :userid and a.BankId like :BankId and a.RecordId like '%1%' and ")
        .arg(a.prefix) + prefixTest());
    s.bind(QStringLiteral("start_rq"), a.start).bind(QStringLiteral("end_rq"), a.end).bind(QStringLiteral("userid"), a.person)
        .bind(QStringLiteral("BankId"), a.bank).bind(QStringLiteral("c"), a.code);
    return s.next() ? s.money(0) : Money();
}

inline QStringList literalBreakdown(Connection &c, const LiteralAnalysis &a)
{
    const Money total = literalTotal(c, a);
    // The divisor is written into the statement as a number: the total's raw value, or
    // Money::kScale when the total is zero, so no row divides by zero. ".0" is appended to make it
    // a decimal literal.
    const QString t = QString::number(total.isZero() ? Money::kScale : total.raw()) + QStringLiteral(".0");
    // With cross, each entry is grouped under its own node b. Otherwise it goes under node c,
    // whose code equals the first len(code)+2 characters of b's code. For code "00", an entry on
    // 0002 groups under 0002, and one booked on 00 itself groups under 00, since the left part of
    // "00" is "00".
    const QString n = a.cross ? QStringLiteral("b") : QStringLiteral("c");
    QString sql = QStringLiteral("select %1.TreeNodeID as typeid,%1.TreeNodeCaption as recordtype,%1.TreeNodeCode, sum(a.Rmoney) as Rmoney,"
                                 "sum(a.Rmoney)/%2*100 as moneyPercent from consume_record a,TreeStruMx b").arg(n, t);
    sql += a.cross ? QStringLiteral(" where a.TreeNodeID=b.TreeNodeID")
                   : QStringLiteral(",TreeStruMx c where a.TreeNodeID=b.TreeNodeID"
                                    " and StrComp([left](b.TreeNodeCode,len(:c)+2) , c.TreeNodeCode,0) = 0 and b.TreeCode=c.TreeCode");
    // The tree test applies to the grouping node, b or c, and ties on the sum are ordered by code.
    sql += QStringLiteral(" and ") + prefixTest()
           + QStringLiteral(" and a.Rdate>= :start_rq and a.Rdate<= :end_rq and a.Customer like :userid and a.BankId like :BankId")
           + QStringLiteral(" and a.RecordId like '%1%' and %2.TreeCode='%3'").arg(a.prefix, n, a.tree)
           + QStringLiteral(" group by %1.TreeNodeID,%1.TreeNodeCaption,%1.TreeNodeCode order by sum(a.Rmoney) desc, %1.TreeNodeCode").arg(n);
    Statement s = c.prepare(sql);
    s.bind(QStringLiteral("start_rq"), a.start).bind(QStringLiteral("end_rq"), a.end).bind(QStringLiteral("userid"), a.person)
        .bind(QStringLiteral("BankId"), a.bank).bind(QStringLiteral("c"), a.code);
    QStringList rows;
    while (s.next())
        rows << QStringLiteral("%1|%2|%3").arg(s.text(2), s.money(3).toString(), QString::number(s.real(4), 'f', 6));
    return rows;
}

// Monthly sums of one kind within a tree, using the same month key as the monthly table; the
// category code plays no part here.
inline QStringList literalAnalysisMonths(Connection &c, const LiteralAnalysis &a)
{
    Statement s = c.prepare(QStringLiteral(
        "select %1 as month,sum(a.Rmoney) as Rmoney from consume_record a,TreeStruMx b where a.TreeNodeID=b.TreeNodeId"
        " and a.Rdate>=:start_rq and a.Rdate<=:end_rq and a.Customer like :userid and a.BankId like :BankId"
        " and a.RecordId like '%2%' and b.TreeCode='%3' group by %1 order by %1").arg(monthExpr(), a.prefix, a.tree));
    s.bind(QStringLiteral("start_rq"), a.start).bind(QStringLiteral("end_rq"), a.end).bind(QStringLiteral("userid"), a.person)
        .bind(QStringLiteral("BankId"), a.bank);
    QStringList rows;
    while (s.next())
        rows << s.text(0) + QLatin1Char('|') + s.money(1).toString();
    return rows;
}

// ---- the ledger the query tests read
inline const QString kCash = QStringLiteral("BAK00000001");
inline const QString kCard = QStringLiteral("BAK00000002");   // owned by 张伟
inline const QString kCredit = QStringLiteral("BAK00000003"); // no owner at all (null)
inline const QString kZhang = QStringLiteral("HRH00000002");
inline const QString kLi = QStringLiteral("HRH00000003");
// No person row is written for this id, so its entries find no UserDoc match.
inline const QString kGone = QStringLiteral("HRH00000009");   // deleted: entries remain

// Returns an empty QString when no node has that code in the tree.
inline QString nodeId(Connection &c, const QString &tree, const QString &code)
{
    // Codes compare exactly: "000A" and "000a" are two nodes.
    Statement s = c.prepare(QStringLiteral("select TreeNodeID from TreeStruMx where TreeCode=:t and TreeNodeCode=:c collate binary"));
    s.bind(QStringLiteral("t"), tree).bind(QStringLiteral("c"), code);
    return s.next() ? s.text(0) : QString();
}

// The ledger every case reads. Expense tree: 00 燃油能源 {0000 加油, 0001 充电,
// 0002 车用尿素, 000A, 000a}, 01 保养维修 {...}; income tree 00 {0000, 0001}.
inline void buildLedger(Connection &c)
{
    // Entries are numbered from 1 in the order of the calls below.
    Ledger l{c};
    l.person(kZhang, QStringLiteral("张伟"));
    l.person(kLi, QStringLiteral("李娜"));
    // Only these two accounts are written here; kCash and the trees other than 000A and 000a are
    // looked up, not inserted.
    l.account(kCard, QStringLiteral("工行卡"), kZhang);
    l.account(kCredit, QStringLiteral("信用卡"), QString());
    // Two codes that differ only in letter case, given fixed ids so later entries can name them
    // directly.
    l.node(QStringLiteral("consume_type"), QStringLiteral("TID90000001"), QStringLiteral("000A"), QStringLiteral("大写类"));
    l.node(QStringLiteral("consume_type"), QStringLiteral("TID90000002"), QStringLiteral("000a"), QStringLiteral("小写类"));
    const QString fuel = nodeId(c, QStringLiteral("consume_type"), QStringLiteral("00"));
    const QString petrol = nodeId(c, QStringLiteral("consume_type"), QStringLiteral("0000"));
    const QString charge = nodeId(c, QStringLiteral("consume_type"), QStringLiteral("0001"));
    const QString urea = nodeId(c, QStringLiteral("consume_type"), QStringLiteral("0002"));
    const QString service = nodeId(c, QStringLiteral("consume_type"), QStringLiteral("0100"));
    const QString refund = nodeId(c, QStringLiteral("earning_type"), QStringLiteral("0000"));
    // December 2023: across the year end.
    l.entry(QStringLiteral("XFH"), QStringLiteral("2023-12-30"), QStringLiteral("100"), kCash, kZhang, petrol);
    l.entry(QStringLiteral("SRH"), QStringLiteral("2023-12-31"), QStringLiteral("50"), kCard, kZhang, refund);
    // January 2024: income and expense, same-day entries, a transfer, a
    // parent category with an entry of its own.
    l.entry(QStringLiteral("XFH"), QStringLiteral("2024-01-01"), QStringLiteral("30.5"), kCard, kLi, charge, QStringLiteral("充电站"));
    l.entry(QStringLiteral("XFH"), QStringLiteral("2024-01-01"), QStringLiteral("20"), kCash, kZhang, fuel);
    // A transfer is two entries of opposite sign, one per account. The node argument carries the
    // other account's id, which is stored in TreeNodeID.
    l.entry(QStringLiteral("BCK"), QStringLiteral("2024-01-01"), QStringLiteral("-200"), kCash, kZhang, kCard);
    l.entry(QStringLiteral("BCK"), QStringLiteral("2024-01-01"), QStringLiteral("200"), kCard, kZhang, kCash);
    l.entry(QStringLiteral("SRH"), QStringLiteral("2024-01-20"), QStringLiteral("80.25"), kCash, kLi, refund);
    // An amount with four decimals.
    l.entry(QStringLiteral("XFH"), QStringLiteral("2024-01-21"), QStringLiteral("12.3456"), kCash, kLi, urea);
    // Outside the analysis range the statements are compared on: their
    // prefix test would mix these two codes.
    l.entry(QStringLiteral("XFH"), QStringLiteral("2023-06-22"), QStringLiteral("7"), kCard, kZhang, QStringLiteral("TID90000001"));
    l.entry(QStringLiteral("XFH"), QStringLiteral("2023-06-23"), QStringLiteral("9"), kCard, kZhang, QStringLiteral("TID90000002"));
    // February: transfers only. March: income only.
    l.entry(QStringLiteral("BCK"), QStringLiteral("2024-02-02"), QStringLiteral("-50"), kCard, kZhang, kCash);
    l.entry(QStringLiteral("BCK"), QStringLiteral("2024-02-02"), QStringLiteral("50"), kCash, kZhang, kCard);
    l.entry(QStringLiteral("SRH"), QStringLiteral("2024-03-03"), QStringLiteral("66"), kCash, kZhang, refund);
    // April: expense and a transfer, no income.
    l.entry(QStringLiteral("XFH"), QStringLiteral("2024-04-04"), QStringLiteral("45"), kCard, kZhang, service);
    l.entry(QStringLiteral("BCK"), QStringLiteral("2024-04-05"), QStringLiteral("30"), kCard, kZhang, kCash);
    // June: a deleted person's expense, loans, an adjustment on the owner-less account.
    l.entry(QStringLiteral("XFH"), QStringLiteral("2024-06-01"), QStringLiteral("7"), kCash, kGone, petrol);
    // Loans with no category take the default node and remark, a single space each.
    l.entry(QStringLiteral("JCH"), QStringLiteral("2024-06-02"), QStringLiteral("-300"), kCash, kLi);
    l.entry(QStringLiteral("HJC"), QStringLiteral("2024-06-09"), QStringLiteral("100"), kCash, kLi);
    l.entry(QStringLiteral("BTZ"), QStringLiteral("2024-06-10"), QStringLiteral("1000"), kCredit, kZhang);
    // Stored balances agree with the entries (the ledger check's rule).
    c.exec(QStringLiteral("update BankType set RMoney=(select coalesce(sum(case when substr(RecordId,1,3)='XFH'"
                          " then -RMoney else RMoney end),0) from consume_record e where e.BankId=BankType.BankId)"));
}

} // namespace castrel::test
