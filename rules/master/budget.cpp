/*
 * Keeps the monthly budgets in ZCbudget, one row per month text, category and person.
 * budgetMonthText builds the month text from year, S(309), month and S(310); readBudgetMonth
 * parses it back, and listSql filters and sorts on the same text. categories flattens the
 * consume_type tree into leaf categories with their caption paths. set checks its input, then
 * updates or inserts one month or all twelve in one transaction, seeding a new row's used amount
 * from expensesOf. remove deletes one row.
 */
#include "budget.h"

#include "amountrule.h"
#include "entrykinds.h"
#include "stringtable.h"

#include <QDate>

namespace castrel {

namespace {
// Doubles each single quote and wraps the text for splicing into SQL, so it's becomes 'it''s'.
QString quoted(QString text) { return QLatin1Char('\'') + text.replace(QLatin1Char('\''), QStringLiteral("''")) + QLatin1Char('\''); }
} // namespace

QString budgetMonthText(int year, int month)
{
    // The month has no leading zero, so March is written with a single digit.
    return QString::number(year) + S(309) + QString::number(month) + S(310);
}

bool readBudgetMonth(const QString &text, int &year, int &month)
{
    // The year must be non-empty, the month part non-empty, and S(310) must be the last character.
    // The month digits start one character past where S(309) is found.
    const int y = text.indexOf(S(309)), m = text.indexOf(S(310));
    if (y <= 0 || m <= y + 1 || m != text.size() - 1)
        return false;
    bool okYear = false, okMonth = false;
    year = text.left(y).toInt(&okYear);
    month = text.mid(y + 1, m - y - 1).toInt(&okMonth);
    // The year is not range-checked here; the month must be 1 to 12, and year and month may
    // already be written when false is returned.
    return okYear && okMonth && month >= 1 && month <= 12;
}

// set accepts only these three actions.
QStringList budgetActions() { return {S(314), S(247), S(3416)}; }

QString BudgetBook::listSql()
{
    // The month's number is read back from the text so that 10..12 follow 9.
    return QStringLiteral(
               "select b.BdgMonth,b.BdgType,coalesce(t.TreeNodeCaption,b.BdgType) as TypeName,b.BdgMan,"
               " coalesce(u.UserName,b.BdgMan) as ManName,b.BdgJe,b.UseJe,"
               " coalesce(b.BdgJe,0)-coalesce(b.UseJe,0) as Rest,b.Action"
               " from ZCbudget b left join TreeStruMx t on t.TreeNodeID=b.BdgType and t.TreeCode='consume_type'"
               " left join UserDoc u on u.userid=b.BdgMan"
               " where b.BdgMonth like :y||%1||(case when :m=0 then '%' else :m||%2 end) and b.BdgMan like :man"
               " order by cast(substr(b.BdgMonth,instr(b.BdgMonth,%1)+1) as integer),"
               " t.TreeNodeCode,ManName")
        .arg(quoted(S(309)), quoted(S(310)));
}

QVector<BudgetCategory> BudgetBook::categories()
{
    Statement q = conn_.prepare(QStringLiteral(
        "select TreeNodeID,TreeNodeCode,TreeNodeCaption from TreeStruMx where TreeCode='consume_type'"
        " order by TreeNodeCode"));
    struct Node {
        QString id, code, caption;
    };
    QVector<Node> nodes;
    while (q.next())
        nodes.push_back({q.text(0), q.text(1), q.text(2).trimmed()});
    QVector<BudgetCategory> out;
    for (int i = 0; i < nodes.size(); ++i) {
        const Node &n = nodes[i];
        // A node whose code begins the next one's has sub-categories.
        if (i + 1 < nodes.size() && nodes[i + 1].code.size() > n.code.size() && nodes[i + 1].code.startsWith(n.code))
            continue;
        QStringList path{n.caption};
        // Ancestors are found in two-character steps; code "010203" looks for "0102" then "01",
        // and a missing ancestor is simply left out of the path.
        for (QString code = n.code.left(n.code.size() - 2); code.size() >= 2; code.chop(2))
            for (const Node &p : nodes)
                if (p.code == code) {
                    path.prepend(p.caption);
                    break;
                }
        out.push_back({n.id, path.join(QStringLiteral(" / "))});
    }
    return out;
}

Money BudgetBook::expensesOf(int year, int month, const QString &categoryId, const QString &personId)
{
    QStringList kinds;
    // Only entry kinds with the budget flag count, matched by the first three characters of
    // RecordId.
    for (const EntryKind &k : entryKinds())
        if (k.budget)
            kinds << quoted(k.prefix);
    const QDate first(year, month, 1);
    // sum() stops with an error on a sum beyond the money range.
    Statement q = conn_.prepare(QStringLiteral(
        "select coalesce(sum(RMoney),0) from consume_record where substr(RecordId,1,3) in (%1)"
        " and TreeNodeID=:t and Customer=:p and Rdate>=:d0 and Rdate<:d1").arg(kinds.join(QLatin1Char(','))));
    q.bind(QStringLiteral("t"), categoryId).bind(QStringLiteral("p"), personId);
    q.bind(QStringLiteral("d0"), first.toString(QStringLiteral("yyyy-MM-dd")));
    // The range is half-open from the first of the month to the first of the next. It compares as
    // text, which the yyyy-MM-dd form keeps in date order.
    q.bind(QStringLiteral("d1"), first.addMonths(1).toString(QStringLiteral("yyyy-MM-dd")));
    return q.next() ? q.money(0) : Money();
}

BudgetFault BudgetBook::set(int year, int month, const QString &categoryId, const QString &personId,
                            const QString &amountText, const QString &action)
{
    BudgetFault f;
    auto refuse = [&f](BudgetFault::Field field, const QString &message) {
        f.field = field;
        f.message = message;
        return f;
    };
    // Month 0 is allowed and means every month of the year.
    if (year < 1900 || year > 9999 || month < 0 || month > 12)
        return refuse(BudgetFault::Month, S(3417));
    bool known = false;
    // Only leaf categories are known, so a parent category is refused.
    for (const BudgetCategory &c : categories())
        known = known || c.id == categoryId;
    if (!known)
        return refuse(BudgetFault::Category, S(3418));
    {
        Statement p = conn_.prepare(QStringLiteral("select 1 from UserDoc where userid=:p"));
        p.bind(QStringLiteral("p"), personId);
        // A blank person is refused without querying.
        if (personId.trimmed().isEmpty() || !p.next())
            return refuse(BudgetFault::Person, S(332));
    }
    // Parsing here is stricter than the accounts card: a blank amount is not read as 0.
    const std::optional<Money> amount = Money::parse(amountText.trimmed());
    if (!amount)
        return refuse(BudgetFault::Amount, QLatin1Char('"') + amountText + QLatin1Char('"') + S(333));
    if (const int problem = rowAmountProblem(*amount, true))
        return refuse(BudgetFault::Amount, S(problem));
    if (!budgetActions().contains(action))
        return refuse(BudgetFault::Action, S(3419));

    // Every refusal above returns before the transaction, so nothing is written for a refused
    // budget.
    Transaction tx(conn_);
    Statement find = conn_.prepare(QStringLiteral(
        "select count(*) from ZCbudget where BdgMonth=:m and BdgType=:t and BdgMan=:p"));
    Statement update = conn_.prepare(QStringLiteral(
        "update ZCbudget set BdgJe=:je,Action=:a,UserId=:u where BdgMonth=:m and BdgType=:t and BdgMan=:p"));
    Statement insert = conn_.prepare(QStringLiteral(
        "insert into ZCbudget(BdgMonth,BdgType,BdgMan,BdgJe,UseJe,Action,UserId,Remark)"
        " values(:m,:t,:p,:je,:used,:a,:u,' ')"));
    // Month 5 writes only month 5; month 0 writes months 1 to 12.
    for (int m = month ? month : 1; m <= (month ? month : 12); ++m) {
        const QString text = budgetMonthText(year, m);
        // The three statements are prepared once and reset each month before being bound again.
        find.reset();
        find.bind(QStringLiteral("m"), text).bind(QStringLiteral("t"), categoryId).bind(QStringLiteral("p"), personId);
        const bool exists = find.next() && find.integer(0) > 0;
        Statement &st = exists ? update : insert;
        st.reset();
        st.bind(QStringLiteral("m"), text).bind(QStringLiteral("t"), categoryId).bind(QStringLiteral("p"), personId);
        st.bind(QStringLiteral("je"), *amount).bind(QStringLiteral("a"), action).bind(QStringLiteral("u"), userId_);
        // Only a new row gets its used amount from the month's expenses; an updated row keeps its
        // UseJe.
        if (!exists)
            st.bind(QStringLiteral("used"), expensesOf(year, m, categoryId, personId));
        st.exec();
    }
    tx.commit();
    return f;
}

void BudgetBook::remove(const QString &monthText, const QString &categoryId, const QString &personId)
{
    // Matches the month text exactly; deleting a row that is not there changes nothing and reports
    // nothing.
    Statement del = conn_.prepare(QStringLiteral("delete from ZCbudget where BdgMonth=:m and BdgType=:t and BdgMan=:p"));
    del.bind(QStringLiteral("m"), monthText).bind(QStringLiteral("t"), categoryId).bind(QStringLiteral("p"), personId);
    del.exec();
}

} // namespace castrel
