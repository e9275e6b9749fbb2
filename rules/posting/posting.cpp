// The posting module (see posting.h): every move of an entry, from the
// entry-kinds table.
#include "posting.h"

#include "entrykinds.h"
#include "stringtable.h"

namespace castrel {

namespace {

// A reference counts as blank when it is empty or only spaces, since rows store a blank reference
// as one space.
bool blank(const QString &s) { return s.trimmed().isEmpty(); }
// Blank references are written as one space, so that every blank reads the same way in the stored
// rows.
QString orSpace(const QString &s) { return blank(s) ? QStringLiteral(" ") : s; }

// String numbers of what a move would push out of the range.
constexpr int kAccountBalance = 1101;
// These two captions name the Stockpile cost and stock amount columns, so an overflow from a
// margin calculation is reported against the column it would have moved.
constexpr int kStockCost = 1104;
constexpr int kStockAmount = 1105;
constexpr int kAmount = 1114;

// The error is only built here, and each caller throws it. It names the stock item whose margin of
// 100 would make the divisor 100 - margin zero.
DbError divisionByZero(const QString &stockId)
{
    return DbError(QStringLiteral("除数为零：库存项目 %1 的毛利率为 100%").arg(stockId.trimmed()));
}

// The account's loan total an entry of the kind moves, or "".
QString loanTotalColumn(const EntryKind &k)
{
    // Maps the kind's loan total to its BankType column. The empty string for None tells callers
    // to leave both loan columns alone, and it also keeps the cached statement keys apart.
    switch (k.loanTotal) {
    case LoanTotal::Borrow: return QStringLiteral("Borrow");
    case LoanTotal::Loan: return QStringLiteral("Loan");
    case LoanTotal::None: break;
    }
    return {};
}

// Looks the kind up from the entry's record id and throws DbError for an unknown id, so nothing is
// posted without a kind.
const EntryKind &kindOf(const QString &recordId)
{
    const EntryKind *k = entryKindOf(recordId);
    if (!k)
        throw DbError(QStringLiteral("no entry kind has the id %1").arg(recordId));
    return *k;
}

// A negative sign negates through the checked helper, so sign -1 on 50.0000 gives -50.0000. Any
// other sign leaves the amount as it is.
Money signedBy(int sign, Money amount, int caption) { return sign < 0 ? checkedNeg(amount, caption) : amount; }

// The stock rule of stockItemMove() in SQL over an entry c (amount
// c.Rmoney) and its stock item s (margin s.mlv), exact in integers: with
// d = 100 - margin, amount * 100 / d = (amount / d) * 100 +
// round((amount % d) * 100 / d), whose last term is small enough for the
// engine's real arithmetic. A result beyond the range turns REAL and the
// money guard refuses it.
QString stockAdjustSql(bool purchase)
{
    // A missing stock item or a null margin counts as margin 0. Purchase example with raw amount
    // 10001 and margin 20: d = 80, 10001/80 = 125 and 10001%80 = 1, so the result is 12500 +
    // round(1.25) = 12501, the same as the exact 12501.25 rounded. Sale example with 10001: 100*80
    // + round(0.8) = 8001. SQLite's % keeps the dividend's sign and round() goes half away from
    // zero, so negative amounts also round as divRound does.
    const QString m = QStringLiteral("coalesce(s.mlv,0)");
    if (purchase)
        return QStringLiteral("((c.Rmoney/(100-%1))*100+CAST(round((c.Rmoney%(100-%1))*100.0/(100-%1)) AS INTEGER))")
            .arg(m);
    return QStringLiteral("((c.Rmoney/100)*(100-%1)+CAST(round((c.Rmoney%100)*(100-%1)/100.0) AS INTEGER))").arg(m);
}

} // namespace

StockItemMove stockItemMove(Money amount, qint64 margin, bool purchase, const QString &stockId)
{
    if (purchase) {
        if (margin == 100)
            throw divisionByZero(stockId);
        return {amount, checkedMulDiv(amount, 100, 100 - margin, kStockAmount)};
    }
    return {checkedNeg(checkedMulDiv(amount, 100 - margin, 100, kStockCost), kStockCost),
            checkedNeg(amount, kStockAmount)};
}

QString budgetMonth(const QDate &date)
{
    // The month is not zero-padded, so March gives "3". The text must equal the stored BdgMonth
    // and the one takeBack builds in SQL from the same two strings.
    return QString::number(date.year()) + S(309) + QString::number(date.month()) + S(310);
}

// Overwrites the account's balance instead of adding to it. It is meant for a recount that has
// already computed the ledger's figure.
void setRecountedBalance(Connection &conn, const QString &bankId, Money ledgerBalance)
{
    Statement u = conn.prepare(QStringLiteral("update BankType set RMoney=:RMoney where BankId=:BankId"));
    u.bind(QStringLiteral("RMoney"), ledgerBalance).bind(QStringLiteral("BankId"), bankId);
    u.exec();
}

// Clears the account balance and both loan totals, as the first step of rebuilding them from the
// entries.
QString zeroBalancesSql() { return QStringLiteral("update BankType set RMoney=0,Borrow=0,Loan=0"); }

QString zeroLoanTotalsSql() { return QStringLiteral("update BankType set Borrow=0,Loan=0"); }

// prefixes is pasted into the in-list as SQL text, so it must be quoted literals. The coalesce
// makes an account with no matching entries move by 0 rather than become null.
QString giveBackKindsSql(const QString &prefixes)
{
    return QStringLiteral("update BankType set RMoney=RMoney-coalesce((select sum(%1) from consume_record c "
                          "where c.BankId=BankType.BankId and substr(c.RecordId,1,3) in (%2)),0)")
        .arg(accountAmountSql(QStringLiteral("c")), prefixes);
}

QString zeroBudgetUseSql() { return QStringLiteral("update ZCbudget set UseJe=0"); }

QString zeroContactBalancesSql() { return QStringLiteral("update AddressList set ysye=0,yfye=0,usye=0,ufye=0"); }

QString zeroStockValuesSql() { return QStringLiteral("update Stockpile set cbje=0,kcje=0"); }

// Building guard_ installs the money guard triggers unless an enclosing write already holds them,
// so a Posting must be created inside the write's transaction.
Posting::Posting(Connection &conn) : conn_(conn), guard_(conn) {}

// Drops the guard, if this Posting installed it, just before the caller commits.
void Posting::finish() { guard_.release(); }

// Cached statements are found by key alone, so each distinct SQL text needs its own key; the
// callers append the column or prefix for this reason. A reused statement is reset before it is
// handed back.
Statement &Posting::statement(const QString &key, const QString &sql)
{
    for (auto &e : statements_)
        if (e.first == key) {
            e.second.reset();
            return e.second;
        }
    statements_.push_back({key, conn_.prepare(sql)});
    return statements_.back().second;
}

// Prepared afresh on each call and not cached, with the scope's own parameters bound.
void Posting::run(const DayScope &scope, const QString &sql)
{
    Statement s = conn_.prepare(sql);
    scope.bind(s);
    s.exec();
}

// ---------------------------------------------------------------- apply

void Posting::apply(const PostingEntry &e)
{
    // An unknown kind throws here, before any row is written.
    const EntryKind &k = kindOf(e.recordId);

    // Stock: stock-linked entries that neither settle an open item nor are
    // an advance. The movement records the row's own margin, rounded to
    // cents; the item moves by its own margin, exactly as the take-back
    // computes it.
    if (k.stock != StockMove::None && !blank(e.stockId) && blank(e.settledId) && !e.advance) {
        const bool purchase = k.stock == StockMove::Purchase;
        Money cbje, kcje, ml;
        if (purchase) {
            // A purchase at margin 100 would divide by zero.
            if (e.margin == 100)
                throw divisionByZero(e.stockId);
            cbje = e.amount;
            // The movement row rounds to cents, so 80.0000 at margin 30 gives 114.29 here. The
            // item itself moves by 114.2857, which is rounded to ten-thousandths by stockItemMove.
            kcje = checkedMulDivCents(e.amount, 100, 100 - e.margin, kStockAmount);
        } else {
            // For a sale, ml is the gross margin, amount less cost: 100.0000 at margin 25 gives
            // cost 75.00 and ml 25.00. For purchases ml keeps its default value.
            cbje = checkedMulDivCents(e.amount, 100 - e.margin, 100, kStockCost);
            kcje = e.amount;
            ml = checkedAdd(e.amount, checkedNeg(cbje, kAmount), kAmount);
        }
        // Each stock-linked entry gets exactly one movement row. It keeps the positive cost and
        // stock figures even for a sale, and its TypeId is blank.
        Statement &rec = statement(QStringLiteral("stockrec"), QStringLiteral(
            "insert into Stock_record(Stockid,recordid,recordtype,mlv,cbje,kcje,ml,rdate,rtime,remark,userid,"
            "Customer,TreeNodeID,TypeId,LinkId) values(:Stockid,:recordid,:recordtype,:mlv,:cbje,:kcje,:ml,"
            ":rdate,:rtime,:remark,:userid,:Customer,:TreeNodeID,:TypeId,:LinkId) "));
        rec.bind(QStringLiteral("Stockid"), e.stockId)
            .bind(QStringLiteral("recordid"), e.recordId)
            .bind(QStringLiteral("recordtype"), e.text)
            .bind(QStringLiteral("mlv"), e.margin)
            .bind(QStringLiteral("cbje"), cbje)
            .bind(QStringLiteral("kcje"), kcje)
            .bind(QStringLiteral("ml"), ml)
            .bind(QStringLiteral("rdate"), e.date.toString(QStringLiteral("yyyy-MM-dd")))
            .bind(QStringLiteral("rtime"), e.time)
            .bind(QStringLiteral("remark"), e.remark)
            .bind(QStringLiteral("userid"), e.userId)
            .bind(QStringLiteral("Customer"), e.personId)
            .bind(QStringLiteral("TreeNodeID"), e.categoryId)
            .bind(QStringLiteral("TypeId"), QStringLiteral(" "))
            .bind(QStringLiteral("LinkId"), orSpace(e.linkId));
        rec.exec();

        // The item moves by the margin stored on the item, not by the entry's margin, because
        // take-back can only recompute from the item's margin.
        Statement &margin = statement(QStringLiteral("stockmlv"),
                                      QStringLiteral("select coalesce(mlv,0) from Stockpile where Stockid=:Stockid"));
        margin.bind(QStringLiteral("Stockid"), e.stockId);
        // When no stock item has this id, the movement row is still written but no item moves.
        if (margin.next()) {
            const qint64 m = margin.integer(0);
            // The read is reset right away, so it is not left open while the update runs.
            margin.reset();
            const StockItemMove move = stockItemMove(e.amount, m, purchase, e.stockId);
            Statement &pile = statement(QStringLiteral("stockpile"), QStringLiteral(
                "update Stockpile set cbje=coalesce(cbje,0)+:cbje,kcje=coalesce(kcje,0)+:kcje where Stockid=:Stockid "));
            pile.bind(QStringLiteral("cbje"), move.cost)
                .bind(QStringLiteral("kcje"), move.stock)
                .bind(QStringLiteral("Stockid"), e.stockId);
            pile.exec();
        }
    }

    // The account, with the loan total of loans and repayments.
    const QString total = loanTotalColumn(k);
    // Rmoney moves by the amount signed by the kind, while the loan total moves by the unsigned
    // amount. For example, sign -1 on 50 gives Rmoney -50 and Borrow or Loan +50.
    Statement &bank = statement(QStringLiteral("bank") + total,
                                total.isEmpty()
                                    ? QStringLiteral("update BankType set Rmoney=coalesce(Rmoney,0)+:m where BankId=:BankId ")
                                    : QStringLiteral("update BankType set Rmoney=coalesce(Rmoney,0)+:m,%1=coalesce(%1,0)+:t"
                                                     " where BankId=:BankId ").arg(total));
    bank.bind(QStringLiteral("m"), signedBy(k.accountSign, e.amount, kAccountBalance))
        .bind(QStringLiteral("BankId"), e.bankId);
    if (!total.isEmpty())
        bank.bind(QStringLiteral("t"), e.amount);
    bank.exec();

    // A loan's rest: its amount plus whatever repayments already name it
    // (a loan re-saved keeps its id and its repayments).
    if (k.isLoan) {
        // With no repayment kind the prefix is empty, so no repayment matches and the rest equals
        // the loan's own amount.
        const EntryKind *repay = repaymentKindOf(k.prefix);
        Statement &rest = statement(QStringLiteral("loanrest") + k.prefix, QStringLiteral(
            "update consume_record set Rye=coalesce(RMoney,0)+coalesce((select sum(r.RMoney) from consume_record r"
            " where r.TreeNodeID=:id and substr(r.RecordId,1,3)='%1'),0) where RecordId=:id and substr(RecordId,1,3)='%2'")
            .arg(repay ? repay->prefix : QString(), k.prefix));
        rest.bind(QStringLiteral("id"), e.recordId);
        rest.exec();
    }
    // A repayment moves the rest of the loan it names.
    if (!k.repays.isEmpty()) {
        // Only a loan whose id carries the kind's repaid prefix moves, so a repayment that names
        // an entry of another kind changes no rest.
        Statement &rest = statement(QStringLiteral("repaid") + k.repays, QStringLiteral(
            "update consume_record set Rye=coalesce(Rye,0)+:je where RecordId=:loan and substr(RecordId,1,3)='%1'")
            .arg(k.repays));
        rest.bind(QStringLiteral("je"), e.amount).bind(QStringLiteral("loan"), e.loanId.trimmed());
        rest.exec();
    }
    // Loans and repayments move the contact they name.
    if (!k.contactBalance.isEmpty() && !blank(e.linkId)) {
        Statement &contact = statement(QStringLiteral("contact") + k.contactBalance, QStringLiteral(
            "update AddressList set %1=coalesce(%1,0)+:je where Linkid=:Linkid ").arg(k.contactBalance));
        contact.bind(QStringLiteral("je"), signedBy(k.contactSign, e.amount, kAmount))
            .bind(QStringLiteral("Linkid"), e.linkId);
        contact.exec();
    }
    // A settlement lowers the open item and the contact's settled balance
    // (the contact as the row names it, even blank).
    if (!k.settles.isEmpty() && !blank(e.settledId)) {
        // Both updates subtract the amount. The second uses Linkid as stored, so a blank link
        // matches only a contact stored with that same blank.
        Statement &item = statement(QStringLiteral("settle"), QStringLiteral(
            "update fixedsz set Rye=coalesce(Rye,0)-:m where fixedid=:fixedid "));
        item.bind(QStringLiteral("m"), e.amount).bind(QStringLiteral("fixedid"), e.settledId);
        item.exec();
        Statement &contact = statement(QStringLiteral("settled") + k.settledBalance, QStringLiteral(
            "update AddressList set %1=coalesce(%1,0)-:m where Linkid=:Linkid ").arg(k.settledBalance));
        contact.bind(QStringLiteral("m"), e.amount).bind(QStringLiteral("Linkid"), e.linkId);
        contact.exec();
    }
    // An advance: its rest is its amount less the offsetting items that
    // already point at it; the contact's advance balance rises.
    if (!k.advanceBalance.isEmpty() && e.advance) {
        // The rest is the amount less the rests of the items whose fixedid begins with the kind's
        // offset prefix and whose TypeId is this advance. For example, an advance of 100 with open
        // offsets of 30 gets a rest of 70.
        Statement &rest = statement(QStringLiteral("advance") + k.prefix, QStringLiteral(
            "update consume_record set Rye=Rmoney-coalesce((select sum(Rye) from fixedsz"
            " where fixedid like '%1%' and TypeId=:recordid),0) where recordid=:recordid ").arg(k.advanceOffsets));
        rest.bind(QStringLiteral("recordid"), e.recordId);
        rest.exec();
        Statement &contact = statement(QStringLiteral("advcontact") + k.advanceBalance, QStringLiteral(
            "update AddressList set %1=coalesce(%1,0)+:m where Linkid=:Linkid ").arg(k.advanceBalance));
        contact.bind(QStringLiteral("m"), e.amount).bind(QStringLiteral("Linkid"), e.linkId);
        contact.exec();
    }
    if (k.budget) {
        // When no budget matches the category, person and month, nothing is updated.
        Statement &budget = statement(QStringLiteral("budget"), QStringLiteral(
            "update ZCbudget set UseJe=coalesce(UseJe,0)+:m where BdgType=:BdgType and BdgMan=:BdgMan"
            " and BdgMonth=:BdgMonth "));
        budget.bind(QStringLiteral("m"), e.amount)
            .bind(QStringLiteral("BdgType"), e.categoryId)
            .bind(QStringLiteral("BdgMan"), e.personId)
            .bind(QStringLiteral("BdgMonth"), budgetMonth(e.date));
        budget.exec();
    }
}

// ---------------------------------------------------------------- take-back

void Posting::takeBack(const DayScope &scope)
{
    // take-back reverses apply() for every entry in the scope as a whole. It sums what the rows
    // moved, deletes them, refuses a stock item with margin 100, subtracts the sums from each
    // target and then drops the sums.
    const EntryKind *kind = entryKindByPrefix(scope.prefix);
    if (!kind)
        throw DbError(QStringLiteral("no entry kind has the prefix %1").arg(scope.prefix));
    const EntryKind &k = *kind;
    const QString where = QStringLiteral(" where ") + scope.where(QStringLiteral("c"));
    // Yes/no columns read as the original engine reads them: NULL is no,
    // any non-zero value is yes. A blank reference is one space or empty.
    const QString typeBlank = QStringLiteral(" and trim(coalesce(c.TypeId,''))='' ");
    const QString typeSet = QStringLiteral(" and trim(coalesce(c.TypeId,''))<>'' ");
    const QString noAdvance = QStringLiteral(" and coalesce(c.usuf,0)=0 ");
    const QString advance = QStringLiteral(" and coalesce(c.usuf,0)<>0 ");
    // Each sum table holds one row per key with the scope's total amount, and it must be built
    // before the rows are deleted.
    auto sumInto = [&](const char *table, const QString &key, const QString &name, const QString &condition) {
        run(scope, QStringLiteral("create temp table %1 as select %2 as %3,sum(c.Rmoney) as je from consume_record c")
                       .arg(QLatin1String(table), key, name)
                   + where + condition + QStringLiteral(" group by ") + key);
    };

    // What the entries moved, summed per target into TEMP tables: they live
    // inside the transaction, so a failure rolls them back with everything
    // else and a stray permanent table of the same name is never touched.
    QStringList tables;
    auto made = [&](const char *t) { tables << QLatin1String(t); };
    sumInto("tmp_bk", QStringLiteral("c.BankId"), QStringLiteral("bankid"), QString());
    made("tmp_bk");
    const bool contacts = !k.contactBalance.isEmpty();
    if (contacts) {
        // Blank links are left out, as apply() skips them.
        sumInto("tmp_ks", QStringLiteral("c.Linkid"), QStringLiteral("Linkid"),
                QStringLiteral(" and trim(coalesce(c.Linkid,''))<>''"));
        made("tmp_ks");
    }
    const bool repayments = !k.repays.isEmpty();
    if (repayments) {
        // Repayments are grouped by the loan they name in TreeNodeID.
        sumInto("tmp_tb", QStringLiteral("c.TreeNodeID"), QStringLiteral("TreeNodeID"), QString());
        made("tmp_tb");
    }
    const bool settlements = !k.settles.isEmpty();
    if (settlements) {
        sumInto("tmp_qk", QStringLiteral("c.TypeId"), QStringLiteral("fixedid"), typeSet);
        // Unlike the loan contacts, blank links are kept here, to match apply(), which lowers the
        // settled balance even for a blank contact.
        sumInto("tmp_sk", QStringLiteral("c.Linkid"), QStringLiteral("Linkid"), typeSet);
        made("tmp_qk");
        made("tmp_sk");
    }
    const bool advances = !k.advanceBalance.isEmpty();
    if (advances) {
        sumInto("tmp_uy", QStringLiteral("c.Linkid"), QStringLiteral("Linkid"), advance);
        made("tmp_uy");
    }
    const bool stock = k.stock != StockMove::None;
    const bool purchase = k.stock == StockMove::Purchase;
    if (stock) {
        // The stock item's own margin turns a purchase into its stock amount
        // (and a sale into its cost), row by row exactly as apply() did.
        run(scope, QStringLiteral("create temp table tmp_kc as select c.Stockid as Stockid,sum(c.Rmoney) as je,"
                                  "sum(iif(coalesce(s.mlv,0)=100,0,%1)) as adj,max(coalesce(s.mlv,0)=100) as bad"
                                  " from consume_record c left join Stockpile s on s.Stockid=c.Stockid")
                           .arg(stockAdjustSql(purchase))
                       + where + noAdvance + typeBlank + QStringLiteral(" group by c.Stockid"));
        made("tmp_kc");
    }
    if (k.budget) {
        // The month text is built from the same two strings as budgetMonth(), bound as parameters,
        // so it matches the stored BdgMonth.
        Statement s = conn_.prepare(
            QStringLiteral("create temp table tmp_ys as select c.TreeNodeID as TreeNodeID,c.Customer as Customer,"
                           "CStr(Year(c.RDate))||:y||CStr(Month(c.Rdate))||:m as BdgMonth,sum(c.Rmoney) as je"
                           " from consume_record c")
            + where + QStringLiteral(" group by c.TreeNodeID,c.Customer,CStr(Year(c.RDate))||:y||CStr(Month(c.Rdate))||:m"));
        scope.bind(s);
        s.bind(QStringLiteral("y"), S(309));
        s.bind(QStringLiteral("m"), S(310));
        s.exec();
        made("tmp_ys");
    }

    // Deleting the rows is safe only because every sum has already been taken. Loans and advances
    // deleted here take their own rests with them.
    run(scope, QStringLiteral(" delete from consume_record where ") + scope.where());
    if (stock)
        run(scope, QStringLiteral(" delete from Stock_record where ") + scope.where(QString(), false));

    if (stock) {
        // A stock item whose margin became 100 % cannot be taken back.
        Statement bad = conn_.prepare(QStringLiteral(
            "select b.Stockid from tmp_kc b join Stockpile a on a.Stockid=b.Stockid where b.bad and b.je<>0"));
        // Only an existing item with a nonzero net amount is refused. A margin-100 item whose
        // amounts cancel out passes.
        if (bad.next())
            throw divisionByZero(bad.text(0));
    }

    // Each move given back with its sign from the kinds table.
    const QString total = loanTotalColumn(k);
    // The account sign is reversed: a kind with sign -1 whose entries sum to 50 adds 50 back to
    // Rmoney. The loan total always loses the unsigned sum.
    run(scope, QStringLiteral("update BankType set Rmoney=coalesce(Rmoney,0)%1b.je%2 from tmp_bk b where BankType.BankId=b.bankid")
                   .arg(k.accountSign < 0 ? QLatin1Char('+') : QLatin1Char('-'))
                   .arg(total.isEmpty() ? QString() : QStringLiteral(",%1=coalesce(%1,0)-b.je").arg(total)));
    if (contacts)
        run(scope, QStringLiteral("update AddressList set %1=coalesce(%1,0)%2b.je from tmp_ks b where AddressList.Linkid=b.Linkid")
                       .arg(k.contactBalance, k.contactSign < 0 ? QStringLiteral("+") : QStringLiteral("-")));
    // This lowers the rests of the loans that the deleted repayments named, again only for loans
    // carrying the repaid prefix.
    if (repayments)
        run(scope, QStringLiteral("update consume_record set Rye=coalesce(Rye,0)-b.je from tmp_tb b"
                                  " where consume_record.RecordId=b.TreeNodeID and substr(consume_record.RecordId,1,3)='%1'")
                       .arg(k.repays));
    // Settlements lowered the open item and the contact, so both are raised back.
    if (settlements) {
        run(scope, QStringLiteral("update fixedsz set Rye=coalesce(Rye,0)+b.je from tmp_qk b where fixedsz.fixedid=b.fixedid"));
        run(scope, QStringLiteral("update AddressList set %1=coalesce(%1,0)+b.je from tmp_sk b where AddressList.Linkid=b.Linkid")
                       .arg(k.settledBalance));
    }
    if (advances)
        run(scope, QStringLiteral("update AddressList set %1=coalesce(%1,0)-b.je from tmp_uy b where AddressList.Linkid=b.Linkid")
                       .arg(k.advanceBalance));
    // A purchase raised cost by je and stock by adj, so both are subtracted. A sale lowered cost
    // by adj and stock by je, so both are added back.
    if (stock) {
        if (purchase)
            run(scope, QStringLiteral("update Stockpile set cbje=coalesce(cbje,0)-b.je,kcje=coalesce(kcje,0)-b.adj"
                                      " from tmp_kc b where Stockpile.Stockid=b.Stockid"));
        else
            run(scope, QStringLiteral("update Stockpile set cbje=coalesce(cbje,0)+b.adj,kcje=coalesce(kcje,0)+b.je"
                                      " from tmp_kc b where Stockpile.Stockid=b.Stockid"));
    }
    if (k.budget)
        run(scope, QStringLiteral("update ZCbudget set UseJe=coalesce(UseJe,0)-b.je from tmp_ys b"
                                  " where ZCbudget.BdgType=b.TreeNodeID and ZCbudget.BdgMan=b.Customer"
                                  " and ZCbudget.BdgMonth=b.BdgMonth"));
    // The temp tables are dropped so that a later take-back on the same connection can create them
    // again, because create temp table fails on a name that already exists.
    for (const QString &t : tables)
        run(scope, QStringLiteral("drop table temp.") + t);
}

} // namespace castrel
