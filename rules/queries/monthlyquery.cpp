#include "monthlyquery.h"

#include "entrykinds.h"
#include "stringtable.h"
#include "sysutil.h"

namespace castrel {

namespace {
QString prefix(EntryRole role) { return entryKindOf(role).prefix; }

// The date range that holds exactly the dates whose text starts with a
// digit prefix: "2024" -> "2024-" .. "2025-", "20" -> "20-" .. "21-" ("9"
// moves on to ":", the character after it). The "-" keeps both bounds texts:
// a bound that reads as a number would be compared as one against the date
// column, and every text is greater than any number.
bool digitPrefixRange(const QString &p, QString &lo, QString &hi)
{
    if (p.isEmpty() || p.size() > 4)
        return false;
    for (QChar c : p)
        if (!c.isDigit() || c.unicode() > '9')
            return false;
    lo = p;
    hi = p;
    hi[hi.size() - 1] = QChar(hi.back().unicode() + 1);
    lo += QLatin1Char('-');
    hi += QLatin1Char('-');
    return true;
}
} // namespace

QVector<FieldDef> MonthlyQuery::fields()
{
    const bool tesmira = currentEdition().code == QLatin1String("Tesmira");
    return {resultField("yue1", FieldType::Text, 709, 12, true),
            resultField("shouru", FieldType::Money, 535, 12, !tesmira, "0.00"),
            resultField("zhichu", FieldType::Money, 536, 12, true, "0.00"),
            resultField("jieyu", FieldType::Money, 538, 12, !tesmira, "0.00"),
            resultField("zhuanz", FieldType::Money, 537, 12, !tesmira, "0.00")};
}

QVector<FooterItem> MonthlyQuery::footer()
{
    return {{FooterItem::Text, QStringLiteral("yue1"), S(102)},
            {FooterItem::Sum, QStringLiteral("shouru"), QString()},
            {FooterItem::Sum, QStringLiteral("zhichu"), QString()},
            {FooterItem::Sum, QStringLiteral("jieyu"), QString()},
            {FooterItem::Sum, QStringLiteral("zhuanz"), QString()}};
}

QString MonthlyQuery::statement(const MonthlyFilter &f)
{
    const QString in = prefix(EntryRole::Income), out = prefix(EntryRole::Expense), moved = prefix(EntryRole::Transfer);
    // Summed by day first: the days come in the order of the date index, so
    // the year's entries are never sorted; then the year's few hundred days
    // are summed by month.
    QString sql = QStringLiteral(
        "select yue1,shouru,zhichu,shouru-zhichu as jieyu,zhuanz from ("
        " select substr(d,1,4)||:nian||substr(d,6,2)||:yue as yue1,"
        " coalesce(sum(i),0) as shouru,coalesce(sum(o),0) as zhichu,coalesce(sum(t),0) as zhuanz,sum(l) as listed"
        " from (select a.Rdate as d,"
        " sum(case when substr(a.RecordId,1,3)='%1' then a.RMoney end) as i,"
        " sum(case when substr(a.RecordId,1,3)='%2' then a.RMoney end) as o,"
        " sum(case when substr(a.RecordId,1,3)='%3' then a.RMoney end) as t,"
        " sum(substr(a.RecordId,1,3) in ('%1','%2')) as l"
        " from consume_record a join BankType b on a.BankId=b.BankId where 1=1").arg(in, out, moved);
    QString lo, hi;
    const bool ranged = digitPrefixRange(f.yearText, lo, hi);
    if (ranged)
        sql += QStringLiteral(" and a.Rdate>=:lo and a.Rdate<:hi");
    if (!isAll(f.personId))
        sql += f.byOwner ? QStringLiteral(" and b.Owner=:userid") : QStringLiteral(" and a.Customer=:userid");
    if (!isAll(f.bankId))
        sql += QStringLiteral(" and a.BankId=:BankId");
    // Grouped by the two parts the month text is made of, so that every
    // engine sees the text depend on the group alone.
    sql += QStringLiteral(" group by a.Rdate) group by substr(d,1,4),substr(d,6,2)) where listed>0");
    // A year text that is not a run of digits is matched against the keys.
    if (!ranged && !f.yearText.isEmpty())
        sql += QStringLiteral(" and substr(yue1,1,length(:year))=:year");
    return sql + QStringLiteral(" order by yue1");
}

QVector<QPair<QString, QString>> MonthlyQuery::parameters(const MonthlyFilter &f)
{
    QVector<QPair<QString, QString>> p = {{QStringLiteral("nian"), S(309)}, {QStringLiteral("yue"), S(310)}};
    QString lo, hi;
    if (digitPrefixRange(f.yearText, lo, hi))
        p += {{QStringLiteral("lo"), lo}, {QStringLiteral("hi"), hi}};
    else if (!f.yearText.isEmpty())
        p += {QStringLiteral("year"), f.yearText};
    if (!isAll(f.personId))
        p += {QStringLiteral("userid"), f.personId};
    if (!isAll(f.bankId))
        p += {QStringLiteral("BankId"), f.bankId};
    return p;
}

void MonthlyQuery::run(Connection &conn, const MonthlyFilter &f, RecordBuffer &data)
{
    Statement q = conn.prepare(statement(f));
    for (const auto &[name, value] : parameters(f))
        q.bind(name, value);
    data.setFields(fields());
    data.load(q);
    if (data.rowCount() > 0)
        data.setCurrentRow(data.rowCount() - 1);
}

MonthlySeries MonthlyQuery::series(const RecordBuffer &data)
{
    MonthlySeries s;
    for (int r = 0; r < data.rowCount(); ++r) {
        s.months << data.text(r, QStringLiteral("yue1"));
        s.income << data.money(r, QStringLiteral("shouru")).toDouble();
        s.expense << data.money(r, QStringLiteral("zhichu")).toDouble();
        s.balance << data.money(r, QStringLiteral("jieyu")).toDouble();
    }
    return s;
}

QStringList MonthlyQuery::detailKinds(const QString &field)
{
    const QString f = field.toLower();
    if (f == QLatin1String("jieyu"))
        return {prefix(EntryRole::Income), prefix(EntryRole::Expense)};
    if (f == QLatin1String("shouru"))
        return {prefix(EntryRole::Income)};
    if (f == QLatin1String("zhichu"))
        return {prefix(EntryRole::Expense)};
    return {};
}

} // namespace castrel
