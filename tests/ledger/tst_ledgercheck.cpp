// The ledger's invariants: a consistent demonstration ledger passes, every
// kind of broken balance is reported by name, and castrel-tool's check and
// demo commands use them.
#include "demo.h"
#include "ledgercheck.h"
#include "ledgerfixture.h"
#include "schema.h"
#include "stringtable.h"
#include "sysutil.h"
#include "testenv.h"

#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

using namespace castrel;
using namespace castrel::test;

namespace {
// The tool is looked for next to the test executable. toolDemoAndCheck first checks that it
// exists.
QString tool() { return QCoreApplication::applicationDirPath() + QStringLiteral("/castrel-tool"); }

int runTool(const QStringList &args, QString *output = nullptr)
{
    // Runs the tool to the end and returns its exit code, or -1 if it does not finish within 120
    // seconds. When output is requested, stdout and stderr are joined in that order.
    QProcess p;
    p.start(tool(), args);
    if (!p.waitForFinished(120000))
        return -1;
    if (output)
        *output = QString::fromUtf8(p.readAllStandardOutput()) + QString::fromUtf8(p.readAllStandardError());
    return p.exitCode();
}
} // namespace

// One account, one contact and one stock item (margin 20) moved by a
// purchase, a sale, a settlement of a payable, an advance with an
// offsetting item, a loan borrowed and partly repaid and a loan lent; every
// balance as the bills leave it.
void smallFullLedger(Connection &c)
{
    // Amounts are stored in ten-thousandths. The stock item's cost of 40.00 and amount of 50.00
    // are the purchase's 80.00 and 100.00 less the sale's 40.00 and 50.00 in Stock_record.
    c.exec(QStringLiteral(
        "insert into Stockpile(Stockid,StockName,mlv,cbje,kcje) values('KCH00000001','机油',20,400000,500000)"));
    // The contact's balances: ysye 5000.00 matches the lent rest, yfye 2300.00 is the open item's
    // 300.00 plus the borrowed rest of 2000.00, and ufye 500.00 is the advance's rest.
    c.exec(QStringLiteral(
        "insert into AddressList(Linkid,Linkman,ysye,yfye,usye,ufye) values('TXH00000001','修理厂',50000000,23000000,0,5000000)"));
    // YFH00000001 is an open payable with a rest of 300.00, and XFH00000002 settles against it
    // through its TypeId. UFH00000001 offsets 100.00 of the advance XFH00000003.
    c.exec(QStringLiteral(
        "insert into fixedsz(fixedid,fixedtype,Rye,Linkid,TypeId) values('YFH00000001','欠修理费',3000000,'TXH00000001',' '),"
        " ('UFH00000001','冲抵',1000000,'TXH00000001','XFH00000003')"));
    // The loan rests are kept in Rye. The 3000.00 borrowed less the 1000.00 of HJR00000001, whose
    // TreeNodeID names the loan, leaves 2000.00. The 5000.00 lent is still fully open. The
    // advance, the only entry with usuf -1, has a rest of 600.00 - 100.00 = 500.00.
    c.exec(QStringLiteral(
        "insert into consume_record(RecordId,RecordType,RMoney,Rye,BankId,Rdate,userid,Customer,TreeNodeID,TypeId,Stockid,Linkid,usuf)"
        " values('XFH00000001','机油',800000,0,'BAK00000001','2024-01-02','HRH00000001','HRH00000001','TID00000002',' ','KCH00000001',' ',0),"
        " ('SRH00000001','旧机油',500000,0,'BAK00000001','2024-01-03','HRH00000001','HRH00000001','TID00000030',' ','KCH00000001',' ',0),"
        " ('XFH00000002','付修理费',2000000,0,'BAK00000001','2024-01-04','HRH00000001','HRH00000001','TID00000002','YFH00000001',' ','TXH00000001',0),"
        " ('XFH00000003','预付',6000000,5000000,'BAK00000001','2024-01-05','HRH00000001','HRH00000001','TID00000002',' ',' ','TXH00000001',-1),"
        " ('JRH00000001','借入',30000000,20000000,'BAK00000001','2024-01-06','HRH00000001','HRH00000001',' ',' ',' ','TXH00000001',0),"
        " ('HJR00000001','还借入',-10000000,0,'BAK00000001','2024-01-07','HRH00000001','HRH00000001','JRH00000001',' ',' ','TXH00000001',0),"
        " ('JCH00000001','借出',-50000000,-50000000,'BAK00000001','2024-01-08','HRH00000001','HRH00000001',' ',' ',' ','TXH00000001',0)"));
    // The sale's ml of 10.00 is its amount of 50.00 less its cost of 40.00.
    c.exec(QStringLiteral(
        "insert into Stock_record(Stockid,RecordId,RecordType,mlv,cbje,kcje,ml,RDate) values"
        " ('KCH00000001','XFH00000001','机油',20,800000,1000000,0,'2024-01-02'),"
        " ('KCH00000001','SRH00000001','旧机油',20,400000,500000,100000,'2024-01-03')"));
    // UseJe 880.00 is January's three XFH entries on TID00000002 by HRH00000001: 80 + 200 + 600.
    c.exec(QStringLiteral(
        "insert into ZCbudget(BdgMonth,BdgType,BdgMan,BdgJe,UseJe,Action) values('2024年1月','TID00000002','HRH00000001',"
        "100000000,8800000,' ')"));
    // Expenses count against the account: -880.00 + 50.00 + 3000.00 - 1000.00 - 5000.00 =
    // -3830.00. Borrow and Loan equal the two loan rests.
    c.exec(QStringLiteral("update BankType set RMoney=-38300000,Borrow=20000000,Loan=-50000000"));
}

// Two accounts: a transfer from the first to the second, a loan lent from
// the first partly repaid, a loan borrowed on the second partly repaid.
void transfersAndLoans(Connection &c)
{
    addAccount(c, QStringLiteral("BAK00000002"), QStringLiteral("银行卡"));
    // In each transfer leg, TreeNodeID holds the other account and TypeId the other leg. The
    // amounts are negated and the dates are the same. These are the rules transfersAndLoansCaught
    // breaks one at a time.
    c.exec(QStringLiteral(
        "insert into consume_record(RecordId,RecordType,RMoney,Rye,BankId,Rdate,userid,Customer,TreeNodeID,TypeId,Linkid)"
        " values('BCK00000001','现金转到银行卡',-1000000,0,'BAK00000001','2024-01-02','HRH00000001','HRH00000001',"
        "'BAK00000002','BCK00000002',' '),"
        " ('BCK00000002','现金转到银行卡',1000000,0,'BAK00000002','2024-01-02','HRH00000001','HRH00000001',"
        "'BAK00000001','BCK00000001',' '),"
        " ('JCH00000001','借出',-5000000,-3000000,'BAK00000001','2024-01-03','HRH00000001','HRH00000001',' ',' ',' '),"
        " ('HJC00000001','收回',2000000,0,'BAK00000001','2024-01-04','HRH00000001','HRH00000001','JCH00000001',' ',' '),"
        " ('JRH00000001','借入',3000000,2000000,'BAK00000002','2024-01-05','HRH00000001','HRH00000001',' ',' ',' '),"
        " ('HJR00000001','还借入',-1000000,0,'BAK00000002','2024-01-06','HRH00000001','HRH00000001','JRH00000001',' ',' ')"));
    // BAK00000001: -100.00 transfer - 500.00 lent + 200.00 returned = -400.00. Its lent rest is
    // -500.00 + 200.00 = -300.00.
    c.exec(QStringLiteral("update BankType set RMoney=-4000000,Loan=-3000000 where BankId='BAK00000001'"));
    // BAK00000002: +100.00 transfer + 300.00 borrowed - 100.00 repaid = 300.00. Its borrowed rest
    // is 200.00.
    c.exec(QStringLiteral("update BankType set RMoney=3000000,Borrow=2000000 where BankId='BAK00000002'"));
}

class TstLedgerCheck : public QObject {
    Q_OBJECT
private slots:
    void brokenBalancesAreNamed_data()
    {
        QTest::addColumn<QString>("breakIt");
        QTest::addColumn<QString>("what");
        QTest::addColumn<QString>("key");
        // A change of a single ten-thousandth on one account of the demo ledger must be enough to
        // be reported.
        QTest::newRow("account") << "update BankType set RMoney=RMoney+1 where BankId='BAK00000003'" << "account"
                                 << "BAK00000003";
        // Moving one expense to an account that does not exist gives two differences, as counted
        // below. This row checks the one named for the missing account.
        QTest::newRow("entry on a missing account")
            << "update consume_record set BankId='BAK00000099'"
               " where sn=(select min(sn) from consume_record where RecordId like 'XFH%')"
            << "entries without account" << "BAK00000099";
        QTest::newRow("borrow") << "update BankType set Borrow=5 where BankId='BAK00000002'" << "borrow" << "BAK00000002";
        QTest::newRow("loan") << "update BankType set Loan=-5 where BankId='BAK00000002'" << "loan" << "BAK00000002";
        // The key is left empty because the budget at rowid 1 is not known in advance, so only the
        // difference's name is matched.
        QTest::newRow("budget") << "update ZCbudget set UseJe=UseJe+100 where rowid=1" << "budget" << "";
    }
    void brokenBalancesAreNamed()
    {
        QFETCH(QString, breakIt);
        QFETCH(QString, what);
        QFETCH(QString, key);
        TestEnv env;
        Connection &c = env.conn();
        DemoOptions o;
        o.years = 1;
        o.persons = 2;
        o.start = QDate(2023, 1, 1);
        // One year from 2023 for two persons. Over 500 entries make sure every kind of balance has
        // data, and the fresh ledger must pass before it is broken.
        const DemoSummary sum = fillDemoLedger(c, o);
        QVERIFY(sum.entries > 500);
        VERIFY_LEDGER(c);

        c.exec(breakIt);
        const QVector<LedgerDifference> d = checkLedger(c);
        // Every other tamper changes one balance only, so exactly one difference is expected.
        QCOMPARE(d.size(), what == QLatin1String("entries without account") ? 2 : 1);
        const auto it = std::find_if(d.begin(), d.end(), [&](const LedgerDifference &x) { return x.what == what; });
        QVERIFY(it != d.end());
        if (!key.isEmpty())
            QCOMPARE(it->key, key);
        // The text must quote the key, and the stored and expected values must differ.
        QVERIFY(it->text().contains(it->key));
        QVERIFY(it->stored != it->expected);
    }

    // What a difference says reads as amounts, and entries whose account is
    // gone are named.
    void differencesReadAsAmountsAndNameTheirEntries()
    {
        TestEnv env;
        Connection &c = env.conn();
        smallFullLedger(c);
        // The 01-04 day total holds the 200.00 settlement, and +100 raw makes it 200.01. The sign
        // the day total uses is not fixed here, so the pattern accepts 200.01 or -199.99.
        c.exec(QStringLiteral("update DayTotal set je=je+100 where Kind='XFH' and Rdate='2024-01-04'"));
        // The person's 01-05 day total holds the 600.00 advance. -5 raw gives 599.9995, shown with
        // all four decimals.
        c.exec(QStringLiteral("update DayPersonTotal set je=je-5 where Kind='XFH' and Rdate='2024-01-05'"));
        c.exec(QStringLiteral("update consume_record set BankId='BAK00000099' where RecordId='XFH00000002'"));
        QStringList texts;
        for (const LedgerDifference &x : checkLedger(c))
            texts << x.text();
        const QString all = texts.join(QLatin1Char('\n'));
        QVERIFY2(QRegularExpression(QStringLiteral("day total XFH/2024-01-04: stored 1 entries summing (200\\.01|-199\\.99), "
                                                   "the ledger holds 1 entries summing -?200\\.00(\n|$)"))
                     .match(all).hasMatch(), qPrintable(all));
        QVERIFY2(QRegularExpression(QStringLiteral("day total XFH/HRH00000001/2024-01-05: stored 1 entries summing (599\\.9995|-600\\.0005), "
                                                   "the ledger holds 1 entries summing -?600\\.00(\n|$)"))
                     .match(all).hasMatch(), qPrintable(all));
        // With its account gone, the entry's stored side reads 0.00 and its id is listed.
        QVERIFY2(all.contains(QStringLiteral("entries without account BAK00000099 (XFH00000002): stored 0.00")), qPrintable(all));
    }

    // Loans: the account's Borrow / Loan follow the open rests, each rest
    // its amount plus the repayments signed against it.
    void loanRests()
    {
        TestEnv env;
        Connection &c = env.conn();
        // 3000.00 borrowed and 1000.00 repaid a month later leave a rest of 2000.00. 5000.00 lent
        // leaves a rest of -5000.00. The account is 3000 - 1000 - 5000 = -3000.00.
        c.exec(QStringLiteral(
            "insert into consume_record(RecordId,RecordType,RMoney,Rye,BankId,Rdate,userid,Customer,TreeNodeID)"
            " values('JRH00000001','借入',3000000,2000000,'BAK00000001','2024-01-02','HRH00000001','HRH00000001',' '),"
            " ('HJR00000001','还借入',-1000000,0,'BAK00000001','2024-02-02','HRH00000001','HRH00000001','JRH00000001'),"
            " ('JCH00000001','借出',-5000000,-5000000,'BAK00000001','2024-01-03','HRH00000001','HRH00000001',' ')"));
        c.exec(QStringLiteral("update BankType set RMoney=-3000000,Borrow=2000000,Loan=-5000000"));
        VERIFY_LEDGER(c);

        // A stored rest of 150.00 disagrees with the account's Borrow of 200.00 and with 300.00 -
        // 100.00. Both differences appear, and this comparison is unsorted, so their order is
        // checked too.
        c.exec(QStringLiteral("update consume_record set Rye=1500000 where RecordId='JRH00000001'"));
        QStringList what;
        for (const LedgerDifference &d : checkLedger(c))
            what << d.what + QLatin1Char(' ') + d.key;
        QCOMPARE(what, (QStringList{QStringLiteral("borrow BAK00000001"), QStringLiteral("loan rest JRH00000001")}));
    }

    // Every balance the bills move, on one small consistent ledger; each
    // invariant is caught by changing one stored value.
    void eachInvariantCaughtByOneTamper_data()
    {
        QTest::addColumn<QString>("tamper");
        QTest::addColumn<QStringList>("found");  // "what key" of every difference
        const QString c = QStringLiteral("TXH00000001");
        // Adding one ten-thousandth to the stored cost is enough to be named.
        QTest::newRow("stock cost") << "update Stockpile set cbje=cbje+1"
                                    << QStringList{QStringLiteral("stock cost KCH00000001")};
        QTest::newRow("stock amount") << "update Stockpile set kcje=kcje-100"
                                      << QStringList{QStringLiteral("stock amount KCH00000001")};
        // Losing the sale's movement leaves the entry SRH00000001 without its stock record, and
        // that entry is what is named.
        QTest::newRow("stock movement lost") << "delete from Stock_record where RecordId='SRH00000001'"
                                             << QStringList{QStringLiteral("stock movement SRH00000001")};
        // A movement's amounts against its entry's, each one off alone.
        QTest::newRow("stock movement a ten-thousandth more") << "update Stock_record set kcje=kcje+1 where RecordId='XFH00000001'"
                                                             << QStringList{QStringLiteral("stock movement XFH00000001")};
        // 1e19 is beyond qint64, so the stored value cannot be an amount at all.
        QTest::newRow("stock movement past the range") << "update Stock_record set cbje=1e19 where RecordId='SRH00000001'"
                                                       << QStringList{QStringLiteral("stock movement SRH00000001")};
        // Half a ten-thousandth is not a whole count of the stored unit. The budget, day total and
        // category rows below test the same case on their own tables.
        QTest::newRow("stock movement fraction") << "update Stock_record set ml=ml+0.5 where RecordId='SRH00000001'"
                                                 << QStringList{QStringLiteral("stock movement SRH00000001")};
        QTest::newRow("budget amount fraction") << "update ZCbudget set BdgJe=BdgJe+0.5"
                                                << QStringList{QStringLiteral("budget 2024年1月/TID00000002/HRH00000001")};
        // The advance's rest, changed alone, disagrees both with the amount paid less its offsets
        // and with the contact's ufye.
        QTest::newRow("advance rest") << "update consume_record set Rye=Rye+1 where RecordId='XFH00000003'"
                                      << QStringList{QStringLiteral("advance XFH00000003"), QStringLiteral("contact ufye ") + c};
        // Changing the offsetting item is reported on the advance only, not on the contact.
        QTest::newRow("offsetting item") << "update fixedsz set Rye=Rye+1 where fixedid='UFH00000001'"
                                         << QStringList{QStringLiteral("advance XFH00000003")};
        QTest::newRow("contact receivable") << "update AddressList set ysye=ysye+1"
                                            << QStringList{QStringLiteral("contact ysye ") + c};
        QTest::newRow("open item remaining") << "update fixedsz set Rye=Rye-1 where fixedid='YFH00000001'"
                                             << QStringList{QStringLiteral("contact yfye ") + c};
        // The settlement now names an item that does not exist.
        QTest::newRow("settles a missing item") << "update consume_record set TypeId='YFH00000009' where RecordId='XFH00000002'"
                                                << QStringList{QStringLiteral("open item XFH00000002")};
        // Two entries now share XFH00000001, and only the duplicate is reported.
        QTest::newRow("duplicate entry id") << "update consume_record set RecordId='XFH00000001' where RecordId='XFH00000002'"
                                            << QStringList{QStringLiteral("duplicate id XFH00000001")};
        // The date is not in the ISO form the other entries use, and it is reported on its entry.
        QTest::newRow("entry date") << "update consume_record set Rdate='2024/1/5' where RecordId='SRH00000001'"
                                    << QStringList{QStringLiteral("entry SRH00000001")};
        QTest::newRow("budget") << "update ZCbudget set UseJe=UseJe+1"
                                << QStringList{QStringLiteral("budget 2024年1月/TID00000002/HRH00000001")};
        // A lent rest of -5000.0001 disagrees with the account's Loan and with its amount plus
        // repayments, and it falls outside 0 .. -5000.00.
        QTest::newRow("loan rest") << "update consume_record set Rye=Rye-1 where RecordId='JCH00000001'"
                                   << QStringList{QStringLiteral("loan BAK00000001"), QStringLiteral("loan rest JCH00000001"),
                                                  QStringLiteral("loan rest range JCH00000001")};
        QTest::newRow("day total") << "update DayTotal set je=je+1 where Kind='XFH' and Rdate='2024-01-04'"
                                   << QStringList{QStringLiteral("day total XFH/2024-01-04")};
        // Deleting the person's day row is reported both for the person and for the day's total.
        QTest::newRow("person's day total") << "delete from DayPersonTotal where Kind='XFH' and Rdate='2024-01-04'"
                                            << QStringList{QStringLiteral("day total XFH/HRH00000001/2024-01-04"),
                                                           QStringLiteral("day total XFH/2024-01-04")};
        QTest::newRow("day total fraction") << "update DayTotal set je=je+0.5 where Kind='XFH' and Rdate='2024-01-04'"
                                            << QStringList{QStringLiteral("day total XFH/2024-01-04")};
        QTest::newRow("person's day total fraction")
            << "update DayPersonTotal set jePos=jePos+0.25 where Kind='XFH' and Rdate='2024-01-04'"
            << QStringList{QStringLiteral("day total XFH/HRH00000001/2024-01-04")};
        // The two statements are run separately. The person row on 03-01 is reported as a person
        // total and also as that day's total, although no DayTotal row for 03-01 was inserted. The
        // DayTotal row on 03-02 is reported alone.
        QTest::newRow("day total without entries")
            << "insert into DayPersonTotal(Kind,Customer,Rdate,je,n,nn,jePos,nPos) values('XFH','HRH00000001','2024-03-01',5,1,1,5,1);"
               "insert into DayTotal(Kind,Rdate,je,n,nn,jePos,nPos) values('XFH','2024-03-02',5,1,1,5,1)"
            << QStringList{QStringLiteral("day total XFH/HRH00000001/2024-03-01"), QStringLiteral("day total XFH/2024-03-01"),
                           QStringLiteral("day total XFH/2024-03-02")};
        QTest::newRow("category's day total") << "update DayNodeTotal set je=je+1 where Kind='XFH' and Rdate='2024-01-04'"
                                              << QStringList{QStringLiteral("day total XFH/TID00000002/2024-01-04")};
        QTest::newRow("category's day total fraction")
            << "update DayNodeTotal set je=je+0.5 where Kind='XFH' and Rdate='2024-01-04'"
            << QStringList{QStringLiteral("day total XFH/TID00000002/2024-01-04")};
        QTest::newRow("account") << "update BankType set RMoney=RMoney-1"
                                 << QStringList{QStringLiteral("account BAK00000001")};
    }
    void eachInvariantCaughtByOneTamper()
    {
        QFETCH(QString, tamper);
        QFETCH(QStringList, found);
        TestEnv env;
        Connection &c = env.conn();
        smallFullLedger(c);
        VERIFY_LEDGER(c);
        // A tamper holding several statements is split on ';' and run one statement at a time.
        for (const QString &statement : tamper.split(QLatin1Char(';')))
            c.exec(statement);
        QStringList got;
        for (const LedgerDifference &d : checkLedger(c))
            got << d.what + QLatin1Char(' ') + d.key;
        // Both lists are sorted, so only the set of differences is compared, not their order.
        got.sort();
        found.sort();
        QCOMPARE(got, found);
    }

    // Transfer pairs, repayments and loan rests, each broken alone (the
    // balances it moves kept right), are named with what is wrong.
    void transfersAndLoansCaught_data()
    {
        QTest::addColumn<QStringList>("tamper");
        QTest::addColumn<QStringList>("found");  // "what key" of every difference
        QTest::addColumn<QString>("says");       // part of the first difference's text
        const QStringList pair{QStringLiteral("transfer pair BCK00000001"), QStringLiteral("transfer pair BCK00000002")};
        // Repointing the repayment HJC00000001 leaves the lent loan JCH00000001 with no repayment.
        // These statements set its rest and the account's Loan to the full -500.00, so only the
        // repayment is reported.
        const QString fixLent = QStringLiteral("update consume_record set Rye=-5000000 where RecordId='JCH00000001';"
                                               "update BankType set Loan=-5000000 where BankId='BAK00000001'");
        QTest::newRow("partner missing")
            << QStringList{QStringLiteral("update consume_record set TypeId='BCK00000009' where RecordId='BCK00000001'")}
            << pair << "names 'BCK00000009' as its partner, which is no leg of the kind";
        // One raw unit is added to one leg and to its account, so only the pair is wrong: -100.00
        // against 100.0001.
        QTest::newRow("amount not negated")
            << QStringList{QStringLiteral("update consume_record set RMoney=RMoney+1 where RecordId='BCK00000002'"),
                           QStringLiteral("update BankType set RMoney=RMoney+1 where BankId='BAK00000002'")}
            << pair << "amount -100.00, its partner BCK00000002 100.0001";
        // The second leg now names its own account as the other side.
        QTest::newRow("accounts not swapped")
            << QStringList{QStringLiteral("update consume_record set TreeNodeID='BAK00000002' where RecordId='BCK00000002'")}
            << pair << "from BAK00000001 to BAK00000002, its partner BCK00000002 from BAK00000002 to BAK00000002";
        // The legs are one day apart.
        QTest::newRow("dates differ")
            << QStringList{QStringLiteral("update consume_record set Rdate='2024-01-03' where RecordId='BCK00000002'")}
            << pair << "date '2024-01-02', its partner BCK00000002 '2024-01-03'";
        QTest::newRow("repays no loan")
            << (QStringList{QStringLiteral("update consume_record set TreeNodeID='JCH00000009' where RecordId='HJC00000001'")}
                + fixLent.split(';'))
            << QStringList{QStringLiteral("repayment HJC00000001")} << "repays 'JCH00000009', which is no loan JCH";
        QTest::newRow("repays a loan of the other kind")
            << (QStringList{QStringLiteral("update consume_record set TreeNodeID='JRH00000001' where RecordId='HJC00000001'")}
                + fixLent.split(';'))
            << QStringList{QStringLiteral("repayment HJC00000001")} << "repays 'JRH00000001', which is no loan JCH";
        // The repayment's 100.00 outflow moves from BAK00000002 to BAK00000001 in both accounts,
        // so the accounts stay right and only the repayment is named.
        QTest::newRow("repayment on another account")
            << QStringList{QStringLiteral("update consume_record set BankId='BAK00000001' where RecordId='HJR00000001'"),
                           QStringLiteral("update BankType set RMoney=RMoney-1000000 where BankId='BAK00000001'"),
                           QStringLiteral("update BankType set RMoney=RMoney+1000000 where BankId='BAK00000002'")}
            << QStringList{QStringLiteral("repayment HJR00000001")}
            << "on account BAK00000001, its loan JRH00000001 on BAK00000002";
        // Repaying 400.00 on 300.00 borrowed leaves -100.00. Rye, RMoney (100 + 300 - 400 = 0) and
        // Borrow are set to match, so only the range check fires.
        QTest::newRow("repaid beyond the loan")
            << QStringList{QStringLiteral("update consume_record set RMoney=-4000000 where RecordId='HJR00000001'"),
                           QStringLiteral("update consume_record set Rye=-1000000 where RecordId='JRH00000001'"),
                           QStringLiteral("update BankType set RMoney=0,Borrow=-1000000 where BankId='BAK00000002'")}
            << QStringList{QStringLiteral("loan rest range JRH00000001")} << "rest -100.00 lies outside 0 .. 300.00";
        // A repayment of +100.00 raises the rest to 400.00, above the 300.00 borrowed. The account
        // becomes 100 + 300 + 100 = 500.00.
        QTest::newRow("borrowed rest above its amount")
            << QStringList{QStringLiteral("update consume_record set RMoney=1000000 where RecordId='HJR00000001'"),
                           QStringLiteral("update consume_record set Rye=4000000 where RecordId='JRH00000001'"),
                           QStringLiteral("update BankType set RMoney=5000000,Borrow=4000000 where BankId='BAK00000002'")}
            << QStringList{QStringLiteral("loan rest range JRH00000001")} << "rest 400.00 lies outside 0 .. 300.00";
        // 600.00 returned on 500.00 lent leaves +100.00, the wrong sign for a lent rest. The
        // account becomes -100 - 500 + 600 = 0.
        QTest::newRow("lent rest of the wrong sign")
            << QStringList{QStringLiteral("update consume_record set RMoney=6000000 where RecordId='HJC00000001'"),
                           QStringLiteral("update consume_record set Rye=1000000 where RecordId='JCH00000001'"),
                           QStringLiteral("update BankType set RMoney=0,Loan=1000000 where BankId='BAK00000001'")}
            << QStringList{QStringLiteral("loan rest range JCH00000001")} << "rest 100.00 lies outside 0 .. -500.00";
    }
    void transfersAndLoansCaught()
    {
        QFETCH(QStringList, tamper);
        QFETCH(QStringList, found);
        QFETCH(QString, says);
        TestEnv env;
        Connection &c = env.conn();
        transfersAndLoans(c);
        VERIFY_LEDGER(c);
        for (const QString &sql : tamper)
            c.exec(sql);
        const QVector<LedgerDifference> d = checkLedger(c);
        QStringList got;
        for (const LedgerDifference &x : d)
            got << x.what + QLatin1Char(' ') + x.key;
        got.sort();
        QCOMPARE(got, found);
        // The first difference's text must end with this row's wording after ": ".
        QVERIFY2(d.first().text().endsWith(QStringLiteral(": ") + says), qPrintable(d.first().text()));
    }

    // A difference below a cent shows all four decimals; a stored balance
    // that is no whole count, or entries that sum beyond the range, are named
    // instead of stopping the check.
    void differencesAreNamedExactly()
    {
        TestEnv env;
        Connection &c = env.conn();
        smallFullLedger(c);
        // Adding 1 raw makes the stored value -3829.9999. It differs from -3830.00 by less than a
        // cent, so all four decimals are shown.
        c.exec(QStringLiteral("update BankType set RMoney=RMoney+1"));
        QVector<LedgerDifference> d = checkLedger(c);
        QCOMPARE(d.size(), 1);
        QCOMPARE(d[0].text(), QStringLiteral("account BAK00000001 (现金): stored -3829.9999, entries give -3830.00"
                                             " (difference 0.0001)"));

        c.exec(QStringLiteral("update BankType set RMoney=-1.8e19, Borrow=200.5"));
        d = checkLedger(c);
        // Two differences: the account first, then the borrow.
        QCOMPARE(d.size(), 2);
        QVERIFY2(d[0].text().contains(QStringLiteral("stored value -1.8e+19 is not a whole number of ten-thousandths")),
                 qPrintable(d[0].text()));
        QCOMPARE(d[1].what, QStringLiteral("borrow"));
        QVERIFY(d[1].text().contains(QStringLiteral("200.5 is not a whole number")));

        // Two entries whose sum no amount can hold.
        c.exec(QStringLiteral("update BankType set RMoney=0, Borrow=2000000"));
        // 9e18 raw each fits in qint64, but the sum, 1.8e19, does not. With the account missing,
        // both entry ids are listed.
        c.exec(QStringLiteral(
            "insert into consume_record(RecordId,RecordType,RMoney,BankId,Rdate,userid,Customer,TreeNodeID)"
            " values('SRH00000008','x',9000000000000000000,'BAK00000002','2024-01-02','HRH00000001','HRH00000001',' '),"
            " ('SRH00000009','x',9000000000000000000,'BAK00000002','2024-01-02','HRH00000001','HRH00000001',' ')"));
        QStringList texts;
        for (const LedgerDifference &x : checkLedger(c))
            texts << x.text();
        QVERIFY2(texts.join('\n').contains(QStringLiteral(
                     "entries without account BAK00000002 (SRH00000008, SRH00000009): entries give 1800000000000000.00, "
                     "beyond the range of an amount")),
                 qPrintable(texts.join('\n')));
    }

    // A writer killed in the middle of its transaction leaves a hot journal:
    // the check rolls it back and reads the ledger as it was; a read-only
    // file with such a journal is reported as such.
    void checkRollsBackAKilledWriter()
    {
        QTemporaryDir dir;
        const QString live = dir.filePath(QStringLiteral("live.mdb"));
        // The tool itself builds a one-year demo ledger.
        QCOMPARE(runTool({QStringLiteral("demo"), live, QStringLiteral("--years"), QStringLiteral("1"),
                          QStringLiteral("--persons"), QStringLiteral("1")}), 0);
        const QString left = dir.filePath(QStringLiteral("left.mdb"));
        {
            Connection w;
            w.open(live);
            w.exec(QStringLiteral("PRAGMA cache_size=2"));  // changed pages reach the file before the commit
            w.exec(QStringLiteral("begin"));
            // An open transaction changes every entry and every account and is never committed.
            w.exec(QStringLiteral("update consume_record set RMoney=RMoney+1"));
            w.exec(QStringLiteral("update BankType set RMoney=RMoney+7"));
            // The journal must already hold pages at this point; otherwise the copy would carry no
            // hot journal.
            QVERIFY(QFileInfo(live + QStringLiteral("-journal")).size() > 0);
            // The files as a kill at this moment leaves them.
            QVERIFY(QFile::copy(live, left));
            QVERIFY(QFile::copy(live + QStringLiteral("-journal"), left + QStringLiteral("-journal")));
            // Only the live file is rolled back, so the copies keep the state of the middle of the
            // transaction.
            w.exec(QStringLiteral("rollback"));
        }
        // The file is read-only, so the journal cannot be rolled back: the tool exits 1 and the
        // journal stays.
        QFile::setPermissions(left, QFileDevice::ReadOwner | QFileDevice::ReadUser);
        QString out;
        QCOMPARE(runTool({QStringLiteral("check"), left}, &out), 1);
        QVERIFY2(out.contains(QStringLiteral("the file is read-only")), qPrintable(out));
        QVERIFY(QFile::exists(left + QStringLiteral("-journal")));

        // Once the file is writable, the rollback happens on open. The check then sees the ledger
        // as it was before the transaction, and the journal is removed.
        QFile::setPermissions(left, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        QCOMPARE(runTool({QStringLiteral("check"), left}, &out), 0);
        QVERIFY2(out.trimmed().endsWith(QStringLiteral("ok")), qPrintable(out));
        QVERIFY(!QFile::exists(left + QStringLiteral("-journal")));
    }

    // The budget recount reads each budget's own entries through the index;
    // it finds what the statement that groups the whole ledger by
    // CStr(Year())+"年"+CStr(Month())+"月" finds, month texts that no entry
    // month spells included.
    void budgetRecountAsTheLedgerGroupsIt()
    {
        TestEnv env;
        Connection &c = env.conn();
        DemoOptions o;
        o.years = 1;
        o.persons = 2;
        o.start = QDate(2023, 1, 1);
        fillDemoLedger(c, o);
        // Every third budget gets UseJe raised by rowid × 3.
        c.exec(QStringLiteral("update ZCbudget set UseJe=UseJe+rowid*3 where rowid%3=0"));
        // Some month texts get a zero-padded month and others a leading '0', texts that no entry
        // month produces. Every 13th entry's date also gets a time appended.
        c.exec(QStringLiteral("update ZCbudget set BdgMonth=replace(BdgMonth,'年','年0') where rowid%7=1"));
        c.exec(QStringLiteral("update ZCbudget set BdgMonth='0'||BdgMonth where rowid%11=2"));
        c.exec(QStringLiteral("update consume_record set Rdate=Rdate||' 08:00:00' where sn%13=0"));
        // The reference recount groups every XFH entry by category, person and a month text built
        // with S(309) and S(310). It keeps each budget whose UseJe differs, and a budget whose
        // month text no group spells compares against 0.
        Statement doc = c.prepare(QStringLiteral(
            "select b.BdgMonth||'/'||b.BdgType||'/'||b.BdgMan,coalesce(b.UseJe,0),coalesce(e.je,0) from ZCbudget b"
            " left join (select TreeNodeID,Customer,CStr(Year(RDate))||:y||CStr(Month(Rdate))||:m as BdgMonth,"
            " sum(Rmoney) as je from consume_record where RecordId like 'XFH%'"
            " group by TreeNodeID,Customer,CStr(Year(RDate))||:y||CStr(Month(Rdate))||:m) e"
            " on e.TreeNodeID=b.BdgType and e.Customer=b.BdgMan and e.BdgMonth=b.BdgMonth"
            " where coalesce(b.UseJe,0)<>coalesce(e.je,0)"));
        doc.bind(QStringLiteral("y"), S(309)).bind(QStringLiteral("m"), S(310));
        QStringList expected, got;
        while (doc.next())
            expected << QStringLiteral("%1 %2 %3").arg(doc.text(0)).arg(doc.integer(1)).arg(doc.integer(2));
        for (const LedgerDifference &d : checkLedger(c))
            if (d.what == QLatin1String("budget"))
                got << QStringLiteral("%1 %2 %3").arg(d.key).arg(d.stored.raw()).arg(d.expected.raw());
        expected.sort();
        got.sort();
        // Makes sure the tampering produced enough differences for the comparison to mean
        // something.
        QVERIFY(expected.size() > 5);
        QCOMPARE(got, expected);
    }

    // The recounts read only what they check through their indexes: the
    // budgets, stock items, contacts, advances, settlements and loans cost
    // what they hold, not the size of the ledger.
    void checksUseTheirIndexes_data()
    {
        QTest::addColumn<QString>("check");
        QTest::addColumn<QStringList>("indexes");
        QTest::newRow("duplicate id") << "duplicate id" << QStringList{QStringLiteral("ix_consume_recordid")};
        QTest::newRow("borrow") << "borrow" << QStringList{QStringLiteral("ix_consume_recordid")};
        QTest::newRow("loan rest") << "loan rest" << QStringList{QStringLiteral("ix_consume_recordid")};
        QTest::newRow("budget") << "budget" << QStringList{QStringLiteral("ix_consume_customer (Customer=? AND Rdate>? AND Rdate<?)")};
        QTest::newRow("stock cost") << "stock cost" << QStringList{QStringLiteral("ix_consume_stock")};
        QTest::newRow("stock movement") << "stock movement"
                                        << QStringList{QStringLiteral("ix_consume_stock"), QStringLiteral("ix_stockrec_recordid")};
        QTest::newRow("advance") << "advance" << QStringList{QStringLiteral("ix_consume_advance")};
        QTest::newRow("contact yfye") << "contact yfye" << QStringList{QStringLiteral("ix_consume_link")};
        QTest::newRow("contact ufye") << "contact ufye" << QStringList{QStringLiteral("ix_consume_advance")};
        QTest::newRow("open item") << "open item" << QStringList{QStringLiteral("ix_consume_typeid")};
        QTest::newRow("transfer pair") << "transfer pair" << QStringList{QStringLiteral("ix_consume_recordid (RecordId=?)")};
        QTest::newRow("repayment") << "repayment" << QStringList{QStringLiteral("ix_consume_recordid (RecordId=?)")};
        QTest::newRow("loan rest range") << "loan rest range" << QStringList{QStringLiteral("ix_consume_recordid")};
        // Each stored day found by its key, not by scanning the days.
        QTest::newRow("day total") << "day total"
                                   << QStringList{QStringLiteral("DayPersonTotal_1 (Kind=? AND Customer=? AND Rdate=?)"),
                                                  QStringLiteral("DayTotal_1 (Kind=? AND Rdate=?)")};
    }
    void checksUseTheirIndexes()
    {
        QFETCH(QString, check);
        QFETCH(QStringList, indexes);
        TestEnv env;
        QString plan;  // of every check of the name
        // Joins the plans of all checks with the name, so an index used by any one of them counts.
        for (const LedgerCheck &c : ledgerChecks())
            if (c.name == check)
                plan += queryPlan(env.conn(), c.sql);
        QVERIFY(!plan.isEmpty());
        for (const QString &ix : indexes)
            QVERIFY2(plan.contains(ix), qPrintable(plan));
        // Only the account and entry recounts read every entry.
        QVERIFY2(!plan.contains(QRegularExpression(QStringLiteral("SCAN (c|l|consume_record)$"),
                                                   QRegularExpression::MultilineOption)),
                 qPrintable(plan));
    }

    void toolDemoAndCheck()
    {
        QVERIFY(QFile::exists(tool()));
        QTemporaryDir dir;
        const QString a = dir.filePath(QStringLiteral("a.mdb")), b = dir.filePath(QStringLiteral("b.mdb"));
        QString out;
        // The same seed, 7, is used for both files so their entries can be compared below.
        QCOMPARE(runTool({QStringLiteral("demo"), a, QStringLiteral("--years"), QStringLiteral("1"),
                          QStringLiteral("--seed"), QStringLiteral("7"), QStringLiteral("--persons"), QStringLiteral("2")},
                         &out), 0);
        QVERIFY2(out.contains(QStringLiteral("created")), qPrintable(out));
        QCOMPARE(runTool({QStringLiteral("demo"), b, QStringLiteral("--years"), QStringLiteral("1"),
                          QStringLiteral("--seed"), QStringLiteral("7"), QStringLiteral("--persons"), QStringLiteral("2")}), 0);
        // An existing file is never overwritten; bad options are refused.
        QCOMPARE(runTool({QStringLiteral("demo"), a}), 1);
        // A malformed option exits 2 and creates no file.
        QCOMPARE(runTool({QStringLiteral("demo"), dir.filePath(QStringLiteral("c.mdb")), QStringLiteral("--years"),
                          QStringLiteral("x")}), 2);
        QVERIFY(!QFile::exists(dir.filePath(QStringLiteral("c.mdb"))));

        // The fresh demo ledger passes the check.
        QCOMPARE(runTool({QStringLiteral("check"), a}, &out), 0);
        {
            Connection ca, cb;
            ca.open(a);
            cb.open(b);
            // The same seed gives the same ledger (times of writing aside).
            const QString q = QStringLiteral("select group_concat(RecordId||RecordType||RMoney||BankId||Rdate||Customer||piaohao,';')"
                                             " from (select * from consume_record order by sn)");
            QCOMPARE(ca.scalar(q).toString(), cb.scalar(q).toString());
            // Two persons were asked for, and exactly two appear as customers.
            QVERIFY(ca.scalar(QStringLiteral("select count(distinct Customer) from consume_record")).toInt() == 2);
            // Odometer readings rise with every fuel entry of a car.
            Statement s = ca.prepare(QStringLiteral(
                "select VehicleId,CAST(trim(piaohao) AS INTEGER) from consume_record where RecordType='加油' order by VehicleId,Rdate,sn"));
            QString car;
            qint64 last = -1;
            int fuel = 0;
            while (s.next()) {
                if (s.text(0) != car) {
                    car = s.text(0);
                    last = -1;
                }
                QVERIFY(s.integer(1) > last);
                last = s.integer(1);
                ++fuel;
            }
            // More than 20 fuel entries make sure the rise check covers real data.
            QVERIFY(fuel > 20);
            // One account is made off by 0.0001 and one transfer leg has its partner id blanked.
            // The check then exits 1 and prefixes each difference with "ledger: ".
            ca.exec(QStringLiteral("update BankType set RMoney=RMoney-1 where BankId='BAK00000002'"));
            ca.exec(QStringLiteral("update consume_record set TypeId=' ' where RecordId='BCK00000001'"));
        }
        QCOMPARE(runTool({QStringLiteral("check"), a}, &out), 1);
        QVERIFY2(out.contains(QStringLiteral("ledger: account BAK00000002")), qPrintable(out));
        QVERIFY2(out.contains(QStringLiteral("ledger: transfer pair BCK00000001")), qPrintable(out));
    }
};

QTEST_GUILESS_MAIN(TstLedgerCheck)
#include "tst_ledgercheck.moc"
