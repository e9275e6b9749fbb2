// Clearing data: what each edition clears, balances that stay consistent,
// master data that entries still use, and a whole rollback on any fault.
#include "cleardata.h"
#include "demo.h"
#include "ledgercheck.h"
#include "safetyfixture.h"
#include "stringtable.h"
#include "sysvalue.h"
#include "testenv.h"

#include <QtTest>

using namespace castrel;
using namespace castrel::test;

namespace {

// Runs a one-value query and converts the result to qint64. Most calls pass a count(*) query; one
// reads a MaxSn counter.
qint64 count(Connection &c, const QString &sql) { return c.scalar(sql).toLongLong(); }

// A year of car costs, a budget, and one open loan (borrowed into the cash
// account) so that every kind of kept balance is non-zero.
void fillLedger(Connection &c)
{
    // One year of demo data for two persons, starting on the first day of 2023, so every run fills
    // the same ledger.
    DemoOptions o;
    o.years = 1;
    o.persons = 2;
    o.start = QDate(2023, 1, 1);
    fillDemoLedger(c, o);
    // A loan entry of 10000000 in both RMoney and Rye, drawn on the cash account BAK00000001. Its
    // JRH id prefix is how the loan test later tells loan entries apart from the others.
    c.exec(QStringLiteral("insert into consume_record(RecordId,RecordType,RMoney,Rye,BankId,Rdate,userid,Customer,TreeNodeID) "
                          "values('JRH09999999','借入',10000000,10000000,'BAK00000001','2023-05-01','HRH00000001','HRH00000001',' ')"));
    // Adds the loan's amount to the account's RMoney and Borrow by hand, matching the entry above.
    // The first test runs checkLedger right after filling, so the two must agree.
    c.exec(QStringLiteral("update BankType set RMoney=RMoney+10000000,Borrow=Borrow+10000000 where BankId='BAK00000001'"));
    // One AddressList row with both balance columns at zero. The tests count this table to see
    // whether an edition's clearing reached it.
    c.exec(QStringLiteral("insert into AddressList(Linkid,LinkCode,Linkman,ysye,yfye) values('TXH00000001','a','修理厂',0,0)"));
}

// The boxes as the dialog first shows them.
QSet<QString> initiallyTicked(const Edition &e)
{
    // Starts from the boxes whose default is ticked and drops those the edition's layout lists as
    // unticked.
    QSet<QString> out;
    const ClearLayout l = clearLayoutFor(e);
    for (const ClearChoice &c : clearChoices())
        if (c.ticked && !l.unticked.contains(c.box))
            out.insert(c.box);
    return out;
}

// Every known box, whatever the edition shows or hides. It is used to tick boxes an edition never
// acts on.
QSet<QString> allBoxes()
{
    QSet<QString> out;
    for (const ClearChoice &c : clearChoices())
        out.insert(c.box);
    return out;
}

// The edition used by the household tests, passed to EditionScope and to applyRights-style checks
// as a braced triple.
Edition household() { return {QStringLiteral("Quillon"), QStringLiteral("家庭理财"), 2}; }

} // namespace

// Each slot builds its own TestEnv and fills it, so no slot depends on another's data.
class TstClearData : public QObject {
    Q_OBJECT
private slots:
    // This edition shows two boxes; every other box, ticked or not, is
    // never acted on.
    void thisEditionClearsEntriesOnly()
    {
        TestEnv env;
        Connection &c = env.conn();
        fillLedger(c);
        QVERIFY(checkLedger(c).isEmpty());
        const qint64 persons = count(c, QStringLiteral("select count(*) from UserDoc"));
        const qint64 accounts = count(c, QStringLiteral("select count(*) from BankType"));
        const qint64 budgets = count(c, QStringLiteral("select count(*) from ZCbudget"));
        const qint64 nodes = count(c, QStringLiteral("select count(*) from TreeStruMx"));
        QVERIFY(persons > 1 && accounts > 1 && budgets > 0);
        // Budget usage must be non-zero before clearing, so the later zero check proves the
        // clearing reset it.
        QVERIFY(count(c, QStringLiteral("select count(*) from ZCbudget where UseJe<>0")) > 0);

        // CheckBox5 is left out so the expense tree stays and the node count can be compared. Only
        // CheckBox1 is reported cleared, although every other box is passed.
        const ClearResult r = clearData(c, allBoxes() - QSet<QString>{QStringLiteral("CheckBox5")}, currentEdition());
        QVERIFY2(r.ok, qPrintable(r.message));
        QCOMPARE(r.cleared, QStringList{QStringLiteral("CheckBox1")});
        QCOMPARE(count(c, QStringLiteral("select count(*) from consume_record")), 0);
        QCOMPARE(count(c, QStringLiteral("select count(*) from UserDoc")), persons);
        QCOMPARE(count(c, QStringLiteral("select count(*) from BankType")), accounts);
        QCOMPARE(count(c, QStringLiteral("select count(*) from ZCbudget")), budgets);
        QCOMPARE(count(c, QStringLiteral("select count(*) from TreeStruMx")), nodes);
        // The contact row survives because this edition does not act on its box.
        QCOMPARE(count(c, QStringLiteral("select count(*) from AddressList")), 1);
        // Clearing the entries zeroes every kept account balance, including the 10000000 the loan
        // added to RMoney and Borrow.
        QCOMPARE(count(c, QStringLiteral("select count(*) from BankType where RMoney<>0 or Borrow<>0 or Loan<>0")), 0);
        QCOMPARE(count(c, QStringLiteral("select count(*) from ZCbudget where UseJe<>0")), 0);
        // The XFH counter in MaxSn is reset to 0, so the next id drawn below starts again at
        // 00000001.
        QCOMPARE(count(c, QStringLiteral("select recnum from MaxSn where biaoshi='XFH'")), 0);
        QVERIFY(checkLedger(c).isEmpty());
        QCOMPARE(NextRecordIdOrThrow(c, QStringLiteral("XFH")), QStringLiteral("XFH00000001"));
    }

    // The expense box clears the expense tree, and only with the entries
    // that use it.
    void expenseTreeNeedsTheEntriesBox()
    {
        TestEnv env;
        Connection &c = env.conn();
        fillLedger(c);
        // The income tree's size is taken first, to prove that clearing removes only consume_type
        // nodes.
        const qint64 income = count(c, QStringLiteral("select count(*) from TreeStruMx where TreeCode='earning_type'"));
        const QString before = dump(c);
        // CheckBox5 without CheckBox1 is refused because entries still use the expense tree. The
        // dump comparison shows nothing was touched.
        const ClearResult refused = clearData(c, {QStringLiteral("CheckBox5")}, currentEdition());
        QVERIFY(!refused.ok && refused.refused);
        // The refusal text is string 1201 filled with strings 199 and 201.
        QCOMPARE(refused.message, S(1201).arg(S(199), S(201)));
        QCOMPARE(dump(c), before);

        const ClearResult both = clearData(c, {QStringLiteral("CheckBox1"), QStringLiteral("CheckBox5")}, currentEdition());
        QVERIFY2(both.ok, qPrintable(both.message));
        QCOMPARE(count(c, QStringLiteral("select count(*) from TreeStruMx where TreeCode='consume_type'")), 0);
        QCOMPARE(count(c, QStringLiteral("select count(*) from TreeStruMx where TreeCode='earning_type'")), income);
        QVERIFY(checkLedger(c).isEmpty());
    }

    // Another edition: the defaults clear every business record and master
    // row but the administrator and the cash account.
    void householdEditionStartsOver()
    {
        // The scope is created before TestEnv and fillLedger, so the whole test runs under the
        // household edition.
        EditionScope scope(household());
        TestEnv env;
        Connection &c = env.conn();
        fillLedger(c);
        const qint64 nodes = count(c, QStringLiteral("select count(*) from TreeStruMx"));
        // Passes the dialog's defaults for this edition, not every box.
        const ClearResult r = clearData(c, initiallyTicked(currentEdition()), currentEdition());
        QVERIFY2(r.ok, qPrintable(r.message));
        // CheckBox19 is not among the defaults that get cleared.
        QVERIFY(!r.cleared.contains(QStringLiteral("CheckBox19")));
        QCOMPARE(count(c, QStringLiteral("select count(*) from consume_record")), 0);
        QCOMPARE(c.scalar(QStringLiteral("select group_concat(userid) from UserDoc")).toString(), QStringLiteral("HRH00000001"));
        Statement cash = c.prepare(QStringLiteral("select BankId,BankName,ShortName,RMoney,Borrow,Loan,Owner,Iskzf,Beactive from BankType"));
        QVERIFY(cash.next());
        QCOMPARE(cash.text(0), QStringLiteral("BAK00000001"));
        QCOMPARE(cash.text(1), S(212));
        QCOMPARE(cash.text(2), S(212));
        // The kept cash account ends with RMoney, Borrow and Loan summing to zero, and its names
        // are reset to string 212.
        QCOMPARE(cash.integer(3) + cash.integer(4) + cash.integer(5), 0);
        QCOMPARE(cash.text(6), QString());
        QVERIFY(cash.boolean(7) && cash.boolean(8));
        // Exactly one account row remains.
        QVERIFY(!cash.next());
        QCOMPARE(count(c, QStringLiteral("select count(*) from ZCbudget")), 0);
        QCOMPARE(count(c, QStringLiteral("select count(*) from AddressList")), 0);
        QCOMPARE(count(c, QStringLiteral("select count(*) from TreeStruMx")), nodes);  // trees start unticked
        QVERIFY(checkLedger(c).isEmpty());
        // Counters continue after the kept rows: the administrator keeps HRH00000001, so the next
        // person id is HRH00000002. The cash account keeps BAK00000001, so the next account id is
        // BAK00000002.
        QCOMPARE(NextRecordIdOrThrow(c, QStringLiteral("HRH")), QStringLiteral("HRH00000002"));
        QCOMPARE(NextRecordIdOrThrow(c, QStringLiteral("BAK")), QStringLiteral("BAK00000002"));
    }

    // Master data still used by entries that stay is not cleared; loans
    // cleared alone give their accounts back what they moved.
    void partialClearingKeepsTheLedgerConsistent()
    {
        EditionScope scope(household());
        TestEnv env;
        Connection &c = env.conn();
        fillLedger(c);
        const QString before = dump(c);
        // Each of these boxes alone is refused, because entries that stay still use its master
        // data. The dump is compared after each attempt.
        for (const QString &box : {QStringLiteral("CheckBox3"), QStringLiteral("CheckBox6"), QStringLiteral("CheckBox4")}) {
            const ClearResult r = clearData(c, {box}, currentEdition());
            QVERIFY2(r.refused, qPrintable(box));
            QCOMPARE(dump(c), before);
        }
        // Loans cleared alone: the JRH entries go while other entries remain. checkLedger then
        // shows the accounts were given back the borrowed amount.
        const ClearResult loans = clearData(c, {QStringLiteral("CheckBox7")}, currentEdition());
        QVERIFY2(loans.ok, qPrintable(loans.message));
        QCOMPARE(count(c, QStringLiteral("select count(*) from consume_record where RecordId like 'JRH%'")), 0);
        QVERIFY(count(c, QStringLiteral("select count(*) from consume_record")) > 0);
        QVERIFY(checkLedger(c).isEmpty());
    }

    // An edition that hides a box never acts on it, even ticked.
    void hiddenBoxIsNeverActedOn()
    {
        // This edition hides CheckBox12, so ticking every box still leaves the contact row while
        // the entries go.
        EditionScope scope({QStringLiteral("Orvanel"), QStringLiteral("个人理财"), 1});
        TestEnv env;
        Connection &c = env.conn();
        fillLedger(c);
        const ClearResult r = clearData(c, allBoxes(), currentEdition());
        QVERIFY2(r.ok, qPrintable(r.message));
        QVERIFY(!r.cleared.contains(QStringLiteral("CheckBox12")));
        QCOMPARE(count(c, QStringLiteral("select count(*) from AddressList")), 1);
        QCOMPARE(count(c, QStringLiteral("select count(*) from consume_record")), 0);
    }

    // A fault at any statement rolls the whole clearing back.
    void faultAtAnyStatementChangesNothing()
    {
        EditionScope scope(household());
        TestEnv env;
        Connection &c = env.conn();
        fillLedger(c);
        const QString before = dump(c);
        const QSet<QString> ticked = allBoxes();
        int k = 1;
        // Raises the fault point one statement at a time until a clearing succeeds, which means
        // the fault fell past the last statement clearData runs.
        for (;; ++k) {
            // Stops the loop if it runs past 199 attempts instead of spinning.
            QVERIFY(k < 200);
            c.failStatementAfter(k);
            const ClearResult r = clearData(c, ticked, currentEdition());
            // Switched off before the checks, so dump and count do not hit the injected fault
            // themselves.
            c.failStatementAfter(0);
            if (r.ok)
                break;
            QVERIFY(!r.message.isEmpty());
            QCOMPARE(dump(c), before);
        }
        // At least 20 runs must have failed first, so the rollback was exercised at many different
        // points.
        QVERIFY(k > 20);
        QCOMPARE(count(c, QStringLiteral("select count(*) from consume_record")), 0);
    }
};

QTEST_GUILESS_MAIN(TstClearData)
#include "tst_cleardata.moc"
