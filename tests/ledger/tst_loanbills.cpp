// The transfer, loan and repayment bills without windows: their columns,
// the row checks with their messages and focus, loading a day (the in leg
// of each transfer, open loans only, a day's repayments), choosing loans
// into a repayment bill, saving through the bills with the ledger checked,
// and the contact balances at edition level 2.
#include "ledgerfixture.h"
#include "loanbill.h"
#include "stringtable.h"
#include "sysutil.h"
#include "transferbill.h"
#include "testenv.h"

#include <QtTest>

using namespace castrel;
using namespace castrel::test;

namespace {
// kAdmin is the operator id passed to every bill built in these tests.
const QString kAdmin = QStringLiteral("HRH00000001");
// kCash is the account id whose balance and loan columns are read back after entries typed against
// the account name S(212).
const QString kCash = QStringLiteral("BAK00000001");
// kCard is the id given to the account added as "工行卡" in the tests that need a second account.
const QString kCard = QStringLiteral("BAK00000091");
const QDate kDay(2024, 3, 15);
// Builds Money from whole units, for example units(400) to compare with a repayment typed as
// "400".
Money units(qint64 u) { return Money::fromUnits(u); }

// QVERIFY returns only from this helper, so a failed setUp is recorded but the calling test still
// goes on to setDay and its own checks.
template <class B> void ready(B &b)
{
    QVERIFY(b.setUp());
    b.setDay(kDay);
}

// A transfer row entered as the window enters it.
void enterTransfer(TransferBill &b, const QString &from, const QString &to, const QString &amount)
{
    // A new row is opened only once the buffer already holds rows, so two calls give two rows.
    // transferBillRoundTrip reloads exactly 2 rows after two calls.
    if (!b.buffer().isEmpty())
        b.newRow();
    // Only the two accounts and the amount are typed. transferBillRoundTrip shows the bill itself
    // fills Customer with S(840) and Rdate with the set day.
    QVERIFY(b.typeAccount(from, QStringLiteral("frombank")));
    QVERIFY(b.typeAccount(to, QStringLiteral("tobank")));
    QVERIFY(b.typeAmount(amount));
}

// Fills each field that loanRowChecks finds required (amount, account, date, planned repayment and
// person), so the row passes its checks.
void enterLoan(LoanBill &b, const QString &amount, const QString &account)
{
    if (!b.buffer().isEmpty())
        b.newRow();
    QVERIFY(b.typeAmount(amount));
    QVERIFY(b.typeAccount(account));
    // The dates go straight into the buffer rather than through a typing method. The planned
    // repayment is six months after kDay.
    b.buffer().setValue(QStringLiteral("Rdate"), kDay);
    b.buffer().setValue(QStringLiteral("Paydate"), kDay.addMonths(6));
    QVERIFY(b.typePerson(S(840)));
}

// The LIKE pattern is '%prefix%', so the prefix may match anywhere in RecordId. After two transfer
// rows, count(c, "BCK") is 4.
int count(Connection &c, const char *prefix)
{
    return int(c.scalar(QStringLiteral("select count(*) from consume_record where RecordId like '%1%'")
                            .arg(QLatin1String(prefix))).toLongLong());
}
} // namespace

class TstLoanBills : public QObject {
    Q_OBJECT
private slots:
    // Each bill shows six captions in a fixed order, with S(109) last in all three. The contact
    // caption S(409) is checked only under the level-2 edition scope.
    void columnsOfEveryBill()
    {
        TestEnv env;
        TransferBill t(env.conn(), kAdmin, true);
        ready(t);
        QCOMPARE(t.visibleCaptions(), (QStringList{S(382), S(383), S(384), S(386), S(385), S(109)}));
        LoanBill lend(2, env.conn(), kAdmin, true);
        ready(lend);
        QCOMPARE(lend.visibleCaptions(), (QStringList{S(404), S(405), S(406), S(408), S(407), S(109)}));
        RepaymentBill back(1, env.conn(), kAdmin, true);
        ready(back);
        QCOMPARE(back.visibleCaptions(), (QStringList{S(421), S(422), S(423), S(424), S(425), S(109)}));
        // Richer editions show the other party.
        EditionScope level2({QStringLiteral("Brevant"), QStringLiteral("x"), 2});
        LoanBill borrow(1, env.conn(), kAdmin, true);
        ready(borrow);
        QVERIFY(borrow.visibleCaptions().contains(S(409)));
    }

    // Fewer than two accounts: told, and the bill starts all the same.
    void transferBillWithOneAccount()
    {
        // No second account is added here. setUp still returns true after showing S(380).
        TestEnv env;
        TransferBill t(env.conn(), kAdmin, true);
        QVERIFY(t.setUp());
        QCOMPARE(env.msgs().lastText(), S(380));
        QVERIFY(t.isReady());
    }

    // Each data row leaves one transfer field blank or bad. A blank and a zero amount share
    // message 389, while -5 gets 2301; all three amount rows focus Rmoney.
    void transferRowChecks_data()
    {
        QTest::addColumn<QString>("from");
        QTest::addColumn<QString>("to");
        QTest::addColumn<QString>("amount");
        QTest::addColumn<int>("message");
        QTest::addColumn<QString>("focus");
        QTest::newRow("no source") << "" << "工行卡" << "10" << 387 << "frombank";
        QTest::newRow("no target") << "cash" << "" << "10" << 388 << "tobank";
        QTest::newRow("no amount") << "cash" << "工行卡" << "" << 389 << "Rmoney";
        QTest::newRow("zero") << "cash" << "工行卡" << "0" << 389 << "Rmoney";
        QTest::newRow("negative") << "cash" << "工行卡" << "-5" << 2301 << "Rmoney";
    }
    void transferRowChecks()
    {
        QFETCH(QString, from);
        QFETCH(QString, to);
        QFETCH(QString, amount);
        QFETCH(int, message);
        QFETCH(QString, focus);
        TestEnv env;
        // The card is added so that "工行卡" resolves as an account name. The test maps "cash" to
        // S(212) for the source.
        addAccount(env.conn(), kCard, QStringLiteral("工行卡"));
        TransferBill t(env.conn(), kAdmin, true);
        ready(t);
        // After append, fields are set without checking their return values, so every refusal
        // comes from post() itself.
        t.buffer().append();
        if (!from.isEmpty())
            t.typeAccount(from == QLatin1String("cash") ? S(212) : from, QStringLiteral("frombank"));
        if (!to.isEmpty())
            t.typeAccount(to, QStringLiteral("tobank"));
        if (!amount.isEmpty())
            t.buffer().setMoney(QStringLiteral("Rmoney"), *Money::parse(amount));
        // Rdate and Customer are always filled, so only the field the data row leaves out can be
        // refused.
        t.buffer().setValue(QStringLiteral("Rdate"), kDay);
        t.buffer().setValue(QStringLiteral("Customer"), S(840));
        QVERIFY(!t.buffer().post());
        QCOMPARE(env.msgs().lastText(), S(message));
        QCOMPARE(t.buffer().lastRefusal().focusField, focus);
    }

    // Entered, saved, loaded by its in leg, changed and saved again.
    void transferBillRoundTrip()
    {
        TestEnv env;
        Connection &c = env.conn();
        addAccount(c, kCard, QStringLiteral("工行卡"));
        TransferBill t(c, kAdmin, true);
        ready(t);
        // The four decimals test that the amount survives the save and the reload unchanged.
        enterTransfer(t, QStringLiteral("工行卡"), S(212), QStringLiteral("200.0001"));
        QCOMPARE(t.buffer().text(0, QStringLiteral("Customer")), S(840));
        QCOMPARE(t.buffer().date(0, QStringLiteral("Rdate")), kDay);
        // The second row uses S(212) on both sides. The balance of kCash afterwards equals only
        // 200.0001, because the 5 goes out and comes back in.
        enterTransfer(t, S(212), S(212), QStringLiteral("5"));
        QCOMPARE(t.save(), DayBill::SaveResult::Saved);
        QCOMPARE(env.msgs().lastText(), S(313));
        // Each transfer row is stored as two records, so two rows give 4 BCK records.
        QCOMPARE(count(c, "BCK"), 4);
        QCOMPARE(balance(c, kCash), *Money::parse(QStringLiteral("200.0001")));
        VERIFY_LEDGER(c);

        t.setDay(kDay);
        // Reloading folds the 4 records back into 2 rows and shows the source and target of each
        // pair.
        QCOMPARE(t.loadDay(), DayBill::LoadResult::Loaded);
        QCOMPARE(t.buffer().rowCount(), 2);
        QCOMPARE(t.buffer().text(0, QStringLiteral("frombank")), QStringLiteral("工行卡"));
        QCOMPARE(t.buffer().text(0, QStringLiteral("tobank")), S(212));
        QCOMPARE(t.buffer().money(0, QStringLiteral("Rmoney")), *Money::parse(QStringLiteral("200.0001")));
        // The source becomes the cash account, the target the card.
        t.buffer().setCurrentRow(0);
        QVERIFY(t.typeAccount(S(212), QStringLiteral("frombank")));
        QVERIFY(t.typeAccount(QStringLiteral("工行卡"), QStringLiteral("tobank")));
        QVERIFY(t.buffer().post());
        QCOMPARE(t.save(), DayBill::SaveResult::Saved);
        QCOMPARE(balance(c, kCard), *Money::parse(QStringLiteral("200.0001")));
        QCOMPARE(count(c, "BCK"), 4);
        VERIFY_LEDGER(c);

        // Opened for one entry by its out leg: only that pair is replaced.
        const QString out = textOf(c, QStringLiteral("select min(RecordId) from consume_record where RecordId like 'BCK%'"));
        TransferBill one(c, kAdmin, true);
        ready(one);
        // openForEntry takes the date as text, the person and a leg id, and loads only the one
        // pair that leg belongs to.
        QCOMPARE(one.openForEntry(QStringLiteral("2024-03-15"), S(840), out), DayBill::LoadResult::Loaded);
        QCOMPARE(one.buffer().rowCount(), 1);
        // Ok is queued for the confirmation the delete asks. After the save, only the other pair's
        // 2 records remain.
        env.msgs().answer(MsgAnswer::Ok);
        one.buffer().setCurrentRow(0);
        QVERIFY(one.deleteRow());
        QCOMPARE(one.save(), DayBill::SaveResult::Saved);
        QCOMPARE(count(c, "BCK"), 2);
        VERIFY_LEDGER(c);

        // An empty day: the date and string 390, with the question icon.
        t.setDay(kDay.addDays(1));
        // A day with no transfers returns Empty. The message is the ISO date followed by S(390).
        QCOMPARE(t.loadDay(), DayBill::LoadResult::Empty);
        QCOMPARE(env.msgs().lastText(), QStringLiteral("2024-03-16") + S(390));
        QCOMPARE(env.msgs().shown.back().icon, MsgIcon::Question);
    }

    // skip names the one loan field left unset. The expected message and focus belong to that
    // field.
    void loanRowChecks_data()
    {
        QTest::addColumn<QString>("skip");
        QTest::addColumn<int>("message");
        QTest::addColumn<QString>("focus");
        QTest::newRow("amount") << "Rmoney" << 410 << "Rmoney";
        QTest::newRow("account") << "BankId" << 330 << "BankId";
        QTest::newRow("date") << "Rdate" << 331 << "Rdate";
        QTest::newRow("planned repayment") << "Paydate" << 411 << "Paydate";
        QTest::newRow("person") << "Customer" << 332 << "Customer";
    }
    void loanRowChecks()
    {
        QFETCH(QString, skip);
        QFETCH(int, message);
        QFETCH(QString, focus);
        TestEnv env;
        // Only the field named by skip is missing, so the refusal must name that field and none
        // other.
        LoanBill b(1, env.conn(), kAdmin, true);
        ready(b);
        b.buffer().append();
        if (skip != QLatin1String("Rmoney"))
            b.typeAmount(QStringLiteral("10"));
        if (skip != QLatin1String("BankId"))
            b.typeAccount(S(212));
        if (skip != QLatin1String("Rdate"))
            b.buffer().setValue(QStringLiteral("Rdate"), kDay);
        if (skip != QLatin1String("Paydate"))
            b.buffer().setValue(QStringLiteral("Paydate"), kDay);
        if (skip != QLatin1String("Customer"))
            b.typePerson(S(840));
        QVERIFY(!b.buffer().post());
        QCOMPARE(env.msgs().lastText(), S(message));
        QCOMPARE(b.buffer().lastRefusal().focusField, focus);
    }

    // A loan partly repaid, loaded again: lowered below what was repaid,
    // moved to another account or deleted, it is refused at the row.
    void repaidLoanAtTheRow()
    {
        TestEnv env;
        Connection &c = env.conn();
        addAccount(c, kCard, QStringLiteral("工行卡"));
        // Loans saved by the bill built with first argument 2 get JCH ids, so this first loan
        // becomes JCH00000001.
        LoanBill b(2, c, kAdmin, true);
        ready(b);
        enterLoan(b, QStringLiteral("1000"), S(212));
        QCOMPARE(b.save(), DayBill::SaveResult::Saved);
        RepaymentBill r(2, c, kAdmin, true);
        ready(r);
        // chooseLoans takes ids already quoted for SQL. The chosen loan's row starts at its whole
        // rest of 1000, and typing 400 repays part of it.
        r.chooseLoans({QStringLiteral("'JCH00000001'")});
        QCOMPARE(r.buffer().money(0, QStringLiteral("Rmoney")), units(1000));
        QVERIFY(r.typeAmount(QStringLiteral("400")));
        QCOMPARE(r.save(), DayBill::SaveResult::Saved);

        b.setDay(kDay);
        QCOMPARE(b.loadDay(), DayBill::LoadResult::Loaded);
        QCOMPARE(b.buffer().money(0, QStringLiteral("Rmoney")), units(1000));
        // The reloaded loan keeps its amount of 1000 and shows the 400 already repaid as Rye -400.
        QCOMPARE(b.buffer().money(0, QStringLiteral("Rye")), -units(400));
        // 399 is below the 400 already repaid, so the row is refused with S(2303).
        QVERIFY(b.typeAmount(QStringLiteral("399")));
        QVERIFY(!b.buffer().post());
        QCOMPARE(env.msgs().lastText(), S(2303));
        // 1200 alone would be accepted. Moving the loan to the card is refused with S(2305), and
        // moving it back to S(212) lets the row post.
        QVERIFY(b.typeAmount(QStringLiteral("1200")));
        QVERIFY(b.typeAccount(QStringLiteral("工行卡")));
        QVERIFY(!b.buffer().post());
        QCOMPARE(env.msgs().lastText(), S(2305));
        QVERIFY(b.typeAccount(S(212)));
        QVERIFY(b.buffer().post());
        // Exactly one message is added, S(2304), so no delete question is shown before the
        // refusal.
        const int asked = int(env.msgs().shown.size());
        QVERIFY(!b.deleteRow());
        QCOMPARE(env.msgs().lastText(), S(2304));
        QCOMPARE(int(env.msgs().shown.size()), asked + 1);  // refused before the delete question
        // Raised to 1200: the rest follows the repayment.
        QCOMPARE(b.save(), DayBill::SaveResult::Saved);
        // Raised to 1200 with 400 repaid, the rest is 800. The stored Rye and the Loan column of
        // kCash both read -800.
        QCOMPARE(moneyOf(c, QStringLiteral("select Rye from consume_record where RecordId='JCH00000001'")), -units(800));
        QCOMPARE(moneyOf(c, QStringLiteral("select Loan from BankType where BankId=:p"), kCash), -units(800));
        VERIFY_LEDGER(c);
    }

    // The picker's loans fill the repayment rows; a typed amount above the
    // rest is not taken in a new bill; a settled loan is no longer loaded.
    void repaymentBillFromChosenLoans()
    {
        TestEnv env;
        Connection &c = env.conn();
        addAccount(c, kCard, QStringLiteral("工行卡"));
        // Loans saved by the bill built with first argument 1 get JRH ids.
        LoanBill b(1, c, kAdmin, true);
        ready(b);
        enterLoan(b, QStringLiteral("300"), S(212));
        // The 0.0001 loan equals Money::fromRaw(1), so one raw unit is 0.0001.
        enterLoan(b, QStringLiteral("0.0001"), QStringLiteral("工行卡"));
        QCOMPARE(b.save(), DayBill::SaveResult::Saved);

        RepaymentBill r(1, c, kAdmin, true);
        ready(r);
        // Rows follow the chosen order. Row 1 carries the card, the loan id in recordtype and the
        // whole rest of 0.0001 as Rmoney.
        r.chooseLoans({QStringLiteral("'JRH00000001'"), QStringLiteral("'JRH00000002'")});
        QCOMPARE(r.buffer().rowCount(), 2);
        QCOMPARE(r.buffer().text(1, QStringLiteral("BankId")), QStringLiteral("工行卡"));
        QCOMPARE(r.buffer().text(1, QStringLiteral("recordtype")), QStringLiteral("JRH00000002"));
        QCOMPARE(r.buffer().money(1, QStringLiteral("Rmoney")), Money::fromRaw(1));
        QCOMPARE(r.buffer().date(0, QStringLiteral("Rdate")), kDay);
        r.buffer().setCurrentRow(0);
        // 301 is above the rest of 300, so the typed amount is not taken and the row keeps 300.
        QVERIFY(!r.typeAmount(QStringLiteral("301")));
        QCOMPARE(r.buffer().money(0, QStringLiteral("Rmoney")), units(300));
        QCOMPARE(r.save(), DayBill::SaveResult::Saved);
        // Both loans are repaid in full, so the stored Rye over all JRH records sums to zero.
        QCOMPARE(moneyOf(c, QStringLiteral("select sum(Rye) from consume_record where RecordId like 'JRH%'")), Money());
        VERIFY_LEDGER(c);
        // Both loans are settled: the loan bill loads nothing.
        b.setDay(kDay);
        QCOMPARE(b.loadDay(), DayBill::LoadResult::Empty);
        // With no open loans left, the loan bill reports the date followed by S(412).
        QCOMPARE(env.msgs().lastText(), QStringLiteral("2024-03-15") + S(412));
        // The repayment day loads, and saved unchanged leaves everything.
        r.setDay(kDay);
        // The repayment day loads with the first chosen loan in row 0. Saving it unchanged leaves
        // the Borrow column of kCash at zero.
        QCOMPARE(r.loadDay(), DayBill::LoadResult::Loaded);
        QCOMPARE(r.buffer().text(0, QStringLiteral("recordtype")), QStringLiteral("JRH00000001"));
        QCOMPARE(r.save(), DayBill::SaveResult::Saved);
        QCOMPARE(moneyOf(c, QStringLiteral("select Borrow from BankType where BankId=:p"), kCash), Money());
        VERIFY_LEDGER(c);
        // Two days later there are no repayments, so the bill reports that date followed by
        // S(675).
        r.setDay(kDay.addDays(2));
        QCOMPARE(r.loadDay(), DayBill::LoadResult::Empty);
        QCOMPARE(env.msgs().lastText(), QStringLiteral("2024-03-17") + S(675));
    }

    void repaymentRowChecks()
    {
        TestEnv env;
        RepaymentBill r(2, env.conn(), kAdmin, true);
        ready(r);
        r.buffer().append();
        // With an amount but no loan, the row is refused with S(431). With the loan set in
        // TreeNodeID but the amount cleared, it is refused with S(432).
        r.buffer().setMoney(QStringLiteral("Rmoney"), units(5));
        QVERIFY(!r.buffer().post());
        QCOMPARE(env.msgs().lastText(), S(431));
        r.buffer().setValue(QStringLiteral("TreeNodeID"), QStringLiteral("JCH00000001"));
        r.buffer().setValue(QStringLiteral("Rmoney"), QVariant());
        QVERIFY(!r.buffer().post());
        QCOMPARE(env.msgs().lastText(), S(432));
    }

    // Two windows on the same loans, through the bills: the loan bill saved
    // after a repayment keeps the rest right; a loan settled meanwhile makes
    // the loaded day stale and the save is refused, nothing written.
    void twoWindows()
    {
        // The loan bill is loaded before the repayment is made, so it holds the loan as it stood
        // before the repayment.
        TestEnv env;
        Connection &c = env.conn();
        LoanBill b(1, c, kAdmin, true);
        ready(b);
        enterLoan(b, QStringLiteral("500"), S(212));
        QCOMPARE(b.save(), DayBill::SaveResult::Saved);
        b.setDay(kDay);
        QCOMPARE(b.loadDay(), DayBill::LoadResult::Loaded);
        RepaymentBill r(1, c, kAdmin, true);
        ready(r);
        // No amount is typed, so the repayment keeps the whole rest of 500 and settles the loan.
        r.chooseLoans({QStringLiteral("JRH00000001")});
        QCOMPARE(r.save(), DayBill::SaveResult::Saved);  // the whole rest
        const QString before = snapshot(c);
        // Raising the stale row to 600 is refused with S(2300). The snapshot is unchanged and the
        // bill stays in Modify mode.
        QVERIFY(b.typeAmount(QStringLiteral("600")));
        QCOMPARE(b.save(), DayBill::SaveResult::Refused);
        QCOMPARE(env.msgs().lastText(), S(2300));
        QCOMPARE(snapshot(c), before);
        QCOMPARE(b.mode(), DayBill::Mode::Modify);
    }

    // At edition level 2 the other party is kept, and its balances move.
    void contactsAtLevelTwo()
    {
        // The scope is opened before TestEnv, so the environment and both bills are built at
        // edition level 2.
        EditionScope level2({QStringLiteral("Brevant"), QStringLiteral("x"), 2});
        TestEnv env;
        Connection &c = env.conn();
        // The contact starts with all four balances at zero, so ysye reads only what these bills
        // add.
        c.exec(QStringLiteral("insert into AddressList(Linkid,LinkCode,Linkman,ysye,yfye,usye,ufye,beactive)"
                              " values('TXH00000001','001','老王',0,0,0,0,-1)"));
        LoanBill b(2, c, kAdmin, true);
        ready(b);
        enterLoan(b, QStringLiteral("800"), S(212));
        QVERIFY(b.chooseContact(QStringLiteral("TXH00000001"), QStringLiteral("老王")));
        QCOMPARE(b.save(), DayBill::SaveResult::Saved);
        // The 800 loan raises ysye to 800, and the 300 repayment lowers it to 500.
        QCOMPARE(moneyOf(c, QStringLiteral("select ysye from AddressList")), units(800));
        RepaymentBill r(2, c, kAdmin, true);
        ready(r);
        r.chooseLoans({QStringLiteral("'JCH00000001'")});
        QCOMPARE(r.buffer().text(0, QStringLiteral("Linkman")), QStringLiteral("老王"));
        QVERIFY(r.typeAmount(QStringLiteral("300")));
        QCOMPARE(r.save(), DayBill::SaveResult::Saved);
        QCOMPARE(moneyOf(c, QStringLiteral("select ysye from AddressList")), units(500));
        b.setDay(kDay);
        QCOMPARE(b.loadDay(), DayBill::LoadResult::Loaded);
        QCOMPARE(b.buffer().text(0, QStringLiteral("Linkman")), QStringLiteral("老王"));
        // Saving the reloaded loan unchanged keeps ysye at 500, so the loan is not counted a
        // second time.
        QCOMPARE(b.save(), DayBill::SaveResult::Saved);
        QCOMPARE(moneyOf(c, QStringLiteral("select ysye from AddressList")), units(500));
        VERIFY_LEDGER(c);
    }
};

// QTEST_GUILESS_MAIN runs the slots under a QCoreApplication, without a GUI application.
QTEST_GUILESS_MAIN(TstLoanBills)
#include "tst_loanbills.moc"
