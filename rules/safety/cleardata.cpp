/*
 * Defines the clearing dialog's choices as one table, built once, and carries out the ticked ones.
 * Each choice has a box name, a caption number, an initial tick state, the statements it runs in
 * order, and a count query that refuses it while entries still point at what it removes.
 * clearLayoutFor sets which boxes an edition hides. clearData acts only on ticked boxes that are
 * shown, makes every refusal check first, and only then opens the one transaction that runs all
 * the statements.
 */
#include "cleardata.h"

#include "accounts.h"
#include "entrykinds.h"
#include "posting.h"
#include "stringtable.h"

namespace castrel {

namespace {

// Loans and repayments are the kinds whose entries the loan choice (CheckBox7) removes. Every
// other kind counts as a day entry, whose counters the entries choice resets.
bool isLoanOrRepayment(const EntryKind &k) { return k.isLoan || !k.repays.isEmpty(); }
bool isDayEntry(const EntryKind &k) { return !isLoanOrRepayment(k); }

// For example, ({"HRH"}, 1) gives "update MaxSn set recnum=1 where biaoshi in ('HRH')". The HRH
// and BAK choices pass 1, since each keeps its row numbered 00000001.
QString counterReset(const QStringList &prefixes, int to = 0)
{
    QStringList quoted;
    for (const QString &p : prefixes)
        quoted << QStringLiteral("'%1'").arg(p);
    return QStringLiteral("update MaxSn set recnum=%1 where biaoshi in (%2)").arg(to).arg(quoted.join(QLatin1Char(',')));
}

// Counts the entries filed under any node of the tree with this code, so a category choice is
// refused while entries still use it.
QString treeUse(const char *treeCode)
{
    return QStringLiteral("select count(*) from consume_record where TreeNodeID in "
                          "(select TreeNodeID from TreeStruMx where TreeCode='%1')").arg(QLatin1String(treeCode));
}

QVector<ClearChoice> buildChoices()
{
    const QString loans = prefixListSql(isLoanOrRepayment);
    const QString dayKinds = prefixListSql(isDayEntry);
    // The list from prefixListSql goes straight into the in clause, so the loan counters are reset
    // here rather than through counterReset, which quotes its prefixes itself.
    const QString loanCounters = QStringLiteral("update MaxSn set recnum=0 where biaoshi in (%1)").arg(loans);
    // The rows run in this order when several are ticked. Inside the loan choice, the give-back
    // comes before the delete of the entries it is figured from. The tree, notepad, CalMsg and
    // FeastSun choices start unticked.
    return {
        {QStringLiteral("CheckBox1"), 201, true,
         {QStringLiteral("delete from consume_record"),
          // Every balance kept from the entries goes with them.
          zeroBalancesSql(),
          zeroBudgetUseSql(),
          QStringLiteral("update MaxSn set recnum=0 where biaoshi in (%1)").arg(dayKinds)},
         {}},
        {QStringLiteral("CheckBox3"), 194, true,
         {QStringLiteral("delete from UserDoc where userid<>'HRH00000001'"), counterReset({QStringLiteral("HRH")}, 1)},
         QStringLiteral("select count(*) from consume_record where userid in (select userid from UserDoc where userid<>'HRH00000001') "
                        "or Customer in (select userid from UserDoc where userid<>'HRH00000001')")},
        {QStringLiteral("CheckBox4"), 198, false,
         {QStringLiteral("delete from TreeStruMx where TreeCode='earning_type'")}, treeUse("earning_type")},
        {QStringLiteral("CheckBox5"), 199, false,
         {QStringLiteral("delete from TreeStruMx where TreeCode='consume_type'")}, treeUse("consume_type")},
        {QStringLiteral("CheckBox6"), 195, true,
         {QStringLiteral("delete from BankType where BankId<>'BAK00000001'"),
          resetCashAccountSql(),
          zeroBalancesSql(),
          counterReset({QStringLiteral("BAK")}, 1)},
         // The cash account's balance is reset too, so any entry would be off.
         QStringLiteral("select count(*) from consume_record")},
        {QStringLiteral("CheckBox7"), 202, true,
         {// The accounts give back what the loans and repayments moved.
          giveBackKindsSql(loans),
          QStringLiteral("delete from consume_record where substr(RecordId,1,3) in (%1)").arg(loans),
          zeroLoanTotalsSql(), loanCounters},
         {}},
        {QStringLiteral("CheckBox8"), 204, true,
         {QStringLiteral("delete from fixedsz"), zeroContactBalancesSql(),
          counterReset({QStringLiteral("YSH"), QStringLiteral("YFH"), QStringLiteral("USH"), QStringLiteral("UFH")})},
         {}},
        {QStringLiteral("CheckBox12"), 196, true,
         {QStringLiteral("delete from AddressList"), counterReset({QStringLiteral("TXH")})}, {}},
        {QStringLiteral("CheckBox11"), 197, true,
         {QStringLiteral("delete from Stockpile"), QStringLiteral("update TreeStruMx set Stockid=' '"),
          counterReset({QStringLiteral("KCH")})},
         {}},
        {QStringLiteral("CheckBox13"), 203, true,
         {QStringLiteral("delete from Stock_record"), zeroStockValuesSql(),
          counterReset({QStringLiteral("KTZ")})},
         {}},
        {QStringLiteral("CheckBox18"), 914, true, {QStringLiteral("delete from ZCbudget")}, {}},
        {QStringLiteral("CheckBox17"), 207, false, {QStringLiteral("delete from Notepad")}, {}},
        {QStringLiteral("CheckBox15"), 208, false, {QStringLiteral("delete from CalMsg")}, {}},
        {QStringLiteral("CheckBox16"), 209, false, {QStringLiteral("delete from FeastSun")}, {}},
        {QStringLiteral("CheckBox19"), 915, true,
         {QStringLiteral("delete from Goods_record"), QStringLiteral("update Goods set kcshl=0,CostJe=0"),
          counterReset({QStringLiteral("JHH"), QStringLiteral("JHT"), QStringLiteral("XSH"), QStringLiteral("XST")})},
         {}},
        {QStringLiteral("CheckBox20"), 920, true,
         {QStringLiteral("delete from Goods"), counterReset({QStringLiteral("SPH")})}, {}},
    };
}

} // namespace

const QVector<ClearChoice> &clearChoices()
{
    // Built on the first call and kept for the program's life, so the pointers that clearChoice
    // returns and that clearData holds stay valid.
    static const QVector<ClearChoice> choices = buildChoices();
    return choices;
}

// A linear search by box name; a name not in the table gives nullptr.
const ClearChoice *clearChoice(const QString &box)
{
    for (const ClearChoice &c : clearChoices())
        if (c.box == box)
            return &c;
    return nullptr;
}

QString entriesBox() { return QStringLiteral("CheckBox1"); }

QStringList masterDataGroup()
{
    return {QStringLiteral("CheckBox3"), QStringLiteral("CheckBox12"), QStringLiteral("CheckBox11"), QStringLiteral("CheckBox6"),
            QStringLiteral("CheckBox4"), QStringLiteral("CheckBox5"), QStringLiteral("CheckBox20")};
}

QStringList businessGroup()
{
    return {QStringLiteral("CheckBox1"), QStringLiteral("CheckBox7"), QStringLiteral("CheckBox13"), QStringLiteral("CheckBox8"),
            QStringLiteral("CheckBox19"), QStringLiteral("CheckBox18")};
}

// Editions not named here get an empty layout: every box is shown in its initial state. For
// Tesmira the loop hides every table box except the entries and CheckBox5, then also hides the two
// group boxes and CheckBox14, which are not in the table.
ClearLayout clearLayoutFor(const Edition &edition)
{
    ClearLayout l;
    const QString &code = edition.code;
    const QStringList goods{QStringLiteral("CheckBox19"), QStringLiteral("CheckBox20")};
    if (code == QLatin1String("Orvanel")) {
        l.hidden = QStringList{QStringLiteral("CheckBox8"), QStringLiteral("CheckBox13"), QStringLiteral("CheckBox12"),
                               QStringLiteral("CheckBox11")} + goods;
        l.unticked = goods;
    } else if (code == QLatin1String("Tesmira")) {
        for (const ClearChoice &c : clearChoices())
            if (c.box != entriesBox() && c.box != QLatin1String("CheckBox5"))
                l.hidden << c.box;
        l.hidden << QStringLiteral("CheckBox9") << QStringLiteral("CheckBox10") << QStringLiteral("CheckBox14");
        l.unticked = goods;
        l.expenseTreeBesideEntries = true;
    } else if (code == QLatin1String("Quillon")) {
        l.hidden = goods;
        l.unticked = goods;
    } else if (code == QLatin1String("Brevant") || code == QLatin1String("Lumetra")) {
        l.hidden = QStringList{QStringLiteral("CheckBox11"), QStringLiteral("CheckBox13")};
    }
    return l;
}

// Boxes are taken in the table's order, whatever the order of the set. Names that match no choice
// are ignored. An empty selection commits an empty transaction and returns ok with nothing
// cleared.
ClearResult clearData(Connection &conn, const QSet<QString> &ticked, const Edition &edition)
{
    ClearResult r;
    const ClearLayout layout = clearLayoutFor(edition);
    QVector<const ClearChoice *> run;
    for (const ClearChoice &c : clearChoices())
        if (ticked.contains(c.box) && !layout.hidden.contains(c.box))
            run << &c;
    // When the entries go too, no entry can be left pointing at a cleared row, so the usage
    // queries are skipped.
    const bool entriesToo = std::any_of(run.begin(), run.end(), [](const ClearChoice *c) { return c->box == entriesBox(); });
    try {
        // These checks run before the transaction and write nothing. The first choice in table
        // order that entries still use gives the refusal, for example S(1201) filled with caption
        // S(194) and the entries caption S(201).
        if (!entriesToo)
            for (const ClearChoice *c : run)
                if (!c->usedByEntries.isEmpty() && conn.scalar(c->usedByEntries).toLongLong() > 0) {
                    r.refused = true;
                    r.message = S(1201).arg(S(c->caption), S(201));
                    return r;
                }
        Transaction tx(conn);
        for (const ClearChoice *c : run) {
            for (const QString &sql : c->statements) {
                Statement st = conn.prepare(sql);
                // The statements from the helper functions may name :cash; it is given the text of
                // string 212.
                if (st.hasParameter(QStringLiteral("cash")))
                    st.bind(QStringLiteral("cash"), S(212));
                st.exec();
            }
            r.cleared << c->box;
        }
        tx.commit();
    } catch (const DbError &e) {
        r.cleared.clear();
        r.message = e.message();
        return r;
    }
    r.ok = true;
    return r;
}

} // namespace castrel
