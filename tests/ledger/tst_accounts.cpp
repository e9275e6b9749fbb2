// Accounts: adding with an opening balance, changing and correcting the
// balance, retiring, deleting, the faults people make, and every statement
// failing in turn leaving the tables as they were.
#include "accounts.h"
#include "entrykinds.h"
#include "ledgerfixture.h"
#include "loanbill.h"
#include "moneyguard.h"
#include "stringtable.h"
#include "testenv.h"
#include "transferbill.h"

#include <QtTest>

using namespace castrel;
using namespace castrel::test;

namespace {
const QDate kDay(2024, 1, 1);

AccountRecord card(const QString &shortName, const QString &name = QStringLiteral("中国工商银行借记卡"))
{
    AccountRecord r;
    r.shortName = shortName;
    r.bankName = name;
    return r;
}

QStringList adjustments(Connection &c, const QString &bankId)
{
    QStringList out;
    Statement s = c.prepare(QStringLiteral(
        "select RecordId,RecordType,RMoney,Rdate,Customer from consume_record where BankId=:b and substr(RecordId,1,3)=:k"
        " order by RecordId"));
    s.bind(QStringLiteral("b"), bankId).bind(QStringLiteral("k"), entryKindOf(EntryRole::Adjustment).prefix);
    while (s.next())
        out << QStringLiteral("%1 %2 %3 %4 %5").arg(s.text(0), s.text(1), s.money(2).toString(), s.text(3), s.text(4));
    return out;
}
} // namespace

class TstAccounts : public QObject {
    Q_OBJECT
private slots:
    void addWithOpeningBalance()
    {
        TestEnv env;
        Connection &c = env.conn();
        AccountBook book(c, QStringLiteral("HRH00000001"));
        AccountRecord r = card(QStringLiteral("工行卡"));
        r.mayPay = false;
        QVERIFY(book.add(r, QStringLiteral("1,250.50"), kDay).ok());
        QCOMPARE(r.bankId, QStringLiteral("BAK00000002"));
        QCOMPARE(balance(c, r.bankId), Money::fromCents(125050));
        QCOMPARE(adjustments(c, r.bankId),
                 QStringList{QStringLiteral("BTZ00000001 期初余额 1250.50 2024-01-01 HRH00000001")});
        QCOMPARE(ledgerDifferences(c), QString());
        const AccountRecord back = book.load(r.bankId);
        QCOMPARE(back.shortName, QStringLiteral("工行卡"));
        QVERIFY(!back.mayPay && back.active);

        // Without an opening balance no entry is written.
        AccountRecord card2 = card(QStringLiteral("油卡"), QStringLiteral("中石化加油卡"));
        QVERIFY(book.add(card2, QString(), kDay).ok());
        QCOMPARE(adjustments(c, card2.bankId), QStringList());
        // The list puts them in pinyin order.
        Statement list = c.prepare(AccountBook::listSql());
        QStringList names;
        while (list.next())
            names << list.text(QStringLiteral("ShortName"));
        QCOMPARE(names, (QStringList{QStringLiteral("工行卡"), QStringLiteral("现金"), QStringLiteral("油卡")}));
    }

    void faults_data()
    {
        QTest::addColumn<QString>("shortName");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("amount");
        QTest::addColumn<int>("field");
        QTest::addColumn<QString>("message");
        QTest::newRow("no short name") << " " << "卡" << "" << int(AccountFault::ShortName) << S(1418);
        QTest::newRow("no name") << "卡" << "" << "" << int(AccountFault::BankName) << S(1417);
        QTest::newRow("short name taken") << "现金" << "零钱" << "" << int(AccountFault::ShortName) << S(1419);
        QTest::newRow("taken, other case and blanks") << " etc " << "高速" << "" << int(AccountFault::ShortName) << S(1419);
        QTest::newRow("not a number") << "卡" << "卡" << "12元" << int(AccountFault::Amount)
                                      << QStringLiteral("\"12元\"") + S(333);
        QTest::newRow("five decimals") << "卡" << "卡" << "1.23456" << int(AccountFault::Amount)
                                       << QStringLiteral("\"1.23456\"") + S(333);
        QTest::newRow("beyond the money range") << "卡" << "卡" << "1000000000000000" << int(AccountFault::Amount)
                                                << S(1420);
    }
    void faults()
    {
        QFETCH(QString, shortName);
        QFETCH(QString, name);
        QFETCH(QString, amount);
        QFETCH(int, field);
        QFETCH(QString, message);
        TestEnv env;
        Connection &c = env.conn();
        AccountBook book(c, QStringLiteral("HRH00000001"));
        AccountRecord etc = card(QStringLiteral("ETC"));
        QVERIFY(book.add(etc, QString(), kDay).ok());
        const QString before = snapshot(c);
        AccountRecord r = card(shortName, name);
        const AccountFault f = book.add(r, amount, kDay);
        QCOMPARE(int(f.field), field);
        QCOMPARE(f.message, message);
        QCOMPARE(snapshot(c), before);
        // The same checks hold when an account is changed.
        AccountRecord changed = book.load(etc.bankId);
        changed.shortName = shortName;
        changed.bankName = name;
        if (shortName.trimmed().compare(QStringLiteral("etc"), Qt::CaseInsensitive) != 0) {
            QCOMPARE(int(book.change(changed, amount, kDay).field), field);
            QCOMPARE(snapshot(c), before);
        }
    }

    // Opening balances and corrections are held to the money range like
    // every other write: the second 900-trillion opening balance of one day
    // would push the day's total of adjustments past it, and a correction
    // past the range cannot be written at all. Refused whole with the
    // range message; no total is ever left a REAL.
    void sumsPastTheRangeAreRefusedWhole()
    {
        TestEnv env;
        Connection &c = env.conn();
        AccountBook book(c, QStringLiteral("HRH00000001"));
        AccountRecord first = card(QStringLiteral("甲"));
        QVERIFY(book.add(first, QStringLiteral("900000000000000"), kDay).ok());
        const QString before = snapshot(c);
        AccountRecord second = card(QStringLiteral("乙"));
        AccountFault f = book.add(second, QStringLiteral("900000000000000"), kDay);
        QCOMPARE(int(f.field), int(AccountFault::Amount));
        QCOMPARE(f.message, moneyRangeMessage(1113));
        QCOMPARE(snapshot(c), before);
        // On another day it is another total.
        QVERIFY(book.add(second, QStringLiteral("900000000000000"), kDay.addDays(1)).ok());
        // A correction on the first one's day, raising it by more than the
        // day's total can take.
        AccountRecord next = book.load(first.bankId);
        const QString before2 = snapshot(c);
        f = book.change(next, QStringLiteral("922337203685477.5807"), kDay);
        QVERIFY2(f.ok(), qPrintable(f.message));  // 22 trillion more still fits the day
        f = book.change(book.load(second.bankId), QStringLiteral("922337203685477.5807"), kDay);
        QCOMPARE(int(f.field), int(AccountFault::Amount));
        QCOMPARE(f.message, moneyRangeMessage(1113));
        QVERIFY(snapshot(c) != before2);
        QCOMPARE(c.scalar(QStringLiteral("select count(*) from DayTotal where typeof(je)<>'integer' or typeof(jePos)<>'integer'"))
                     .toLongLong(), 0);
        QCOMPARE(ledgerDifferences(c), QString());
    }

    void changeCorrectsTheBalance()
    {
        TestEnv env;
        Connection &c = env.conn();
        AccountBook book(c, QStringLiteral("HRH00000001"));
        AccountRecord r = card(QStringLiteral("信用卡"));
        QVERIFY(book.add(r, QStringLiteral("-300"), kDay).ok());
        // A bill moved it meanwhile.
        c.exec(QStringLiteral("update BankType set RMoney=RMoney-1000000 where BankId='BAK00000002'"));
        c.exec(QStringLiteral("insert into consume_record(RecordId,RecordType,RMoney,BankId,Rdate,userid,Customer,TreeNodeID)"
                              " values('XFH00000001','加油费',1000000,'BAK00000002','2024-01-05','HRH00000001','HRH00000001',' ')"));
        QCOMPARE(balance(c, r.bankId), Money::fromUnits(-400));
        // Names and flags only: no entry.
        AccountRecord next = book.load(r.bankId);
        next.bankName = QStringLiteral("招商银行信用卡");
        next.mayPay = false;
        QVERIFY(book.change(next, QStringLiteral("-400.00"), QDate(2024, 2, 1)).ok());
        QCOMPARE(adjustments(c, r.bankId).size(), 1);  // the opening balance only
        QCOMPARE(book.load(r.bankId).bankName, QStringLiteral("招商银行信用卡"));
        QVERIFY(!book.load(r.bankId).mayPay);
        // The statement says -350: the difference is written on the day given.
        QVERIFY(book.change(next, QStringLiteral("-350"), QDate(2024, 2, 1)).ok());
        QCOMPARE(balance(c, r.bankId), Money::fromUnits(-350));
        QCOMPARE(adjustments(c, r.bankId).last(),
                 QStringLiteral("BTZ00000002 余额调整 50.00 2024-02-01 HRH00000001"));
        QCOMPARE(ledgerDifferences(c), QString());
        // Retired: kept, listed, no longer active.
        next.active = false;
        QVERIFY(book.change(next, QString(), kDay).ok());
        QVERIFY(!book.load(r.bankId).active);
        QCOMPARE(balance(c, r.bankId), Money::fromUnits(-350));
    }

    void deleteOnlyWithoutEntries()
    {
        TestEnv env;
        Connection &c = env.conn();
        AccountBook book(c, QStringLiteral("HRH00000001"));
        AccountRecord used = card(QStringLiteral("工行卡"));
        QVERIFY(book.add(used, QStringLiteral("10"), kDay).ok());
        AccountRecord unused = card(QStringLiteral("建行卡"));
        QVERIFY(book.add(unused, QString(), kDay).ok());

        AccountFault f = book.remove(kCashAccountId);
        QCOMPARE(f.message, S(1422));
        f = book.remove(used.bankId);
        QCOMPARE(f.message, S(1421));
        QVERIFY(!book.load(used.bankId).bankId.isEmpty());
        QVERIFY(book.remove(unused.bankId).ok());
        QVERIFY(book.load(unused.bankId).bankId.isEmpty());
        QCOMPARE(ledgerDifferences(c), QString());
    }

    // Every bill offers its accounts in pinyin order of their names, not in
    // the order of their characters' codes (中 before 工 before 现).
    void everyBillListsAccountsInPinyinOrder()
    {
        TestEnv env;
        Connection &c = env.conn();
        AccountBook book(c, QStringLiteral("HRH00000001"));
        for (const char *name : {"中信卡", "工行卡"}) {
            AccountRecord r = card(QString::fromUtf8(name));
            QVERIFY(book.add(r, QStringLiteral("0"), kDay).ok());
        }
        const QStringList pinyin = {QStringLiteral("工行卡"), QStringLiteral("现金"), QStringLiteral("中信卡")};
        const QString admin = QStringLiteral("HRH00000001");
        std::vector<std::unique_ptr<DayBill>> bills;
        bills.push_back(std::make_unique<Bill>(BillKind::Expense, c, admin, true));
        bills.push_back(std::make_unique<Bill>(BillKind::Income, c, admin, true));
        bills.push_back(std::make_unique<TransferBill>(c, admin, true));
        for (int side : {1, 2}) {
            bills.push_back(std::make_unique<LoanBill>(side, c, admin, true));
            bills.push_back(std::make_unique<RepaymentBill>(side, c, admin, true));
        }
        for (const auto &b : bills) {
            QVERIFY(b->setUp());
            QCOMPARE(b->accountNames(), pinyin);
        }
    }

    // A retired account is offered for no new row; a loaded day whose row
    // names it keeps it and saves again.
    void retiredAccountInBills()
    {
        TestEnv env;
        Connection &c = env.conn();
        AccountBook book(c, QStringLiteral("HRH00000001"));
        AccountRecord card1 = card(QStringLiteral("工行卡"));
        QVERIFY(book.add(card1, QStringLiteral("500"), kDay).ok());
        {
            Bill b(BillKind::Expense, c, QStringLiteral("HRH00000001"), true);
            QVERIFY(b.setUp());
            b.setDay(kDay);
            QCOMPARE(b.accountNames(), (QStringList{QStringLiteral("工行卡"), QStringLiteral("现金")}));
            enterRow(b, category(c, QStringLiteral("加油")), QStringLiteral("120"));
            QVERIFY(b.typeAccount(QStringLiteral("工行卡")));
            QCOMPARE(b.save(), Bill::SaveResult::Saved);
        }
        AccountRecord retired = book.load(card1.bankId);
        retired.active = false;
        QVERIFY(book.change(retired, QString(), kDay).ok());

        Bill b(BillKind::Expense, c, QStringLiteral("HRH00000001"), true);
        QVERIFY(b.setUp());
        QCOMPARE(b.accountNames(), QStringList{QStringLiteral("现金")});
        b.setDay(kDay);
        QCOMPARE(b.loadDay(), Bill::LoadResult::Loaded);
        QCOMPARE(b.buffer().text(0, QStringLiteral("BankId")), QStringLiteral("工行卡"));
        b.buffer().setCurrentRow(0);
        QVERIFY(b.typeAmount(QStringLiteral("130")));
        QVERIFY(!b.typeAccount(QStringLiteral("工行卡")));  // not offered again
        QCOMPARE(b.save(), Bill::SaveResult::Saved);
        QCOMPARE(balance(c, card1.bankId), Money::fromUnits(370));
        QCOMPARE(ledgerDifferences(c), QString());
    }

    // Every statement of an add with an opening balance, and of a change
    // with a correction, fails in turn: the tables stay exactly as they were.
    void faultAtEveryStatement_data()
    {
        QTest::addColumn<bool>("adding");
        QTest::newRow("add with opening balance") << true;
        QTest::newRow("change with correction") << false;
    }
    void faultAtEveryStatement()
    {
        QFETCH(bool, adding);
        TestEnv env;
        Connection &c = env.conn();
        AccountBook book(c, QStringLiteral("HRH00000001"));
        AccountRecord existing = card(QStringLiteral("工行卡"));
        QVERIFY(book.add(existing, QStringLiteral("100"), kDay).ok());
        const QString before = snapshot(c);
        int k = 1;
        for (;; ++k) {
            QVERIFY2(k < 50, "the change never succeeded");
            c.failStatementAfter(k);
            bool failed = false;
            try {
                AccountRecord r = adding ? card(QStringLiteral("油卡")) : book.load(existing.bankId);
                r.bankName = QStringLiteral("改过的名称");
                const AccountFault f = adding ? book.add(r, QStringLiteral("88.8"), kDay)
                                              : book.change(r, QStringLiteral("250"), kDay);
                QVERIFY(f.ok());
            } catch (const DbError &) {
                failed = true;
            }
            c.failStatementAfter(0);
            if (!failed)
                break;
            QCOMPARE(snapshot(c), before);
        }
        QVERIFY(k > 3);  // the fault met the reads, the counter and the writes
        QVERIFY(snapshot(c) != before);
        QCOMPARE(ledgerDifferences(c), QString());
    }
};

QTEST_MAIN(TstAccounts)
#include "tst_accounts.moc"
