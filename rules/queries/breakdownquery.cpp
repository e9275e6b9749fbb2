/*
 * Builds the income or expense breakdown of the analysis window. loadTree() reads the kind's
 * category tree, and it must run before run(): run() sums each category's amounts per month over a
 * date range and keeps only nodes of that tree for the monthly bars. breakdown() rolls those
 * per-node sums up under a chosen code, either per child group or per node ("cross"), each row
 * with its share of the total, and fill() writes the rows into a record buffer. detailScope()
 * turns a chosen row into the node ids that DetailQuery::run lists, under the same conditions, and
 * title() builds the detail window's caption.
 */
#include "breakdownquery.h"

#include "entrykinds.h"
#include "stringtable.h"

#include <algorithm>

namespace castrel {

namespace {
// Dates go to SQL as "yyyy-MM-dd" text, whose text order is date order, so the range tests on
// Rdate compare correctly.
QString dateText(const QDate &d) { return d.toString(QStringLiteral("yyyy-MM-dd")); }

const EntryKind &kindOf(AnalysisKind k)
{
    return entryKindOf(k == AnalysisKind::Income ? EntryRole::Income : EntryRole::Expense);
}

// Binds only the parameters the built statement names, since statement() and DetailQuery::run
// leave out :userid or :BankId when every person or every account is chosen.
void bindPersonAndAccount(Statement &q, const QString &personId, const QString &bankId)
{
    if (q.hasParameter(QStringLiteral("userid")))
        q.bind(QStringLiteral("userid"), personId);
    if (q.hasParameter(QStringLiteral("BankId")))
        q.bind(QStringLiteral("BankId"), bankId);
}
} // namespace

BreakdownQuery::BreakdownQuery(AnalysisKind kind) : kind_(kind) {}

QString BreakdownQuery::prefix() const { return kindOf(kind_).prefix; }
QString BreakdownQuery::treeCode() const { return kindOf(kind_).treeCode; }

void BreakdownQuery::loadTree(Connection &conn)
{
    // Ordered by code, so every later walk over nodes_ goes in tree order.
    Statement q = conn.prepare(QStringLiteral(
        "select TreeNodeId as Id,TreeNodeCode as bh,TreeNodeCaption as Mch from TreeStruMx"
        " where TreeCode=:tree order by TreeNodeCode"));
    q.bind(QStringLiteral("tree"), treeCode());
    nodes_ = readTreeRecords(q);
}

// A linear search returning the first node with that code, or nullptr when none has it.
const TtreeRec *BreakdownQuery::nodeByCode(const QString &code) const
{
    for (const TtreeRec &n : nodes_)
        if (n.bh == code)
            return &n;
    return nullptr;
}

QString BreakdownQuery::statement(const AnalysisFilter &filter)
{
    QString sql;
    // With no person or account chosen, the kept day totals serve instead of the entries.
    // Otherwise the entries are summed directly, with the same shape of result: node id, month
    // "yyyy-MM" and amount.
    if (isAll(filter.personId) && isAll(filter.bankId)) {
        // Every person and every account: the kept day totals per category
        // count exactly these entries (a date, a person, an account), a row
        // per category and day.
        sql = QStringLiteral(
            "select nullif(TreeNodeID,''),substr(Rdate,1,7),sum(case when nn>0 then je end) from DayNodeTotal"
            " where Kind=:prefix and Rdate>=:start_rq and Rdate<=:end_rq group by TreeNodeID,substr(Rdate,1,7)");
    } else {
        sql = QStringLiteral(
            "select a.TreeNodeID,substr(a.Rdate,1,7),sum(a.RMoney) from consume_record a"
            " where a.Rdate>=:start_rq and a.Rdate<=:end_rq and substr(a.RecordId,1,3)=:prefix");
        // An "all" choice still requires a person and an account, so both branches count the same
        // entries as the kept day totals.
        sql += isAll(filter.personId) ? QStringLiteral(" and a.Customer is not null") : QStringLiteral(" and a.Customer=:userid");
        sql += isAll(filter.bankId) ? QStringLiteral(" and a.BankId is not null") : QStringLiteral(" and a.BankId=:BankId");
        sql += QStringLiteral(" group by a.TreeNodeID,substr(a.Rdate,1,7)");
    }
    return sql;
}

void BreakdownQuery::run(Connection &conn, const AnalysisFilter &filter)
{
    filter_ = filter;
    Statement q = conn.prepare(statement(filter));
    q.bind(QStringLiteral("start_rq"), dateText(filter.start)).bind(QStringLiteral("end_rq"), dateText(filter.end));
    q.bind(QStringLiteral("prefix"), prefix());
    bindPersonAndAccount(q, filter.personId, filter.bankId);
    // perNode_ sums each id over all months; perNodeMonth keeps the months apart for the bars.
    perNode_.clear();
    QHash<QString, QMap<QString, Money>> perNodeMonth;
    while (q.next()) {
        const QString id = q.text(0);
        perNode_[id] += q.money(2);
        perNodeMonth[id][q.text(1)] += q.money(2);
    }
    // The bars: every entry booked on a node of the kind's tree.
    perMonth_.clear();
    // Ids missing from nodes_ stay in perNode_ but add nothing to perMonth_. An id shared by
    // several nodes adds its months once per node.
    for (const TtreeRec &n : nodes_) {
        const auto it = perNodeMonth.constFind(n.id);
        if (it == perNodeMonth.constEnd())
            continue;
        for (auto m = it->constBegin(); m != it->constEnd(); ++m)
            perMonth_[m.key()] += m.value();
    }
}

// Every node whose code begins with code adds its own sum, the node itself included. An empty code
// therefore sums the whole tree.
Money BreakdownQuery::total(const QString &code) const
{
    Money t;
    for (const TtreeRec &n : nodes_)
        if (n.bh.startsWith(code))
            t += perNode_.value(n.id);
    return t;
}

QVector<BreakdownRow> BreakdownQuery::breakdown(const QString &code, bool cross) const
{
    const Money all = total(code);
    // A zero total divides by one unit, so that no share is infinite.
    const double divisor = double(all.isZero() ? Money::kScale : all.raw());
    QVector<BreakdownRow> rows;
    QHash<QString, int> rowOfCode;  // non-cross: the group's code -> its row
    for (const TtreeRec &n : nodes_) {
        if (!n.bh.startsWith(code) || !perNode_.contains(n.id))
            continue;
        const Money s = perNode_.value(n.id);
        if (cross) {
            rows.push_back({n.id, n.mch, n.bh, s, 0});
            continue;
        }
        // The group is the code one level below the chosen one. With code "01", node "010203"
        // falls in group "0102", while node "01" itself keeps "01" and so gets its own row.
        const QString group = n.bh.left(code.size() + 2);
        // Every node bearing the group's code takes the sum.
        for (const TtreeRec &c : nodes_) {
            if (c.bh != group)
                continue;
            // Rows are keyed by id and code together, so two nodes sharing a code each get a row
            // carrying the full sum.
            const QString key = c.id + QLatin1Char('\n') + c.bh;
            auto it = rowOfCode.constFind(key);
            if (it == rowOfCode.constEnd()) {
                rowOfCode.insert(key, int(rows.size()));
                rows.push_back({c.id, c.mch, c.bh, s, 0});
            } else {
                rows[*it].amount += s;
            }
        }
    }
    // Grouped by the node's own id (several nodes can share an id only in a
    // damaged tree; each still counts once per node, as a join would).
    if (cross) {
        QVector<BreakdownRow> merged;
        QHash<QString, int> at;
        for (const BreakdownRow &r : rows) {
            const QString key = r.typeId + QLatin1Char('\n') + r.code;
            if (at.contains(key))
                merged[at.value(key)].amount += r.amount;
            else {
                at.insert(key, int(merged.size()));
                merged.push_back(r);
            }
        }
        rows = merged;
    }
    for (BreakdownRow &r : rows)
        r.percent = double(r.amount.raw()) / divisor * 100.0;
    // Largest amount first, with ties in code order; the stable sort keeps the tree order of rows
    // with equal amount and code.
    std::stable_sort(rows.begin(), rows.end(), [](const BreakdownRow &a, const BreakdownRow &b) {
        return a.amount != b.amount ? a.amount > b.amount : a.code < b.code;
    });
    return rows;
}

// True whenever run() returned rows for the id, even if they summed to zero.
bool BreakdownQuery::hasOwnEntries(const QString &nodeId) const
{
    return perNode_.contains(nodeId);
}

DetailScope BreakdownQuery::detailScope(const QString &code, bool cross, const QString &rowTypeId,
                                        const QString &rowCode, const QString &rowCaption) const
{
    DetailScope scope;
    scope.caption = rowCaption;
    // Without cross a child's row sums its whole branch (breakdown groups
    // every node under the child's code); the chosen node's own row, and
    // every row with cross, sums the category's own entries.
    if (cross || rowCode == code) {
        scope.nodeIds << rowTypeId;
        return scope;
    }
    // Every node of the row's branch is listed once, the row's own node included because its code
    // begins with itself.
    for (const TtreeRec &n : nodes_)
        if (n.bh.startsWith(rowCode) && !scope.nodeIds.contains(n.id))
            scope.nodeIds << n.id;
    // Covers a row id not found under rowCode, so the chosen row's own entries are still listed
    // first.
    if (!scope.nodeIds.contains(rowTypeId))
        scope.nodeIds.prepend(rowTypeId);
    scope.withChildren = scope.nodeIds.size() > 1;
    return scope;
}

QVector<QPair<QString, Money>> BreakdownQuery::months() const
{
    QVector<QPair<QString, Money>> out;
    for (auto it = perMonth_.constBegin(); it != perMonth_.constEnd(); ++it)
        out.push_back({monthKey(it.key().left(4).toInt(), it.key().mid(5, 2).toInt()), it.value()});
    return out;
}

QVector<FieldDef> BreakdownQuery::fields(AnalysisKind kind)
{
    const bool income = kind == AnalysisKind::Income;
    return {resultField("typeid", FieldType::Text, 0, 10, false),
            resultField("recordtype", FieldType::Text, income ? 463 : 461, 20, true),
            resultField("TreeNodeCode", FieldType::Text, 0, 10, false),
            resultField("Rmoney", FieldType::Money, income ? 464 : 462, 12, true, "0.00"),
            resultField("moneyPercent", FieldType::Real, 465, 8, true, "0.00")};
}

QVector<FooterItem> BreakdownQuery::footer()
{
    return {{FooterItem::Text, QStringLiteral("recordtype"), S(102)},
            {FooterItem::Sum, QStringLiteral("Rmoney"), QString()},
            {FooterItem::Sum, QStringLiteral("moneyPercent"), QString()}};
}

void BreakdownQuery::fill(RecordBuffer &data, const QString &code, bool cross) const
{
    // Fields are set only while the buffer has none, so a buffer already laid out keeps its
    // fields; only the rows are replaced.
    if (data.fieldCount() == 0)
        data.setFields(fields(kind_));
    data.clear();
    for (const BreakdownRow &r : breakdown(code, cross)) {
        data.append();
        data.setValue(QStringLiteral("typeid"), r.typeId);
        data.setValue(QStringLiteral("recordtype"), r.caption);
        data.setValue(QStringLiteral("TreeNodeCode"), r.code);
        data.setMoney(QStringLiteral("Rmoney"), r.amount);
        data.setValue(QStringLiteral("moneyPercent"), r.percent);
        data.post();
    }
    // Leaves the cursor on the first row, which is the largest amount.
    data.first();
}

// ---------------------------------------------------------------- detail

QVector<FieldDef> DetailQuery::fields(bool income)
{
    return {resultField("Rtype", FieldType::Text, 0, 4, false),
            resultField("Rdate", FieldType::Date, 508, 16, true, "yyyy-mm-dd"),
            resultField("recordtype", FieldType::Text, income ? 369 : 322, 20, true),
            resultField("Rmoney", FieldType::Money, income ? 370 : 323, 16, true, "0.00"),
            resultField("ShortName", FieldType::Text, income ? 371 : 324, 16, true),
            resultField("remark", FieldType::Text, 109, 35, true),
            resultField("username", FieldType::Text, income ? 372 : 326, 16, true)};
}

QVector<FooterItem> DetailQuery::footer(bool withChildren)
{
    return {{FooterItem::Text, QStringLiteral("Rdate"), S(102)},
            {FooterItem::Count, QStringLiteral("recordtype"), withChildren ? S(476) + S(3303) : S(476)},
            {FooterItem::Sum, QStringLiteral("Rmoney"), QString()}};
}

int DetailQuery::run(Connection &conn, AnalysisKind kind, const DetailScope &scope, const AnalysisFilter &filter,
                     RecordBuffer &data)
{
    // The conditions of BreakdownQuery::run, so that the rows are exactly
    // the entries the breakdown row summed. Each name comes from the first
    // row of its table (ids are not declared unique), so that no entry is
    // listed twice, and an entry whose person or account is gone still is.
    const EntryKind &k = kindOf(kind);
    QString sql = QStringLiteral(
        "select substr(a.RecordId,1,3) as Rtype,a.Rdate,b.TreeNodeCaption as recordtype,a.Rmoney,d.ShortName,"
        "a.remark,c.username from consume_record a"
        " left join TreeStruMx b on b.rowid=(select min(t.rowid) from TreeStruMx t where t.TreeNodeId=a.TreeNodeId and t.TreeCode=:tree)"
        " left join UserDoc c on c.rowid=(select min(u.rowid) from UserDoc u where u.userid=a.Customer)"
        " left join BankType d on d.rowid=(select min(k.rowid) from BankType k where k.BankId=a.BankId)"
        " where a.Rdate>=:start_rq and a.Rdate<=:end_rq and substr(a.RecordId,1,3)=:prefix and a.TreeNodeId in (");
    // One placeholder per node id; two ids give "in (:n0,:n1)".
    for (int i = 0; i < scope.nodeIds.size(); ++i)
        sql += (i ? QStringLiteral(",:n") : QStringLiteral(":n")) + QString::number(i);
    // An empty scope gives "in (null)", which matches no row, so the statement stays valid and
    // lists nothing.
    if (scope.nodeIds.isEmpty())
        sql += QStringLiteral("null");
    sql += QLatin1Char(')');
    sql += isAll(filter.personId) ? QStringLiteral(" and a.Customer is not null") : QStringLiteral(" and a.Customer=:userid");
    sql += isAll(filter.bankId) ? QStringLiteral(" and a.BankId is not null") : QStringLiteral(" and a.BankId=:BankId");
    // sn orders the entries within a day.
    sql += QStringLiteral(" order by a.Rdate,a.sn");
    Statement q = conn.prepare(sql);
    q.bind(QStringLiteral("start_rq"), dateText(filter.start)).bind(QStringLiteral("end_rq"), dateText(filter.end));
    q.bind(QStringLiteral("prefix"), k.prefix).bind(QStringLiteral("tree"), k.treeCode);
    for (int i = 0; i < scope.nodeIds.size(); ++i)
        q.bind(QStringLiteral("n") + QString::number(i), scope.nodeIds[i]);
    bindPersonAndAccount(q, filter.personId, filter.bankId);
    data.setFields(fields(kind == AnalysisKind::Income));
    data.load(q);
    data.first();
    // The row count is returned for the caller's footer and caption.
    return data.rowCount();
}

QString DetailQuery::title(const RecordBuffer &data, const DetailScope &scope, const QDate &start, const QDate &end)
{
    // The heading follows the role of the first row's prefix. An empty buffer or an unknown prefix
    // takes the expense heading.
    const EntryKind *first = data.isEmpty() ? nullptr : entryKindByPrefix(data.text(0, QStringLiteral("Rtype")));
    const int head = first && first->role == EntryRole::Income ? 695 : 696;
    // The branch marker is added only when the scope spans more than one node, matching the count
    // label of footer(true).
    return S(head) + scope.caption + (scope.withChildren ? S(3303) : QString()) + S(472) + dateText(start) + S(473)
           + dateText(end) + S(474);
}

} // namespace castrel
