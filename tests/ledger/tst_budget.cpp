// The monthly budgets set through their book: one month or every month of a
// year, the amount rule, the used amount starting from the month's
// expenses, and the next expense bill checking what was set.
#include "budget.h"
#include "ledgerfixture.h"
#include "stringtable.h"
#include "testenv.h"

#include <QtTest>

using namespace castrel;
using namespace castrel::test;

namespace {
const QString kAdmin = QStringLiteral("HRH00000001");

// Reads one column of the budget row for a month text and category. It returns raw -1 when no row
// matches, so a missing row never compares equal to a zero amount. The column name is pasted into
// the SQL text, so only the fixed column names used below are passed.
Money budgetOf(Connection &c, const QString &month, const QString &type, const char *column)
{
    Statement s = c.prepare(QStringLiteral("select %1 from ZCbudget where BdgMonth=:m and BdgType=:t").arg(QLatin1String(column)));
    s.bind(QStringLiteral("m"), month).bind(QStringLiteral("t"), type);
    return s.next() ? s.money(0) : Money::fromRaw(-1);
}

int budgetRows(Connection &c)
{
    // Counts every budget row. The tests use it to prove that a refusal writes nothing and that
    // setting a month again updates its row instead of adding one.
    return int(c.scalar(QStringLiteral("select count(*) from ZCbudget")).toLongLong());
}

void saveExpense(Connection &c, const QDate &day, const CategoryChoice &cat, const QString &amount)
{
    // Saves one expense row for the category through a real bill, so a budget set later has ledger
    // entries to take its used amount from. If set-up or save fails, the test stops here.
    Bill b(BillKind::Expense, c, kAdmin, true);
    QVERIFY(b.setUp());
    b.setDay(day);
    enterRow(b, cat, amount);
    QCOMPARE(b.save(), Bill::SaveResult::Saved);
}
} // namespace

class TstBudget : public QObject {
    Q_OBJECT
private slots:
    void monthText()
    {
        // Months are written without a leading zero: March gives 3月, not 03月.
        QCOMPARE(budgetMonthText(2024, 3), QStringLiteral("2024年3月"));
        int y = 0, m = 0;
        QVERIFY(readBudgetMonth(QStringLiteral("2024年12月"), y, m));
        QCOMPARE(y, 2024);
        QCOMPARE(m, 12);
        // Each text is missing a part or is out of range: no closing 月, month 13, no year, a dash
        // form, and the empty text.
        for (const char *bad : {"2024年03", "2024年13月", "年3月", "2024-3", ""})
            QVERIFY2(!readBudgetMonth(QString::fromUtf8(bad), y, m), bad);
    }

    // Only categories without sub-categories are offered, with their path.
    void categoriesAreLeaves()
    {
        TestEnv env;
        BudgetBook book(env.conn(), kAdmin);
        const QVector<BudgetCategory> cats = book.categories();
        QVERIFY(!cats.isEmpty());
        QStringList paths;
        for (const BudgetCategory &c : cats)
            paths << c.path;
        // A leaf may be a top-level node, shown by its caption alone, or sit under parents joined
        // with " / ".
        QVERIFY(paths.contains(QStringLiteral("加油")) || std::any_of(paths.begin(), paths.end(), [](const QString &p) {
                    return p.endsWith(QStringLiteral(" / 加油"));
                }));
        // For each offered category, counts the nodes of the same tree whose code starts with its
        // code and is at least one character longer, which are its descendants. Any count above
        // zero means a category with sub-categories was offered.
        for (const BudgetCategory &c : cats)
            QCOMPARE(env.conn().scalar(QStringLiteral("select count(*) from TreeStruMx t, TreeStruMx k where t.TreeNodeID='%1'"
                                                      " and k.TreeCode=t.TreeCode and k.TreeNodeCode like t.TreeNodeCode||'_%'")
                                           .arg(c.id)).toLongLong(), qint64(0));
    }

    void refusals_data()
    {
        QTest::addColumn<int>("month");
        QTest::addColumn<QString>("category");  // caption; "-" for none
        QTest::addColumn<QString>("person");
        QTest::addColumn<QString>("amount");
        QTest::addColumn<QString>("action");
        QTest::addColumn<int>("field");
        QTest::addColumn<QString>("message");
        // Every row but the last uses the action S(247), so each row is refused on its own field
        // alone.
        const QString ok = S(247);
        QTest::newRow("month 13") << 13 << "加油" << kAdmin << "100" << ok << int(BudgetFault::Month) << S(3417);
        QTest::newRow("no category") << 3 << "-" << kAdmin << "100" << ok << int(BudgetFault::Category) << S(3418);
        QTest::newRow("no person") << 3 << "加油" << "HRH00000099" << "100" << ok << int(BudgetFault::Person) << S(332);
        QTest::newRow("not a number") << 3 << "加油" << kAdmin << "1o0" << ok << int(BudgetFault::Amount)
                                      << "\"1o0\"" + S(333);
        // Five decimals is one more than the four an amount keeps.
        QTest::newRow("five decimals") << 3 << "加油" << kAdmin << "1.00001" << ok << int(BudgetFault::Amount)
                                       << "\"1.00001\"" + S(333);
        // Zero and negative amounts both give S(2301), not the number-format message S(333).
        QTest::newRow("zero") << 3 << "加油" << kAdmin << "0" << ok << int(BudgetFault::Amount) << S(2301);
        QTest::newRow("negative") << 3 << "加油" << kAdmin << "-5" << ok << int(BudgetFault::Amount) << S(2301);
        // This is one unit above the largest amount, 922337203685477.5807, which is accepted in
        // setting().
        QTest::newRow("beyond the range") << 3 << "加油" << kAdmin << "922337203685478" << ok
                                          << int(BudgetFault::Amount) << "\"922337203685478\"" + S(333);
        QTest::newRow("unknown action") << 3 << "加油" << kAdmin << "100" << "随便" << int(BudgetFault::Action) << S(3419);
    }
    void refusals()
    {
        QFETCH(int, month);
        QFETCH(QString, category);
        QFETCH(QString, person);
        QFETCH(QString, amount);
        QFETCH(QString, action);
        QFETCH(int, field);
        QFETCH(QString, message);
        TestEnv env;
        BudgetBook book(env.conn(), kAdmin);
        // "-" stands for an empty category id. Other captions are looked up in the test ledger.
        const QString id = category == QLatin1String("-") ? QString() : castrel::test::category(env.conn(), category).id;
        const BudgetFault f = book.set(2024, month, id, person, amount, action);
        // Both the faulty field and its exact message must match, and the check below confirms
        // that no row was written.
        QCOMPARE(int(f.field), field);
        QCOMPARE(f.message, message);
        QCOMPARE(budgetRows(env.conn()), 0);
    }

    // A new budget starts with the month's expenses; setting it again keeps
    // them; every month of a year at once; the amount at the top of the range.
    void setting()
    {
        TestEnv env;
        Connection &c = env.conn();
        const CategoryChoice fuel = category(c, QStringLiteral("加油"));
        // The two March expenses sum to 120.50 + 80.00 = 200.50. The April 1 expense must stay out
        // of March.
        saveExpense(c, QDate(2024, 3, 2), fuel, QStringLiteral("120.5"));
        saveExpense(c, QDate(2024, 3, 30), fuel, QStringLiteral("80"));
        saveExpense(c, QDate(2024, 4, 1), fuel, QStringLiteral("9"));
        BudgetBook book(c, kAdmin);
        QVERIFY(book.set(2024, 3, fuel.id, kAdmin, QStringLiteral("500"), S(314)).ok());
        // The new budget's used amount comes from the month's expenses: 20050 cents = 200.50.
        QCOMPARE(budgetOf(c, QStringLiteral("2024年3月"), fuel.id, "UseJe"), Money::fromCents(20050));
        QCOMPARE(budgetOf(c, QStringLiteral("2024年3月"), fuel.id, "BdgJe"), Money::fromUnits(500));
        VERIFY_LEDGER(c);

        // Setting the same month and category again updates its row: there is still one row, now
        // with the new amount and the new action.
        QVERIFY(book.set(2024, 3, fuel.id, kAdmin, QStringLiteral("450"), S(247)).ok());
        QCOMPARE(budgetRows(c), 1);
        QCOMPARE(budgetOf(c, QStringLiteral("2024年3月"), fuel.id, "BdgJe"), Money::fromUnits(450));
        QCOMPARE(c.scalar(QStringLiteral("select Action from ZCbudget")).toString(), S(247));

        // Month 0 sets all twelve months. March's row is updated in place and eleven rows are
        // added, giving 12. April's used amount starts from its 9.00 expense, and December's, with
        // no expenses, starts from zero.
        QVERIFY(book.set(2024, 0, fuel.id, kAdmin, QStringLiteral("300"), S(3416)).ok());
        QCOMPARE(budgetRows(c), 12);
        QCOMPARE(budgetOf(c, QStringLiteral("2024年3月"), fuel.id, "BdgJe"), Money::fromUnits(300));
        QCOMPARE(budgetOf(c, QStringLiteral("2024年4月"), fuel.id, "UseJe"), Money::fromUnits(9));
        QCOMPARE(budgetOf(c, QStringLiteral("2024年12月"), fuel.id, "UseJe"), Money());
        VERIFY_LEDGER(c);

        // The list: a year in month order (10..12 after 9), and one month.
        Statement q = c.prepare(BudgetBook::listSql());
        // Month 0 with the person bound to "%" lists the whole year. If the list were sorted as
        // text, 2024年10月 would come before 2024年2月, so positions 8 and 9 must hold 9月 and 10月.
        q.bind(QStringLiteral("y"), 2024).bind(QStringLiteral("m"), 0).bind(QStringLiteral("man"), QStringLiteral("%"));
        QStringList months;
        while (q.next())
            months << q.text(QStringLiteral("BdgMonth"));
        QCOMPARE(months.size(), 12);
        QCOMPARE(months.mid(8, 2), (QStringList{QStringLiteral("2024年9月"), QStringLiteral("2024年10月")}));
        Statement one = c.prepare(BudgetBook::listSql());
        // Month 3 with one person's id gives exactly one row.
        one.bind(QStringLiteral("y"), 2024).bind(QStringLiteral("m"), 3).bind(QStringLiteral("man"), kAdmin);
        QVERIFY(one.next());
        QCOMPARE(one.text(QStringLiteral("TypeName")), QStringLiteral("加油"));
        // The rest is the amount less the used amount: 300.00 - 200.50 = 99.50.
        QCOMPARE(one.money(QStringLiteral("Rest")), Money::fromCents(30000 - 20050));
        QVERIFY(!one.next());

        // The largest amount is taken exactly, with all four decimals.
        QVERIFY(book.set(2025, 1, fuel.id, kAdmin, QStringLiteral("922337203685477.5807"), S(247)).ok());
        QCOMPARE(budgetOf(c, QStringLiteral("2025年1月"), fuel.id, "BdgJe"), Money::max());
        // Removing the 2025 budget leaves only the twelve of 2024.
        book.remove(QStringLiteral("2025年1月"), fuel.id, kAdmin);
        QCOMPARE(budgetRows(c), 12);
    }

    // The next expense bill checks a budget set here: 拦截 refuses the row
    // that goes over what is left, the amount left passes.
    void nextBillChecksIt()
    {
        TestEnv env;
        Connection &c = env.conn();
        const CategoryChoice fuel = category(c, QStringLiteral("加油"));
        // 60.00 spent against a 100.00 budget leaves 40.00.
        saveExpense(c, QDate(2024, 3, 2), fuel, QStringLiteral("60"));
        BudgetBook book(c, kAdmin);
        QVERIFY(book.set(2024, 3, fuel.id, kAdmin, QStringLiteral("100"), S(247)).ok());
        // The messages are cleared so that the last message checked below comes from this bill's
        // save.
        env.msgs().clear();
        Bill b(BillKind::Expense, c, kAdmin, true);
        QVERIFY(b.setUp());
        b.setDay(QDate(2024, 3, 20));
        enterRow(b, fuel, QStringLiteral("40.01"));
        // 40.01 exceeds the 40.00 left, so the save is refused. The message ends with the rest,
        // 40, between S(318) and S(320).
        QCOMPARE(b.save(), Bill::SaveResult::Refused);
        QVERIFY(env.msgs().lastText().endsWith(S(318) + QStringLiteral("40") + S(320)));
        b.typeAmount(QStringLiteral("40"));
        // Exactly the rest passes, and the budget's used amount grows by the saved row: 60 + 40 =
        // 100.00.
        QCOMPARE(b.save(), Bill::SaveResult::Saved);
        QCOMPARE(budgetOf(c, QStringLiteral("2024年3月"), fuel.id, "UseJe"), Money::fromUnits(100));
        VERIFY_LEDGER(c);
    }
};

QTEST_MAIN(TstBudget)
#include "tst_budget.moc"
