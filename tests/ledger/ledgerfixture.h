// Small helpers the ledger tests share: master rows, category choices,
// entering rows through the bill's own rules, table snapshots and the
// invariant check.
#pragma once

#include "bill.h"
#include "db.h"
#include "ledgercheck.h"
#include "money.h"

#include <QDate>
#include <QString>
#include <QStringList>

namespace castrel::test {

// Binds :p only when the query contains it, so the helper also serves queries without parameters;
// returns the first column of the first row, or a null string when there is no row.
inline QString textOf(Connection &c, const QString &sql, const QString &p = QString())
{
    Statement s = c.prepare(sql);
    if (s.hasParameter(QStringLiteral("p")))
        s.bind(QStringLiteral("p"), p);
    return s.next() ? s.text(0) : QString();
}

// Works like textOf; a default Money is returned when no row matches.
inline Money moneyOf(Connection &c, const QString &sql, const QString &p = QString())
{
    Statement s = c.prepare(sql);
    if (s.hasParameter(QStringLiteral("p")))
        s.bind(QStringLiteral("p"), p);
    return s.next() ? s.money(0) : Money();
}

// A default Money also results when no account has that id.
inline Money balance(Connection &c, const QString &bankId)
{
    return moneyOf(c, QStringLiteral("select RMoney from BankType where BankId=:p"), bankId);
}

// The short name fills both BankName and ShortName, every amount starts at zero, and mayPay is
// stored in Iskzf.
inline QString addAccount(Connection &c, const QString &id, const QString &shortName, bool mayPay = true)
{
    Statement s = c.prepare(QStringLiteral(
        "insert into BankType(BankId,BankName,ShortName,RMoney,Borrow,Loan,Owner,Iskzf,Beactive)"
        " values(:id,:n,:n,0,0,0,'',:k,-1)"));
    s.bind(QStringLiteral("id"), id).bind(QStringLiteral("n"), shortName).bind(QStringLiteral("k"), mayPay);
    s.exec();
    return id;
}

// The person gets an empty password; admin is stored in the Admin column.
inline QString addPerson(Connection &c, const QString &id, const QString &code, const QString &name, bool admin = false)
{
    Statement s = c.prepare(QStringLiteral(
        "insert into UserDoc(userid,UserCode,UserName,UserPassword,Admin,query) values(:id,:code,:n,'',:a,-1)"));
    s.bind(QStringLiteral("id"), id).bind(QStringLiteral("code"), code).bind(QStringLiteral("n"), name);
    s.bind(QStringLiteral("a"), admin);
    s.exec();
    return id;
}

// A leaf of a category tree, as the category picker would return it.
inline CategoryChoice category(Connection &c, const QString &caption, const QString &tree = QStringLiteral("consume_type"))
{
    // Takes the first node whose caption matches in the given tree; the left join gives mlv 0 when
    // no Stockpile row is linked, and a default CategoryChoice comes back when no node matches.
    Statement s = c.prepare(QStringLiteral(
        "select a.TreeNodeID,a.TreeNodeCaption,a.Stockid,coalesce(b.mlv,0) from TreeStruMx a"
        " left join Stockpile b on a.Stockid=b.Stockid where a.TreeCode=:t and a.TreeNodeCaption=:c"));
    s.bind(QStringLiteral("t"), tree).bind(QStringLiteral("c"), caption);
    CategoryChoice ch;
    if (s.next()) {
        ch.id = s.text(0);
        ch.caption = s.text(1);
        ch.stockId = s.text(2);
        ch.mlv = int(s.integer(3));
    }
    return ch;
}

// Inserts the stock and then links it to the node by caption; if no node has that caption the
// update changes nothing and the stock stays unlinked.
inline void addStock(Connection &c, const QString &stockId, int mlv, const QString &nodeCaption,
                     const QString &tree = QStringLiteral("consume_type"))
{
    Statement s = c.prepare(QStringLiteral(
        "insert into Stockpile(Stockid,StockName,mlv,cbje,kcje) values(:id,:id,:m,0,0)"));
    s.bind(QStringLiteral("id"), stockId).bind(QStringLiteral("m"), mlv);
    s.exec();
    Statement l = c.prepare(QStringLiteral("update TreeStruMx set Stockid=:id where TreeCode=:t and TreeNodeCaption=:c"));
    l.bind(QStringLiteral("id"), stockId).bind(QStringLiteral("t"), tree).bind(QStringLiteral("c"), nodeCaption);
    l.exec();
}

// UseJe starts at 0, and the row is always filed under one fixed user id with a single-space
// remark.
inline void addBudget(Connection &c, const QString &month, const QString &nodeId, const QString &person, Money je,
                      const QString &action)
{
    Statement s = c.prepare(QStringLiteral(
        "insert into ZCbudget(BdgMonth,BdgType,BdgMan,BdgJe,UseJe,Action,UserId,Remark)"
        " values(:m,:t,:p,:je,0,:a,'HRH00000001',' ')"));
    s.bind(QStringLiteral("m"), month).bind(QStringLiteral("t"), nodeId).bind(QStringLiteral("p"), person);
    s.bind(QStringLiteral("je"), je).bind(QStringLiteral("a"), action);
    s.exec();
}

// Enters one row the way the window does: a new row, the category from the
// picker, the typed amount, then the remaining cells.
inline void enterRow(Bill &b, const CategoryChoice &cat, const QString &amount, const QString &remark = QString(),
                     const QString &voucher = QString())
{
    // newRow is called only when the buffer already holds rows.
    if (!b.buffer().isEmpty())
        b.newRow();
    // The category is chosen before the amount is typed, the same order as in the window.
    b.chooseCategory(cat);
    b.typeAmount(amount);
    // isNull rather than isEmpty: an empty but non-null string is still written and so clears the
    // cell, while the default leaves it alone.
    if (!remark.isNull())
        b.buffer().setValue(QStringLiteral("remark"), remark);
    if (!voucher.isNull())
        b.buffer().setValue(QStringLiteral("piaohao"), voucher);
}

// Every row of every table and the temporary tables, for "nothing changed".
inline QString snapshot(Connection &c)
{
    // Rows are ordered by rowid and NULL prints as <null>, distinct from empty text, so equal
    // snapshots mean equal contents of every table; temporary tables are compared by count only.
    QString out;
    for (const QString &t : c.tables()) {
        out += QStringLiteral("## ") + t + QLatin1Char('\n');
        Statement s = c.prepare(QStringLiteral("select * from [") + t + QStringLiteral("] order by rowid"));
        while (s.next()) {
            for (int i = 0; i < s.columnCount(); ++i)
                out += (s.isNull(i) ? QStringLiteral("<null>") : s.text(i)) + QLatin1Char('|');
            out += QLatin1Char('\n');
        }
    }
    out += QStringLiteral("temp:") + c.scalar(QStringLiteral("select count(*) from sqlite_temp_master")).toString();
    return out;
}

// An empty result means checkLedger reported no difference.
inline QString ledgerDifferences(Connection &c)
{
    QStringList l;
    for (const LedgerDifference &d : checkLedger(c))
        l << d.text();
    return l.join(QLatin1Char('\n'));
}

} // namespace castrel::test

// The invariants hold (message lists every difference).
#define VERIFY_LEDGER(conn) \
    do { const QString diff_ = castrel::test::ledgerDifferences(conn); QVERIFY2(diff_.isEmpty(), qPrintable(diff_)); } while (0)
