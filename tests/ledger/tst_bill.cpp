// The income and expense bill's rules without a window: set-up, columns by
// edition, entering rows, the row checks, loading a day and drawing open
// items.
#include "bill.h"
#include "ledgerfixture.h"
#include "stringtable.h"
#include "sysutil.h"
#include "testenv.h"

#include <QtTest>

using namespace castrel;
using namespace castrel::test;

namespace {
// User id under which every bill in this file is opened; unless a test says otherwise, the
// administrator flag is set too. Rows the bills write carry this id as userid.
const QString kAdmin = QStringLiteral("HRH00000001");
// The day set on bills before rows are entered. Tests load this day back to work in modify mode,
// and its ISO text 2024-03-15 appears in the expected messages and stored dates.
const QDate kDay(2024, 3, 15);
} // namespace

// Each slot builds its own TestEnv, so every test starts from a fresh connection and a fresh
// message recorder. env.msgs() collects what the bill would have shown and supplies the answers
// queued with answer() to the bill's questions.
class TstBill : public QObject {
    Q_OBJECT
private slots:
    void setUpNeedsAnAccount_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<bool>("ready");
        // Only an account that may not pay: the expense bill has none.
        QTest::newRow("expense") << int(BillKind::Expense) << false;
        QTest::newRow("income") << int(BillKind::Income) << true;
    }
    void setUpNeedsAnAccount()
    {
        QFETCH(int, kind);
        QFETCH(bool, ready);
        TestEnv env;
        // Clearing Iskzf on every account leaves the expense bill with no account it can offer.
        // accountsOffered shows this flag decides the expense list, while the income bill lists
        // accounts regardless of it.
        env.conn().exec(QStringLiteral("update BankType set Iskzf=0"));
        Bill b(BillKind(kind), env.conn(), kAdmin, true);
        QCOMPARE(b.setUp(), ready);
        QCOMPARE(b.isReady(), ready);
        // The refusal is reported with S(669); a bill that did set up shows no such message.
        QCOMPARE(env.msgs().texts().contains(S(669)), !ready);
        // A bill left unready refuses all work: it adds no row and refuses the save, and its
        // buffer has not even been given fields.
        if (!ready) {
            QVERIFY(!b.newRow());
            QCOMPARE(b.save(), Bill::SaveResult::Refused);
            QCOMPARE(b.buffer().fieldCount(), 0);
        }
    }

    void personListFollowsRights()
    {
        TestEnv env;
        Connection &c = env.conn();
        const QString li = addPerson(c, QStringLiteral("HRH00000002"), QStringLiteral("li"), QStringLiteral("李四"));
        // The administrator's list starts with the entry shown as S(840), which is also the person
        // the header starts on, and is followed by the added person.
        Bill admin(BillKind::Expense, c, kAdmin, true);
        QVERIFY(admin.setUp());
        QCOMPARE(admin.personNames(), (QStringList{S(840), QStringLiteral("李四")}));
        QCOMPARE(admin.headerPerson(), S(840));
        // Without the administrator flag the bill lists only the user's own person.
        // setHeaderPerson refuses any name outside that list and accepts the user's own.
        Bill user(BillKind::Expense, c, li, false);
        QVERIFY(user.setUp());
        QCOMPARE(user.personNames(), QStringList{QStringLiteral("李四")});
        QCOMPARE(user.headerPerson(), QStringLiteral("李四"));
        QVERIFY(!user.setHeaderPerson(S(840)));
        QVERIFY(user.setHeaderPerson(QStringLiteral("李四")));
    }

    void accountsOffered()
    {
        TestEnv env;
        Connection &c = env.conn();
        // The last argument decides whether the expense bill offers the account: the one added
        // with false is missing from it. So the expense bill counts 2 (cash and the card added
        // with true) and the income bill all 3.
        addAccount(c, QStringLiteral("BAK00000002"), QStringLiteral("存折"), false);
        addAccount(c, QStringLiteral("BAK00000003"), QStringLiteral("信用卡"), true);
        Bill expense(BillKind::Expense, c, kAdmin, true);
        QVERIFY(expense.setUp());
        QCOMPARE(expense.accounts().size(), 2);
        QVERIFY(!expense.accountNames().contains(QStringLiteral("存折")));
        Bill income(BillKind::Income, c, kAdmin, true);
        QVERIFY(income.setUp());
        QCOMPARE(income.accounts().size(), 3);
    }

    void columnsByEdition_data()
    {
        QTest::addColumn<QString>("edition");
        QTest::addColumn<int>("kind");
        QTest::addColumn<QStringList>("captions");
        // Each row lists the captions in visible order. The edition name picks which extra columns
        // appear, and within one edition the expense and income sides differ in their extra
        // columns.
        QTest::newRow("Tesmira expense") << "Tesmira" << int(BillKind::Expense)
            << QStringList{"支出类型", "支出金额", "支出帐户", "支出日期", "支出人", "车辆", "备  注", "里程表(公里)",
                           "升/度", "单价", "加满", "漏记"};
        QTest::newRow("Tesmira income") << "Tesmira" << int(BillKind::Income)
            << QStringList{"收入类型", "收入金额", "收入帐户", "收入日期", "收入人", "客商名称", "备  注", "票号", "是否预收款"};
        QTest::newRow("Orvanel expense") << "Orvanel" << int(BillKind::Expense)
            << QStringList{"支出类型", "支出金额", "支出帐户", "支出日期", "支出人", "备  注"};
        QTest::newRow("other expense") << "Brevant" << int(BillKind::Expense)
            << QStringList{"支出类型", "支出金额", "支出帐户", "支出日期", "支出人", "客商名称", "备  注", "票号", "是否预付款"};
    }
    void columnsByEdition()
    {
        QFETCH(QString, edition);
        QFETCH(int, kind);
        QFETCH(QStringList, captions);
        TestEnv env;
        // The scope carries the edition name, a second text and a level. The bill is built after
        // it so that the bill sees the edition this data row names.
        EditionScope scope({edition, QStringLiteral("x"), 0});
        Bill b(BillKind(kind), env.conn(), kAdmin, true);
        QVERIFY(b.setUp());
        QCOMPARE(b.visibleCaptions(), captions);
        // The same columns after loading a day.
        QCOMPARE(b.loadDay(), Bill::LoadResult::Empty);
        QCOMPARE(b.visibleCaptions(), captions);
        // Beyond the captions, every edition formats the amount with two decimals in twelve
        // characters. It offers the bill's own account names as the account column's pick list and
        // keeps the advance flag usuf read-only in the grid.
        const FieldDef &money = b.buffer().field(QStringLiteral("Rmoney"));
        QCOMPARE(money.displayFormat, QStringLiteral("0.00"));
        QCOMPARE(money.widthChars, 12);
        QCOMPARE(b.buffer().field(QStringLiteral("BankId")).pickList, b.accountNames());
        QVERIFY(b.buffer().field(QStringLiteral("usuf")).readOnly);
    }

    void choosingACategoryResetsTheRow()
    {
        TestEnv env;
        Connection &c = env.conn();
        addAccount(c, QStringLiteral("BAK00000002"), QStringLiteral("信用卡"));
        addPerson(c, QStringLiteral("HRH00000002"), QStringLiteral("li"), QStringLiteral("李四"));
        // The stock item ties the parts category to KCH00000001 with a margin of 20; choosing that
        // category copies both into the row.
        addStock(c, QStringLiteral("KCH00000001"), 20, QStringLiteral("配件"));
        Bill b(BillKind::Expense, c, kAdmin, true);
        QVERIFY(b.setUp());
        // setDay fixes the date that a category choice writes back, so the Rdate changed by hand
        // below must return to kDay.
        b.setDay(kDay);
        // Every field is first given a value that is not its default, so the second category
        // choice visibly resets each of them.
        QVERIFY(b.chooseCategory(category(c, QStringLiteral("加油"))));
        QVERIFY(b.typeAmount(QStringLiteral("12.5")));
        QVERIFY(b.typeAccount(b.accountNames().last()));
        QVERIFY(b.typePerson(QStringLiteral("李四")));
        b.buffer().setValue(QStringLiteral("Rdate"), QDate(2024, 1, 1));

        // Choosing a category again puts the row back to its defaults. The stock link and margin
        // come from the new category, the account goes to the first offered and the person to
        // S(840). The date returns to the bill's day, userid to the bill's user, and the advance
        // flag is turned off. Only the amount typed before survives: 12.5, kept as 1250 cents.
        QVERIFY(b.chooseCategory(category(c, QStringLiteral("配件"))));
        RecordBuffer &r = b.buffer();
        QCOMPARE(r.currentText(QStringLiteral("recordtype")), QStringLiteral("配件"));
        QCOMPARE(r.currentText(QStringLiteral("Stockid")), QStringLiteral("KCH00000001"));
        QCOMPARE(r.integer(0, QStringLiteral("mlv")), 20);
        QCOMPARE(r.currentText(QStringLiteral("BankId")), b.accountNames().first());
        QCOMPARE(r.currentText(QStringLiteral("Customer")), S(840));
        QCOMPARE(r.date(0, QStringLiteral("Rdate")), kDay);
        QCOMPARE(r.currentText(QStringLiteral("userid")), kAdmin);
        QVERIFY(!r.boolean(0, QStringLiteral("usuf")));
        QCOMPARE(r.money(0, QStringLiteral("Rmoney")), Money::fromCents(1250));  // the amount stays
    }

    void typedValues()
    {
        TestEnv env;
        Connection &c = env.conn();
        Bill b(BillKind::Income, c, kAdmin, true);
        QVERIFY(b.setUp());
        // Income categories sit in the earning_type tree, so the tree is named here. The expense
        // tests rely on category()'s default tree.
        QVERIFY(b.chooseCategory(category(c, QStringLiteral("其他"), QStringLiteral("earning_type"))));
        QVERIFY(b.typeAmount(QStringLiteral("8")));
        // A text holding anything besides a plain number is refused. The message is the text in
        // quotes followed by S(333), and the amount typed before, 8, stays in place.
        QVERIFY(!b.typeAmount(QStringLiteral("12元")));
        QCOMPARE(env.msgs().lastText(), QStringLiteral("\"12元\"") + S(333));
        QCOMPARE(b.buffer().money(0, QStringLiteral("Rmoney")), Money::fromUnits(8));
        // Texts that are no exact amount are refused, never rounded.
        for (const QString &t : {QStringLiteral("1e3"), QStringLiteral("12.34567"), QStringLiteral("nan")})
            QVERIFY2(!b.typeAmount(t), qPrintable(t));
        // The amount is unchanged after all three refusals. 1e3 names a whole number but is
        // written in exponent form, and 12.34567 carries five decimals where Money keeps four.
        // Neither is converted or rounded.
        QCOMPARE(b.buffer().money(0, QStringLiteral("Rmoney")), Money::fromUnits(8));
        // Counting the messages already shown lets the next two refusals be checked for silence.
        const int shown = env.msgs().shown.size();
        QVERIFY(!b.typeAccount(QStringLiteral("不存在")));
        QVERIFY(!b.typePerson(QStringLiteral("不存在")));
        QCOMPARE(env.msgs().shown.size(), shown);  // refused without a message
        // The account and person keep their defaults, S(212) and S(840), after the unknown names
        // are refused.
        QCOMPARE(b.buffer().currentText(QStringLiteral("BankId")), S(212));
        QCOMPARE(b.buffer().currentText(QStringLiteral("Customer")), S(840));
    }

    void rowChecks_data()
    {
        QTest::addColumn<bool>("category");
        QTest::addColumn<QString>("amount");   // "" leaves it empty
        QTest::addColumn<bool>("clearAccount");
        QTest::addColumn<bool>("clearDate");
        QTest::addColumn<bool>("clearPerson");
        QTest::addColumn<int>("message");
        QTest::addColumn<QString>("focus");
        // The checks run in order: category (328), then amount, where empty and zero both give
        // 329, then account (330), date (331) and person (332). Each row also clears the fields
        // checked after it, so a row's message proves its check comes first. For example, 'no
        // account' clears all three fields yet reports 330.
        QTest::newRow("no category") << false << "5" << false << false << false << 328 << "recordtype";
        QTest::newRow("no amount") << true << "" << false << false << false << 329 << "Rmoney";
        QTest::newRow("zero amount") << true << "0" << false << false << false << 329 << "Rmoney";
        QTest::newRow("no account") << true << "5" << true << true << true << 330 << "BankId";
        QTest::newRow("no date") << true << "5" << false << true << true << 331 << "Rdate";
        QTest::newRow("no person") << true << "5" << false << false << true << 332 << "Customer";
    }
    void rowChecks()
    {
        QFETCH(bool, category);
        QFETCH(QString, amount);
        QFETCH(bool, clearAccount);
        QFETCH(bool, clearDate);
        QFETCH(bool, clearPerson);
        QFETCH(int, message);
        QFETCH(QString, focus);
        TestEnv env;
        Connection &c = env.conn();
        Bill b(BillKind::Expense, c, kAdmin, true);
        QVERIFY(b.setUp());
        // newRow starts the row the checks run on. Its defaults fill account, date and person,
        // which is why those must be cleared by hand below.
        QVERIFY(b.newRow());
        if (category)
            QVERIFY(b.chooseCategory(castrel::test::category(c, QStringLiteral("洗车"))));
        if (!amount.isEmpty())
            QVERIFY(b.typeAmount(amount));
        if (clearAccount)
            b.buffer().setValue(QStringLiteral("BankId"), QStringLiteral(" "));
        if (clearDate)
            b.buffer().setValue(QStringLiteral("Rdate"), QVariant());
        if (clearPerson)
            b.buffer().setValue(QStringLiteral("Customer"), QString());
        // post refuses, shows exactly one message, records the field to focus and leaves the row
        // being edited so it can be corrected.
        QVERIFY(!b.buffer().post());
        QCOMPARE(env.msgs().texts(), QStringList{S(message)});
        QCOMPARE(b.buffer().lastRefusal().focusField, focus);
        QVERIFY(b.buffer().isEditing());
        // Saving stores the row first and stops at the same check.
        QCOMPARE(b.save(), Bill::SaveResult::Refused);
        QCOMPARE(env.msgs().lastText(), S(message));
    }

    void emptyRowIsDroppedWhenStored()
    {
        TestEnv env;
        Bill b(BillKind::Expense, env.conn(), kAdmin, true);
        QVERIFY(b.setUp());
        QVERIFY(b.chooseCategory(category(env.conn(), QStringLiteral("洗车"))));
        QVERIFY(b.typeAmount(QStringLiteral("5")));
        // With one finished row, newRow adds a blank second row; asking again while that blank row
        // exists adds nothing.
        QVERIFY(b.newRow());
        QCOMPARE(b.buffer().rowCount(), 2);
        QVERIFY(!b.newRow());  // a fresh blank row stays the one new row
        // Neither category nor amount passes the first two checks, but the
        // row still needs an account, a date and a person to be stored.
        QVERIFY(!b.buffer().post());
        QCOMPARE(env.msgs().texts(), QStringList{S(330)});
        QCOMPARE(b.buffer().lastRefusal().focusField, QStringLiteral("BankId"));
        QCOMPARE(b.buffer().rowCount(), 2);
        // Each step fills the field the previous refusal named, so the refusals walk from account
        // to date to person. chooseAccount and choosePerson pick by position in accounts() and
        // persons().
        QVERIFY(b.chooseAccount(0));
        QVERIFY(!b.buffer().post());
        QCOMPARE(env.msgs().lastText(), S(331));
        b.buffer().setValue(QStringLiteral("Rdate"), kDay);
        QVERIFY(!b.buffer().post());
        QCOMPARE(env.msgs().lastText(), S(332));
        // With all three it is stored and, having no category, dropped at
        // once without the delete question.
        QVERIFY(b.choosePerson(0));
        // Clearing the recorder first proves that dropping the row raises no question and shows no
        // message.
        env.msgs().clear();
        QVERIFY(b.buffer().post());
        QCOMPARE(b.buffer().rowCount(), 1);
        QVERIFY(env.msgs().shown.isEmpty());
    }

    void gridMenuAddsOnlyToRows()
    {
        TestEnv env;
        Bill b(BillKind::Expense, env.conn(), kAdmin, true);
        QVERIFY(b.setUp());
        // appendFromMenu adds nothing to an empty bill; the grid menu only extends a bill that
        // already has rows.
        QVERIFY(!b.appendFromMenu());
        QVERIFY(b.buffer().isEmpty());
        QVERIFY(b.chooseCategory(category(env.conn(), QStringLiteral("洗车"))));
        QVERIFY(b.typeAmount(QStringLiteral("5")));
        QVERIFY(b.appendFromMenu());
        QCOMPARE(b.buffer().rowCount(), 2);
        // Delete asks first; Cancel keeps the row.
        env.msgs().answer(MsgAnswer::Cancel);
        QVERIFY(!b.deleteRow());
        QCOMPARE(env.msgs().lastText(), S(321));
        QCOMPARE(b.buffer().rowCount(), 2);
    }

    void loadingADay()
    {
        TestEnv env;
        Connection &c = env.conn();
        Bill b(BillKind::Income, c, kAdmin, true);
        QVERIFY(b.setUp());
        b.setDay(kDay);
        // An empty day is reported as the date in ISO form followed by S(376), and the bill stays
        // in new mode.
        QCOMPARE(b.loadDay(), Bill::LoadResult::Empty);
        QCOMPARE(env.msgs().lastText(), QStringLiteral("2024-03-15") + S(376));
        QCOMPARE(b.mode(), Bill::Mode::New);

        QVERIFY(b.chooseCategory(category(c, QStringLiteral("其他"), QStringLiteral("earning_type"))));
        QVERIFY(b.typeAmount(QStringLiteral("5")));
        // Unsaved rows: Cancel keeps them and loads nothing.
        env.msgs().answer(MsgAnswer::Cancel);
        QCOMPARE(b.loadDay(), Bill::LoadResult::Cancelled);
        QCOMPARE(env.msgs().lastText(), S(334));
        QCOMPARE(b.buffer().rowCount(), 1);
        // Saving as a new bill writes the row with the first income id, SRH00000001, which loading
        // the same day reads back below.
        QCOMPARE(b.save(), Bill::SaveResult::Saved);

        b.setDay(kDay);
        // A day that has rows switches the bill to modify mode. It records loadedDay as the day
        // the next save replaces.
        QCOMPARE(b.loadDay(), Bill::LoadResult::Loaded);
        QCOMPARE(b.mode(), Bill::Mode::Modify);
        QCOMPARE(b.loadedDay(), kDay);
        QCOMPARE(b.buffer().text(0, QStringLiteral("recordid")), QStringLiteral("SRH00000001"));
        // Rows not tied to a goods bill leave rowsLocked false, so they may be changed and
        // deleted.
        QVERIFY(!b.rowsLocked());
        // A later change of the picker does not move the day being replaced.
        b.setDay(QDate(2024, 4, 1));
        // The save rewrites loadedDay, 2024-03-15, not the picker's 2024-04-01, so the one stored
        // row keeps its date.
        QCOMPARE(b.save(), Bill::SaveResult::Saved);
        QCOMPARE(textOf(c, QStringLiteral("select Rdate from consume_record")), QStringLiteral("2024-03-15"));
        // VERIFY_LEDGER checks the ledger's invariants over the whole connection after the save.
        VERIFY_LEDGER(c);
    }

    void failingDayQuery_data()
    {
        QTest::addColumn<int>("kind");
        QTest::newRow("expense: general error report") << int(BillKind::Expense);
        QTest::newRow("income: its own message") << int(BillKind::Income);
    }
    void failingDayQuery()
    {
        QFETCH(int, kind);
        TestEnv env;
        Bill b(BillKind(kind), env.conn(), kAdmin, true);
        QVERIFY(b.setUp());
        // failStatementAfter(1) makes a statement of the day load fail; failStatementAfter(0)
        // below turns the failure off again.
        env.conn().failStatementAfter(1);
        // The two sides differ. The expense bill lets DbError escape from loadDay. The income bill
        // returns Cancelled after a message that starts with S(375) and a carriage return and
        // shows no icon.
        if (BillKind(kind) == BillKind::Expense) {
            QVERIFY_THROWS_EXCEPTION(DbError, b.loadDay());
        } else {
            QCOMPARE(b.loadDay(), Bill::LoadResult::Cancelled);
            QVERIFY(env.msgs().lastText().startsWith(S(375) + QLatin1Char('\r')));
            QCOMPARE(env.msgs().shown.last().icon, MsgIcon::None);
        }
        env.conn().failStatementAfter(0);
        // Either way the failed load leaves the bill in new mode.
        QCOMPARE(b.mode(), Bill::Mode::New);
    }

    // An old entry on an account the expense bill no longer offers cannot be
    // written back: the save fails whole, with the reason.
    void accountNoLongerOffered()
    {
        TestEnv env;
        Connection &c = env.conn();
        addAccount(c, QStringLiteral("BAK00000002"), QStringLiteral("信用卡"));
        Bill b(BillKind::Expense, c, kAdmin, true);
        QVERIFY(b.setUp());
        b.setDay(kDay);
        QVERIFY(b.chooseCategory(category(c, QStringLiteral("洗车"))));
        QVERIFY(b.typeAmount(QStringLiteral("30")));
        // The shown name S(212) picks the cash account BAK00000001, the account that is taken off
        // the expense list below.
        QVERIFY(b.typeAccount(S(212)));
        QCOMPARE(b.save(), Bill::SaveResult::Saved);
        // Iskzf is cleared for the cash account alone: the card stays offered, while the saved row
        // still points at cash.
        c.exec(QStringLiteral("update BankType set Iskzf=0 where BankId='BAK00000001'"));
        Bill later(BillKind::Expense, c, kAdmin, true);
        QVERIFY(later.setUp());
        later.setDay(kDay);
        QCOMPARE(later.loadDay(), Bill::LoadResult::Loaded);
        const QString before = snapshot(c);
        // The save fails whole. The message starts with S(98) and names the account S(212), the
        // snapshot of every table is unchanged, and the bill stays in modify mode.
        QCOMPARE(later.save(), Bill::SaveResult::Failed);
        QVERIFY(env.msgs().lastText().startsWith(S(98)));
        QVERIFY(env.msgs().lastText().contains(S(212)));
        QCOMPARE(snapshot(c), before);
        QCOMPARE(later.mode(), Bill::Mode::Modify);
        // Choosing an offered account lets it through.
        QVERIFY(later.typeAccount(QStringLiteral("信用卡")));
        QCOMPARE(later.save(), Bill::SaveResult::Saved);
        VERIFY_LEDGER(c);
    }

    // Drawing open payables works above edition level 1: the drawn rows
    // settle the payable and the contact's payable balance.
    void drawingPayables()
    {
        TestEnv env;
        // Level 2 is above level 1, so drawAvailable reports true.
        EditionScope scope({QStringLiteral("Brevant"), QStringLiteral("x"), 2});
        Connection &c = env.conn();
        QVERIFY(Bill::drawAvailable());
        // The contact owes 50 as payable: yfye holds 500000 in ten-thousandths, and the open item
        // YFH00000001 carries the same 500000 as Rye.
        c.exec(QStringLiteral("insert into AddressList(Linkid,LinkCode,Linkman,ysye,yfye,usye,ufye,beactive)"
                              " values('TXH00000001','01','修理厂',0,500000,0,0,-1)"));
        c.exec(QStringLiteral("insert into fixedsz(fixedid,fixedtype,lastdate,Rye,Customer,userid,TreeNodeID,Remark,"
                              "Stockid,mlv,Linkid,djbh) values('YFH00000001','维修',"
                              "'2024-03-01',500000,'HRH00000001','HRH00000001','TID00000007','欠款',' ',0,"
                              "'TXH00000001','')"));
        Bill b(BillKind::Expense, c, kAdmin, true);
        QVERIFY(b.setUp());
        b.setDay(kDay);
        // prepareDraw must succeed before loadDrawn. loadDrawn takes each open item's id already
        // wrapped in single quotes, one string per item.
        QVERIFY(b.prepareDraw());
        b.loadDrawn({QStringLiteral("'YFH00000001'")});
        QCOMPARE(b.buffer().rowCount(), 1);
        QCOMPARE(b.buffer().text(0, QStringLiteral("TypeId")), QStringLiteral("YFH00000001"));
        QCOMPARE(b.buffer().text(0, QStringLiteral("Linkman")), QStringLiteral("修理厂"));
        // The drawn row starts at the whole open 50. It carries the item id in TypeId and the
        // contact's name, and its advance flag is hidden.
        QCOMPARE(b.buffer().money(0, QStringLiteral("Rmoney")), Money::fromUnits(50));
        QVERIFY(!b.buffer().field(QStringLiteral("usuf")).visible);
        QVERIFY(b.typeAccount(S(212)));
        // Paying 30 of the 50 leaves 20 open, both on the item and on the contact's payable
        // balance.
        QVERIFY(b.typeAmount(QStringLiteral("30")));
        QCOMPARE(b.save(), Bill::SaveResult::Saved);
        QCOMPARE(moneyOf(c, QStringLiteral("select Rye from fixedsz")), Money::fromUnits(20));
        QCOMPARE(moneyOf(c, QStringLiteral("select yfye from AddressList")), Money::fromUnits(20));
        QCOMPARE(textOf(c, QStringLiteral("select TypeId from consume_record")), QStringLiteral("YFH00000001"));
        VERIFY_LEDGER(c);

        // The day taken back restores the payable; modify mode refuses drawing.
        b.setDay(kDay);
        QCOMPARE(b.loadDay(), Bill::LoadResult::Loaded);
        QVERIFY(!b.prepareDraw());
        QCOMPARE(env.msgs().lastText(), S(337));
        env.msgs().answer(MsgAnswer::Ok);
        // Deleting the drawn row and saving takes the 30 back, so the item and the contact return
        // to 50.
        QVERIFY(b.deleteRow());
        QCOMPARE(b.save(), Bill::SaveResult::Saved);
        QCOMPARE(moneyOf(c, QStringLiteral("select Rye from fixedsz")), Money::fromUnits(50));
        QCOMPARE(moneyOf(c, QStringLiteral("select yfye from AddressList")), Money::fromUnits(50));
        VERIFY_LEDGER(c);
    }

    // The income side: a drawn receivable and an advance received, taken
    // back by deleting the day, leave every balance where it was.
    void incomeDayTakenBackRestoresEveryBalance()
    {
        TestEnv env;
        EditionScope scope({QStringLiteral("Brevant"), QStringLiteral("x"), 2});
        Connection &c = env.conn();
        // The contact owes 40 as receivable (ysye 400000), matched by the open item YSH00000001.
        c.exec(QStringLiteral("insert into AddressList(Linkid,LinkCode,Linkman,ysye,yfye,usye,ufye,beactive)"
                              " values('TXH00000001','01','车友',400000,0,0,0,-1)"));
        c.exec(QStringLiteral("insert into fixedsz(fixedid,fixedtype,lastdate,Rye,Customer,userid,TreeNodeID,Remark,"
                              "Stockid,mlv,Linkid,djbh) values('YSH00000001','借车',"
                              "'2024-03-01',400000,'HRH00000001','HRH00000001','TID00000007','应收',' ',0,"
                              "'TXH00000001','')"));
        Bill b(BillKind::Income, c, kAdmin, true);
        QVERIFY(b.setUp());
        b.setDay(kDay);
        QVERIFY(b.prepareDraw());
        b.loadDrawn({QStringLiteral("'YSH00000001'")});
        QCOMPARE(b.buffer().rowCount(), 1);
        QVERIFY(b.typeAccount(S(212)));
        // Receiving 15 of the 40 leaves 25 open on the item and on ysye, and puts 15 into cash.
        QVERIFY(b.typeAmount(QStringLiteral("15")));
        QCOMPARE(b.save(), Bill::SaveResult::Saved);
        b.setDay(kDay);  // a new bill starts on today
        QVERIFY(b.chooseCategory(category(c, QStringLiteral("保险理赔"), QStringLiteral("earning_type"))));
        QVERIFY(b.typeAmount(QStringLiteral("60")));
        // The second bill's row is an advance received from the same contact. With usuf set it
        // raises usye by 60 and puts 60 more into cash, making 75 in all.
        QVERIFY(b.chooseContact(QStringLiteral("TXH00000001"), QStringLiteral("车友")));
        QVERIFY(b.toggleAdvance());
        QCOMPARE(b.save(), Bill::SaveResult::Saved);
        QCOMPARE(moneyOf(c, QStringLiteral("select Rye from fixedsz")), Money::fromUnits(25));
        QCOMPARE(moneyOf(c, QStringLiteral("select ysye from AddressList")), Money::fromUnits(25));
        QCOMPARE(moneyOf(c, QStringLiteral("select usye from AddressList")), Money::fromUnits(60));
        QCOMPARE(moneyOf(c, QStringLiteral("select Rye from consume_record where usuf<>0")), Money::fromUnits(60));
        QCOMPARE(balance(c, QStringLiteral("BAK00000001")), Money::fromUnits(75));
        VERIFY_LEDGER(c);

        b.setDay(kDay);
        QCOMPARE(b.loadDay(), Bill::LoadResult::Loaded);
        // The drawn row and the advance come back together as one day. The two queued Ok answers
        // confirm the two delete questions.
        QCOMPARE(b.buffer().rowCount(), 2);
        env.msgs().answer(MsgAnswer::Ok);
        env.msgs().answer(MsgAnswer::Ok);
        QVERIFY(b.deleteRow());
        QVERIFY(b.deleteRow());
        // Taking the day back returns the item and ysye to 40 and usye and cash to zero, and
        // leaves no rows.
        QCOMPARE(b.save(), Bill::SaveResult::Saved);
        QCOMPARE(c.scalar(QStringLiteral("select count(*) from consume_record")).toInt(), 0);
        QCOMPARE(moneyOf(c, QStringLiteral("select Rye from fixedsz")), Money::fromUnits(40));
        QCOMPARE(moneyOf(c, QStringLiteral("select ysye from AddressList")), Money::fromUnits(40));
        QCOMPARE(moneyOf(c, QStringLiteral("select usye from AddressList")), Money());
        QCOMPARE(balance(c, QStringLiteral("BAK00000001")), Money());
        VERIFY_LEDGER(c);
    }

    void advanceNeedsAContact()
    {
        TestEnv env;
        EditionScope scope({QStringLiteral("Brevant"), QStringLiteral("x"), 2});
        Connection &c = env.conn();
        c.exec(QStringLiteral("insert into AddressList(Linkid,LinkCode,Linkman,ysye,yfye,usye,ufye,beactive)"
                              " values('TXH00000001','01','修理厂',0,0,0,0,-1)"));
        Bill b(BillKind::Expense, c, kAdmin, true);
        QVERIFY(b.setUp());
        b.setDay(kDay);
        QVERIFY(b.chooseCategory(category(c, QStringLiteral("维修"))));
        QVERIFY(b.typeAmount(QStringLiteral("200")));
        // Without a contact the advance flag cannot be set, and S(828) is shown.
        QVERIFY(!b.toggleAdvance());
        QCOMPARE(env.msgs().lastText(), S(828));
        QVERIFY(b.chooseContact(QStringLiteral("TXH00000001"), QStringLiteral("修理厂")));
        QVERIFY(b.toggleAdvance());
        // An expense advance of 200 raises the contact's ufye by 200.
        QCOMPARE(b.save(), Bill::SaveResult::Saved);
        QCOMPARE(moneyOf(c, QStringLiteral("select Rye from consume_record")), Money::fromUnits(200));
        QCOMPARE(moneyOf(c, QStringLiteral("select ufye from AddressList")), Money::fromUnits(200));
        b.setDay(kDay);
        // Reloading shows the flag set on row 0. Re-saving takes the 200 back and writes it again,
        // so ufye stays at 200 rather than doubling.
        QCOMPARE(b.loadDay(), Bill::LoadResult::Loaded);
        QVERIFY(b.buffer().boolean(0, QStringLiteral("usuf")));
        QCOMPARE(b.save(), Bill::SaveResult::Saved);
        QCOMPARE(moneyOf(c, QStringLiteral("select ufye from AddressList")), Money::fromUnits(200));
        VERIFY_LEDGER(c);
    }
};

// QTEST_GUILESS_MAIN runs the slots without a GUI application. The moc include supplies the
// Q_OBJECT code for a class defined in this .cpp file.
QTEST_GUILESS_MAIN(TstBill)
#include "tst_bill.moc"
