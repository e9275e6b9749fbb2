// Saving the income and expense bill: checks, budget, writing.
#include "billsave.h"

#include "messages.h"
#include "stringtable.h"
#include "sysutil.h"
#include "sysvalue.h"

#include <QTime>
#include <cmath>
#include <deque>

namespace castrel {

namespace {

// Whitespace-only text counts as blank, so a reference stored as one space is treated like an
// empty one by every check below.
bool blank(const QString &s) { return s.trimmed().isEmpty(); }
// A missing reference is stored as one space.
QString orSpace(const QString &s) { return blank(s) ? QStringLiteral(" ") : s; }

// Ten-thousandths, rounded half away from zero, of a rate applied to money.
qint64 roundRaw(double x) { return qint64(std::llround(x)); }

// R2 of the stock table: RoundDecimals to two places, kept exact.
Money r2(double units) { return Money::fromDouble(RoundDecimals(units, 2)); }

// The general number format of the budget messages: at most 15 significant
// digits, no trailing zeros ("10.5", "100", "123456789012.346"). Every amount
// lies between 1e-4 and 1e15, where this never turns to an exponent.
QString generalNumber(Money m) { return QString::number(m.toDouble(), 'g', 15); }

// Builds the error that is thrown before any division by (100 - margin) when a stock item's margin
// is exactly 100. The item id is trimmed of the padding blank the ledger stores.
DbError divisionByZero(const QString &stockId)
{
    return DbError(QStringLiteral("除数为零：库存项目 %1 的毛利率为 100%").arg(stockId.trimmed()));
}

// The prepared statements of one save, each prepared on first use.
class Statements {
public:
    explicit Statements(Connection &c) : c_(c) {}
    // Keys are compared by string content, so equal literals share one statement. A found
    // statement is reset before it is returned, so the caller can bind and execute it again. The
    // SQL passed with a known key is ignored, so each key must always come with the same text. The
    // kind-dependent texts ("settle", "advcontact", "advance") stay the same because one save uses
    // one ctx.kind.
    Statement &get(const char *key, const QString &sql)
    {
        for (auto &e : items_)
            if (qstrcmp(e.first, key) == 0) {
                e.second.reset();
                return e.second;
            }
        // A new key is prepared once and kept for the rest of the save.
        items_.push_back({key, c_.prepare(sql)});
        return items_.back().second;
    }

private:
    // Held by reference; the connection must outlive this object.
    Connection &c_;
    std::deque<std::pair<const char *, Statement>> items_;  // stable references
};

// Takes back the loaded day: per-key sums into TEMP tables, one update per
// table, then the day's entries and stock movements are deleted. TEMP tables
// live inside the transaction: a failure rolls them back with everything
// else, and a stray permanent table of the same name is never touched.
void takeBackDay(Connection &c, const BillWriteContext &ctx)
{
    const BillKindInfo &k = *ctx.kind;
    const bool expense = k.kind == BillKind::Expense;
    // "+" keeps the engine on the date index (the id prefix matches a whole kind).
    const QString scope = QStringLiteral(" where +c.RecordId like '%1%' and c.Rdate=:rq and c.userid like :userid %2")
                              .arg(k.prefix, ctx.recordFilter.isEmpty() ? QString()
                                                                         : QStringLiteral(" and c.RecordId = :filter "));
    // The same filter without the alias, for the DELETE statements that have none. For example, "
    // where +c.RecordId like ..." becomes " where +RecordId like ...".
    const QString plainScope = QString(scope).replace(QStringLiteral("c."), QString());
    // A null or blank TypeId counts as "no open item settled". This matches the blank check of the
    // writing, which stores a missing TypeId as one space.
    const QString typeBlank = QStringLiteral(" and IIF([ISNULL](c.TypeId),'',trim(c.TypeId))='' ");
    const QString typeSet = QStringLiteral(" and IIF([ISNULL](c.TypeId),'',trim(c.TypeId))<>'' ");
    // Binds only the parameters a statement contains. Statements built from scope get the day,
    // user and optional record filter. The tmp_ys statement also gets the two month separators.
    // The DROP statements bind nothing.
    auto run = [&](const QString &sql) {
        Statement s = c.prepare(sql);
        if (s.hasParameter(QStringLiteral("rq"))) {
            s.bind(QStringLiteral("rq"), ctx.loadedDay.toString(QStringLiteral("yyyy-MM-dd")));
            s.bind(QStringLiteral("userid"), ctx.userPattern);
            if (!ctx.recordFilter.isEmpty())
                s.bind(QStringLiteral("filter"), ctx.recordFilter);
        }
        if (s.hasParameter(QStringLiteral("y"))) {
            s.bind(QStringLiteral("y"), S(309));
            s.bind(QStringLiteral("m"), S(310));
        }
        s.exec();
    };
    // The stock item's own margin turns a purchase into its stock amount (and
    // a sale into its cost), row by row exactly as the writing rounded it.
    const QString stockPart = expense
        ? QStringLiteral("round(c.Rmoney*100.0/(100-coalesce(s.mlv,0)))")
        : QStringLiteral("round(c.Rmoney*(100-coalesce(s.mlv,0))/100.0)");

    // Every TEMP table is filled before the deletes below, because all of them read the very
    // consume_record rows those deletes remove.
    run(QStringLiteral("create temp table tmp_bk as select c.bankid as bankid,sum(c.Rmoney) as je from consume_record c")
        + scope + QStringLiteral(" group by c.bankid"));
    run(QStringLiteral("create temp table tmp_qk as select c.TypeId as fixedid,sum(c.Rmoney) as je from consume_record c")
        + scope + typeSet + QStringLiteral(" group by c.TypeId"));
    // Per stock item: je is the summed amount and adj the summed converted amount. Rows at margin
    // 100 add zero to adj, so the division is never evaluated for them. bad marks an item whose
    // current margin is 100. Only rows with usuf=0 and a blank TypeId are summed, the same rows
    // that the writing gives a stock movement.
    run(QStringLiteral("create temp table tmp_kc as select c.Stockid as Stockid,sum(c.Rmoney) as je,"
                       "sum(iif(coalesce(s.mlv,0)=100,0,%1)) as adj,max(coalesce(s.mlv,0)=100) as bad"
                       " from consume_record c left join Stockpile s on s.Stockid=c.Stockid")
            .arg(stockPart)
        + scope + QStringLiteral(" and c.usuf=0 ") + typeBlank + QStringLiteral(" group by c.Stockid"));
    // Rows that settle an open item, summed per contact for the settled balance.
    run(QStringLiteral("create temp table tmp_ks as select c.Linkid as Linkid,sum(c.Rmoney) as je from consume_record c")
        + scope + typeSet + QStringLiteral(" group by c.Linkid"));
    // Advance rows (usuf=-1), summed per contact for the advance balance.
    run(QStringLiteral("create temp table tmp_uy as select c.Linkid as Linkid,sum(c.Rmoney) as je from consume_record c")
        + scope + QStringLiteral(" and c.usuf=-1 group by c.Linkid"));
    // Only the expense bill keeps budgets. The month text is built from the same separators as
    // budgetMonth(), so it matches the stored BdgMonth.
    if (expense)
        run(QStringLiteral("create temp table tmp_ys as select c.TreeNodeID as TreeNodeID,c.Customer as Customer,"
                           "CStr(Year(c.RDate))||:y||CStr(Month(c.Rdate))||:m as BdgMonth,sum(c.Rmoney) as je"
                           " from consume_record c")
            + scope + QStringLiteral(" group by c.TreeNodeID,c.Customer,CStr(Year(c.RDate))||:y||CStr(Month(c.Rdate))||:m"));

    // The entries and stock movements are deleted before the updates. If the check below throws,
    // these deletes stay inside the uncommitted transaction.
    run(QStringLiteral(" delete from consume_record ") + plainScope);
    run(QStringLiteral(" delete from Stock_record ") + plainScope);

    // A stock item whose margin became 100 % cannot be taken back.
    Statement bad = c.prepare(QStringLiteral(
        "select b.Stockid from tmp_kc b join Stockpile a on a.Stockid=b.Stockid where b.bad and b.je<>0"));
    // Only an item whose summed amount is non-zero is refused. A stock item whose day nets to zero
    // can be taken back even at margin 100.
    if (bad.next())
        throw divisionByZero(bad.text(0));

    // The take-back reverses the writing: the expense bill adds the summed amounts back to each
    // account, and the income bill subtracts them.
    const QChar back = expense ? QLatin1Char('+') : QLatin1Char('-');
    run(QStringLiteral("update BankType set Rmoney=coalesce(Rmoney,0)%1b.je from tmp_bk b where BankType.bankid=b.bankid")
            .arg(back));
    // The writing lowered an open item's Rye by each settling row, so the sum is added back here.
    run(QStringLiteral("update fixedsz set Rye=coalesce(Rye,0)+b.je from tmp_qk b where fixedsz.fixedid=b.fixedid"));
    // Mirror of the stock update in writeBillRows. The expense bill raised cbje by the amount and
    // kcje by the converted amount; the income bill lowered them. The signs here are therefore the
    // opposite.
    if (expense)
        run(QStringLiteral("update Stockpile set cbje=coalesce(cbje,0)-b.je,kcje=coalesce(kcje,0)-b.adj"
                           " from tmp_kc b where Stockpile.Stockid=b.Stockid"));
    else
        run(QStringLiteral("update Stockpile set cbje=coalesce(cbje,0)+b.adj,kcje=coalesce(kcje,0)+b.je"
                           " from tmp_kc b where Stockpile.Stockid=b.Stockid"));
    // The writing lowered the settled balance and raised the advance balance; these two updates
    // restore both. The column names come from the bill kind.
    run(QStringLiteral("update AddressList set %1=coalesce(%1,0)+b.je from tmp_ks b where AddressList.Linkid=b.Linkid")
            .arg(k.settledBalance));
    run(QStringLiteral("update AddressList set %1=coalesce(%1,0)-b.je from tmp_uy b where AddressList.Linkid=b.Linkid")
            .arg(k.advanceBalance));
    // Takes the day's expenses back out of each budget's used amount, matched by type, person and
    // month text.
    if (expense)
        run(QStringLiteral("update ZCbudget set UseJe=coalesce(UseJe,0)-b.je from tmp_ys b"
                           " where ZCbudget.BdgType=b.TreeNodeID and ZCbudget.BdgMan=b.Customer"
                           " and ZCbudget.BdgMonth=b.BdgMonth"));
    // The tables are dropped explicitly, so that another take-back on the same connection can
    // create them again.
    run(QStringLiteral("drop table temp.tmp_bk"));
    run(QStringLiteral("drop table temp.tmp_kc"));
    run(QStringLiteral("drop table temp.tmp_qk"));
    run(QStringLiteral("drop table temp.tmp_ks"));
    run(QStringLiteral("drop table temp.tmp_uy"));
    if (expense)
        run(QStringLiteral("drop table temp.tmp_ys"));
}

} // namespace

QString budgetMonth(const QDate &date)
{
    // For example, 3 March 2024 gives "2024" + S(309) + "3" + S(310). The month is not
    // zero-padded, which matches the CStr(Month(...)) text built in takeBackDay.
    return QString::number(date.year()) + S(309) + QString::number(date.month()) + S(310);
}

// One prepared query is reused for every row. Each row is compared alone with the stored BdgJe
// minus UseJe. So two rows of 300 against 400 available both pass, because the bill's own rows are
// not yet in UseJe.
bool checkBudget(Connection &conn, const QVector<BillRow> &rows)
{
    Statement q = conn.prepare(QStringLiteral(
        " select BdgType,BdgMan,BdgJe,UseJe,Action from ZCbudget "
        " where BdgMonth=:BdgMonth and BdgType=:BdgType and BdgMan=:BdgMan "));
    // Stays true unless some row is refused. The loop does not stop at a refusal, so each
    // over-budget row with a known action is announced.
    bool ok = true;
    for (const BillRow &r : rows) {
        q.reset();
        q.bind(QStringLiteral("BdgMonth"), budgetMonth(r.date));
        q.bind(QStringLiteral("BdgType"), r.treeNodeId);
        q.bind(QStringLiteral("BdgMan"), r.personId);
        Money available;
        QString action;
        // With no budget row found, action stays empty, so the row passes whatever its amount.
        if (q.next()) {
            available = q.money(QStringLiteral("BdgJe")) - q.money(QStringLiteral("UseJe"));
            action = q.text(QStringLiteral("Action"));
        }
        // Worked example: BdgJe 1000, UseJe 600 and amount 500 give available 400. Since 500
        // exceeds it, the message is built and ends with "400".
        if (r.amount <= available)
            continue;
        const QString text = S(315) + r.recordType + S(316) + r.personName + S(317) + QLatin1Char('\r') + S(318)
                             + generalNumber(available);
        // The S(314) action asks, and any answer other than Yes refuses the save. The S(247)
        // action informs and refuses outright. Any other action passes without a message.
        if (action == S(314)) {
            if (ask(text + S(319), MsgButtons::YesNo, MsgIcon::Information, MsgAnswer::Yes, S(82)) != MsgAnswer::Yes)
                ok = false;
        } else if (action == S(247)) {
            showInfo(text + S(320));
            ok = false;
        }
    }
    return ok;
}

QStringList writeBillRows(Connection &conn, const BillWriteContext &ctx, const QVector<BillRow> &rows)
{
    const BillKindInfo &k = *ctx.kind;
    const bool expense = k.kind == BillKind::Expense;
    QStringList ids;
    // Everything below, the take-back included, runs in this one transaction. Only tx.commit() at
    // the end keeps the changes; a thrown DbError leaves it uncommitted.
    Transaction tx(conn);
    // The take-back runs before any row is written. Otherwise the rows just written would be
    // summed and deleted along with the old ones.
    if (ctx.modify)
        takeBackDay(conn, ctx);

    Statements st(conn);
    for (const BillRow &r : rows) {
        // A row without an id draws a fresh one inside the transaction. In modify mode rows keep
        // their loaded ids, whose old entries the take-back has just deleted.
        const QString id = r.recordId.isEmpty() ? NextRecordIdOrThrow(conn, k.prefix) : r.recordId;
        const QString rdate = r.date.toString(QStringLiteral("yyyy-MM-dd"));
        // The time is read for each row, so the rows of one save can differ by a second or more.
        const QString rtime = QTime::currentTime().toString(QStringLiteral("hh:mm:ss"));
        // Free texts are stored with one trailing blank, and the voucher too.
        // withoutTrailingBlanks strips it for display.
        const QString remark = r.remark + QLatin1Char(' ');

        Statement &ins = st.get("insert", QStringLiteral(
            "insert into consume_record(recordid,recordtype,rmoney,BankId,remark,userid,Customer,rdate,rtime,"
            "TreeNodeID,TypeId,Stockid,mlv,Linkid,piaohao,usuf) values(:recordid,:recordtype,:rmoney,:BankId,"
            ":remark,:userid,:Customer,:rdate,:rtime,:TreeNodeID,:TypeId,:Stockid,:mlv,:Linkid,:piaohao,:usuf) "));
        // A missing TypeId, Stockid or Linkid is stored as one space, which the blank checks and
        // the take-back's trim treat as none.
        ins.bind(QStringLiteral("recordid"), id)
            .bind(QStringLiteral("recordtype"), r.recordType)
            .bind(QStringLiteral("rmoney"), r.amount)
            .bind(QStringLiteral("BankId"), r.bankId)
            .bind(QStringLiteral("remark"), remark)
            .bind(QStringLiteral("userid"), ctx.userId)
            .bind(QStringLiteral("Customer"), r.personId)
            .bind(QStringLiteral("rdate"), rdate)
            .bind(QStringLiteral("rtime"), rtime)
            .bind(QStringLiteral("TreeNodeID"), r.treeNodeId)
            .bind(QStringLiteral("TypeId"), orSpace(r.typeId))
            .bind(QStringLiteral("Stockid"), orSpace(r.stockId))
            .bind(QStringLiteral("mlv"), r.mlv)
            .bind(QStringLiteral("Linkid"), orSpace(r.linkId))
            .bind(QStringLiteral("piaohao"), r.voucher + QLatin1Char(' '))
            .bind(QStringLiteral("usuf"), r.advance);
        ins.exec();

        // Stock movement: stock-linked rows that neither settle an open item
        // nor are an advance.
        if (!blank(r.stockId) && blank(r.typeId) && !r.advance) {
            // ml stays Money() for the expense bill; only a sale yields a margin amount.
            Money cbje, kcje, ml;
            if (expense) {
                // Checked before the division below, where 1 - 100/100 would be zero.
                if (r.mlv == 100)
                    throw divisionByZero(r.stockId);
                cbje = r.amount;
                // Purchase of 100.00 at mlv 20: kcje = r2(100 / 0.8) = 125.00.
                kcje = r2(r.amount.toDouble() / (1.0 - r.mlv / 100.0));
            } else {
                // Sale of 100.00 at mlv 20: cbje = r2(100 * 0.8) = 80.00, so ml = 20.00.
                cbje = r2(r.amount.toDouble() * (1.0 - r.mlv / 100.0));
                kcje = r.amount;
                ml = r.amount - cbje;
            }
            // The movement records the row's margin r.mlv. TypeId is always one space here,
            // because only rows with a blank TypeId reach this block.
            Statement &rec = st.get("stockrec", QStringLiteral(
                "insert into Stock_record(Stockid,recordid,recordtype,mlv,cbje,kcje,ml,rdate,rtime,remark,userid,"
                "Customer,TreeNodeID,TypeId,LinkId) values(:Stockid,:recordid,:recordtype,:mlv,:cbje,:kcje,:ml,"
                ":rdate,:rtime,:remark,:userid,:Customer,:TreeNodeID,:TypeId,:LinkId) "));
            rec.bind(QStringLiteral("Stockid"), r.stockId)
                .bind(QStringLiteral("recordid"), id)
                .bind(QStringLiteral("recordtype"), r.recordType)
                .bind(QStringLiteral("mlv"), r.mlv)
                .bind(QStringLiteral("cbje"), cbje)
                .bind(QStringLiteral("kcje"), kcje)
                .bind(QStringLiteral("ml"), ml)
                .bind(QStringLiteral("rdate"), rdate)
                .bind(QStringLiteral("rtime"), rtime)
                .bind(QStringLiteral("remark"), remark)
                .bind(QStringLiteral("userid"), ctx.userId)
                .bind(QStringLiteral("Customer"), r.personId)
                .bind(QStringLiteral("TreeNodeID"), r.treeNodeId)
                .bind(QStringLiteral("TypeId"), QStringLiteral(" "))
                .bind(QStringLiteral("LinkId"), orSpace(r.linkId));
            rec.exec();

            // The stock item moves by its own margin, rounded to a whole
            // count exactly as the take-back rounds it.
            Statement &margin = st.get("stockmlv", QStringLiteral("select coalesce(mlv,0) from Stockpile where Stockid=:Stockid"));
            margin.bind(QStringLiteral("Stockid"), r.stockId);
            // An item missing from Stockpile gets no update. The margin used here is the item's
            // stored one, which can differ from the r.mlv recorded in Stock_record.
            if (margin.next()) {
                const qint64 m = margin.integer(0);
                margin.reset();
                qint64 cost, stock;
                if (expense) {
                    if (m == 100)
                        throw divisionByZero(r.stockId);
                    cost = r.amount.raw();
                    // Computed on raw values and rounded by llround to a whole raw count. For
                    // example, raw 1000000 at margin 20 gives stock 1250000 and cost 1000000.
                    stock = roundRaw(double(r.amount.raw()) * 100.0 / double(100 - m));
                } else {
                    // A sale lowers both. Raw 1000000 at margin 20 gives cost -800000 and stock
                    // -1000000, which the take-back adds back as adj and je.
                    cost = -roundRaw(double(r.amount.raw() * (100 - m)) / 100.0);
                    stock = -r.amount.raw();
                }
                Statement &pile = st.get("stockpile", QStringLiteral(
                    "update Stockpile set cbje=coalesce(cbje,0)+:cbje,kcje=coalesce(kcje,0)+:kcje where Stockid=:Stockid "));
                pile.bind(QStringLiteral("cbje"), Money::fromRaw(cost))
                    .bind(QStringLiteral("kcje"), Money::fromRaw(stock))
                    .bind(QStringLiteral("Stockid"), r.stockId);
                pile.exec();
            }
        }

        Statement &bank = st.get("bank", QStringLiteral(
            "update BankType set Rmoney=coalesce(Rmoney,0)+:Rmoney where BankId=:BankId "));
        // Kinds with a negative accountSign book the amount negated on the account.
        bank.bind(QStringLiteral("Rmoney"), k.accountSign < 0 ? -r.amount : r.amount)
            .bind(QStringLiteral("BankId"), r.bankId);
        bank.exec();

        // A settling row lowers the open item's remaining Rye and the contact's settled balance by
        // the full amount. The contact is matched by r.linkId as entered, not by the space-padded
        // form.
        if (!blank(r.typeId)) {
            Statement &fixed = st.get("fixed", QStringLiteral(
                "update fixedsz set Rye=coalesce(Rye,0)-:Rmoney where fixedid=:fixedid "));
            fixed.bind(QStringLiteral("Rmoney"), r.amount).bind(QStringLiteral("fixedid"), r.typeId);
            fixed.exec();
            Statement &contact = st.get("settle", QStringLiteral(
                "update AddressList set %1 = coalesce(%1,0) - :Rmoney where Linkid=:Linkid ").arg(k.settledBalance));
            contact.bind(QStringLiteral("Rmoney"), r.amount).bind(QStringLiteral("Linkid"), r.linkId);
            contact.exec();
        }

        if (r.advance) {
            // The advance's rest: its amount less the offsetting items that
            // already point at it.
            Statement &rest = st.get("advance", QStringLiteral(
                "update consume_record set Rye=Rmoney-coalesce((select sum(Rye) from fixedsz"
                " where fixedid like '%1%' and TypeId=:recordid),0) where recordid=:recordid ").arg(k.advancePrefix));
            // Rye of the advance just inserted is its Rmoney minus the Rye of the open items under
            // the advance prefix whose TypeId is this entry's id. With no such items, Rye equals
            // Rmoney.
            rest.bind(QStringLiteral("recordid"), id);
            rest.exec();
            // The advance raises the contact's advance balance, which tmp_uy later lowers again on
            // a take-back.
            Statement &contact = st.get("advcontact", QStringLiteral(
                "update AddressList set %1 = coalesce(%1,0) + :Rmoney where Linkid=:Linkid ").arg(k.advanceBalance));
            contact.bind(QStringLiteral("Rmoney"), r.amount).bind(QStringLiteral("Linkid"), r.linkId);
            contact.exec();
        }

        // Each expense row adds its amount to the matching budget's UseJe. A row with no budget
        // row changes nothing.
        if (expense) {
            Statement &budget = st.get("budget", QStringLiteral(
                "update ZCbudget set UseJe = coalesce(UseJe,0) + :Rmoney where BdgType=:BdgType and BdgMan=:BdgMan"
                " and BdgMonth=:BdgMonth "));
            budget.bind(QStringLiteral("Rmoney"), r.amount)
                .bind(QStringLiteral("BdgType"), r.treeNodeId)
                .bind(QStringLiteral("BdgMan"), r.personId)
                .bind(QStringLiteral("BdgMonth"), budgetMonth(r.date));
            budget.exec();
        }
        // ids follow row order; Bill::save relies on that to write each id back to its buffer row.
        ids << id;
    }
    tx.commit();
    return ids;
}

// ---------------------------------------------------------------- Bill::save

Bill::SaveResult Bill::save()
{
    // A bill that is not ready refuses without a message.
    if (!ready_)
        return SaveResult::Refused;
    // 1. The row being edited is stored first; the row checks apply.
    if (buffer_.isEditing() && !buffer_.post())
        return SaveResult::Refused;

    // rows is filled only after the checks of steps 2 to 4 have passed.
    QVector<BillRow> rows;
    try {
        // 2. Entries made by a goods bill are changed only there: no row of the
        // buffer, nor any entry the take-back would remove, may carry one.
        if (mode_ == Mode::Modify) {
            // First the buffer: the first row with a non-blank djbh marks goods entries and ends
            // the loop.
            bool goods = false;
            for (int r = 0; r < buffer_.rowCount() && !goods; ++r)
                goods = !blank(buffer_.text(r, QStringLiteral("djbh")));
            // Only when the buffer has none is the database asked. It uses the same day, user
            // pattern and record filter as the take-back, so a goods entry already deleted from
            // the buffer still blocks the save.
            if (!goods) {
                Statement q = conn_.prepare(
                    QStringLiteral("select count(*) from consume_record where +RecordId like '%1%' and Rdate=:rq"
                                   " and userid like :userid and trim(coalesce(djbh,''))<>'' %2")
                        .arg(kind_->prefix, recordFilter_.isEmpty() ? QString() : QStringLiteral(" and RecordId = :filter")));
                q.bind(QStringLiteral("rq"), loadedDay_.toString(QStringLiteral("yyyy-MM-dd")));
                q.bind(QStringLiteral("userid"), userPattern());
                if (!recordFilter_.isEmpty())
                    q.bind(QStringLiteral("filter"), recordFilter_);
                goods = q.next() && q.integer(0) > 0;
            }
            if (goods) {
                showInfo(S(977));
                return SaveResult::Refused;
            }
        }
        // 3. Nothing to save; in modify mode an empty buffer deletes the day.
        if (buffer_.isEmpty() && mode_ == Mode::New) {
            // Only a new bill refuses an empty buffer. In modify mode, zero rows go on to
            // writeBillRows, whose take-back then removes the loaded day.
            showInfo(S(273));
            return SaveResult::Refused;
        }
        // 4. Every row needs an account and a person.
        for (int r = 0; r < buffer_.rowCount(); ++r) {
            // The cursor moves to the offending row so the user sees which one. Within a row, the
            // account is checked before the person.
            if (blank(buffer_.text(r, QStringLiteral("BankId")))) {
                buffer_.setCurrentRow(r);
                showInfo(S(311));
                return SaveResult::Refused;
            }
            if (blank(buffer_.text(r, QStringLiteral("Customer")))) {
                buffer_.setCurrentRow(r);
                showInfo(S(312));
                return SaveResult::Refused;
            }
        }
        rows.reserve(buffer_.rowCount());
        for (int r = 0; r < buffer_.rowCount(); ++r) {
            BillRow w;
            // In new mode the id is left empty so writeBillRows draws one; in modify mode the
            // loaded id is kept.
            w.recordId = mode_ == Mode::Modify ? buffer_.text(r, QStringLiteral("recordid")) : QString();
            w.recordType = buffer_.text(r, QStringLiteral("recordtype"));
            w.typeId = buffer_.text(r, QStringLiteral("TypeId"));
            w.amount = buffer_.money(r, QStringLiteral("Rmoney"));
            // The ids are resolved from the names shown in the grid. An empty id means the name
            // matched no entry, which step 6 turns into an error.
            w.bankId = accountIdOfRow(r);
            w.remark = buffer_.text(r, QStringLiteral("remark"));
            w.personId = personIdOfRow(r);
            w.personName = buffer_.text(r, QStringLiteral("Customer"));
            w.date = buffer_.date(r, QStringLiteral("Rdate"));
            w.treeNodeId = buffer_.text(r, QStringLiteral("TreeNodeID"));
            w.stockId = buffer_.text(r, QStringLiteral("Stockid"));
            w.mlv = int(buffer_.integer(r, QStringLiteral("mlv")));
            w.linkId = buffer_.text(r, QStringLiteral("Linkid"));
            w.voucher = buffer_.text(r, QStringLiteral("piaohao"));
            w.advance = buffer_.boolean(r, QStringLiteral("usuf"));
            rows.push_back(w);
        }
        // 5. The budget (expense bill), before anything is written.
        if (kind_->usesBudget && !checkBudget(conn_, rows))
            return SaveResult::Refused;
    } catch (const DbError &e) {
        // A database error during the checks fails the save before anything is written.
        showInfo(S(98) + e.message());
        return SaveResult::Failed;
    }

    // 6. Writing. A name that no list entry carries cannot be written: the
    // whole save fails like any other error of the writing.
    try {
        // Checked before the transaction starts, so that an unresolved name fails through the same
        // message path as a write error.
        for (int r = 0; r < rows.size(); ++r) {
            if (rows[r].bankId.isEmpty())
                throw DbError(QStringLiteral("帐户“%1”不在可选的帐户中").arg(buffer_.text(r, QStringLiteral("BankId"))));
            if (rows[r].personId.isEmpty())
                throw DbError(QStringLiteral("人员“%1”不在人员列表中").arg(rows[r].personName));
        }
        BillWriteContext ctx;
        ctx.kind = kind_;
        ctx.userId = userId_;
        ctx.modify = mode_ == Mode::Modify;
        ctx.loadedDay = loadedDay_;
        ctx.userPattern = userPattern();
        ctx.recordFilter = recordFilter_;
        const QStringList ids = writeBillRows(conn_, ctx, rows);
        // The rows just written carry their ids for the print prompt.
        const int idField = buffer_.fieldIndex(QStringLiteral("recordid"));
        // setValue on the current row in Browse state opens it for editing, so the post below
        // settles it again.
        for (int r = 0; r < ids.size() && r < buffer_.rowCount(); ++r)
            buffer_.setValue(r, idField, ids[r]);
        if (buffer_.isEditing())
            buffer_.post();
    } catch (const DbError &e) {
        showInfo(S(98) + e.message());
        return SaveResult::Failed;
    }

    // 7. The print prompt (the window's), or the plain confirmation.
    if (afterWrite)
        afterWrite(*this);
    else
        showInfo(S(313));
    // 8.
    startNewBill();
    // Reached only after the write committed and the next bill was started.
    return SaveResult::Saved;
}

} // namespace castrel
