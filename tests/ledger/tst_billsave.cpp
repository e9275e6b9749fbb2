// Saving income and expense bills: the rows written, the balances moved, the
// take-back of a loaded day, the budget, stock amounts and failures that
// leave everything as it was. The ledger's invariants are checked after
// every save.
#include "bill.h"
#include "incomeexpensewriter.h"
#include "ledgerfixture.h"
#include "ledgernotice.h"
#include "stringtable.h"
#include "sysvalue.h"
#include "testenv.h"

#include <QtTest>
#include <limits>

using namespace castrel;
using namespace castrel::test;

namespace {
const QString kAdmin = QStringLiteral("HRH00000001");
// The account new rows default to. Most tests check its balance, which expenses lower and incomes
// raise.
const QString kCash = QStringLiteral("BAK00000001");
const QDate kDay(2024, 3, 15);

// A bill set up for the administrator on kDay.
struct BillOn {
    Bill bill;
    // user and admin default to the administrator; pass another person's id with admin false to
    // open the bill as that user.
    BillOn(Connection &c, BillKind kind, const QString &user = kAdmin, bool admin = true)
        : bill(kind, c, user, admin)
    {
        bill.setUp();
        bill.setDay(kDay);
    }
};

// Counts consume_record rows that match a SQL condition appended as it stands; the default 1=1
// counts every row.
int rowCount(Connection &c, const QString &where = QStringLiteral("1=1"))
{
    return int(c.scalar(QStringLiteral("select count(*) from consume_record where ") + where).toLongLong());
}
} // namespace

// Each test opens a fresh TestEnv and compares tables, balances, messages and LedgerNotice signals
// after saves. Saves that must change nothing are checked against a snapshot of the whole database
// taken beforehand.
class TstBillSave : public QObject {
    Q_OBJECT
private slots:
    void newBillWritesRowsAndBalances_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("tree");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<QString>("prefix");
        QTest::addColumn<int>("sign");
        // For each side: the category tree, a category in it, the id prefix its rows get and the
        // sign of its effect on the account, -1 for expense and +1 for income.
        QTest::newRow("expense") << int(BillKind::Expense) << "consume_type" << "加油" << "XFH" << -1;
        QTest::newRow("income") << int(BillKind::Income) << "earning_type" << "油费报销" << "SRH" << 1;
    }
    void newBillWritesRowsAndBalances()
    {
        QFETCH(int, kind);
        QFETCH(QString, tree);
        QFETCH(QString, caption);
        QFETCH(QString, prefix);
        QFETCH(int, sign);
        TestEnv env;
        Connection &c = env.conn();
        BillOn b(c, BillKind(kind));
        const CategoryChoice cat = category(c, caption, tree);
        // The first row also gets a remark and a voucher number, as the stored columns below show;
        // the second row leaves both blank.
        enterRow(b.bill, cat, QStringLiteral("300.5"), QStringLiteral("满箱"), QStringLiteral("12345"));
        enterRow(b.bill, cat, QStringLiteral("20"));
        QSignalSpy notices(&LedgerNotice::instance(), &LedgerNotice::changed);
        QCOMPARE(b.bill.save(), Bill::SaveResult::Saved);
        // A plain save shows S(313) and emits LedgerNotice::changed once.
        QCOMPARE(env.msgs().lastText(), S(313));
        QCOMPARE(notices.count(), 1);  // windows showing figures hear of it

        Statement s = c.prepare(QStringLiteral(
            "select recordid,recordtype,rmoney,BankId,remark,userid,Customer,rdate,TreeNodeID,TypeId,Stockid,mlv,"
            "Linkid,piaohao,usuf,rtime from consume_record order by recordid"));
        QVERIFY(s.next());
        // Ids are the side's prefix followed by eight digits counting from 1, in the order the
        // rows were entered.
        QCOMPARE(s.text(0), prefix + QStringLiteral("00000001"));
        QCOMPARE(s.text(1), caption);
        QCOMPARE(s.money(2), Money::fromCents(30050));
        QCOMPARE(s.text(3), kCash);
        // Free texts are stored with one trailing space, so the remark and the voucher 12345 each
        // gain a space.
        QCOMPARE(s.text(4), QStringLiteral("满箱 "));
        QCOMPARE(s.text(5), kAdmin);
        // Both userid and Customer hold the administrator's id; the bill shows that person as
        // S(840).
        QCOMPARE(s.text(6), kAdmin);
        QCOMPARE(s.text(7), QStringLiteral("2024-03-15"));
        QCOMPARE(s.text(8), cat.id);
        // Unused links (TypeId, Stockid and Linkid) are stored as a single space, and the margin
        // as 0.
        QCOMPARE(s.text(9), QStringLiteral(" "));
        QCOMPARE(s.text(10), QStringLiteral(" "));
        QCOMPARE(s.integer(11), 0);
        QCOMPARE(s.text(12), QStringLiteral(" "));
        QCOMPARE(s.text(13), QStringLiteral("12345 "));
        QCOMPARE(s.integer(14), 0);
        // rtime holds the clock time of the save as hh:mm:ss.
        QVERIFY(QRegularExpression(QStringLiteral("^\\d\\d:\\d\\d:\\d\\d$")).match(s.text(15)).hasMatch());
        QVERIFY(s.next());
        QCOMPARE(s.text(0), prefix + QStringLiteral("00000002"));
        QCOMPARE(s.text(4), QStringLiteral(" "));   // blank remark: one space
        QCOMPARE(s.text(13), QStringLiteral(" "));  // blank voucher: one space
        QVERIFY(!s.next());

        // 300.50 plus 20 is 32050 cents, taken from cash for an expense and added to it for an
        // income.
        QCOMPARE(balance(c, kCash), Money::fromCents(sign * 32050));
        // The MaxSn counter for the prefix ends at 2, the last number drawn.
        QCOMPARE(textOf(c, QStringLiteral("select recnum from MaxSn where biaoshi=:p"), prefix), QStringLiteral("2"));
        // A new bill follows.
        QCOMPARE(b.bill.mode(), Bill::Mode::New);
        QVERIFY(b.bill.buffer().isEmpty());
        VERIFY_LEDGER(c);
    }

    void printPromptSeesTheRowsJustWritten()
    {
        TestEnv env;
        Connection &c = env.conn();
        BillOn b(c, BillKind::Expense);
        QStringList seen;
        // afterWrite runs once the rows are written and gets the DayBill, whose buffer already
        // holds the assigned ids and the account shown as S(212). When it is set, the success
        // message S(313) is not shown.
        b.bill.afterWrite = [&](DayBill &bill) {
            for (int r = 0; r < bill.buffer().rowCount(); ++r)
                seen << bill.buffer().text(r, QStringLiteral("recordid")) + QLatin1Char('/')
                            + bill.buffer().text(r, QStringLiteral("BankId"));
        };
        enterRow(b.bill, category(c, QStringLiteral("洗车")), QStringLiteral("30"));
        enterRow(b.bill, category(c, QStringLiteral("停车费")), QStringLiteral("5"));
        QCOMPARE(b.bill.save(), Bill::SaveResult::Saved);
        QCOMPARE(seen, (QStringList{QStringLiteral("XFH00000001/") + S(212), QStringLiteral("XFH00000002/") + S(212)}));
        QVERIFY(!env.msgs().texts().contains(S(313)));
        QVERIFY(b.bill.buffer().isEmpty());
    }

    void emptyNewBillIsRefused()
    {
        TestEnv env;
        BillOn b(env.conn(), BillKind::Expense);
        QSignalSpy notices(&LedgerNotice::instance(), &LedgerNotice::changed);
        // A save with no rows is refused with S(273) and emits no notice.
        QCOMPARE(b.bill.save(), Bill::SaveResult::Refused);
        QCOMPARE(env.msgs().lastText(), S(273));
        QCOMPARE(notices.count(), 0);
    }

    void modifyRewritesTheDay()
    {
        TestEnv env;
        Connection &c = env.conn();
        // A budget of 1000 for fuel in the month of kDay, with the action S(314); neither amount
        // saved here comes near it.
        addBudget(c, QStringLiteral("2024年3月"), category(c, QStringLiteral("加油")).id, kAdmin,
                  Money::fromUnits(1000), S(314));
        BillOn b(c, BillKind::Expense);
        enterRow(b.bill, category(c, QStringLiteral("加油")), QStringLiteral("300"), QStringLiteral("满箱"), QStringLiteral("100"));
        enterRow(b.bill, category(c, QStringLiteral("停车费")), QStringLiteral("10"));
        QCOMPARE(b.bill.save(), Bill::SaveResult::Saved);
        // The counter after the first save, kept to prove that the re-save draws no new ids.
        const QString counter = textOf(c, QStringLiteral("select recnum from MaxSn where biaoshi='XFH'"));

        b.bill.setDay(kDay);
        QCOMPARE(b.bill.loadDay(), Bill::LoadResult::Loaded);
        QCOMPARE(b.bill.mode(), Bill::Mode::Modify);
        QCOMPARE(b.bill.buffer().rowCount(), 2);
        // Loaded rows show account and person by their names, S(212) and S(840), not by their ids.
        QCOMPARE(b.bill.buffer().text(0, QStringLiteral("BankId")), S(212));
        QCOMPARE(b.bill.buffer().text(0, QStringLiteral("Customer")), S(840));
        // Modify mode takes no new rows.
        QVERIFY(!b.bill.newRow());
        QCOMPARE(b.bill.buffer().rowCount(), 2);
        b.bill.buffer().setCurrentRow(0);
        // Row 0 goes from 300 to 250, so cash ends at -(250 + 10) = -260 and the budget's use is
        // 250, not 550. The re-save takes the old 300 back before writing 250.
        QVERIFY(b.bill.typeAmount(QStringLiteral("250")));
        QCOMPARE(b.bill.save(), Bill::SaveResult::Saved);

        QCOMPARE(rowCount(c), 2);
        QCOMPARE(balance(c, kCash), Money::fromUnits(-260));
        QCOMPARE(moneyOf(c, QStringLiteral("select UseJe from ZCbudget")), Money::fromUnits(250));
        // Ids kept, no counter drawn; free texts get one more space.
        QCOMPARE(textOf(c, QStringLiteral("select recnum from MaxSn where biaoshi='XFH'")), counter);
        // The remark and voucher read back with their trailing space and gain one more on the
        // re-save, so 100 is now followed by two spaces.
        QCOMPARE(textOf(c, QStringLiteral("select remark from consume_record where recordid='XFH00000001'")),
                 QStringLiteral("满箱  "));
        QCOMPARE(textOf(c, QStringLiteral("select piaohao from consume_record where recordid='XFH00000001'")),
                 QStringLiteral("100  "));
        QCOMPARE(textOf(c, QStringLiteral("select TypeId from consume_record where recordid='XFH00000002'")),
                 QStringLiteral(" "));
        // No temporary table is left on the connection after the save.
        QCOMPARE(c.scalar(QStringLiteral("select count(*) from sqlite_temp_master")).toInt(), 0);
        VERIFY_LEDGER(c);
    }

    void deletingEveryRowRemovesTheDay()
    {
        TestEnv env;
        Connection &c = env.conn();
        // addAccount returns the new account's id, which is used below to read its balance.
        const QString bank = addAccount(c, QStringLiteral("BAK00000002"), QStringLiteral("工行卡"));
        addBudget(c, QStringLiteral("2024年3月"), category(c, QStringLiteral("加油")).id, kAdmin,
                  Money::fromUnits(1000), S(314));
        BillOn b(c, BillKind::Expense);
        enterRow(b.bill, category(c, QStringLiteral("加油")), QStringLiteral("300"));
        // typeAccount acts on the row just entered, so the first row pays 300 from the card and
        // the second 100 from cash.
        QVERIFY(b.bill.typeAccount(QStringLiteral("工行卡")));
        enterRow(b.bill, category(c, QStringLiteral("加油")), QStringLiteral("100"));
        QVERIFY(b.bill.typeAccount(S(212)));
        QCOMPARE(b.bill.save(), Bill::SaveResult::Saved);
        QCOMPARE(balance(c, bank), Money::fromUnits(-300));
        QCOMPARE(balance(c, kCash), Money::fromUnits(-100));

        b.bill.setDay(kDay);
        QCOMPARE(b.bill.loadDay(), Bill::LoadResult::Loaded);
        // One Ok answer is queued ahead for each of the two delete questions.
        env.msgs().answer(MsgAnswer::Ok);
        env.msgs().answer(MsgAnswer::Ok);
        QVERIFY(b.bill.deleteRow());
        QVERIFY(b.bill.deleteRow());
        QVERIFY(b.bill.buffer().isEmpty());
        // Saving a loaded day with no rows left removes the day. Both accounts and the budget's
        // use return to zero.
        QCOMPARE(b.bill.save(), Bill::SaveResult::Saved);
        QCOMPARE(rowCount(c), 0);
        QCOMPARE(balance(c, bank), Money());
        QCOMPARE(balance(c, kCash), Money());
        QCOMPARE(moneyOf(c, QStringLiteral("select UseJe from ZCbudget")), Money());
        VERIFY_LEDGER(c);
    }

    void changedDateMovesTheRow()
    {
        TestEnv env;
        Connection &c = env.conn();
        BillOn b(c, BillKind::Income);
        enterRow(b.bill, category(c, QStringLiteral("保险理赔"), QStringLiteral("earning_type")), QStringLiteral("500"));
        enterRow(b.bill, category(c, QStringLiteral("出售旧件"), QStringLiteral("earning_type")), QStringLiteral("50"));
        QCOMPARE(b.bill.save(), Bill::SaveResult::Saved);
        b.bill.setDay(kDay);
        QCOMPARE(b.bill.loadDay(), Bill::LoadResult::Loaded);
        b.bill.buffer().setCurrentRow(1);
        // Row 1, SRH00000002, gets 2024-03-20. The re-save writes it under that date and keeps its
        // id, while row 0 stays on 2024-03-15 and cash remains 500 + 50.
        b.bill.buffer().setValue(QStringLiteral("Rdate"), QDate(2024, 3, 20));
        QCOMPARE(b.bill.save(), Bill::SaveResult::Saved);
        QCOMPARE(rowCount(c, QStringLiteral("Rdate='2024-03-15'")), 1);
        QCOMPARE(textOf(c, QStringLiteral("select recordid from consume_record where Rdate='2024-03-20'")),
                 QStringLiteral("SRH00000002"));
        QCOMPARE(balance(c, kCash), Money::fromUnits(550));
        VERIFY_LEDGER(c);
    }

    void recordFilterConfinesTheTakeBack()
    {
        TestEnv env;
        Connection &c = env.conn();
        BillOn b(c, BillKind::Expense);
        enterRow(b.bill, category(c, QStringLiteral("洗车")), QStringLiteral("30"));
        enterRow(b.bill, category(c, QStringLiteral("停车费")), QStringLiteral("8"));
        QCOMPARE(b.bill.save(), Bill::SaveResult::Saved);

        // The flow window opens the second entry alone.
        Bill one(BillKind::Expense, c, kAdmin, true);
        QVERIFY(one.setUp());
        // openForEntry takes the day, the person's shown name and one record id, and loads only
        // that row. The take-back on save is confined to it, so XFH00000001 is left as written.
        QCOMPARE(one.openForEntry(QStringLiteral("2024-03-15"), S(840), QStringLiteral("XFH00000002")),
                 Bill::LoadResult::Loaded);
        QCOMPARE(one.buffer().rowCount(), 1);
        QVERIFY(one.typeAmount(QStringLiteral("9")));
        QCOMPARE(one.save(), Bill::SaveResult::Saved);
        QCOMPARE(rowCount(c), 2);
        // 30 for the untouched row plus the changed 9 gives -39.
        QCOMPARE(balance(c, kCash), Money::fromUnits(-39));
        VERIFY_LEDGER(c);

        QCOMPARE(one.openForEntry(QStringLiteral("2024-03-15"), S(840), QStringLiteral("XFH00000002")),
                 Bill::LoadResult::Loaded);
        env.msgs().answer(MsgAnswer::Ok);
        QVERIFY(one.deleteRow());
        // Deleting the single loaded row removes only XFH00000002, leaving the 30.
        QCOMPARE(one.save(), Bill::SaveResult::Saved);
        QCOMPARE(rowCount(c), 1);
        QCOMPARE(textOf(c, QStringLiteral("select recordid from consume_record")), QStringLiteral("XFH00000001"));
        QCOMPARE(balance(c, kCash), Money::fromUnits(-30));
        VERIFY_LEDGER(c);
    }

    void otherUsersSeeOnlyTheirRows()
    {
        TestEnv env;
        Connection &c = env.conn();
        const QString li = addPerson(c, QStringLiteral("HRH00000002"), QStringLiteral("li"), QStringLiteral("李四"));
        BillOn admin(c, BillKind::Expense);
        enterRow(admin.bill, category(c, QStringLiteral("洗车")), QStringLiteral("30"));
        QCOMPARE(admin.bill.save(), Bill::SaveResult::Saved);
        BillOn user(c, BillKind::Expense, li, false);
        // The bill for the user who is not the administrator offers only the user's own person.
        QCOMPARE(user.bill.persons().size(), 1);
        enterRow(user.bill, category(c, QStringLiteral("洗车")), QStringLiteral("20"));
        QCOMPARE(user.bill.save(), Bill::SaveResult::Saved);

        user.bill.setDay(kDay);
        // The user's load brings back only the user's own 20, not the administrator's 30, so
        // deleting it leaves the 30 in place.
        QCOMPARE(user.bill.loadDay(), Bill::LoadResult::Loaded);
        QCOMPARE(user.bill.buffer().rowCount(), 1);
        env.msgs().answer(MsgAnswer::Ok);
        QVERIFY(user.bill.deleteRow());
        QCOMPARE(user.bill.save(), Bill::SaveResult::Saved);
        QCOMPARE(rowCount(c), 1);
        QCOMPARE(balance(c, kCash), Money::fromUnits(-30));

        // The administrator's re-save rewrites everybody's rows as his own.
        user.bill.setDay(kDay);
        // This row becomes XFH00000003; the number of the deleted XFH00000002 is not drawn again.
        enterRow(user.bill, category(c, QStringLiteral("洗车")), QStringLiteral("20"));
        QCOMPARE(user.bill.save(), Bill::SaveResult::Saved);
        admin.bill.setDay(kDay);
        QCOMPARE(admin.bill.loadDay(), Bill::LoadResult::Loaded);
        QCOMPARE(admin.bill.buffer().rowCount(), 2);
        QCOMPARE(admin.bill.save(), Bill::SaveResult::Saved);
        // Both rows now carry the administrator as userid, while Customer on XFH00000003 still
        // holds the user's id.
        QCOMPARE(rowCount(c, QStringLiteral("userid='HRH00000001'")), 2);
        QCOMPARE(textOf(c, QStringLiteral("select Customer from consume_record where recordid='XFH00000003'")), li);
        VERIFY_LEDGER(c);
    }

    void sharedNamesKeepTheirOwnIds()
    {
        TestEnv env;
        Connection &c = env.conn();
        addAccount(c, QStringLiteral("BAK00000002"), QStringLiteral("卡"));
        // Two accounts and two persons share a display name, so picking by name cannot tell them
        // apart. The positions of the second ones are looked up by id instead.
        const QString second = addAccount(c, QStringLiteral("BAK00000003"), QStringLiteral("卡"));
        addPerson(c, QStringLiteral("HRH00000002"), QStringLiteral("w1"), QStringLiteral("王五"));
        const QString wang2 = addPerson(c, QStringLiteral("HRH00000003"), QStringLiteral("w2"), QStringLiteral("王五"));
        BillOn b(c, BillKind::Expense);
        // find_if over the list the bill offers gives the position of the entry with the wanted
        // id; chooseAccount and choosePerson take that position.
        const int accountIndex = int(std::find_if(b.bill.accounts().begin(), b.bill.accounts().end(),
                                                  [&](const ListEntry &e) { return e.id == second; })
                                     - b.bill.accounts().begin());
        const int personIndex = int(std::find_if(b.bill.persons().begin(), b.bill.persons().end(),
                                                 [&](const ListEntry &e) { return e.id == wang2; })
                                    - b.bill.persons().begin());
        enterRow(b.bill, category(c, QStringLiteral("维修")), QStringLiteral("800"));
        QVERIFY(b.bill.chooseAccount(accountIndex));
        QVERIFY(b.bill.choosePerson(personIndex));
        QCOMPARE(b.bill.save(), Bill::SaveResult::Saved);
        QCOMPARE(textOf(c, QStringLiteral("select BankId from consume_record")), second);
        QCOMPARE(textOf(c, QStringLiteral("select Customer from consume_record")), wang2);
        QCOMPARE(balance(c, second), Money::fromUnits(-800));

        // Loaded and saved again, the row stays with its account and person.
        b.bill.setDay(kDay);
        QCOMPARE(b.bill.loadDay(), Bill::LoadResult::Loaded);
        QCOMPARE(b.bill.save(), Bill::SaveResult::Saved);
        QCOMPARE(textOf(c, QStringLiteral("select BankId from consume_record")), second);
        QCOMPARE(textOf(c, QStringLiteral("select Customer from consume_record")), wang2);
        VERIFY_LEDGER(c);
    }

    void goodsBillEntriesAreNeverRewritten_data()
    {
        // goodsRow picks which of the two saved rows is marked with a goods bill number;
        // currentRow is where the cursor stands at the save.
        QTest::addColumn<int>("goodsRow");
        QTest::addColumn<int>("currentRow");
        QTest::newRow("current row") << 0 << 0;
        QTest::newRow("another row") << 1 << 0;
    }
    void goodsBillEntriesAreNeverRewritten()
    {
        QFETCH(int, goodsRow);
        QFETCH(int, currentRow);
        TestEnv env;
        Connection &c = env.conn();
        BillOn b(c, BillKind::Expense);
        enterRow(b.bill, category(c, QStringLiteral("配件")), QStringLiteral("120"));
        enterRow(b.bill, category(c, QStringLiteral("配件")), QStringLiteral("80"));
        QCOMPARE(b.bill.save(), Bill::SaveResult::Saved);
        // Setting djbh on XFH00000001 or XFH00000002 ties that row to a goods bill before the day
        // is loaded back.
        c.exec(QStringLiteral("update consume_record set djbh='JHH00000001' where recordid='XFH0000000%1'").arg(goodsRow + 1));
        const QString before = snapshot(c);

        b.bill.setDay(kDay);
        QCOMPARE(b.bill.loadDay(), Bill::LoadResult::Loaded);
        // One goods-bill row locks the day. Deletion is refused, and the save gives S(977)
        // whichever row is current, leaving the database and the bill's mode unchanged.
        QVERIFY(b.bill.rowsLocked());
        QVERIFY(!b.bill.deleteRow());
        b.bill.buffer().setCurrentRow(currentRow);
        QCOMPARE(b.bill.save(), Bill::SaveResult::Refused);
        QCOMPARE(env.msgs().lastText(), S(977));
        QCOMPARE(snapshot(c), before);
        QCOMPARE(b.bill.mode(), Bill::Mode::Modify);
    }

    void budget_data()
    {
        QTest::addColumn<QString>("action");
        QTest::addColumn<int>("answer");      // to a question, if one comes
        QTest::addColumn<QString>("amount");
        QTest::addColumn<bool>("saved");
        QTest::addColumn<QString>("message"); // the budget message's ending, "" for none
        // The budget is 120 with 20 already used, leaving 100. The asking action S(314) follows
        // the answer, and S(247) refuses with an ending of S(320). Any other action, including an
        // empty one, passes silently. Exactly 100 passes even when blocked, and without a budget
        // row nothing is checked.
        QTest::newRow("ask, yes") << S(314) << int(MsgAnswer::Yes) << "150" << true << S(319);
        QTest::newRow("ask, no") << S(314) << int(MsgAnswer::No) << "150" << false << S(319);
        QTest::newRow("block") << S(247) << 0 << "150" << false << S(320);
        QTest::newRow("pass") << QStringLiteral("放过") << 0 << "150" << true << QString();
        QTest::newRow("empty action") << QString() << 0 << "150" << true << QString();
        QTest::newRow("equal amount") << S(247) << 0 << "100" << true << QString();
        QTest::newRow("no budget row") << QStringLiteral("-") << 0 << "150" << true << QString();
    }
    void budget()
    {
        QFETCH(QString, action);
        QFETCH(int, answer);
        QFETCH(QString, amount);
        QFETCH(bool, saved);
        QFETCH(QString, message);
        TestEnv env;
        Connection &c = env.conn();
        const CategoryChoice fuel = category(c, QStringLiteral("加油"));
        // The dash marks the case with no budget row at all.
        if (action != QLatin1String("-"))
            addBudget(c, QStringLiteral("2024年3月"), fuel.id, kAdmin, Money::fromUnits(120), action);
        // 20 already used: 100 available.
        BillOn first(c, BillKind::Expense);
        // The first bill uses 20 of the budget. The recorder is cleared afterwards so that only
        // the second save's messages are compared.
        enterRow(first.bill, fuel, QStringLiteral("20"));
        QCOMPARE(first.bill.save(), Bill::SaveResult::Saved);
        env.msgs().clear();
        const QString before = snapshot(c);

        BillOn b(c, BillKind::Expense);
        enterRow(b.bill, fuel, amount);
        // Only the asking case needs an answer; 0 means none is queued.
        if (answer)
            env.msgs().answer(MsgAnswer(answer));
        QCOMPARE(b.bill.save(), saved ? Bill::SaveResult::Saved : Bill::SaveResult::Refused);
        if (message.isEmpty()) {
            QCOMPARE(env.msgs().texts(), QStringList{S(313)});
        } else {
            // The message names the category and the person S(840), then gives the amount still
            // available, 100, before the action's ending.
            const QString expected = S(315) + QStringLiteral("加油") + S(316) + S(840) + S(317) + QLatin1Char('\r')
                                     + S(318) + QStringLiteral("100") + message;
            QCOMPARE(env.msgs().shown.first().text, expected);
        }
        // A refused save writes nothing and keeps the row in the bill.
        if (!saved) {
            QCOMPARE(snapshot(c), before);
            QCOMPARE(b.bill.buffer().rowCount(), 1);
        }
        VERIFY_LEDGER(c);
    }

    void everyOverBudgetRowIsAnnounced()
    {
        TestEnv env;
        Connection &c = env.conn();
        const CategoryChoice fuel = category(c, QStringLiteral("加油"));
        const CategoryChoice toll = category(c, QStringLiteral("过路费"));
        // Fuel is blocked at 10.50 and the toll asks at 5; the entered 11 and 6 exceed both.
        addBudget(c, QStringLiteral("2024年3月"), fuel.id, kAdmin, Money::fromCents(1050), S(247));
        addBudget(c, QStringLiteral("2024年3月"), toll.id, kAdmin, Money::fromUnits(5), S(314));
        BillOn b(c, BillKind::Expense);
        enterRow(b.bill, fuel, QStringLiteral("11"));
        enterRow(b.bill, toll, QStringLiteral("6"));
        // Yes answers the toll question, but the fuel row's block still refuses the save.
        env.msgs().answer(MsgAnswer::Yes);
        QCOMPARE(b.bill.save(), Bill::SaveResult::Refused);
        // Both over-budget rows are announced: fuel first, with 10.5 and the blocking ending, then
        // the toll with 5 and the asking ending. No row is written.
        QCOMPARE(env.msgs().shown.size(), 2);
        QVERIFY(env.msgs().shown[0].text.contains(S(318) + QStringLiteral("10.5") + S(320)));
        QVERIFY(env.msgs().shown[1].text.endsWith(S(318) + QStringLiteral("5") + S(319)));
        QCOMPARE(rowCount(c), 0);
    }

    void budgetAmountInGeneralFormat_data()
    {
        QTest::addColumn<qint64>("budgetRaw");  // ten-thousandths
        QTest::addColumn<QString>("shown");
        // The available amount is shown in general format, which drops trailing zeros. 105000
        // shows as 10.5, 1 as 0.0001, and 1234567890123456 as 123456789012.346, cut to fifteen
        // significant digits.
        QTest::newRow("fraction") << qint64(105000) << "10.5";
        QTest::newRow("smallest unit") << qint64(1) << "0.0001";
        QTest::newRow("sixteen digits") << qint64(1234567890123456) << "123456789012.346";
    }
    void budgetAmountInGeneralFormat()
    {
        QFETCH(qint64, budgetRaw);
        QFETCH(QString, shown);
        TestEnv env;
        Connection &c = env.conn();
        const CategoryChoice fuel = category(c, QStringLiteral("加油"));
        addBudget(c, QStringLiteral("2024年3月"), fuel.id, kAdmin, Money::fromRaw(budgetRaw), S(247));
        BillOn b(c, BillKind::Expense);
        // The amount exceeds every budget in the data, so each case is blocked and the message
        // shows the whole budget as available, since nothing has been used.
        enterRow(b.bill, fuel, QStringLiteral("200000000000"));
        QCOMPARE(b.bill.save(), Bill::SaveResult::Refused);
        QCOMPARE(env.msgs().texts().size(), 1);
        QVERIFY2(env.msgs().lastText().endsWith(S(318) + shown + S(320)), qPrintable(env.msgs().lastText()));
    }

    void stockAmounts_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("tree");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<int>("mlv");
        QTest::addColumn<QString>("amount");
        QTest::addColumn<qint64>("cbje");
        QTest::addColumn<qint64>("kcje");
        QTest::addColumn<qint64>("ml");
        QTest::addColumn<qint64>("pileCost");
        QTest::addColumn<qint64>("pileStock");
        // Income sale at margin 25: of 100 received, 75 of cost and 100 of stock value leave, with
        // 25 margin, and the pile falls by 75 and 100. Expense purchase at margin 20: the 80 paid
        // is the cost, the stock value is 80 / (1 - 0.20) = 100, there is no margin, and the pile
        // grows by 80 and 100.
        QTest::newRow("income sale") << int(BillKind::Income) << "earning_type" << "出售旧件" << 25 << "100"
                                     << 75LL << 100LL << 25LL << -75LL << -100LL;
        QTest::newRow("expense purchase") << int(BillKind::Expense) << "consume_type" << "配件" << 20 << "80"
                                          << 80LL << 100LL << 0LL << 80LL << 100LL;
    }
    void stockAmounts()
    {
        QFETCH(int, kind);
        QFETCH(QString, tree);
        QFETCH(QString, caption);
        QFETCH(int, mlv);
        QFETCH(QString, amount);
        QFETCH(qint64, cbje);
        QFETCH(qint64, kcje);
        QFETCH(qint64, ml);
        QFETCH(qint64, pileCost);
        QFETCH(qint64, pileStock);
        TestEnv env;
        Connection &c = env.conn();
        // addStock ties the category to KCH00000001 with the margin; rows of that category then
        // write a Stock_record and move Stockpile.
        addStock(c, QStringLiteral("KCH00000001"), mlv, caption, tree);
        BillOn b(c, BillKind(kind));
        enterRow(b.bill, category(c, caption, tree), amount);
        QCOMPARE(b.bill.save(), Bill::SaveResult::Saved);

        Statement r = c.prepare(QStringLiteral("select cbje,kcje,ml,Stockid,RecordId,TypeId from Stock_record"));
        QVERIFY(r.next());
        QCOMPARE(r.money(0), Money::fromUnits(cbje));
        QCOMPARE(r.money(1), Money::fromUnits(kcje));
        QCOMPARE(r.money(2), Money::fromUnits(ml));
        QCOMPARE(r.text(3), QStringLiteral("KCH00000001"));
        // The Stock_record's TypeId is a single space.
        QCOMPARE(r.text(5), QStringLiteral(" "));
        QVERIFY(!r.next());
        auto pile = [&](const char *col) {
            return moneyOf(c, QStringLiteral("select %1 from Stockpile").arg(QLatin1String(col)));
        };
        QCOMPARE(pile("cbje"), Money::fromUnits(pileCost));
        QCOMPARE(pile("kcje"), Money::fromUnits(pileStock));
        QCOMPARE(textOf(c, QStringLiteral("select Stockid from consume_record")), QStringLiteral("KCH00000001"));
        // The consume row keeps the stock id and the margin it was written with.
        QCOMPARE(textOf(c, QStringLiteral("select mlv from consume_record")), QString::number(mlv));

        // Taken back and written again: the stock item ends where it was.
        b.bill.setDay(kDay);
        // Re-saving the loaded day takes the old Stock_record back before writing it again, so the
        // pile ends at the same values and only one Stock_record remains.
        QCOMPARE(b.bill.loadDay(), Bill::LoadResult::Loaded);
        QCOMPARE(b.bill.save(), Bill::SaveResult::Saved);
        QCOMPARE(pile("cbje"), Money::fromUnits(pileCost));
        QCOMPARE(pile("kcje"), Money::fromUnits(pileStock));
        QCOMPARE(c.scalar(QStringLiteral("select count(*) from Stock_record")).toInt(), 1);
        VERIFY_LEDGER(c);
    }

    void fullMarginPurchaseFailsCleanly()
    {
        TestEnv env;
        Connection &c = env.conn();
        // A margin of 100 on a purchase makes the save fail with S(98) followed by further text.
        addStock(c, QStringLiteral("KCH00000001"), 100, QStringLiteral("配件"));
        BillOn b(c, BillKind::Expense);
        enterRow(b.bill, category(c, QStringLiteral("洗车")), QStringLiteral("30"));
        enterRow(b.bill, category(c, QStringLiteral("配件")), QStringLiteral("80"));
        const QString before = snapshot(c);
        QCOMPARE(b.bill.save(), Bill::SaveResult::Failed);
        QVERIFY(env.msgs().lastText().startsWith(S(98)));
        QVERIFY(env.msgs().lastText().size() > S(98).size());
        // The first row is not kept either: the database matches the snapshot, and both rows stay
        // in the bill in new mode.
        QCOMPARE(snapshot(c), before);
        QCOMPARE(b.bill.buffer().rowCount(), 2);
        QCOMPARE(b.bill.mode(), Bill::Mode::New);
        VERIFY_LEDGER(c);
    }

    void staleWorkTableDoesNotBreakTheSave()
    {
        TestEnv env;
        Connection &c = env.conn();
        BillOn b(c, BillKind::Expense);
        enterRow(b.bill, category(c, QStringLiteral("洗车")), QStringLiteral("30"));
        QCOMPARE(b.bill.save(), Bill::SaveResult::Saved);
        // A table named tmp_bk exists before the re-save; the save still succeeds, and cash ends
        // at -35.
        c.exec(QStringLiteral("create table tmp_bk (bankid text, je integer)"));
        b.bill.setDay(kDay);
        QCOMPARE(b.bill.loadDay(), Bill::LoadResult::Loaded);
        QVERIFY(b.bill.typeAmount(QStringLiteral("35")));
        QCOMPARE(b.bill.save(), Bill::SaveResult::Saved);
        QCOMPARE(balance(c, kCash), Money::fromUnits(-35));
        VERIFY_LEDGER(c);
    }

    // Amounts and balances stay within Money's range: a save that would
    // leave it is refused whole, with a message naming what would overflow.
    void moneyRange_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("caption");     // the category of every row
        QTest::addColumn<QList<qint64>>("amounts"); // raw counts, one per row
        QTest::addColumn<int>("margin");          // stock margin of the category, -1 for none
        QTest::addColumn<qint64>("budgetUsed");   // raw use of a budget of the rows, -1 for none
        QTest::addColumn<int>("overflowing");     // string of what overflows; 0: the save passes
        // Amounts here are raw counts; Money::kScale raw counts make one unit.
        const qint64 limit = std::numeric_limits<qint64>::max();
        const qint64 units = Money::kScale;
        // A single row at the largest raw value still saves on either side.
        QTest::newRow("expense at the limit")
            << int(BillKind::Expense) << "加油" << QList<qint64>{limit} << -1 << -1LL << 0;
        QTest::newRow("income at the limit")
            << int(BillKind::Income) << "油费报销" << QList<qint64>{limit} << -1 << -1LL << 0;
        // The day's total overflows with the second row, before its account.
        QTest::newRow("two rows overflow the day and the account")
            << int(BillKind::Income) << "油费报销" << QList<qint64>{limit / 2 + units, limit / 2 + units} << -1
            << -1LL << 1113;
        // Margin 50 doubles a purchase into stock value: (limit / 2 + one unit) times 100 / 50
        // passes the limit, so S(1105) is named.
        QTest::newRow("stock margin overflows")
            << int(BillKind::Expense) << "配件" << QList<qint64>{limit / 2 + units} << 50 << -1LL << 1105;
        // The budget already used is the limit less 10 units, and adding 100 units passes the
        // limit. Its use, S(1106), overflows even though the action lets over-budget rows through.
        QTest::newRow("budget overflows")
            << int(BillKind::Expense) << "加油" << QList<qint64>{100 * units} << -1 << limit - 10 * units << 1106;
    }
    void moneyRange()
    {
        QFETCH(int, kind);
        QFETCH(QString, caption);
        QFETCH(QList<qint64>, amounts);
        QFETCH(int, margin);
        QFETCH(qint64, budgetUsed);
        QFETCH(int, overflowing);
        TestEnv env;
        Connection &c = env.conn();
        const QString tree = BillKind(kind) == BillKind::Expense ? QStringLiteral("consume_type")
                                                                 : QStringLiteral("earning_type");
        if (margin >= 0)
            addStock(c, QStringLiteral("KCH00000001"), margin, caption, tree);
        const CategoryChoice cat = category(c, caption, tree);
        if (budgetUsed >= 0) {
            // The budget's use is an earlier expense from another account.
            addAccount(c, QStringLiteral("BAK00000009"), QStringLiteral("银行卡"));
            // The budget equals the amount used and its action passes, so the budget itself never
            // refuses the rows.
            addBudget(c, QStringLiteral("2024年3月"), cat.id, kAdmin, Money::fromRaw(budgetUsed),
                      QStringLiteral("放过"));
            // The earlier expense is written straight into consume_record on 2024-03-10. UseJe is
            // then set to the budget and the other account's balance to minus that use, so the
            // ledger's invariants hold before the bill runs.
            Statement e = c.prepare(QStringLiteral(
                "insert into consume_record(recordid,recordtype,rmoney,BankId,remark,userid,Customer,rdate,rtime,"
                "TreeNodeID,TypeId,Stockid,mlv,Linkid,piaohao,usuf) values('XFH00000099','早先',:je,'BAK00000009',"
                "' ',:u,:u,'2024-03-10','10:00:00',:node,' ',' ',0,' ',' ',0)"));
            e.bind(QStringLiteral("je"), budgetUsed).bind(QStringLiteral("u"), kAdmin).bind(QStringLiteral("node"), cat.id);
            e.exec();
            c.exec(QStringLiteral("update ZCbudget set UseJe=BdgJe"));
            c.exec(QStringLiteral("update BankType set RMoney=-UseJe from ZCbudget where BankId='BAK00000009'"));
            VERIFY_LEDGER(c);
        }
        BillOn b(c, BillKind(kind));
        for (qint64 raw : amounts) {
            // enterRow takes a text amount, so the row is entered with 1 and its amount then
            // overwritten with the raw value.
            enterRow(b.bill, cat, QStringLiteral("1"));
            b.bill.buffer().setMoney(QStringLiteral("Rmoney"), Money::fromRaw(raw));
        }
        const QString before = snapshot(c);
        const Bill::SaveResult r = b.bill.save();
        if (!overflowing) {
            QCOMPARE(r, Bill::SaveResult::Saved);
            // With one row the cash balance is that row's amount, negative for an expense.
            const Money limit = Money::fromRaw(amounts.first());
            QCOMPARE(balance(c, kCash), BillKind(kind) == BillKind::Expense ? -limit : limit);
            VERIFY_LEDGER(c);
            return;
        }
        // An overflow refuses the save before anything is written. S(1100) is filled with the
        // string of what overflows, no table changes, the rows and new mode are kept, and no
        // temporary table is left.
        QCOMPARE(r, Bill::SaveResult::Refused);
        QCOMPARE(env.msgs().lastText(), S(1100).arg(S(overflowing)));
        QCOMPARE(snapshot(c), before);
        QCOMPARE(b.bill.buffer().rowCount(), amounts.size());
        QCOMPARE(b.bill.mode(), Bill::Mode::New);
        QCOMPARE(c.scalar(QStringLiteral("select count(*) from sqlite_temp_master")).toInt(), 0);
        VERIFY_LEDGER(c);
    }

    // A loaded day whose balance would overflow on re-saving is refused as
    // well, the day and every balance left as they were.
    void moneyRangeOnResave()
    {
        TestEnv env;
        Connection &c = env.conn();
        BillOn b(c, BillKind::Income);
        // 900000000000000 units is 9e18 raw at ten thousand per unit, close to the largest raw
        // value.
        enterRow(b.bill, category(c, QStringLiteral("油费报销"), QStringLiteral("earning_type")),
                 QStringLiteral("900000000000000"));
        QCOMPARE(b.bill.save(), Bill::SaveResult::Saved);
        b.bill.setDay(kDay);
        QCOMPARE(b.bill.loadDay(), Bill::LoadResult::Loaded);
        // The loaded row is raised to the largest raw value and posted.
        b.bill.buffer().setMoney(QStringLiteral("Rmoney"), Money::fromRaw(std::numeric_limits<qint64>::max()));
        QVERIFY(b.bill.buffer().post());
        // Cash now holds 9e18 raw plus 1000000 from another day. The re-save takes back 9e18,
        // leaving 1000000, and adding the largest raw value to that would pass the limit, so the
        // account balance, S(1101), overflows.
        c.exec(QStringLiteral("update BankType set RMoney=RMoney+1000000"));  // 100 more from elsewhere
        c.exec(QStringLiteral("insert into consume_record(recordid,recordtype,rmoney,BankId,remark,userid,Customer,"
                              "rdate,rtime,TreeNodeID,TypeId,Stockid,mlv,Linkid,piaohao,usuf) values('SRH00000009',"
                              "'x',1000000,'BAK00000001',' ','HRH00000001','HRH00000001','2024-03-16','10:00:00',"
                              "' ',' ',' ',0,' ',' ',0)"));
        const QString before = snapshot(c);
        QCOMPARE(b.bill.save(), Bill::SaveResult::Refused);
        QCOMPARE(env.msgs().lastText(), S(1100).arg(S(1101)));
        QCOMPARE(snapshot(c), before);
        QCOMPARE(b.bill.mode(), Bill::Mode::Modify);
        VERIFY_LEDGER(c);
    }

    // The day's totals kept beside the ledger stay exact as well: a row
    // that would push the day's total past the range is refused although
    // its own account could take it.
    void dayTotalRange()
    {
        TestEnv env;
        Connection &c = env.conn();
        // Half the limit plus one unit: one such amount fits in an account, but two on the same
        // day do not.
        const qint64 big = std::numeric_limits<qint64>::max() / 2 + Money::kScale;
        addAccount(c, QStringLiteral("BAK00000009"), QStringLiteral("银行卡"));
        addPerson(c, QStringLiteral("HRH00000009"), QStringLiteral("09"), QStringLiteral("另一人"));
        // Another person's earlier income of that size is written on another account on the same
        // day, and that account's balance is set to match it.
        Statement e = c.prepare(QStringLiteral(
            "insert into consume_record(recordid,recordtype,rmoney,BankId,remark,userid,Customer,rdate,rtime,"
            "TreeNodeID,TypeId,Stockid,mlv,Linkid,piaohao,usuf) values('SRH00000099','早先',:je,'BAK00000009',"
            "' ','HRH00000009','HRH00000009',:day,'10:00:00',' ',' ',' ',0,' ',' ',0)"));
        e.bind(QStringLiteral("je"), big).bind(QStringLiteral("day"), kDay.toString(Qt::ISODate));
        e.exec();
        c.exec(QStringLiteral("update BankType set RMoney=(select RMoney from consume_record) where BankId='BAK00000009'"));
        VERIFY_LEDGER(c);

        BillOn b(c, BillKind::Income);
        enterRow(b.bill, category(c, QStringLiteral("油费报销"), QStringLiteral("earning_type")), QStringLiteral("1"));
        b.bill.buffer().setMoney(QStringLiteral("Rmoney"), Money::fromRaw(big));
        const QString before = snapshot(c);
        // The new row alone would leave cash at big, within range, but the day's total would reach
        // 2 * big, past the limit, so S(1113) refuses it.
        QCOMPARE(b.bill.save(), Bill::SaveResult::Refused);
        QCOMPARE(env.msgs().lastText(), S(1100).arg(S(1113)));
        QCOMPARE(snapshot(c), before);
        VERIFY_LEDGER(c);
    }

    // Yes/no columns are read as the original engine reads them: NULL is
    // no, any non-zero value is yes. A day whose stored flags are NULL and 1
    // (not 0 and -1) is taken back and written again exactly.
    void yesNoValuesOfStoredRows()
    {
        TestEnv env;
        Connection &c = env.conn();
        c.exec(QStringLiteral("insert into AddressList(Linkid,LinkCode,Linkman,ysye,yfye,usye,ufye,beactive)"
                              " values('TXH00000001','01','修理厂',0,0,0,0,-1)"));
        addStock(c, QStringLiteral("KCH00000001"), 20, QStringLiteral("配件"));
        BillOn b(c, BillKind::Expense);
        enterRow(b.bill, category(c, QStringLiteral("配件")), QStringLiteral("80"));
        enterRow(b.bill, category(c, QStringLiteral("配件")), QStringLiteral("40"));
        enterRow(b.bill, category(c, QStringLiteral("洗车")), QStringLiteral("30"));
        // Contact and advance apply to the current row, the third; the two parts rows are
        // purchases at margin 20.
        QVERIFY(b.bill.chooseContact(QStringLiteral("TXH00000001"), QStringLiteral("修理厂")));
        QVERIFY(b.bill.toggleAdvance());
        QCOMPARE(b.bill.save(), Bill::SaveResult::Saved);
        // Row 1's flag becomes NULL and row 3's becomes 1, in place of the values the bill wrote.
        c.exec(QStringLiteral("update consume_record set usuf=NULL where recordid='XFH00000001'"));
        c.exec(QStringLiteral("update consume_record set usuf=1 where recordid='XFH00000003'"));
        auto state = [&] {
            return textOf(c, QStringLiteral("select cbje||'/'||kcje from Stockpile")) + QLatin1Char('|')
                 + textOf(c, QStringLiteral("select count(*) from Stock_record")) + QLatin1Char('|')
                 + textOf(c, QStringLiteral("select ufye from AddressList")) + QLatin1Char('|')
                 + textOf(c, QStringLiteral("select RMoney from BankType where BankId='BAK00000001'"));
        };
        // Cost is 80 + 40 = 120 and stock value 100 + 50 = 150 at margin 20, with two
        // Stock_records. The advance row puts 30 on ufye, and cash is -(80 + 40 + 30) = -150. All
        // figures are raw, ten thousand per unit.
        const QString expected = QStringLiteral("1200000/1500000|2|300000|-1500000");
        QCOMPARE(state(), expected);

        b.bill.setDay(kDay);
        QCOMPARE(b.bill.loadDay(), Bill::LoadResult::Loaded);
        // NULL reads as no on row 0 and 1 as yes on row 2, so taking the day back and writing it
        // again leaves the state string as it was.
        QVERIFY(!b.bill.buffer().boolean(0, QStringLiteral("usuf")));
        QVERIFY(b.bill.buffer().boolean(2, QStringLiteral("usuf")));
        QCOMPARE(b.bill.save(), Bill::SaveResult::Saved);
        QCOMPARE(state(), expected);
        VERIFY_LEDGER(c);
    }

    // Every statement of a save fails in turn; each failure leaves every
    // table as it was, the bill as it was, and the invariants intact.
    void failureAtEveryStatementRollsBackWhole_data()
    {
        QTest::addColumn<bool>("modify");
        QTest::addColumn<int>("kind");
        QTest::newRow("expense, new bill") << false << int(BillKind::Expense);
        QTest::newRow("expense, modify") << true << int(BillKind::Expense);
        QTest::newRow("income, new bill") << false << int(BillKind::Income);
        QTest::newRow("income, modify") << true << int(BillKind::Income);
    }
    void failureAtEveryStatementRollsBackWhole()
    {
        QFETCH(bool, modify);
        QFETCH(int, kind);
        const bool expense = BillKind(kind) == BillKind::Expense;
        const QString tree = expense ? QStringLiteral("consume_type") : QStringLiteral("earning_type");
        const QString first = expense ? QStringLiteral("加油") : QStringLiteral("油费报销");
        const QString stocked = expense ? QStringLiteral("配件") : QStringLiteral("出售旧件");
        TestEnv env;
        Connection &c = env.conn();
        // The bill has a budgeted row and a stocked row, so the injected failures land in budget
        // and stock statements as well as in plain row writes.
        addStock(c, QStringLiteral("KCH00000001"), 20, stocked, tree);
        addBudget(c, QStringLiteral("2024年3月"), category(c, first, tree).id, kAdmin,
                  Money::fromUnits(1000), QStringLiteral("放过"));
        BillOn b(c, BillKind(kind));
        enterRow(b.bill, category(c, first, tree), QStringLiteral("300"), QStringLiteral("a"));
        enterRow(b.bill, category(c, stocked, tree), QStringLiteral("80"));
        // In the modify cases the bill is saved, reloaded, changed to 310 and posted, so the save
        // under test rewrites a day.
        if (modify) {
            QCOMPARE(b.bill.save(), Bill::SaveResult::Saved);
            b.bill.setDay(kDay);
            QCOMPARE(b.bill.loadDay(), Bill::LoadResult::Loaded);
            QVERIFY(b.bill.typeAmount(QStringLiteral("310")));
            QVERIFY(b.bill.buffer().post());
        }
        const Bill::Mode mode = b.bill.mode();
        const QString before = snapshot(c);
        QSignalSpy notices(&LedgerNotice::instance(), &LedgerNotice::changed);
        // k sets where the injected failure lands; each pass moves it one statement later until
        // the save runs through.
        int k = 1;
        for (;; ++k) {
            QVERIFY2(k < 200, "the save never succeeded");
            env.msgs().clear();
            // The failure is switched off straight after the save, so the checks that follow run
            // normally.
            c.failStatementAfter(k);
            const Bill::SaveResult r = b.bill.save();
            c.failStatementAfter(0);
            if (r == Bill::SaveResult::Saved)
                break;
            // Every failed attempt returns Failed with S(98). The tables match the snapshot, the
            // mode, both rows and the amount are as they were, and no notice is sent.
            QCOMPARE(r, Bill::SaveResult::Failed);
            QVERIFY(env.msgs().lastText().startsWith(S(98)));
            QCOMPARE(snapshot(c), before);
            QCOMPARE(b.bill.mode(), mode);
            QCOMPARE(b.bill.buffer().rowCount(), 2);
            QCOMPARE(b.bill.buffer().money(0, QStringLiteral("Rmoney")), Money::fromUnits(modify ? 310 : 300));
            QCOMPARE(notices.count(), 0);  // no notice of a save that did not happen
            VERIFY_LEDGER(c);
        }
        // Only the successful attempt emits a notice.
        QCOMPARE(notices.count(), 1);
        QVERIFY(k > 10);  // the save ran through many statements that each failed once
        // Cash ends at 300 + 80 = 380 for a new bill or 310 + 80 = 390 for a modified day,
        // negative for an expense.
        QCOMPARE(balance(c, kCash), Money::fromUnits((modify ? 390 : 380) * (expense ? -1 : 1)));
        VERIFY_LEDGER(c);
    }
};

// Runs the slots without a GUI application; the moc include supplies the Q_OBJECT code for the
// class defined in this file.
QTEST_GUILESS_MAIN(TstBillSave)
#include "tst_billsave.moc"
